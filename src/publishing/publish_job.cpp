/*
 * Publishes a list of items into a target shop with several workers. run() checks the rules, the
 * target and the folder, opens the journal, lets the workers claim positions, then counts the
 * lines and writes the files. publish_item() takes one item through ledger, source, category,
 * schema, pictures, checks and submit. It gives a line when the item is settled and nothing when a
 * stop leaves it for a resumed run. A submit is noted in the ledger before it is sent, so a lost
 * reply can be cleared up by looking in the shop.
 */
#include "publish_job.h"

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>

#include "call_budget.h"
#include "category_map.h"
#include "engine/copy_job.h"
#include "engine/item_pictures.h"
#include "engine/item_request.h"
#include "engine/journal_owner.h"
#include "item_own_rules.h"
#include "once_per_key.h"
#include "picture_rehosting.h"
#include "platform/item_schema.h"
#include "platform/publishing_calls.h"
#include "platform/schema_check.h"
#include "record_parts.h"
#include "settings/ini_file.h"
#include "settings/options_file.h"
#include "settings/publish_fields.h"
#include "shop_job_steps.h"
#include "target_shop_check.h"
#include "util/append_file.h"
#include "util/clock_text.h"
#include "util/file_io.h"
#include "util/gbk_text.h"
#include "workspace/list_file.h"

namespace corvena {

// These texts are also the journal's format: read_line() compares with them, so a changed text
// makes lines already written unreadable to a resumed run.
const char* publish_outcome_text(PublishOutcome outcome) {
    switch (outcome) {
        case PublishOutcome::published:
            return "published";
        case PublishOutcome::updated:
            return "updated";
        case PublishOutcome::skipped:
            return "skipped";
        case PublishOutcome::failed:
            return "failed";
        case PublishOutcome::would_publish:
            return "would publish";
    }
    return "failed";
}

namespace {

bool all_digits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

struct SchemaText {
    std::string text;
    std::string problem;  // GBK; "" when the text is the schema
};

// "number\toutcome\tdetail": a line of NAME.publish.txt and of the journal.
std::string line_text(const PublishLine& line) {
    // The detail comes last because it may be free text: read_line() splits at the first two tabs
    // and keeps the rest whole, further tabs included.
    return line.source_number + "\t" + publish_outcome_text(line.outcome) + "\t" + line.detail +
           "\r\n";
}

// The reverse of line_text(): "123\tpublished\t456" gives item 123, published, detail 456. Text
// without two tabs, an unknown outcome and "failed" give nothing, so such items are worked on
// again.
std::optional<PublishLine> read_line(const std::string& text) {
    const std::size_t first = text.find('\t');
    if (first == std::string::npos) return std::nullopt;
    const std::size_t second = text.find('\t', first + 1);
    if (second == std::string::npos) return std::nullopt;
    PublishLine line{text.substr(0, first), PublishOutcome::failed, text.substr(second + 1)};
    const std::string outcome = text.substr(first + 1, second - first - 1);
    // `failed` is not in the list, as it stands for "no match" here.
    for (PublishOutcome o : {PublishOutcome::published, PublishOutcome::updated,
                             PublishOutcome::skipped, PublishOutcome::would_publish})
        if (outcome == publish_outcome_text(o)) line.outcome = o;
    if (line.outcome == PublishOutcome::failed) return std::nullopt;
    while (!line.detail.empty() && (line.detail.back() == '\r' || line.detail.back() == '\n'))
        line.detail.pop_back();
    return line;
}

// One run of the job. It borrows the caller's services, target, options and rows by reference, so
// they must outlive it. The order of the members matters: gateway_ and budget_ are built from
// settings_, and pictures_ keeps references to both.
class PublishRun {
  public:
    PublishRun(const PublishServices& services, const PublishTarget& target,
               const PublishOptions& options, const std::vector<ItemRow>& rows,
               const std::atomic<bool>* stop, PublishProgress* progress, JobPause* pause)
        : services_(services),
          copy_(services.copy),
          target_(target),
          options_(options),
          rows_(rows),
          stop_(stop),
          progress_(progress),
          pause_(pause),
          settings_(copy_.settings.get()),
          gateway_{copy_.gateway_host, target.shop, copy_.limits.item_timeout_seconds},
          budget_(services.ledger, target.shop.app.app_key, settings_.daily_calls,
                  settings_.ban_wait_seconds,
                  [this](std::chrono::milliseconds time) { return rest(time); }),
          ids_(read_publish_field_ids(services.program_directory)),
          categories_map_(read_category_map(services.program_directory)),
          pictures_(services.ledger, target.user_id, gateway_, budget_),
          base_(copy_.workspace.package.package_folder()),
          source_(services.source ? services.source : item_source_of(services.copy)) {
        // Sized before a worker starts: each then writes to the elements of its own position
        // without a lock, which would not hold if the vectors grew.
        lines_.resize(rows.size());
        findings_.resize(rows.size());
    }

