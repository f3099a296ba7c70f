// The command line's one way of loading the credential pool: a failure is
// said on standard error with its reason, the same from every command.
#pragma once

namespace corvena {
class Session;
}

namespace corvena::cli {

// True when the session's pool holds a pair; otherwise says why.
bool load_credentials(Session& session);

}  // namespace corvena::cli
