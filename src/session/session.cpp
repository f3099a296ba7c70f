#include "session.h"

#include "settings/program_directory.h"
#include "web/tls_trust.h"

namespace corvena {

Session::Session(SessionSetup setup)
    : program_directory_(setup.program_directory.empty()
                             ? program_directory_from_arguments(0, nullptr)
                             : std::move(setup.program_directory)),
      hosts_(setup.hosts ? std::move(*setup.hosts) : load_host_settings(program_directory_)),
      limits_(setup.limits) {
    set_extra_trusted_cas(hosts_.ca_file);  // the web layer's trust is process-wide
    collector_ =
        std::make_unique<Collector>(workspace_, CollectHosts{hosts_.item_host, hosts_.tmall_host});
    copy_ = std::make_unique<CopyCommands>(copy_services(), relay_);
}

Session::~Session() {
    copy_.reset();
    collector_.reset();
}

bool Session::load_credentials() {
    pool_ = load_credential_pool(hosts_.service_base);
    return !pool_.empty();
}

CopyServices Session::copy_services() {
    return {workspace_, settings_, pool_, hosts_.gateway_host, hosts_.tmall_host, limits_, rests_};
}

void Session::ObserverRelay::set_target(CopyObserver* target) {
    std::lock_guard lock(mutex_);
    target_ = target;
}

void Session::ObserverRelay::set_command_states(bool start, bool pause, bool stop) {
    std::lock_guard lock(mutex_);
    if (target_) target_->set_command_states(start, pause, stop);
}

void Session::ObserverRelay::set_pause_caption(const std::string& caption) {
    std::lock_guard lock(mutex_);
    if (target_) target_->set_pause_caption(caption);
}

void Session::ObserverRelay::show_message(const std::string& text, const std::string& title) {
    std::lock_guard lock(mutex_);
    if (target_) target_->show_message(text, title);
}

void Session::ObserverRelay::show_completion(const CopyReport& report) {
    std::lock_guard lock(mutex_);
    if (target_) target_->show_completion(report);
}

}  // namespace corvena
