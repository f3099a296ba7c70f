// End-to-end copy throughput against a sandbox marketplace in a child
// process: the copy engine with its five workers, or a plain libcurl loop
// that makes the same requests (the item call, then each main and property
// picture) from five threads. One mode per run, so that the peak memory
// figure belongs to that mode alone.
//   corvena_copy_bench engine|plain [--items N] [--latency-ms MS]
#include <curl/curl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "catalog.h"
#include "engine/copy_job.h"
#include "platform/credential_pool.h"
#include "platform/request_signing.h"
#include "settings/host_settings.h"
#include "support/temp_folder.h"
#include "util/file_io.h"
#include "web/address.h"

namespace {

using namespace corvena;

struct Sandbox {
    pid_t pid = -1;
    int port = 0;
};

// Starts corvena-sandbox and reads its port from the first line it prints.
Sandbox start_sandbox(int items, int latency_ms, const std::string& home) {
    int out[2];
    if (::pipe(out) != 0) std::abort();
    Sandbox sandbox;
    sandbox.pid = ::fork();
    if (sandbox.pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        const std::string n = std::to_string(items), ms = std::to_string(latency_ms);
        ::execl(CORVENA_SANDBOX, CORVENA_SANDBOX, "--items", n.c_str(), "--latency-ms", ms.c_str(),
                "--main-pictures", "5", "--property-pictures", "2", "--write-hosts", home.c_str(),
                static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    ::close(out[1]);
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n')
        line += c;
    sandbox.port = std::atoi(line.c_str() + line.rfind(':') + 1);
    return sandbox;
}

class Observer : public CopyObserver {
  public:
    void set_command_states(bool, bool, bool) override {}
    void set_pause_caption(const std::string&) override {}
    void show_message(const std::string&, const std::string&) override {}
    void show_completion(const CopyReport& report) override {
        std::lock_guard lock(mutex_);
        report_ = report;
        done_ = true;
        changed_.notify_all();
    }
    CopyReport wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return done_; });
        return report_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
    CopyReport report_;
};

size_t keep(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

void plain_get(const std::string& address) {
    CURL* h = curl_easy_init();
    std::string body;
    curl_easy_setopt(h, CURLOPT_URL, escape_spaces(address).c_str());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, keep);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    curl_easy_perform(h);
    curl_easy_cleanup(h);
}

// A figure of /proc/self/status in kB ("VmRSS:", "VmHWM:").
long resident_kb(const char* key) {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    char line[256];
    long kb = 0;
    while (status && std::fgets(line, sizeof line, status))
        if (std::strncmp(line, key, std::strlen(key)) == 0) kb = std::atol(line + std::strlen(key));
    if (status) std::fclose(status);
    return kb;
}

// Sets the peak resident size back to the current one.
void reset_peak_resident() {
    if (std::FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", refs);
        std::fclose(refs);
    }
}

double cpu_seconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string mode = argv[1];
    int items = 2000, latency = 0;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--items") items = std::atoi(argv[i + 1]);
        if (arg == "--latency-ms") latency = std::atoi(argv[i + 1]);
    }
    test::TempFolder home;
    const Sandbox sandbox = start_sandbox(items, latency, home.path());
    const HostSettings hosts = load_host_settings(home.path());
    sandbox::CatalogOptions catalog_options;
    catalog_options.items = items;
    catalog_options.port = sandbox.port;
    catalog_options.main_pictures = 5;
    catalog_options.property_pictures = 2;
    catalog_options.keep_descriptions = false;
    const sandbox::Catalog catalog(catalog_options);
    const CredentialPool pool = load_credential_pool(hosts.service_base);

    // The peak is measured from here: the set-up above (the catalog copy
    // above all) leaves a fragmented heap that is no part of the copy.
    ::malloc_trim(0);
    const long before_kb = resident_kb("VmRSS:");
    reset_peak_resident();
    const double cpu_before = cpu_seconds();
    const auto started = std::chrono::steady_clock::now();
    long long package_bytes = 0;
    int succeeded = 0;
    if (mode == "engine") {
        Workspace workspace;
        SettingsValues settings;
        settings.set_saved_package_version(5);
        settings.set_saved_failure_mode(1);
        for (const sandbox::SandboxItem& item : catalog.items())
            workspace.items.append({item.title, item.price, "", item.num_iid});
        workspace.package.set_save_path(home.path() + "/package.csv");
        Observer observer;
        CopyCommands commands({workspace, settings, pool, hosts.gateway_host, hosts.tmall_host, {}},
                              observer);
        commands.start_copy_job();
        const CopyReport report = observer.wait();
        commands.wait_for_workers();
        succeeded = report.succeeded;
        package_bytes =
            static_cast<long long>(std::filesystem::file_size(home.path() + "/package.csv"));
    } else {
        std::atomic<int> next{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 5; ++t) {
            threads.emplace_back([&] {
                for (int i; (i = next++) < items;) {
                    const sandbox::SandboxItem& item = catalog.items()[static_cast<std::size_t>(i)];
                    plain_get(item_get_address(hosts.gateway_host, item.num_iid,
                                               pool.entry(1).app_key, pool.entry(1).app_secret));
                    for (const std::string& url : item.item_images)
                        plain_get(url);
                    for (const auto& picture : item.prop_images)
                        plain_get(picture.url);
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        succeeded = items;
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    const double cpu = cpu_seconds() - cpu_before;
    std::printf(
        "%s latency %d ms: %d items in %.2f s = %.1f items/s; CPU %.3f ms/item; "
        "peak memory %.1f MB (%.1f MB at the start of the run); package %.1f MB; %d written\n",
        mode.c_str(), latency, items, elapsed.count(), items / elapsed.count(), cpu * 1000 / items,
        resident_kb("VmHWM:") / 1024.0, before_kb / 1024.0, package_bytes / 1048576.0, succeeded);
    ::kill(sandbox.pid, SIGTERM);
    ::waitpid(sandbox.pid, nullptr, 0);
    return 0;
}
