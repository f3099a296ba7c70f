#include "copy_job.h"

#include <algorithm>
#include <filesystem>

#include "data_package.h"
#include "import_check.h"
#include "item_pictures.h"
#include "item_request.h"
#include "item_step.h"
#include "journal_owner.h"
#include "package_files.h"
#include "running_job.h"
#include "spooled_package.h"
#include "util/clock_text.h"
#include "util/file_io.h"
#include "util/gbk_text.h"
#include "workspace/list_file.h"

namespace corvena {

// Blocks while the job is paused and returns false only once it is stopping. The condition is
// tested under the lock, so a stop during a pause also releases the worker.
bool CopyJob::pause_point() {
    std::unique_lock lock(state_mutex_);
    state_changed_.wait(lock, [this] { return state_ != JobState::paused; });
    return state_ != JobState::stopping;
}

bool CopyJob::rest_point(std::chrono::milliseconds time) {
    std::unique_lock lock(state_mutex_);
    // wait_for returns the condition's value: false when the time ran out, which makes this true,
    // and true as soon as a stop arrives, which makes this false. A pause neither shortens nor
    // lengthens the rest.
    return !state_changed_.wait_for(lock, time, [this] { return state_ == JobState::stopping; });
}

std::optional<JobState> CopyJob::toggle_pause() {
    JobState now;
    {
        std::lock_guard lock(state_mutex_);
        // A stopping or finished job gives nullopt, so the caller has no change to report.
        if (state_ != JobState::running && state_ != JobState::paused) return std::nullopt;
        state_ = now = state_ == JobState::running ? JobState::paused : JobState::running;
    }
    // This wakes resting workers too; their condition looks for a stop only, so they go back to
    // waiting out their time.
    state_changed_.notify_all();
    return now;
}

bool CopyJob::stop() {
    {
        std::lock_guard lock(state_mutex_);
        // Only the first stop of a job returns true, and none does after take_the_write has set
        // the state to finished.
        if (state_ != JobState::running && state_ != JobState::paused) return false;
        state_ = JobState::stopping;
    }
    *cancel = true;
    // Workers held at a pause or rest point wake here; the cancel flag, which each worker shares
    // through its context, is for work under way between those points.
    state_changed_.notify_all();
    return true;
}

// Decides between the last worker and a stop under the lock that stop() uses, so exactly one of
// them wins. A job paused after its last row was done still gets its package, because only
// stopping refuses the write.
bool CopyJob::take_the_write() {
    std::lock_guard lock(state_mutex_);
    if (state_ == JobState::stopping) return false;
    state_ = JobState::finished;
    return true;
}

CopyCommands::CopyCommands(CopyServices services, CopyObserver& observer)
    : services_(std::move(services)), observer_(observer) {}

CopyCommands::~CopyCommands() {
    // job_ is already null after stop_copy_job, but that job's threads are in retired_ and are
    // joined below all the same. The observer must outlive this object, since workers may call it
    // until they are joined.
    if (job_) job_->stop();
    wait_for_workers();
}

// Waits without stopping anything, so a job left paused holds it up: its workers sit in
// pause_point. job_ is kept, and progress() still gives the final counts afterwards.
void CopyCommands::wait_for_workers() {
    if (current_.job) retired_.push_back(std::move(current_));
    current_ = {};
    join_retired(true);
}

void CopyCommands::join_retired(bool all) {
    for (auto it = retired_.begin(); it != retired_.end();) {
        // A full count means that no worker is still on a row, but the last one may be writing the
        // package, so the join can take as long as that write.
        if (all || it->job->finished.load() == copy_worker_count) {
            for (std::thread& thread : it->threads)
                thread.join();
            it = retired_.erase(it);
        } else {
            ++it;
        }
    }
}

std::string CopyCommands::journal_path() const {
    return services_.workspace.package.package_folder() + ".journal";
}

bool CopyCommands::journal_exists() const {
    // Another job's journal is not this job's to go on from.
    return journal_owner(native_path(journal_path())) == JournalOwner::copy &&
           journal_holds_items(native_path(journal_path()));
}

std::string CopyCommands::other_jobs_journal() const {
    return other_jobs_journal_refusal(journal_owner(native_path(journal_path())),
                                      JournalOwner::copy, journal_path());
}

std::optional<std::string> CopyCommands::carry_over(CopyJob& job, const JobOptions& options) {
    const Workspace& workspace = services_.workspace;
    if (std::string refusal = other_jobs_journal(); !refusal.empty()) return refusal;
    // The journal is read record by record, its rows left where they are:
    // only their places and the items' findings are kept.
    std::vector<JournalPlace> places;
    std::uint64_t whole_size = 0;
    const JournalRead journal =
        options.resume
            ? scan_journal(
                  native_path(journal_path()),
                  [&job, &places](JournalPlace place, std::vector<Finding> findings) {
                      places.push_back(std::move(place));
                      job.carried_findings.insert(job.carried_findings.end(),
                                                  std::make_move_iterator(findings.begin()),
                                                  std::make_move_iterator(findings.end()));
                  },
                  whole_size)
            : JournalRead{};
    const bool resuming = options.resume && journal.outcome != JournalRead::Outcome::no_journal;
    if (resuming) {
        if (journal.outcome == JournalRead::Outcome::not_a_journal)
            return gbk("断点文件无法读取，任务没有开始：") + journal_path() +
                   gbk("（不是断点文件）");
        if (journal.outcome == JournalRead::Outcome::unreadable)
            return gbk("断点文件无法读取，任务没有开始：") + journal_path() +
                   journal.error.bracketed_cause();
        std::unordered_map<std::string, int> in_list;
        for (int i = 0; i < job.total; ++i)
            ++in_list[workspace.items.row(i)[column_id]];
        for (const JournalPlace& place : places) {
            // Rows of other items are never mixed into this package.
            if (--in_list[place.num_iid] < 0)
                return gbk("断点文件属于另一个宝贝列表，任务没有开始：") + journal_path();
        }
        job.resumed_job = !places.empty();
        job.spool.set_journal(native_path(journal_path()));
        for (JournalPlace& place : places) {
            ++job.carried[place.num_iid];
            job.spool.add_journal_row(std::move(place.num_iid), place.row_offset, place.row_size);
        }
    }
    if (options.merge) {
        // A split package is checked by its first part; a package of another
        // split is merged as it is on disk.
        const std::string save_path = services_.workspace.package.save_path();
        const int split = services_.settings.get().package_split;
        const std::vector<std::string> on_disk = existing_package_files(save_path, split);
        const std::string package = !on_disk.empty() ? on_disk.front()
                                    : split > 0      ? package_part_path(save_path, 1)
                                                     : save_path;
        PackageRowReader existing;
        FileError error;
        switch (existing.open(native_path(package), &error)) {
            case PackageRowReader::Opened::missing:
                break;
            case PackageRowReader::Opened::unreadable:
                return gbk("保存的文件不是数据包，无法合并：") + package + error.bracketed_cause();
            case PackageRowReader::Opened::not_a_package:
                return gbk("保存的文件不是数据包，无法合并：") + package;
            case PackageRowReader::Opened::package: {
                const PackageLayout rows_layout =
                    services_.settings.saved_layout() == PackageLayout::v4 ? PackageLayout::v4
                                                                           : PackageLayout::v5;
                if (existing.layout() != rows_layout)
                    return gbk("数据包的版本与当前设置不同，无法合并：") + package;
                job.merge_layout = rows_layout;
                break;
            }
        }
    }
    if (!services_.limits.keep_journal) return std::nullopt;
    // A resumed journal goes on where its last whole record ends (a torn
    // record of a crash is cut off); an earlier one not resumed is replaced.
    job.journal = std::make_unique<JournalWriter>();
    job.spool.set_journal(native_path(journal_path()));
    const FileResult opened =
        resuming ? job.journal->continue_at(native_path(journal_path()), whole_size)
                 : job.journal->open(native_path(journal_path()), {});
    if (!opened)
        return gbk("无法写入断点文件，任务没有开始：") + journal_path() +
               opened.error().bracketed_cause();
    return std::nullopt;
}

void CopyCommands::add_row(CopyJob& job, const std::string& num_iid, std::string row,
                           const std::vector<Finding>& findings) {
    // The record reaches the journal before the row is one of the job's,
    // so a crash never loses a row the package would have held. The journal
    // holds the row from then on; after a failed append (and without a
    // journal) the job keeps the row itself.
    std::lock_guard order(job.row_order_mutex);
    if (job.journal) {
        std::uint64_t offset = 0;
        const FileResult appended = job.journal->append({num_iid, row, findings}, &offset);
        if (appended) {
            std::lock_guard lock(job.rows_mutex);
            job.spool.add_journal_row(num_iid, offset, row.size());
            return;
        }
        if (!job.journal_failure_said.exchange(true))
            services_.workspace.log.append(log_time_stamp() + gbk(" 断点文件写入失败：") +
                                           journal_path() + appended.error().bracketed_cause() +
                                           "\r\n");
    }
    std::lock_guard lock(job.rows_mutex);
    job.spool.add_memory_row(num_iid, std::move(row));
}

CopyCommands::Start CopyCommands::start_copy_job(const JobOptions& options,
                                                 std::function<void()> ended) {
    Workspace& workspace = services_.workspace;
    const int total = workspace.items.count();
    if (total == 0) return {};
    auto refuse = [this](std::string reason) {
        observer_.show_message(reason, gbk("提示"));
        return Start{false, std::move(reason)};
    };
    // Nothing is copied with half a rule.
    const CopySettings settings = services_.settings.get();
    if (settings.rules_problem)
        return refuse(gbk("价格或库存规则有误，任务没有开始：") +
                      rule_problem_text(*settings.rules_problem));
    if (workspace.package.save_path().empty()) return refuse(gbk("请检查保存的文件名是否正确！"));
    // Both folders are made and proved writable before the first request.
    for (const std::string& folder :
         {workspace.package.package_directory(), workspace.package.package_folder()}) {
        const std::string native = native_path(folder);
        if (native.empty()) continue;
        FileResult usable = make_folder(native);
        if (usable) usable = folder_accepts_files(native);
        if (!usable)
            return refuse(gbk("无法写入文件夹，任务没有开始：") + folder +
                          usable.error().bracketed_cause());
    }
    // A job killed while it wrote pictures left cut ones, whose names no
    // later write reuses: they go before this job writes any.
    remove_cut_pictures(native_path(workspace.package.package_folder()));
    auto job = std::make_shared<CopyJob>();
    job->total = total;
    job->source = options.source ? options.source : item_source_of(services_);
    job->price_rules = settings.price_rules;
    job->stock_rules = settings.stock_rules;
    job->claimed_rows.resize(static_cast<std::size_t>(total));
    job->outcomes.resize(static_cast<std::size_t>(total), CopyJob::Outcome::pending);
    job->findings.resize(static_cast<std::size_t>(total));
    if (const std::optional<std::string> refusal = carry_over(*job, options))
        return refuse(*refusal);

    job->ended = std::move(ended);

    if (current_.job) retired_.push_back(std::move(current_));
    join_retired(false);
    current_ = {job, {}};
    job_ = job;
    {
        // Said before the first worker can say anything of this job.
        std::lock_guard lock(shown_mutex_);
        job->serial = shown_serial_ = ++serials_;
        report_state(job->serial, JobState::running);
    }
    for (int w = 1; w <= copy_worker_count; ++w)
        current_.threads.emplace_back([this, job, w] { run_worker(job, w); });
    return {true, {}};
}

// The observer is called with shown_mutex_ held, so job_state_changed must not call state(),
// toggle_pause() or stop_copy_job() on the same thread; the mutex is not recursive and that would
// deadlock.
void CopyCommands::report_state(int serial, JobState state) {
    if (serial != shown_serial_) return;  // a newer job has the front end's eye
    shown_state_ = state;
    observer_.job_state_changed(state);
}

JobState CopyCommands::state() const {
    std::lock_guard lock(shown_mutex_);
    return shown_state_;
}

std::string pause_log_text(bool paused) {
    return gbk(paused ? " 任务已暂停，点“继续”接着处理\r\n" : " 任务继续处理\r\n");
}

void CopyCommands::toggle_pause() {
    if (!job_) return;
    std::lock_guard lock(shown_mutex_);
    const std::optional<JobState> now = job_->toggle_pause();
    if (!now) return;
    report_state(job_->serial, *now);
    // Said under the lock, as the stop is: the job's log file is still open.
    services_.workspace.log.append(log_time_stamp() + pause_log_text(*now == JobState::paused));
}

// Returns without waiting for the workers: they end their current steps later, and the last of
// them reports idle.
bool CopyCommands::stop_copy_job() {
    bool stopped = false;
    if (job_) {
        std::lock_guard lock(shown_mutex_);
        // The stop and the last worker agree through the job's state: a job
        // stopped before its last worker took the write never writes its
        // package, and says so once. It says so under this lock, which the
        // last worker takes before it ends the job and closes the job's log
        // file, so that the file holds the line too.
        stopped = job_->stop();
        if (stopped) {
            report_state(job_->serial, JobState::stopping);
            services_.workspace.log.append(log_time_stamp() +
                                           gbk(" 任务已停止，数据包没有写入！\r\n"));
        }
    }
    // Dropped even when nothing was stopped, so progress() gives zeros from here on and a second
    // call returns false.
    job_.reset();
    if (current_.job) retired_.push_back(std::move(current_));
    current_ = {};
    return stopped;
}

CopyCommands::Progress CopyCommands::progress() const {
    if (!job_) return {};
    // The counters are read one after another while workers raise them, so the figures may belong
    // to slightly different moments.
    Progress progress{job_->total, job_->done.load(), job_->succeeded.load()};
    // pairs_free_at holds the raw tick count that the workers' waiting_for_pairs callback stores;
    // here it becomes a time point again.
    const auto free_at =
        CredentialRests::Clock::time_point(CredentialRests::Clock::duration(job_->pairs_free_at));
    const auto left = free_at - CredentialRests::Clock::now();
    // A stored 0 means that no wait was ever announced. Rounding up keeps the display from showing
    // 0 during a wait: 2.1 seconds left gives 3, and 0.2 gives 1.
    if (job_->pairs_free_at != 0 && left > CredentialRests::Clock::duration::zero())
        progress.waiting_seconds =
            static_cast<int>(std::chrono::ceil<std::chrono::seconds>(left).count());
    return progress;
}

void CopyCommands::run_worker(const std::shared_ptr<CopyJob>& job, int worker_number) {
    WorkerContext worker(worker_number);
    worker.pause_point = [&job] { return job->pause_point(); };
    worker.rest_point = [&job](std::chrono::milliseconds time) { return job->rest_point(time); };
    worker.waiting_for_pairs = [&job](CredentialRests::Clock::time_point free_at) {
        job->pairs_free_at = free_at.time_since_epoch().count();
    };
    worker.oversized_replies = &job->oversized_replies;
    worker.cancel = job->cancel;
    int last_position = 0;
    const AddRow add = [this, &job](const std::string& num_iid, std::string row,
                                    const std::vector<Finding>& findings) {
        add_row(*job, num_iid, std::move(row), findings);
    };
    while (job->pause_point()) {
        const int p = ++job->claimed;
        if (p > job->total) break;
        last_position = p;
        if (copy_one_item(services_, *job, worker, p, add) == CopyJob::Outcome::pending) break;
    }
    if (++job->finished != copy_worker_count) return;
    if (job->take_the_write()) {
        finish_job(*job, worker_number, last_position);
    } else {
        std::lock_guard lock(shown_mutex_);
        report_state(job->serial, JobState::idle);
    }
    if (job->ended) job->ended();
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
        else if (job.outcomes[i] == CopyJob::Outcome::rate_limited)
            ++report.failed_rate_limited;
        else if (job.outcomes[i] == CopyJob::Outcome::signed_out)
            ++report.failed_signed_out;
        else
            ++report.failed_no_item;
    }
    if (failed.empty()) {
        std::error_code ignored;  // a stale file of an earlier run would mislead a re-run
        std::filesystem::remove(file_system_path(native_path(path)), ignored);
        return;
    }
    report.failed_rows = failed;
    if (const FileResult written = replace_whole_file(native_path(path), list_text(failed))) {
        report.failed_list = path;
        workspace.log.append(log_time_stamp() + gbk(" 失败的宝贝已保存到：") + path + "\r\n");
    } else {
        workspace.log.append(log_time_stamp() + gbk(" 失败的宝贝没有保存：无法写入文件 ") + path +
                             written.error().bracketed_cause() + "\r\n");
    }
}

