// What one copy worker needs for the item step: the shared services of the
// job (read-only while it runs) and the worker's own objects, made once and
// used for all its items.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "imaging/compose.h"
#include "import_check.h"
#include "platform/credential_pool.h"
#include "platform/credential_rests.h"
#include "platform/item_source.h"
#include "settings/copy_settings.h"
#include "util/regex.h"
#include "util/xml_document.h"
#include "web/kept_connections.h"
#include "web/picture_read.h"
#include "web/reply.h"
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

// The worker's side of the item request (item_source.h) and its own objects.
struct WorkerContext : ItemWorker {
    explicit WorkerContext(int worker_number);

    int failed_picture_writes = 0;  // of the current item
    // For the current item's pre-import check: "自动修正" as the item began,
    // what its reply lost on the way to GBK, and picture files written empty.
    bool auto_fix = false;
    ReplyTextLoss text_loss;
    bool reply_fitted = false;
    int empty_picture_files = 0;
    std::vector<RefusedPictureFile> refused_pictures;  // files the marketplace would refuse
    Regex image_tags;                                  // description pictures, first pass
    Regex backgrounds;                                 // description pictures, second pass
    Regex chinese_characters;
    PictureClient pictures;  // keeps the worker's picture connections open
    // The worker's gateway connection, kept from one item call to the next.
    std::shared_ptr<KeptConnections> gateway_connections = std::make_shared<KeptConnections>();
    // The watermark as decoded from `watermark_source` (a GBK path), read
    // again only when the setting names another file; null when it cannot be.
    std::string watermark_source;
    std::shared_ptr<const Watermark> watermark;
    // Thrown when the job is stopped: reads in flight end at once.
    std::shared_ptr<const std::atomic<bool>> cancel;
    // The job's count of replies dropped for passing their body limit.
    std::atomic<int>* oversized_replies = nullptr;

    void count_oversized(const Reply& reply) {
        if (reply.error == ReplyError::too_large && oversized_replies) ++*oversized_replies;
    }
};

// The log line of a read refused for the server's certificate: the worker,
// what was read (GBK), where from, and libcurl's words for it.
std::string certificate_failure_line(int worker, const std::string& what, std::string_view address,
                                     const Reply& reply);

// "3/20": a position of the job's total, as the log lines write it.
inline std::string position_text(int position, int total) {
    return std::to_string(position) + "/" + std::to_string(total);
}

}  // namespace corvena
