// The window "店铺": the owner's signed-in shops with their nick and
// expiry, and their sign-in. 添加店铺 and 重新授权 open the browser at the
// platform's authorize address and wait for its return off the window
// thread, with a box to paste the code (or the address the browser landed
// on) and a cancel button; 删除 forgets a shop. Each shop's row says how
// many items it holds from which sources and when each was last in step;
// 同步 syncs the selected shop off the window thread, with a progress row,
// and shows the completion window when it ends.
#pragma once

#include <QDialog>
#include <QTimer>
#include <atomic>
#include <memory>
#include <thread>

#include "dialogs.h"
#include "session/session.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QWidget;

namespace corvena::ui {

// A shop's expiry in local time, with what an expired one needs.
QString shop_expiry_text(const ShopRecord& shop);

class ShopsDialog : public QDialog {
    Q_OBJECT

  public:
    ShopsDialog(Session& session, Dialogs& dialogs, QWidget* parent = nullptr);
    // Cancels a sign-in that waits and waits for its thread.
    ~ShopsDialog() override;

    // The shops of the shops file into the table.
    void reload();
    // 添加店铺, and 重新授权 of the selected shop: a new sign-in.
    void add_shop();
    void sign_in_again();
    void remove_selected_shop();
    // The pasted code or address, in place of the browser's return.
    void submit_pasted();
    void cancel_sign_in();
    bool signing_in() const { return sign_in_ != nullptr; }
    // 同步 of the selected shop (stock and prices).
    void sync_selected_shop();
    bool syncing() const { return syncing_; }

  signals:
    // A shop was added, signed in again or removed.
    void shops_changed();

  private:
    // `renewing`: the nick whose sign-in is renewed, "" for a new shop.
    void begin_sign_in(const std::string& renewing);
    // Exchanges the return for the shop's tokens, off the window thread.
    void finish_off_thread(const SignInReturn& back);
    void finished(unsigned attempt, const ShopAccounts::Added& added);
    void end_sign_in(const QString& status);
    // A line of the sign-in in the log, time-stamped.
    void say_in_log(const QString& text);
    // The thread of an earlier sign-in, cancelled or done, is collected.
    void join_worker();
    std::string selected_nick() const;
    void sync_finished(const SyncReport& report, const QString& nick);
    void show_sync_progress();

    Session& session_;
    Dialogs& dialogs_;
    QTableWidget* table_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* renew_ = nullptr;
    QPushButton* remove_ = nullptr;
    QPushButton* sync_ = nullptr;
    class ProgressRow* progress_row_ = nullptr;
    QWidget* sign_in_box_ = nullptr;
    QLabel* status_ = nullptr;
    QPlainTextEdit* address_ = nullptr;  // whole, wrapped and selectable
    QLineEdit* pasted_ = nullptr;
    QPushButton* submit_ = nullptr;
    QPushButton* cancel_button_ = nullptr;
    QPushButton* copy_address_ = nullptr;  // 复制: the address to the clipboard

    // The sign-in under way, or null; its waiting thread holds it too, so
    // that a cancelled one lives until that thread has left.
    std::shared_ptr<SignIn> sign_in_;
    std::string renewing_;
    unsigned attempt_ = 0;  // which sign-in a late result belongs to
    std::thread worker_;    // waits for the redirect, or exchanges the code
    // The waiting thread's cancel switch, set on the window thread.
    std::shared_ptr<std::atomic<bool>> cancel_;

    // The sync under way: its thread, its stop switch (set when the window
    // ends) and counts, read by the timer on the window thread.
    bool syncing_ = false;
    QString syncing_nick_;
    std::thread sync_worker_;
    std::atomic<bool> stop_sync_{false};
    PublishProgress sync_progress_;
    QTimer sync_timer_;
};

}  // namespace corvena::ui
