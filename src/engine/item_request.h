// Reading one item through the platform's item interface, as steps of a copy
// worker: the signed request with credential rotation, and the reply read
// into an ItemRecord with its log lines.
#pragma once

#include <string>

#include "copy_services.h"
#include "item_record.h"
#include "item_reply.h"

namespace corvena {

// Leaves the reply in the worker's document. While the platform refuses, the
// next credential pair is tried; after one refusal per pair the busy line is
// logged and the last reply stands. False when the job was stopped meanwhile.
bool request_item(const CopyServices& services, WorkerContext& worker, const std::string& num_iid);

// Every field but num_iid and picture, from the worker's document, between
// the step's log lines.
ItemRecord read_item_record(const CopyServices& services, WorkerContext& worker, int position,
                            int total);

}  // namespace corvena
