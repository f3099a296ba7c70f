// One list page through the list area and the four page templates.
#include <cstddef>
#include <cstdint>

#include "collect/list_reader.h"
#include "collect/page_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static corvena::ListTemplates templates;
    const std::string page =
        corvena::page_text(std::string_view(reinterpret_cast<const char*>(data), size));
    templates.read_rows(corvena::list_area(page), "item.example", [](corvena::ItemRow row) {
        if (row[corvena::column_id].empty()) __builtin_trap();  // rows always carry a number
    });
    (void)corvena::page_text_between(page, "id=", "&");
    (void)corvena::text_after_last(page, "/");
    return 0;
}
