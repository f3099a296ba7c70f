// The rules an item keeps whatever its category's schema says: SKUs told
// apart by their sale properties, the item's price inside the prices of its
// in-stock SKUs, and its quantity the SKUs' sum. Broken ones are given as
// the schema's checker gives its own, the field named.
#pragma once

#include <string>
#include <vector>

#include "platform/schema_check.h"
#include "platform/schema_filling.h"

namespace corvena {

// The pre-import check's safe fixes of these rules, made before they are
// checked: a quantity that is not the SKUs' sum becomes it, a price outside
// the in-stock SKU prices becomes the lowest of them. One text per fix (GBK).
std::vector<std::string> fix_item_own_rules(PublishItemParts& parts);

std::vector<RuleBreak> check_item_own_rules(const PublishItemParts& parts,
                                            const PublishFieldIds& ids);

}  // namespace corvena
