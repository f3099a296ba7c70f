// The Windows versions of the file-system edge of file_io.h: native paths
// are UTF-8 and reach the system as wide characters.
#include <windows.h>

#include <vector>

#include "file_io.h"
#include "temporary_name.h"
#include "wide_text.h"
#include "write_fault.h"

namespace corvena {

FileFailure file_failure_of(int system_error) {
    switch (static_cast<DWORD>(system_error)) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_BAD_NETPATH:
            return FileFailure::missing;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return FileFailure::access_denied;
        case ERROR_DIRECTORY:
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS:
            return FileFailure::in_the_way;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return FileFailure::disk_full;
        default:
            return FileFailure::other;
    }
}

namespace {

FileError error_of(const std::string& path, DWORD system_error) {
    const int number = static_cast<int>(system_error);
    return {file_failure_of(number), number, path};
}

FileError last_error_of(const std::string& path) {
    return error_of(path, ::GetLastError());
}

// Owns one handle and closes it at scope exit, so early returns leak nothing. Copying is deleted
// because two owners would close the same handle twice.
struct FileHandle {
    HANDLE handle;
    explicit FileHandle(HANDLE h) : handle(h) {}
    ~FileHandle() {
        if (valid()) ::CloseHandle(handle);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    bool valid() const { return handle != INVALID_HANDLE_VALUE; }
    // Closes early so that the caller learns of a failure and can then rename or delete the file.
    // The handle must be valid; it is marked invalid afterwards to keep the destructor from
    // closing it again.
    bool close() {
        const bool ok = ::CloseHandle(handle) != 0;
        handle = INVALID_HANDLE_VALUE;
        return ok;
    }
};

// `path` names the file the bytes are for, for a planted write fault, which
// fails as a full disk does. 0, or the system's error of the failure.
DWORD write_all(HANDLE file, std::string_view bytes, std::string_view path) {
    const std::size_t allowed = WriteFault::bytes_allowed(path, bytes.size());
    std::size_t written = 0;
    while (written < allowed) {
        const std::size_t left = allowed - written;
        const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD n = 0;
        if (!::WriteFile(file, bytes.data() + written, chunk, &n, nullptr)) return ::GetLastError();
        if (n == 0) return ERROR_DISK_FULL;
        written += n;
    }
    return allowed == bytes.size() ? 0 : ERROR_DISK_FULL;
}

// Finishes a whole-file write: closes the temporary file, renames it over
// `path` and removes it when anything failed. `failure` is the error so far.
FileResult finish_replace(FileHandle& file, const std::wstring& temp_name,
                          const std::wstring& target, const std::string& path, DWORD failure,
                          DWORD move_flags) {
    if (!file.close() && failure == 0) failure = ::GetLastError();
    // A planted refusal of the rename fails as a folder without write rights does.
    if (failure == 0 && !WriteFault::rename_allowed(path)) failure = ERROR_ACCESS_DENIED;
    if (failure == 0 && !::MoveFileExW(temp_name.c_str(), target.c_str(), move_flags))
        failure = ::GetLastError();
    if (failure == 0) return {};
    ::DeleteFileW(temp_name.c_str());
    return error_of(path, failure);
}

// Creates a new file whose name is `stem` and six characters; only this
// process may open it while it is open.
HANDLE create_unique(const std::wstring& stem, std::wstring& name, DWORD flags) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        // assign starts again from the stem, so a retry does not append a second suffix to the
        // first.
        name.assign(stem).append(sys::utf8_to_wide(temporary_suffix()));
        const HANDLE file = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL | flags, nullptr);
        // Only a name already taken is worth another try; a missing folder or denied access would
        // fail the same way each time.
        if (file != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS) return file;
    }
    return INVALID_HANDLE_VALUE;
}

}  // namespace

FileResult read_whole_file(const std::string& path, std::string& bytes) {
    FileHandle file(::CreateFileW(sys::utf8_to_wide(path).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return last_error_of(path);
    std::string data;
    std::vector<char> buffer(65536);
    while (true) {
        DWORD n = 0;
        if (!::ReadFile(file.handle, buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr))
            return last_error_of(path);
        if (n == 0) break;
        data.append(buffer.data(), n);
    }
    bytes = std::move(data);
    return {};
}

FileResult replace_whole_file(const std::string& path,
                              const std::vector<std::string_view>& pieces) {
    const std::wstring target = sys::utf8_to_wide(path);
    std::wstring temp_name;
    FileHandle file(create_unique(target + L".tmp-", temp_name, 0));
    if (!file.valid()) return last_error_of(path);
    DWORD failure = 0;
    for (std::string_view piece : pieces)
        if (failure == 0) failure = write_all(file.handle, piece, path);
    if (failure == 0 && !::FlushFileBuffers(file.handle)) failure = ::GetLastError();
    // The rename reaches the disk before the call returns, as fsync and
    // rename do together on POSIX systems.
    return finish_replace(file, temp_name, target, path, failure,
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

FileResult replace_private_file(const std::string& path, std::string_view bytes) {
    return replace_whole_file(path, {bytes});
}

FileResult write_whole_file(const std::string& path, std::string_view bytes) {
    const std::wstring target = sys::utf8_to_wide(path);
    std::wstring temp_name;
    FileHandle file(create_unique(target + L".tmp-", temp_name, 0));
    if (!file.valid()) return last_error_of(path);
    return finish_replace(file, temp_name, target, path, write_all(file.handle, bytes, path),
                          MOVEFILE_REPLACE_EXISTING);
}

bool make_private_file(const std::string& path) {
    FileHandle file(::CreateFileW(sys::utf8_to_wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.valid() && file.close();
}

FileResult make_folder(const std::string& path) {
    const std::wstring wide = sys::utf8_to_wide(path);
    if (::CreateDirectoryW(wide.c_str(), nullptr)) return {};
    const DWORD failure = ::GetLastError();
    if (failure == ERROR_ALREADY_EXISTS) {
        const DWORD attributes = ::GetFileAttributesW(wide.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return {};
    }
    return error_of(path, failure);
}

FileResult folder_accepts_files(const std::string& folder) {
    std::wstring stem = sys::utf8_to_wide(folder);
    if (!stem.empty() && stem.back() != L'/' && stem.back() != L'\\') stem += L'\\';
    stem += L".corvena-probe-";
    std::wstring name;
    FileHandle file(create_unique(stem, name, FILE_FLAG_DELETE_ON_CLOSE));
    if (!file.valid()) return last_error_of(folder);
    return {};
}

std::filesystem::path file_system_path(const std::string& path) {
    return std::filesystem::path(sys::utf8_to_wide(path));
}

std::string native_string(const std::filesystem::path& path) {
    // native() is the wide form as stored; string() would pass through the system's code page.
    return sys::wide_to_utf8(path.native());
}

}  // namespace corvena
