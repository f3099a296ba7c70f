#include "worker_context.h"

#include "util/clock_text.h"
#include "util/gbk_text.h"

namespace corvena {

WorkerContext::WorkerContext(int worker_number) : ItemWorker(worker_number) {
    // Letter case ignored, every match, multi-line: the description's own
    // tags are written in either case. Group 1 is the scheme as written
    // ("//" stands for https), group 2 the address after it.
    image_tags.compile("<IMG .*?\"(https?://|//)(.*?)\".*?>");
    backgrounds.compile("background=\"\"(https?://|//)(.*?)\"\"");
    chinese_characters.compile("([\\u4e00-\\u9fa5])");
}

std::string certificate_failure_line(int worker, const std::string& what, std::string_view address,
                                     const Reply& reply) {
    std::string line = log_time_stamp() + gbk(" 线程：") + std::to_string(worker) + "  " + what +
                       gbk(" 证书验证失败（") + std::string(reply_error_text(reply.error)) +
                       gbk("），没有读取：") + std::string(address);
    if (!reply.detail.empty()) line += "  " + reply.detail;
    return line + "\r\n";
}

}  // namespace corvena
