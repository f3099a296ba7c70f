#include "shops_dialog.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <chrono>

#include "named_button.h"
#include "progress_row.h"
#include "qt_text.h"
#include "sync_completion_window.h"

namespace corvena::ui {

namespace {

// How long the window waits for the browser's return before it gives up.
constexpr std::chrono::minutes redirect_wait(10);

// "宝贝搬家店 10 件（上次同步 01-05 09:30）；item.get 2 件（未同步）".
QString holdings_text(const std::vector<Session::ShopHolding>& holdings,
                      const std::vector<ShopRecord>& shops) {
    QStringList parts;
    for (const Session::ShopHolding& h : holdings) {
        QString from = h.kind == SourceKind::pooled_item_get ? QStringLiteral("item.get")
                                                             : qt_text(h.source_nick);
        for (const ShopRecord& shop : shops)
            if (h.kind == SourceKind::own_shop && shop.user_id == h.source_nick)
                from = qt_text(shop.nick);
        const QString when = h.last_in_step > 0 ? QDateTime::fromSecsSinceEpoch(h.last_in_step)
                                                      .toLocalTime()
                                                      .toString(QStringLiteral("MM-dd HH:mm"))
                                                : QStringLiteral("—");
        parts << from + QStringLiteral(" ") + QString::number(h.items) +
                     QStringLiteral(" 件（上次同步 ") + when + QStringLiteral("）");
    }
    return parts.join(QStringLiteral("；"));
}

}  // namespace

QString shop_expiry_text(const ShopRecord& shop) {
    // A stored time that ends in Z is read as UTC, so 04:00Z shows as 12:00 on a computer at
    // UTC+8. Text that does not parse shows as 未知, and the expiry check below still runs on it.
    const QDateTime until =
        QDateTime::fromString(QString::fromStdString(shop.expires_at), Qt::ISODate);
    const QString shown = until.isValid()
                              ? until.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                              : QStringLiteral("未知");
    if (!ShopAccounts::expired(shop)) return shown;
    // An expired token with a valid refresh is renewed when the shop is used.
    const std::time_t refresh_until = iso_utc_moment(shop.refresh_expires_at);
    if (refresh_until > std::time(nullptr))
        return shown + QStringLiteral("（已过期，使用时自动刷新）");
    return shown + QStringLiteral("（已过期，请重新授权）");
}

ShopsDialog::ShopsDialog(Session& session, Dialogs& dialogs, QWidget* parent)
    : QDialog(parent), session_(session), dialogs_(dialogs) {
    setObjectName(QStringLiteral("店铺"));
    setWindowTitle(QStringLiteral("我的店铺"));

    table_ = new QTableWidget(0, 4);
    table_->setObjectName(QStringLiteral("店铺列表"));
    table_->setHorizontalHeaderLabels({QStringLiteral("店铺"), QStringLiteral("用户ID"),
                                       QStringLiteral("授权到期"),
                                       QStringLiteral("已发布的宝贝（来源）")});
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setStretchLastSection(true);

    add_ = button(QStringLiteral("添加店铺"), "添加店铺");
    renew_ = button(QStringLiteral("重新授权"), "重新授权");
    remove_ = button(QStringLiteral("删除"), "删除店铺");
    sync_ = button(QStringLiteral("同步"), "同步店铺");
    sync_->setToolTip(QStringLiteral("按来源宝贝更新这个店铺中已发布宝贝的库存、价格和上下架"));
    auto* close = button(QStringLiteral("关闭"), "关闭店铺");
    auto* commands = new QVBoxLayout;
    for (QPushButton* b : {add_, renew_, remove_, sync_})
        commands->addWidget(b);
    commands->addStretch();
    commands->addWidget(close);
    auto* shops_row = new QHBoxLayout;
    shops_row->addWidget(table_, 1);
    shops_row->addLayout(commands);

    // The sign-in under way: what it waits for, the address (to open by
    // hand when no browser came up), the box for a pasted code.
    sign_in_box_ = new QWidget;
    sign_in_box_->setObjectName(QStringLiteral("授权"));
    status_ = new QLabel;
    status_->setObjectName(QStringLiteral("授权状态"));
    status_->setWordWrap(true);
    // The address whole (a line box would show only its end), to select or
    // copy with 复制 when no browser came up.
    address_ = new QPlainTextEdit;
    address_->setObjectName(QStringLiteral("授权地址"));
    address_->setReadOnly(true);
    address_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    address_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    address_->setWordWrapMode(QTextOption::WrapAnywhere);
    address_->setFixedHeight(address_->fontMetrics().lineSpacing() * 3 + 12);
    copy_address_ = button(QStringLiteral("复制"), "复制授权地址");
    copy_address_->setToolTip(QStringLiteral("把授权地址复制到剪贴板，再粘贴到浏览器中打开"));
    connect(copy_address_, &QPushButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(address_->toPlainText()); });
    auto* address_row = new QHBoxLayout;
    address_row->addWidget(address_, 1);
    address_row->addWidget(copy_address_, 0, Qt::AlignTop);
    pasted_ = new QLineEdit;
    pasted_->setObjectName(QStringLiteral("授权码"));
    pasted_->setPlaceholderText(QStringLiteral("在这里粘贴授权码，或浏览器最后显示的地址"));
    submit_ = button(QStringLiteral("确定"), "提交授权码");
    cancel_button_ = button(QStringLiteral("取消"), "取消授权");
    auto* paste_row = new QHBoxLayout;
    paste_row->addWidget(pasted_, 1);
    paste_row->addWidget(submit_);
    paste_row->addWidget(cancel_button_);
    auto* box = new QVBoxLayout(sign_in_box_);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(status_);
    box->addLayout(address_row);
    box->addLayout(paste_row);

