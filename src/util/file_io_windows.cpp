// The Windows versions of the file-system edge of file_io.h: native paths
// are UTF-8 and reach the system as wide characters.
#include <windows.h>

#include <vector>

#include "file_io.h"
#include "temporary_name.h"
#include "wide_text.h"
#include "write_fault.h"

namespace corvena {

namespace {

struct FileHandle {
    HANDLE handle;
    explicit FileHandle(HANDLE h) : handle(h) {}
    ~FileHandle() {
        if (valid()) ::CloseHandle(handle);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    bool valid() const { return handle != INVALID_HANDLE_VALUE; }
    bool close() {
        const bool ok = ::CloseHandle(handle) != 0;
        handle = INVALID_HANDLE_VALUE;
        return ok;
    }
};

// `path` names the file the bytes are for, for a planted write fault.
bool write_all(HANDLE file, std::string_view bytes, std::string_view path) {
    const std::size_t allowed = WriteFault::bytes_allowed(path, bytes.size());
    std::size_t written = 0;
    while (written < allowed) {
        const std::size_t left = allowed - written;
        const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD n = 0;
        if (!::WriteFile(file, bytes.data() + written, chunk, &n, nullptr) || n == 0) return false;
        written += n;
    }
    return allowed == bytes.size();
}

// Creates a new file whose name is `stem` and six characters; only this
// process may open it while it is open.
HANDLE create_unique(const std::wstring& stem, std::wstring& name, DWORD flags) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name.assign(stem).append(sys::utf8_to_wide(temporary_suffix()));
        const HANDLE file = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL | flags, nullptr);
        if (file != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS) return file;
    }
    return INVALID_HANDLE_VALUE;
}

}  // namespace

bool read_whole_file(const std::string& path, std::string& bytes) {
    FileHandle file(::CreateFileW(sys::utf8_to_wide(path).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return false;
    std::string data;
    std::vector<char> buffer(65536);
    while (true) {
        DWORD n = 0;
        if (!::ReadFile(file.handle, buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr))
            return false;
        if (n == 0) break;
        data.append(buffer.data(), n);
    }
    bytes = std::move(data);
    return true;
}

bool replace_whole_file(const std::string& path, const std::vector<std::string_view>& pieces) {
    const std::wstring target = sys::utf8_to_wide(path);
    std::wstring temp_name;
    FileHandle file(create_unique(target + L".tmp-", temp_name, 0));
    if (!file.valid()) return false;
    bool ok = true;
    for (std::string_view piece : pieces)
        ok = ok && write_all(file.handle, piece, path);
    ok = ok && ::FlushFileBuffers(file.handle) != 0;
    ok = file.close() && ok;
    // The rename reaches the disk before the call returns, as fsync and
    // rename do together on POSIX systems.
    if (ok)
        ok = WriteFault::rename_allowed(path) &&
             ::MoveFileExW(temp_name.c_str(), target.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (!ok) ::DeleteFileW(temp_name.c_str());
    return ok;
}

bool replace_private_file(const std::string& path, std::string_view bytes) {
    return replace_whole_file(path, {bytes});
}

bool write_whole_file(const std::string& path, std::string_view bytes) {
    const std::wstring target = sys::utf8_to_wide(path);
    std::wstring temp_name;
    FileHandle file(create_unique(target + L".tmp-", temp_name, 0));
    if (!file.valid()) return false;
    bool ok = write_all(file.handle, bytes, path);
    ok = file.close() && ok;
    if (ok)
        ok = WriteFault::rename_allowed(path) &&
             ::MoveFileExW(temp_name.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
    if (!ok) ::DeleteFileW(temp_name.c_str());
    return ok;
}

bool make_private_file(const std::string& path) {
    FileHandle file(::CreateFileW(sys::utf8_to_wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.valid() && file.close();
}

bool make_folder(const std::string& path) {
    const std::wstring wide = sys::utf8_to_wide(path);
    if (::CreateDirectoryW(wide.c_str(), nullptr)) return true;
    if (::GetLastError() != ERROR_ALREADY_EXISTS) return false;
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool folder_accepts_files(const std::string& folder) {
    std::wstring stem = sys::utf8_to_wide(folder);
    if (!stem.empty() && stem.back() != L'/' && stem.back() != L'\\') stem += L'\\';
    stem += L".corvena-probe-";
    std::wstring name;
    FileHandle file(create_unique(stem, name, FILE_FLAG_DELETE_ON_CLOSE));
    return file.valid();
}

std::filesystem::path file_system_path(const std::string& path) {
    return std::filesystem::path(sys::utf8_to_wide(path));
}

std::string native_string(const std::filesystem::path& path) {
    return sys::wide_to_utf8(path.native());
}

}  // namespace corvena
