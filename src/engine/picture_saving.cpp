/*
 * Takes a picture's bytes from the worker to a file on disk in two steps. start_saving takes one
 * copy of the picture settings, decides whether the bytes can stay as they are, and leaves a
 * future in the PendingPicture: ready at once, run on another thread, or deferred. finish_saving
 * collects that future, writes the file and records failures and refused pictures in the worker's
 * context. It must run once for each started picture, since it empties the PendingPicture. The
 * watermark is cached in the worker's context and shared with running fits through a shared_ptr.
 */
#include "picture_saving.h"

#include "imaging/decoders.h"
#include "imaging/prepare_picture.h"
#include "util/clock_text.h"
#include "util/file_io.h"
#include "util/gbk_text.h"
#include "util/system.h"

namespace corvena {

namespace {

// The switch has no default; bottom_right, and a value outside the enum, reach the return after
// it.
WatermarkPlace imaging_place(MarkPlace place) {
    switch (place) {
        case MarkPlace::top_left:
            return WatermarkPlace::top_left;
        case MarkPlace::top_right:
            return WatermarkPlace::top_right;
        case MarkPlace::bottom_left:
            return WatermarkPlace::bottom_left;
        case MarkPlace::centre:
            return WatermarkPlace::centre;
        case MarkPlace::bottom_right:
            break;
    }
    return WatermarkPlace::bottom_right;
}

// The text becomes GBK in finish_saving, which tests for `none` first. The result is never null,
// because a null reason there means a failed write.
const char* fault_text(PictureFault fault) {
    switch (fault) {
        case PictureFault::unreadable:
            return "图片数据无法解码";
        case PictureFault::truncated:
            return "图片数据不完整";
        case PictureFault::too_many_pixels:
            return "图片像素超过上限";
        case PictureFault::cannot_fit:
            return "无法压缩到大小上限以内";
        case PictureFault::no_decoder:
            return "本程序无法解码这种图片格式";
        case PictureFault::out_of_memory:
            return "内存不足，无法处理这张图片";
        case PictureFault::failed:
            return "处理图片时出错";
        case PictureFault::none:
            break;
    }
    return "";
}

// The cast comes before the multiplication so that it is done in 64 bits: 5000 megapixels give
// 5,000,000,000, which 32 bits cannot hold.
std::uint64_t max_pixels(const PictureSettings& s) {
    return static_cast<std::uint64_t>(s.max_megapixels) * 1'000'000;
}

// The worker's watermark for the settings' file, decoded once per file.
const Watermark* watermark_for(WorkerContext& worker, const PictureSettings& s,
                               const LineSink& say) {
    if (s.watermark.empty()) return nullptr;
    // The cache goes by name alone, so a file changed under the same name is not read again. The
    // name is stored before the read: a mark that cannot be read is reported once, and later
    // pictures go without it until the setting names another file.
    if (worker.watermark_source != s.watermark) {
        worker.watermark_source = s.watermark;
        worker.watermark.reset();
        std::string bytes;
        auto mark = std::make_shared<Watermark>();
        const FileResult read = read_whole_file(native_path(s.watermark), bytes);
        if (read && decode_picture(bytes, max_pixels(s), mark->mark) == PictureFault::none) {
            worker.watermark = std::move(mark);
        } else {
            say(log_time_stamp() + gbk(" 线程：") + std::to_string(worker.worker) +
                gbk(" 水印图片无法读取，没有加水印：") + s.watermark +
                (read ? std::string() : read.error().bracketed_cause()) + "\r\n");
        }
    }
    if (!worker.watermark) return nullptr;
    // Place, opacity and scale are read at each use; only the mark is kept.
    if (worker.watermark->place != imaging_place(s.watermark_place) ||
        worker.watermark->opacity != s.watermark_opacity ||
        worker.watermark->scale_percent != s.watermark_scale) {
        // Fits already running may hold the old mark, so it is copied and the pointer replaced;
        // changing it in place would race with their reads.
        auto changed = std::make_shared<Watermark>(*worker.watermark);
        changed->place = imaging_place(s.watermark_place);
        changed->opacity = s.watermark_opacity;
        changed->scale_percent = s.watermark_scale;
        worker.watermark = std::move(changed);
    }
    return worker.watermark.get();
}

// "a.webp" with a JPEG becomes "a.jpg"; a name whose extension is the
// package's own (".tbi") or that has none stays.
std::string with_extension(const std::string& file, PictureFormat format) {
    const std::size_t dot = file.rfind('.');
    const std::size_t slash = file.find_last_of("/\\");
    // A dot before the last separator belongs to a folder: in "D:/shop.v2/pic" the dot is at 7 and
    // the slash at 10, so the name has no extension and stays.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return file;
    if (ascii_lower(file.substr(dot + 1)) == "tbi") return file;
    return file.substr(0, dot + 1) + std::string(format_extension(format));
}

std::string file_name_of(const std::string& file) {
    const std::size_t slash = file.find_last_of("/\\");
    return slash == std::string::npos ? file : file.substr(slash + 1);
}

}  // namespace

PendingPicture start_saving(const CopyServices& services, WorkerContext& worker, PictureRole role,
                            const std::string& file, std::string bytes, FittingBudget* budget,
                            const LineSink& say) {
    PendingPicture pending;
    pending.file_ = file;
    pending.bytes_ = std::make_shared<const std::string>(std::move(bytes));
    // One copy of the settings serves the whole call, so a change made meanwhile cannot mix two
    // sets of values in one treatment.
    const PictureSettings s = services.settings.get().pictures;
    PictureTreatment treatment;
    treatment.fit = s.fit;
    treatment.max_bytes = static_cast<std::size_t>(s.max_bytes);
    treatment.max_pixels = max_pixels(s);
    // Kept for finish_saving, so that the size check uses the limit the picture was fitted to and
    // not a later setting.
    pending.max_bytes_ = treatment.max_bytes;
    std::shared_ptr<const Watermark> mark;
    if (role == PictureRole::main) {
        treatment.square = s.square;
        // The treatment carries only a raw pointer to the mark. The shared_ptr beside it keeps the
        // mark alive when the worker's cache moves on to another one.
        if (watermark_for(worker, s, say)) mark = worker.watermark;
        treatment.watermark = mark.get();
    }
    const std::shared_ptr<const std::string>& picture = pending.bytes_;
    // Squaring or a watermark forces a decode even for a picture the platform would take. Without
    // either, fitting switched off is enough to keep the bytes. Empty bytes come first because
    // there is nothing to decode.
    const bool kept_as_read =
        picture->empty() || (!treatment.square && !mark &&
                             (!treatment.fit || platform_takes_as_is(*picture, treatment.max_bytes,
                                                                     treatment.max_pixels)));
    if (kept_as_read) {
        // A promise already fulfilled gives finish_saving the same future to collect as for a
        // fitted picture, and fitted() is true at once.
        std::promise<PreparedPicture> unchanged;
        unchanged.set_value(PreparedPicture{PictureFault::none, false, sniff_format(*picture), {}});
        pending.prepared_ = unchanged.get_future();
    } else {
        // The thread owns what it reads: the bytes, the mark and its share
        // of the budget, given back as soon as the fit is done.
        FittingBudget::Share share =
            budget ? budget->take(fitting_bytes(*picture, treatment)) : FittingBudget::Share();
        // Without a budget the fit is deferred: it runs inside finish_saving's get(), on the
        // calling thread, which is why the processor binding is lifted only for a thread of its
        // own.
        const auto policy = budget ? std::launch::async : std::launch::deferred;
        const bool own_thread = budget != nullptr;
        // `picture` is a reference, but capturing it by value copies the shared_ptr, so the bytes
        // outlive the PendingPicture's own hold on them. The lambda is mutable because release()
        // changes the captured share.
        pending.prepared_ = std::async(
            policy, [picture, treatment, mark, own_thread, share = std::move(share)]() mutable {
                // A fitting thread of its own is free of the window's binding to one processor.
                if (own_thread) sys::use_every_processor();
                PreparedPicture prepared = prepare_picture(*picture, treatment);
                // Released here and not left to the lambda's destruction, which may come only when
                // the future is collected; until then other pictures could wait for a share no
                // longer in use.
                share.release();
                return prepared;
            });
    }
    return pending;
}

bool PendingPicture::fitted() const {
    // A deferred fit reports `deferred`, not `ready`, so this stays false for a picture started
    // without a budget.
    return prepared_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

SavedPicture finish_saving(const CopyServices& services, WorkerContext& worker,
                           PendingPicture& pending) {
    // Moving the bytes out makes pending.empty() true, while `held` keeps them alive for the write
    // below.
    const std::shared_ptr<const std::string> held = std::move(pending.bytes_);
    const std::string& bytes = *held;
    SavedPicture saved{false, false, pending.file_};
    // Both kinds of failure raise the counter. A null reason (the write failed) stops there; a
    // text also marks the picture refused and logs it at once.
    auto failed = [&](const char* reason) {
        ++worker.failed_picture_writes;
        if (!reason) return saved;  // a failed write is counted as ever, with the item's line
        saved.refused = true;
        services.workspace.log.append(log_time_stamp() + gbk(" 线程：") +
                                      std::to_string(worker.worker) + gbk(" 图片没有写入：") +
                                      file_name_of(saved.file) + gbk("（") + gbk(reason) +
                                      gbk("）\r\n"));
        return saved;
    };
    // prepare_picture throws nothing: a picture the machine had no memory
    // for comes back as its fault.
    const PreparedPicture prepared = pending.prepared_.get();
    // An empty file is left out of the format and size check below, so it is not listed as a
    // refused picture.
    if (bytes.empty()) {
        if (!write_whole_file(native_path(saved.file), bytes)) return failed(nullptr);
        saved.written = true;
        return saved;
    }
    if (prepared.fault != PictureFault::none) return failed(fault_text(prepared.fault));
    // The name changes before the write, so the file, the log line and the returned path agree.
    if (prepared.changed) saved.file = with_extension(saved.file, prepared.format);
    const std::string& written = prepared.changed ? prepared.bytes : bytes;
    if (!write_whole_file(native_path(saved.file), written)) return failed(nullptr);
    // With fitting off, the check names each file the marketplace refuses.
    const bool refused_format = !platform_accepts(sniff_format(written));
    // A size equal to the limit passes. The flag in the entry tells a wrong format (true) from a
    // file that is only too large (false).
    if (refused_format || written.size() > pending.max_bytes_)
        worker.refused_pictures.push_back(
            {file_name_of(saved.file), refused_format, static_cast<long long>(written.size())});
    saved.written = true;
    return saved;
}

SavedPicture save_prepared_picture(const CopyServices& services, WorkerContext& worker,
                                   PictureRole role, const std::string& file,
                                   const std::string& bytes) {
    // The null budget makes this the one-thread path: the fit runs on the caller within
    // finish_saving, and watermark lines go straight to the log.
    PendingPicture pending =
        start_saving(services, worker, role, file, bytes, nullptr,
                     [&](std::string line) { services.workspace.log.append(line); });
    return finish_saving(services, worker, pending);
}

}  // namespace corvena
