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
#include "settings/copy_settings.h"
#include "util/regex.h"
#include "util/xml_document.h"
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
};

struct WorkerContext {
    explicit WorkerContext(int worker_number);

    int worker;  // 1 to 5
    CredentialCursor credentials;
    int failed_picture_writes = 0;  // of the current item
    // For the current item's pre-import check: "自动修正" as the item began,
    // what its reply lost on the way to GBK, and picture files written empty.
    bool auto_fix = false;
    ReplyTextLoss text_loss;
    bool reply_fitted = false;
    int empty_picture_files = 0;
    int pictures_over_limit = 0;  // picture files the marketplace would refuse as written
    int pictures_in_refused_formats = 0;
    XmlDocument document;  // the item reply
    Regex image_tags;      // description pictures, first pass
    Regex backgrounds;     // description pictures, second pass
    Regex chinese_characters;
    PictureClient pictures;  // keeps the worker's picture connections open
    // The watermark as decoded from `watermark_source` (a GBK path), read
    // again only when the setting names another file; null when it cannot be.
    std::string watermark_source;
    std::shared_ptr<const Watermark> watermark;
    // Waits while the job is paused; false once the job has been stopped,
    // and the worker then leaves its current item at once.
    std::function<bool()> pause_point = [] { return true; };
    // Waits the time given (a ban's end, a retry's back-off); false once the
    // job has been stopped, which ends the wait at once.
    std::function<bool(std::chrono::milliseconds)> rest_point = [](std::chrono::milliseconds time) {
        std::this_thread::sleep_for(time);
        return true;
    };
    // Told when the worker starts waiting for a banned pair, with the moment
    // the first pair is free; the job's progress shows the time left.
    std::function<void(CredentialRests::Clock::time_point)> waiting_for_pairs;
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