void CopyCommands::keep_check_findings(const CopyJob& job, CopyReport& report) {
    Workspace& workspace = services_.workspace;
    const std::string path = workspace.package.package_folder() + ".check.txt";
    std::vector<Finding> all = job.carried_findings;
    for (const std::vector<Finding>& found : job.findings)
        all.insert(all.end(), found.begin(), found.end());
    // A merge checks the items it reads; the package's earlier rows are text
    // already written, not items, and are not checked again: said plainly.
    std::string merge_note;
    // The earlier rows are not counted: the merge reads them only as it
    // writes, once, after this.
    if (job.merge_layout != PackageLayout::none)
        merge_note = gbk("合并：导入前检查只包括这次合并的 ") + std::to_string(job.total) +
                     gbk(" 个宝贝，数据包原有的宝贝没有重新检查");
    if (!merge_note.empty()) workspace.log.append(log_time_stamp() + "  " + merge_note + "\r\n");
    if (all.empty()) {
        std::error_code ignored;
        std::filesystem::remove(file_system_path(native_path(path)), ignored);
        return;
    }
    report.check_findings = static_cast<int>(all.size());
    report.check_fixes = static_cast<int>(
        std::count_if(all.begin(), all.end(), [](const Finding& f) { return f.fixed; }));
    const std::string text =
        merge_note.empty() ? check_file_text(all) : merge_note + "\r\n" + check_file_text(all);
    if (replace_whole_file(native_path(path), text)) report.check_file = path;
    workspace.log.append(log_time_stamp() + "  " +
                         check_summary_line(report.check_findings, report.check_fixes, path) +
                         "\r\n");
}

