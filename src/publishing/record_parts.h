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

// The digest of what a full edit follows, as the record was read (before
// its pictures are saved): its texts, properties, picture addresses and the
// SKUs' sale properties, but not stock, prices or the sale state, which the
// sync writes on their own. The same source gives the same digest, so an
// unchanged item costs no edit.
std::string content_digest(const ItemRecord& record);

}  // namespace corvena
