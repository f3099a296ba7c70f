// The sync job as both front ends start it: the target and its sources
// from the signed-in shops, the ledger of the program directory, the job's
// log beside its files.
#include <algorithm>
#include <memory>

#include "engine/journal_owner.h"
#include "ledger/ledger.h"
#include "session.h"
#include "settings/program_directory.h"
#include "util/file_io.h"
#include "util/gbk_text.h"

namespace corvena {

namespace {

SyncReport refused(std::string reason) {
    SyncReport report;
    report.refusal = std::move(reason);
    return report;
}

}  // namespace

SyncReport Session::sync(const SyncRequest& request, const std::atomic<bool>* stop,
                         PublishProgress* progress) {
    if (!request.from_shop.empty() && request.from_shop == request.to_shop)
        return refused(gbk("目标店铺与来源店铺相同，没有同步：") + request.to_shop);
    ShopAccounts accounts = shop_accounts();
    std::string message;
    const std::optional<ShopAccess> target = accounts.access(request.to_shop, message);
    if (!target) return refused(message);
    SyncTarget sync_target;
    sync_target.shop = *target;
    auto ledger = Ledger::open(ledger_file(options_folder(program_directory_)));
    if (!ledger.ok()) return refused(ledger_error_text(ledger.error()));
    SyncServices services{
        copy_services(), *ledger.value(), program_directory_, {}, accounts.item_source(*target)};
    for (const ShopRecord& shop : accounts.shops()) {
        if (shop.nick == request.to_shop) sync_target.user_id = shop.user_id;
        if (shop.nick == request.from_shop)
            sync_target.from = Ledger::SourceFilter{SourceKind::own_shop, shop.user_id};
        // Every signed-in shop may be a source; one that cannot be used now
        // fails its items, not the job.
        std::string ignored;
        if (shop.nick != request.to_shop && !shop.user_id.empty())
            if (const std::optional<ShopAccess> from = accounts.access(shop.nick, ignored))
                services.own_sources[shop.user_id] = accounts.item_source(*from);
    }
    if (!request.from_shop.empty() && !sync_target.from)
        return refused(gbk("没有登录这个店铺：") + request.from_shop);

    const std::string name =
        !request.out.empty()
            ? request.out
            : utf8_to_gbk(program_directory_) + path_separator + "sync" + path_separator +
                  (sync_target.user_id.empty() ? std::string("shop") : sync_target.user_id);
    // `--out` may name where another job keeps its journal: it is neither
    // read as the sync's nor appended to.
    if (std::string refusal = other_jobs_journal_refusal(
            journal_owner(native_path(name + ".journal")), JournalOwner::sync, name + ".journal");
        !refusal.empty())
        return refused(std::move(refusal));
    // The job's files are named through the save path; the window's own
    // save path is put back once the job has ended.
    const std::string save_path = workspace_.package.save_path();
    workspace_.package.set_save_path(name + ".csv");
    if (job_log_) job_log_->close();
    job_log_.reset();
    auto log = std::make_shared<JobLog>();
    const std::string directory = native_path(workspace_.package.package_directory());
    if ((!directory.empty() && !make_folder(directory)) ||
        !log->prepare(workspace_.log, job_log_path())) {
        workspace_.package.set_save_path(save_path);
        return refused(gbk("无法写入日志文件，任务没有开始：") +
                       workspace_.package.package_folder() + ".log");
    }
    log->begin();
    SyncReport report = run_sync_job(services, sync_target, request.options, stop, progress);
    log->close();
    workspace_.package.set_save_path(save_path);
    return report;
}

std::vector<Session::ShopHolding> Session::shop_holdings(const std::string& user_id) const {
    std::vector<ShopHolding> holdings;
    auto ledger = Ledger::open(ledger_file(options_folder(program_directory_)));
    if (!ledger.ok() || user_id.empty()) return holdings;
    const auto items = ledger.value()->published_items(user_id);
    if (!items.ok()) return holdings;
    for (const PublishedItem& item : items.value()) {
        std::string nick = item.source.shop;
        if (item.source.kind == SourceKind::own_shop) {
            const auto known = ledger.value()->nick_of(item.source.shop);
            if (known.ok() && known.value()) nick = *known.value();
        }
        auto held = std::find_if(holdings.begin(), holdings.end(), [&](const ShopHolding& h) {
            return h.kind == item.source.kind && h.source_nick == nick;
        });
        if (held == holdings.end())
            held = holdings.insert(holdings.end(), {item.source.kind, nick});
        ++held->items;
        held->last_in_step = std::max(held->last_in_step, item.in_step_at);
    }
    return holdings;
}

}  // namespace corvena
