// Reading one item through the platform's item interface, as steps of a copy
// worker: the signed request with credential rotation, and the reply read
// into an ItemRecord with its log lines.
#pragma once

#include <string>

#include "copy_services.h"
#include "item_record.h"
#include "item_reply.h"

namespace corvena {

// The item source of these services: theirs, or item.get with their pool.
std::shared_ptr<const ItemSource> item_source_of(const CopyServices& services);

// Leaves the item's reply in the worker's document, asked of `source` (or
// of the services' own), each reply read with the job's time and size
// limits and its text rules.
RequestOutcome request_item(const CopyServices& services, WorkerContext& worker,
                            const std::string& num_iid, const ItemSource* source = nullptr);

// Every field but num_iid and picture, from the worker's document, between
// the step's log lines, read with `settings` and then through its price and
// stock rules (apply_item_rules).
ItemRecord read_item_record(const CopyServices& services, const CopySettings& settings,
                            WorkerContext& worker, int position, int total);
// The same with the services' settings as they are now.
ItemRecord read_item_record(const CopyServices& services, WorkerContext& worker, int position,
                            int total);

}  // namespace corvena
