// Which server certificates the web layer accepts: those the system's trust
// store vouches for, and those signed by the CAs of one optional PEM file (a
// company proxy's own CA, the sandbox's). Verification is never switched off:
// an unknown or expired certificate, or one made out for another host name,
// fails the read (ReplyError::certificate).
#pragma once

#include <string>

namespace corvena {

// The PEM file of extra trusted CAs for every exchange that starts from now
// on, from any thread; empty: the system store alone. The file is read here,
// once. A file that cannot be read or holds no certificate makes every TLS
// exchange fail as a certificate failure until another is set, so that a
// mistyped setting shows instead of passing unnoticed.
void set_extra_trusted_cas(const std::string& pem_file);

}  // namespace corvena
