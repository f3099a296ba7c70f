#include "item_pictures.h"

#include <atomic>
#include <filesystem>

#include "picture_saving.h"
#include "pictures_in_flight.h"
#include "util/clock_text.h"
#include "util/file_io.h"
#include "util/gbk_text.h"
#include "util/md5_hex.h"
#include "util/picture_naming.h"
#include "web/picture_read.h"

namespace corvena {

namespace {

// One picture read, after the pause point; false when the job was stopped.
// A certificate the read refused is said in the log: nothing else tells a
// missing picture from a refused server.
bool read_bytes(const CopyServices& services, WorkerContext& worker, const std::string& address,
                std::string& bytes, const LineSink& say) {
    if (!worker.pause_point()) return false;
    PictureOptions options;
    options.timeout_seconds = services.limits.picture_timeout_seconds;
    options.cancel = worker.cancel;
    Reply reply = services.limits.reuse_picture_connections ? worker.pictures.read(address, options)
                                                            : read_picture_reply(address, options);
    worker.count_oversized(reply);
    if (reply.error == ReplyError::certificate)
        say(certificate_failure_line(worker.worker, gbk("图片"), address, reply));
    bytes = reply.ok() ? std::move(reply.body) : std::string();
    return true;
}

// A description picture as the description writes it: its scheme ("http://",
// "https://" in any letter case, or "//") and the address after it, which
// names the picture's file whatever the scheme.
struct WrittenPicture {
    std::string scheme;
    std::string address;

