/*
 * Fetches the credential document, turns each child of its root into one key pair, and words the
 * reason when no pair results. load_credential_pool does the fetch and the parse; only for an
 * empty pool does it have failure_of sort the reply into a Failure, which reason_text can then
 * render in GBK.
 */
#include "credential_pool.h"

#include "util/gbk_text.h"
#include "util/xml_document.h"
#include "web/fetch_document.h"

namespace corvena {

std::string credential_failure_text() {
    return gbk("预定信息 加载失败，请重新启动--");
}

std::string CredentialLoad::reason_text() const {
    std::string reason;
    switch (failure) {
        case Failure::none:
            return {};
        case Failure::connection:
            reason = gbk("无法连接");
            break;
        case Failure::timed_out:
            reason = gbk("连接超时");
            break;
        case Failure::certificate:
            reason = gbk("证书验证失败");
            break;
        case Failure::http_status:
            // Status and document failures return at once, without the detail; the cases that
            // break go on to have it appended.
            return gbk("HTTP 状态 ") + std::to_string(status);
        case Failure::not_a_document:
            return gbk("不是预定信息文件");
        case Failure::other:
            reason = gbk("读取失败");
            break;
    }
    return detail.empty() ? reason : reason + gbk("：") + detail;
}

namespace {

CredentialLoad::Failure failure_of(const Reply& reply) {
    switch (reply.error) {
        case ReplyError::none:
            // Asked only when no pair was found, so even a reply without a transport error is a
            // failure here: 404 gives http_status, 200 gives not_a_document.
            return reply.status >= 400 ? CredentialLoad::Failure::http_status
                                       : CredentialLoad::Failure::not_a_document;
        case ReplyError::connection:
            return CredentialLoad::Failure::connection;
        case ReplyError::timed_out:
            return CredentialLoad::Failure::timed_out;
        case ReplyError::certificate:
            return CredentialLoad::Failure::certificate;
        default:
            return CredentialLoad::Failure::other;
    }
}

}  // namespace

CredentialPool load_credential_pool(const std::string& service_base, CredentialLoad* outcome) {
    Reply reply = fetch_document_reply(service_base + "/app3.xml");
    // An error status's page is no credential document, however well formed
    // (a 404 page of <html><body> would give one empty pair).
    XmlDocument document;
    document.load(reply.ok() && reply.status < 400 ? reply.body : std::string());
    const int n = document.child_count_at("@1");
    std::vector<Credential> entries;
    // A negative count cast to size_t would ask for a huge reserve and throw; the loop below runs
    // zero times for it.
    entries.reserve(static_cast<std::size_t>(std::max(n, 0)));
    for (int i = 1; i <= n; ++i) {
        const std::string path = "@1/@" + std::to_string(i);
        Credential entry;
        document.attribute_at(path, "appkey", entry.app_key);
        document.attribute_at(path, "appsecret", entry.app_secret);
        entries.push_back(std::move(entry));
    }
    // Must come before the return, which moves entries away: whether they are empty decides
    // between success and failure.
    if (outcome) {
        *outcome = {};
        if (entries.empty()) *outcome = {failure_of(reply), reply.status, reply.detail};
    }
    return CredentialPool(std::move(entries));
}

}  // namespace corvena
