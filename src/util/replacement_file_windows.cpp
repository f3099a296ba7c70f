// The Windows side of replacement_file.h: native paths are UTF-8 and reach
// the system as wide characters.
#include <windows.h>

#include "replacement_file.h"
#include "temporary_name.h"
#include "wide_text.h"
#include "write_fault.h"

namespace corvena {

namespace {

// Collects the data in a temporary file through a Win32 handle and moves it over the target once
// it is flushed. A null handle_ means that no file is open, and a non-empty temp_name_ that one
// remains to be deleted. The first failure is kept in failure_, which tests true while there is
// none, and stops later writes until the next open. A failed commit ends in abandon, which removes
// the temporary file.
FileError error_of(const std::string& path, DWORD system_error) {
    const int number = static_cast<int>(system_error);
    return {file_failure_of(number), number, path};
}

}  // namespace

FileResult ReplacementFile::open(const std::string& path) {
    abandon();
    path_ = path;
    failure_ = {};
    // Starting with this error lets the loop begin; afterwards only a name already taken leads to
    // another try.
    DWORD error = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < 100 && error == ERROR_FILE_EXISTS; ++attempt) {
        std::string name = path + ".tmp-" + temporary_suffix();
        // CREATE_NEW refuses an existing file, and share mode 0 keeps others from opening this one
        // while it is written.
        const HANDLE file = ::CreateFileW(sys::utf8_to_wide(name).c_str(), GENERIC_WRITE, 0,
                                          nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            handle_ = file;
            temp_name_ = std::move(name);
            return {};
        }
        error = ::GetLastError();
    }
    failure_ = error_of(path, error);
    return failure_;
}

FileResult ReplacementFile::write(std::string_view bytes) {
    if (!failure_) return failure_;
    if (handle_ == nullptr) return failure_ = error_of(path_, ERROR_INVALID_HANDLE);
    const std::size_t allowed = WriteFault::bytes_allowed(path_, bytes.size());
    std::size_t written = 0;
    while (written < allowed) {
        const std::size_t left = allowed - written;
        // WriteFile takes a 32-bit length, so large data goes in pieces of at most 1 GiB: 2.5 GiB
        // takes calls of 1, 1 and 0.5 when each writes in full.
        const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD n = 0;
        if (!::WriteFile(handle_, bytes.data() + written, chunk, &n, nullptr))
            return failure_ = error_of(path_, ::GetLastError());
        if (n == 0) break;
        written += n;
    }
    // Covers both a planted limit and a write that made no progress.
    if (written != bytes.size()) return failure_ = error_of(path_, ERROR_DISK_FULL);
    return {};
}

FileResult ReplacementFile::commit() {
    // Without an open file, also after a successful commit, there is nothing to commit.
    if (failure_ && handle_ == nullptr) failure_ = error_of(path_, ERROR_INVALID_HANDLE);
    if (failure_) {
        DWORD failure = 0;
        // Flushed before the move, so that the target's name does not come to stand for data not
        // yet on the disk.
        if (!::FlushFileBuffers(handle_)) failure = ::GetLastError();
        // The handle must be closed before the move, since it shares the file with nobody and
        // would block the renaming. An earlier flush error is kept over one from closing.
        if (!::CloseHandle(handle_) && failure == 0) failure = ::GetLastError();
        handle_ = nullptr;
        // A planted refusal of the rename fails as a folder without write rights does.
        if (failure == 0 && !WriteFault::rename_allowed(path_)) failure = ERROR_ACCESS_DENIED;
        // Without the replace flag an existing target would make the move fail; write-through
        // waits until the move has reached the disk.
        if (failure == 0 &&
            !::MoveFileExW(sys::utf8_to_wide(temp_name_).c_str(), sys::utf8_to_wide(path_).c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            failure = ::GetLastError();
        if (failure == 0) {
            // The temporary name is gone after the move, so the destructor must find nothing to
            // delete.
            temp_name_.clear();
            return {};
        }
        failure_ = error_of(path_, failure);
    }
    abandon();
    return failure_;
}

void ReplacementFile::abandon() {
    // Closed first, because a file opened without delete sharing cannot be deleted while the
    // handle is open.
    if (handle_ != nullptr) ::CloseHandle(handle_);
    handle_ = nullptr;
    if (!temp_name_.empty()) ::DeleteFileW(sys::utf8_to_wide(temp_name_).c_str());
    temp_name_.clear();
}

}  // namespace corvena
