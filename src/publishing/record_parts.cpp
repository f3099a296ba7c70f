#include "record_parts.h"

#include "engine/sku_text.h"
#include "util/gbk_text.h"
#include "util/md5_hex.h"

namespace corvena {

namespace {

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    if (text.empty()) return parts;
    std::size_t from = 0;
    while (true) {
        const std::size_t at = text.find(separator, from);
        parts.push_back(text.substr(from, at == std::string::npos ? at : at - from));
        if (at == std::string::npos) break;
        from = at + 1;
    }
    return parts;
}

// "pid:vid" → pid and vid; false for anything else.
bool split_pair(const std::string& pair, std::string& pid, std::string& vid) {
    const std::size_t colon = pair.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    pid = pair.substr(0, colon);
    vid = pair.substr(colon + 1);
    return !vid.empty();
}

// "pid:vid:alias;..." → the alias of pid:vid, or "".
std::string alias_of(const std::string& property_alias, const std::string& pid,
                     const std::string& vid) {
    std::string key = pid;
    key.append(":").append(vid).append(":");
    for (const std::string& entry : split(property_alias, ';'))
        if (entry.starts_with(key)) return entry.substr(key.size());
    return {};
}

bool is_custom_vid(const std::string& vid) {
    return vid.starts_with("-");
}

}  // namespace

std::string plain_description(const std::string& record_desc) {
    return replace_all(record_desc, "\"\"", "\"");
}

PublishItemParts parts_of_record(const ItemRecord& record) {
    PublishItemParts parts;
    parts.title = record.title;
    parts.outer_id = record.outer_id;
    parts.price = record.price;
    parts.quantity = record.num;
    parts.description = plain_description(record.desc);
    // New: the copy and the package speak of nothing else.
    parts.stuff_status.assign(1, '5');
    for (const std::string& pair : split(record.props, ';')) {
        std::string pid, vid;
        if (!split_pair(pair, pid, vid)) continue;
        // A value of the platform's keeps the owner's name for it (an alias).
        parts.category_properties.push_back(
            {pid, is_custom_vid(vid) ? "" : vid, alias_of(record.property_alias, pid, vid)});
    }
    const std::vector<std::string> custom_pids = split(record.input_pids, ',');
    const std::vector<std::string> custom_texts = split(record.input_str, ',');
    for (std::size_t i = 0; i < custom_pids.size() && i < custom_texts.size(); ++i)
        parts.category_properties.push_back({custom_pids[i], "", custom_texts[i]});
    for (const SkuEntry& entry : sku_entries(record.skus)) {
        // rest: ":outer_id:properties"
        const std::size_t second = entry.rest.find(':', 1);
        PublishSku sku;
        sku.price = entry.price;
        sku.quantity = entry.quantity;
        if (second != std::string::npos) {
            sku.outer_id = entry.rest.substr(1, second - 1);
            for (const std::string& pair : split(entry.rest.substr(second + 1), ';')) {
                std::string pid, vid;
                if (!split_pair(pair, pid, vid)) continue;
                if (is_custom_vid(vid))
                    sku.sale_properties.push_back(
                        {pid, "", alias_of(record.property_alias, pid, vid)});
                else
                    sku.sale_properties.push_back({pid, vid, ""});
            }
        }
        parts.skus.push_back(std::move(sku));
    }
    return parts;
}

std::string content_digest(const ItemRecord& record) {
    std::string text;
    for (const std::string* part : {&record.title, &record.cid, &record.desc, &record.props,
                                    &record.input_pids, &record.input_str, &record.property_alias,
                                    &record.outer_id, &record.item_size, &record.item_weight}) {
        text += *part;
        text += '\0';
    }
    for (const PictureAddress& picture : record.main_pictures)
        text += picture.url + '\n';
    for (const SkuEntry& sku : sku_entries(record.skus))
        text += sku.rest;
    return md5_hex(text);
}

}  // namespace corvena
