// What is wrong with the sandbox's server certificate on purpose, for the
// tests of the program's refusals.
#pragma once

namespace corvena::sandbox {

enum class CertificateFault {
    none,
    expired,     // its validity ended yesterday
    wrong_host,  // made out for another host name only
};

}  // namespace corvena::sandbox