    progress_row_ = new ProgressRow;
    progress_row_->setObjectName(QStringLiteral("同步进度"));
    progress_row_->hide();

    auto* page = new QVBoxLayout(this);
    page->addLayout(shops_row, 1);
    page->addWidget(sign_in_box_);
    page->addWidget(progress_row_);
    end_sign_in({});
    resize(720, 360);

    connect(add_, &QPushButton::clicked, this, [this] { add_shop(); });
    connect(renew_, &QPushButton::clicked, this, [this] { sign_in_again(); });
    connect(remove_, &QPushButton::clicked, this, [this] { remove_selected_shop(); });
    connect(close, &QPushButton::clicked, this, [this] { hide(); });
    connect(submit_, &QPushButton::clicked, this, [this] { submit_pasted(); });
    connect(pasted_, &QLineEdit::returnPressed, this, [this] { submit_pasted(); });
    connect(cancel_button_, &QPushButton::clicked, this, [this] { cancel_sign_in(); });
    connect(sync_, &QPushButton::clicked, this, [this] { sync_selected_shop(); });
    sync_timer_.setInterval(200);
    connect(&sync_timer_, &QTimer::timeout, this, [this] { show_sync_progress(); });
    reload();
}

ShopsDialog::~ShopsDialog() {
    if (cancel_) *cancel_ = true;
    join_worker();
    stop_sync_ = true;
    if (sync_worker_.joinable()) sync_worker_.join();
}

void ShopsDialog::sync_selected_shop() {
    const std::string nick = selected_nick();
    if (nick.empty()) {
        dialogs_.message(this, QStringLiteral("提示"),
                         QStringLiteral("请先在列表中选中一个店铺。"));
        return;
    }
    if (syncing_) return;
    if (sync_worker_.joinable()) sync_worker_.join();
    syncing_ = true;
    syncing_nick_ = qt_text(nick);
    stop_sync_ = false;
    sync_progress_.total = 0;
    sync_progress_.done = 0;
    sync_->setEnabled(false);
    progress_row_->show();
    progress_row_->show_text(QStringLiteral("正在同步 ") + syncing_nick_ + QStringLiteral("……"));
    sync_timer_.start();
    // Stock, the sale state and prices; a full edit is the command line's (--fields all).
    Session::SyncRequest request{nick, "", {false, SyncFields::price, false, false}, ""};
    sync_worker_ = std::thread([this, request] {
        const SyncReport report = session_.sync(request, &stop_sync_, &sync_progress_);
        QMetaObject::invokeMethod(
            this, [this, report, nick = syncing_nick_] { sync_finished(report, nick); },
            Qt::QueuedConnection);
    });
}

void ShopsDialog::show_sync_progress() {
    progress_row_->show_text(QStringLiteral("正在同步 ") + syncing_nick_ + QStringLiteral("：") +
                             QString::number(sync_progress_.done.load()) + QStringLiteral(" / ") +
                             QString::number(sync_progress_.total.load()));
}

void ShopsDialog::sync_finished(const SyncReport& report, const QString& nick) {
    sync_timer_.stop();
    syncing_ = false;
    sync_->setEnabled(true);
    if (!report.refusal.empty()) {
        progress_row_->show_text(QStringLiteral("同步没有开始。"));
        dialogs_.message(this, QStringLiteral("同步"), qt_text(report.refusal));
        return;
    }
    progress_row_->show_text(QStringLiteral("同步 ") + nick + QStringLiteral(" 已完成：") +
                             QString::number(report.checked) + QStringLiteral(" 件已检查"));
    reload();
    auto* done = new SyncCompletionWindow(report, nick, dialogs_, this);
    done->show();
}

void ShopsDialog::join_worker() {
    if (worker_.joinable()) worker_.join();
}

