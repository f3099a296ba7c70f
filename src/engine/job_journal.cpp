#include "job_journal.h"

#include <charconv>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "util/file_io.h"
#include "util/gbk_text.h"

namespace corvena {

namespace {

// read_journal refuses a file that does not start with exactly these bytes, so changing them makes
// existing journals unreadable.
constexpr std::string_view journal_header = "corvena journal 1\r\n";

// The whole text must be one unsigned number: "", "12x", "-1" and values too large for size_t are
// refused.
bool read_size(std::string_view text, std::size_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

}  // namespace

std::vector<Finding> findings_from_check_lines(std::string_view lines) {
    std::vector<Finding> findings;
    const std::string fixed_mark = gbk("已修正");
    while (!lines.empty()) {
        const std::size_t end = lines.find("\r\n");
        std::string_view line = lines.substr(0, end);
        lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 2);
        std::vector<std::string> fields;
        for (std::size_t tab; (tab = line.find('\t')) != std::string_view::npos;) {
            fields.emplace_back(line.substr(0, tab));
            line.remove_prefix(tab + 1);
        }
        fields.emplace_back(line);
        if (fields.size() < 3) continue;
        const bool fixed = fields.size() > 3 && fields[3] == fixed_mark;
        findings.push_back({fields[0], fields[1], fields[2], fixed});
    }
    return findings;
}

// Sizes count bytes, so row and findings may contain line breaks themselves. A 5-byte row without
// check text is "item 42 5 0", a line break and the row. num_iid must hold no space or line break,
// as the reader splits the line there.
std::string journal_record(const JournalEntry& entry) {
    const std::string check = check_file_text(entry.findings);
    return "item " + entry.num_iid + " " + std::to_string(entry.row.size()) + " " +
           std::to_string(check.size()) + "\r\n" + entry.row + check;
}

JournalRead read_journal(const std::string& path, std::vector<JournalEntry>& entries) {
    std::string bytes;
    if (const FileResult read = read_whole_file(path, bytes); !read) {
        const bool missing = read.error().kind == FileFailure::missing;
        return {missing ? JournalRead::Outcome::no_journal : JournalRead::Outcome::unreadable,
                read.error()};
    }
    std::string_view text(bytes);
    if (text.substr(0, journal_header.size()) != journal_header)
        return {JournalRead::Outcome::not_a_journal, {}};
    text.remove_prefix(journal_header.size());
    entries.clear();
    while (true) {
        const std::size_t line_end = text.find("\r\n");
        if (line_end == std::string_view::npos) break;
        const std::string_view line = text.substr(0, line_end);
        // "item NUM ROW CHECK"
        const std::size_t a = line.find(' '), b = line.find(' ', a + 1), c = line.find(' ', b + 1);
        std::size_t row_size = 0, check_size = 0;
        if (line.substr(0, a) != "item" || c == std::string_view::npos ||
            !read_size(line.substr(b + 1, c - b - 1), row_size) ||
            !read_size(line.substr(c + 1), check_size))
            break;
        const std::string_view rest = text.substr(line_end + 2);
        if (rest.size() < row_size || rest.size() - row_size < check_size) break;  // torn
        entries.push_back({std::string(line.substr(a + 1, b - a - 1)),
                           std::string(rest.substr(0, row_size)),
                           findings_from_check_lines(rest.substr(row_size, check_size))});
        text = rest.substr(row_size + check_size);
    }
    return {};
}

// A journal with just its header counts as empty, as does one whose size cannot be read. The
// content is not checked here.
bool journal_holds_items(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file_system_path(path), error);
    return !error && size > journal_header.size();
}

