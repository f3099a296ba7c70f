// One item's time spent waiting for banned credential pairs, against the
// settings' limit per item: shared by the item sources.
#pragma once

#include <chrono>
#include <string>

#include "platform/item_source.h"
#include "workspace/log.h"

namespace corvena {

class ItemWait {
  public:
    explicit ItemWait(int limit_seconds) : left_(std::chrono::seconds(limit_seconds)) {}

    // Moves the worker's cursor off resting pairs of the first `pair_count`;
    // when every one rests, logs the wait and waits for the first to be free.
    RequestOutcome settle_on_free_pair(const CredentialRests& rests, int pair_count, Log& log,
                                       ItemWorker& worker);

  private:
    std::chrono::milliseconds left_;
};

// After the platform's own passing failure the item is asked again after
// 0.5, 1 and 2 s (each said in the log): `again`; `give_up` after the third;
// `stopped` when the job was stopped during the back-off.
enum class TransientRetry { again, give_up, stopped };
TransientRetry back_off_after_transient(ItemWorker& worker, const XmlDocument& reply, Log& log,
                                        std::size_t& retries);

// "2011年5月3日9时5分7秒线程：3": how the item request's log lines begin.
std::string worker_prefix(int worker);

}  // namespace corvena
