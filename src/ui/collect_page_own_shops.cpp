// The collect page's own-shop controls: the 我的店铺 mode (a signed-in
// shop's item list read with its sign-in) and the copy source choice beside
// the start button (开放平台, or one of the signed-in shops).
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "collect_page.h"
#include "collect_page_destination.h"
#include "qt_text.h"
#include "shops_dialog.h"

namespace corvena::ui {

namespace {

// Display text only: the entry carries an empty string as its data, and that is what copy_source()
// returns for it.
const char open_platform[] = "开放平台";

// Keeps the operator's choice of copy source; a failure goes to the log.
void save_copy_source(Session& session, const std::string& nick) {
    // A failed save is not shown in a dialog, and the choice in the box stands.
    if (const FileResult saved = session.save_copy_source(nick); !saved)
        session.workspace().log.stamped(gbk("宝贝来源没有保存：无法写入配置文件") +
                                        saved.error().file_and_cause() + "\r\n");
}

}  // namespace

// Builds the row hidden, since the mode starts off, and also makes the button that switches the
// mode. That button is not part of the row, so the caller has to place it; inside the row it would
// vanish whenever the mode is off.
QWidget* CollectPage::make_own_shop_row() {
    own_shop_row_ = new QWidget;
    shop_choice_ = new QComboBox;
    shop_choice_->setObjectName(QStringLiteral("店铺选择"));
    shop_choice_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    status_choice_ = new QComboBox;
    status_choice_->setObjectName(QStringLiteral("宝贝状态"));
    // In the order of ShopStatus.
    status_choice_->addItems(
        {QStringLiteral("出售中"), QStringLiteral("仓库中"), QStringLiteral("全部宝贝")});
    auto* manage = new QPushButton(QStringLiteral("店铺管理"));
    manage->setObjectName(QStringLiteral("店铺管理"));
    auto* row = new QHBoxLayout(own_shop_row_);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(shop_choice_, 1);
    row->addWidget(status_choice_);
    row->addWidget(manage);
    own_shop_row_->hide();
    // Reloaded before it is shown, so the window opens with the current shops; raise() brings it
    // forward when it was already open behind another.
    connect(manage, &QPushButton::clicked, this, [this] {
        ShopsDialog& dialog = shops_dialog();
        dialog.reload();
        dialog.show();
        dialog.raise();
    });

    own_shop_button_ = new QPushButton(QStringLiteral("我的店铺"));
    own_shop_button_->setObjectName(QStringLiteral("我的店铺"));
    own_shop_button_->setCheckable(true);
    // toggled is emitted for clicks and for setChecked alike, and set_own_shop_mode relies on the
    // second.
    connect(own_shop_button_, &QPushButton::toggled, this,
            [this](bool on) { set_own_shop_mode(on); });
    return own_shop_row_;
}

// The choice is saved from the activated signal, which Qt emits only when the user picks an entry.
// Setting the index in code does not reach it, so reload_shops can refill the box without writing
// the configuration.
QWidget* CollectPage::make_source_choice() {
    auto* choice = new QWidget;
    auto* column = new QVBoxLayout(choice);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(new QLabel(QStringLiteral("宝贝来源：")));
    source_ = new QComboBox;
    source_->setObjectName(QStringLiteral("数据来源"));
    source_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    source_->setMinimumContentsLength(6);
    // As wide as the buttons below it, whatever the system's font: a shop's
    // long nick is cut in the box rather than narrowing the item list.
    source_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    column->addWidget(source_);
    // Only the operator's choice is saved: a file of someone who never
    // chooses stays as it was.
    connect(source_, &QComboBox::activated, this,
            [this](int) { save_copy_source(session_, copy_source()); });
    return choice;
}

// Made on first use and then kept, with the page as its parent and owner. The connection sits
// inside the condition so that it is made once; made at every call, one change would reload the
// shops several times.
ShopsDialog& CollectPage::shops_dialog() {
    if (!shops_dialog_) {
        shops_dialog_ = new ShopsDialog(session_, dialogs_, this);
        shops_dialog_->setWindowFlag(Qt::Window);
        connect(shops_dialog_, &ShopsDialog::shops_changed, this, [this] { reload_shops(); });
    }
    return *shops_dialog_;
}

void CollectPage::reload_shops() {
    const std::vector<ShopRecord> shops = session_.shop_accounts().shops();
    // Both choices are read before the boxes are cleared, as clear() would lose them.
    const QString chosen_shop = shop_choice_->currentText();
    // The saved choice at first; afterwards the one shown.
    const std::string source = source_->count() == 0 ? session_.copy_source() : copy_source();
    filling_source_ = true;
    shop_choice_->clear();
    source_->clear();
    source_->addItem(QString::fromUtf8(open_platform), QString());
    for (const ShopRecord& shop : shops) {
        const QString nick = qt_text(shop.nick);
        // This box has no open platform entry, so a shop's index here is one lower than in
        // source_.
        shop_choice_->addItem(nick);
        source_->addItem(nick, nick);
    }
    // When the shop is gone, the box keeps the first entry, which Qt selected as the box was
    // filled, or nothing when there are no shops.
    if (const int at = shop_choice_->findText(chosen_shop); at >= 0)
        shop_choice_->setCurrentIndex(at);
    // A shop that is gone leaves the open platform chosen.
    const int at = source.empty() ? 0 : source_->findData(qt_text(source));
    // With shops A and B listed, a source of B gives index 2, because the open platform holds 0. A
    // shop not found gives -1, which becomes 0.
    source_->setCurrentIndex(at < 0 ? 0 : at);
    filling_source_ = false;
    // Given the same records, so the destination choice offers the same shops as the two boxes
    // here. publish_ has to exist by now.
    publish_->reload(shops);
}

std::string CollectPage::copy_source() const {
    return gbk_text(source_->currentData().toString());
}

void CollectPage::choose_copy_source(const std::string& nick) {
    // A nick that is not in the box changes neither the selection nor the saved choice.
    const int at = nick.empty() ? 0 : source_->findData(qt_text(nick));
    if (at < 0) return;
    source_->setCurrentIndex(at);
    // Setting the index in code does not emit activated, so the save has to be made here.
    save_copy_source(session_, nick);
}

// The button holds the true state. Called with true while the button is up, the method presses it
// and returns; toggled calls it again, the two now agree, and that inner call does the switching.
// A click enters directly at this second stage.
void CollectPage::set_own_shop_mode(bool on) {
    if (own_shop_button_->isChecked() != on) {
        own_shop_button_->setChecked(on);  // comes back here through toggled
        return;
    }
    // A repeated call ends here, so own_shop_mode_changed is emitted only for a real change.
    if (own_shop_mode_ == on) return;
    own_shop_mode_ = on;
    address_->setVisible(!on);
    own_shop_row_->setVisible(on);
    if (on) {
        reload_shops();
        address_label_->setText(QStringLiteral("我的店铺："));
    }
    emit own_shop_mode_changed(on);
}

void CollectPage::collect_own_shop() {
    if (shop_choice_->count() == 0) {
        dialogs_.message(this, QStringLiteral("提示"),
                         QStringLiteral("还没有授权的店铺：请先点“店铺管理”，添加店铺并授权。"));
        return;
    }
    // The add button is off from here until own_shop_listed, so it cannot start a second read. The
    // flag also keeps clear_list from wiping the progress line during the read.
    reading_address_ = true;
    add_button_->setEnabled(false);
    const QString shown = shop_choice_->currentText();
    progress_->show_reading(QStringLiteral("正在读取店铺的宝贝列表：") + shown);
    workspace_.log.stamped(gbk("  正在读取店铺的宝贝列表：") + gbk_text(shown) + "\r\n");
    // The widgets are read here on the window thread; the worker gets plain copies and does not
    // touch the boxes.
    const std::string nick = gbk_text(shown);
    const auto status = static_cast<ShopStatus>(status_choice_->currentIndex());
    adding_ = std::thread([this, nick, status, shown] {
        const ShopAccounts::Collected collected =
            session_.shop_accounts().collect(nick, status, [this, shown](int pages, int items) {
                // The callback runs during the read, so it only posts the new counts, and the
                // progress row is changed on the window thread.
                QMetaObject::invokeMethod(
                    this,
                    [this, shown, pages, items] {
                        progress_->show_reading(QStringLiteral("正在读取店铺的宝贝列表：%1，"
                                                               "已读 %2 页，%3 个宝贝")
                                                    .arg(shown)
                                                    .arg(pages)
                                                    .arg(items));
                    },
                    Qt::QueuedConnection);
            });
        const std::string message = collected.message;
        const std::vector<ItemRow> rows = collected.rows;
        // Qt delivers events posted to one object in order, so counts posted before this cannot
        // overwrite the final text.
        QMetaObject::invokeMethod(
            this, [this, nick, message, rows] { own_shop_listed(nick, message, rows); },
            Qt::QueuedConnection);
    });
}

void CollectPage::own_shop_listed(const std::string& nick, const std::string& message,
                                  const std::vector<ItemRow>& rows) {
    // The page is usable again before any dialog opens, on failure as on success.
    reading_address_ = false;
    add_button_->setEnabled(true);
    // A message means failure, and any rows that came with it are dropped.
    if (!message.empty()) {
        // An incomplete list adds nothing: collecting again gives it whole.
        progress_->show_text(QStringLiteral("店铺的宝贝列表没有读完"));
        workspace_.log.stamped("  " + message + "\r\n");
        dialogs_.message(this, QStringLiteral("提示"), qt_text(message));
        return;
    }
    workspace_.items.append_rows(rows);
    const QString added =
        QStringLiteral("店铺 %1 的宝贝已添加到列表：%2 个").arg(qt_text(nick)).arg(rows.size());
    progress_->show_finished(added);
    workspace_.log.stamped("  " + gbk_text(added) + "\r\n");
    // The items are read with the same shop's sign-in.
    choose_copy_source(nick);
}

// Checks the shop's sign-in on a worker thread, then returns to the window thread to begin the
// copy job or say why not. options must come in without a source: a source that is set is what
// later tells a valid sign-in from a failed one.
void CollectPage::start_copy_job_from_shop(CopyCommands::JobOptions options,
                                           const std::string& nick) {
    if (preparing_job_) return;
    // As preparing_job_ is false, the last check has already reported back and the join is short.
    // It is needed because assigning to a joinable thread ends the program.
    if (preparing_.joinable()) preparing_.join();
    preparing_job_ = true;
    start_->setEnabled(false);
    progress_->show_reading(QStringLiteral("正在检查店铺的授权：") + qt_text(nick));
    // mutable lets the thread fill in the source of its own copy of options; the caller's options
    // are not touched.
    preparing_ = std::thread([this, options, nick]() mutable {
        ShopAccounts accounts = session_.shop_accounts();
        std::string message;
        const std::optional<ShopAccess> access = accounts.access(nick, message);
        if (access) options.source = accounts.item_source(*access);
        QMetaObject::invokeMethod(
            this,
            [this, options, nick, message] {
                preparing_job_ = false;
                // The button comes back only if no copy job is active, as one may have begun while
                // the sign-in was being checked.
                start_->setEnabled(!copy_job_active());
                if (!options.source) {
                    progress_->show_text(QStringLiteral("没有开始：店铺的授权无效"));
                    dialogs_.message(this, QStringLiteral("提示"), qt_text(message));
                    return;
                }
                // Kept from before the job begins, because say_signed_out names this shop when the
                // report comes in.
                copy_shop_ = nick;
                say_refusal(begin_copy_job(options));
            },
            Qt::QueuedConnection);
    });
}

void CollectPage::say_signed_out(const CopyReport& report) {
    // Only items that failed through a lost sign-in count here, so a job with other failures gets
    // no message from this method.
    if (report.failed_signed_out == 0) return;
    dialogs_.message(this, QStringLiteral("提示"),
                     QStringLiteral("店铺 %1 的授权已失效（已过期或被撤销），%2 个宝贝没有读取。"
                                    "请在“店铺管理”中重新授权，再生成一次数据包；"
                                    "没有完成的宝贝在失败列表中。")
                         .arg(qt_text(copy_shop_))
                         .arg(report.failed_signed_out));
}

}  // namespace corvena::ui
