// The shared services of a copy job (read-only while it runs): where it
// works, its settings, its credentials and item source, its time limits.
// Each worker's own objects are the engine's (worker_context.h).
#pragma once

#include <memory>
#include <string>

#include "platform/credential_pool.h"
#include "platform/credential_rests.h"
#include "platform/item_source.h"
#include "settings/copy_settings.h"
#include "workspace/workspace.h"

namespace corvena {

// Time limits of the network reads; tests shorten them.
struct EngineLimits {
    int item_timeout_seconds = 90;
    int picture_timeout_seconds = 90;
    // Each worker's picture reads keep their connections open; off, every
    // read opens its own (the benchmarks compare the two).
    bool reuse_picture_connections = true;
    // Each worker's gateway calls keep their connection open from one item
    // to the next; off, every call opens its own.
    bool keep_gateway_connections = true;
    // Each finished item goes to the journal beside the package; off, the
    // job keeps none (the benchmarks measure what it costs).
    bool keep_journal = true;
};

struct CopyServices {
    Workspace& workspace;
    SettingsValues& settings;
    const CredentialPool& pool;
    std::string gateway_host;  // host[:port] of the REST gateway, or with its scheme
    std::string tmall_host;    // host[:port] of Tmall item pages, for the item link
    EngineLimits limits;
    // The pairs the platform has banned for a while, shared by every worker.
    std::shared_ptr<CredentialRests> rests = std::make_shared<CredentialRests>();
    // Where the item replies come from; null: item.get with `pool`.
    std::shared_ptr<const ItemSource> source = nullptr;
};

}  // namespace corvena
