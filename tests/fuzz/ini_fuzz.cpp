// The INI reader with the profile rules: any file, any section and key.
// The file lives in shared memory, so that each run is cheap.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "settings/ini_file.h"
#include "util/file_io.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string file = "/dev/shm/corvena-ini-fuzz-" + std::to_string(::getpid()) + ".ini";
    corvena::write_whole_file(file, std::string_view(reinterpret_cast<const char*>(data), size));
    for (const char* section : {"DL_PIC", "REPLACE", "SAVE", "hosts", ""})
        for (const char* key : {"download", "fall", "to3", "type", "item_host", ""})
            (void)corvena::read_ini_value(file, section, key);
    return 0;
}
