/*
 * Turns a fetched XML document into the credential pool, one entry per child of the root,
 * addressed by position.
 */
#include "credential_pool.h"

#include "util/gbk_text.h"
#include "util/xml_document.h"
#include "web/fetch_document.h"

namespace corvena {

std::string credential_failure_text() {
    return gbk("预定信息 加载失败，请重新启动--");
}

CredentialPool load_credential_pool(const std::string& service_base) {
    XmlDocument document;
    document.load(fetch_document(service_base + "/app3.xml"));
    const int n = document.child_count_at("@1");
    std::vector<Credential> entries;
    // A negative count cast to size_t would ask for a huge reservation.
    entries.reserve(static_cast<std::size_t>(std::max(n, 0)));
    // Positions count from 1, as the pool's do: the third child, "@1/@3", becomes entry(3).
    for (int i = 1; i <= n; ++i) {
        const std::string path = "@1/@" + std::to_string(i);
        Credential entry;
        document.attribute_at(path, "appkey", entry.app_key);
        document.attribute_at(path, "appsecret", entry.app_secret);
        entries.push_back(std::move(entry));
    }
    return CredentialPool(std::move(entries));
}

}  // namespace corvena
