// The XML document: load anything, then the path queries of the item reply
// and of the credential document.
#include <cstddef>
#include <cstdint>
#include <string>

#include "util/xml_document.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    corvena::XmlDocument document;
    document.load(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const char* path : {"@1/msg", "item_get_response/item/title",
                             "item_get_response/item/desc", "item_get_response/item/location/city",
                             "item_get_response/item/skus/@2/price", "@#3", "a/b/@9/c"})
        (void)document.text_at(path);
    (void)document.child_count_at("item_get_response/item/skus");
    const int children = document.child_count_at("@1");
    std::string value;
    for (int i = 1; i <= children && i <= 64; ++i)
        document.attribute_at("@1/@" + std::to_string(i), "appkey", value);
    (void)document.to_text();
    return 0;
}
