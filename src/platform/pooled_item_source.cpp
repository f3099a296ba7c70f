#include "pooled_item_source.h"

#include "item_wait.h"
#include "platform/request_signing.h"
#include "util/gbk_text.h"

namespace corvena {

PooledItemSource::PooledItemSource(const CredentialPool& pool,
                                   std::shared_ptr<CredentialRests> rests, std::string gateway_host,
                                   std::shared_ptr<const ItemReplyReader> reader, Log& log,
                                   const SettingsValues& settings)
    : GatewayItemSource(std::move(reader), log, settings),
      pool_(pool),
      rests_(std::move(rests)),
      gateway_host_(std::move(gateway_host)) {}

void PooledItemSource::begin_item(ItemWorker& worker) const {
    worker.credentials.advance(pool_.size());
}

std::optional<std::string> PooledItemSource::signed_address(const ItemWorker& worker,
                                                            const std::string& num_iid) const {
    const int pair_number = worker.credentials.current();
    if (pair_number < 1 || pair_number > pool_.size()) return std::nullopt;
    const Credential& pair = pool_.entry(pair_number);
    return item_get_address(gateway_host_, num_iid, pair.app_key, pair.app_secret);
}

std::string PooledItemSource::ban_line_end() const {
    return gbk(" 秒，正在尝试下一组App\r\n");
}

PooledItemSource::AfterRefusal PooledItemSource::refused(ItemWorker& worker, const XmlDocument&,
                                                         const std::string&) const {
    worker.credentials.advance(pool_.size());
    return AfterRefusal::next_pair;
}

bool PooledItemSource::next_pair_answered(ItemWorker& worker, int refusals) const {
    log_.append(worker_prefix(worker.worker) +
                gbk("  通过当前App参数调用'淘宝官方接口'失败！正在尝试下一组App\r\n"));
    if (refusals != pool_.size()) return true;
    worker.credentials.restart();
    log_.append(worker_prefix(worker.worker) +
                gbk(" ####################淘宝接口忙,请点'暂停'按钮，停五分钟后点'继续'按钮"
                    "接着处理\r\n"));
    return false;
}

}  // namespace corvena
