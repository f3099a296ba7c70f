/*
 * Runs the calls that publish an item through the client against a sandbox marketplace. The usual
 * path is to upload pictures, fetch a category's schema, fill it with the item's parts, check it
 * locally, submit it, and read the item back through a separate signed request. The fixture's
 * helpers build that path, and its marketplace is fresh for each test, so upload and item counts
 * start from zero. Tests that change the marketplace's knobs or limits affect the calls that come
 * after them in the same test.
 */
#include "platform/publishing_calls.h"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <set>

#include "platform/schema_check.h"
#include "platform/schema_filling.h"
#include "platform/shop_listing.h"
#include "sandbox/marketplace.h"
#include "support/signed_in_gateway.h"
#include "util/gbk_text.h"
#include "util/xml_document.h"
#include "web/fetch_page.h"

namespace corvena {
namespace {

using sandbox::Marketplace;
using sandbox::SandboxOptions;

GatewayTarget signed_in(Marketplace& market, int seller) {
    return test::signed_in_gateway(market, seller);
}

// The size is given because the bytes include zeros, which would cut a plain C string short.
const std::string png(
    "\x89\x50\x4E\x47\x0D\x0A\x1A\x0A\x00\x00\x00\x0D\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00"
    "\x00\x01\x08\x06\x00\x00\x00\x1F\x15\xC4\x89\x00\x00\x00\x0B\x49\x44\x41\x54\x78\x9C\x63"
    "\xF8\x0F\x04\x00\x09\xFB\x03\xFD\xFB\x5E\x6B\x2B\x00\x00\x00\x00\x49\x45\x4E\x44\xAE\x42"
    "\x60\x82",
    68);

// Starts with a JPEG header and pads with a filler to exactly the size asked for, so size limits
// can be tested to the byte. There is no image behind the header, and a size below 4 would cut the
// header itself.
std::string jpeg(std::size_t size) {
    std::string bytes = "\xFF\xD8\xFF\xE0";
    bytes.resize(size, 'j');
    return bytes;
}

// Tests sign in for themselves and pass the target to the helpers, because several of them act as
// two sellers in the same marketplace.
class PublishingCalls : public ::testing::Test {
  protected:
    PublishingCalls() : market_(options()) {}
    static SandboxOptions options() {
        SandboxOptions o;
        o.catalog.items = 8;
        o.target_sellers = 1;  // seller 5: an empty shop
        return o;
    }

    // A schema of the leaf filled with an item of uploaded pictures.
    FilledSchema filled(const GatewayTarget& target, PublishItemParts parts) {
        // Fetches the schema anew on each call, so an item filled later starts from a clean schema
        // and not from one already filled.
        const SchemaTextReply text = get_publish_schema(target, "50000671");
        EXPECT_TRUE(text.error.ok()) << text.error.describe();
        SchemaReading reading = read_item_schema(text.schema);
        EXPECT_TRUE(reading.schema) << reading.error;
        // A failed reading is recorded above and then replaced by an empty schema, as EXPECT does
        // not stop the helper.
        return fill_item_schema(reading.schema ? *reading.schema : ItemSchema{}, parts, {});
    }

    // Each call uploads two pictures for the given seller, one as the main image and one inside
    // the description. Both must belong to the shop that publishes, so the parts fit that target
    // alone.
    PublishItemParts parts(const GatewayTarget& target, const std::string& outer_id) {
        const PictureReply main = upload_picture(target, png, outer_id + ".png");
        const PictureReply in_text = upload_picture(target, jpeg(100), outer_id + ".jpg");
        EXPECT_TRUE(main.error.ok()) << main.error.describe();
        PublishItemParts p;
        // The quotes and the ampersand make the title cross XML escaping on the way out and on the
        // way back.
        p.title = gbk("沙盒T恤 \"限量\" & 新款 ") + outer_id;
        p.outer_id = outer_id;
        p.price = "12.50";
        p.quantity = "7";
        p.description = "<p>" + gbk("描述") + "<img src=\"" + in_text.picture_path + "\"></p>";
        p.main_images = {main.picture_path};
        p.stuff_status = "5";
        p.category_properties = {{"20000", "", gbk("自家牌")}, {"13021751", "", "A-1"}};
        // The second SKU names its colour by text with an empty value id, so the marketplace has
        // to assign an id of its own. The quantities 3 + 4 match the item's 7.
        p.skus = {{{{"1627207", "28301", ""}, {"20509", "28314", ""}}, "12.50", "3", "S1"},
                  {{{"1627207", "", gbk("雾霾蓝")}, {"20509", "28315", ""}}, "13.00", "4", "S2"}};
        p.delivery_template = "50401";  // the fifth seller's first template
        // Leaves the item in the warehouse, where the submit test looks for it.
        p.item_status = "2";
        return p;
    }

