/*
 * Turns a vault error into the GBK text the owner reads; no error, or a value outside the enum,
 * gives an empty text.
 */
#include "token_vault.h"

#include "util/gbk_text.h"

namespace corvena {

std::string vault_error_text(VaultError error) {
    switch (error) {
        case VaultError::none:
            return {};
        case VaultError::absent:
            return gbk("保存的授权已不存在");
        case VaultError::unavailable:
            return gbk("无法访问保存授权的系统密钥服务");
        case VaultError::refused:
            return gbk("系统密钥服务拒绝了访问");
    }
    return {};
}

}  // namespace corvena
