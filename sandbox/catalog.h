// The stand-in marketplace's deterministic catalog: shops, their categories
// and items, all derived from a seed. Texts are GBK unless a name says UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace corvena::sandbox {

struct SandboxSku {
    std::string price;  // "12.50"
    std::string quantity;
    std::string outer_id;
    std::string properties;  // "1627207:28341;20509:28314"
    std::string sku_id;      // published items' SKUs only: the catalog's have none
};

struct SandboxPropImage {
    std::string url;
    std::string properties;
};

// What a shop owner's listing gets wrong, as the pre-import check sees it.
// Every tenth item of the catalog holds one such fault, in turn, so that the
// demo shows what the check says; the rest are consistent.
enum class CheckFault {
    none,
    stock,        // the total differs from the SKUs' sum
    price,        // the price lies above every SKU price
    description,  // over 25,000 characters
};

struct SandboxItem {
    std::string num_iid;
    int shop = 0;       // index into the shops
    int category = 0;   // category number within the shop, from 1
    std::string title;  // GBK, as typed; some hold & * | < > . ? ' and "
    std::string price;  // the lowest SKU price when there are SKUs
    std::string num;    // the SKUs' sum when there are SKUs
    std::vector<SandboxSku> skus;
    std::vector<std::string> item_images;  // whole addresses
    std::vector<SandboxPropImage> prop_images;
    std::string desc;  // GBK HTML, 1 to 12 KB (32 to 40 KB with a description fault)
    bool desc_in_cdata = false;
    bool tmall = false;
    // As the seller's own listing methods see it: "onsale", or "instock" in
    // the warehouse with its banner ("for_shelved" or "sold_out").
    std::string approve_status = "onsale";
    std::string banner;
    std::string modified = "2011-03-07 09:05:03";  // China time, to the second
    CheckFault check_fault = CheckFault::none;
    // Items published through the gateway carry their own; catalog items
    // leave them empty and are answered with the catalog's fixed ones.
    std::string outer_id;
    std::string cid;
    std::string props;
    std::string property_alias;
    std::string input_pids;
    std::string input_str;
};

struct SandboxShop {
    std::string host;           // "shop3.localhost:PORT"
    std::string template_name;  // one of the four page templates, GBK
    int categories = 0;
    std::vector<int> items;  // indices into the items
};

// The schemes of picture addresses: http alone, or as today's marketplace
// writes them (main and property pictures https; description pictures https,
// "//" and some http).
enum class PictureSchemes { http, mixed };

struct CatalogOptions {
    std::uint64_t seed = 1;
    int shops = 4;
    int items = 200;
    int port = 0;                       // the server's port, part of every address
    int tls_port = 0;                   // its https port; 0: none
    std::string address = "127.0.0.1";  // the server's address, in the addresses that name it
    PictureSchemes picture_schemes = PictureSchemes::http;  // mixed only with a tls_port
    // Pictures per item; -1 gives 0-5 main and 0-4 property pictures at random.
    int main_pictures = -1;
    int property_pictures = -1;
    // False: descriptions are made (so that every number stays the same) but
    // not kept, for a copy of the catalog that only needs the addresses.
    bool keep_descriptions = true;
    // Items kept in the warehouse (for the seller's inventory listing), in
    // percent; 0 leaves every item on sale.
    int warehouse_percent = 0;
    // Each item modified at a second of its own over the last year, as a
    // living shop's are; off, all share one moment.
    bool spread_modified = false;
    // With spread_modified: the seconds from one item's moment to the next;
    // 0: from 1 to 20,000 at random.
    int modified_step_seconds = 0;
};

class Catalog {
  public:
    explicit Catalog(const CatalogOptions& options);

    const std::vector<SandboxShop>& shops() const { return shops_; }
    const std::vector<SandboxItem>& items() const { return items_; }
    const SandboxItem* find_item(const std::string& num_iid) const;
    // Items of a shop, of one category when category > 0.
    std::vector<const SandboxItem*> shop_items(int shop, int category) const;
    // "127.0.0.1:PORT", of the https port when `tls`.
    std::string base(bool tls = false) const { return address_ + ":" + port_text(tls); }
    // Hosts of Taobao and Tmall item pages; they resolve to the loopback address.
    std::string item_host(bool tls = false) const { return "item.localhost:" + port_text(tls); }
    std::string tmall_host(bool tls = false) const { return "detail.localhost:" + port_text(tls); }
    // "shopN.localhost:PORT" of a shop, of the https port when `tls`.
    std::string shop_host(int shop, bool tls = false) const;

  private:
    std::string port_text(bool tls) const { return std::to_string(tls ? tls_port_ : port_); }

    int port_;
    int tls_port_;
    std::string address_;
    std::vector<SandboxShop> shops_;
    std::vector<SandboxItem> items_;
    std::unordered_map<std::string, std::size_t> by_number_;
};

// "2011-03-07 09:05:03" for a count of seconds since 1970 read on China's
// wall clock (the platform's), whatever the computer's zone.
std::string china_seconds_text(long long seconds);

// The four page templates of shop search pages, in the order pages are read.
std::vector<std::string> page_template_names();

}  // namespace corvena::sandbox