    // Reads the item with a request signed and sent here, so that what was published is not
    // checked through the publishing calls themselves. It returns the raw reply for the caller to
    // parse.
    std::string seller_get(const GatewayTarget& target, const std::string& num_iid) {
        SignedRequest r;
        r.gateway_host = target.gateway_host;
        r.app_key = target.shop.app.app_key;
        r.app_secret = target.shop.app.app_secret;
        r.session_key = target.shop.access_token;
        r.method = "taobao.item.seller.get";
        r.params = {{"fields", std::string(ITEM_FIELDS)}, {"num_iid", num_iid}};
        return fetch_page(signed_request_address(r));
    }

    Marketplace market_;
};

TEST_F(PublishingCalls, CategoriesSchemasAndTemplates) {
    const GatewayTarget target = signed_in(market_, 5);
    const CategoriesReply cats = get_item_categories(target, {"16", "50000671", "50000699", "123"});
    ASSERT_TRUE(cats.error.ok()) << cats.error.describe();
    // Four ids are asked for and three come back: 123 is left out without an error, and the rest
    // keep the order of the request.
    ASSERT_EQ(cats.categories.size(), 3u);
    EXPECT_TRUE(cats.categories[0].is_parent);
    EXPECT_FALSE(cats.categories[1].is_parent || cats.categories[1].frozen);
    EXPECT_EQ(cats.categories[1].parent_cid, "16");
    EXPECT_TRUE(cats.categories[2].frozen);

    const SchemaTextReply text = get_publish_schema(target, "50000671");
    ASSERT_TRUE(text.error.ok()) << text.error.describe();
    const SchemaReading reading = read_item_schema(text.schema);
    ASSERT_TRUE(reading.schema) << reading.error;
    std::set<FieldType> types;
    std::set<std::string> rules;
    bool depend_group = false;
    // A lambda cannot name itself, so it receives itself as the second argument to walk nested
    // fields. It follows the definitions in fields and does not enter filled rows.
    auto visit = [&](const SchemaField& f, auto& self) -> void {
        types.insert(f.type);
        for (const SchemaRule& r : f.rules) {
            rules.insert(r.name);
            depend_group = depend_group || r.depend_group.has_value();
        }
        for (const SchemaField& sub : f.fields)
            self(sub, self);
    };
    for (const SchemaField& f : reading.schema->fields)
        visit(f, visit);
    // Seven is the number of known field types, from input to label. Together with the next line
    // it shows that the sandbox's schema uses each of them and that none was read as other.
    EXPECT_EQ(types.size(), 7u);
    EXPECT_FALSE(types.contains(FieldType::other));
    for (const char* r :
         {"requiredRule", "maxLengthRule", "minLengthRule", "valueTypeRule", "maxValueRule",
          "minValueRule", "maxDecimalDigitsRule", "maxInputNumRule", "minInputNumRule", "regexRule",
          "disableRule", "asyncQueryRule", "fooRule"})
        EXPECT_TRUE(rules.contains(r)) << r;
    EXPECT_TRUE(depend_group);

    // 16 is a parent and 50000699 is frozen, as the categories above showed; neither gives a
    // schema to publish with.
    for (const char* refused : {"16", "50000699", "1"}) {
        const SchemaTextReply no = get_publish_schema(target, refused);
        EXPECT_EQ(no.error.kind, GatewayError::Kind::refused) << refused;
        EXPECT_EQ(no.error.code, "50") << refused;
    }
    const DeliveryTemplatesReply templates = get_delivery_templates(target);
    ASSERT_EQ(templates.templates.size(), 2u);
    EXPECT_EQ(templates.templates[0].id, "50401");
    EXPECT_EQ(templates.templates[0].name, gbk("默认运费模板"));
}

// The file name decides nothing: text named .jpg is refused. The limit of 3 × 1024 × 1024 =
// 3145728 bytes is still accepted, and one byte more is not.
TEST_F(PublishingCalls, PicturesAreTakenByContentUpToThreeMegabytes) {
    const GatewayTarget target = signed_in(market_, 5);
    const std::string gif = "GIF89a" + std::string(20, '\0');
    const std::string webp = "RIFF\x10\0\0\0WEBPVP8 " + std::string(20, 'w');
    struct Case {
        const char* label;
        std::string bytes;
        std::string title;
        bool taken;
    } cases[] = {
        {"PNG", png, "a.png", true},
        {"JPEG of exactly 3 MB", jpeg(3 * 1024 * 1024), gbk("大图.jpg"), true},
        {"JPEG one byte past 3 MB", jpeg(3 * 1024 * 1024 + 1), "b.jpg", false},
        {"GIF", gif, "c.gif", true},
        {"WebP", webp, "d.webp", false},
        {"text named .jpg", "not a picture", "e.jpg", false},
    };
    // The titles differ in form as well, one of them Chinese, so the upload must carry GBK text
    // next to binary content.
    for (const Case& c : cases) {
        const PictureReply reply = upload_picture(target, c.bytes, c.title);
        EXPECT_EQ(reply.error.ok(), c.taken) << c.label << ": " << reply.error.describe();
        if (!c.taken) {
            EXPECT_EQ(reply.error.sub_code, "isv.invalid-parameter") << c.label;
            continue;
        }
        // The picture space serves the bytes sent.
        const Reply served = fetch_reply(reply.picture_path);
        EXPECT_EQ(served.status, 200) << c.label;
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both bodies on a mismatch, up
        // to 3 MB each.
        EXPECT_TRUE(served.body == c.bytes) << c.label;
    }
    // The PNG, the larger accepted JPEG and the GIF; refused uploads do not count.
    EXPECT_EQ(market_.publishing().uploads(), 3);

    const PictureCategoryReply folder = add_picture_category(target, gbk("宝贝搬家"));
    EXPECT_TRUE(folder.error.ok()) << folder.error.describe();
    EXPECT_FALSE(folder.category_id.empty());
    EXPECT_TRUE(add_picture_category(target, gbk("一二三四五六七八九十")).error.ok());  // 20 bytes
    // Eleven characters make 22 bytes in GBK, past the limit of 20. The limit counts bytes, not
    // characters.
    EXPECT_FALSE(add_picture_category(target, gbk("一二三四五六七八九十一")).error.ok());
}

// Follows one item through its life: submitted, read back, found again, refused as a duplicate,
// edited and taken off sale. The steps build on each other, so their order matters.
TEST_F(PublishingCalls, SubmittedItemsBecomeTheTargetShopsOwnAndAreNeverMadeTwice) {
    const GatewayTarget target = signed_in(market_, 5);
    const PublishItemParts p = parts(target, "HH-1");
    const FilledSchema schema = filled(target, p);
    // Nothing skipped means that each part given found a place in the schema.
    EXPECT_TRUE(schema.skipped.empty());
    const std::vector<RuleBreak> breaks = check_item_schema(schema.schema);
    // The message is evaluated only when the assertion fails, so at(0) is not reached on the empty
    // list of a good schema.
    ASSERT_TRUE(breaks.empty()) << describe_rule_break(breaks.at(0));
    const SubmitReply made = submit_item(target, "50000671", write_item_schema(schema.schema));
    ASSERT_TRUE(made.error.ok()) << made.error.describe();

    // In the warehouse, read back with its own values.
    const ShopListing warehouse =
        list_shop_items(target.gateway_host, target.shop, ShopStatus::inventory);
    ASSERT_EQ(warehouse.items.size(), 1u);
    EXPECT_EQ(warehouse.items[0].num_iid, made.item_id);
    XmlDocument item;
    ASSERT_TRUE(item.load(seller_get(target, made.item_id)));
    const std::string at = "item_seller_get_response/item/";
    EXPECT_EQ(item.text_at(at + "outer_id"), "HH-1");
    EXPECT_EQ(item.text_at(at + "cid"), "50000671");
    // In the order of the category's fields: the brand before the item number.
    EXPECT_EQ(item.text_at(at + "input_str"), gbk("自家牌,A-1"));
    // The typed-in colour received the id -1001, while the size keeps the id it was given.
    EXPECT_EQ(item.text_at(at + "skus/@2/properties"), "1627207:-1001;20509:28315");
    // The alias ties that new id back to the text the seller typed.
    EXPECT_EQ(item.text_at(at + "property_alias"), gbk("1627207:-1001:雾霾蓝"));
    EXPECT_EQ(item.text_at(at + "item_imgs/@1/url"), p.main_images[0]);

    // A reply that was lost is found by outer id or by title.
    const FoundItemsReply by_outer = find_items_by_outer_id(target, "HH-1");
    ASSERT_EQ(by_outer.items.size(), 1u);
    EXPECT_EQ(by_outer.items[0].num_iid, made.item_id);
    const FoundItemsReply by_title = find_items_by_title(target, p.title);
    ASSERT_TRUE(by_title.error.ok()) << by_title.error.describe();
    ASSERT_EQ(by_title.items.size(), 1u);
    EXPECT_EQ(by_title.items[0].title, p.title);
    // An outer id that is not in use gives an empty list, which is how a caller can tell that a
    // lost submit made nothing.
    EXPECT_TRUE(find_items_by_outer_id(target, "HH-2").items.empty());

    // The same outer id, or the same title and properties, is refused.
    PublishItemParts same_title = p;
    same_title.outer_id = "HH-9";
    for (const PublishItemParts& again : {p, same_title}) {
        const SubmitReply twice =
            submit_item(target, "50000671", write_item_schema(filled(target, again).schema));
        EXPECT_EQ(twice.error.sub_code, "isv.item-update-service-error:ERROR_PUBLISH_DUPLICATE");
    }
    // Counts what the marketplace really made, so a duplicate that was refused in the reply but
    // stored anyway would show here.
    EXPECT_EQ(market_.publishing().items_made(), 1);

    // Edited through its edit schema, which holds its values.
    const SchemaTextReply current = get_edit_schema(target, made.item_id);
    ASSERT_TRUE(current.error.ok()) << current.error.describe();
    SchemaReading edit = read_item_schema(current.schema);
    ASSERT_TRUE(edit.schema) << edit.error;
    EXPECT_EQ(edit.schema->field("title")->values.at(0).text, p.title);
    // Holds only what is to change; the other parts stay empty. It is filled into the edit schema,
    // which already carries the item's current values.
    PublishItemParts change;
    change.title = gbk("改过的标题");
    // "0" puts the item on sale as part of the edit, so the approve status below moves from
    // instock to onsale.
    change.item_status = "0";
    const FilledSchema edited = fill_item_schema(*edit.schema, change, {});
    const SubmitReply updated =
        submit_item_edit(target, made.item_id, write_item_schema(edited.schema));
    ASSERT_TRUE(updated.error.ok()) << updated.error.describe();
    ASSERT_TRUE(item.load(seller_get(target, made.item_id)));
    EXPECT_EQ(item.text_at(at + "title"), gbk("改过的标题"));
    EXPECT_EQ(item.text_at(at + "approve_status"), "onsale");
    EXPECT_TRUE(downshelf_item(target, made.item_id).ok());
    // The document still holds the earlier reply, so the item must be loaded again before its new
    // status can be seen.
    ASSERT_TRUE(item.load(seller_get(target, made.item_id)));
    EXPECT_EQ(item.text_at(at + "approve_status"), "instock");

    // Another seller's token reaches none of it.
    const GatewayTarget other = signed_in(market_, 1);
    // The item exists, but for another seller the reply is the same as for an unknown number.
    EXPECT_EQ(downshelf_item(other, made.item_id).sub_code, "isv.item-not-exist:invalid-numIid");
    EXPECT_TRUE(find_items_by_outer_id(other, "HH-1").items.empty());
}

TEST_F(PublishingCalls, EachBrokenRuleIsRefusedNamingTheFieldHereAndThere) {
    const GatewayTarget target = signed_in(market_, 5);
    const PublishItemParts good = parts(target, "R-1");
    // A real uploaded picture, but in the space of seller 1, so ownership is the one thing wrong
    // with it.
    const std::string foreign_picture =
        upload_picture(signed_in(market_, 1), png, "f.png").picture_path;
    struct Case {
        const char* label;
        // Applied to a copy of the good parts, so each case differs from a publishable item in the
        // one point its label names.
        std::function<void(PublishItemParts&)> change;
        // The field named in the refusal, with its parent in front for a SKU's field. An empty
        // string marks a case that must be accepted.
        const char* field;
        bool checked_here;  // the program's checker sees it too (pictures and templates it cannot)
    };
    // Values sit just past a limit where there is one: 61 bytes of title, three decimals in a
    // price. The accepted title shows that the limit counts GBK bytes.
    const std::vector<Case> cases = {
        {"title past 60 bytes", [](PublishItemParts& p) { p.title = std::string(61, 't'); },
         "title", true},
        {"title of 60 bytes",
         [](PublishItemParts& p) {
             // 30 letters of one byte and 15 characters of two bytes make 30 + 30 = 60 bytes,
             // exactly the limit.
             p.title = std::string(30, 't') + gbk("十五个汉字十五个汉字十五个汉字");
         },
         "", true},
        {"price 0", [](PublishItemParts& p) { p.price = "0"; }, "price", true},
        {"price of 3 decimals", [](PublishItemParts& p) { p.price = "1.005"; }, "price", true},
        {"quantity no number", [](PublishItemParts& p) { p.quantity = "x"; }, "quantity", true},
        {"outer id with <", [](PublishItemParts& p) { p.outer_id = "a<b"; }, "outerId", true},
        {"stuff status not offered", [](PublishItemParts& p) { p.stuff_status = "7"; },
         "stuffStatus", true},
        {"scheduled without a start", [](PublishItemParts& p) { p.item_status = "1"; }, "startTime",
         true},
        {"SKU outer id with a space", [](PublishItemParts& p) { p.skus[0].outer_id = "S 1"; },
         "sku/skuOuterId", true},
        {"SKU price 0", [](PublishItemParts& p) { p.skus[1].price = "0"; }, "sku/skuPrice", true},
        {"a picture of another seller",
         [&](PublishItemParts& p) { p.main_images = {foreign_picture}; }, "mainImages", false},
        {"a description picture not uploaded",
         [](PublishItemParts& p) { p.description += "<img src=\"http://img.example/x.jpg\">"; },
         "mainImages", false},
        {"another shop's template", [](PublishItemParts& p) { p.delivery_template = "50001"; },
         "deliveryTemplate", false},
    };
    // Counts accepted cases and also keeps outer ids and titles apart. The first, refused case
    // uses R-10; the second may use R-10 again because nothing was made, and once it is accepted
    // the rest use R-11.
    int published = 0;
    for (const Case& c : cases) {
        PublishItemParts p = good;
        p.outer_id = "R-" + std::to_string(published + 10);
        p.title += std::to_string(published + 10);
        // Must come after the two lines above, or they would overwrite or extend an outer id or
        // title that the case sets.
        c.change(p);
        const FilledSchema schema = filled(target, p);
        const std::vector<RuleBreak> here = check_item_schema(schema.schema);
        // Submitted even when the local check found a break, so that both verdicts on the same
        // schema can be compared.
        const SubmitReply reply = submit_item(target, "50000671", write_item_schema(schema.schema));
        if (std::string(c.field).empty()) {
            EXPECT_TRUE(here.empty()) << c.label;
            EXPECT_TRUE(reply.error.ok()) << c.label << ": " << reply.error.describe();
            ++published;
            continue;
        }
        EXPECT_EQ(reply.error.code, "50") << c.label << ": " << reply.error.describe();
        EXPECT_EQ(reply.error.sub_code, "isv.invalid-parameter") << c.label;
        // The message must arrive without leftover entities, as it is meant to be read as plain
        // text.
        EXPECT_EQ(reply.error.sub_msg.find("&lt;"), std::string::npos) << c.label;
        EXPECT_TRUE(reply.error.sub_msg.starts_with(c.field))
            << c.label << ": " << reply.error.sub_msg;
        if (c.checked_here) {
            ASSERT_FALSE(here.empty()) << c.label;
            const std::string field = c.field;
            // Drops the parent, since the local checker names the innermost field: "sku/skuPrice"
            // becomes "skuPrice". Without a slash, find gives npos, npos + 1 wraps to 0, and the
            // name stays whole.
            EXPECT_EQ(here[0].field_id, field.substr(field.find('/') + 1)) << c.label;
        }
    }
    // Refused submissions must leave nothing behind.
    EXPECT_EQ(market_.publishing().items_made(), published);
}

TEST_F(PublishingCalls, KnobsRefuseCapTheDayAndDropAReply) {
    const GatewayTarget target = signed_in(market_, 5);
    market_.publishing().knobs().refuse_publishing = true;
    const DeliveryTemplatesReply refused = get_delivery_templates(target);
    EXPECT_EQ(refused.error.code, "11");
    EXPECT_EQ(refused.error.sub_code, "isv.permission-api-package-limit");
    // Switched back before going on, since the rest of the test has to publish.
    market_.publishing().knobs().refuse_publishing = false;

    // The dropped reply leaves the item made: exactly one is found.
    const PublishItemParts p = parts(target, "D-1");
    market_.publishing().knobs().drop_submit_reply = 1;
    const SubmitReply lost =
        submit_item(target, "50000671", write_item_schema(filled(target, p).schema));
    // A lost reply is neither success nor refusal. The caller must look for the item before
    // submitting again, as the next line does.
    EXPECT_TRUE(lost.error.outcome_unknown()) << lost.error.describe();
    EXPECT_EQ(find_items_by_outer_id(target, "D-1").items.size(), 1u);

    // Two calls a day, then a ban until midnight in Beijing.
    market_.faults().daily_calls = 2;
    EXPECT_TRUE(get_delivery_templates(target).error.ok());
    EXPECT_TRUE(get_delivery_templates(target).error.ok());
    // Seconds since midnight in Beijing, which is UTC+8 all year. At 15:30 UTC this gives 23:30,
    // or 84600, with 1800 seconds left in the day. The clock is read before and after the call
    // because the moment the ban was worked out lies between.
    const long long before = (static_cast<long long>(std::time(nullptr)) + 8 * 3600) % 86400;
    const DeliveryTemplatesReply capped = get_delivery_templates(target);
    const long long after = (static_cast<long long>(std::time(nullptr)) + 8 * 3600) % 86400;
    EXPECT_EQ(capped.error.code, "7");
    const std::string said = capped.error.sub_msg;
    ASSERT_TRUE(said.starts_with("This ban will last for ")) << said;
    // The 23 skips "This ban will last for ", whose presence was just asserted; atoll then reads
    // the digits and stops at the next other character.
    const long long seconds = std::atoll(said.c_str() + 23);
    // The later reading leaves less of the day, so it gives the lower bound, and the earlier
    // reading gives the upper one.
    EXPECT_GE(seconds, 86400 - after);
    EXPECT_LE(seconds, 86400 - before);
    // Another app has a day of its own.
    GatewayTarget other_app = target;
    // Shop and token stay the same and only the app changes, so the daily count must be kept per
    // app and not per seller.
    other_app.shop.app = {"10002", "sandbox-secret-2"};
    EXPECT_NE(get_delivery_templates(other_app).error.code, "7");
}

}  // namespace
}  // namespace corvena
