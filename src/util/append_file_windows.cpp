#include <windows.h>

#include "append_file.h"
#include "wide_text.h"
#include "write_fault.h"

namespace corvena {

namespace {

FileError error_of(const std::string& path, DWORD system_error) {
    const int number = static_cast<int>(system_error);
    return {file_failure_of(number), number, path};
}

}  // namespace

FileResult AppendFile::open(const std::string& path) {
    close();
    // Shared for writing too: a record that went down only in part is cut
    // off through another handle (std::filesystem::resize_file), which a
    // read-only share would refuse, leaving every later record unwritten.
    HANDLE h = ::CreateFileW(sys::utf8_to_wide(path).c_str(), FILE_APPEND_DATA,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return error_of(path, ::GetLastError());
    handle_ = h;
    path_ = path;
    return {};
}

bool AppendFile::is_open() const {
    return handle_ != nullptr;
}

FileResult AppendFile::write(std::string_view bytes) {
    if (!handle_) return error_of(path_, ERROR_INVALID_HANDLE);
    const std::size_t allowed = WriteFault::bytes_allowed(path_, bytes.size());
    std::string_view left = bytes.substr(0, allowed);
    while (!left.empty()) {
        DWORD written = 0;
        const DWORD chunk = left.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left.size());
        if (!::WriteFile(static_cast<HANDLE>(handle_), left.data(), chunk, &written, nullptr))
            return error_of(path_, ::GetLastError());
        if (written == 0) return error_of(path_, ERROR_DISK_FULL);
        left.remove_prefix(written);
    }
    if (allowed != bytes.size()) return error_of(path_, ERROR_DISK_FULL);
    return {};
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
