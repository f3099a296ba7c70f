/*
 * Turns one control request into one round of moves and lists what moved. The peer, the method and
 * the parameters are checked in that order before move_round is called, so a refused request
 * changes nothing.
 */
#include "source_moves_control.h"

#include <charconv>

namespace corvena::sandbox {

MovesAnswer moves_control(SourceMoves& moves, const std::string& method, const std::string& peer,
                          const std::multimap<std::string, std::string>& params) {
    if (peer != "127.0.0.1") return {403, "only 127.0.0.1 may move sources\n"};
    if (method != "POST") return {405, "POST only\n"};
    auto value = [&](const char* key) {
        const auto found = params.find(key);
        return found == params.end() ? std::string() : found->second;
    };
    const std::string items = value("items");
    int count = 0;
    const auto [end, error] = std::from_chars(items.data(), items.data() + items.size(), count);
    // The number must fill the whole text: "5x", "0", an empty value and one too large for an int
    // are all refused.
    if (items.empty() || error != std::errc() || end != items.data() + items.size() || count < 1)
        return {400, "items: a count of at least 1\n"};
    std::optional<SourceMove> only;
    if (const std::string name = value("move"); !name.empty()) {
        SourceMove move{};
        if (!source_move_from_name(name, move))
            return {400, "move: stock, price, sale, content or delete\n"};
        only = move;
    }
    // The round may move fewer items than asked, so the lines follow its result, not `count`.
    std::string body;
    for (const MovedSource& moved : moves.move_round(count, only))
        body += moved.num_iid + " " + source_move_name(moved.move) + "\n";
    return {200, body};
}

}  // namespace corvena::sandbox
