/*
 * Maps the parts of a published item to schema field ids and lets an options file override the
 * built-in ones. The reader starts from a record holding the defaults, looks up each key of a
 * table in [FIELDS] and replaces just the members whose key has a value.
 */
#include "publish_fields.h"

#include "ini_file.h"
#include "program_directory.h"

namespace corvena {

std::string publish_fields_file(const std::string& program_directory) {
    return options_folder(program_directory) + "/publish_fields.ini";
}

PublishFieldIds read_publish_field_ids(const std::string& program_directory) {
    PublishFieldIds ids;
    const std::pair<const char*, std::string PublishFieldIds::*> keys[] = {
        {"title", &PublishFieldIds::title},
        {"outer_id", &PublishFieldIds::outer_id},
        {"price", &PublishFieldIds::price},
        {"quantity", &PublishFieldIds::quantity},
        {"description", &PublishFieldIds::description},
        {"main_images", &PublishFieldIds::main_images},
        {"stuff_status", &PublishFieldIds::stuff_status},
        {"category_properties", &PublishFieldIds::category_properties},
        {"property_prefix", &PublishFieldIds::property_prefix},
        {"skus", &PublishFieldIds::skus},
        {"sku_price", &PublishFieldIds::sku_price},
        {"sku_stock", &PublishFieldIds::sku_stock},
        {"sku_outer_id", &PublishFieldIds::sku_outer_id},
        {"delivery_template", &PublishFieldIds::delivery_template},
        {"item_status", &PublishFieldIds::item_status},
    };
    const std::string file = publish_fields_file(program_directory);
    for (const auto& [key, member] : keys) {
        std::string value = read_ini_value(file, "FIELDS", key);
        // An empty value is skipped so that the default survives: with only price=itemPrice in the
        // file, price becomes "itemPrice" and title stays "title".
        if (!value.empty()) ids.*member = std::move(value);
    }
    return ids;
}

}  // namespace corvena
