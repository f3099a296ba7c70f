// An item's parts put into a category's schema: each part goes to the field
// the field ids name (settings/publish_fields.h). Ids are looked up in the
// schema, never taken as present: a part whose field the schema lacks is
// left out and named in `skipped`. Pure: the schema in, the filled schema out.
#pragma once

#include <string>
#include <vector>

#include "platform/item_schema.h"
#include "settings/publish_fields.h"

namespace corvena {

// A property value: by the platform's value id, or the owner's own words
// when `vid` is empty (sent as <value inputValue="...">); both: the value
// by its id under the owner's name for it (an alias, inputValue as well).
struct ItemPropertyValue {
    std::string pid;
    std::string vid;
    std::string custom_text;  // GBK
};

struct PublishSku {
    std::vector<ItemPropertyValue> sale_properties;
    std::string price;
    std::string quantity;
    std::string outer_id;
};

// What an item gives its schema. Texts are GBK and plain (no entities).
// Empty parts leave their fields as the schema has them.
struct PublishItemParts {
    std::string title;
    std::string outer_id;
    std::string price;
    std::string quantity;
    std::string description;               // html, picture addresses already the shop's own
    std::vector<std::string> main_images;  // addresses in the shop's picture space
    std::string stuff_status;              // "5" new, ... as the schema's options say
    std::vector<ItemPropertyValue> category_properties;
    std::vector<PublishSku> skus;
    std::string delivery_template;  // the template's id
    std::string item_status;        // "2" into the warehouse, "0" on sale
};

// The platform takes at most this many main pictures.
inline constexpr std::size_t max_main_images = 5;

struct FilledSchema {
    ItemSchema schema;
    // GBK, one per part left out: the field id it would go to ("sku/skuOuterId",
    // "catProp/p-1627207"), and main pictures past the fifth.
    std::vector<std::string> skipped;
};

FilledSchema fill_item_schema(ItemSchema schema, const PublishItemParts& parts,
                              const PublishFieldIds& ids);

}  // namespace corvena