    PublishReport run();

  private:
    // Also true once the budget has stopped the job, which pause_point() does not look at; the
    // worker loop therefore asks both.
    bool stopped() const { return (stop_ && stop_->load()) || budget_.stopped(); }
    // Waits while the job is paused: false once it has been stopped.
    bool pause_point() {
        if (pause_ && !pause_->wait(stop_)) return false;
        return !(stop_ && stop_->load());
    }
    bool rest(std::chrono::milliseconds time) { return rest_unless_stopped(stop_, time); }
    void log(const std::string& text) {
        copy_.workspace.log.append(log_time_stamp() + " " + text + "\r\n");
    }
    // Why the target is refused, and its kind; "" for a target to publish into.
    std::string refuse_target(PublishRefusal& kind);
    bool open_journal(PublishReport& report);
    void run_worker(int worker_number);
    // The item's line, or nothing when a stop left it for --resume.
    std::optional<PublishLine> publish_item(WorkerContext& worker, int position);
    // The item found in the shop after a submit whose reply was lost:
    // recorded and its number, "" when the shop does not hold it, nothing
    // when the shop could not be asked.
    std::optional<std::string> look_up_and_record(const PendingSubmit& pending,
                                                  const ItemRecord* record);
    std::string category_problem(const std::string& cid);
    SchemaText publish_schema(const std::string& cid);
    std::string delivery_template(std::string& problem);
    void write_files(PublishReport& report);

    const PublishServices& services_;
    const CopyServices& copy_;
    const PublishTarget& target_;
    const PublishOptions& options_;
    const std::vector<ItemRow>& rows_;
    const std::atomic<bool>* stop_;
    PublishProgress* progress_;
    JobPause* pause_;
    const CopySettings settings_;  // the job's settings, rules included, as it started
    const GatewayTarget gateway_;
    CallBudget budget_;
    const PublishFieldIds ids_;
    const CategoryMap categories_map_;
    PictureRehosting pictures_;
    const std::string base_;  // NAME: the job files' path without their endings
    const std::shared_ptr<const ItemSource> source_;

