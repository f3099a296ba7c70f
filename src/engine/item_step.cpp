#include "item_step.h"

#include <algorithm>

#include "data_package.h"
#include "import_check.h"
#include "item_pictures.h"
#include "item_request.h"
#include "platform/item_wait.h"
#include "util/clock_text.h"
#include "util/gbk_text.h"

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

// Whether a resumed job's journal brought this item's row: one row of the
// item is then taken as the position's.
bool carried_over(CopyJob& job, const std::string& num_iid) {
    if (!job.resumed_job) return false;
    std::lock_guard lock(job.rows_mutex);
    const auto found = job.carried.find(num_iid);
    if (found == job.carried.end() || found->second <= 0) return false;
    if (--found->second == 0) job.carried.erase(found);
    return true;
}

// The worker's state for a new item.
void begin_item(const CopyServices& services, CopyJob& job, WorkerContext& worker) {
    job.source->begin_item(worker);
    worker.failed_picture_writes = 0;
    worker.auto_fix = services.settings.get().auto_fix;
    worker.text_loss = {};
    worker.reply_fitted = false;
    worker.empty_picture_files = 0;
    worker.refused_pictures.clear();
}

}  // namespace

std::string item_line_prefix(int worker, int position, int total) {
    return log_time_stamp() + gbk(" 线程：") + std::to_string(worker) + gbk(" 第：") +
           position_text(position, total);
}

CopyJob::Outcome copy_one_item(const CopyServices& services, CopyJob& job, WorkerContext& worker,
                               int position, const AddRow& add_row) {
    Workspace& workspace = services.workspace;
    const int p = position;
    begin_item(services, job, worker);
    // Each line stamped as it is said.
    auto prefix = [&] { return item_line_prefix(worker.worker, p, job.total); };
    const auto slot = static_cast<std::size_t>(p - 1);
    auto ends = [&job, slot](CopyJob::Outcome outcome) {
        job.outcomes[slot] = outcome;
        ++job.done;
        return outcome;
    };

    // The row as it reads now: a row removed meanwhile gives empty texts.
    job.claimed_rows[slot] = workspace.items.row(p - 1);
    const std::string num_iid = job.claimed_rows[slot][column_id];
    const std::string name = job.claimed_rows[slot][column_name];
    workspace.log.append(worker_prefix(worker.worker) + gbk("  开始下载 第：") +
                         position_text(p, job.total) + gbk(" 个宝贝:") + name + "\r\n");

    if (carried_over(job, num_iid)) {
        workspace.log.append(prefix() + gbk(" 个宝贝 上次已经完成，没有重新下载\r\n"));
        ++job.resumed;
        ++job.succeeded;
        return ends(CopyJob::Outcome::copied);
    }
    if (!is_item_number(num_iid)) {
        // Bytes from a list file never reach the request line raw.
        workspace.log.append(prefix() + gbk(" 个宝贝 编号不是数字，没有下载：") +
                             printable(num_iid) + "\r\n");
        return ends(CopyJob::Outcome::not_a_number);
    }
    const ItemReply reply = job.source->request_item(worker, num_iid);
    if (reply.outcome == RequestOutcome::stopped) return CopyJob::Outcome::pending;
    if (reply.outcome == RequestOutcome::signed_out) {
        workspace.log.append(prefix() + gbk(" 个宝贝 店铺授权已失效，没有下载\r\n"));
        return ends(CopyJob::Outcome::signed_out);
    }
    if (reply.outcome == RequestOutcome::rate_limited) {
        workspace.log.append(prefix() + gbk(" 个宝贝 所有应用都被限制调用超过 ") +
                             std::to_string(services.settings.get().ban_wait_seconds) +
                             gbk(" 秒，没有下载\r\n"));
        return ends(CopyJob::Outcome::rate_limited);
    }
    CopySettings reading = services.settings.get();
    reading.price_rules = job.price_rules;
    reading.stock_rules = job.stock_rules;
    ItemRecord record = read_item_record(services, reading, worker, reply.document, p, job.total);
    record.num_iid = num_iid;
    if (services.settings.get().download_description &&
        !download_description_pictures(services, worker, p, job.total, record))
        return CopyJob::Outcome::pending;
    if (!download_item_pictures(services, worker, p, job.total, record))
        return CopyJob::Outcome::pending;
    if (worker.failed_picture_writes > 0) {
        ++job.items_with_failed_pictures;
        workspace.log.append(prefix() + gbk(" 个宝贝 有 ") +
                             std::to_string(worker.failed_picture_writes) +
                             gbk(" 张图片没有写入文件！\r\n"));
    }

    if (!record.title.empty()) {
        // After the pictures: their folder is named by the title as it came.
        ItemFacts facts;
        facts.main_pictures = record.main_picture_count();
        facts.empty_picture_files = worker.empty_picture_files;
        facts.text_loss = worker.text_loss;
        facts.reply_fitted = worker.reply_fitted;
        facts.refused_pictures = std::move(worker.refused_pictures);
        const CopySettings now = services.settings.get();
        facts.max_picture_bytes = now.pictures.max_bytes;
        facts.banned_words = now.banned_words;
        facts.remove_banned = now.remove_banned;
        job.findings[slot] = check_item(record, facts, worker.auto_fix);
        add_row(num_iid, format_row(record, services.settings.saved_layout(), services.tmall_host),
                job.findings[slot]);
        ++job.succeeded;
    }
    job.outcomes[slot] =
        record.title.empty() ? CopyJob::Outcome::no_item : CopyJob::Outcome::copied;
    if (job.oversized_replies > 0 && !job.oversized_said.exchange(true))
        workspace.log.append(log_time_stamp() +
                             gbk("  有下载内容超过 256 MB，已按下载失败处理\r\n"));
    workspace.log.append(prefix() + gbk(" 个宝贝 下载完成！\r\n"));
    ++job.done;
    return job.outcomes[slot];
}

}  // namespace corvena
