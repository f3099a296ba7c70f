// Where a copy job puts its data package: the save path (the package file),
// and derived from it the package directory, the base name and the package
// folder that holds the pictures. Safe from any thread.
#pragma once

#include <mutex>
#include <string>

namespace corvena {

#ifdef _WIN32
inline constexpr char path_separator = '\\';
// Windows takes "/" between folders too.
inline constexpr const char* path_separators = "\\/";
#else
inline constexpr char path_separator = '/';
inline constexpr const char* path_separators = "/";
#endif

class PackageLocation {
  public:
    // The package directory is the path up to and including its last
    // separator; the base name the rest up to its first "." (/shop/items.csv
    // gives /shop/ and items).
    void set_save_path(const std::string& path);

    std::string save_path() const;
    std::string package_directory() const;
    std::string base_name() const;
    // Package directory followed by the base name.
    std::string package_folder() const;

  private:
    mutable std::mutex mutex_;
    std::string save_path_;  // guarded by mutex_, with the two below
    std::string directory_;
    std::string base_name_;
};

}  // namespace corvena
