#include "copy_job.h"

#include <algorithm>
#include <filesystem>

#include "data_package.h"
#include "import_check.h"
#include "item_pictures.h"
#include "item_request.h"
#include "util/clock_text.h"
#include "util/file_io.h"
#include "util/gbk_text.h"
#include "workspace/list_text.h"

namespace corvena {

namespace {

// An item number as the platform gives them: digits only. An empty number
// (a row removed meanwhile) still goes out, as it always has.
bool is_item_number(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Control bytes shown as "?", so that a log line stays one line.
std::string printable(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return text;
}

}  // namespace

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
    *cancel = true;
    gate_changed.notify_all();
}

CopyCommands::CopyCommands(CopyServices services, CopyObserver& observer)
    : services_(std::move(services)), observer_(observer) {}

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

CopyCommands::Start CopyCommands::start_copy_job() {
    Workspace& workspace = services_.workspace;
    const int total = workspace.items.count();
    if (total == 0) return {};
    auto refuse = [this](std::string reason) {
        observer_.show_message(reason, gbk("提示"));
        return Start{false, std::move(reason)};
    };
    if (workspace.package.save_path().empty()) return refuse(gbk("请检查保存的文件名是否正确！"));
    // Both folders are made and proved writable before the first request.
    for (const std::string& folder :
         {workspace.package.package_directory(), workspace.package.package_folder()}) {
        const std::string native = native_path(folder);
        if (!native.empty() && (!make_folder(native) || !folder_accepts_files(native)))
            return refuse(gbk("无法写入文件夹，任务没有开始：") + folder);
    }
    auto job = std::make_shared<CopyJob>();
    job->total = total;
    job->claimed_rows.resize(static_cast<std::size_t>(total));
    job->outcomes.resize(static_cast<std::size_t>(total), CopyJob::Outcome::pending);
    job->findings.resize(static_cast<std::size_t>(total));

    if (current_.job) retired_.push_back(std::move(current_));
    join_retired(false);
    current_ = {job, {}};
    job_ = job;
    for (int w = 1; w <= copy_worker_count; ++w)
        current_.threads.emplace_back([this, job, w] { run_worker(job, w); });
    observer_.set_command_states(false, true, true);
    return {true, {}};
}

void CopyCommands::toggle_pause() {
    paused_ = !paused_;
    if (job_) job_->set_paused(paused_);
    observer_.set_pause_caption(gbk(paused_ ? "继续" : "暂停"));
}

void CopyCommands::stop_copy_job() {
    if (job_ && !job_->stopped) {
        job_->stop();
        // Once stopped, a job whose workers have not all ended never writes
        // its package; said once.
        if (job_->finished < copy_worker_count)
            services_.workspace.log.append(log_time_stamp() +
                                           gbk(" 任务已停止，数据包没有写入！\r\n"));
    }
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
    worker.cancel = job->cancel;
    Workspace& workspace = services_.workspace;
    int last_position = 0;
    while (job->pause_point()) {
        const int p = ++job->claimed;
        if (p > job->total) break;
        worker.credentials.advance(services_.pool.size());
        last_position = p;
        worker.failed_picture_writes = 0;
        worker.auto_fix = services_.settings.get().auto_fix;
        worker.text_loss = {};
        worker.reply_fitted = false;
        worker.empty_picture_files = 0;
        const std::string position = position_text(p, job->total);

        // The row as it reads now: a row removed meanwhile gives empty texts.
        const auto slot = static_cast<std::size_t>(p - 1);
        job->claimed_rows[slot] = workspace.items.row(p - 1);
        const std::string num_iid = job->claimed_rows[slot][column_id];
        const std::string name = job->claimed_rows[slot][column_name];
        workspace.log.append(log_time_stamp() + gbk("线程：") + std::to_string(worker_number) +
                             gbk("  开始下载 第：") + position + gbk(" 个宝贝:") + name + "\r\n");

        if (!is_item_number(num_iid)) {
            // Bytes from a list file never reach the request line raw.
            workspace.log.append(log_time_stamp() + gbk(" 线程：") + std::to_string(worker_number) +
                                 gbk(" 第：") + position + gbk(" 个宝贝 编号不是数字，没有下载：") +
                                 printable(num_iid) + "\r\n");
            job->outcomes[slot] = CopyJob::Outcome::not_a_number;
            ++job->done;
            continue;
        }
        if (!request_item(services_, worker, num_iid)) break;
        ItemRecord record = read_item_record(services_, worker, p, job->total);
        record.num_iid = num_iid;
        if (services_.settings.get().download_description &&
            !download_description_pictures(services_, worker, p, job->total, record))
            break;
        if (!download_item_pictures(services_, worker, p, job->total, record)) break;
        if (worker.failed_picture_writes > 0) {
            ++job->items_with_failed_pictures;
            workspace.log.append(log_time_stamp() + gbk(" 线程：") + std::to_string(worker_number) +
                                 gbk(" 第：") + position + gbk(" 个宝贝 有 ") +
                                 std::to_string(worker.failed_picture_writes) +
                                 gbk(" 张图片没有写入文件！\r\n"));
        }

        if (!record.title.empty()) {
            // After the pictures: their folder is named by the title as it came.
            ItemFacts facts;
            facts.main_pictures =
                worker.document.child_count_at("item_get_response/item/item_imgs");
            facts.empty_picture_files = worker.empty_picture_files;
            facts.text_loss = worker.text_loss;
            facts.reply_fitted = worker.reply_fitted;
            job->findings[slot] = check_item(record, facts, worker.auto_fix);
            std::string row =
                format_row(record, services_.settings.saved_layout(), services_.tmall_host);
            std::lock_guard lock(job->rows_mutex);
            job->rows.push_back(std::move(row));
            ++job->succeeded;
        }
        job->outcomes[slot] =
            record.title.empty() ? CopyJob::Outcome::no_item : CopyJob::Outcome::copied;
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

void CopyCommands::keep_failed_items(const CopyJob& job, CopyReport& report) {
    Workspace& workspace = services_.workspace;
    const std::string path = workspace.package.package_folder() + ".failed.txt";
    std::vector<ItemRow> failed;
    for (std::size_t i = 0; i < job.outcomes.size(); ++i) {
        if (job.outcomes[i] == CopyJob::Outcome::copied) continue;
        failed.push_back(job.claimed_rows[i]);
        if (job.outcomes[i] == CopyJob::Outcome::not_a_number)
            ++report.failed_not_a_number;
        else
            ++report.failed_no_item;
    }
    if (failed.empty()) {
        std::error_code ignored;  // a stale file of an earlier run would mislead a re-run
        std::filesystem::remove(file_system_path(native_path(path)), ignored);
        return;
    }
    if (replace_whole_file(native_path(path), list_text(failed))) {
        report.failed_list = path;
        workspace.log.append(log_time_stamp() + gbk(" 失败的宝贝已保存到：") + path + "\r\n");
    } else {
        workspace.log.append(log_time_stamp() + gbk(" 失败的宝贝没有保存：无法写入文件 ") + path +
                             "\r\n");
    }
}

void CopyCommands::keep_check_findings(const CopyJob& job, CopyReport& report) {
    Workspace& workspace = services_.workspace;
    const std::string path = workspace.package.package_folder() + ".check.txt";
    std::vector<Finding> all;
    for (const std::vector<Finding>& found : job.findings)
        all.insert(all.end(), found.begin(), found.end());
    if (all.empty()) {
        std::error_code ignored;
        std::filesystem::remove(file_system_path(native_path(path)), ignored);
        return;
    }
    report.check_findings = static_cast<int>(all.size());
    report.check_fixes = static_cast<int>(
        std::count_if(all.begin(), all.end(), [](const Finding& f) { return f.fixed; }));
    if (replace_whole_file(native_path(path), check_file_text(all))) report.check_file = path;
    workspace.log.append(log_time_stamp() + "  " +
                         check_summary_line(report.check_findings, report.check_fixes, path) +
                         "\r\n");
}

void CopyCommands::finish_job(CopyJob& job, int worker_number, int last_position) {
    Workspace& workspace = services_.workspace;
    job.failed = job.total - job.succeeded;
    workspace.log.append(log_time_stamp() + gbk(" 线程：") + std::to_string(worker_number) +
                         gbk(" 第：") + position_text(last_position, job.total) +
                         gbk(" 个宝贝 下载完成！成功： ") + std::to_string(job.succeeded) +
                         gbk(" 失败：") + std::to_string(job.failed) + gbk(" 正在写文件...\r\n"));
    CopyReport report;
    report.total = job.total;
    report.succeeded = job.succeeded;
    report.failed = job.failed;
    report.items_with_failed_pictures = job.items_with_failed_pictures;
    report.save_path = workspace.package.save_path();
    // The job's other files first, so that the package's own line ends the log.
    keep_failed_items(job, report);
    keep_check_findings(job, report);
    {
        std::lock_guard lock(job.rows_mutex);
        report.written = write_package(job.rows, report.save_path, services_.settings.get().layout);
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
