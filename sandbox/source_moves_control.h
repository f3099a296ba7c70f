// The control endpoint of the source moves, for tests and the demo:
// "POST /sandbox/move-sources?items=N[&move=stock|price|sale|content|delete]" moves N
// catalog items in one round and answers one line per item ("num_iid move").
// Only a peer on 127.0.0.1 is answered (403 for any other, also when the
// sandbox listens on another address): whoever reaches the server from
// elsewhere cannot change what it serves.
#pragma once

#include <map>
#include <string>

#include "source_moves.h"

namespace corvena::sandbox {

inline constexpr const char* source_moves_path = "/sandbox/move-sources";

struct MovesAnswer {
    int status = 200;
    std::string body;  // text/plain
};

// `method` is the HTTP method, `peer` the client's address.
MovesAnswer moves_control(SourceMoves& moves, const std::string& method, const std::string& peer,
                          const std::multimap<std::string, std::string>& params);

}  // namespace corvena::sandbox
