// The one refusal loop of the item sources that ask the platform's gateway.
// Each source gives its policy: what its requests are signed with, which
// pair a ban rests and what the log says of it, and what a refusal does;
// the loop asks, reads the refusal, rests banned pairs, backs off after the
// platform's own passing failures and asks again.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/item_source.h"
#include "settings/copy_settings.h"
#include "workspace/log.h"

namespace corvena {

class GatewayItemSource : public ItemSource {
  public:
    // Asks with a free pair (after the pause point) until the reply is an
    // item, a refusal that stands, or the request ends otherwise.
    ItemReply request_item(ItemWorker& worker, const std::string& num_iid) const final;

  protected:
    // `reader`, `log` and `settings` outlive the source.
    GatewayItemSource(std::shared_ptr<const ItemReplyReader> reader, Log& log,
                      const SettingsValues& settings);

    // What a refusal does: the next pair is asked, the refusal stands as
    // the item's reply, or the shop is signed out.
    enum class AfterRefusal { next_pair, stands, signed_out };

    // The pairs the worker's cursor moves over, and their bans.
    virtual int pair_count() const = 0;
    virtual CredentialRests& rests() const = 0;
    // The request's address, signed with the worker's current pair; none
    // when there is no pair to sign with (the reply is then empty).
    virtual std::optional<std::string> signed_address(const ItemWorker& worker,
                                                      const std::string& num_iid) const = 0;
    // Once true, no request is made: every item ends signed out.
    virtual bool signed_out() const { return false; }
    // A ban: the pair it rests, and the end of its log line (GBK), after
    // "当前App被限制调用 N".
    virtual int banned_pair(const ItemWorker& worker) const = 0;
    virtual std::string ban_line_end() const = 0;
    // An item's reply, before the loop gives it.
    virtual void answered(XmlDocument&) const {}
    // A refusal that is neither a ban nor a passing failure (or one asked
    // again too often).
    virtual AfterRefusal refused(ItemWorker& worker, const XmlDocument& reply,
                                 const std::string& num_iid) const = 0;
    // After a refusal the next pair was asked and answered: false when the
    // loop gives up and that reply stands.
    virtual bool next_pair_answered(ItemWorker&, int /*refusals*/) const { return true; }

    Log& log_;

  private:
    ItemReply ask(ItemWorker& worker, class ItemWait& wait, const std::string& num_iid) const;

    std::shared_ptr<const ItemReplyReader> reader_;
    const SettingsValues& settings_;
};

}  // namespace corvena
