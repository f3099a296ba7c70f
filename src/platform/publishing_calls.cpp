#include "publishing_calls.h"

#include "platform/shop_listing.h"
#include "util/gbk_text.h"
#include "util/picture_naming.h"
#include "util/xml_text.h"

namespace corvena {
namespace {

// "a/@2/b" paths over the children of a list element.
template <typename Visit>
void for_each_child(const XmlDocument& d, const std::string& list, Visit&& visit) {
    const int count = d.child_count_at(list);
    for (int i = 1; i <= count; ++i)
        visit(list + "/@" + std::to_string(i) + "/");
}

std::string text(const GatewayReply& reply, const std::string& method, const std::string& path) {
    return plain_text_at(reply.document, reply_root(method) + "/" + path);
}

SchemaTextReply schema_of(const GatewayReply& reply, const std::string& method) {
    SchemaTextReply out{{}, reply.error};
    if (!reply.ok()) return out;
    // The schema is a string: escaped text, or a CDATA section left as it is.
    const std::string raw = reply.document.text_at(reply_root(method) + "/result");
    out.schema = raw.starts_with("<") ? raw : decode_xml_entities(raw);
    if (out.schema.empty()) {
        out.error.kind = GatewayError::Kind::unreadable;
        out.error.msg = gbk("没有 result");
    }
    return out;
}

SubmitReply submitted(const GatewayReply& reply, const std::string& method) {
    SubmitReply out{text(reply, method, "item_id"), reply.error};
    if (out.error.ok() && out.item_id.empty()) {
        // Answered without the item's number: whether it was made is unknown.
        out.error.kind = GatewayError::Kind::unreadable;
        out.error.msg = gbk("没有 item_id");
    }
    return out;
}

}  // namespace

CategoriesReply get_item_categories(const GatewayTarget& target,
                                    const std::vector<std::string>& cids) {
    std::string list;
    for (const std::string& cid : cids)
        list += (list.empty() ? "" : ",") + cid;
    const std::string method = "taobao.itemcats.get";
    const GatewayReply reply = call_method(
        target, method, {{"cids", list}, {"fields", "cid,parent_cid,name,is_parent,features"}});
    CategoriesReply out{{}, reply.error};
    if (!reply.ok()) return out;
    const XmlDocument& d = reply.document;
    for_each_child(d, reply_root(method) + "/item_cats", [&](const std::string& at) {
        ItemCategory c{plain_text_at(d, at + "cid"), plain_text_at(d, at + "parent_cid"),
                       plain_text_at(d, at + "name"), plain_text_at(d, at + "is_parent") == "true",
                       false};
        for_each_child(d, at + "features", [&](const std::string& feature) {
            c.frozen = c.frozen || plain_text_at(d, feature + "attr_key") == "freeze";
        });
        out.categories.push_back(std::move(c));
    });
    return out;
}

SchemaTextReply get_publish_schema(const GatewayTarget& target, const std::string& cat_id,
                                   const std::string& market) {
    const std::string method = "alibaba.item.publish.schema.get";
    return schema_of(call_method(target, method, {{"cat_id", cat_id}, {"market", market}}), method);
}

SchemaTextReply get_edit_schema(const GatewayTarget& target, const std::string& item_id) {
    const std::string method = "alibaba.item.edit.schema.get";
    return schema_of(call_method(target, method, {{"item_id", item_id}}), method);
}

PictureReply upload_picture(const GatewayTarget& target, const std::string& bytes,
                            const std::string& title, const std::string& category_id) {
    const std::string method = "taobao.picture.upload";
    const std::string type = picture_type(bytes);
    const std::string content_type = type == "jpg"   ? "image/jpeg"
                                     : type == "png" ? "image/png"
                                     : type == "gif" ? "image/gif"
                                                     : "application/octet-stream";
    GatewayReply reply = call_gateway_with_file(
        target, method, {{"image_input_title", title}, {"picture_category_id", category_id}},
        {"img", gbk_to_utf8(title), content_type, bytes});
    if (reply.ok() && reply.document.root_name() != reply_root(method)) {
        reply.error.kind = GatewayError::Kind::unreadable;
        reply.error.msg = reply.document.root_name();
    }
    PictureReply out{text(reply, method, "picture/picture_id"),
                     text(reply, method, "picture/picture_path"), reply.error};
    if (out.error.ok() && out.picture_path.empty()) {
        out.error.kind = GatewayError::Kind::unreadable;
        out.error.msg = gbk("没有 picture_path");
    }
    return out;
}

PictureCategoryReply add_picture_category(const GatewayTarget& target, const std::string& name,
                                          const std::string& parent_id) {
    const std::string method = "taobao.picture.category.add";
    const GatewayReply reply =
        call_method(target, method, {{"picture_category_name", name}, {"parent_id", parent_id}});
    PictureCategoryReply out{text(reply, method, "picture_category/picture_category_id"),
                             reply.error};
    if (out.error.ok() && out.category_id.empty()) {
        out.error.kind = GatewayError::Kind::unreadable;
        out.error.msg = gbk("没有 picture_category_id");
    }
    return out;
}

DeliveryTemplatesReply get_delivery_templates(const GatewayTarget& target) {
    const std::string method = "taobao.delivery.templates.get";
    const GatewayReply reply =
        call_method(target, method, {{"fields", "template_id,template_name,assumer,valuation"}});
    DeliveryTemplatesReply out{{}, reply.error};
    if (!reply.ok()) return out;
    const XmlDocument& d = reply.document;
    for_each_child(d, reply_root(method) + "/delivery_templates", [&](const std::string& at) {
        out.templates.push_back(
            {plain_text_at(d, at + "template_id"), plain_text_at(d, at + "name")});
    });
    return out;
}

SubmitReply submit_item(const GatewayTarget& target, const std::string& cat_id,
                        const std::string& schema, const std::string& market) {
    const std::string method = "alibaba.item.publish.submit";
    return submitted(
        call_method(target, method, {{"cat_id", cat_id}, {"market", market}, {"schema", schema}}),
        method);
}

SubmitReply submit_item_edit(const GatewayTarget& target, const std::string& item_id,
                             const std::string& schema, const std::string& cat_id) {
    const std::string method = "alibaba.item.edit.submit";
    return submitted(
        call_method(target, method, {{"cat_id", cat_id}, {"item_id", item_id}, {"schema", schema}}),
        method);
}

GatewayError downshelf_item(const GatewayTarget& target, const std::string& item_id) {
    return call_method(target, "alibaba.item.operate.downshelf", {{"item_id", item_id}}).error;
}

FoundItemsReply find_items_by_outer_id(const GatewayTarget& target, const std::string& outer_id) {
    const std::string method = "taobao.items.custom.get";
    const GatewayReply reply =
        call_method(target, method, {{"fields", "num_iid,title,outer_id"}, {"outer_id", outer_id}});
    FoundItemsReply out{{}, reply.error};
    if (!reply.ok()) return out;
    const XmlDocument& d = reply.document;
    for_each_child(d, reply_root(method) + "/items", [&](const std::string& at) {
        out.items.push_back({plain_text_at(d, at + "num_iid"), plain_text_at(d, at + "title"),
                             plain_text_at(d, at + "outer_id")});
    });
    return out;
}

FoundItemsReply find_items_by_title(const GatewayTarget& target, const std::string& title) {
    const ShopListing listing = list_shop_items(target.gateway_host, target.shop, ShopStatus::all);
    FoundItemsReply out;
    if (!listing.complete) {
        out.error.kind = GatewayError::Kind::refused;
        out.error.msg = listing.message;
        return out;
    }
    // The listing's titles are as the platform stores them: entities decoded here too.
    for (const ListedItem& item : listing.items)
        if (decode_xml_entities(item.title) == title)
            out.items.push_back({item.num_iid, title, {}});
    return out;
}

}  // namespace corvena
