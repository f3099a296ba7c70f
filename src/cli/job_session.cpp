#include "job_session.h"

#include <cstdio>

#include "ca_file_warning.h"
#include "util/gbk_text.h"

namespace corvena::cli {

std::unique_ptr<Session> start_job_session(const std::string& program_directory,
                                           const std::optional<HostSettings>& hosts,
                                           const std::vector<ItemRow>& rows,
                                           const std::string& save_path) {
    auto session = std::make_unique<Session>(SessionSetup{program_directory, hosts, {}});
    session->load_options();
    if (const std::optional<RuleProblem> problem = session->settings().get().rules_problem) {
        std::fprintf(stderr, "corvena-cli: %s\n", gbk_to_utf8(rule_problem_text(*problem)).c_str());
        return nullptr;
    }
    warn_of_ca_file(*session);
    session->workspace().items.append_rows(rows);
    session->workspace().package.set_save_path(save_path);
    return session;
}

}  // namespace corvena::cli
