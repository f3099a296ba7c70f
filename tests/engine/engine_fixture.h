// The copy engine's services around a sandbox marketplace and a temporary
// package folder.
#pragma once

#include <gtest/gtest.h>

#include "engine/item_step.h"
#include "marketplace.h"
#include "support/temp_folder.h"

namespace corvena::test {

inline sandbox::SandboxOptions small_catalog(int items = 40) {
    sandbox::SandboxOptions options;
    options.catalog.items = items;
    return options;
}

class SandboxEngine : public ::testing::Test {
  protected:
    explicit SandboxEngine(int items = 40) : SandboxEngine(small_catalog(items)) {}
    explicit SandboxEngine(const sandbox::SandboxOptions& options) : market(options) {
        workspace.package.set_save_path(folder.path() + "/items.csv");
    }

    CopyServices services() {
        return {workspace,
                settings,
                pool,
                market.host_settings().gateway_host,
                market.host_settings().tmall_host,
                EngineLimits{10, 10}};
    }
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
    Workspace workspace;
    SettingsValues settings;
    CredentialPool pool{std::vector<Credential>{{"10001", "sandbox-secret-1"},
                                                {"10002", "sandbox-secret-2"},
                                                {"10003", "sandbox-secret-3"}}};
};

}  // namespace corvena::test
