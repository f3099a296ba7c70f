// The journal of a copy job, NAME.journal beside the package: every item
// that finished with a row is appended as it finishes, so that a job cut
// off by a crash, a stop or a power cut goes on where it was.
//
// The file is a header line and then one record per item:
//
//   "corvena journal 1" CR LF
//   "item " num_iid " " row bytes " " check bytes CR LF  row  check lines
//
// where the row is the package row as written (GBK, CR LF at its end) and
// the check lines are the item's pre-import findings in the check file's
// form. A record cut short by a crash is no record: reading stops there,
// and a job that goes on cuts it off in place before it appends.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "import_check.h"
#include "util/append_file.h"
#include "util/file_result.h"

namespace corvena {

struct JournalEntry {
    std::string num_iid;
    std::string row;
    std::vector<Finding> findings;
};

// The journal's text for one entry.
std::string journal_record(const JournalEntry& entry);

// What reading a journal found. `error` tells why an unreadable file (and a
// missing one) could not be read.
struct JournalRead {
    enum class Outcome { read, no_journal, not_a_journal, unreadable };
    Outcome outcome = Outcome::read;
    FileError error;
    explicit operator bool() const { return outcome == Outcome::read; }
};

// Reads a journal (the system's form of its name) into `entries`; a torn
// last record is left out. "no journal" when there is no such file.
JournalRead read_journal(const std::string& path, std::vector<JournalEntry>& entries);

// A record's place in the file, for reading its row back when the package
// is written: the journal is the job's spool of rows.
struct JournalPlace {
    std::string num_iid;
    std::uint64_t row_offset = 0;
    std::size_t row_size = 0;
};

// Reads a journal's records one by one without holding their rows: `each`
// gets each whole record's place and findings. `whole_size` is where the
// last whole record ends (a torn tail starts there).
JournalRead scan_journal(const std::string& path,
                         const std::function<void(JournalPlace, std::vector<Finding>)>& each,
                         std::uint64_t& whole_size);

// The check file's lines of a record back into findings.
std::vector<Finding> findings_from_check_lines(std::string_view lines);

// True when the file is there and holds more than the header: a job that
// stopped before its first item finished left nothing worth going on with.
bool journal_holds_items(const std::string& path);

// Appends records as items finish and syncs them to the disk at least once a
// second while there is something new. Safe from any thread.
class JournalWriter {
  public:
    JournalWriter() = default;
    ~JournalWriter() { close(); }
    JournalWriter(const JournalWriter&) = delete;
    JournalWriter& operator=(const JournalWriter&) = delete;

    // Starts the journal afresh holding `kept` (the entries a resumed job
    // carries over; a torn tail of the old file is gone), then keeps it open.
    FileResult open(const std::string& path, const std::vector<JournalEntry>& kept);
    // Goes on with a journal whose whole records end at `whole_size` (as
    // scan_journal found): a torn tail is cut off in place and nothing
    // before it is written again.
    FileResult continue_at(const std::string& path, std::uint64_t whole_size);
    // `row_offset` (when given) receives where the record's row starts. A
    // failed append is cut off again, so that the journal keeps whole
    // records only; where it cannot be cut, every later append fails.
    FileResult append(const JournalEntry& entry, std::uint64_t* row_offset = nullptr);
    // Syncs what is written and closes the file.
    void close();

  private:
    void sync_loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    // Opened before the syncer starts and closed after it has ended; writes
    // under mutex_, syncs by the syncer outside it.
    AppendFile file_;
    std::string path_;
    std::uint64_t size_ = 0;           // the whole records' end; guarded by mutex_
    std::optional<FileError> broken_;  // a failure left in the file; guarded by mutex_
    bool dirty_ = false;               // guarded by mutex_
    bool closing_ = false;             // guarded by mutex_
    std::thread syncer_;
};

}  // namespace corvena
