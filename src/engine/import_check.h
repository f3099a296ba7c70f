// The pre-import check: what in an item's data row the importing assistant
// refuses or takes wrong, found before the owner uploads the package, and the
// safe fixes that "自动修正" applies. Pure: no log, no files, any thread.
//
// Texts are GBK. The check file holds one line per finding:
//
//   item number TAB column TAB what is wrong [TAB "已修正"] CR LF
//
// with the column named as the package header names it ("宝贝名称",
// "宝贝价格", ...); a fixed finding's text also says what was done.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "item_record.h"
#include "settings/banned_words.h"

namespace corvena {

inline constexpr std::size_t max_title_bytes = 60;  // 30 double-byte characters
inline constexpr std::size_t max_description_characters = 25000;
inline constexpr int max_main_pictures = 5;  // picture positions 0 to 4
inline constexpr std::size_t max_outer_id_bytes = 64;

// Characters of one reply text that the way to GBK writes as "?".
struct TextLoss {
    int no_break_spaces = 0;  // U+00A0 and U+202F
    int others = 0;           // other characters GBK lacks, and bytes that are no UTF-8
};

// The losses of the texts the check looks at, in the reply as received.
struct ReplyTextLoss {
    TextLoss title;
    TextLoss desc;
    TextLoss props;
    TextLoss input_str;
    TextLoss property_alias;
};

// Counts the losses of a taobao.item.get reply (the body as received, given
// to XmlDocument::load). A reply that the XML reader does not take as UTF-8
// loses nothing; neither does one it cannot parse.
ReplyTextLoss reply_text_loss(std::string_view reply);

// The reply with its no-break spaces as spaces and the characters GBK lacks
// (and bytes that are no UTF-8) dropped, so that no text of it reaches GBK
// as "?". A reply the XML reader does not take as UTF-8 comes back as it is.
std::string fit_reply_to_gbk(std::string_view reply);

// A picture file as written that the marketplace refuses (possible with
// fitting off): in a format it does not take, or over its byte limit.
struct RefusedPictureFile {
    std::string name;  // the file's name (GBK), as the log names it
    bool refused_format = false;
    long long bytes = 0;
};

// What the check needs to know of an item beyond its record.
struct ItemFacts {
    int main_pictures = 0;        // entries of the reply's item_imgs
    int empty_picture_files = 0;  // main and property picture files written with 0 bytes
    ReplyTextLoss text_loss;      // reply_text_loss of the reply as received
    bool reply_fitted = false;    // the record was read from fit_reply_to_gbk(reply)
    // Picture files as written that the marketplace refuses, in the order
    // they were written: each is a finding of its own.
    std::vector<RefusedPictureFile> refused_pictures;
    long long max_picture_bytes = 3145728;
    // Words the title must not hold (GBK); null: the built-in list. With
    // `remove_banned` they are removed from the title.
    std::shared_ptr<const BannedWordList> banned_words;
    bool remove_banned = false;
};

struct Finding {
    std::string num_iid;
    std::string column;  // the package header's name of the column
    std::string what;
    bool fixed = false;
};

// The findings of one written item, in column order. With the facts'
// `remove_banned` the banned words are removed from the title; with
// `auto_fix` the title is cut at a character boundary to max_title_bytes; the
// record changes in no other way. Text losses count as
// fixed when the record was read from the fitted reply. A record with an
// empty title (an item that failed, which has no row) has no findings.
std::vector<Finding> check_item(ItemRecord& record, const ItemFacts& facts, bool auto_fix);

// The check file's text: one line per finding, as described above.
std::string check_file_text(const std::vector<Finding>& findings);

// The summary for the log and the command line, without time stamp or line
// end: "导入前检查：发现 N 个问题，已修正 M 个，详见 <check_file>", or that
// nothing was found.
std::string check_summary_line(int findings, int fixes, const std::string& check_file);

}  // namespace corvena
