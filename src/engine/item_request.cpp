#include "item_request.h"

#include "platform/request_signing.h"
#include "util/clock_text.h"
#include "util/gbk_text.h"
#include "web/address.h"
#include "web/fetch_page.h"

namespace corvena {

namespace {

std::string worker_prefix(int worker) {
    return log_time_stamp() + gbk("线程：") + std::to_string(worker);
}

void load_reply(const CopyServices& services, WorkerContext& worker, const std::string& num_iid) {
    const int pair_number = worker.credentials.current();
    if (pair_number < 1 || pair_number > services.pool.size()) {
        worker.document.load("");  // no pair to sign with: an empty reply
        return;
    }
    const Credential& pair = services.pool.entry(pair_number);
    const std::string address =
        item_get_address(services.gateway_host, num_iid, pair.app_key, pair.app_secret);
    PageOptions options;
    options.timeout_seconds = services.limits.item_timeout_seconds;
    options.cancel = worker.cancel;
    std::string body;
    if (!address.empty()) {
        Reply reply = fetch_reply(address, options);
        worker.count_oversized(reply);
        if (reply.error == ReplyError::certificate)  // the address without its signed query
            services.workspace.log.append(certificate_failure_line(
                worker.worker, gbk("淘宝接口"),
                std::string(address_scheme(address)) + address_host(address, true), reply));
        if (page_delivered(reply)) body = std::move(reply.body);
    }
    const std::string_view received = std::string_view(body).substr(0, body.find('\0'));
    worker.text_loss = reply_text_loss(received);
    worker.reply_fitted = worker.auto_fix;
    if (worker.auto_fix)
        worker.document.load(fit_reply_to_gbk(received));
    else
        worker.document.load(received);
}

}  // namespace

bool request_item(const CopyServices& services, WorkerContext& worker, const std::string& num_iid) {
    const int n = services.pool.size();
    int refusals = 0;
    if (!worker.pause_point()) return false;
    load_reply(services, worker, num_iid);
    while (!worker.document.text_at("@1/msg").empty()) {
        worker.credentials.advance(n);
        ++refusals;
        if (!worker.pause_point()) return false;
        load_reply(services, worker, num_iid);
        services.workspace.log.append(
            worker_prefix(worker.worker) +
            gbk("  通过当前App参数调用'淘宝官方接口'失败！正在尝试下一组App\r\n"));
        if (refusals == n) {
            worker.credentials.restart();
            services.workspace.log.append(
                worker_prefix(worker.worker) +
                gbk(" ####################淘宝接口忙,请点'暂停'按钮，停五分钟后点'继续'按钮接着处理"
                    "\r\n"));
            break;
        }
    }
    return true;
}

ItemRecord read_item_record(const CopyServices& services, WorkerContext& worker, int position,
                            int total) {
    Log& log = services.workspace.log;
    const std::string prefix = worker_prefix(worker.worker);
    const std::string place = position_text(position, total);
    log.append(prefix + gbk("  开始获取 第：") + place + gbk(" 个宝贝   基本信息！\r\n"));
    ItemRecord record = map_item_reply(worker.document, services.settings.get());
    log.append(prefix + gbk("  获取成功 第：") + place + gbk(" 个宝贝   基本信息！\r\n"));
    log.append(prefix + gbk("  开始获取 第：") + place + gbk("  个宝贝   描述信息！\r\n"));
    log.append(prefix + gbk("  成功获取 第：") + place + gbk("  个宝贝   描述信息！\r\n"));
    return record;
}

}  // namespace corvena
