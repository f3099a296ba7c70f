// The owner's price and stock rules ([PRICE_RULES], [STOCK_RULES]) applied to
// an item record: each SKU's price and quantity, then the item's price (the
// lowest in-stock SKU price) and stock (the SKUs' sum), so that neither can
// leave the item outside its SKUs. The one step every path that writes an
// item goes through: the copy job applies it to each record it reads
// (read_item_record); the publish and sync jobs apply it to the records they
// send, after map_item_reply and before anything is checked or written.
// Without either rule the record is left as it is. Pure: any thread.
#pragma once

#include "item_record.h"
#include "settings/copy_settings.h"

namespace corvena {

// `settings.price_rules` and `settings.stock_rules` applied to `record`. A job
// never starts while `settings.rules_problem` is set (the session refuses it).
void apply_item_rules(ItemRecord& record, const CopySettings& settings);

}  // namespace corvena
