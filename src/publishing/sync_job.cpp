#include "sync_job.h"

#include <mutex>
#include <set>
#include <sstream>

#include "call_budget.h"
#include "engine/copy_job.h"
#include "engine/item_pictures.h"
#include "engine/item_request.h"
#include "engine/sku_text.h"
#include "item_own_rules.h"
#include "picture_rehosting.h"
#include "platform/item_schema.h"
#include "platform/publishing_calls.h"
#include "platform/schema_check.h"
#include "record_parts.h"
#include "settings/publish_fields.h"
#include "shop_job_steps.h"
#include "sync_lines.h"
#include "target_shop_check.h"
#include "util/append_file.h"
#include "util/clock_text.h"
#include "util/file_io.h"
#include "util/gbk_text.h"
#include "workspace/list_file.h"

namespace corvena {
namespace {

// The journal's lines: "W\t<target>" just before a write goes out, "D\t<line>"
// once an item is done. A W without a later D is a write whose result the
// ledger may not hold: the copy is read before anything is sent again.
constexpr char write_mark[] = "W\t";
constexpr char done_mark[] = "D\t";

const char* step_word(SyncStep::Kind kind) {
    switch (kind) {
        case SyncStep::Kind::sku_stock:
            return "改SKU库存";
        case SyncStep::Kind::item_stock:
            return "改库存";
        case SyncStep::Kind::price:
            return "改价格";
        case SyncStep::Kind::full_edit:
            return "完整编辑";
        case SyncStep::Kind::delist:
            return "下架";
        case SyncStep::Kind::relist:
            return "上架";
    }
    return "";
}

std::string steps_text(const std::vector<SyncStep>& steps, const std::string& lead) {
    std::string text = gbk(lead.c_str());
    for (std::size_t i = 0; i < steps.size(); ++i)
        text += (i ? gbk("、") : std::string()) + gbk(step_word(steps[i].kind));
    return text;
}

// Whether the copy, as read, holds what a write was to give it.
bool copy_holds(const SentState& copy, const SentState& wanted) {
    if (copy.on_sale != wanted.on_sale || copy.quantity != wanted.quantity) return false;
    for (const SentSku& sku : wanted.skus) {
        bool found = false;
        for (const SentSku& held : copy.skus)
            if (held.properties == sku.properties)
                found = held.quantity == sku.quantity && held.price == sku.price;
        if (!found) return false;
    }
    return copy.skus.empty() == wanted.skus.empty() &&
           (!wanted.skus.empty() || copy.price == wanted.price);
}

class SyncRun {
  public:
    SyncRun(const SyncServices& services, const SyncTarget& target, const SyncOptions& options,
            const std::atomic<bool>* stop, PublishProgress* progress)
        : services_(services),
          copy_(services.copy),
          target_(target),
          options_(options),
          stop_(stop),
          progress_(progress),
          settings_(copy_.settings.get()),
          gateway_{copy_.gateway_host, target.shop, copy_.limits.item_timeout_seconds},
          budget_(services.ledger, target.shop.app.app_key, settings_.daily_calls,
                  settings_.ban_wait_seconds,
                  [this](std::chrono::milliseconds time) { return rest(time); }),
          ids_(read_publish_field_ids(services.program_directory)),
          pictures_(services.ledger, target.user_id, gateway_, budget_),
          base_(copy_.workspace.package.package_folder()),
          pool_source_(item_source_of(copy_)) {}

    SyncReport run();

