// An item's pictures moved into the target shop's picture space: the main
// pictures and the description's, as the copy job's picture step prepared
// them in the job's picture folder (fitted, squared, watermarked), each
// uploaded once per shop ever (by the MD5 of the bytes sent, kept in the
// ledger) into the folder 宝贝搬家, and the description's local addresses
// rewritten to the uploaded ones. Shared by a job's workers.
#pragma once

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "call_budget.h"
#include "engine/item_record.h"
#include "ledger/ledger.h"
#include "once_per_key.h"
#include "platform/gateway_call.h"

namespace corvena {

struct Rehosted {
    std::vector<std::string> main_images;  // the shop's addresses, in order
    std::string description;               // plain html, pictures the shop's own
    std::string problem;                   // GBK: why the item cannot go; "" when fine
};

// The picture folder every upload goes into.
inline constexpr const char* picture_folder_name = "宝贝搬家";  // UTF-8; sent as GBK

class PictureRehosting {
  public:
    PictureRehosting(Ledger& ledger, std::string shop, const GatewayTarget& gateway,
                     CallBudget& budget)
        : ledger_(ledger), shop_(std::move(shop)), gateway_(gateway), budget_(budget) {}

    // `record` after the engine's picture step: its picture list's first
    // `main_count` entries are the main pictures ("<name>.tbi" files in
    // `picture_folder`), its description names its saved pictures as
    // "file:///" addresses.
    Rehosted rehost(const ItemRecord& record, int main_count, const std::string& picture_folder);

    int uploads() const { return uploads_.load(); }
    int reused() const { return reused_.load(); }

  private:
    // The shop's address of the picture: the ledger's, else uploaded now.
    // "" with `problem` set when it cannot be had.
    std::string address_of(const std::string& bytes, const std::string& title,
                           std::string& problem);
    std::string folder_id(std::string& problem);

    Ledger& ledger_;
    const std::string shop_;
    const GatewayTarget& gateway_;
    CallBudget& budget_;
    std::atomic<int> uploads_{0};
    std::atomic<int> reused_{0};
    // Each picture asked of the ledger and uploaded by one worker: two items
    // of one job with the same picture upload it once. (address, problem)
    OncePerKey<std::pair<std::string, std::string>> pictures_;
    OncePerKey<std::pair<std::string, std::string>> folder_;
};

}  // namespace corvena
