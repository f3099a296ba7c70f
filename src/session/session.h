// One running program, whatever its front end: the program directory, the
// host settings, the options and the credential pool, and the objects the
// jobs share (workspace, settings values, Collector, CopyCommands). The
// window, the command line, the benchmarks and the tests all start here.
// Qt-free; its objects are used from the front end's thread.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "collect/collector.h"
#include "engine/copy_job.h"
#include "platform/credential_pool.h"
#include "settings/copy_settings.h"
#include "settings/host_settings.h"
#include "settings/options_file.h"
#include "workspace/workspace.h"

namespace corvena {

struct SessionSetup {
    // Where options/ lives; empty: the executable's folder.
    std::string program_directory;
    // Host settings for this run only (the demo's sandbox); otherwise they
    // are read from options/hosts.ini below the program directory.
    std::optional<HostSettings> hosts;
    EngineLimits limits;
};

class Session {
  public:
    explicit Session(SessionSetup setup);
    // Stops a running copy job and the list readers, and waits for them.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const std::string& program_directory() const { return program_directory_; }
    const HostSettings& hosts() const { return hosts_; }
    Workspace& workspace() { return workspace_; }
    SettingsValues& settings() { return settings_; }
    const CredentialPool& credentials() const { return pool_; }

    // Reads the credential pool from the service address; false when no
    // pair could be loaded (credential_failure_text() says so). Call before
    // the first copy job.
    bool load_credentials();
    void use_credentials(CredentialPool pool) { pool_ = std::move(pool); }

    // The options file below the program directory.
    void load_options() { corvena::load_options(program_directory_, settings_); }
    SaveOutcome save_options() { return corvena::save_options(program_directory_, settings_); }

    Collector& collector() { return *collector_; }
    CopyCommands& copy_commands() { return *copy_; }
    // Where the copy job's window effects go; null drops them. The front end
    // clears it before the observer goes away.
    void set_copy_observer(CopyObserver* observer) { relay_.set_target(observer); }

    // What the copy workers are given: the workspace, settings and pool of
    // this session with its hosts and limits.
    CopyServices copy_services();

  private:
    // Hands the workers' calls to whichever observer is set at the moment.
    class ObserverRelay : public CopyObserver {
      public:
        void set_target(CopyObserver* target);
        void set_command_states(bool start, bool pause, bool stop) override;
        void set_pause_caption(const std::string& caption) override;
        void show_message(const std::string& text, const std::string& title) override;
        void show_completion(const CopyReport& report) override;

      private:
        std::mutex mutex_;
        CopyObserver* target_ = nullptr;  // guarded by mutex_
    };

    std::string program_directory_;
    HostSettings hosts_;
    EngineLimits limits_;
    CredentialPool pool_;
    std::shared_ptr<CredentialRests> rests_ = std::make_shared<CredentialRests>();
    Workspace workspace_;
    SettingsValues settings_;
    ObserverRelay relay_;
    // Made last and ended first: their threads use everything above.
    std::unique_ptr<Collector> collector_;
    std::unique_ptr<CopyCommands> copy_;
};

}  // namespace corvena
