// A fresh folder under the system's temporary directory, removed afterwards.
#pragma once

#include <filesystem>
#include <string>

#include "util/file_io.h"
#include "util/system.h"

namespace corvena::test {

class TempFolder {
  public:
    TempFolder() {
        // The returned path is the one to keep, since the argument is only the beginning of the
        // folder's name.
        path_ = sys::make_unique_folder(
            native_string(std::filesystem::temp_directory_path() / "corvena-test-"));
    }
    ~TempFolder() {
        // With an error code, remove_all reports a failed removal without throwing out of the
        // destructor.
        std::error_code error;
        std::filesystem::remove_all(file_system_path(path_), error);
    }
    // A copy's destructor would delete the folder while the other object still uses it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

}  // namespace corvena::test
