// A session of the program around a sandbox marketplace and a temporary
// package folder: what the copy engine's tests start from.
#pragma once

#include <gtest/gtest.h>

#include "sandbox/marketplace.h"
#include "session/session.h"
#include "support/temp_folder.h"

namespace corvena::test {

inline sandbox::SandboxOptions small_catalog(int items = 40) {
    sandbox::SandboxOptions options;
    options.catalog.items = items;
    return options;
}

// The sandbox's own three app pairs.
inline CredentialPool sandbox_credentials() {
    return CredentialPool(std::vector<Credential>{{"10001", "sandbox-secret-1"},
                                                  {"10002", "sandbox-secret-2"},
                                                  {"10003", "sandbox-secret-3"}});
}

class SandboxEngine : public ::testing::Test {
  protected:
    explicit SandboxEngine(int items = 40) : SandboxEngine(small_catalog(items)) {}
    explicit SandboxEngine(const sandbox::SandboxOptions& options)
        : market(options),
          session({folder.path(), market.host_settings(), EngineLimits{10, 10}}),
          workspace(session.workspace()),
          settings(session.settings()) {
        session.use_credentials(sandbox_credentials());
        workspace.package.set_save_path(folder.path() + "/items.csv");
    }

    CopyServices services() { return session.copy_services(); }
    // The app keys of the gateway requests so far, in order.
    std::vector<std::string> gateway_keys() const {
        std::vector<std::string> keys;
        for (const sandbox::LoggedRequest& r : market.requests()) {
            if (r.path != "/router/rest") continue;
            const std::size_t at = r.query.find("app_key=");
            keys.push_back(r.query.substr(at + 8, r.query.find('&', at) - at - 8));
        }
        return keys;
    }

    sandbox::Marketplace market;
    TempFolder folder;
    Session session;
    Workspace& workspace;
    SettingsValues& settings;
};

}  // namespace corvena::test
