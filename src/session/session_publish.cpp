// The publish job as both front ends start it: the target and source shops
// from the signed-in shops, the ledger of the program directory, the job's
// log beside its files.
#include <memory>

#include "ledger/ledger.h"
#include "session.h"
#include "settings/program_directory.h"
#include "util/clock_text.h"
#include "util/file_io.h"
#include "util/gbk_text.h"

namespace corvena {

namespace {

// The stored user id of a signed-in shop, "" when it is not one.
std::string user_id_of(const ShopAccounts& accounts, const std::string& nick) {
    for (const ShopRecord& shop : accounts.shops())
        if (shop.nick == nick) return shop.user_id;
    return {};
}

PublishReport refused(std::string reason, PublishRefusal kind = PublishRefusal::arguments) {
    PublishReport report;
    report.refusal = std::move(reason);
    report.refusal_kind = kind;
    return report;
}

}  // namespace

PublishReport Session::publish(const PublishRequest& request, const std::atomic<bool>* stop,
                               PublishProgress* progress) {
    const CopyStart checked = check_copy_job(request.list_path);
    if (checked.refusal == CopyStart::Refusal::empty_list) return refused(gbk("列表中没有宝贝"));
    if (!checked.started()) return refused(checked.message);
    if (!request.from_shop.empty() && request.from_shop == request.to_shop)
        return refused(gbk("目标店铺与来源店铺相同，没有发布：") + request.to_shop);

    ShopAccounts accounts = shop_accounts();
    std::string message;
    const std::optional<ShopAccess> target = accounts.access(request.to_shop, message);
    if (!target) return refused(message, PublishRefusal::sign_in);
    PublishTarget publish_target;
    publish_target.shop = *target;
    publish_target.user_id = user_id_of(accounts, request.to_shop);
    std::shared_ptr<const ItemSource> source;
    if (!request.from_shop.empty()) {
        const std::optional<ShopAccess> from = accounts.access(request.from_shop, message);
        if (!from) return refused(message, PublishRefusal::sign_in);
        publish_target.source_kind = SourceKind::own_shop;
        publish_target.source_shop = user_id_of(accounts, request.from_shop);
        source = accounts.item_source(*from);
    }

    auto ledger = Ledger::open(ledger_file(options_folder(program_directory_)));
    if (!ledger.ok()) return refused(ledger_error_text(ledger.error()), PublishRefusal::files);

    if (job_log_) job_log_->close();
    job_log_.reset();
    auto log = std::make_shared<JobLog>();
    const std::string directory = native_path(workspace_.package.package_directory());
    if ((!directory.empty() && !make_folder(directory)) ||
        !log->prepare(workspace_.log, job_log_path()))
        return refused(
            gbk("无法写入日志文件，任务没有开始：") + workspace_.package.package_folder() + ".log",
            PublishRefusal::files);
    log->begin();
    const PublishServices services{copy_services(), *ledger.value(), program_directory_, source};
    {
        std::lock_guard lock(publish_mutex_);
        publish_pause_.reset();
        publishing_ = true;
    }
    PublishReport report =
        run_publish_job(services, publish_target, request.options, workspace_.items.rows(), stop,
                        progress, &publish_pause_);
    {
        // No pause is said once the log is closed.
        std::lock_guard lock(publish_mutex_);
        publishing_ = false;
        publish_pause_.reset();
    }
    log->close();
    return report;
}

std::optional<bool> Session::toggle_publish_pause() {
    std::lock_guard lock(publish_mutex_);
    if (!publishing_) return std::nullopt;
    const bool paused = publish_pause_.toggle();
    workspace_.log.append(log_time_stamp() + pause_log_text(paused));
    return paused;
}

}  // namespace corvena
