// Whether a job may write into a target shop: the token's user id must be
// the one the ledger tied the shop's nick to (a nick whose token now
// belongs to another user is refused before anything is written). Shared
// by the publish and sync jobs.
#pragma once

#include <string>

#include "ledger/ledger.h"

namespace corvena {

enum class TargetShopCheck {
    ok,
    no_user_id,     // the stored shop has no user id: it must sign in again
    other_user,     // the nick is tied to another user id in the ledger
    ledger_failed,  // `ledger_problem` says why
};

// `record`: a nick seen for the first time is tied to `user_id` (a dry run
// records nothing and only compares).
TargetShopCheck check_target_shop(Ledger& ledger, const std::string& nick,
                                  const std::string& user_id, bool record,
                                  std::string& ledger_problem);

}  // namespace corvena
