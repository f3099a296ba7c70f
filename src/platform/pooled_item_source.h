// The item source of the platform's item.get: each request signed with a
// pair of the credential pool, the next pair tried while the platform
// refuses, banned pairs resting.
#pragma once

#include <memory>
#include <string>

#include "platform/credential_pool.h"
#include "platform/credential_rests.h"
#include "platform/gateway_item_source.h"

namespace corvena {

class PooledItemSource : public GatewayItemSource {
  public:
    // `pool`, `reader`, `log` and `settings` outlive the source; `rests` is
    // shared by the sources of a session, as the bans outlast jobs.
    PooledItemSource(const CredentialPool& pool, std::shared_ptr<CredentialRests> rests,
                     std::string gateway_host, std::shared_ptr<const ItemReplyReader> reader,
                     Log& log, const SettingsValues& settings);

    // Each item starts with the worker's next pair.
    void begin_item(ItemWorker& worker) const override;
    // (request_item) While the platform refuses, the next pair is tried;
    // after one refusal per pair the busy line is logged and the last reply
    // stands. A pair the platform bans rests until its ban ends and the
    // item goes on with a free pair, without counting the ban among its
    // refusals; when every pair rests the worker waits for the first to be
    // free, up to the settings' limit per item. The platform's own passing
    // failures are asked again after 0.5, 1 and 2 s.

  private:
    int pair_count() const override { return pool_.size(); }
    CredentialRests& rests() const override { return *rests_; }
    std::optional<std::string> signed_address(const ItemWorker& worker,
                                              const std::string& num_iid) const override;
    int banned_pair(const ItemWorker& worker) const override {
        return worker.credentials.current();
    }
    std::string ban_line_end() const override;
    AfterRefusal refused(ItemWorker& worker, const XmlDocument& reply,
                         const std::string& num_iid) const override;
    bool next_pair_answered(ItemWorker& worker, int refusals) const override;

    const CredentialPool& pool_;
    std::shared_ptr<CredentialRests> rests_;
    std::string gateway_host_;
};

}  // namespace corvena
