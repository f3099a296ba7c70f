// The item reply read into an ItemRecord, with the operator's price, stock
// and replacement rules applied. Pure: no log, no network, any thread.
#pragma once

#include <string>

#include "item_record.h"
#include "settings/copy_settings.h"
#include "util/xml_document.h"

namespace corvena {

// Every field but num_iid and picture, from a taobao.item.get reply. With
// [PRICE_RULES] (or [STOCK_RULES]) in the settings the prices (or stocks)
// stay as received: apply_item_rules does their part.
ItemRecord map_item_reply(const XmlDocument& reply, const CopySettings& settings);

// An adjusted price: (price × percent) / 100 written in the shortest form,
// or, when `decimal_places` holds a number N, rounded half up to exactly N
// decimals.
std::string adjust_price(const std::string& price, const std::string& percent,
                         const std::string& decimal_places);

}  // namespace corvena
