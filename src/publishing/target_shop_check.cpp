/*
 * Decides whether a token's user id fits the shop's nick in the ledger, either by a lookup alone
 * or by the ledger's own check. `ledger_problem` is set only when the result is ledger_failed.
 */
#include "target_shop_check.h"

namespace corvena {

TargetShopCheck check_target_shop(Ledger& ledger, const std::string& nick,
                                  const std::string& user_id, bool record,
                                  std::string& ledger_problem) {
    if (user_id.empty()) return TargetShopCheck::no_user_id;
    if (!record) {
        const auto known = ledger.user_id_of(nick);
        if (!known.ok()) {
            ledger_problem = ledger_error_text(known.error());
            return TargetShopCheck::ledger_failed;
        }
        // A nick the ledger does not know yet passes: there is no user id to differ from.
        return known.value() && *known.value() != user_id ? TargetShopCheck::other_user
                                                          : TargetShopCheck::ok;
    }
    const LedgerResult<ShopIdentity> identity = ledger.check_shop(nick, user_id);
    if (!identity.ok()) {
        ledger_problem = ledger_error_text(identity.error());
        return TargetShopCheck::ledger_failed;
    }
    return identity.value() == ShopIdentity::other_user ? TargetShopCheck::other_user
                                                        : TargetShopCheck::ok;
}

}  // namespace corvena
