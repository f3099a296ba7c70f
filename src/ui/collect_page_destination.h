// The collect page's destination, beside 宝贝来源: the 去向 choice (数据包,
// or a signed-in shop to publish into) and the 检查 button for a dry run,
// and the publish job they start through the session off the window thread,
// followed in the progress row and ended with its completion window.
#pragma once

#include <QTimer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "dialogs.h"
#include "progress_row.h"
#include "session/session.h"

class QComboBox;
class QPushButton;

namespace corvena::ui {

class PublishControls : public QWidget {
    Q_OBJECT

  public:
    // What the page tells the controls: its progress row, the 宝贝来源 chosen
    // (a nick, "" for the open platform) and whether a copy job runs.
    struct Page {
        ProgressRow* progress = nullptr;
        std::function<std::string()> source;
        std::function<bool()> copy_running;
    };
    PublishControls(Session& session, Dialogs& dialogs, Page page, QWidget* parent = nullptr);
    // Stops a running job and waits for it.
    ~PublishControls() override;

    void set_progress_row(ProgressRow* row) { page_.progress = row; }
    // The signed-in shops into the 去向 choice; the choice shown stays when
    // its shop is still there.
    void reload(const std::vector<ShopRecord>& shops);
    // The chosen shop's nick (GBK); "" for 数据包.
    std::string destination() const;
    bool running() const { return running_; }
    // Publishes the list into the chosen shop (a dry run for 检查); says
    // why when no shop is chosen, the list is empty or a job runs.
    void start(bool dry_run);
    // Pauses the running job or continues it, as 暂停 and 继续 do for the
    // copy job; nothing when no job runs.
    void toggle_pause();
    // Stops a running job: its finished items are kept in the journal.
    void stop();
    // What ending the program now would lose; "" when no job runs.
    QString running_job_warning() const;

  signals:
    // A job started or ended, for the page's start and stop buttons.
    void running_changed(bool running);
    // The running job is now paused, or running again.
    void paused_changed(bool paused);
    // The 去向 is now a shop (the start button publishes) or the package.
    void destination_changed(bool shop);
    void publish_completed(const corvena::PublishReport& report, bool dry_run);

  private:
    void finished(const PublishReport& report, bool dry_run);
    void show_progress(bool done);

    Session& session_;
    Dialogs& dialogs_;
    Page page_;
    QComboBox* choice_ = nullptr;
    QPushButton* check_ = nullptr;
    std::thread job_;
    bool running_ = false;
    bool dry_run_ = false;
    std::atomic<bool> stop_{false};
    // Read by the timer on the window thread, set by the job's workers.
    std::unique_ptr<PublishProgress> counts_ = std::make_unique<PublishProgress>();
    QTimer timer_;
    JobClock clock_;
};

// The progress row's line of a publish job (a dry run: 检查).
QString publish_progress_text(int done, int total, qint64 elapsed_ms, bool dry_run, bool ended);

}  // namespace corvena::ui
