// Which server certificates the web layer accepts: those the system's trust
// store vouches for, and those signed by the CAs of one optional PEM file (a
// company proxy's own CA, the sandbox's). Verification is never switched off:
// an unknown or expired certificate, or one made out for another host name,
// fails the read (ReplyError::certificate).
#pragma once

#include <string>

namespace corvena {

// What reading a CA file gave.
enum class CaFileFault {
    none,            // its certificates are trusted (or no file was named)
    unreadable,      // it could not be opened or read
    no_certificate,  // it holds no PEM certificate
};
struct CaFileReading {
    CaFileFault fault = CaFileFault::none;
    std::string cause;  // the system's words when unreadable ("No such file or directory")
};

// The PEM file of extra trusted CAs for every exchange that starts from now
// on, from any thread; empty: the system store alone. The file is read here,
// once. A file that cannot be read or holds no certificate makes every TLS
// exchange fail as a certificate failure until another is set, so that a
// mistyped setting shows instead of passing unnoticed; the reading says why.
CaFileReading set_extra_trusted_cas(const std::string& pem_file);

// Why the CA file set now is of no use, for the detail of each exchange it
// fails: "CA file PATH: cannot be read (CAUSE)" or "CA file PATH: holds no
// certificate" (GBK, as the log lines it goes into); "" when it is fine or
// none is set.
std::string extra_cas_fault_text();

// The same words for a reading of a file.
std::string ca_file_fault_text(const std::string& pem_file, const CaFileReading& reading);

}  // namespace corvena
