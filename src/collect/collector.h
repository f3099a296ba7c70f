// Collecting an item list from an address: one item page, one category of a
// shop or a whole shop. The first result page is read on the caller's
// thread; five list readers then read the pages of the plan and append rows.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "list_plan.h"
#include "workspace/workspace.h"

namespace corvena {

struct CollectHosts {
    std::string item_host;   // Taobao item pages, also the rows' addresses
    std::string tmall_host;  // Tmall item pages
};

inline constexpr int list_reader_count = 5;

// What an address led to. Not recognised: `reason` holds the log's words
// for it (GBK, without time stamp and line end), or "" when nothing was
// said (an empty address, no mode chosen).
struct CollectOutcome {
    bool recognised = false;
    std::string reason;
};

class Collector {
  public:
    // `page_timeout_seconds` limits each page read; 0 means the page
    // client's own 90 seconds.
    Collector(Workspace& workspace, CollectHosts hosts, int page_timeout_seconds = 0);
    // Stops the collection and waits for the readers.
    ~Collector();
    Collector(const Collector&) = delete;
    Collector& operator=(const Collector&) = delete;

    // Reads the address in the workspace's collection mode. Recognised: a
    // row was added, or a plan was made and readers started.
    CollectOutcome add_to_list(const std::string& address);

    // Waits until every reader started so far has ended.
    void wait_for_readers();
    // Ends the collection at once, from any thread: page reads in flight end
    // within a moment, the readers' as well as add_to_list's own, and say
    // nothing in the log; the readers claim no more pages, and add_to_list
    // reads nothing from now on. For a window or program that is going away.
    void stop();
    // The current plan's counts (page_count, pages_done).
    ListPlan plan_progress() const { return board_.snapshot(); }
    // Waits at most `at_most` for the current plan's last page (at once
    // when it is done, there is none, or the collector is stopping): true
    // when the collection has ended.
    bool wait_for_end(std::chrono::milliseconds at_most) const {
        return board_.wait_for_end(at_most);
    }

  private:
    CollectOutcome add_single_item(const std::string& address);
    CollectOutcome add_plan(const std::string& address, CollectionMode mode);
    // `unread` names why the first page could not be read ("" when it was).
    CollectOutcome count_pages_and_start(const std::string& page, std::shared_ptr<ListPlan> plan,
                                         const std::string& address, const std::string& unread);
    // Logs the reason and returns it as the outcome.
    CollectOutcome refuse(const std::string& reason);
    void run_list_reader(int reader_number);
    void log(const std::string& message);  // GBK, after the log time stamp
    // fetch_page's body; a certificate the read refused is said in the log.
    // `unread`, when given, names why no page came (GBK: "证书验证失败",
    // "连接超时", "HTTP 状态 404"…), or is emptied.
    std::string read_page(const std::string& address, std::string* unread = nullptr);

    struct Reader {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };
    void join_ended_readers(bool all);

    Workspace& workspace_;
    CollectHosts hosts_;
    const int page_timeout_seconds_;
    // Thrown by stop(); every page read ends at libcurl's next callback.
    const std::shared_ptr<std::atomic<bool>> stopped_ = std::make_shared<std::atomic<bool>>(false);
    PlanBoard board_;
    std::vector<Reader> readers_;  // touched by the caller's thread only
};

}  // namespace corvena
