/*
 * Fills the session's credential pool and, on failure, prints the general text together with this
 * load's own reason, both turned from GBK into UTF-8 for the terminal.
 */
#include "credential_load.h"

#include <cstdio>

#include "session/session.h"
#include "util/gbk_text.h"

namespace corvena::cli {

bool load_credentials(Session& session) {
    const CredentialLoad loaded = session.load_credentials();
    if (loaded) return true;
    std::fprintf(stderr, "corvena-cli: %s (no app credentials from %s/app3.xml: %s)\n",
                 gbk_to_utf8(credential_failure_text()).c_str(),
                 session.hosts().service_base.c_str(), gbk_to_utf8(loaded.reason_text()).c_str());
    return false;
}

}  // namespace corvena::cli
