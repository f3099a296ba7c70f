#include <cstdlib>

#include "token_vault.h"

#ifdef CORVENA_HAVE_LIBSECRET
#include <libsecret/secret.h>

#include "util/gbk_text.h"
#endif

namespace corvena {
namespace {

// What the shops file holds for a token kept by the Secret Service.
constexpr char kept_elsewhere[] = "secret-service";

}  // namespace

#ifdef CORVENA_HAVE_LIBSECRET
namespace {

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

// A dismissed unlock prompt or a keyring left locked is the owner's no;
// anything else (no service on the bus, a bus that does not answer) means
// the keeper could not be asked. The error is freed.
VaultError vault_error(GError* error) {
    if (!error) return VaultError::none;
    const bool refused =
        (error->domain == G_IO_ERROR &&
         (error->code == G_IO_ERROR_CANCELLED || error->code == G_IO_ERROR_PERMISSION_DENIED)) ||
        (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED);
    g_error_free(error);
    return refused ? VaultError::refused : VaultError::unavailable;
}

}  // namespace

SealedToken seal_token(const TokenName& name, const std::string& token) {
    if (token.empty() || !session_bus()) return {token};
    const std::string nick = gbk_to_utf8(name.nick);
    const std::string label = "Corvena: " + nick + " " + name.key;
    GError* error = nullptr;
    const bool stored = secret_password_store_sync(
        token_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), token.c_str(), nullptr, &error,
        "file", name.file.c_str(), "shop", nick.c_str(), "key", name.key.c_str(), nullptr);
    vault_error(error);
    if (stored) return {kept_elsewhere};
    // The owner-only file keeps it rather than no sign-in at all.
    return {token, VaultError::none, true};
}

UnsealedToken unseal_token(const TokenName& name, const std::string& stored) {
    if (stored != kept_elsewhere) return {stored};
    if (!session_bus()) return {{}, VaultError::unavailable};
    const std::string nick = gbk_to_utf8(name.nick);
    GError* error = nullptr;
    gchar* token =
        secret_password_lookup_sync(token_schema(), nullptr, &error, "file", name.file.c_str(),
                                    "shop", nick.c_str(), "key", name.key.c_str(), nullptr);
    if (const VaultError failed = vault_error(error); failed != VaultError::none)
        return {{}, failed};
    if (!token) return {{}, VaultError::absent};
    std::string text = token;
    secret_password_free(token);
    return {std::move(text)};
}

VaultError forget_token(const TokenName& name, const std::string& stored) {
    if (stored != kept_elsewhere) return VaultError::none;
    if (!session_bus()) return VaultError::unavailable;
    const std::string nick = gbk_to_utf8(name.nick);
    GError* error = nullptr;
    secret_password_clear_sync(token_schema(), nullptr, &error, "file", name.file.c_str(), "shop",
                               nick.c_str(), "key", name.key.c_str(), nullptr);
    return vault_error(error);
}

#else  // built without libsecret: the owner-only shops file keeps the tokens

SealedToken seal_token(const TokenName&, const std::string& token) {
    return {token};
}

UnsealedToken unseal_token(const TokenName&, const std::string& stored) {
    // Kept by a build that had the Secret Service: this one cannot ask it.
    if (stored == kept_elsewhere) return {{}, VaultError::unavailable};
    return {stored};
}

VaultError forget_token(const TokenName&, const std::string&) {
    return VaultError::none;
}

#endif

}  // namespace corvena
