// The INI reader with the profile rules: any text, any section and key. The
// text is read in memory; reading the file around it is plain file input.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "settings/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const char* section : {"DL_PIC", "REPLACE", "SAVE", "hosts", ""})
        for (const char* key : {"download", "fall", "to3", "type", "item_host", ""})
            (void)corvena::ini_value_in_text(text, section, key);
    return 0;
}
