/*
 * Turns SQLite result codes into ledger faults and ledger faults into words. fault_of reduces a
 * code to a LedgerFault; ledger_error_text renders a fault, its file and its detail as one GBK
 * line. Neither keeps any state.
 */
#include "ledger_error.h"

#include "sqlite_statement.h"
#include "util/gbk_text.h"

namespace corvena {

std::string ledger_error_text(const LedgerError& error) {
    const char* cause = "发布记录文件出错：";
    switch (error.fault) {
        case LedgerFault::cannot_open:
            cause = "发布记录文件无法打开：";
            break;
        case LedgerFault::locked:
            cause = "发布记录文件正被另一个程序使用：";
            break;
        case LedgerFault::corrupt:
            cause = "发布记录文件已损坏：";
            break;
        case LedgerFault::disk_full:
            cause = "磁盘已满，发布记录无法写入：";
            break;
        case LedgerFault::read_only:
            cause = "发布记录文件不可写入：";
            break;
        case LedgerFault::newer_schema:
            cause = "发布记录文件来自更新版本的程序：";
            break;
        case LedgerFault::conflict:
            cause = "发布记录与要写入的内容不符：";
            break;
        case LedgerFault::failed:
            break;
    }
    // The path is converted from UTF-8, but the detail below is appended as it stands, so it must
    // already be valid inside a GBK line, as plain ASCII is.
    std::string text = gbk(cause) + utf8_to_gbk(error.file);
    if (!error.detail.empty()) text += gbk("（") + error.detail + gbk("）");
    return text;
}

namespace sqlite {

LedgerFault fault_of(int code) {
    // Extended codes carry the primary code in their low byte: SQLITE_BUSY_SNAPSHOT is 517, and
    // 517 & 0xff gives 5, SQLITE_BUSY, hence locked.
    switch (code & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return LedgerFault::locked;
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return LedgerFault::corrupt;
        case SQLITE_FULL:
            return LedgerFault::disk_full;
        case SQLITE_READONLY:
            return LedgerFault::read_only;
        case SQLITE_CANTOPEN:
        case SQLITE_PERM:
            return LedgerFault::cannot_open;
        case SQLITE_CONSTRAINT:
            return LedgerFault::conflict;
        default:
            return LedgerFault::failed;
    }
}

}  // namespace sqlite
}  // namespace corvena
