#include "session.h"

#include <filesystem>
#include <system_error>

#include "engine/item_reply_reader.h"
#include "package_paths.h"
#include "platform/pooled_item_source.h"
#include "settings/banned_words.h"
#include "settings/program_directory.h"
#include "util/clock_text.h"
#include "util/file_io.h"
#include "util/gbk_text.h"
#include "web/tls_trust.h"

namespace corvena {

namespace {

// Whether anything lies at the package path of a save path (GBK).
bool package_at(const std::string& save_path) {
    std::error_code error;
    return std::filesystem::exists(file_system_path(job_outputs(save_path).package), error);
}

}  // namespace

Session::Session(SessionSetup setup)
    : program_directory_(setup.program_directory.empty()
                             ? program_directory_from_arguments(0, nullptr)
                             : std::move(setup.program_directory)),
      hosts_(setup.hosts ? std::move(*setup.hosts) : load_host_settings(program_directory_)),
      limits_(setup.limits) {
    // The web layer's trust is process-wide.
    const CaFileReading cas = set_extra_trusted_cas(hosts_.ca_file);
    if (cas.fault != CaFileFault::none) {
        ca_file_fault_ = gbk("[hosts] ca_file 无法使用，https 的读取都会失败：") +
                         ca_file_fault_text(hosts_.ca_file, cas);
        workspace_.log.stamped("  " + ca_file_fault_ + "\r\n");
    }
    collector_ =
        std::make_unique<Collector>(workspace_, CollectHosts{hosts_.item_host, hosts_.tmall_host});
    copy_ = std::make_unique<CopyCommands>(copy_services(), relay_);
}

Session::~Session() {
    // Ended by hand before the log is closed, so the lines of a job that is winding down still
    // find it open.
    copy_.reset();
    collector_.reset();
    if (job_log_) job_log_->close();
}

CredentialLoad Session::load_credentials() {
    CredentialLoad outcome;
    pool_ = load_credential_pool(hosts_.service_base, &outcome);
    return outcome;
}

CopyStart Session::check_copy_job(const std::string& list_path) const {
    // Tested first, so an empty list is the refusal reported even when the outputs would be
    // refused too.
    if (workspace_.items.count() == 0) return {CopyStart::Refusal::empty_list, "", gbk("提示")};
    const std::string save_path = workspace_.package.save_path();
    if (save_path.empty()) return {};  // the copy job says so itself
    if (const std::optional<PathRefusal> refusal = check_job_outputs(save_path, list_path))
        return {CopyStart::Refusal::unsafe_output, refusal->message, refusal->title};
    return {};
}

std::string Session::job_log_path() const {
    return job_outputs(workspace_.package.save_path()).log;
}

std::string Session::fresh_save_path() const {
    if (!gbk_can_hold(program_directory_)) return {};
    // Two jobs within one second would otherwise share a package.
    long long second = std::stoll(unix_time_text(true));
    std::string path = default_save_path(program_directory_, std::to_string(second));
    for (int tries = 0; tries < 1000 && package_at(path); ++tries)
        path = default_save_path(program_directory_, std::to_string(++second));
    return path;
}

bool Session::package_exists() const {
    const std::string save_path = workspace_.package.save_path();
    return !save_path.empty() && package_at(save_path);
}

CopyStart Session::start_copy_job(const CopyCommands::JobOptions& options,
                                  const std::string& list_path) {
    CopyStart checked = check_copy_job(list_path);
    if (!checked.started()) return checked;
    // The lines of a job stopped earlier that still ends go to the new log.
    if (job_log_) job_log_->close();
    job_log_.reset();
    auto log = std::make_shared<JobLog>();
    if (!workspace_.package.save_path().empty()) {
        // A folder that cannot be made is the copy job's to say, in its words.
        const std::string directory = native_path(workspace_.package.package_directory());
        if (directory.empty() || make_folder(directory)) {
            if (const FileResult prepared = log->prepare(workspace_.log, job_log_path()); !prepared)
                return {CopyStart::Refusal::log_not_writable,
                        gbk("无法写入日志文件，任务没有开始：") +
                            workspace_.package.package_folder() + ".log" +
                            prepared.error().bracketed_cause(),
                        gbk("提示")};
        }
    }
    const CopyCommands::Start start = copy_->start_copy_job(options, [log] { log->close(); });
    if (!start.started) {
        log->abandon();
        return {CopyStart::Refusal::not_started, start.reason, gbk("提示")};
    }
    log->begin();
    job_log_ = std::move(log);
    return {};
}

CopyServices Session::copy_services() {
    return {workspace_,
            settings_,
            pool_,
            hosts_.gateway_host,
            hosts_.tmall_host,
            limits_,
            rests_,
            std::make_shared<PooledItemSource>(pool_, rests_, hosts_.gateway_host, reply_reader(),
                                               workspace_.log, settings_)};
}

std::shared_ptr<const ItemReplyReader> Session::reply_reader() {
    return item_reply_reader(workspace_.log, limits_);
}

// The calls below hold the same mutex while they run, so clearing the target waits for a call in
// progress. For that reason an observer must not call this from inside one of its own callbacks.
void Session::ObserverRelay::set_target(CopyObserver* target) {
    std::lock_guard lock(mutex_);
    target_ = target;
}

void Session::ObserverRelay::job_state_changed(JobState state) {
    std::lock_guard lock(mutex_);
    if (target_) target_->job_state_changed(state);
}

void Session::ObserverRelay::show_message(const std::string& text, const std::string& title) {
    std::lock_guard lock(mutex_);
    if (target_) target_->show_message(text, title);
}

void Session::ObserverRelay::show_completion(const CopyReport& report) {
    std::lock_guard lock(mutex_);
    if (target_) target_->show_completion(report);
}

std::vector<std::string> Session::owner_banned_words() const {
    return read_owner_banned_words(program_directory_);
}

FileResult Session::save_banned_words(const std::vector<std::string>& words) {
    if (FileResult saved = save_owner_banned_words(program_directory_, words); !saved) return saved;
    auto all = std::make_shared<const BannedWordList>(all_banned_words(words));
    settings_.update([&](CopySettings& s) { s.banned_words = all; });
    return {};
}

}  // namespace corvena
