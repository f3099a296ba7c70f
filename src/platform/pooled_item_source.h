// The item source of the platform's item.get: each request signed with a
// pair of the credential pool, the next pair tried while the platform
// refuses, banned pairs resting.
#pragma once

#include <memory>
#include <string>

#include "platform/credential_pool.h"
#include "platform/credential_rests.h"
#include "platform/item_source.h"
#include "settings/copy_settings.h"
#include "workspace/log.h"

namespace corvena {

class PooledItemSource : public ItemSource {
  public:
    // `pool`, `log` and `settings` outlive the source; `rests` is shared by
    // the sources of a session, as the bans outlast jobs.
    PooledItemSource(const CredentialPool& pool, std::shared_ptr<CredentialRests> rests,
                     std::string gateway_host, Log& log, const SettingsValues& settings);

    // Each item starts with the worker's next pair.
    void begin_item(ItemWorker& worker) const override;
    // While the platform refuses, the next pair is tried; after one refusal
    // per pair the busy line is logged and the last reply stands. A pair the
    // platform bans rests until its ban ends and the item goes on with a
    // free pair, without counting the ban among its refusals; when every
    // pair rests the worker waits for the first to be free, up to the
    // settings' limit per item. The platform's own passing failures are
    // asked again after 0.5, 1 and 2 s.
    RequestOutcome request_item(ItemWorker& worker, const std::string& num_iid) const override;

  private:
    RequestOutcome ask(ItemWorker& worker, class ItemWait& wait, const std::string& num_iid) const;

    const CredentialPool& pool_;
    std::shared_ptr<CredentialRests> rests_;
    std::string gateway_host_;
    Log& log_;
    const SettingsValues& settings_;
};

}  // namespace corvena
