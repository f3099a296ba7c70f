// corvena-sandbox's command line: the catalog and server options, the fault
// knobs to set once the server runs, and the folder for the host settings.
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "marketplace.h"

namespace corvena::sandbox {

struct SandboxCommandLine {
    SandboxOptions options;
    std::string write_hosts;  // "--write-hosts DIR"; empty: none
    // Knobs live in the marketplace, which exists only after parsing; each
    // fault flag becomes a setting to apply, in the order given.
    std::vector<std::function<void(FaultKnobs&)>> fault_settings;
    // The same for the sign-in and the sellers' methods.
    std::vector<std::function<void(OwnShopKnobs&)>> own_shop_settings;
    // And for the publishing methods.
    std::vector<std::function<void(PublishingKnobs&)>> publishing_settings;
    // And for the source items' automatic moves.
    std::vector<std::function<void(SourceMoveKnobs&)>> source_move_settings;

    void apply_faults(FaultKnobs& knobs) const;
    void apply_own_shop_knobs(OwnShopKnobs& knobs) const;
    void apply_publishing_knobs(PublishingKnobs& knobs) const;
    void apply_source_move_knobs(SourceMoveKnobs& knobs) const;
};

// Reads the flags into `line`. Returns an exit code when the program ends
// here: 0 after --help or --version (written to `out`), 2 after a bad flag or
// value (named on `err`); nothing when the server should start.
std::optional<int> parse_command_line(int argc, const char* const* argv, SandboxCommandLine& line,
                                      std::ostream& out, std::ostream& err);

}  // namespace corvena::sandbox
