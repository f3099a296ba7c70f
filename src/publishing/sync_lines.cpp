/*
 * Turns what a sync found and did into text, and reads its lines back. changes_text joins a plan's
 * changes and then its notes into one string. sync_line_text writes a line of five fields and
 * read_sync_line splits it again with fields_of; both take the outcome words from
 * sync_outcome_text, so a word changed there changes writing and reading together, and lines
 * written with the old word no longer read.
 */
#include "sync_lines.h"

#include <vector>

#include "util/gbk_text.h"

namespace corvena {
namespace {

const char* what_word(SyncChange::What what) {
    switch (what) {
        case SyncChange::What::source_gone:
            return "来源宝贝已不存在";
        case SyncChange::What::sale_state:
            return "上下架";
        case SyncChange::What::stock:
            return "库存";
        case SyncChange::What::price:
            return "价格";
        case SyncChange::What::content:
            return "内容";
        case SyncChange::What::sku_gone:
            return "来源已删除的SKU";
        case SyncChange::What::sku_missing:
            return "副本没有的SKU";
        case SyncChange::What::sku_id_unknown:
            return "SKU编号未知，未同步";
    }
    return "";
}

// Empty fields are kept, the last one too: n tabs give n + 1 fields, so "a\t\tb" gives "a", "" and
// "b". read_sync_line relies on this, as any field of a line may be empty.
std::vector<std::string> fields_of(const std::string& text) {
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (std::size_t tab; (tab = text.find('\t', from)) != std::string::npos; from = tab + 1)
        fields.push_back(text.substr(from, tab - from));
    fields.push_back(text.substr(from));
    return fields;
}

}  // namespace

std::string changes_text(const SyncPlan& plan) {
    std::string text;
    auto add = [&](const SyncChange& c) {
        if (!text.empty()) text += gbk("；");
        text += gbk(what_word(c.what));
        if (!c.sku.empty()) text += " " + c.sku;
        // One side is enough for the arrow: a sku_missing note has only `after`, and its stock
        // still shows.
        if (!c.before.empty() || !c.after.empty()) text += " " + c.before + gbk(" → ") + c.after;
    };
    for (const SyncChange& c : plan.changes)
        add(c);
    for (const SyncChange& c : plan.notes)
        add(c);
    return text;
}

const char* sync_outcome_text(SyncOutcome outcome) {
    switch (outcome) {
        case SyncOutcome::unchanged:
            return "unchanged";
        case SyncOutcome::updated:
            return "updated";
        case SyncOutcome::delisted:
            return "delisted";
        case SyncOutcome::relisted:
            return "relisted";
        case SyncOutcome::failed:
            return "failed";
        case SyncOutcome::would_sync:
            return "would sync";
    }
    return "failed";
}

// Nothing is escaped: a tab inside a field gives read_sync_line more than five fields, and it
// returns nothing.
std::string sync_line_text(const SyncLine& line) {
    return line.source_number + "\t" + line.target_number + "\t" + sync_outcome_text(line.outcome) +
           "\t" + line.changes + "\t" + line.detail + "\r\n";
}

std::optional<SyncLine> read_sync_line(const std::string& text) {
    std::string bare = text;
    while (!bare.empty() && (bare.back() == '\r' || bare.back() == '\n'))
        bare.pop_back();
    const std::vector<std::string> fields = fields_of(bare);
    if (fields.size() != 5) return std::nullopt;
    // `failed` stands for "no word found yet". The loop leaves it out, so a failed line and an
    // unknown word both end as nothing.
    SyncLine line{fields[0], fields[1], SyncOutcome::failed, fields[3], fields[4]};
    for (SyncOutcome o : {SyncOutcome::unchanged, SyncOutcome::updated, SyncOutcome::delisted,
                          SyncOutcome::relisted, SyncOutcome::would_sync})
        if (fields[2] == sync_outcome_text(o)) line.outcome = o;
    if (line.outcome == SyncOutcome::failed) return std::nullopt;
    return line;
}

}  // namespace corvena
