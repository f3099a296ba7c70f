// A [hosts] ca_file of no use, said on standard error before a command reads
// anything: every https read it fails names the file only in the log.
#pragma once

#include <cstdio>

#include "session/session.h"
#include "util/gbk_text.h"

namespace corvena::cli {

inline void warn_of_ca_file(const Session& session) {
    if (!session.ca_file_fault().empty())
        std::fprintf(stderr, "corvena-cli: %s\n", gbk_to_utf8(session.ca_file_fault()).c_str());
}

}  // namespace corvena::cli
