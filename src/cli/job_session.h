// The start a job command (copy, publish) makes: its session with the
// options read, any [hosts] ca_file fault said, and the list's rows and the
// package's path set.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "session/session.h"

namespace corvena::cli {

// Nothing, with the reason on standard error, when the options' price or
// stock rules are refused: the run ends (code 2) before any request.
std::unique_ptr<Session> start_job_session(const std::string& program_directory,
                                           const std::optional<HostSettings>& hosts,
                                           const std::vector<ItemRow>& rows,
                                           const std::string& save_path);

}  // namespace corvena::cli
