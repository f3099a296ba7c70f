#include "copy_services.h"

namespace corvena {

WorkerContext::WorkerContext(int worker_number) : worker(worker_number) {
    // Letter case ignored, every match, multi-line: the description's own
    // tags are written in either case.
    image_tags.compile("<IMG .*?\"http://(.*?)\".*?>");
    backgrounds.compile("background=\"\"http://(.*?)\"\"");
    chinese_characters.compile("([\\u4e00-\\u9fa5])");
}

}  // namespace corvena
