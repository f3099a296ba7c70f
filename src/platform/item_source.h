// Where a copy worker's item replies come from. Two sources stand behind
// this one interface: the platform's item.get signed with the credential
// pool (pooled_item_source.h) and a signed-in shop's item.seller.get with its
// token (own_shop_item_source.h). Whoever asks knows nothing else of them.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/credential_pool.h"
#include "platform/credential_rests.h"
#include "util/xml_document.h"

namespace corvena {

enum class RequestOutcome {
    answered,      // the reply stands in the item reply's document
    stopped,       // the job was stopped meanwhile
    rate_limited,  // every pair stayed banned past the item's wait limit
    signed_out,    // the shop's sign-in is no longer valid: it must sign in again
};

// What a source gives for one item: how the request ended and, answered,
// the reply with its item at "item_get_response/item" whichever method
// answered (a refusal that stands is the last reply as it came).
struct ItemReply {
    RequestOutcome outcome = RequestOutcome::answered;
    XmlDocument document;
};

// The asking worker's side: its number, its place in the pool and the job's
// hooks. The asker's own reading state lives in what derives from it.
struct ItemWorker {
    explicit ItemWorker(int number) : worker(number) {}
    virtual ~ItemWorker() = default;

    int worker;  // 1 to 5
    CredentialCursor credentials;
    // Waits while the job is paused; false once the job has been stopped,
    // and the worker then leaves its current item at once.
    std::function<bool()> pause_point = [] { return true; };
    // Waits the time given (a ban's end, a retry's back-off); false once the
    // job has been stopped, which ends the wait at once.
    std::function<bool(std::chrono::milliseconds)> rest_point = [](std::chrono::milliseconds time) {
        std::this_thread::sleep_for(time);
        return true;
    };
    // Told when the worker starts waiting for a banned pair, with the moment
    // the first pair is free; the job's progress shows the time left.
    std::function<void(CredentialRests::Clock::time_point)> waiting_for_pairs;
};

// Reads a signed gateway address into an item reply for the asking worker
// (the asker's time limits, size limit and text rules); a failed read gives
// an empty reply. A source is given its reader when it is made.
class ItemReplyReader {
  public:
    virtual ~ItemReplyReader() = default;
    virtual XmlDocument read_reply(ItemWorker& worker, const std::string& address) const = 0;
};

class ItemSource {
  public:
    virtual ~ItemSource() = default;
    // Before each item of the worker.
    virtual void begin_item(ItemWorker& worker) const = 0;
    virtual ItemReply request_item(ItemWorker& worker, const std::string& num_iid) const = 0;
};

}  // namespace corvena
