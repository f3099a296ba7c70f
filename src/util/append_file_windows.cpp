/*
 * Appends through a Windows file handle, where null in handle_ means closed and makes write() and
 * sync() fail.
 */
#include <windows.h>

#include "append_file.h"
#include "wide_text.h"
#include "write_fault.h"

namespace corvena {

bool AppendFile::open(const std::string& path) {
    close();
    // FILE_APPEND_DATA without general write access makes the system put each write at the end of
    // the file.
    HANDLE h = ::CreateFileW(sys::utf8_to_wide(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ,
                             nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // CreateFileW reports failure with a value that is not null, so it must never reach handle_.
    if (h == INVALID_HANDLE_VALUE) return false;
    handle_ = h;
    path_ = path;
    return true;
}

bool AppendFile::is_open() const {
    return handle_ != nullptr;
}

bool AppendFile::write(std::string_view bytes) {
    if (!handle_) return false;
    const std::size_t allowed = WriteFault::bytes_allowed(path_, bytes.size());
    std::string_view left = bytes.substr(0, allowed);
    while (!left.empty()) {
        DWORD written = 0;
        // WriteFile takes a 32-bit count, so long input goes in pieces: 2.5 GiB is written as 1, 1
        // and 0.5 GiB.
        const DWORD chunk = left.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left.size());
        if (!::WriteFile(static_cast<HANDLE>(handle_), left.data(), chunk, &written, nullptr) ||
            written == 0)
            return false;
        left.remove_prefix(written);
    }
    return allowed == bytes.size();
}

bool AppendFile::sync() {
    return handle_ && ::FlushFileBuffers(static_cast<HANDLE>(handle_));
}

void AppendFile::close() {
    if (!handle_) return;
    ::CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
}

}  // namespace corvena
