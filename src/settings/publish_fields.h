// Which schema field takes which part of an item when it is published:
// "options/publish_fields.ini", section [FIELDS], one key per part. A key
// the file lacks (or leaves empty), and a missing file, keep the built-in
// id, which is what the sandbox's schemas use; a real shop's schema decides
// which ids exist.
#pragma once

#include <string>

namespace corvena {

struct PublishFieldIds {
    std::string title = "title";
    std::string outer_id = "outerId";
    std::string price = "price";
    std::string quantity = "quantity";
    std::string description = "description";  // html
    std::string main_images = "mainImages";   // multiInput
    std::string stuff_status = "stuffStatus";
    std::string category_properties = "catProp";  // complex: one sub-field per property
    std::string property_prefix = "p-";           // a property's sub-field: prefix + pid
    std::string skus = "sku";                     // multiComplex: one row per SKU
    std::string sku_price = "skuPrice";
    std::string sku_stock = "skuStock";
    std::string sku_outer_id = "skuOuterId";
    std::string delivery_template = "deliveryTemplate";
    std::string item_status = "itemStatus";  // "2" in the warehouse, "0" on sale
};

// "<program directory>/options/publish_fields.ini"
std::string publish_fields_file(const std::string& program_directory);

// The ids, from the file where it gives them (keys as the members above:
// title, outer_id, ..., item_status).
PublishFieldIds read_publish_field_ids(const std::string& program_directory);

}  // namespace corvena
