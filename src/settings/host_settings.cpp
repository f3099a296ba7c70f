/*
 * Loads and saves the program's outside addresses in one ini section. A single table pairs each
 * key with its field, and both directions walk it, so a setting added there is read and written
 * alike. Loading starts from the built-in defaults and replaces only what the file gives.
 */
#include "host_settings.h"

#include <array>
#include <filesystem>
#include <utility>

#include "ini_file.h"
#include "program_directory.h"
#include "util/file_io.h"
#include "util/system.h"

namespace corvena {
namespace {

constexpr std::string_view section = "hosts";

// The file's keys beside the fields they set.
std::array<std::pair<std::string_view, std::string HostSettings::*>, 12> keys() {
    // The array's size must equal the number of rows: with fewer rows, the spare elements would
    // hold an empty key and a null member pointer, which the loops would then use.
    return {{{"item_host", &HostSettings::item_host},
             {"tmall_host", &HostSettings::tmall_host},
             {"gateway_host", &HostSettings::gateway_host},
             {"service_base", &HostSettings::service_base},
             {"news_page", &HostSettings::news_page},
             {"help_page", &HostSettings::help_page},
             {"sample_shop", &HostSettings::sample_shop},
             {"ca_file", &HostSettings::ca_file},
             {"oauth_host", &HostSettings::oauth_host},
             {"oauth_redirect", &HostSettings::oauth_redirect},
             {"oauth_app_key", &HostSettings::oauth_app_key},
             {"browser", &HostSettings::browser}}};
}

}  // namespace

std::string host_settings_file(const std::string& program_directory) {
    return options_folder(program_directory) + "/hosts.ini";
}

HostSettings load_host_settings(const std::string& program_directory) {
    HostSettings hosts;
    const std::string file = host_settings_file(program_directory);
    for (const auto& [key, field] : keys()) {
        std::string value = read_ini_value(file, section, key);
        // An empty value counts as not set, so an item_host saved as empty loads again as
        // "item.taobao.com".
        if (!value.empty()) hosts.*field = std::move(value);
    }
    // A relative CA file lies below the program directory, wherever the
    // program was started from.
    if (!hosts.ca_file.empty() && !sys::is_absolute_path(hosts.ca_file))
        hosts.ca_file = program_directory + "/" + hosts.ca_file;
    return hosts;
}

bool save_host_settings(const std::string& program_directory, const HostSettings& hosts) {
    // With an error_code, a folder that cannot be made does not throw; the result returned is that
    // of the write below.
    std::error_code error;
    std::filesystem::create_directories(file_system_path(options_folder(program_directory)), error);
    const std::string file = host_settings_file(program_directory);
    std::vector<IniEntry> entries;
    for (const auto& [key, field] : keys())
        entries.push_back({std::string(section), std::string(key), hosts.*field});
    return write_ini_values(file, entries).ok();
}

}  // namespace corvena
