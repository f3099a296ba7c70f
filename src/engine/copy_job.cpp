#include "copy_job.h"

#include "data_package.h"
#include "item_pictures.h"
#include "item_request.h"
#include "util/clock_text.h"
#include "util/file_io.h"
#include "util/gbk_text.h"

namespace corvena {

bool CopyJob::pause_point() {
    std::unique_lock lock(gate_mutex);
    gate_changed.wait(lock, [this] { return !paused || stopped; });
    return !stopped;
}

void CopyJob::set_paused(bool pause) {
    {
        std::lock_guard lock(gate_mutex);
        paused = pause;
    }
    gate_changed.notify_all();
}

void CopyJob::stop() {
    {
        std::lock_guard lock(gate_mutex);
        stopped = true;
        paused = false;
    }
    gate_changed.notify_all();
}

CopyCommands::CopyCommands(CopyServices services, CopyObserver& observer)
    : services_(std::move(services)), observer_(observer), pause_caption_(gbk("暂停")) {}

CopyCommands::~CopyCommands() {
    if (job_) job_->stop();
    wait_for_workers();
}

void CopyCommands::wait_for_workers() {
    if (current_.job) retired_.push_back(std::move(current_));
    current_ = {};
    join_retired(true);
}

void CopyCommands::join_retired(bool all) {
    for (auto it = retired_.begin(); it != retired_.end();) {
        if (all || it->job->finished.load() == copy_worker_count) {
            for (std::thread& thread : it->threads)
                thread.join();
            it = retired_.erase(it);
        } else {
            ++it;
        }
    }
}

void CopyCommands::start_copy_job() {
    Workspace& workspace = services_.workspace;
    const int total = workspace.items.count();
    if (total == 0) return;
    if (workspace.package.save_path().empty()) {
        observer_.show_message(gbk("请检查保存的文件名是否正确！"), gbk("提示"));
        return;
    }
    auto job = std::make_shared<CopyJob>();
    job->total = total;
    make_folder(native_path(workspace.package.package_folder()));

    if (current_.job) retired_.push_back(std::move(current_));
    join_retired(false);
    current_ = {job, {}};
    job_ = job;
    for (int w = 1; w <= copy_worker_count; ++w)
        current_.threads.emplace_back([this, job, w] { run_worker(job, w); });
    observer_.set_command_states(false, true, true);
}

void CopyCommands::toggle_pause() {
    const bool pausing = pause_caption_ == gbk("暂停");
    if (job_) job_->set_paused(pausing);
    pause_caption_ = gbk(pausing ? "继续" : "暂停");
    observer_.set_pause_caption(pause_caption_);
}

void CopyCommands::stop_copy_job() {
    if (job_) job_->stop();
    job_.reset();
    if (current_.job) retired_.push_back(std::move(current_));
    current_ = {};
    observer_.set_command_states(true, false, false);
}

CopyCommands::Progress CopyCommands::progress() const {
    if (!job_) return {};
    return {job_->total, job_->done.load(), job_->succeeded.load()};
}

void CopyCommands::run_worker(const std::shared_ptr<CopyJob>& job, int worker_number) {
    WorkerContext worker(worker_number);
    worker.pause_point = [&job] { return job->pause_point(); };
    worker.oversized_replies = &job->oversized_replies;
    Workspace& workspace = services_.workspace;
    int last_position = 0;
    while (job->pause_point()) {
        const int p = ++job->claimed;
        if (p > job->total) break;
        if (worker.credential_index == services_.pool.size()) worker.credential_index = 0;
        ++worker.credential_index;
        last_position = p;
        const std::string position = position_text(p, job->total);

        // The row as it reads now: a row removed meanwhile gives empty texts.
        const std::string num_iid = workspace.items.cell(p - 1, column_id);
        const std::string name = workspace.items.cell(p - 1, column_name);
        workspace.log.append(log_time_stamp() + gbk("线程：") + std::to_string(worker_number) +
                             gbk("  开始下载 第：") + position + gbk(" 个宝贝:") + name + "\r\n");

        if (!request_item(services_, worker, num_iid)) break;
        ItemRecord record = read_item_record(services_, worker, p, job->total);
        record.num_iid = num_iid;
        if (services_.settings.get().download_description &&
            !download_description_pictures(services_, worker, p, job->total, record))
            break;
        if (!download_item_pictures(services_, worker, p, job->total, record)) break;

        if (!record.title.empty()) {
            std::string row = format_row(record, services_.settings.saved_package_version(),
                                         services_.tmall_host);
            std::lock_guard lock(job->rows_mutex);
            job->rows.push_back(std::move(row));
            ++job->succeeded;
        }
        if (job->oversized_replies > 0 && !job->oversized_said.exchange(true))
            workspace.log.append(log_time_stamp() +
                                 gbk("  有下载内容超过 256 MB，已按下载失败处理\r\n"));
        workspace.log.append(log_time_stamp() + gbk(" 线程：") + std::to_string(worker_number) +
                             gbk(" 第：") + position + gbk(" 个宝贝 下载完成！\r\n"));
        ++job->done;
    }
    if (++job->finished != copy_worker_count || job->stopped) return;
    finish_job(*job, worker_number, last_position);
}

void CopyCommands::finish_job(CopyJob& job, int worker_number, int last_position) {
    Workspace& workspace = services_.workspace;
    job.failed = job.total - job.succeeded;
    workspace.log.append(log_time_stamp() + gbk(" 线程：") + std::to_string(worker_number) +
                         gbk(" 第：") + position_text(last_position, job.total) +
                         gbk(" 个宝贝 下载完成！成功： ") + std::to_string(job.succeeded) +
                         gbk(" 失败：") + std::to_string(job.failed) + gbk(" 正在写文件...\r\n"));
    CopyReport report{job.total, job.succeeded, job.failed, false, workspace.package.save_path()};
    {
        std::lock_guard lock(job.rows_mutex);
        report.written =
            write_package(job.rows, report.save_path, services_.settings.get().version4 ? 4 : 5);
        job.rows = {};
    }
    workspace.log.append(
        log_time_stamp() +
        (report.written ? gbk(" 文件写成功！\r\n")
                        : gbk(" 文件写入失败！数据包没有保存：") + report.save_path + "\r\n"));
    observer_.show_completion(report);
    observer_.set_command_states(true, false, false);
}

}  // namespace corvena
