// An item record as the copy job reads it, turned into the parts a schema
// is filled with: the category properties of its props and custom values,
// its SKUs with their sale properties (a custom sale value by its alias),
// and its description as plain html (the record doubles its quotes for the
// package's quoted column). Pictures are given by the caller, already the
// shop's own addresses. Pure.
#pragma once

#include <string>
#include <vector>

#include "engine/item_record.h"
#include "platform/schema_filling.h"

namespace corvena {

// Every part but main_images, delivery_template and item_status.
PublishItemParts parts_of_record(const ItemRecord& record);

// The record's description as the platform takes it: doubled quotes single.
std::string plain_description(const std::string& record_desc);

}  // namespace corvena
