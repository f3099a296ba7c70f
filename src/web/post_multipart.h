// A multipart/form-data POST through libcurl's MIME API, on the calling
// thread: text parts and one file part, with a time-out per phase and an
// overall limit, as the gateway's picture upload takes them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "reply.h"

namespace corvena {

struct FormPart {
    std::string name;
    std::string value;  // bytes as they go out
};

struct FilePart {
    std::string name;       // the part's name ("img")
    std::string file_name;  // sent as the part's filename
    std::string content_type;
    std::string bytes;
};

struct MultipartOptions {
    int timeout_seconds = 0;  // per phase; 0 means 90; the whole exchange 4 times that
};

Reply post_multipart(std::string_view address, const std::vector<FormPart>& parts,
                     const FilePart& file, const MultipartOptions& options = {});

}  // namespace corvena