void ShopsDialog::reload() {
    const std::string selected = selected_nick();
    const std::vector<ShopRecord> shops = session_.shop_accounts().shops();
    table_->setRowCount(static_cast<int>(shops.size()));
    for (int row = 0; row < static_cast<int>(shops.size()); ++row) {
        const ShopRecord& shop = shops[static_cast<std::size_t>(row)];
        const QString cells[4] = {qt_text(shop.nick), QString::fromStdString(shop.user_id),
                                  shop_expiry_text(shop),
                                  holdings_text(session_.shop_holdings(shop.user_id), shops)};
        for (int column = 0; column < 4; ++column) {
            auto* cell = new QTableWidgetItem(cells[column]);
            if (ShopAccounts::expired(shop)) cell->setForeground(QColor(0xc0, 0x30, 0x30));
            table_->setItem(row, column, cell);
        }
        if (shop.nick == selected) table_->selectRow(row);
    }
    if (table_->currentRow() < 0 && !shops.empty()) table_->selectRow(0);
}

// Reads the nick back from column 0 and converts it to GBK, the form that reload() compares and
// remove() is given. Empty means that no row is current, which callers must check.
std::string ShopsDialog::selected_nick() const {
    const int row = table_->currentRow();
    const QTableWidgetItem* cell = row < 0 ? nullptr : table_->item(row, 0);
    return cell ? gbk_text(cell->text()) : std::string();
}

void ShopsDialog::add_shop() {
    begin_sign_in("");
}

void ShopsDialog::sign_in_again() {
    const std::string nick = selected_nick();
    if (nick.empty()) {
        dialogs_.message(this, QStringLiteral("提示"),
                         QStringLiteral("请先在列表中选中一个店铺。"));
        return;
    }
    begin_sign_in(nick);
}

void ShopsDialog::begin_sign_in(const std::string& renewing) {
    if (sign_in_) return;  // one at a time: the box shows the one under way
    join_worker();         // a cancelled one's thread leaves within a tenth of a second
    ShopAccounts accounts = session_.shop_accounts();
    std::string message;
    std::unique_ptr<SignIn> begun = accounts.begin_sign_in(message);
    if (!begun) {
        dialogs_.message(this, QStringLiteral("提示"), qt_text(message));
        return;
    }
    sign_in_ = std::move(begun);
    renewing_ = renewing;
    ++attempt_;
    cancel_ = std::make_shared<std::atomic<bool>>(false);

    const QString address = QString::fromStdString(sign_in_->address());
    address_->setPlainText(address);
    address_->setVisible(true);
    copy_address_->setVisible(true);
    pasted_->clear();
    // The browser of the host settings when one is set, else the desktop's.
    const bool opened = accounts.open_browser(*sign_in_, [this](const std::string& web_address) {
        return dialogs_.open_url(QUrl(QString::fromStdString(web_address), QUrl::StrictMode));
    });
    QString status = renewing.empty()
                         ? QStringLiteral("添加店铺：")
                         : QStringLiteral("重新授权 ") + qt_text(renewing) + QStringLiteral("：");
    status += opened ? QStringLiteral("请在打开的浏览器中登录店铺并同意授权。")
                     : QStringLiteral("浏览器没有打开，请把下面的地址复制到浏览器中打开。");
    status += sign_in_->catches_redirect()
                  ? QStringLiteral("授权后会自动完成；也可以把授权码粘贴到下面。")
                  : QStringLiteral(
                        "授权后把页面显示的授权码（或浏览器最后的地址）粘贴到下面，点“确定”。");
    status_->setText(status);
    // The address stays out of the log: it carries the sign-in's state.
    say_in_log(status.left(status.indexOf(QStringLiteral("。")) + 1));
    sign_in_box_->show();
    submit_->setEnabled(true);
    pasted_->setEnabled(true);
    cancel_button_->setEnabled(true);
    add_->setEnabled(false);
    renew_->setEnabled(false);
    remove_->setEnabled(false);
    pasted_->setFocus();

    if (!sign_in_->catches_redirect()) return;
    // The browser's return is waited for off the window thread.
    worker_ = std::thread([this, sign_in = sign_in_, cancel = cancel_, attempt = attempt_] {
        const std::optional<SignInReturn> back =
            sign_in->wait_for_redirect(redirect_wait, cancel.get());
        if (*cancel) return;
        if (!back) {
            QMetaObject::invokeMethod(
                this,
                [this, attempt] {
                    if (attempt != attempt_) return;
                    end_sign_in(QStringLiteral("等待授权超时，没有添加店铺。"));
                },
                Qt::QueuedConnection);
            return;
        }
        const ShopAccounts::Added added = session_.shop_accounts().finish_sign_in(*sign_in, *back);
        QMetaObject::invokeMethod(
            this, [this, attempt, added] { finished(attempt, added); }, Qt::QueuedConnection);
    });
}