void CopyCommands::finish_job(CopyJob& job, int worker_number, int last_position) {
    Workspace& workspace = services_.workspace;
    job.failed = job.total - job.succeeded;
    workspace.log.append(item_line_prefix(worker_number, last_position, job.total) +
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
    report.resumed = job.resumed;
    const FileResult written = write_rows(job, report.save_path);
    report.written = written.ok();
    if (const int split = services_.settings.get().package_split; report.written && split > 0)
        report.parts = static_cast<int>(existing_package_files(report.save_path, split).size());
    if (job.journal) {
        job.journal->close();
        // A written package holds every row: its journal has done its work.
        // Otherwise the journal stays for a run that resumes.
        std::error_code ignored;
        if (report.written)
            std::filesystem::remove(file_system_path(native_path(journal_path())), ignored);
    }
    workspace.log.append(log_time_stamp() +
                         (report.written
                              ? gbk(" 文件写成功！\r\n")
                              : gbk(" 文件写入失败！数据包没有保存：") + report.save_path +
                                    written.error().bracketed_cause() + "\r\n"));
    {
        // A window drawing the completion asks the state whether a job
        // runs: the job is over once its completion is handed over. The
        // observer is told so after the completion, so that a new job can
        // be started only once the completion has been drawn.
        std::lock_guard lock(shown_mutex_);
        if (job.serial == shown_serial_) shown_state_ = JobState::finished;
    }
    observer_.show_completion(report);
    std::lock_guard lock(shown_mutex_);
    report_state(job.serial, JobState::finished);
}

FileResult CopyCommands::write_rows(CopyJob& job, const std::string& save_path) {
    // Every worker has added its last row: the spool is read outside every lock.
    const CopySettings settings = services_.settings.get();
    return write_spooled_package(job.spool, save_path, settings.layout, settings.package_split,
                                 job.merge_layout);
}

}  // namespace corvena
