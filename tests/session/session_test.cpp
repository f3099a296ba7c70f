#include "session/session.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/completion_waiter.h"
#include "marketplace.h"
#include "support/temp_folder.h"

namespace corvena {
namespace {

TEST(Session, StartsFromTheProgramDirectoryAndRunsAJob) {
    sandbox::SandboxOptions options;
    options.catalog.items = 6;
    sandbox::Marketplace market(options);
    test::TempFolder home;
    ASSERT_TRUE(market.write_hosts(home.path()));

    Session session({home.path(), {}, EngineLimits{10, 10}});
    EXPECT_EQ(session.hosts().gateway_host, market.host_settings().gateway_host);
    ASSERT_TRUE(session.load_credentials());
    EXPECT_EQ(session.credentials().size(), 3);
    session.load_options();  // no options file: the stored defaults
    EXPECT_EQ(session.settings().saved_layout(), PackageLayout::v5);
    EXPECT_EQ(session.settings().saved_failure_handling(), FailureHandling::retry);

    for (const sandbox::SandboxItem& item : market.catalog().items())
        session.workspace().items.append({item.title, item.price, "", item.num_iid});
    session.workspace().package.set_save_path(home.file("out/items.csv"));
    std::filesystem::create_directory(home.file("out"));
    CompletionWaiter observer;
    session.set_copy_observer(&observer);
    session.copy_commands().start_copy_job();
    const std::vector<CopyReport> reports = observer.wait_for(1, std::chrono::minutes(1));
    session.copy_commands().wait_for_workers();
    session.set_copy_observer(nullptr);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].written);
    EXPECT_EQ(reports[0].succeeded, 6);
    EXPECT_TRUE(std::filesystem::is_regular_file(home.file("out/items.csv")));
}

TEST(Session, GivenHostsWinAndAMissingPoolIsSaid) {
    test::TempFolder home;
    HostSettings hosts;
    hosts.service_base = "http://127.0.0.1:1/service";  // nothing listens there
    Session session({home.path(), hosts, {}});
    EXPECT_EQ(session.hosts().service_base, hosts.service_base);
    EXPECT_FALSE(session.load_credentials());
    EXPECT_TRUE(session.credentials().empty());
}

TEST(Session, AJobWithoutAnObserverRunsAndIsDroppedQuietly) {
    sandbox::Marketplace market;
    test::TempFolder home;
    Session session({home.path(), market.host_settings(), EngineLimits{10, 10}});
    ASSERT_TRUE(session.load_credentials());
    session.workspace().items.append({"a", "1", "", market.catalog().items().at(0).num_iid});
    session.workspace().package.set_save_path(home.file("items.csv"));
    session.copy_commands().start_copy_job();
    session.copy_commands().wait_for_workers();
    EXPECT_TRUE(std::filesystem::is_regular_file(home.file("items.csv")));
}

}  // namespace
}  // namespace corvena