void ShopsDialog::submit_pasted() {
    if (!sign_in_) return;
    const QString text = pasted_->text().trimmed();
    if (text.isEmpty()) {
        dialogs_.message(this, QStringLiteral("提示"),
                         QStringLiteral("请先粘贴授权码，或浏览器最后显示的地址。"));
        return;
    }
    // The pasted return stands in for the browser's: the wait ends first.
    *cancel_ = true;
    // Blocks the window thread until the worker has left, so that finish_off_thread() finds
    // worker_ free to assign.
    join_worker();
    // A bare code and a full address both become a SignInReturn, the type the redirect wait
    // yields, so the exchange is the same for either road.
    finish_off_thread(read_pasted_return(gbk_text(text)));
}

// Needs a sign-in under way and a worker_ that has been joined. The lambda copies `back`, since
// the caller's temporary is gone before the thread ends.
void ShopsDialog::finish_off_thread(const SignInReturn& back) {
    status_->setText(QStringLiteral("正在换取店铺授权……"));
    submit_->setEnabled(false);
    pasted_->setEnabled(false);
    cancel_button_->setEnabled(false);  // the platform is being asked: its answer is awaited
    worker_ = std::thread([this, sign_in = sign_in_, back, attempt = attempt_] {
        const ShopAccounts::Added added = session_.shop_accounts().finish_sign_in(*sign_in, back);
        QMetaObject::invokeMethod(
            this, [this, attempt, added] { finished(attempt, added); }, Qt::QueuedConnection);
    });
}

void ShopsDialog::finished(unsigned attempt, const ShopAccounts::Added& added) {
    // Drops a result whose sign-in was cancelled or already finished; end_sign_in() has moved
    // attempt_ on by then.
    if (attempt != attempt_ || !sign_in_) return;
    if (!added.ok) {
        // The sign-in is ended before the message is shown, so the window is already idle while
        // the operator reads it.
        end_sign_in(QStringLiteral("授权没有完成。"));
        dialogs_.message(this, QStringLiteral("授权失败"), qt_text(added.message));
        return;
    }
    QString done = QStringLiteral("店铺 ") + qt_text(added.shop.nick) +
                   QStringLiteral(" 已授权，有效期到 ") + shop_expiry_text(added.shop);
    // The browser may be logged in to another shop: renewing A while signed in as B reports B as
    // authorized and adds that it is not A. This has to be read before end_sign_in() clears
    // renewing_.
    if (!renewing_.empty() && added.shop.nick != renewing_)
        done += QStringLiteral("。注意：登录的是这个店铺，不是 ") + qt_text(renewing_);
    end_sign_in(done);
    reload();
    emit shops_changed();
}

// Does not join, so the click returns without waiting for the thread. The new attempt_ number
// makes anything that thread still posts count for nothing.
void ShopsDialog::cancel_sign_in() {
    if (!sign_in_) return;
    // The waiting thread sees the switch within a tenth of a second and
    // leaves on its own; the next sign-in or the dialog's end collects it.
    *cancel_ = true;
    end_sign_in(QStringLiteral("授权已取消。"));
}

void ShopsDialog::say_in_log(const QString& text) {
    session_.workspace().log.stamped("  " + gbk_text(text) + "\r\n");
}

void ShopsDialog::end_sign_in(const QString& status) {
    if (!status.isEmpty()) say_in_log(status);
    sign_in_.reset();
    renewing_.clear();
    ++attempt_;
    address_->clear();
    pasted_->clear();
    add_->setEnabled(true);
    renew_->setEnabled(true);
    remove_->setEnabled(true);
    status_->setText(status);
    submit_->setEnabled(false);
    pasted_->setEnabled(false);
    cancel_button_->setEnabled(false);
    address_->setVisible(false);
    copy_address_->setVisible(false);
    sign_in_box_->setVisible(!status.isEmpty());
}

void ShopsDialog::remove_selected_shop() {
    const std::string nick = selected_nick();
    if (nick.empty()) {
        dialogs_.message(this, QStringLiteral("提示"),
                         QStringLiteral("请先在列表中选中一个店铺。"));
        return;
    }
    if (!dialogs_.ask(this, QStringLiteral("删除店铺"),
                      QStringLiteral("删除店铺 ") + qt_text(nick) +
                          QStringLiteral(" 吗？它的授权会从本机删除，以后要使用需重新授权。")))
        return;
    if (!session_.shop_accounts().remove(nick)) {
        const QString failure = QStringLiteral("店铺没有删除：无法写入 ") +
                                QString::fromStdString(shops_file(session_.program_directory()));
        say_in_log(failure);
        dialogs_.message(this, QStringLiteral("提示"), failure);
    } else {
        say_in_log(QStringLiteral("店铺 ") + qt_text(nick) + QStringLiteral(" 已删除"));
    }
    reload();
    emit shops_changed();
}

}  // namespace corvena::ui
