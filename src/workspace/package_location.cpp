/*
 * Splits the save path once, when it is set; the getters copy the parts out under the same lock,
 * but two calls in a row may see different paths.
 */
#include "package_location.h"

namespace corvena {

void PackageLocation::set_save_path(const std::string& path) {
    const std::size_t last = path.rfind(path_separator);
    // A bare "items.csv" has no separator: the directory is empty and the name starts at 0.
    const std::size_t name_start = last == std::string::npos ? 0 : last + 1;
    std::string name = path.substr(name_start);
    // Without a dot, find gives npos and the name stays whole.
    name = name.substr(0, name.find('.'));
    std::lock_guard lock(mutex_);
    save_path_ = path;
    directory_ = path.substr(0, name_start);
    base_name_ = std::move(name);
}

std::string PackageLocation::save_path() const {
    std::lock_guard lock(mutex_);
    return save_path_;
}

std::string PackageLocation::package_directory() const {
    std::lock_guard lock(mutex_);
    return directory_;
}

std::string PackageLocation::base_name() const {
    std::lock_guard lock(mutex_);
    return base_name_;
}

std::string PackageLocation::package_folder() const {
    std::lock_guard lock(mutex_);
    return directory_ + base_name_;
}

}  // namespace corvena
