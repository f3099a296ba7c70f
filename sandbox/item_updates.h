// What the sandbox's platform does when an app keeps a published item in
// step: stock per SKU (at most 20 a call; a full quantity below zero
// refused, an increment below zero clamped to 0) or of the item, prices by
// the edit schema's fast update (the item price kept inside the in-stock
// SKUs' prices), and off sale and on sale again (an item with SKUs listed
// with their sum). Published items' SKUs carry numbers of their own, as
// the platform gives them.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "catalog.h"
#include "item_schemas.h"

namespace corvena::sandbox {

using Params = std::multimap<std::string, std::string>;

// Whether a method is one of these.
bool is_item_update(const std::string& method);

// The answer (UTF-8 XML) to one of these methods for a published item of
// the caller's shop; the item, and the values its edit schema shows, are
// changed only when the call is taken. Texts of `params` are UTF-8.
std::string answer_item_update(const std::string& method, const Params& params, SandboxItem& item,
                               SubmittedFields& values);

// Numbers for the SKUs of a published item: a SKU whose properties it had
// `before` keeps its number, a new one gets the next of the item's.
void give_sku_ids(SandboxItem& item, const std::vector<SandboxSku>& before);

}  // namespace corvena::sandbox
