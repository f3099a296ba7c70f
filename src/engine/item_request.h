// Reading one item through the platform's item interface: the signed request
// with credential rotation, and the reply read into an ItemRecord with the
// operator's price, stock and replacement rules applied.
#pragma once

#include <string>

#include "item_record.h"
#include "item_step.h"

namespace corvena {

// Leaves the reply in the worker's document. While the platform refuses, the
// next credential pair is tried; after one refusal per pair the busy line is
// logged and the last reply stands. False when the job was stopped meanwhile.
bool request_item(const CopyServices& services, WorkerContext& worker, const std::string& num_iid);

// Every field but num_iid and picture, from the worker's document.
ItemRecord read_item_record(const CopyServices& services, WorkerContext& worker, int position,
                            int total);

// An adjusted price: (price × percent) / 100 written in the shortest form,
// or, when `decimal_places` holds a number N, rounded half up to exactly N
// decimals.
std::string adjust_price(const std::string& price, const std::string& percent,
                         const std::string& decimal_places);

}  // namespace corvena
