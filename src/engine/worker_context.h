// A copy worker's own objects, made once and used for all its items: its
// side of the item request, its picture and gateway connections, its
// compiled patterns and what the current item's check is told. The engine's
// and the publish job's alone (the architecture test says so): the front
// ends see only the job (copy_job.h).
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "copy_services.h"
#include "imaging/compose.h"
#include "import_check.h"
#include "platform/item_source.h"
#include "util/regex.h"
#include "web/kept_connections.h"
#include "web/picture_read.h"
#include "web/reply.h"

namespace corvena {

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
