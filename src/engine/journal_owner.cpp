#include "journal_owner.h"

#include <fstream>

#include "util/file_io.h"
#include "util/gbk_text.h"

namespace corvena {

namespace {

constexpr std::string_view copy_journal_header = "corvena journal 1\r\n";

// An earlier publish journal's line: "number\toutcome\tdetail".
bool is_publish_line(std::string_view text) {
    const std::size_t tab = text.find('\t');
    return tab != std::string_view::npos && tab > 0 &&
           text.substr(0, tab).find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

JournalOwner journal_owner(const std::string& path) {
    std::ifstream in(file_system_path(path), std::ios::binary);
    if (!in) return JournalOwner::none;
    // Enough for either first line and an item number with its tab.
    std::string start(64, '\0');
    in.read(start.data(), static_cast<std::streamsize>(start.size()));
    start.resize(static_cast<std::size_t>(in.gcount()));
    if (start.empty()) return JournalOwner::empty;
    if (start.starts_with(copy_journal_header)) return JournalOwner::copy;
    if (start.starts_with(publish_journal_header)) return JournalOwner::publish;
    if (start.starts_with("W\t") || start.starts_with("D\t")) return JournalOwner::sync;
    if (is_publish_line(start)) return JournalOwner::publish;
    return JournalOwner::unknown;
}

std::string journal_owner_name(JournalOwner owner) {
    switch (owner) {
        case JournalOwner::copy:
            return gbk("生成数据包");
        case JournalOwner::publish:
            return gbk("发布到店铺");
        case JournalOwner::sync:
            return gbk("同步");
        case JournalOwner::none:
        case JournalOwner::empty:
        case JournalOwner::unknown:
            break;
    }
    return {};
}

std::string other_jobs_journal_refusal(JournalOwner owner, JournalOwner own,
                                       const std::string& journal) {
    if (owner == own || journal_owner_name(owner).empty()) return {};
    return gbk("断点文件是“") + journal_owner_name(owner) + gbk("”任务写的，任务没有开始：") +
           journal;
}

}  // namespace corvena
