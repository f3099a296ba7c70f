// What both TLS libraries' trust says of a CA file of no use.
#include "tls_trust.h"

#include "util/gbk_text.h"

namespace corvena {

std::string ca_file_fault_text(const std::string& pem_file, const CaFileReading& reading) {
    // GBK, as the log lines the text goes into; the path is a native one.
    const std::string path = utf8_to_gbk(pem_file);
    switch (reading.fault) {
        case CaFileFault::none:
            return {};
        case CaFileFault::unreadable:
            return "CA file " + path + ": cannot be read (" + reading.cause + ")";
        case CaFileFault::no_certificate:
            return "CA file " + path + ": holds no certificate";
    }
    return {};
}

}  // namespace corvena
