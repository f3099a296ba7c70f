#include <cstdlib>

#include "token_vault.h"

#ifdef CORVENA_HAVE_LIBSECRET
#include <libsecret/secret.h>

#include "util/gbk_text.h"
#endif

namespace corvena {

#ifdef CORVENA_HAVE_LIBSECRET
namespace {

// What the shops file holds for a token kept by the Secret Service.
constexpr char kept_elsewhere[] = "secret-service";

const SecretSchema* token_schema() {
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "org.corvena.ShopToken";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"file", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"shop", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[2] = {"key", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &schema;
}

// Only a session with its own message bus can have a Secret Service; without
// one libsecret would try to start a bus for a desktop that is not there.
bool session_bus() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return address && *address;
}

// Every failure is quiet: the caller falls back on the shops file.
void drop(GError* error) {
    if (error) g_error_free(error);
}

}  // namespace

std::string seal_token(const TokenName& name, const std::string& token) {
    if (token.empty() || !session_bus()) return token;
    const std::string nick = gbk_to_utf8(name.nick);
    const std::string label = "Corvena: " + nick + " " + name.key;
    GError* error = nullptr;
    const bool stored = secret_password_store_sync(
        token_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), token.c_str(), nullptr, &error,
        "file", name.file.c_str(), "shop", nick.c_str(), "key", name.key.c_str(), nullptr);
    drop(error);
    return stored ? kept_elsewhere : token;
}

std::string unseal_token(const TokenName& name, const std::string& stored) {
    if (stored != kept_elsewhere) return stored;
    if (!session_bus()) return {};
    const std::string nick = gbk_to_utf8(name.nick);
    GError* error = nullptr;
    gchar* token =
        secret_password_lookup_sync(token_schema(), nullptr, &error, "file", name.file.c_str(),
                                    "shop", nick.c_str(), "key", name.key.c_str(), nullptr);
    drop(error);
    if (!token) return {};
    std::string text = token;
    secret_password_free(token);
    return text;
}

void forget_token(const TokenName& name) {
    if (!session_bus()) return;
    const std::string nick = gbk_to_utf8(name.nick);
    GError* error = nullptr;
    secret_password_clear_sync(token_schema(), nullptr, &error, "file", name.file.c_str(), "shop",
                               nick.c_str(), "key", name.key.c_str(), nullptr);
    drop(error);
}

#else  // built without libsecret: the owner-only shops file keeps the tokens

std::string seal_token(const TokenName&, const std::string& token) {
    return token;
}

std::string unseal_token(const TokenName&, const std::string& stored) {
    return stored;
}

void forget_token(const TokenName&) {}

#endif

}  // namespace corvena