    // Positions count from 1. The counter runs past the number of rows, as each worker needs one
    // claim too many to learn that the list is done.
    std::atomic<int> claimed_{0};
    std::atomic<int> signed_out_{0};  // items failed as the source's sign-in lapsed
    // By category: why it cannot be published into, or "" when it can.
    OncePerKey<std::string> categories_;
    OncePerKey<SchemaText> schemas_;
    // Template id and problem, under the single key "".
    OncePerKey<std::pair<std::string, std::string>> templates_;
    // Each position's line, written by the worker that claimed it.
    std::vector<std::optional<PublishLine>> lines_;
    std::vector<std::vector<std::string>> findings_;  // broken rules, by position
    std::map<std::string, PublishLine> carried_;      // from the journal; read-only once started
    std::mutex journal_mutex_;
    AppendFile journal_;  // guarded by journal_mutex_
};

// `kind` is set to a default at the start, so it means something only when the returned text is
// not empty.
std::string PublishRun::refuse_target(PublishRefusal& kind) {
    kind = PublishRefusal::arguments;
    // The ledger's entries for published items are kept under this user id, so a target without
    // one cannot be worked with.
    if (target_.user_id.empty()) {
        kind = PublishRefusal::sign_in;
        return gbk("目标店铺没有用户编号，请重新授权：") + target_.shop.nick;
    }
    // An own shop as both source and target would get its own items back as new ones.
    if (target_.source_kind == SourceKind::own_shop && target_.source_shop == target_.user_id)
        return gbk("目标店铺与来源店铺相同，没有发布：") + target_.shop.nick;
    // A dry run writes nothing, not even the first sight of a nick.
    std::string problem;
    switch (check_target_shop(services_.ledger, target_.shop.nick, target_.user_id,
                              !options_.dry_run, problem)) {
        case TargetShopCheck::ok:
        case TargetShopCheck::no_user_id:
            return {};
        case TargetShopCheck::other_user:
            return gbk("店铺的授权已属于另一个用户，没有发布：") + target_.shop.nick;
        case TargetShopCheck::ledger_failed:
            kind = PublishRefusal::files;
            return problem;
    }
    return {};
}

// Decides whether a journal already there may be used, before anything is written to it. On
// refusal the reason and its kind are put in the report.
bool PublishRun::open_journal(PublishReport& report) {
    const std::string name = base_ + ".journal";
    const std::string path = native_path(name);
    auto refuse = [&report](PublishRefusal kind, std::string why) {
        report.refusal = std::move(why);
        report.refusal_kind = kind;
        return false;
    };
    // Another job's journal (or a file that is none) is neither read as
    // this job's nor appended to.
    const JournalOwner owner = journal_owner(path);
    if (std::string other = other_jobs_journal_refusal(owner, JournalOwner::publish, name);
        !other.empty())
        return refuse(PublishRefusal::arguments, std::move(other));
    if (owner == JournalOwner::unknown)
        return refuse(PublishRefusal::files,
                      gbk("断点文件无法读取，任务没有开始：") + name + gbk("（不是断点文件）"));
    // Kept after the lines are read: an empty text tells the opening step below that the first
    // line must still be written.
    std::string bytes;
    const bool exists = read_whole_file(path, bytes).ok();
    // Holds for a dry run too, because the test for dry_run comes later.
    if (exists && !options_.resume)
        return refuse(PublishRefusal::arguments,
                      gbk("上次未完成任务的断点文件还在（--resume 继续）：") + name);
    // The last line of a number wins. The map is filled before the workers start and then only
    // read, so it needs no lock.
    if (exists) {
        std::istringstream lines(bytes);
        for (std::string text; std::getline(lines, text);)
            if (std::optional<PublishLine> line = read_line(text))
                carried_[line->source_number] = *line;
    }
    if (options_.dry_run) return true;  // a dry run keeps no journal
    // A journal of an earlier version, without the first line, goes on as it is.
    if (!journal_.open(path) || (bytes.empty() && !journal_.write(publish_journal_header)))
        return refuse(PublishRefusal::files, gbk("无法写入断点文件，任务没有开始：") + name);
    return true;
}

// Asked of the platform once per category, and the answer, "" for a usable one, is shared by the
// items in it. A failed request is shared too and not repeated in this run.
std::string PublishRun::category_problem(const std::string& cid) {
    return categories_.get(cid, [&]() -> std::string {
        CategoriesReply reply;
        const auto error = budget_.make([&] {
            reply = get_item_categories(gateway_, {cid});
            return reply.error;
        });
        // No error object means that the budget let no call through. publish_item() then finds
        // budget_ stopped and leaves the item open, without using this text.
        if (!error) return gbk("今日调用次数已用完");
        if (!error->ok()) return gbk("类目查询失败：") + error->describe();
        for (const ItemCategory& category : reply.categories) {
            // The reply may list other categories; one that does not contain `cid` ends in the
            // "does not exist" text below.
            if (category.cid != cid) continue;
            if (category.is_parent) return gbk("类目 ") + cid + gbk(" 不是叶子类目，不能发布宝贝");
            if (category.frozen) return gbk("类目 ") + cid + gbk(" 已冻结，不能发布宝贝");
            return {};
        }
        return gbk("类目 ") + cid + gbk(" 不存在");
    });
}

// Items of one category share the schema's text, but each parses it for itself, since filling
// changes the parsed schema.
SchemaText PublishRun::publish_schema(const std::string& cid) {
    return schemas_.get(cid, [&]() -> SchemaText {
        SchemaTextReply reply;
        const auto error = budget_.make([&] {
            reply = get_publish_schema(gateway_, cid);
            return reply.error;
        });
        if (!error) return {{}, gbk("今日调用次数已用完")};
        if (!error->ok()) return {{}, gbk("发布规则获取失败：") + error->describe()};
        return {reply.schema, {}};
    });
}

// The template [PUBLISH] delivery_template names, else the shop's first.
std::string PublishRun::delivery_template(std::string& problem) {
    const auto [id, why] = templates_.get("", [&]() -> std::pair<std::string, std::string> {
        DeliveryTemplatesReply reply;
        const auto error = budget_.make([&] {
            reply = get_delivery_templates(gateway_);
            return reply.error;
        });
        if (!error) return {{}, gbk("今日调用次数已用完")};
        if (!error->ok()) return {{}, gbk("运费模板获取失败：") + error->describe()};
        const std::string wanted = read_ini_value(options_file(services_.program_directory),
                                                  "PUBLISH", "delivery_template");
        for (const DeliveryTemplate& t : reply.templates)
            if (!wanted.empty() && t.name == wanted) return {t.id, {}};
        // A template named in the options but absent from the shop is a problem; the shop's first
        // one does not stand in for it.
        if (!wanted.empty()) return {{}, gbk("店铺没有这个运费模板：") + wanted};
        // With no name wanted and no template in the shop, the id is empty and the item still goes
        // on.
        if (reply.templates.empty()) return {{}, {}};
        return {reply.templates.front().id, {}};
    });
    problem = why;
    return id;
}

// Searches by outer id first. The title is tried when there is no outer id or when that search
// succeeded and found nothing; a search that failed is not followed by another.
std::optional<std::string> PublishRun::look_up_and_record(const PendingSubmit& pending,
                                                          const ItemRecord* record) {
    FoundItemsReply found;
    std::optional<GatewayError> error;
    if (!pending.outer_id.empty()) {
        error = budget_.make([&] {
            found = find_items_by_outer_id(gateway_, pending.outer_id);
            return found.error;
        });
    }
    if (pending.outer_id.empty() || (error && error->ok() && found.items.empty())) {
        error = budget_.make([&] {
            found = find_items_by_title(gateway_, pending.title);
            return found.error;
        });
    }
    // A spent budget and a failed search both mean "not known", which must not be mixed up with ""
    // below: "" lets the caller clear the pending submit.
    if (!error || !error->ok()) return std::nullopt;
    if (found.items.empty()) return std::string();
    PublishedItem item;
    item.source = pending.source;
    // A submit left by an earlier job is looked up before its source item is read, so there is no
    // record to take the time from.
    item.source_modified = record ? record->modified : std::string();
    item.sent_digest = pending.digest;
    item.target_number = found.items.front().num_iid;
    item.target_outer_id = pending.outer_id;
    item.sent.on_sale = options_.on_shelf;
    // Unrecorded, the find counts as unconfirmed, and the callers leave the pending submit in
    // place.
    if (!services_.ledger.record_published(target_.user_id, item).ok()) return std::nullopt;
    return item.target_number;
}

// Takes one item through to its line. The order keeps costs and risks low: the ledger is asked
// before the source, the checks come before the submit, and the pending entry is written before
// the request that it describes.
std::optional<PublishLine> PublishRun::publish_item(WorkerContext& worker, int position) {
    const ItemRow& row = rows_[static_cast<std::size_t>(position - 1)];
    const std::string number = row[column_id];
    const int total = static_cast<int>(rows_.size());
    auto failed = [&](std::string reason) {
        return PublishLine{number, PublishOutcome::failed, std::move(reason)};
    };
    // Settled by the job being resumed, so neither the ledger nor the platform is asked again.
    if (const auto carried = carried_.find(number); carried != carried_.end())
        return carried->second;
    if (!all_digits(number)) return failed(gbk("编号不是数字"));

    Ledger& ledger = services_.ledger;
    const SourceItem source{target_.source_kind, target_.source_shop, number};
    const auto published = ledger.find_published(target_.user_id, source);
    if (!published.ok()) return failed(ledger_error_text(published.error()));
    // With the update option a known item goes on and is edited; one the ledger does not know is
    // published as new even then.
    if (published.value() && !options_.update)
        return PublishLine{number, PublishOutcome::skipped,
                           gbk("已发布过 ") + published.value()->target_number};

    // A submit of an earlier job whose reply never came: the shop says
    // whether it was made, before anything is sent again.
    if (!options_.dry_run) {
        const auto pending = ledger.find_pending(target_.user_id, source);
        if (!pending.ok()) return failed(ledger_error_text(pending.error()));
        if (pending.value()) {
            // Only a new item's submit is looked up, as sending it twice could make two items. A
            // pending edit is just cleared below, since repeating it changes the same target item.
            if (pending.value()->kind == SubmitKind::publish) {
                const std::optional<std::string> found =
                    look_up_and_record(*pending.value(), nullptr);
                // The pending entry stays, so the next run asks the shop again.
                if (!found) {
                    if (stopped()) return std::nullopt;
                    return failed(gbk("上次提交的结果无法确认，请稍后重试"));
                }
                // An empty number means that the shop does not hold the item: the entry is cleared
                // and the item goes through the normal steps.
                if (!found->empty()) return PublishLine{number, PublishOutcome::published, *found};
            }
            if (!ledger.clear_pending(target_.user_id, source).ok())
                return failed(gbk("账本无法写入"));
        }
    }

    const ItemReply item = source_->request_item(worker, number);
    if (item.outcome == RequestOutcome::stopped) return std::nullopt;
    if (item.outcome == RequestOutcome::signed_out) {
        // Counted apart from the other failures for the report's failed_signed_out.
        ++signed_out_;
        return failed(gbk("来源店铺授权已失效"));
    }
    if (item.outcome == RequestOutcome::rate_limited) return failed(gbk("所有应用都被限制调用"));
    ItemRecord record = read_item_record(copy_, settings_, worker, item.document, position, total);
    // The list's number is set over whatever the document gave, so that the record agrees with the
    // ledger and the journal.
    record.num_iid = number;
    if (record.title.empty()) return failed(gbk("没有读到宝贝"));
    // What the sync's full edit compares (the record before its pictures are saved).
    const std::string digest = content_digest(record);

    // Mapped first, so that the check and the schema below concern the category published into and
    // not the source's.
    const std::string cid = target_category(categories_map_, record.cid);
    if (std::string problem = category_problem(cid); !problem.empty()) {
        // Asked before the failure is written: when the budget is spent the item is not at fault,
        // and a resumed run should take it up again.
        if (budget_.stopped()) return std::nullopt;
        return failed(problem);
    }
    SchemaText schema_text;
    const bool editing = published.value() && options_.update;
    // An edit schema belongs to one target item, so unlike the publish schema it is requested for
    // each item and not shared.
    if (editing) {
        SchemaTextReply reply;
        const auto error = budget_.make([&] {
            reply = get_edit_schema(gateway_, published.value()->target_number);
            return reply.error;
        });
        if (!error) return std::nullopt;
        if (!error->ok()) return failed(gbk("编辑规则获取失败：") + error->describe());
        schema_text.text = reply.schema;
    } else {
        schema_text = publish_schema(cid);
        // A schema another worker fetched earlier has no problem and is still used after the
        // budget has stopped.
        if (budget_.stopped() && !schema_text.problem.empty()) return std::nullopt;
        if (!schema_text.problem.empty()) return failed(schema_text.problem);
    }
    SchemaReading reading = read_item_schema(schema_text.text);
    if (!reading.schema) return failed(gbk("发布规则无法读取：") + reading.error);
    std::string template_problem;
    const std::string template_id = delivery_template(template_problem);
    if (!template_problem.empty()) {
        if (budget_.stopped()) return std::nullopt;
        return failed(template_problem);
    }

    PublishItemParts parts = parts_of_record(record);
    // Taken before the picture steps get the record. rehost() uses it to tell the main pictures,
    // at the head of the list, from the rest.
    const int main_count = record.main_picture_count();
    if (options_.dry_run) {
        // Nothing is uploaded: the pictures' places are held by addresses of their kind.
        for (int k = 1; k <= main_count; ++k)
            parts.main_images.push_back("https://img.alicdn.com/imgextra/dry-run/" +
                                        std::to_string(k) + ".jpg");
    } else {
        // Always, whatever the package's setting: the shop takes no picture
        // of another's space.
        if (!download_description_pictures(copy_, worker, position, total, record))
            return std::nullopt;
        // Like the step before it, false leaves the item without a line, so a resumed run starts
        // it afresh.
        if (!download_item_pictures(copy_, worker, position, total, record)) return std::nullopt;
        const Rehosted rehosted =
            pictures_.rehost(record, main_count, copy_.workspace.package.package_folder());
        if (!rehosted.problem.empty()) {
            // An upload refused by the spent budget also arrives as a problem text, hence the
            // question before the item is failed.
            if (budget_.stopped()) return std::nullopt;
            return failed(rehosted.problem);
        }
        parts.main_images = rehosted.main_images;
        parts.description = rehosted.description;
    }
    // The pre-import check's safe fixes, when "自动修正" is on as for a package.
    if (settings_.auto_fix)
        for (std::string& fix : fix_item_own_rules(parts))
            findings_[static_cast<std::size_t>(position - 1)].push_back(gbk("已修正：") + fix);
    parts.delivery_template = template_id;
    // Asked now because the schema is moved away just below. Without the field, a new item meant
    // to stay off the shelf is taken down by a separate call after the submit.
    const bool has_status = reading.schema->field(ids_.item_status) != nullptr;
    if (has_status) parts.item_status = options_.on_shelf ? "0" : "2";
    // reading.schema is moved from here and must not be used afterwards; the checks and the submit
    // use filled.schema.
    FilledSchema filled = fill_item_schema(std::move(*reading.schema), parts, ids_);
    // A part without a field in the schema does not fail the item; it is only logged.
    for (const std::string& skipped : filled.skipped)
        log(gbk("第：") + position_text(position, total) +
            gbk(" 个宝贝 发布规则没有这个字段，已跳过：") + skipped);

    // Breaks of the schema's rules and of the item's own rules are put together, so that one
    // failed line names them all.
    std::vector<RuleBreak> broken = check_item_schema(filled.schema);
    for (RuleBreak& own : check_item_own_rules(parts, ids_))
        broken.push_back(std::move(own));
    if (!broken.empty()) {
        std::string reasons;
        for (const RuleBreak& b : broken) {
            // One finding per rule for the check file, and the same text joined into the line's
            // detail.
            findings_[static_cast<std::size_t>(position - 1)].push_back(describe_rule_break(b));
            reasons += (reasons.empty() ? "" : gbk("；")) + describe_rule_break(b);
        }
        return failed(reasons);
    }
    // A dry run ends after the checks and before the ledger is told of a submit.
    if (options_.dry_run) return PublishLine{number, PublishOutcome::would_publish, {}};

    // Nothing is written while the job is paused; stopped here, the item is
    // left for --resume.
    if (!pause_point()) return std::nullopt;
    const std::string schema = write_item_schema(filled.schema);
    // Holds what look_up_and_record() needs should the reply be lost: outer id and title to search
    // by, source and digest to record.
    PendingSubmit pending;
    pending.source = source;
    pending.kind = editing ? SubmitKind::edit : SubmitKind::publish;
    pending.target_number = editing ? published.value()->target_number : std::string();
    pending.outer_id = record.outer_id;
    pending.title = record.title;
    pending.digest = digest;
    // Written before the request goes out. If the program ends between the two, the entry remains
    // and the next run asks the shop before it sends anything.
    const auto claim = ledger.begin_submit(target_.user_id, pending);
    if (!claim.ok()) return failed(ledger_error_text(claim.error()));
    // The ledger was first asked many steps ago; another job may have published the item or begun
    // its submit since then.
    if (claim.value() == SubmitClaim::already_published)
        return PublishLine{number, PublishOutcome::skipped, gbk("已发布过")};
    if (claim.value() == SubmitClaim::already_pending)
        return failed(gbk("上次提交的结果无法确认，请稍后重试"));

    SubmitReply reply;
    const auto error = budget_.make([&] {
        reply = editing ? submit_item_edit(gateway_, pending.target_number, schema)
                        : submit_item(gateway_, cid, schema);
        return reply.error;
    });
    // These are the cases where the platform did not make the item, so the pending entry can go.
    // After other errors it must stay until the shop has been asked, or the item could be made
    // twice.
    if (!error || error->kind == GatewayError::Kind::refused) {
        // Not carried out: the next run may send it again.
        ledger.clear_pending(target_.user_id, source);
        if (!error) return std::nullopt;
        return failed(error->describe());
    }
    // An edit keeps the number it was sent for; a new item's number comes with the reply.
    std::string item_id = editing ? pending.target_number : reply.item_id;
    if (error->outcome_unknown()) {
        // The pending entry stays. A later run with the update option clears it and sends the edit
        // again.
        if (editing) return failed(gbk("编辑的结果无法确认：") + error->describe());
        // The record is at hand this time, so the source's modified time is recorded with the
        // find.
        const std::optional<std::string> found = look_up_and_record(pending, &record);
        if (!found) return failed(gbk("提交的结果无法确认，下次运行会先在店铺中查找"));
        if (found->empty()) {
            ledger.clear_pending(target_.user_id, source);
            return failed(gbk("提交没有回复，店铺中也没有这个宝贝：") + error->describe());
        }
        // look_up_and_record() has already written the item to the ledger, so the branch below is
        // not needed for it.
        item_id = *found;
    } else {
        PublishedItem item;
        item.source = source;
        item.source_modified = record.modified;
        item.sent_digest = pending.digest;
        item.target_number = item_id;
        item.target_outer_id = record.outer_id;
        // Taken from `parts`, not from `record`, so that the ledger holds the price and quantity
        // as sent, fixes included.
        item.sent.price = parts.price;
        item.sent.quantity = std::atoll(parts.quantity.c_str());
        item.sent.on_sale = options_.on_shelf;
        const LedgerStatus recorded = ledger.record_published(target_.user_id, item);
        // The item exists in the shop by now, so the text names its number for the user to find
        // it. The pending entry is not cleared here.
        if (!recorded.ok())
            return failed(gbk("已提交（宝贝 ") + item_id + gbk("），但账本无法写入：") +
                          ledger_error_text(recorded.error()));
    }
    // Only for new items whose schema has no status field. A failure here is logged and the line
    // still says published, because the item was made.
    if (!has_status && !options_.on_shelf && !editing) {
        const auto down = budget_.make([&] { return downshelf_item(gateway_, item_id); });
        if (down && !down->ok())
            log(gbk("宝贝 ") + item_id + gbk(" 下架失败：") + down->describe());
    }
    return PublishLine{number, editing ? PublishOutcome::updated : PublishOutcome::published,
                       item_id};
}

// Each worker claims positions until the list, the budget or the user ends it. Its hooks pass the
// job's pause and stop on to the steps that are given the worker.
void PublishRun::run_worker(int worker_number) {
    WorkerContext worker(worker_number);
    worker.pause_point = [this] { return pause_point(); };
    // Must be matched by worker_ended() below, or all_waiting() would wait for a worker that is
    // gone.
    if (pause_) pause_->worker_started();
    worker.rest_point = [this](std::chrono::milliseconds time) { return rest(time); };
    const int total = static_cast<int>(rows_.size());
    while (pause_point() && !stopped()) {
        // The atomic step gives each position to one worker. With 3 rows and 2 workers the claims
        // run to 5, and 4 and 5 end their workers.
        const int p = ++claimed_;
        if (p > total) break;
        source_->begin_item(worker);
        std::optional<PublishLine> line = publish_item(worker, p);
        // The position stays empty in lines_, and run() counts it as not done.
        if (!line) continue;  // left for --resume
        log(gbk("线程：") + std::to_string(worker_number) + gbk(" 第：") + position_text(p, total) +
            gbk(" 个宝贝 ") + publish_outcome_text(line->outcome) + " " + line->detail);
        // Failed items are kept out so that a resumed run tries them again; carried ones are in
        // the journal already.
        if (line->outcome != PublishOutcome::failed && !options_.dry_run &&
            !carried_.contains(line->source_number)) {
            std::lock_guard lock(journal_mutex_);
            journal_.write(line_text(*line));
            // Synced after each line, so that an item already in the shop is not lost from the
            // journal if the program ends during the next one.
            journal_.sync();
        }
        // Moved only now, after the log and the journal have used the line.
        lines_[static_cast<std::size_t>(p - 1)] = std::move(line);
        if (progress_) ++progress_->done;
    }
    if (pause_) pause_->worker_ended();
}

// Reads lines_ and findings_ without a lock, so it must run after the workers have ended.
// Positions without a line appear in none of the files.
void PublishRun::write_files(PublishReport& report) {
    std::string text, check;
    std::vector<ItemRow> failed_rows;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (!lines_[i]) continue;
        text += line_text(*lines_[i]);
        if (lines_[i]->outcome == PublishOutcome::failed) failed_rows.push_back(rows_[i]);
        for (const std::string& finding : findings_[i])
            check += rows_[i][column_id] + "\t" + finding + "\r\n";
    }
    report.report_file = base_ + ".publish.txt";
    // An empty path tells the caller that there is no report file to point to.
    if (!replace_whole_file(native_path(report.report_file), text)) report.report_file.clear();
    report.failed_list = write_failed_list(base_, failed_rows);
    std::error_code ignored;
    const std::string check_path = base_ + ".check.txt";
    // New findings replace those of an earlier run. With none, the old file is removed, so that it
    // does not seem to belong to this run.
    if (!check.empty() && replace_whole_file(native_path(check_path), check))
        report.check_file = check_path;
    else if (check.empty())
        std::filesystem::remove(file_system_path(native_path(check_path)), ignored);
}

// The refusals come first and return before a worker starts, each with its text and kind. After
// the work, the order is: close the journal, count, write the files, and only then decide whether
// the journal may go.
PublishReport PublishRun::run() {
    PublishReport report;
    report.total = static_cast<int>(rows_.size());
    if (settings_.rules_problem) {
        report.refusal =
            gbk("价格或库存规则有误，任务没有开始：") + rule_problem_text(*settings_.rules_problem);
        report.refusal_kind = PublishRefusal::arguments;
        return report;
    }
    PublishRefusal target_refusal = PublishRefusal::none;
    if (std::string refusal = refuse_target(target_refusal); !refusal.empty()) {
        report.refusal = std::move(refusal);
        report.refusal_kind = target_refusal;
        return report;
    }
    // A dry run skips this check of the package folder.
    if (std::string refusal = options_.dry_run ? "" : package_folder_refusal(copy_);
        !refusal.empty()) {
        report.refusal = std::move(refusal);
        report.refusal_kind = PublishRefusal::files;
        return report;
    }
    if (!open_journal(report)) return report;
    if (progress_) progress_->total = report.total;
    log(gbk(options_.dry_run ? "开始检查发布到店铺：" : "开始发布到店铺：") + target_.shop.nick);

    // The steps after this use the journal and the lines without a lock, which relies on the
    // workers having ended.
    run_job_workers([this](int w) { run_worker(w); });
    journal_.close();

    for (const auto& line : lines_) {
        if (!line) {
            ++report.not_done;
            continue;
        }
        // A carried item counts here and again under its own outcome, so `resumed` is not a share
        // to be added to the others.
        if (carried_.contains(line->source_number)) ++report.resumed;
        switch (line->outcome) {
            case PublishOutcome::published:
                ++report.published;
                break;
            case PublishOutcome::updated:
                ++report.updated;
                break;
            case PublishOutcome::skipped:
                ++report.skipped;
                break;
            case PublishOutcome::failed:
                ++report.failed;
                break;
            case PublishOutcome::would_publish:
                ++report.would_publish;
                break;
        }
        report.lines.push_back(*line);
    }
    report.failed_signed_out = signed_out_.load();
    report.uploads = pictures_.uploads();
    report.pictures_reused = pictures_.reused();
    report.budget_spent = budget_.stop() == BudgetStop::budget_spent;
    report.day_banned = budget_.stop() == BudgetStop::day_banned;
    // Judged by the items left over, not by the stop flag: a stop that comes after the last item
    // is settled still leaves a complete run.
    report.stopped = report.not_done > 0;
    write_files(report);
    if (report.stopped) {
        report.journal = base_ + ".journal";
        log(stopped_job_note(budget_.stop()));
    } else if (!options_.dry_run) {
        // With each position settled there is nothing to resume, and a journal left behind would
        // make open_journal() refuse the next job. A dry run leaves an existing journal alone.
        remove_journal(base_);
    }
    return report;
}

}  // namespace

// The run lives for this call only, so the references it holds to the arguments stay valid
// throughout.
PublishReport run_publish_job(const PublishServices& services, const PublishTarget& target,
                              const PublishOptions& options, const std::vector<ItemRow>& rows,
                              const std::atomic<bool>* stop, PublishProgress* progress,
                              JobPause* pause) {
    PublishRun run(services, target, options, rows, stop, progress, pause);
    return run.run();
}

}  // namespace corvena
