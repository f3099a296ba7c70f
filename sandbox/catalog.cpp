#include "catalog.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "util/gbk_text.h"
#include "util/system.h"

namespace corvena::sandbox {
namespace {

// splitmix64: a small, well-mixed generator; the same seed gives the same catalog.
class Random {
  public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
    template <typename T, std::size_t N>
    const T& pick(const std::array<T, N>& from) {
        return from[static_cast<std::size_t>(below(static_cast<int>(N)))];
    }

  private:
    std::uint64_t state_;
};

const std::array<const char*, 8> title_words = {"夏季新款", "纯棉",     "男士短袖T恤", "女装连衣裙",
                                                "韩版",     "加厚保暖", "正品包邮",    "特价促销"};
// Titles with the characters the item step must clean, as the seller typed
// them: each reply escapes them once, as the platform does.
const std::array<const char*, 8> title_marks = {"&", "*", "|", "<新>", ".", "?", "\"经典\"", "'"};

int price_cents(Random& random) {
    return 100 + random.below(50000);
}

std::string price_text(int cents) {
    std::string text = std::to_string(cents / 100) + ".";
    const int rest = cents % 100;
    // Appended, not "0" + std::string: GCC 12 at -O3 warns falsely there (-Wrestrict).
    if (rest < 10) text += '0';
    text += std::to_string(rest);
    return text;
}

// Where picture addresses point, and with which scheme. The schemes draw
// from a stream of their own, so that every other number of the catalog is
// the same whatever the schemes.
class PictureAddresses {
  public:
    PictureAddresses(const CatalogOptions& options, const std::string& http_base,
                     const std::string& tls_base)
        : http_base_(http_base),
          tls_base_(tls_base),
          mixed_(options.picture_schemes == PictureSchemes::mixed && options.tls_port > 0),
          schemes_(options.seed ^ 0x5C4E4D45ULL) {}

    // Main and property pictures: https where the server speaks it.
    std::string item_picture(Random& random, bool taobao, const char* ext) {
        return (mixed_ ? "https://" + tls_base_ : "http://" + http_base_) +
               path(random, taobao, ext);
    }
    // Description pictures are written with http first, so that a
    // description takes the same numbers whatever the schemes; then each
    // address gets https, "//" or stays http, as descriptions write them today.
    std::string description_picture(Random& random, bool taobao, const char* ext) const {
        return "http://" + http_base_ + path(random, taobao, ext);
    }
    std::string http_base() const { return "http://" + http_base_; }
    std::string with_todays_schemes(const std::string& desc) {
        if (!mixed_) return desc;
        const std::string written = "\"http://" + http_base_;
        std::string out;
        std::size_t from = 0;
        for (std::size_t at; (at = desc.find(written, from)) != std::string::npos;
             from = at + written.size()) {
            out.append(desc, from, at - from);
            const int roll = schemes_.below(100);
            out += roll < 45 ? "\"https://" + tls_base_ : roll < 85 ? "\"//" + tls_base_ : written;
        }
        return out.append(desc, from);
    }

  private:
    static std::string path(Random& random, bool taobao, const char* ext) {
        const std::string name = std::to_string(random.next() % 1000000000ULL);
        return (taobao ? "/imgextra/taobao/i" : "/other/pics/p") + name + "." + ext;
    }

