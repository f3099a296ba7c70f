// The texts of one copied item, GBK, as they go into its data row. Field
// names follow the platform's item reply; a field the reply lacks is "".
#pragma once

#include <string>
#include <vector>

namespace corvena {

// One of the reply's main or property pictures: where it is read from, and
// for a property picture the property it shows ("1627207:28341").
struct PictureAddress {
    std::string url;
    std::string properties;
};

struct ItemRecord {
    std::string num_iid;  // from the item list
    std::string title;    // cleaned; empty marks an item that failed
    std::string cid;
    std::string seller_cids;
    std::string state;  // location
    std::string city;
    std::string price;  // as received, or adjusted
    std::string num;
    std::string valid_thru;
    std::string freight_payer;  // "0", "1", "2" or as received
    std::string post_fee;
    std::string ems_fee;
    std::string express_fee;
    std::string has_warranty;  // "1" or "0"
    std::string list_time;
    std::string desc;  // cleaned, its quotes doubled, pictures rewritten
    std::string props;
    std::string modified;
    std::string approve_status;  // "100", "200" or as received
    std::string picture;         // the picture list, entries ending in "|;"
    std::string skus;            // the SKU text
    std::string input_pids;
    std::string input_str;
    std::string outer_id;
    std::string property_alias;
    std::string features;
    std::string item_size;
    std::string item_weight;
    // The reply's pictures (item_imgs, prop_imgs) in their order, for the
    // picture step and the check: the record is read, never the reply.
    std::vector<PictureAddress> main_pictures;
    std::vector<PictureAddress> property_pictures;
    int main_picture_count() const { return static_cast<int>(main_pictures.size()); }
};

}  // namespace corvena
