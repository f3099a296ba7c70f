// The copy engine over a sandbox catalog's items, as the end-to-end
// benchmarks run it: one Session with the given limits and credentials, the
// package at HOME/package.csv, waited for to its end.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "engine/completion_waiter.h"
#include "sandbox/catalog.h"
#include "session/session.h"

namespace corvena::bench {

// `inspect` sees the session after the job (its log, say).
inline CopyReport copy_catalog(const std::string& home, const HostSettings& hosts,
                               const EngineLimits& limits, const CredentialPool& pool,
                               const sandbox::Catalog& catalog,
                               const std::function<void(Session&)>& inspect = {}) {
    Session session({home, hosts, limits});
    session.use_credentials(pool);
    session.settings().set_saved_layout(PackageLayout::v5);
    session.settings().set_saved_failure_handling(FailureHandling::keep);
    for (const sandbox::SandboxItem& item : catalog.items())
        session.workspace().items.append({item.title, item.price, "", item.num_iid});
    session.workspace().package.set_save_path(home + "/package.csv");
    CompletionWaiter observer;
    session.set_copy_observer(&observer);
    session.copy_commands().start_copy_job();
    const CopyReport report = observer.wait_for(1, std::chrono::hours(1)).at(0);
    session.copy_commands().wait_for_workers();
    session.set_copy_observer(nullptr);
    if (inspect) inspect(session);
    return report;
}

}  // namespace corvena::bench