  private:
    bool stopped() const { return (stop_ && stop_->load()) || budget_.stopped(); }
    bool rest(std::chrono::milliseconds time) { return rest_unless_stopped(stop_, time); }
    void log(const std::string& text) {
        copy_.workspace.log.append(log_time_stamp() + " " + text + "\r\n");
    }
    void journal_line(const std::string& text) {
        std::lock_guard lock(journal_mutex_);
        journal_.write(text);
        journal_.sync();
    }
    std::string refuse_target();
    bool open_journal(SyncReport& report);
    void run_worker(int worker_number);
    std::optional<SyncLine> sync_item(WorkerContext& worker, int position);
    // The source as read now through the owner's rules; nothing in `record`
    // when the platform says it is gone. False when it could not be read
    // (`why` says so; "" when the job was stopped).
    bool read_source(WorkerContext& worker, const PublishedItem& item, int position,
                     std::optional<ItemRecord>& record, std::string& why);
    // What the copy in the target shop holds now, the ledger's own marks
    // kept; nothing when it cannot be read.
    std::optional<SentState> read_copy(WorkerContext& worker, const PublishedItem& item);
    GatewayError make_step(const SyncStep& step, const std::string& number);
    // The full edit: the copy's edit schema filled from the source as a
    // publish fills it, the pictures moved into the shop first (each picture
    // once, through the ledger). Nothing when the day's budget or a stop
    // ended it; a refused error with the reason when the item cannot go.
    std::optional<GatewayError> full_edit(WorkerContext& worker, int position, ItemRecord record,
                                          const SyncStep& step, const std::string& number);
    void write_files(SyncReport& report);

    const SyncServices& services_;
    const CopyServices& copy_;
    const SyncTarget& target_;
    const SyncOptions& options_;
    const std::atomic<bool>* stop_;
    PublishProgress* progress_;
    const CopySettings settings_;  // the job's settings, rules included, as it started
    const GatewayTarget gateway_;
    CallBudget budget_;
    const PublishFieldIds ids_;
    PictureRehosting pictures_;
    const std::string base_;  // NAME: the job files' path without their endings
    const std::shared_ptr<const ItemSource> pool_source_;

