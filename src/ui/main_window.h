// The main window "Corvena V3.14": the header with the navigation bar, the
// explanation strip, the four pages and the status bar; the notification
// icon with the running job's progress as its tooltip; the completion
// window; hiding on close and the exit confirmation.
#pragma once

#include <QMainWindow>

#include "dialogs.h"
#include "session/session.h"

class QLabel;
class QStackedWidget;
class QSystemTrayIcon;
class QTextBrowser;

namespace corvena::ui {

class CollectPage;
class NavigationBar;
class RemotePage;
class SettingsPage;

class MainWindow : public QMainWindow {
    Q_OBJECT

  public:
    MainWindow(Session& session, Dialogs dialogs, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The navigation bar's choice n (1 to 7).
    void switch_page(int n);
    // The exit confirmation, warning of a job that ending now would lose.
    void request_exit();
    // The notification icon, where the desktop has a notification area.
    void put_tray_icon();
    void restore_from_tray();
    // The notification icon's tooltip: the caption, and what runs, in one line.
    QString tray_tip() const { return tray_tip_; }

    NavigationBar& navigation() { return *navigation_; }
    CollectPage& collect_page() { return *collect_; }
    SettingsPage& settings_page() { return *settings_; }
    QStackedWidget& pages() { return *pages_; }
    QMenu* tray_menu() const { return tray_menu_; }
    Dialogs& dialogs() { return dialogs_; }
    RemotePage& news_page() { return *news_; }
    RemotePage& help_page() { return *help_; }
    void open_help_page();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    QWidget* make_start_page();
    QWidget* make_help_page();
    void set_tray_tip(const QString& progress_line);
    void show_completion(const CopyReport& report);

    Session& session_;
    Dialogs dialogs_;
    QLabel* header_ = nullptr;
    NavigationBar* navigation_ = nullptr;
    QLabel* explanation_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    CollectPage* collect_ = nullptr;
    SettingsPage* settings_ = nullptr;
    QTextBrowser* help_view_ = nullptr;
    RemotePage* news_ = nullptr;
    RemotePage* help_ = nullptr;
    QSystemTrayIcon* tray_ = nullptr;
    QMenu* tray_menu_ = nullptr;
    QString tray_tip_;
};

// The start page's introduction text.
QString introduction_text();

}  // namespace corvena::ui
