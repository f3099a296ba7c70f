// Reading one item through the platform's item interface, as steps of a copy
// worker: the signed request with credential rotation, and the reply read
// into an ItemRecord with its log lines.
#pragma once

#include <string>

#include "copy_services.h"
#include "item_record.h"
#include "item_reply.h"
#include "item_reply_reader.h"
#include "worker_context.h"

namespace corvena {

// The item source of these services: theirs, or item.get with their pool
// read by the engine's reply reader.
std::shared_ptr<const ItemSource> item_source_of(const CopyServices& services);

// The item's reply as the services' source gives it (item_source_of).
ItemReply request_item(const CopyServices& services, WorkerContext& worker,
                       const std::string& num_iid);

// Every field but num_iid and picture, from the item's reply, between the
// step's log lines, read with `settings` and then through its price and
// stock rules (apply_item_rules).
ItemRecord read_item_record(const CopyServices& services, const CopySettings& settings,
                            const WorkerContext& worker, const XmlDocument& reply, int position,
                            int total);
// The same with the services' settings as they are now.
ItemRecord read_item_record(const CopyServices& services, const WorkerContext& worker,
                            const XmlDocument& reply, int position, int total);

}  // namespace corvena