    std::vector<PublishedItem> items_;
    std::atomic<int> claimed_{0};
    std::vector<std::optional<SyncLine>> lines_;  // by position, written by its worker
    std::vector<char> changed_;                   // by position: the copy differed
    std::map<std::string, SyncLine> carried_;     // by target number; read-only once started
    std::set<std::string> pending_;               // targets with a write of unknown result
    std::atomic<bool> unresolved_{false};         // this run left such a write
    std::mutex journal_mutex_;
    AppendFile journal_;  // guarded by journal_mutex_
};

std::string SyncRun::refuse_target() {
    std::string problem;
    switch (check_target_shop(services_.ledger, target_.shop.nick, target_.user_id,
                              !options_.dry_run, problem)) {
        case TargetShopCheck::ok:
            return {};
        case TargetShopCheck::no_user_id:
            return gbk("目标店铺没有用户编号，请重新授权：") + target_.shop.nick;
        case TargetShopCheck::other_user:
            return gbk("店铺的授权已属于另一个用户，没有同步：") + target_.shop.nick;
        case TargetShopCheck::ledger_failed:
            return problem;
    }
    return {};
}

bool SyncRun::open_journal(SyncReport& report) {
    const std::string path = native_path(base_ + ".journal");
    std::string bytes;
    const bool exists = read_whole_file(path, bytes).ok();
    if (exists && !options_.resume) {
        report.refusal =
            gbk("上次未完成任务的断点文件还在（--resume 继续）：") + base_ + ".journal";
        return false;
    }
    std::istringstream lines(bytes);
    for (std::string text; std::getline(lines, text);) {
        if (text.starts_with(write_mark)) {
            std::string target = text.substr(2);
            while (!target.empty() && (target.back() == '\r' || target.back() == '\n'))
                target.pop_back();
            pending_.insert(target);
        } else if (text.starts_with(done_mark)) {
            if (std::optional<SyncLine> line = read_sync_line(text.substr(2))) {
                pending_.erase(line->target_number);
                carried_[line->target_number] = *line;
            }
        }
    }
    if (options_.dry_run) return true;  // a dry run keeps no journal
    if (!journal_.open(path)) {
        report.refusal = gbk("无法写入断点文件，任务没有开始：") + base_ + ".journal";
        return false;
    }
    return true;
}

// The one place the sync reads a source item through the engine's item step.
bool SyncRun::read_source(WorkerContext& worker, const PublishedItem& item, int position,
                          std::optional<ItemRecord>& record, std::string& why) {
    const ItemSource* source = pool_source_.get();
    if (item.source.kind == SourceKind::own_shop) {
        const auto found = services_.own_sources.find(item.source.shop);
        if (found == services_.own_sources.end()) {
            why = gbk("来源店铺没有登录（用户编号 ") + item.source.shop + gbk("）");
            return false;
        }
        source = found->second.get();
    }
    source->begin_item(worker);
    const ItemReply asked = source->request_item(worker, item.source.number);
    if (asked.outcome == RequestOutcome::stopped) return false;
    if (asked.outcome == RequestOutcome::signed_out) {
        why = gbk("来源店铺授权已失效");
        return false;
    }
    if (asked.outcome == RequestOutcome::rate_limited) {
        why = gbk("所有应用都被限制调用");
        return false;
    }
    if (asked.document.text_at("@1/sub_code").find("item-not-exist") != std::string::npos) {
        record.reset();  // gone: the copy goes off sale
        return true;
    }
    record = read_item_record(copy_, settings_, worker, asked.document, position,
                              static_cast<int>(items_.size()));
    if (record->title.empty()) {
        why = gbk("没有读到宝贝");
        return false;
    }
    return true;
}

std::optional<SentState> SyncRun::read_copy(WorkerContext& worker, const PublishedItem& item) {
    const ItemSource* reader = services_.copy_reader.get();
    if (!reader) return std::nullopt;
    reader->begin_item(worker);
    const ItemReply read = reader->request_item(worker, item.target_number);
    if (read.outcome != RequestOutcome::answered) return std::nullopt;
    const XmlDocument& doc = read.document;
    const std::string at = "item_get_response/item/";
    bool found = false;
    const int skus = doc.child_count_at("item_get_response/item/skus", &found);
    if (doc.text_at(at + "num_iid").empty() && doc.text_at(at + "num").empty()) return std::nullopt;
    SentState copy;
    copy.price = doc.text_at(at + "price");
    copy.quantity = std::atoll(doc.text_at(at + "num").c_str());
    copy.on_sale = doc.text_at(at + "approve_status") == "onsale";
    copy.delisted_by_program = item.sent.delisted_by_program && !copy.on_sale;
    copy.skus_read = true;
    for (int k = 1; found && k <= skus; ++k) {
        const std::string path = at + "skus/@" + std::to_string(k) + "/";
        SentSku sku;
        sku.properties = doc.text_at(path + "properties");
        sku.target_sku_id = doc.text_at(path + "sku_id");
        sku.price = doc.text_at(path + "price");
        sku.quantity = std::atoll(doc.text_at(path + "quantity").c_str());
        for (const SentSku& known : item.sent.skus)
            if (known.properties == sku.properties) sku.source_sku_id = known.source_sku_id;
        copy.skus.push_back(std::move(sku));
    }
    return copy;
}

GatewayError SyncRun::make_step(const SyncStep& step, const std::string& number) {
    switch (step.kind) {
        case SyncStep::Kind::sku_stock:
            return update_sku_quantities(gateway_, number, step.skus).reply.error;
        case SyncStep::Kind::item_stock:
            return update_item_quantity(gateway_, number, step.quantity).error;
        case SyncStep::Kind::price:
            return fast_update_prices(gateway_, number, step.prices, ids_);
        case SyncStep::Kind::delist:
            return delist_item(gateway_, number);
        case SyncStep::Kind::relist:
            return list_item(gateway_, number, step.quantity);
        case SyncStep::Kind::full_edit:
            break;  // full_edit(): more than one call
    }
    return {};
}

std::optional<GatewayError> SyncRun::full_edit(WorkerContext& worker, int position,
                                               ItemRecord record, const SyncStep& step,
                                               const std::string& number) {
    auto refused = [](std::string why) {
        GatewayError error;
        error.kind = GatewayError::Kind::refused;
        error.msg = std::move(why);
        return std::optional<GatewayError>(std::move(error));
    };
    SchemaTextReply schema_reply;
    const auto asked = budget_.make([&] {
        schema_reply = get_edit_schema(gateway_, number);
        return schema_reply.error;
    });
    if (!asked) return std::nullopt;
    if (!asked->ok()) return refused(gbk("编辑规则获取失败：") + asked->describe());
    SchemaReading reading = read_item_schema(schema_reply.schema);
    if (!reading.schema) return refused(gbk("发布规则无法读取：") + reading.error);

    const int total = static_cast<int>(items_.size());
    PublishItemParts parts = parts_of_record(record);
    // The stock, prices and sale state the plan gives the copy (an edit
    // never puts on sale what the plan keeps off); the delivery template
    // and the category stay as the copy has them.
    if (!step.after.price.empty()) parts.price = step.after.price;
    if (reading.schema->field(ids_.item_status)) parts.item_status = step.after.on_sale ? "0" : "2";
    const int main_count = record.main_picture_count();
    if (!download_description_pictures(copy_, worker, position, total, record) ||
        !download_item_pictures(copy_, worker, position, total, record))
        return std::nullopt;
    const Rehosted rehosted =
        pictures_.rehost(record, main_count, copy_.workspace.package.package_folder());
    if (!rehosted.problem.empty()) {
        if (budget_.stopped()) return std::nullopt;
        return refused(rehosted.problem);
    }
    parts.main_images = rehosted.main_images;
    parts.description = rehosted.description;
    if (settings_.auto_fix) fix_item_own_rules(parts);
    FilledSchema filled = fill_item_schema(std::move(*reading.schema), parts, ids_);
    std::vector<RuleBreak> broken = check_item_schema(filled.schema);
    for (RuleBreak& own : check_item_own_rules(parts, ids_))
        broken.push_back(std::move(own));
    if (!broken.empty()) {
        std::string reasons;
        for (const RuleBreak& b : broken)
            reasons += (reasons.empty() ? "" : gbk("；")) + describe_rule_break(b);
        return refused(reasons);
    }
    const std::string schema = write_item_schema(filled.schema);
    return budget_.make([&] {
        journal_line(write_mark + number + "\r\n");
        return submit_item_edit(gateway_, number, schema).error;
    });
}

std::optional<SyncLine> SyncRun::sync_item(WorkerContext& worker, int position) {
    PublishedItem item = items_[static_cast<std::size_t>(position - 1)];
    SyncLine line{item.source.number, item.target_number, SyncOutcome::failed, {}, {}};
    auto failed = [&](std::string reason) {
        line.outcome = SyncOutcome::failed;
        line.detail = std::move(reason);
        return line;
    };
    if (const auto carried = carried_.find(item.target_number); carried != carried_.end())
        return carried->second;
    Ledger& ledger = services_.ledger;
    auto adopt = [&](const SentState& copy) -> bool {
        item.sent = copy;
        return options_.dry_run ||
               ledger.record_sent(target_.user_id, item.target_number, copy).ok();
    };

    // A write of an earlier run whose result the ledger may lack: what the
    // copy holds is what was sent.
    if (pending_.contains(item.target_number) && !options_.dry_run) {
        const std::optional<SentState> copy = read_copy(worker, item);
        if (!copy) {
            if (stopped()) return std::nullopt;
            return failed(gbk("上次写入的结果无法确认，店铺中的宝贝也读不到"));
        }
        if (!adopt(*copy)) return failed(gbk("账本无法写入"));
    }

    std::optional<ItemRecord> record;
    std::string why;
    if (!read_source(worker, item, position, record, why)) {
        if (why.empty()) return std::nullopt;
        return failed(why);
    }
    // The copy's SKU numbers are read from the shop once: the ledger holds
    // what was sent, the platform gave the numbers; a copy read without
    // SKUs is not read again for them.
    bool lacks_numbers = false;
    if (record) {
        lacks_numbers = !item.sent.skus_read && !sku_entries(record->skus).empty();
        for (const SentSku& sku : item.sent.skus)
            lacks_numbers = lacks_numbers || sku.target_sku_id.empty();
    }
    if (lacks_numbers) {
        const std::optional<SentState> copy = read_copy(worker, item);
        if (!copy) {
            if (stopped()) return std::nullopt;
            return failed(gbk("读不到店铺中的宝贝"));
        }
        if (!adopt(*copy)) return failed(gbk("账本无法写入"));
    }

    const std::string digest = record ? content_digest(*record) : std::string();
    const SyncPlan plan = plan_sync(record, item, {options_.fields, digest});
    line.changes = changes_text(plan);
    if (plan.unchanged()) {
        line.outcome = SyncOutcome::unchanged;
        return line;
    }
    changed_[static_cast<std::size_t>(position - 1)] = 1;
    if (options_.dry_run) {
        line.outcome = SyncOutcome::would_sync;
        line.detail = steps_text(plan.steps, "将");
        return line;
    }
    bool delisted = false, relisted = false;
    std::vector<SyncStep> made;
    for (const SyncStep& step : plan.steps) {
        const bool editing = step.kind == SyncStep::Kind::full_edit;
        const auto error = editing ? full_edit(worker, position, *record, step, item.target_number)
                                   : budget_.make([&] {
                                         journal_line(write_mark + item.target_number + "\r\n");
                                         return make_step(step, item.target_number);
                                     });
        if (!error) return std::nullopt;  // the day's budget: --resume looks the copy up
        if (editing && error->outcome_unknown()) {
            // What the copy's content became cannot be read back: its stock
            // and sale state are taken as they stand, the digest stays, and
            // the next sync edits it again (an edit sends the whole item).
            const std::optional<SentState> copy = read_copy(worker, item);
            if (copy)
                adopt(*copy);
            else
                unresolved_ = true;
            return failed(gbk("编辑的结果无法确认：") + error->describe());
        }
        if (error->outcome_unknown()) {
            // Looked up before anything is sent again.
            const std::optional<SentState> copy = read_copy(worker, item);
            if (!copy) {
                // Its journal mark stays: the next run reads the copy first.
                unresolved_ = true;
                return failed(gbk("写入的结果无法确认：") + error->describe());
            }
            if (!copy_holds(*copy, step.after)) {
                // Not made: the copy as it stands is what the next sync starts from.
                adopt(*copy);
                return failed(gbk("写入没有生效：") + error->describe());
            }
        } else if (!error->ok()) {
            // "已下架；改SKU库存失败：…", or without the steps made "下架失败：…".
            return failed((made.empty() ? std::string() : steps_text(made, "已") + gbk("；")) +
                          gbk(step_word(step.kind)) + gbk("失败：") + error->describe());
        }
        SentState after = step.after;
        // An edit may give the copy SKUs it lacked: the next sync reads them.
        if (editing) after.skus_read = false;
        const LedgerStatus recorded =
            ledger.record_sent(target_.user_id, item.target_number, after, editing ? digest : "");
        if (!recorded.ok())
            return failed(gbk(step_word(step.kind)) + gbk("已完成，但账本无法写入：") +
                          ledger_error_text(recorded.error()));
        made.push_back(step);
        delisted = delisted || step.kind == SyncStep::Kind::delist;
        relisted = relisted || step.kind == SyncStep::Kind::relist;
    }
    line.outcome = delisted   ? SyncOutcome::delisted
                   : relisted ? SyncOutcome::relisted
                              : SyncOutcome::updated;
    line.detail = steps_text(made, "已");
    return line;
}

void SyncRun::run_worker(int worker_number) {
    WorkerContext worker(worker_number);
    worker.pause_point = [this] { return !(stop_ && stop_->load()); };
    worker.rest_point = [this](std::chrono::milliseconds time) { return rest(time); };
    const int total = static_cast<int>(items_.size());
    while (!stopped()) {
        const int p = ++claimed_;
        if (p > total) break;
        std::optional<SyncLine> line = sync_item(worker, p);
        if (!line) continue;  // left for --resume
        log(gbk("线程：") + std::to_string(worker_number) + gbk(" 第：") + position_text(p, total) +
            gbk(" 个宝贝 ") + sync_outcome_text(line->outcome) + " " + line->source_number + " " +
            line->changes + " " + line->detail);
        if (line->outcome != SyncOutcome::failed && !options_.dry_run &&
            !carried_.contains(line->target_number))
            journal_line(done_mark + sync_line_text(*line));
        lines_[static_cast<std::size_t>(p - 1)] = std::move(line);
        if (progress_) ++progress_->done;
    }
}

void SyncRun::write_files(SyncReport& report) {
    std::string text;
    std::vector<ItemRow> failed_rows;
    for (const std::optional<SyncLine>& line : lines_) {
        if (!line) continue;
        if (line->outcome == SyncOutcome::failed) {
            ItemRow row;
            row[column_id] = line->source_number;
            failed_rows.push_back(row);
        }
        if (options_.quiet && line->outcome == SyncOutcome::unchanged) continue;
        text += sync_line_text(*line);
    }
    // Each round: a line that says when and what, before its items' lines.
    const std::string summary =
        "# " + log_time_stamp() + gbk(" 检查 ") + std::to_string(report.checked) +
        gbk("，有变化 ") + std::to_string(report.changed) + gbk("，已更新 ") +
        std::to_string(report.updated) + gbk("，已下架 ") + std::to_string(report.delisted) +
        gbk("，已上架 ") + std::to_string(report.relisted) + gbk("，失败 ") +
        std::to_string(report.failed) + "\r\n";
    report.report_file = base_ + ".sync.txt";
    const std::string path = native_path(report.report_file);
    bool written = true;
    if (options_.quiet) {
        if (!text.empty()) {
            AppendFile out;
            written = out.open(path).ok() && out.write(summary + text).ok() && out.sync();
            out.close();
        }
    } else {
        written = replace_whole_file(path, summary + text).ok();
    }
    if (!written) report.report_file.clear();
    report.failed_list = write_failed_list(base_, failed_rows);
}

SyncReport SyncRun::run() {
    SyncReport report;
    if (settings_.rules_problem) {
        report.refusal =
            gbk("价格或库存规则有误，任务没有开始：") + rule_problem_text(*settings_.rules_problem);
        return report;
    }
    if (std::string refusal = refuse_target(); !refusal.empty()) {
        report.refusal = std::move(refusal);
        return report;
    }
    auto items = services_.ledger.published_items(target_.user_id, target_.from);
    if (!items.ok()) {
        report.refusal = ledger_error_text(items.error());
        return report;
    }
    items_ = std::move(items.value());
    lines_.resize(items_.size());
    changed_.resize(items_.size());
    if (std::string refusal = package_folder_refusal(copy_); !refusal.empty()) {
        report.refusal = std::move(refusal);
        return report;
    }
    if (!open_journal(report)) return report;
    if (progress_) progress_->total = static_cast<int>(items_.size());
    log(gbk(options_.dry_run ? "开始检查同步：" : "开始同步店铺：") + target_.shop.nick);

    run_job_workers([this](int w) { run_worker(w); });
    journal_.close();

    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const std::optional<SyncLine>& line = lines_[i];
        if (!line) {
            ++report.not_done;
            continue;
        }
        ++report.checked;
        if (carried_.contains(line->target_number)) ++report.resumed;
        if (changed_[i] ||
            (carried_.contains(line->target_number) && line->outcome != SyncOutcome::unchanged))
            ++report.changed;
        switch (line->outcome) {
            case SyncOutcome::updated:
                ++report.updated;
                break;
            case SyncOutcome::delisted:
                ++report.delisted;
                break;
            case SyncOutcome::relisted:
                ++report.relisted;
                break;
            case SyncOutcome::failed:
                ++report.failed;
                break;
            case SyncOutcome::unchanged:
            case SyncOutcome::would_sync:
                break;
        }
    }
    report.budget_spent = budget_.stop() == BudgetStop::budget_spent;
    report.day_banned = budget_.stop() == BudgetStop::day_banned;
    report.stopped = report.not_done > 0;
    write_files(report);
    if (report.stopped || unresolved_) {
        report.journal = base_ + ".journal";
        if (!report.stopped)
            log(gbk("有写入的结果无法确认；下次用 --resume 同步会先在店铺中查看这些宝贝"));
        else
            log(stopped_job_note(budget_.stop()));
    } else if (!options_.dry_run) {
        remove_journal(base_);
    }
    return report;
}

}  // namespace

SyncReport run_sync_job(const SyncServices& services, const SyncTarget& target,
                        const SyncOptions& options, const std::atomic<bool>* stop,
                        PublishProgress* progress) {
    SyncRun run(services, target, options, stop, progress);
    return run.run();
}

}  // namespace corvena
