// Reading one item through the platform's item interface, as steps of a copy
// worker: the signed request with credential rotation, and the reply read
// into an ItemRecord with its log lines.
#pragma once

#include <string>

#include "copy_services.h"
#include "item_record.h"
#include "item_reply.h"

namespace corvena {

enum class RequestOutcome {
    answered,      // the reply stands in the worker's document
    stopped,       // the job was stopped meanwhile
    rate_limited,  // every pair stayed banned past the item's wait limit
};

// Leaves the reply in the worker's document. While the platform refuses, the
// next credential pair is tried; after one refusal per pair the busy line is
// logged and the last reply stands. A pair the platform bans for a while
// rests until its ban ends and the item goes on with a free pair, without
// counting the ban among its refusals; when every pair rests the worker
// waits for the first to be free, up to the settings' limit per item. The
// platform's own passing failures are asked again after 0.5, 1 and 2 s.
RequestOutcome request_item(const CopyServices& services, WorkerContext& worker,
                            const std::string& num_iid);

// Every field but num_iid and picture, from the worker's document, between
// the step's log lines.
ItemRecord read_item_record(const CopyServices& services, WorkerContext& worker, int position,
                            int total);

}  // namespace corvena
