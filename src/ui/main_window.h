// The main window "Corvena V3.14": the header with the navigation bar, the
// explanation strip, the four pages and the status bar; the notification
// icon; hiding on close and the exit confirmation.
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
class SettingsPage;

class MainWindow : public QMainWindow {
    Q_OBJECT

  public:
    MainWindow(Session& session, Dialogs dialogs, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The navigation bar's choice n (1 to 7).
    void switch_page(int n);
    void request_exit();
    // The notification icon, where the desktop has a notification area.
    void put_tray_icon();
    void restore_from_tray();

    NavigationBar& navigation() { return *navigation_; }
    CollectPage& collect_page() { return *collect_; }
    SettingsPage& settings_page() { return *settings_; }
    QStackedWidget& pages() { return *pages_; }
    QMenu* tray_menu() const { return tray_menu_; }
    Dialogs& dialogs() { return dialogs_; }
    void open_help_page();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    QWidget* make_start_page();
    QWidget* make_help_page();

    Session& session_;
    Dialogs dialogs_;
    QLabel* header_ = nullptr;
    NavigationBar* navigation_ = nullptr;
    QLabel* explanation_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    CollectPage* collect_ = nullptr;
    SettingsPage* settings_ = nullptr;
    QTextBrowser* help_view_ = nullptr;
    QSystemTrayIcon* tray_ = nullptr;
    QMenu* tray_menu_ = nullptr;
};

}  // namespace corvena::ui
