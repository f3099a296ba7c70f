#include "own_shop_item_source.h"

#include "item_wait.h"
#include "platform/request_signing.h"
#include "util/gbk_text.h"

namespace corvena {

std::string item_seller_get_address(const std::string& gateway_host, const std::string& num_iid,
                                    const Credential& app, const std::string& access_token) {
    SignedRequest request;
    request.gateway_host = gateway_host;
    request.app_key = app.app_key;
    request.app_secret = app.app_secret;
    request.session_key = access_token;
    request.method = "taobao.item.seller.get";
    request.params = {{"fields", std::string(ITEM_FIELDS)}, {"num_iid", num_iid}};
    return signed_request_address(request);
}

OwnShopItemSource::OwnShopItemSource(ShopAccess shop, std::string gateway_host,
                                     std::shared_ptr<const ItemReplyReader> reader, Log& log,
                                     const SettingsValues& settings)
    : GatewayItemSource(std::move(reader), log, settings),
      shop_(std::move(shop)),
      gateway_host_(std::move(gateway_host)) {}

void OwnShopItemSource::begin_item(ItemWorker& worker) const {
    worker.credentials = CredentialCursor(1);  // the one app
}

std::optional<std::string> OwnShopItemSource::signed_address(const ItemWorker&,
                                                             const std::string& num_iid) const {
    return item_seller_get_address(gateway_host_, num_iid, shop_.app, shop_.access_token);
}

std::string OwnShopItemSource::ban_line_end() const {
    return gbk(" 秒，授权只属于这个App，等待后重试\r\n");
}

void OwnShopItemSource::answered(XmlDocument& reply) const {
    reply.rename_node("@1", "item_get_response");
}

OwnShopItemSource::AfterRefusal OwnShopItemSource::refused(ItemWorker& worker,
                                                           const XmlDocument& reply,
                                                           const std::string& num_iid) const {
    const std::string code = reply.text_at("@1/code");
    if (code == "27" || code == "26") {
        // Said once: the other workers' items end the same way.
        signed_out_ = true;
        if (!signed_out_said_.exchange(true))
            log_.append(worker_prefix(worker.worker) + gbk("  店铺 ") + shop_.nick +
                        gbk(" 的授权已失效（") + reply.text_at("@1/msg") +
                        gbk("），请重新授权后再复制\r\n"));
        return AfterRefusal::signed_out;
    }
    // Refused: this item fails with the platform's words for it.
    const std::string why = code == "11"
                                ? gbk("这个App没有调用 taobao.item.seller.get 的权限（") +
                                      reply.text_at("@1/msg") + gbk("）")
                                : reply.text_at("@1/msg") + " " + reply.text_at("@1/sub_msg");
    log_.append(worker_prefix(worker.worker) + gbk("  淘宝接口拒绝了这个宝贝：") + why + " (" +
                num_iid + ")\r\n");
    return AfterRefusal::stands;
}

}  // namespace corvena
