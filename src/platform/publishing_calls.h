// The gateway calls that publish into a shop, each a small function that
// returns what the platform answered or why not: categories, the publish and
// edit schemas, picture space, delivery templates, submit, edit, off the
// shelf, and the lookups that find an item whose submit got no reply.
// Texts are GBK.
#pragma once

#include <string>
#include <vector>

#include "platform/gateway_call.h"

namespace corvena {

struct ItemCategory {
    std::string cid;
    std::string parent_cid;
    std::string name;
    bool is_parent = false;  // not a leaf: nothing can be published in it
    bool frozen = false;     // a "freeze" feature: editing or publishing is barred
};

struct CategoriesReply {
    std::vector<ItemCategory> categories;
    GatewayError error;
};

// taobao.itemcats.get for the given category numbers.
CategoriesReply get_item_categories(const GatewayTarget& target,
                                    const std::vector<std::string>& cids);

struct SchemaTextReply {
    std::string schema;  // the <itemSchema> text, entities of the reply decoded
    GatewayError error;
};

// alibaba.item.publish.schema.get: the rules of a category in a market.
SchemaTextReply get_publish_schema(const GatewayTarget& target, const std::string& cat_id,
                                   const std::string& market = "taobao");
// alibaba.item.edit.schema.get: an item's schema with its present values.
SchemaTextReply get_edit_schema(const GatewayTarget& target, const std::string& item_id);

struct PictureReply {
    std::string picture_id;
    std::string picture_path;  // the picture's address in the shop's picture space
    GatewayError error;
};

// taobao.picture.upload: the bytes as the file part "img"; `title` carries
// its extension ("a.jpg"); category "0" is the default folder.
PictureReply upload_picture(const GatewayTarget& target, const std::string& bytes,
                            const std::string& title, const std::string& category_id = "0");

struct PictureCategoryReply {
    std::string category_id;
    GatewayError error;
};

// taobao.picture.category.add: a folder of the picture space.
PictureCategoryReply add_picture_category(const GatewayTarget& target, const std::string& name,
                                          const std::string& parent_id = "0");

struct DeliveryTemplate {
    std::string id;
    std::string name;
};

struct DeliveryTemplatesReply {
    std::vector<DeliveryTemplate> templates;
    GatewayError error;
};

// taobao.delivery.templates.get: the shop's freight templates.
DeliveryTemplatesReply get_delivery_templates(const GatewayTarget& target);

struct SubmitReply {
    std::string item_id;
    GatewayError error;
};

// alibaba.item.publish.submit: a filled schema (write_item_schema) as a new item.
SubmitReply submit_item(const GatewayTarget& target, const std::string& cat_id,
                        const std::string& schema, const std::string& market = "taobao");
// alibaba.item.edit.submit: the item's new values; `cat_id` only to move it.
SubmitReply submit_item_edit(const GatewayTarget& target, const std::string& item_id,
                             const std::string& schema, const std::string& cat_id = {});

// alibaba.item.operate.downshelf: the item off the shelf, into the warehouse.
GatewayError downshelf_item(const GatewayTarget& target, const std::string& item_id);

struct FoundItem {
    std::string num_iid;
    std::string title;
    std::string outer_id;
};

struct FoundItemsReply {
    std::vector<FoundItem> items;
    GatewayError error;
};

// taobao.items.custom.get: the shop's items of one outer id.
FoundItemsReply find_items_by_outer_id(const GatewayTarget& target, const std::string& outer_id);
// The shop's warehouse and on-sale items whose title is exactly this one.
FoundItemsReply find_items_by_title(const GatewayTarget& target, const std::string& title);

}  // namespace corvena
