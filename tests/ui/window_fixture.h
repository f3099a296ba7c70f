// A started window against a sandbox marketplace, with dialogs that record
// instead of blocking.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <functional>
#include <memory>
#include <vector>

#include "sandbox/marketplace.h"
#include "support/bounded_wait.h"
#include "support/temp_folder.h"
#include "ui/main_window.h"
#include "ui/start_up.h"

namespace corvena::test {

struct RecordedDialogs {
    std::vector<QString> messages;     // "title|text"
    std::vector<QString> questions;    // "title|text"
    bool answer = false;               // to every question
    std::vector<QString> choices;      // "title|text" of the questions with buttons of their own
    int choice = 0;                    // the button clicked in each (0: the first)
    std::function<int()> choose_next;  // when set, the button clicked instead of `choice`
    bool confirm = false;
    int confirmations = 0;
    std::vector<QString> exit_warnings;
    QString next_file;
    std::vector<QUrl> opened;
    bool handler_installed = true;  // whether opening an address works
    std::vector<int> exits;

    ui::Dialogs dialogs() {
        ui::Dialogs d;
        d.message = [this](QWidget*, const QString& title, const QString& text) {
            messages.push_back(title + "|" + text);
        };
        d.ask = [this](QWidget*, const QString& title, const QString& text) {
            questions.push_back(title + "|" + text);
            return answer;
        };
        d.choose = [this](QWidget*, const QString& title, const QString& text, const QStringList&) {
            choices.push_back(title + "|" + text);
            return choose_next ? choose_next() : choice;
        };
        d.confirm_exit = [this](QWidget*, const QString& warning) {
            ++confirmations;
            exit_warnings.push_back(warning);
            return confirm;
        };
        d.choose_file = [this](QWidget*, bool, const QString&, const QString&) {
            return next_file;
        };
        d.open_url = [this](const QUrl& url) {
            opened.push_back(url);
            return handler_installed;
        };
        d.exit_program = [this](int code) { exits.push_back(code); };
        return d;
    }
};

// Lets the window thread work until `done` holds; false after the tests'
// wait limit, with the message on the failure's line.
inline ::testing::AssertionResult wait_until(const std::function<bool()>& done,
                                             std::string_view what = "the window") {
    return test::wait_until(done, what, test::wait_limit, [] { QTest::qWait(10); });
}

class WindowTest : public ::testing::Test {
  protected:
    explicit WindowTest(int items = 120) : market(options(items)) {}
    explicit WindowTest(const sandbox::SandboxOptions& marketplace) : market(marketplace) {}
    static sandbox::SandboxOptions options(int items) {
        sandbox::SandboxOptions o;
        o.catalog.items = items;
        return o;
    }
    // `adjust` changes the sandbox's host settings first.
    void start(const std::function<void(HostSettings&)>& adjust = {}) {
        HostSettings hosts = market.host_settings();
        if (adjust) adjust(hosts);
        session = std::make_unique<Session>(SessionSetup{home.path(), hosts, {}});
        window = ui::start_up(*session, recorded.dialogs());
        ASSERT_TRUE(window);
    }
    template <typename Widget>
    Widget* find(const char* name) {
        return window->findChild<Widget*>(QString::fromUtf8(name));
    }
    // The sandbox's first `count` items, appended to the item list.
    void add_sandbox_items(int count) {
        for (int i = 0; i < count; ++i) {
            const auto& item = market.catalog().items().at(static_cast<std::size_t>(i));
            session->workspace().items.append(
                {item.title, item.price, market.item_address(i), item.num_iid});
        }
    }
    void click(const char* button) {
        QPushButton* b = find<QPushButton>(button);
        ASSERT_NE(b, nullptr) << button;
        // A disabled button ignores the click: a test that clicks one too
        // early would go on as if it had been clicked.
        ASSERT_TRUE(b->isEnabled()) << button << " is disabled";
        b->click();
    }

    sandbox::Marketplace market;
    TempFolder home;
    std::unique_ptr<Session> session;  // made by start()
    RecordedDialogs recorded;
    std::unique_ptr<ui::MainWindow> window;
};

}  // namespace corvena::test
