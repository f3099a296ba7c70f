/*
 * Answers publishing calls out of maps held in memory. answer turns parameters from UTF-8 into
 * GBK, picks a branch by method name and wraps the result as an XML reply. Submit and edit parse
 * the schema into fields, let refusal judge them, and build the item with item_of before storing
 * it. An upload records which shop owns the picture's address, and refusal looks that up later, so
 * pictures have to be uploaded before an item names them. The maps and counters are guarded by one
 * mutex that is not recursive: refusal runs with it held, while submit, edit and items_of take it
 * themselves and must be called without it.
 */
#include "publishing.h"

#include <algorithm>
#include <ctime>
#include <set>

#include "item_updates.h"
#include "pages.h"
#include "util/gbk_text.h"
#include "util/md5_hex.h"
#include "util/xml_text.h"

namespace corvena::sandbox {
namespace {

// handles looks names up here, and the stock, price and listing calls are recognised apart by
// is_item_update. A name added here needs a branch in answer too, because whatever matches no
// branch there is answered as the lookup by outer id.
constexpr const char* methods[] = {
    "taobao.itemcats.get",
    "alibaba.item.publish.schema.get",
    "taobao.picture.upload",
    "taobao.picture.category.add",
    "taobao.delivery.templates.get",
    "alibaba.item.publish.submit",
    "alibaba.item.operate.downshelf",
    "alibaba.item.edit.schema.get",
    "alibaba.item.edit.submit",
    "taobao.items.custom.get",
};

// A missing parameter gives the same empty string as an empty one, so callers test only for empty.
std::string gbk_param(const Params& params, const char* key) {
    const auto found = params.find(key);
    return found == params.end() ? std::string() : utf8_to_gbk(found->second);
}

std::string reply_root(const std::string& method) {
    std::string name = method.starts_with("taobao.") ? method.substr(7) : method;
    for (char& c : name)
        if (c == '.') c = '_';
    return name + "_response";
}

// inner goes in as it is, so callers must pass finished elements and not raw text.
std::string wrapped(const std::string& method, const std::string& inner) {
    const std::string root = reply_root(method);
    return "<?xml version=\"1.0\" encoding=\"utf-8\" ?><" + root + ">" + inner + "</" + root +
           "><!--top011023105124.center.na61-->";
}

// A sub_msg quotes the submitted value: escaped, so that the reply stays XML.
std::string invalid(const std::string& sub_msg) {
    // sub_msg arrives in GBK, as gbk and gbk_param give it, and is turned into UTF-8 only here.
    // Plain ASCII messages are the same in both encodings and need no gbk().
    return error_response(50, "Remote service error", "isv.invalid-parameter",
                          gbk_to_utf8(escape_xml_text(sub_msg)));
}

// The clock counts in UTC, so eight hours (28,800 seconds) are added for China's time, which has
// no summer time.
std::string now_text() {
    return china_seconds_text(static_cast<long long>(std::time(nullptr)) + 8 * 3600);
}

// The kind of a picture by its first bytes: "jpg", "png", "gif" or "".
std::string picture_kind(const std::string& b) {
    // The third byte is the FF that opens the marker after the JPEG start marker. The names
    // returned here also serve as the file extension in an uploaded picture's path.
    if (b.size() >= 3 && b.compare(0, 3, "\xFF\xD8\xFF") == 0) return "jpg";
    if (b.size() >= 8 && b.compare(0, 8, "\x89PNG\r\n\x1A\n") == 0) return "png";
    if (b.size() >= 6 && (b.compare(0, 6, "GIF87a") == 0 || b.compare(0, 6, "GIF89a") == 0))
        return "gif";
    // Other formats, WebP among them, end here, and upload turns the empty kind into its refusal.
    return {};
}

// Every address a description's pictures name (src="..." of any tag).
std::vector<std::string> description_pictures(const std::string& html) {
    std::vector<std::string> found;
    // The search runs on a lowered copy so that SRC= is found too, but addresses are cut from html
    // with their case kept, since they are compared exactly later. This relies on ascii_lower
    // keeping the length, so that positions fit both strings.
    const std::string lower = ascii_lower(html);
    for (std::size_t at = lower.find("src="); at != std::string::npos;
         at = lower.find("src=", at + 4)) {
        std::size_t start = at + 4;
        // When the text ends right after "src=", 0 stands in for the quote and the match is passed
        // over.
        const char quote = start < html.size() ? html[start] : 0;
        if (quote != '"' && quote != '\'') continue;
        // start moves past the opening quote, and the address runs to the next quote of the same
        // sort, so a ' inside "..." does not end it. Without a closing quote nothing is added.
        const std::size_t end = html.find(quote, ++start);
        if (end != std::string::npos) found.push_back(html.substr(start, end - start));
    }
    return found;
}

// Gives an empty list for an absent field, and leaves out values without text, so callers need no
// checks of their own.
std::vector<std::string> texts(const SubmittedFields& fields, const std::string& id) {
    std::vector<std::string> out;
    if (const auto found = fields.find(id); found != fields.end())
        for (const SubmittedValue& v : found->second.values)
            if (!v.text.empty()) out.push_back(v.text);
    return out;
}

}  // namespace

// Ids are built from the shop number: shop 2 has 50201 and 50202. They differ between shops, which
// lets refusal reject another shop's template. The reply in answer states a total of 2, so a
// change in the number of templates must be made there as well.
std::vector<std::pair<std::string, std::string>> delivery_templates(int shop) {
    const std::string base = std::to_string(5000 + 10 * shop);
    return {{base + "1", gbk("默认运费模板")}, {base + "2", gbk("包邮模板")}};
}

// Picture paths begin with a slash and are appended directly, so the base must not end in one.
Publishing::Publishing(std::string picture_base) : picture_base_(std::move(picture_base)) {}

bool Publishing::handles(const std::string& method) {
    for (const char* m : methods)
        if (method == m) return true;
    return is_item_update(method);
}

// The branches are tried in order and return on their own. Those that touch the maps lock for
// themselves, so no lock is held across the whole call.
Publishing::Answer Publishing::answer(int shop, const std::string& user_id, const Params& params,
                                      const UploadedPart* file) {
    const std::string method = gbk_param(params, "method");
    // Tested before any branch, so while the knob is on nothing is stored and no counter moves.
    if (knobs_.refuse_publishing.load())
        return {error_response(11, "Insufficient isv permissions",
                               "isv.permission-api-package-limit", "scope of the app is limited")};
    if (method == "taobao.itemcats.get") {
        std::string inner = "<item_cats>";
        // Commas around both the list and the id make the match whole: with "5010,16" the list
        // becomes ",5010,16,", which holds ",16," but not ",50,". Ids that match no category are
        // left out of the reply without an error.
        const std::string cids = "," + gbk_param(params, "cids") + ",";
        for (const SandboxCategory& c : sandbox_categories()) {
            if (cids.find("," + c.cid + ",") == std::string::npos) continue;
            inner += "<item_cat>" + element("cid", c.cid) +
                     element("is_parent", c.is_parent ? "true" : "false") +
                     element("name", c.name) + element("parent_cid", c.parent_cid);
            if (c.frozen)
                inner += "<features><feature>" + element("attr_key", "freeze") +
                         element("attr_value", "0,5") + "</feature></features>";
            inner += element("status", "normal") + "</item_cat>";
        }
        return {wrapped(method, inner + "</item_cats>")};
    }
    if (method == "alibaba.item.publish.schema.get") {
        const SandboxCategory* c = find_category(gbk_param(params, "cat_id"));
        // find_category gives null for an unknown id, so that is tested first. submit applies the
        // same three conditions, so a category whose schema is given here is one that submit
        // accepts.
        if (!c || c->is_parent || c->frozen)
            return {error_response(50, "Remote service error", "isv.invalid-parameter:cat_id",
                                   "the category is no leaf, frozen or unknown")};
        return {wrapped(method, element("result", category_schema(c->cid)))};
    }
    if (method == "taobao.delivery.templates.get") {
        std::string inner = "<delivery_templates>";
        for (const auto& [id, name] : delivery_templates(shop))
            inner += "<delivery_template>" + element("assumer", "0") + element("name", name) +
                     element("template_id", id) + element("valuation", "0") +
                     "</delivery_template>";
        return {wrapped(method, inner + "</delivery_templates>" + element("total_results", "2"))};
    }
    if (method == "taobao.picture.category.add") {
        const std::string name = gbk_param(params, "picture_category_name");
        // size() counts GBK bytes, so ten Chinese characters of two bytes each fill the 20.
        if (name.empty() || name.size() > 20)
            return {invalid("picture_category_name: 1 to 20 characters, a Chinese one counting 2")};
        int number = 0;
        {
            std::lock_guard lock(mutex_);
            // A shop's entry starts at 0 when first used, so its first folder is number 1. The
            // number is copied out under the lock, so two calls at once get different ones.
            number = ++folders_[shop];
        }
        // Shop 2's first folder is 9000000 + 2000 + 1 = 9002001. Ids of neighbouring shops stay
        // apart up to 1000 folders each.
        const std::string id = std::to_string(9000000 + shop * 1000 + number);
        return {wrapped(method, "<picture_category>" + element("picture_category_id", id) +
                                    element("picture_category_name", name) +
                                    element("type", "user-define") + "</picture_category>")};
    }
    if (method == "taobao.picture.upload") {
        // The checks go from the part itself to size, format and title, and the first failure is
        // the answer. Nothing is stored or counted until all have passed.
        if (!file || file->name != "img") return {invalid("img: the picture is missing")};
        if (file->bytes.size() > max_upload_bytes) return {invalid(gbk("img：图片不能超过3M"))};
        const std::string kind = picture_kind(file->bytes);
        if (kind.empty()) return {invalid(gbk("img：只允许png、jpg、gif图片格式"))};
        const std::string title = gbk_param(params, "image_input_title");
        if (title.empty()) return {invalid("image_input_title: the title is missing")};
        const std::string md5 = md5_hex(file->bytes);
        // The path follows from the seller and the content: the same bytes from one seller land on
        // the same path, while another seller's copy gets its own path and owner.
        const std::string path = "/imgextra/i1/" + user_id + "/" + md5 + "." + kind;
        long id = 0;
        {
            std::lock_guard lock(mutex_);
            // A repeated upload overwrites the entry with equal bytes, so pictures_ does not grow
            // but upload_calls_ does.
            pictures_[path] = file->bytes;
            ++upload_calls_;
            // Keyed by the full address, not the path, because refusal compares the addresses as
            // they stand in the submitted fields. The address is the one the reply returns as
            // picture_path.
            picture_owner_[picture_base_ + path] = shop;
            id = static_cast<long>(pictures_.size());
        }
        std::string category = gbk_param(params, "picture_category_id");
        if (category.empty()) category = "0";
        return {wrapped(
            method, "<picture>" + element("md5", md5) + element("picture_category_id", category) +
                        element("picture_id", std::to_string(100000 + id)) +
                        element("picture_path", picture_base_ + path) +
                        element("sizes", std::to_string(file->bytes.size())) +
                        element("status", "0") + element("title", title) + "</picture>")};
    }
    if (method == "alibaba.item.publish.submit") {
        // submit returns only the XML, so it reports through drop whether the reply should be
        // lost. The flag stays false when the item is refused.
        bool drop = false;
        std::string xml = submit(shop, params, drop);
        return {std::move(xml), drop};
    }
    if (method == "alibaba.item.edit.submit") {
        bool drop = false;
        std::string xml = edit(shop, params, drop);
        return {std::move(xml), drop};
    }
    const std::string item_id = gbk_param(params, "item_id");
    if (is_item_update(method)) {
        // These calls may name their item by item_id or num_iid; item_id wins when both are there.
        const std::string number = item_id.empty() ? gbk_param(params, "num_iid") : item_id;
        // Held until the reply is built, because found points into items_ and the counting and the
        // drop decision must belong to the same call.
        std::lock_guard lock(mutex_);
        // Counted before the item is looked up, so calls for unknown or foreign items count as
        // well.
        ++item_updates_[method + " " + number];
        const auto found = items_.find(number);
        // An item of another shop gets the same reply as one that does not exist.
        if (found == items_.end() || found->second.item.shop != shop)
            return {error_response(15, "Remote service error", "isv.item-not-exist:invalid-numIid",
                                   "the item does not exist or belongs to another seller")};
        long calls = 0;
        for (const auto& [call, count] : item_updates_)
            calls += count;
        // The sum covers all methods and items, this call included, so it is at least 1 and a knob
        // of 0 matches nothing. Refused calls use up numbers: after two refused ones, a knob of 3
        // drops the reply of the next call.
        const bool drop = knobs_.drop_update_reply.load() == calls;
        return {answer_item_update(method, params, found->second.item, found->second.values), drop};
    }
    if (method == "alibaba.item.operate.downshelf" || method == "alibaba.item.edit.schema.get") {
        std::lock_guard lock(mutex_);
        const auto found = items_.find(item_id);
        if (found == items_.end() || found->second.item.shop != shop)
            return {error_response(15, "Remote service error", "isv.item-not-exist:invalid-numIid",
                                   "the item does not exist or belongs to another seller")};
        // An edit starts from the category's schema filled with the values stored at the last
        // submit or edit.
        if (method == "alibaba.item.edit.schema.get")
            return {wrapped(method, element("result", category_schema(found->second.item.cid,
                                                                      &found->second.values)))};
        // The same pair of states that item_of gives an item submitted with an itemStatus other
        // than "0".
        found->second.item.approve_status = "instock";
        found->second.item.banner = "for_shelved";
        found->second.item.modified = now_text();
        return {wrapped(method, element("result", "true"))};
    }
    // taobao.items.custom.get
    const std::string outer_id = gbk_param(params, "outer_id");
    std::string inner = "<items>";
    // items_of locks mutex_ itself, so this branch must not hold it. An empty outer_id matches
    // nothing, even though items without an outer id exist.
    for (const SandboxItem& item : items_of(shop))
        if (!outer_id.empty() && item.outer_id == outer_id)
            inner += "<item>" + element("num_iid", item.num_iid) +
                     element("outer_id", item.outer_id) + element("title", item.title) + "</item>";
    return {wrapped(method, inner + "</items>")};
}

// Checks run in a fixed order: the field rules, the freight template, the owners of the pictures,
// then duplicates. Only the first failure is reported.
std::string Publishing::refusal(int shop, const SubmittedFields& values,
                                const std::string& self) const {
    const std::string broken = first_broken_rule(values);
    if (!broken.empty()) return invalid(broken);
    const std::string delivery = first_text(values, "deliveryTemplate");
    bool known = false;
    for (const auto& [id, name] : delivery_templates(shop))
        known = known || id == delivery;
    if (!known) return invalid("deliveryTemplate: " + delivery + gbk(" 不是本店的运费模板"));
    // Main images and the pictures inside the description go into one list, since both must come
    // from the shop's own picture space.
    std::vector<std::string> pictures = texts(values, "mainImages");
    for (const std::string& p : description_pictures(first_text(values, "description")))
        pictures.push_back(p);
    for (const std::string& p : pictures) {
        // The address must equal the one upload returned, character for character. An address
        // never uploaded and one owned by another shop are refused alike.
        const auto owner = picture_owner_.find(p);
        if (owner == picture_owner_.end() || owner->second != shop)
            return invalid("mainImages/description: " + p + gbk(" 不是本店图片空间的图片"));
    }
    // The same outer id, or the same title with the same properties, is the same item.
    const SandboxItem candidate = item_of(shop, {}, values);
    for (const auto& [number, entry] : items_) {
        const SandboxItem& other = entry.item;
        // On an edit the stored item would otherwise count as a duplicate of itself. A submit
        // passes an empty self, which equals no number, so it is compared with all the shop's
        // items.
        if (other.shop != shop || number == self) continue;
        // Empty outer ids do not count as equal, otherwise a shop could hold just one item without
        // one.
        const bool same_outer = !candidate.outer_id.empty() && other.outer_id == candidate.outer_id;
        // Price, stock and pictures play no part: the same title and properties at another price
        // are still a duplicate.
        const bool same_item = other.title == candidate.title && other.props == candidate.props &&
                               other.input_str == candidate.input_str;
        if (same_outer || same_item)
            return error_response(15, "Remote service error",
                                  "isv.item-update-service-error:ERROR_PUBLISH_DUPLICATE",
                                  gbk_to_utf8(gbk("宝贝重复发布：") + number));
    }
    return {};
}

// Builds the item from the submitted fields alone and reads no state of the object. The caller
// must set num_iid and then call give_sku_ids.
SandboxItem Publishing::item_of(int shop, const std::string& cid, const SubmittedFields& values) {
    SandboxItem item;
    int custom_values = 0;
    item.shop = shop;
    item.cid = cid;
    item.title = first_text(values, "title");
    item.outer_id = first_text(values, "outerId");
    item.price = first_text(values, "price");
    item.num = first_text(values, "quantity");
    item.desc = first_text(values, "description");
    item.item_images = texts(values, "mainImages");
    const std::string status = first_text(values, "itemStatus");
    // Only "0" puts the item on sale; a missing status leaves it in stock.
    item.approve_status = status == "0" ? "onsale" : "instock";
    item.banner = status == "0" ? "" : "for_shelved";
    item.modified = now_text();
    // Properties by value id in props; custom values and typed ones in input_pids/input_str.
    auto add = [](std::string& list, const std::string& part, const char* separator) {
        // The separator goes only between parts, so a list neither starts nor ends with one.
        list += (list.empty() ? "" : separator) + part;
    };
    if (const auto props = values.find("catProp");
        props != values.end() && !props->second.rows.empty()) {
        // In the order of the category's fields, as the platform lists an
        // item's properties (the catalog's leaf for a check without one).
        const std::string schema = category_schema(cid.empty() ? "50000671" : cid);
        std::vector<std::pair<std::size_t, const std::string*>> order;
        // Pairs a field's position in the schema text with its id. The quotes keep p-1 from
        // matching p-10. A field the schema lacks gets npos, the largest position, and so sorts
        // last. The pointers refer to keys of values, which stays unchanged here.
        for (const auto& entry : props->second.rows.front())
            order.emplace_back(schema.find("id=\"" + entry.first + "\""), &entry.first);
        std::sort(order.begin(), order.end());
        for (const auto& [at, id_of] : order) {
            const std::string& id = *id_of;
            const SubmittedField& field = props->second.rows.front().at(id);
            // Property fields are named "p-" and the property's number: p-20000 gives the pid
            // 20000. Others in the row are passed over.
            if (!id.starts_with("p-")) continue;
            const std::string pid = id.substr(2);
            for (const SubmittedValue& v : field.values) {
                // Text of digits only is taken as a value id; empty or other text is a value the
                // seller typed.
                const bool by_id =
                    !v.text.empty() && v.text.find_first_not_of("0123456789") == std::string::npos;
                if (by_id) {
                    // For p-20000 with the value 29534 this adds 20000:29534 to props. If the
                    // seller also gave the name Mine, property_alias gets 20000:29534:Mine.
                    add(item.props, pid + ":" + v.text, ";");
                    // A value of the platform's under the owner's own name for it.
                    if (v.input_value && !v.input_value->empty())
                        add(item.property_alias, pid + ":" + v.text + ":" + *v.input_value, ";");
                } else {
                    // The two lists grow together, so the nth pid belongs to the nth text. Both
                    // lines must stay in the same branch.
                    add(item.input_pids, pid, ",");
                    add(item.input_str, v.input_value ? *v.input_value : v.text, ",");
                }
            }
        }
    }
    if (const auto table = values.find("sku"); table != values.end())
        for (const SubmittedFields& row : table->second.rows) {
            SandboxSku sku;
            for (const auto& [id, field] : row) {
                // Columns without "p-", such as price and stock, are read by text_of below. A sale
                // property counts with its first value only, as one SKU has one value for each.
                if (!id.starts_with("p-") || field.values.empty()) continue;
                const SubmittedValue& v = field.values.front();
                std::string vid = v.text;
                if (vid.empty()) {
                    // A custom sale value gets a number of its own, as the platform gives one.
                    vid = "-" + std::to_string(1000 + ++custom_values);
                    add(item.property_alias,
                        id.substr(2) + ":" + vid + ":" + v.input_value.value_or(""), ";");
                }
                add(sku.properties, id.substr(2) + ":" + vid, ";");
            }
            auto text_of = [&](const char* id) {
                // An absent column and one without values both give an empty string, so front() is
                // not called on an empty list.
                const auto f = row.find(id);
                return f == row.end() || f->second.values.empty() ? std::string()
                                                                  : f->second.values.front().text;
            };
            sku.price = text_of("skuPrice");
            sku.quantity = text_of("skuStock");
            sku.outer_id = text_of("skuOuterId");
            item.skus.push_back(std::move(sku));
        }
    return item;
}

std::string Publishing::submit(int shop, const Params& params, bool& drop) {
    const std::string method = "alibaba.item.publish.submit";
    const SandboxCategory* c = find_category(gbk_param(params, "cat_id"));
    if (!c || c->is_parent || c->frozen)
        return error_response(15, "Remote service error",
                              "isv.item-update-service-error:CATEGORY_IS_NOT_LEAF_OR_NOT_EXIST",
                              "the category is no leaf, frozen or unknown");
    SubmittedFields values;
    // Parsed before the lock is taken, since it needs no shared state and other calls need not
    // wait for it.
    if (!read_submitted(gbk_param(params, "schema"), values))
        return invalid("schema: the schema cannot be read");
    // Checked and made under one lock: two submits of one item cannot both pass.
    std::lock_guard lock(mutex_);
    if (std::string refused = refusal(shop, values, {}); !refused.empty()) return refused;
    // The submitted values are kept beside the item because the edit schema is filled from them
    // later.
    Entry entry{item_of(shop, c->cid, values), values};
    // Raised only after refusal has passed, so refused submits use up no number. The first item is
    // 700000000001.
    entry.item.num_iid = std::to_string(700000000000LL + ++next_item_);
    give_sku_ids(entry.item, {});
    // Copied out first, because the next line moves the entry away and the reply still needs the
    // number.
    const std::string number = entry.item.num_iid;
    items_.emplace(number, std::move(entry));
    // Only submits that made an item are counted: with the knob at 2, a refused submit between two
    // good ones does not shift which reply is dropped. The count is at least 1 here, so 0 matches
    // nothing.
    drop = ++submits_ == knobs_.drop_submit_reply.load();
    return wrapped(method, element("create_time", now_text()) + element("item_id", number) +
                               element("market", gbk_param(params, "market")));
}

std::string Publishing::edit(int shop, const Params& params, bool& drop) {
    const std::string method = "alibaba.item.edit.submit";
    const std::string number = gbk_param(params, "item_id");
    std::string cid;
    {
        // This first lock checks the owner and copies the category; it is released while the
        // schema is parsed. An item stays in its category, as the edit passes the same cid on to
        // item_of.
        std::lock_guard lock(mutex_);
        const auto found = items_.find(number);
        if (found == items_.end() || found->second.item.shop != shop)
            return error_response(15, "Remote service error", "isv.item-not-exist:invalid-numIid",
                                  "the item does not exist or belongs to another seller");
        cid = found->second.item.cid;
    }
    SubmittedFields values;
    if (!read_submitted(gbk_param(params, "schema"), values))
        return invalid("schema: the schema cannot be read");
    std::lock_guard lock(mutex_);
    // The item's own number goes in as self. On a refusal the stored item and values stay as they
    // were.
    if (std::string refused = refusal(shop, values, number); !refused.empty()) return refused;
    // The number was found under the first lock and items_ is not erased from, so at() finds it
    // again.
    Entry& entry = items_.at(number);
    // The old SKUs are taken out before the item is replaced, because give_sku_ids needs them
    // below.
    const std::vector<SandboxSku> before = std::move(entry.item.skus);
    // The whole item is replaced, so states set since are lost: one taken off the shelf is on sale
    // again if the edit submits itemStatus "0". The new item has no number until the next line
    // sets it.
    entry.item = item_of(shop, cid, values);
    entry.item.num_iid = number;
    give_sku_ids(entry.item, before);
    entry.values = values;
    // Edits have a counter apart from submits, and refused edits do not count.
    drop = ++edits_ == knobs_.drop_edit_reply.load();
    return wrapped(method, element("item_id", number) + element("market", "taobao") +
                               element("update_time", now_text()));
}

// Copies, so callers can read them without the lock. The map sorts numbers as text, and as they
// are equally long this is the order in which the items were made.
std::vector<SandboxItem> Publishing::items_of(int shop) const {
    std::lock_guard lock(mutex_);
    std::vector<SandboxItem> found;
    for (const auto& [number, entry] : items_)
        if (entry.item.shop == shop) found.push_back(entry.item);
    return found;
}

// Looks through all shops; a caller that cares about the owner must compare the item's shop
// itself.
std::optional<SandboxItem> Publishing::find(const std::string& num_iid) const {
    std::lock_guard lock(mutex_);
    const auto found = items_.find(num_iid);
    if (found == items_.end()) return std::nullopt;
    return found->second.item;
}

// Takes the path without the base, unlike picture_owner_, which is keyed by the full address.
std::optional<std::string> Publishing::picture(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto found = pictures_.find(path);
    if (found == pictures_.end()) return std::nullopt;
    return found->second;
}

// Counts distinct paths, so the same bytes sent twice by one seller count once.
long Publishing::uploads() const {
    std::lock_guard lock(mutex_);
    return static_cast<long>(pictures_.size());
}

// Uploads refused by a check are not in this count.
long Publishing::upload_calls() const {
    std::lock_guard lock(mutex_);
    return upload_calls_;
}

long Publishing::item_updates() const {
    std::lock_guard lock(mutex_);
    long sum = 0;
    for (const auto& [call, count] : item_updates_)
        sum += count;
    return sum;
}

// A call that named no item appears under its method followed by a space and nothing more.
std::map<std::string, long> Publishing::item_updates_by_call() const {
    std::lock_guard lock(mutex_);
    return item_updates_;
}

// Edits replace an entry in place, so the size of the map is the number of submits that succeeded.
long Publishing::items_made() const {
    std::lock_guard lock(mutex_);
    return static_cast<long>(items_.size());
}

}  // namespace corvena::sandbox
