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
#include "job_log.h"
#include "platform/credential_pool.h"
#include "publishing/publish_job.h"
#include "publishing/sync_job.h"
#include "session/shop_accounts.h"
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

// Why a copy job did not start, for each front end to say in its own words.
struct CopyStart {
    enum class Refusal {
        none,              // started
        empty_list,        // the item list holds no item
        unsafe_output,     // an output would destroy what the user has (check_job_outputs)
        log_not_writable,  // NAME.log cannot be written
        not_started,       // the copy job's own refusal, already shown through the observer
    };
    Refusal refusal = Refusal::none;
    std::string message;  // GBK; "" for an empty list
    std::string title;    // GBK
    bool started() const { return refusal == Refusal::none; }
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
    // Why the host settings' ca_file is of no use (its path and the cause,
    // GBK; also in the log), or "" when it is fine or none is named.
    const std::string& ca_file_fault() const { return ca_file_fault_; }

    // Reads the credential pool from the service address; false when no
    // pair could be loaded, with the reason (the front ends say
    // credential_failure_text() and the reason's text). Call before the
    // first copy job.
    CredentialLoad load_credentials();
    void use_credentials(CredentialPool pool) { pool_ = std::move(pool); }

    // The options file below the program directory.
    void load_options() { corvena::load_options(program_directory_, settings_); }
    SaveOutcome save_options() { return corvena::save_options(program_directory_, settings_); }
    // Where the window's copy job reads its items: "" for the open
    // platform, otherwise a signed-in shop's nick (GBK).
    std::string copy_source() const { return load_copy_source(program_directory_); }
    FileResult save_copy_source(const std::string& nick) {
        return corvena::save_copy_source(program_directory_, nick);
    }
    // The owner's banned words (options/banned_words.txt, GBK), and saving
    // them: the file, and the list the pre-import check looks for from now on.
    std::vector<std::string> owner_banned_words() const;
    FileResult save_banned_words(const std::vector<std::string>& words);

    // The owner's signed-in shops (options/shops.ini), signed in with the
    // credential pool's apps: load the credentials first.
    ShopAccounts shop_accounts() {
        return ShopAccounts(program_directory_, hosts_, pool_, workspace_.log, settings_,
                            reply_reader());
    }

    Collector& collector() { return *collector_; }
    CopyCommands& copy_commands() { return *copy_; }

    // The checks made before anything is read or written: an empty list and
    // outputs that would destroy what the user has. `list_path` is the list
    // file being read (a file-system path), or "".
    CopyStart check_copy_job(const std::string& list_path = "") const;
    // The checks, then the job log NAME.log beside the package (the folder
    // it lies in is made for it), then the copy job. The log keeps every
    // line until the job's last worker has left.
    CopyStart start_copy_job(const CopyCommands::JobOptions& options = {},
                             const std::string& list_path = "");
    // NAME.log of the current save path (a file-system path).
    std::string job_log_path() const;
    // A default save path for a new job (default_save_path with this
    // second, or the next one at which no package exists yet), as the
    // window proposes at start-up and after each job; "" when GBK cannot
    // hold the program directory.
    std::string fresh_save_path() const;
    // Whether the package of the current save path exists: a job started
    // there replaces it, or merges into it with JobOptions::merge. A front
    // end asks before either.
    bool package_exists() const;
    // Where the copy job's window effects go; null drops them. The front end
    // clears it before the observer goes away.
    void set_copy_observer(CopyObserver* observer) { relay_.set_target(observer); }

    // A publish job into a signed-in shop, over the item list, its files
    // beside the current save path (NAME.publish.txt, NAME.log, ...).
    // `to_shop` and `from_shop` are nicks (GBK); an empty `from_shop` reads
    // the items with item.get. Blocks until the job ends or `stop` is set;
    // the report's refusal says why it did not start (nothing was written).
    // Load the credentials first.
    struct PublishRequest {
        std::string to_shop;
        std::string from_shop;
        PublishOptions options;
        std::string list_path;  // the list file read (a file-system path), or ""
    };
    PublishReport publish(const PublishRequest& request, const std::atomic<bool>* stop = nullptr,
                          PublishProgress* progress = nullptr);
    // Pauses a running publish job or continues a paused one, said in the
    // job's log as for the copy job: whether it is now paused; nothing when
    // no publish job runs. Each job starts running.
    std::optional<bool> toggle_publish_pause();
    // The running publish job's pause, for telling when it has taken hold.
    const JobPause& publish_pause() const { return publish_pause_; }

    // A sync of a signed-in shop's published items with their sources, its
    // files beside NAME (NAME.sync.txt, NAME.log, ...): `out` (GBK, without
    // an ending), or when empty "<program directory>/sync/<user id>".
    // `from_shop` (a nick, GBK) keeps to the items read from that shop;
    // empty: every source. Blocks until the job ends or `stop` is set. Load
    // the credentials first.
    struct SyncRequest {
        std::string to_shop;
        std::string from_shop;
        SyncOptions options;
        std::string out;
    };
    SyncReport sync(const SyncRequest& request, const std::atomic<bool>* stop = nullptr,
                    PublishProgress* progress = nullptr);

    // What a shop (its user id) holds from each of its sources, as the
    // ledger says: for the shops window. Empty when the ledger holds
    // nothing for it or cannot be read.
    struct ShopHolding {
        SourceKind kind = SourceKind::pooled_item_get;
        std::string source_nick;  // GBK; the user id when the ledger knows no nick
        int items = 0;
        std::int64_t last_in_step = 0;  // seconds since 1970 (UTC); 0: never
    };
    std::vector<ShopHolding> shop_holdings(const std::string& user_id) const;

    // What the copy workers are given: the workspace, settings and pool of
    // this session with its hosts and limits.
    CopyServices copy_services();

  private:
    // Hands the workers' calls to whichever observer is set at the moment.
    class ObserverRelay : public CopyObserver {
      public:
        void set_target(CopyObserver* target);
        void job_state_changed(JobState state) override;
        void show_message(const std::string& text, const std::string& title) override;
        void show_completion(const CopyReport& report) override;

      private:
        std::mutex mutex_;
        CopyObserver* target_ = nullptr;  // guarded by mutex_
    };

    std::string program_directory_;
    HostSettings hosts_;
    EngineLimits limits_;
    // How the item sources of this session read their replies: the engine's
    // reader with the session's time limits.
    std::shared_ptr<const ItemReplyReader> reply_reader();
    std::string ca_file_fault_;
    CredentialPool pool_;
    std::shared_ptr<CredentialRests> rests_ = std::make_shared<CredentialRests>();
    Workspace workspace_;
    SettingsValues settings_;
    ObserverRelay relay_;
    // The log of the latest job; its last worker closes it (on its thread).
    std::shared_ptr<JobLog> job_log_;
    // A publish job's pause: toggled while the job runs (and its log is
    // open), that is while publishing_ is set.
    std::mutex publish_mutex_;
    bool publishing_ = false;  // guarded by publish_mutex_
    JobPause publish_pause_;
    // Made last and ended first: their threads use everything above.
    std::unique_ptr<Collector> collector_;
    std::unique_ptr<CopyCommands> copy_;
};

}  // namespace corvena