JournalRead scan_journal(const std::string& path,
                         const std::function<void(JournalPlace, std::vector<Finding>)>& each,
                         std::uint64_t& whole_size) {
    whole_size = 0;
    std::error_code error;
    const std::filesystem::path file = file_system_path(path);
    const std::uint64_t file_size = std::filesystem::file_size(file, error);
    if (error) {
        // The reader's own words for why, as read_journal gives them.
        std::string ignored;
        const FileResult read = read_whole_file(path, ignored);
        if (read) return {JournalRead::Outcome::unreadable, {FileFailure::other, 0, path}};
        const bool missing = read.error().kind == FileFailure::missing;
        return {missing ? JournalRead::Outcome::no_journal : JournalRead::Outcome::unreadable,
                read.error()};
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) return {JournalRead::Outcome::unreadable, {FileFailure::access_denied, 0, path}};
    std::string header(journal_header.size(), '\0');
    if (!in.read(header.data(), static_cast<std::streamsize>(header.size())) ||
        header != journal_header)
        return {JournalRead::Outcome::not_a_journal, {}};
    std::uint64_t at = journal_header.size();
    whole_size = at;
    std::string line, check;
    // Each record's line, then its row skipped over and its check lines read.
    while (std::getline(in, line) && !line.empty() && line.back() == '\r') {
        line.pop_back();
        const std::size_t a = line.find(' '), b = line.find(' ', a + 1), c = line.find(' ', b + 1);
        std::size_t row_size = 0, check_size = 0;
        const std::string_view view(line);
        if (view.substr(0, a) != "item" || c == std::string_view::npos ||
            !read_size(view.substr(b + 1, c - b - 1), row_size) ||
            !read_size(view.substr(c + 1), check_size))
            break;
        const std::uint64_t row_offset = at + line.size() + 2;
        if (file_size < row_offset || file_size - row_offset < row_size ||
            file_size - row_offset - row_size < check_size)
            break;  // torn
        check.resize(check_size);
        in.seekg(static_cast<std::streamoff>(row_offset + row_size));
        if (!in.read(check.data(), static_cast<std::streamsize>(check_size))) break;
        each({line.substr(a + 1, b - a - 1), row_offset, row_size},
             findings_from_check_lines(check));
        at = whole_size = row_offset + row_size + check_size;
    }
    return {};
}

FileResult JournalWriter::open(const std::string& path, const std::vector<JournalEntry>& kept) {
    close();
    std::vector<std::string> records{std::string(journal_header)};
    std::uint64_t size = 0;
    for (const JournalEntry& entry : kept)
        records.push_back(journal_record(entry));
    for (const std::string& record : records)
        size += record.size();
    if (FileResult written =
            replace_whole_file(path, std::vector<std::string_view>(records.begin(), records.end()));
        !written)
        return written;
    return continue_at(path, size);
}

FileResult JournalWriter::continue_at(const std::string& path, std::uint64_t whole_size) {
    close();
    std::error_code error;
    const std::filesystem::path file = file_system_path(path);
    if (std::filesystem::file_size(file, error) != whole_size || error) {
        std::filesystem::resize_file(file, whole_size, error);
        if (error) return FileError{file_failure_of(error.value()), error.value(), path};
    }
    std::lock_guard lock(mutex_);
    if (FileResult opened = file_.open(path); !opened) return opened;
    path_ = path;
    size_ = whole_size;
    broken_.reset();
    closing_ = false;
    dirty_ = false;
    syncer_ = std::thread([this] { sync_loop(); });
    return {};
}

FileResult JournalWriter::append(const JournalEntry& entry, std::uint64_t* row_offset) {
    const std::string record = journal_record(entry);
    std::lock_guard lock(mutex_);
    if (broken_) return *broken_;
    dirty_ = true;
    FileResult written = file_.write(record);
    if (!written) {
        // A part of the record may be there: it is cut off, so that the file
        // holds whole records only and the next one starts where this one
        // did. Where it cannot be cut, nothing more is appended after it.
        std::error_code error;
        std::filesystem::resize_file(file_system_path(path_), size_, error);
        if (error) broken_ = written.error();
        return written;
    }
    // The record's own line ends at its first line end: an item number has none.
    if (row_offset) *row_offset = size_ + record.find("\r\n") + 2;
    size_ += record.size();
    return written;
}

void JournalWriter::close() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    wake_.notify_all();
    // Joined without the mutex, since sync_loop needs it to see closing_ and finish.
    if (syncer_.joinable()) syncer_.join();
    std::lock_guard lock(mutex_);
    // Covers records appended after the thread's last sync.
    if (dirty_) file_.sync();
    dirty_ = false;
    file_.close();
}

void JournalWriter::sync_loop() {
    std::unique_lock lock(mutex_);
    while (!closing_) {
        // Wakes after a second, or at once when close sets closing_.
        wake_.wait_for(lock, std::chrono::seconds(1), [this] { return closing_; });
        if (!dirty_) continue;
        // Cleared before the sync, while locked: a record appended during the sync sets it again
        // and is covered next round. Clearing it afterwards would lose that mark.
        dirty_ = false;
        // Appends go on meanwhile: the file stays open until this thread has
        // been joined, and a sync beside a write is safe.
        lock.unlock();
        file_.sync();
        lock.lock();
    }
}

}  // namespace corvena
