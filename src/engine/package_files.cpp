#include "package_files.h"

#include <filesystem>
#include <fstream>

#include "data_package.h"
#include "util/file_io.h"

namespace corvena {

namespace {

// Rows are gathered to this size before they reach the file.
constexpr std::size_t write_buffer_bytes = 1 << 20;
constexpr std::size_t read_buffer_bytes = 1 << 20;

bool file_exists(const std::string& gbk_path) {
    std::error_code ignored;
    return std::filesystem::is_regular_file(file_system_path(native_path(gbk_path)), ignored);
}

std::vector<std::string> files_in_form(const std::string& save_path, bool in_parts,
                                       int first_part = 1) {
    std::vector<std::string> files;
    if (!in_parts) {
        if (file_exists(save_path)) files.push_back(save_path);
        return files;
    }
    for (int part = first_part; file_exists(package_part_path(save_path, part)); ++part)
        files.push_back(package_part_path(save_path, part));
    return files;
}

// A file another job of this save path wrote: a data package by its header.
// A file of other text that only carries a part's name is not ours to remove.
bool is_package_file(const std::string& gbk_path) {
    PackageRowReader reader;
    return reader.open(native_path(gbk_path)) == PackageRowReader::Opened::package;
}

}  // namespace

std::string package_part_path(const std::string& save_path, int number) {
    const std::size_t separator = save_path.find_last_of("/\\");
    const std::size_t name_start = separator == std::string::npos ? 0 : separator + 1;
    // The name ends at its first dot, as the package's other files are named.
    std::size_t dot = save_path.find('.', name_start);
    if (dot == std::string::npos) dot = save_path.size();
    return save_path.substr(0, dot) + "-" + std::to_string(number) + save_path.substr(dot);
}

std::vector<std::string> existing_package_files(const std::string& save_path, int split) {
    std::vector<std::string> files = files_in_form(save_path, split > 0);
    if (files.empty()) files = files_in_form(save_path, split <= 0);
    return files;
}

PackageWriter::PackageWriter(std::string save_path, PackageLayout header_layout, int split)
    : save_path_(std::move(save_path)),
      header_(package_header(header_layout)),
      split_(split > 0 ? split : 0) {
    buffer_.reserve(write_buffer_bytes);
}

FileResult PackageWriter::start_file() {
    ++part_;
    rows_in_part_ = 0;
    if (FileResult flushed = flush(); !flushed) return flushed;
    file_paths_.push_back(
        native_path(split_ == 0 ? save_path_ : package_part_path(save_path_, part_)));
    files_.push_back(std::make_unique<ReplacementFile>());
    if (FileResult opened = files_.back()->open(file_paths_.back()); !opened)
        return failure_ = opened;
    buffer_ = header_;
    return {};
}

FileResult PackageWriter::flush() {
    if (buffer_.empty()) return {};
    FileResult written = files_.back()->write(buffer_);
    buffer_.clear();
    if (!written) failure_ = written;
    return written;
}

FileResult PackageWriter::put(std::string_view row) {
    if (!failure_) return failure_;
    if (part_ == 0) {
        if (FileResult started = start_file(); !started) return started;
    } else if (split_ > 0 && rows_in_part_ == split_) {
        if (FileResult started = start_file(); !started) return started;
    }
    buffer_ += row;
    ++rows_in_part_;
    if (buffer_.size() >= write_buffer_bytes) return flush();
    return {};
}

FileResult PackageWriter::finish() {
    if (!failure_) return failure_;
    // A package without rows is still its header lines, in its one file or first part.
    if (part_ == 0)
        if (FileResult started = start_file(); !started) return started;
    if (FileResult flushed = flush(); !flushed) return flushed;
    for (std::size_t i = 0; i < files_.size(); ++i) {
        if (FileResult committed = files_[i]->commit(); !committed) return failure_ = committed;
        remove_stale_temporaries(file_paths_[i]);  // left by a job killed while it wrote
    }
    std::vector<std::string> stale = files_in_form(save_path_, split_ == 0);
    if (split_ > 0)
        for (std::string& part : files_in_form(save_path_, true, part_ + 1))
            stale.push_back(std::move(part));
    std::error_code ignored;
    for (const std::string& file : stale)
        if (is_package_file(file))
            std::filesystem::remove(file_system_path(native_path(file)), ignored);
    return {};
}

struct PackageRowReader::Stream {
    std::ifstream in;
};

PackageRowReader::Opened PackageRowReader::open(const std::string& path, FileError* error) {
    stream_ = std::make_shared<Stream>();
    buffer_.clear();
    scanned_ = start_ = 0;
    quoted_ = at_end_ = failed_ = false;
    layout_ = PackageLayout::none;
    std::error_code status;
    const std::filesystem::path file = file_system_path(path);
    if (!std::filesystem::is_regular_file(file, status)) {
        // The reader's own words for why (a folder, a missing file, no rights).
        std::string ignored;
        const FileResult read = read_whole_file(path, ignored);
        if (error) *error = read ? FileError{FileFailure::in_the_way, 0, path} : read.error();
        return !read && read.error().kind == FileFailure::missing ? Opened::missing
                                                                  : Opened::unreadable;
    }
    stream_->in.open(file, std::ios::binary);
    if (!stream_->in) {
        if (error) *error = FileError{FileFailure::access_denied, 0, path};
        return Opened::unreadable;
    }
    // Enough bytes for the longer header; the 5.x header starts with its
    // version line, so it is tried first.
    const std::size_t longest = std::max(package_header(PackageLayout::v5).size(),
                                         package_header(PackageLayout::v4).size());
    while (buffer_.size() < longest && fill()) {
    }
    if (failed_) {
        if (error) *error = FileError{FileFailure::other, 0, path};
        return Opened::unreadable;
    }
    for (PackageLayout layout : {PackageLayout::v5, PackageLayout::v4}) {
        const std::string header = package_header(layout);
        if (std::string_view(buffer_).substr(0, header.size()) != header) continue;
        layout_ = layout;
        start_ = scanned_ = header.size();
        return Opened::package;
    }
    return Opened::not_a_package;
}

bool PackageRowReader::fill() {
    if (at_end_ || failed_) return false;
    // The rows already given make room first.
    buffer_.erase(0, start_);
    scanned_ -= start_;
    start_ = 0;
    const std::size_t had = buffer_.size();
    buffer_.resize(had + read_buffer_bytes);
    stream_->in.read(buffer_.data() + had, static_cast<std::streamsize>(read_buffer_bytes));
    const auto got = static_cast<std::size_t>(stream_->in.gcount());
    buffer_.resize(had + got);
    if (stream_->in.bad()) failed_ = true;
    if (!stream_->in) at_end_ = true;
    return got > 0;
}

bool PackageRowReader::next(std::string& row) {
    if (layout_ == PackageLayout::none) return false;
    while (true) {
        // GBK's second bytes are never a quote or a line end, so bytes can
        // be scanned one by one; the quote state runs on from row to row.
        for (; scanned_ < buffer_.size(); ++scanned_) {
            const char c = buffer_[scanned_];
            if (c == '"') quoted_ = !quoted_;
            if (!quoted_ && c == '\n' && scanned_ > 0 && buffer_[scanned_ - 1] == '\r') {
                row.assign(buffer_, start_, scanned_ + 1 - start_);
                start_ = ++scanned_;
                return true;
            }
        }
        if (fill()) continue;
        if (failed_ || start_ == buffer_.size()) return false;
        // A last row without its line end gets one.
        row.assign(buffer_, start_);
        row += "\r\n";
        start_ = scanned_ = buffer_.size();
        return true;
    }
}

}  // namespace corvena
