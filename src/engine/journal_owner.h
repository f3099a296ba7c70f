// Which job wrote the journal NAME.journal: the copy, publish and sync jobs
// all keep theirs beside NAME, so that one save path can hold another job's
// journal. A job goes on only from its own; another's is never read as its
// own nor written over.
//
// The copy journal starts "corvena journal 1" CR LF, the publish journal
// "corvena publish journal 1" CR LF (earlier ones had no first line: their
// lines start with the source item's number and a tab), the sync journal's
// lines "W" or "D" and a tab.
#pragma once

#include <string>
#include <string_view>

namespace corvena {

enum class JournalOwner { none, empty, copy, publish, sync, unknown };

// The publish journal's first line.
inline constexpr std::string_view publish_journal_header = "corvena publish journal 1\r\n";

// Reads the start of the file (the system's form of its name): `none` when
// there is no file (or it cannot be read), `empty` for a file with nothing
// in it, which holds no job's work.
JournalOwner journal_owner(const std::string& path);

// The job as the window names it, GBK: "生成数据包", "发布到店铺", "同步";
// "" for none, empty and unknown.
std::string journal_owner_name(JournalOwner owner);

// "断点文件是“发布到店铺”任务写的，任务没有开始：" + journal (GBK) for a
// journal of another job than `own`; "" when `owner` is own, none or empty
// (an unknown file is the job's own reader's to refuse).
std::string other_jobs_journal_refusal(JournalOwner owner, JournalOwner own,
                                       const std::string& journal);

}  // namespace corvena
