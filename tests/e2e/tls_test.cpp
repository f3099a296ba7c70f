// The program over TLS end to end, against the sandbox's https port: a copy
// job with https, "//" and http description pictures, the three collections
// from https addresses, the demo; and the certificates it must refuse, each
// said in the log.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "engine/completion_waiter.h"
#include "engine/engine_fixture.h"
#include "sandbox/marketplace.h"
#include "sandbox/tls_identity.h"
#include "session/session.h"
#include "support/gbk_literal.h"
#include "support/run_command.h"
#include "support/temp_folder.h"
#include "util/file_io.h"

namespace corvena {
namespace {

using sandbox::CertificateFault;
using test::gbk;

// Each test starts a local Marketplace with these options, points a session at the host settings
// it hands out, and drives real collecting or copying through it. Results are judged from several
// sides: the returned report or item list, the log lines, the written package, and the requests
// the marketplace recorded. The copy tests share copy_all, which returns only after the workers
// have ended, so later checks read settled state. The demo test instead runs the command line
// program as its own process and judges its output and files.
sandbox::SandboxOptions tls_sandbox(int items, CertificateFault fault = CertificateFault::none) {
    sandbox::SandboxOptions options = sandbox::over_tls();
    options.catalog.items = items;
    options.certificate_fault = fault;
    return options;
}

// Lines of the log holding every one of `texts`.
int count_lines(const Workspace& workspace, std::initializer_list<std::string> texts) {
    int n = 0;
    for (const std::string& line : workspace.log.lines()) {
        // Starts true, so an empty list of texts would count every line. The texts may stand in
        // any order, and a line counts once however often they occur in it.
        bool all = true;
        for (const std::string& text : texts)
            all = all && line.find(text) != std::string::npos;
        n += all;
    }
    return n;
}

// Copies every item of the catalog and waits for the report.
CopyReport copy_all(Session& session, const sandbox::Marketplace& market) {
    // The address column stays empty; the item number is what identifies each row to the job.
    for (const sandbox::SandboxItem& item : market.catalog().items())
        session.workspace().items.append({item.title, item.price, "", item.num_iid});
    CompletionWaiter observer;
    session.set_copy_observer(&observer);
    session.copy_commands().start_copy_job();
    // A wait that times out can leave this empty. The return below then gives a default report
    // instead of calling front() on an empty vector, which is undefined.
    const std::vector<CopyReport> reports = observer.wait_for(1, std::chrono::minutes(2));
    session.copy_commands().wait_for_workers();
    // The observer lives on this stack frame, so it is detached before returning, and only once
    // the workers have left.
    session.set_copy_observer(nullptr);
    return reports.empty() ? CopyReport{} : reports.front();
}

class TlsCopy : public test::SandboxEngine {
  protected:
    // kept_alive is static because it runs before the base class is constructed, when calling a
    // non-static member would be undefined.
    TlsCopy() : SandboxEngine(kept_alive(tls_sandbox(30))) {}
    // Kept connections stay open however slowly a loaded machine copies.
    static sandbox::SandboxOptions kept_alive(sandbox::SandboxOptions options) {
        // As long as the longest wait in copy_all, so the server does not close idle connections
        // midway; reopened ones would raise the connection and handshake counts checked below.
        options.keep_alive_seconds = 120;
        return options;
    }
};

TEST_F(TlsCopy, ItemsAndEveryKindOfPictureAddress) {
    settings.update([](CopySettings& s) { s.download_description = true; });
    settings.set_saved_failure_handling(FailureHandling::remove);
    const CopyReport report = copy_all(session, market);
    EXPECT_EQ(report.succeeded, 30);
    EXPECT_TRUE(report.written);

    // Every picture of every description was read and points at its file:
    // no address of the sandbox is left in the package.
    std::string package;
    ASSERT_TRUE(read_whole_file(folder.file("items.csv"), package));
    EXPECT_EQ(package.find("127.0.0.1"), std::string::npos);
    // The check above would also pass for a package without pictures; this one demands that local
    // file links are really there.
    EXPECT_NE(package.find("file:///"), std::string::npos);
    EXPECT_EQ(count_lines(workspace, {gbk("证书验证失败")}), 0);
    EXPECT_EQ(count_lines(workspace, {gbk("字节集为0")}), 0);

    int gateway = 0, tls_pictures = 0, http_pictures = 0;
    // Whatever is not a gateway call counts as a picture read, split by the port it came in on.
    for (const sandbox::LoggedRequest& r : market.requests()) {
        if (r.path == "/router/rest") {
            ++gateway;
            EXPECT_TRUE(r.tls);
        } else {
            (r.tls ? tls_pictures : http_pictures) += 1;
        }
    }
    // Exactly one gateway call per item, so a repeated call fails here as well.
    EXPECT_EQ(gateway, 30);
    EXPECT_GT(http_pictures, 0);  // the descriptions' http pictures, on the http port
    // Each worker keeps one gateway connection from item to item, and the
    // pictures ride on a few kept connections.
    EXPECT_LE(market.connections_of(sandbox::Route::gateway), copy_worker_count);
    // With 100 TLS pictures the bound is copy_worker_count + 25; a new handshake for each picture
    // would add 100.
    EXPECT_LT(market.tls_counts().handshakes, copy_worker_count + tls_pictures / 4);
}

TEST(TlsCollect, ShopCategoryAndItemAddressesWithHttps) {
    // Declared before the session, so it is destroyed after it and the server outlives everything
    // that reads from it.
    sandbox::Marketplace market(tls_sandbox(200));
    test::TempFolder home;
    Session session({home.path(), market.host_settings(), {}});
    Workspace& workspace = session.workspace();
    // Plain http on purpose: collected rows carry this form although the pages themselves are read
    // over https.
    const std::string item_rows = "http://" + market.host_settings().item_host + "/item.htm?id=";
    const int shop_items = static_cast<int>(market.catalog().shops()[1].items.size());

    workspace.collection_mode = CollectionMode::shop;
    ASSERT_TRUE(session.collector().add_to_list(market.shop_address(1)).recognised);
    // add_to_list can return while pages are still being read, so the row count is final only
    // after this wait.
    session.collector().wait_for_readers();
    EXPECT_EQ(workspace.items.count(), shop_items);
    // The rows' addresses keep the form the program writes.
    EXPECT_TRUE(workspace.items.cell(0, column_address).starts_with(item_rows));

    workspace.collection_mode = CollectionMode::category;
    ASSERT_TRUE(session.collector().add_to_list(market.category_address(1, 2)).recognised);
    session.collector().wait_for_readers();
    const int in_category = static_cast<int>(market.catalog().shop_items(1, 2).size());
    // The list is not cleared between modes, so the category's rows add to the shop's.
    EXPECT_EQ(workspace.items.count(), shop_items + in_category);

    workspace.collection_mode = CollectionMode::single_item;
    const std::string item = market.item_address(3);
    ASSERT_TRUE(item.starts_with("https://"));
    ASSERT_TRUE(session.collector().add_to_list(item).recognised);
    // No wait is needed for a single item: its row is there when add_to_list returns, with the
    // https address exactly as given.
    EXPECT_EQ(workspace.items.cell(workspace.items.count() - 1, column_address), item);

    // An empty request list would pass this loop, but the row counts above already show that pages
    // were read.
    for (const sandbox::LoggedRequest& r : market.requests())
        EXPECT_TRUE(r.tls) << r.host << r.path;
}

TEST(TlsRefusals, EachCertificateFaultFailsTheReadsAndIsSaidInTheLog) {
    test::TempFolder folder;
    const std::string other_ca = folder.file("other-ca.pem");
    ASSERT_TRUE(replace_whole_file(other_ca, sandbox::make_authority("Another CA").pem()));
    const std::string missing_ca = folder.file("missing-ca.pem");
    const std::string missing_reason =
        "CA file " + missing_ca + ": cannot be read (No such file or directory)";
    const struct {
        const char* name;
        CertificateFault fault;
        std::string ca_file;  // "": the sandbox's own
        std::string reason;   // in libcurl's words, or the CA file's path and cause
    } cases[] = {
        {"a CA the program does not trust", CertificateFault::none, other_ca, "issuer"},
        {"made out for another host name", CertificateFault::wrong_host, "", "subject name"},
        {"expired", CertificateFault::expired, "", "expired"},
        {"a CA file that cannot be read", CertificateFault::none, missing_ca, missing_reason},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sandbox::Marketplace market(tls_sandbox(3, c.fault));
        HostSettings hosts = market.host_settings();
        if (!c.ca_file.empty()) hosts.ca_file = c.ca_file;
        test::TempFolder home;
        Session session({home.path(), hosts, EngineLimits{10, 10}});
        // A CA file of no use is named, with its cause, before anything is read.
        const bool unusable = c.ca_file == missing_ca;
        EXPECT_EQ(session.ca_file_fault(),
                  unusable
                      ? gbk("[hosts] ca_file 无法使用，https 的读取都会失败：") + missing_reason
                      : "");
        EXPECT_EQ(count_lines(session.workspace(), {missing_reason}), unusable ? 1 : 0);
        const CredentialLoad refused = session.load_credentials();
        EXPECT_EQ(refused.failure, CredentialLoad::Failure::certificate);
        EXPECT_NE(refused.reason_text().find(c.reason), std::string::npos) << refused.detail;
        session.use_credentials(test::sandbox_credentials());
        session.workspace().package.set_save_path(home.file("items.csv"));

        const CopyReport report = copy_all(session, market);
        EXPECT_EQ(report.failed, 3);
        const std::string gateway = "https://" + market.catalog().base(true);
        EXPECT_EQ(
            count_lines(session.workspace(),
                        {gbk("淘宝接口 证书验证失败（certificate），没有读取：") + gateway + "  ",
                         c.reason}),
            3);

        session.workspace().collection_mode = CollectionMode::shop;
        const CollectOutcome shop = session.collector().add_to_list(market.shop_address(0));
        EXPECT_FALSE(shop.recognised);
        EXPECT_EQ(shop.reason, gbk("店铺页面没有读取到（证书验证失败）：https://") +
                                   market.catalog().shop_host(0, true) + "/search.htm?search=y");
        EXPECT_EQ(count_lines(session.workspace(),
                              {gbk("  证书验证失败（certificate），没有读取：https://") +
                                   market.catalog().shop_host(0, true),
                               c.reason}),
                  1);
        EXPECT_TRUE(market.requests().empty());
    }
}

// The command line names a refused certificate: a shop address is never
// called a category with no items.
TEST(TlsCollect, TheCommandLineSaysAShopsCertificateWasRefused) {
    sandbox::Marketplace market(tls_sandbox(3));
    test::TempFolder home;
    ASSERT_TRUE(market.write_hosts(home.path()));
    std::string hosts;
    ASSERT_TRUE(read_whole_file(home.file("options/hosts.ini"), hosts));
    const std::size_t ca = hosts.find("ca_file=");
    ASSERT_NE(ca, std::string::npos);
    hosts.erase(ca, hosts.find('\n', ca) - ca);  // the authority is not trusted
    ASSERT_TRUE(write_whole_file(home.file("options/hosts.ini"), hosts));
    const test::CommandResult run =
        test::run_command(std::string(CORVENA_CLI) + " collect --shop " + market.shop_address(0) +
                          " --home " + home.path());
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find("店铺页面没有读取到（证书验证失败）：https://"), std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("该分类"), std::string::npos) << run.output;
}

TEST(TlsDemo, TheDemoRunsOverTls) {
    test::TempFolder home;
    const test::CommandResult run =
        test::run_command(std::string(CORVENA_CLI) + " demo --items 5 --home " + home.file("demo"));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Copied 5 of 5 items (0 failed)."), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("demo shop https://"), std::string::npos) << run.output;
    // The sandbox's hosts are the run's own: no hosts file points a later
    // run at a marketplace that is gone.
    EXPECT_FALSE(std::filesystem::exists(home.file("demo/options/hosts.ini")));
    std::string package;
    ASSERT_TRUE(read_whole_file(home.file("demo/package/demo.csv"), package));
    EXPECT_EQ(package.find("127.0.0.1"), std::string::npos);  // every picture is a local file
}

}  // namespace
}  // namespace corvena