    std::string http_base_, tls_base_;
    bool mixed_;
    Random schemes_;
};

// A description with what real ones hold: image tags in both letter cases,
// background pictures, "amp;" in addresses, Chinese characters in addresses,
// line breaks inside tags, commas.
std::string description(const PictureAddresses& pictures, Random& random,
                        std::size_t target_bytes) {
    std::string html;
    html.reserve(target_bytes + 1024);
    int n = 0;
    while (html.size() < target_bytes) {
        switch (random.below(6)) {
            case 0:
                html += "<p><IMG src=\"" + pictures.description_picture(random, true, "jpg") +
                        "\" align=\"middle\"></p>";
                break;
            case 1:
                html += "<p><img\r\n  src=\"" + pictures.description_picture(random, false, "png") +
                        "?a=1&amp;b=2\" /></p>";
                break;
            case 2:
                html += "<table background=\"" + pictures.description_picture(random, true, "gif") +
                        "\"><tr><td>" + gbk("尺码表，详见图片") + "</td></tr></table>";
                break;
            case 3:
                html += "<IMG src=\"" + pictures.http_base() + "/imgextra/taobao/" + gbk("图片") +
                        std::to_string(n) + ".jpg\">";
                break;
            default:
                html += "<p>" + gbk("面料舒适，做工精细，") + std::to_string(n) + ", " +
                        gbk("欢迎选购！") + "</p>\r\n";
                break;
        }
        ++n;
    }
    return html;
}

}  // namespace

std::string china_seconds_text(long long seconds) {
    const std::tm t = sys::utc_time(static_cast<std::time_t>(seconds));
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

std::vector<std::string> page_template_names() {
    return {gbk("普通"), gbk("旺铺"), gbk("店铺街"), gbk("新天猫")};
}

Catalog::Catalog(const CatalogOptions& options)
    : port_(options.port), tls_port_(options.tls_port), address_(options.address) {
    Random random(options.seed);
    const std::vector<std::string> templates = page_template_names();
    PictureAddresses pictures(options, base(), base(true));
    // The seller's view draws from a stream of its own, so that every other
    // number of the catalog stays the same whatever these options.
    Random seller_view(options.seed ^ 0x53454C4CULL);
    long long modified_at = 1293811200;  // 2011-01-01 China time, in seconds
    for (int s = 0; s < std::max(1, options.shops); ++s) {
        SandboxShop shop;
        shop.host = shop_host(s);
        shop.template_name = templates[static_cast<std::size_t>(s) % templates.size()];
        shop.categories = 3;
        shops_.push_back(shop);
    }
    for (int i = 0; i < options.items; ++i) {
        SandboxItem item;
        item.num_iid = std::to_string(10000000000ULL + random.next() % 90000000000ULL);
        item.shop = i % static_cast<int>(shops_.size());
        item.category = 1 + random.below(shops_[static_cast<std::size_t>(item.shop)].categories);
        item.title = gbk(random.pick(title_words)) + gbk(random.pick(title_words));
        if (random.below(3) == 0) item.title += gbk(random.pick(title_marks));
        item.title += std::to_string(i + 1);
        if (i % 10 == 0) {
            constexpr CheckFault in_turn[] = {CheckFault::stock, CheckFault::price,
                                              CheckFault::description};
            item.check_fault = in_turn[i / 10 % 3];
        }
        const bool sku_fault =
            item.check_fault == CheckFault::stock || item.check_fault == CheckFault::price;
        item.price = price_text(price_cents(random));
        item.num = std::to_string(random.below(500));
        // A fault in the SKU figures needs SKUs to be off from.
        const int skus = sku_fault ? 2 + random.below(9) : random.below(11);
        int lowest_cents = 0, highest_cents = 0, quantities = 0;
        for (int k = 0; k < skus; ++k) {
            const int cents = price_cents(random);
            const int quantity = random.below(100);
            lowest_cents = k == 0 ? cents : std::min(lowest_cents, cents);
            highest_cents = std::max(highest_cents, cents);
            quantities += quantity;
            item.skus.push_back({price_text(cents), std::to_string(quantity),
                                 k % 3 == 0 ? "" : "SKU" + std::to_string(k),
                                 "1627207:" + std::to_string(28300 + k) + ";20509:28314", ""});
        }
        if (skus > 0) {
            item.price = price_text(item.check_fault == CheckFault::price ? highest_cents + 1000
                                                                          : lowest_cents);
            item.num = std::to_string(quantities + (item.check_fault == CheckFault::stock ? 5 : 0));
        }
        const int images = options.main_pictures >= 0 ? options.main_pictures : random.below(6);
        for (int k = 0; k < images; ++k)
            item.item_images.push_back(pictures.item_picture(random, true, k % 2 ? "png" : "jpg"));
        const int prop_images =
            options.property_pictures >= 0 ? options.property_pictures : random.below(5);
        for (int k = 0; k < prop_images; ++k)
            item.prop_images.push_back({pictures.item_picture(random, true, "jpg"),
                                        "1627207:" + std::to_string(28300 + k)});
        // The description draws from a stream of its own, so that its length
        // moves no other number of the catalog. Its picture addresses become
        // local paths in the package, longer than they are here: 12 KB leaves
        // room for that below 25,000 characters.
        Random text_random(random.next());
        const std::size_t desc_bytes =
            item.check_fault == CheckFault::description
                ? 32 * 1024 + static_cast<std::size_t>(text_random.below(8 * 1024))
                : 1024 + static_cast<std::size_t>(text_random.below(11 * 1024));
        item.desc = pictures.with_todays_schemes(description(pictures, text_random, desc_bytes));
        if (!options.keep_descriptions) item.desc = std::string();
        item.desc_in_cdata = random.below(4) == 0;
        item.tmall = random.below(5) == 0;
        if (options.warehouse_percent > 0 && seller_view.below(100) < options.warehouse_percent) {
            item.approve_status = "instock";
            item.banner = seller_view.below(2) == 0 ? "for_shelved" : "sold_out";
        }
        if (options.spread_modified) {
            const int step = 1 + seller_view.below(20000);
            modified_at += options.modified_step_seconds > 0 ? options.modified_step_seconds : step;
            item.modified = china_seconds_text(modified_at);
        }
        shops_[static_cast<std::size_t>(item.shop)].items.push_back(i);
        by_number_.emplace(item.num_iid, items_.size());
        items_.push_back(std::move(item));
    }
}

std::string Catalog::shop_host(int shop, bool tls) const {
    return "shop" + std::to_string(shop + 1) + ".localhost:" + port_text(tls);
}

const SandboxItem* Catalog::find_item(const std::string& num_iid) const {
    const auto it = by_number_.find(num_iid);
    return it == by_number_.end() ? nullptr : &items_[it->second];
}

std::vector<const SandboxItem*> Catalog::shop_items(int shop, int category) const {
    std::vector<const SandboxItem*> found;
    if (shop < 0 || shop >= static_cast<int>(shops_.size())) return found;
    for (const int index : shops_[static_cast<std::size_t>(shop)].items) {
        const SandboxItem& item = items_[static_cast<std::size_t>(index)];
        if (category <= 0 || item.category == category) found.push_back(&item);
    }
    return found;
}

}  // namespace corvena::sandbox