    // The scheme the picture is read with: "//" is read over https.
    std::string read_scheme() const {
        return scheme == "//" || ascii_lower(scheme) == "https://" ? "https://" : "http://";
    }
    // Every occurrence of the picture's written address in `desc` replaced by
    // `by`, letter case ignored. A "//" address counts only where it stands on
    // its own, not as the end of an "http://" or "https://" address.
    std::string replaced_in(const std::string& desc, const std::string& by) const {
        if (scheme != "//")
            return replace_all(desc, read_scheme() + address, by, LetterCase::ignore);
        const std::string written = scheme + address;
        std::string out;
        std::size_t from = 0;
        for (std::size_t at; (at = find_text(desc, written, from, LetterCase::ignore)) != not_found;
             from = at + written.size()) {
            out.append(desc, from, at - from);
            out += at > 0 && desc[at - 1] == ':' ? desc.substr(at, written.size()) : by;
        }
        return out.append(desc, from);
    }
};

std::string without_amp(const WrittenPicture& picture) {
    return picture.read_scheme() + replace_all(picture.address, "amp;", "");
}

// The address to read a description picture from: Chinese characters
// percent-encoded in GBK (with "amp;" left in place), or else "amp;" removed.
std::string description_address(WorkerContext& worker, const WrittenPicture& picture) {
    const int matches = worker.chinese_characters.execute(picture.address);
    if (matches == 0) return without_amp(picture);
    std::string address = picture.address;
    for (int m = 1; m <= matches; ++m) {
        const std::string character = worker.chinese_characters.group_text(m, 1);
        address = replace_all(address, character, percent_encode_all(character));
    }
    return picture.read_scheme() + address;
}

// One pass of the description pictures with its own expression.
bool description_pass(const CopyServices& services, WorkerContext& worker, Regex& expression,
                      bool background_pass, int position, int total, ItemRecord& record) {
    const int c = expression.execute(record.desc);
    if (c == 0) return true;
    const std::string folder_name = description_folder_name(record.title);
    const std::string folder =
        services.workspace.package.package_folder() + path_separator + folder_name;
    make_folder(native_path(folder));

    Log& log = services.workspace.log;
    const LineSink say = [&log](std::string line) { log.append(line); };
    const std::string worker_text = gbk(" 线程：") + std::to_string(worker.worker);
    const std::string place = position_text(position, total);
    // Captures are read before the description changes under the matches.
    std::vector<WrittenPicture> captures;
    for (int k = 1; k <= c; ++k)
        captures.push_back({expression.group_text(k, 1), expression.group_text(k, 2)});

    for (int k = 1; k <= c; ++k) {
        const WrittenPicture& picture = captures[static_cast<std::size_t>(k - 1)];
        const std::string& a = picture.address;
        const std::string count = std::to_string(k) + "/" + std::to_string(c);
        const std::string download_line = log_time_stamp() + worker_text + gbk("  正在下载第:") +
                                          place + gbk(" 个宝贝 描述图片 ") + count;
        auto zero_line = [&](const char* message) {
            log.append(log_time_stamp() + worker_text + gbk("  第:") + place + gbk(message) +
                       count + "\r\n");
        };
        const CopySettings settings = services.settings.get();
        if (settings.taobao_only && !contains_text(a, "taobao")) {
            log.append(download_line + gbk("  非淘宝空间图片 已跳过\r\n"));
            continue;
        }
        log.append(download_line + "\r\n");

        std::string bytes;
        if (!read_bytes(services, worker, without_amp(picture), bytes, say)) return false;
        const std::string name = md5_hex(a, true) + "." + picture_type(bytes);
        const std::string file = folder + path_separator + name;
        // The description names the file as written: a converted picture's
        // name takes its new format's extension. One that could not be made
        // acceptable, or whose file could not be written, keeps its remote
        // address: a file:/// address always names a file of the package.
        auto save_and_rewrite = [&] {
            const SavedPicture saved =
                save_prepared_picture(services, worker, PictureRole::description, file, bytes);
            if (saved.written)
                // The description is a quoted column: a quote in the
                // folder's path is doubled like every other quote in it.
                record.desc = picture.replaced_in(
                    record.desc, "file:///" + replace_all(saved.file, "\"", "\"\""));
        };
        auto remove = [&] { record.desc = picture.replaced_in(record.desc, ""); };

        if (settings.taobao_only) {
            if (!read_bytes(services, worker, without_amp(picture), bytes, say)) return false;
            save_and_rewrite();
            continue;
        }
        if (!read_bytes(services, worker, description_address(worker, picture), bytes, say))
            return false;
        if (!bytes.empty()) {
            save_and_rewrite();
            continue;
        }
        switch (services.settings.saved_failure_handling()) {
            case FailureHandling::remove:
                remove();
                zero_line(" 个宝贝 描述图片 字节集为0 已经删除 ");
                break;
            case FailureHandling::retry:
                zero_line(" 个宝贝 描述图片 字节集为0 正在重新下载 ");
                if (!read_bytes(services, worker, description_address(worker, picture), bytes, say))
                    return false;
                if (!bytes.empty()) {
                    save_and_rewrite();
                } else {
                    remove();
                    if (background_pass)
                        zero_line(" 个宝贝 描述图片 字节集为0 重新下载失败===已经删除图片 ");
                }
                break;
            case FailureHandling::keep:
            case FailureHandling::none:  // the description keeps the remote address
                break;
        }
    }
    return true;
}

// Saves one list of pictures ("item_imgs" or "prop_imgs") and adds their
// entries to the record's picture list; the pictures are fitted while the
// next ones are read.
bool save_picture_list(const CopyServices& services, WorkerContext& worker, bool property,
                       ItemRecord& record, PicturesInFlight& in_flight) {
    const std::vector<PictureAddress>& list =
        property ? record.property_pictures : record.main_pictures;
    const int c = static_cast<int>(list.size());
    const std::string folder = services.workspace.package.package_folder();
    const char* downloading =
        property ? "  张 销售属性图片数据... \r\n" : "  张 宝贝主图数据... \r\n";
    const LineSink say = [&in_flight](std::string line) { in_flight.say(std::move(line)); };
    for (int k = 1; k <= c; ++k) {
        in_flight.say(log_time_stamp() + gbk("  正在下载 第：") + std::to_string(k) + "/" +
                      std::to_string(c) + gbk(downloading));
        const std::string name = md5_hex(unique_millisecond_text() + record.title + record.num_iid);
        const PictureAddress& address = list[static_cast<std::size_t>(k - 1)];
        if (property) {
            const bool layout4 = services.settings.get().layout == PackageLayout::v4;
            record.picture += name + (layout4 ? ":1:0:" : ":2:0:") + address.properties + "|;";
        } else {
            record.picture +=
                name + (services.settings.saved_layout() == PackageLayout::v4 ? ":0:" : ":1:") +
                std::to_string(k - 1) + ":|;";
        }
        std::string bytes;
        if (!read_bytes(services, worker, address.url, bytes, say)) return false;
        if (bytes.empty()) ++worker.empty_picture_files;
        in_flight.start(property ? PictureRole::property : PictureRole::main,
                        folder + path_separator + name + ".tbi", std::move(bytes));
    }
    return true;
}

}  // namespace

void remove_cut_pictures(const std::string& picture_folder) {
    remove_stale_temporaries_in(picture_folder);
    std::error_code error;
    std::filesystem::directory_iterator it(file_system_path(picture_folder), error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        std::error_code ignored;
        // A link is not followed: only the job's own folders are looked in.
        if (it->symlink_status(ignored).type() == std::filesystem::file_type::directory)
            remove_stale_temporaries_in(native_string(it->path()));
    }
}

std::string unique_millisecond_text() {
    static std::atomic<long long> last{0};
    const long long clock = std::stoll(unix_time_text(false));
    long long previous = last.load();
    long long next;
    do {
        next = std::max(clock, previous + 1);
    } while (!last.compare_exchange_weak(previous, next));
    return std::to_string(next);
}

std::string description_folder_name(const std::string& title) {
    std::string name = title;
    for (const char* c : {"/", "\\", ".", "%", " "})
        name = replace_all(name, c, "");
#ifdef _WIN32
    // Windows makes no file or folder whose name holds one of these (a title
    // may: a quote, a colon, a tab): the folder could not be made and every
    // description picture of the item kept its remote address, which a shop
    // refuses when the item is published. Control characters are single
    // bytes in GBK text (no trail byte is below 0x40).
    for (const char* c : {"\"", ":", "<", ">", "|", "?", "*"})
        name = replace_all(name, c, "");
    std::erase_if(name, [](char c) { return c > 0 && c < 0x20; });
#endif
    // A file name holds at most 255 bytes; GBK text grows by half on its way
    // to a UTF-8 file name, so a longer title is cut at a character start.
    std::size_t end = 0;
    while (end < name.size() && end + gbk_char_length(name, end) <= max_folder_name_bytes)
        end += gbk_char_length(name, end);
    name.resize(end);
    return name;
}

bool download_description_pictures(const CopyServices& services, WorkerContext& worker,
                                   int position, int total, ItemRecord& record) {
    return description_pass(services, worker, worker.image_tags, false, position, total, record) &&
           description_pass(services, worker, worker.backgrounds, true, position, total, record);
}

bool download_item_pictures(const CopyServices& services, WorkerContext& worker, int position,
                            int total, ItemRecord& record) {
    Log& log = services.workspace.log;
    const std::string place = position_text(position, total);
    record.picture.clear();
    log.append(log_time_stamp() + gbk("  开始下载 第：") + place +
               gbk("  个宝贝   宝贝主图数据！\r\n"));
    // A started picture is always finished, also when a read fails.
    PicturesInFlight in_flight(services, worker, process_fitting_budget());
    bool read = save_picture_list(services, worker, false, record, in_flight);
    if (read) {
        in_flight.say(log_time_stamp() + gbk("  下载完毕 第：") + place +
                      gbk("  个宝贝   宝贝主图数据！\r\n"));
        in_flight.say(log_time_stamp() + gbk("  开始下载 第：") + place +
                      gbk("  个宝贝   销售属性图片数据！\r\n"));
        read = save_picture_list(services, worker, true, record, in_flight);
    }
    in_flight.finish_all();
    if (!read) return false;
    log.append(log_time_stamp() + gbk("  下载完毕 第：") + place +
               gbk("  个宝贝   销售属性图片数据！\r\n"));
    return true;
}

}  // namespace corvena
