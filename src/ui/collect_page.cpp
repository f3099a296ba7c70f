// The collect page: its parts put together, the address collection (an
// address read into the list off the window thread, its placeholders), and
// the progress row that follows a collection or the copy job. The item list
// is in collect_page_list.cpp, the copy job's controls in
// collect_page_copy_job.cpp, the own-shop controls in
// collect_page_own_shops.cpp.
#include "collect_page.h"

#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "collect_page_destination.h"
#include "log_view.h"
#include "named_button.h"
#include "qt_text.h"
#include "session/job_progress.h"

namespace corvena::ui {

namespace {

// What an address box in `mode` expects, with an example.
QString expected_address(CollectionMode mode, const HostSettings& hosts) {
    switch (mode) {
        case CollectionMode::single_item:
            return QStringLiteral("单个采集需要宝贝页面的地址，例如：http://") +
                   QString::fromStdString(hosts.item_host) +
                   QStringLiteral("/item.htm?id=12345678");
        case CollectionMode::category:
            return QStringLiteral(
                "列表采集需要店铺里一个分类页面的地址（含有 scid=、catId= 或 category-），"
                "例如：http://shop12345678.taobao.com/category-123456.htm");
        case CollectionMode::shop:
            return QStringLiteral("店铺采集需要店铺首页的地址，例如：") +
                   (hosts.sample_shop.empty() ? QStringLiteral("http://shop12345678.taobao.com/")
                                              : QString::fromStdString(hosts.sample_shop));
        // With no mode chosen there is no address form to describe, so the text after the switch
        // asks for a mode instead.
        case CollectionMode::none:
            break;
    }
    return QStringLiteral("请先在上方选择“单个采集”、“列表采集”或“店铺采集”");
}

}  // namespace

// These texts also serve as markers: eventFilter and address_missing recognise an untouched box by
// comparing its content with them. The constructor's first text for the box must therefore equal
// the single-item one.
QString placeholder_for_mode(CollectionMode mode) {
    switch (mode) {
        case CollectionMode::single_item:
            return QStringLiteral("请输入宝贝地址");
        case CollectionMode::category:
            return QStringLiteral("请输入列表地址");
        case CollectionMode::shop:
            return QStringLiteral("请输入店铺地址");
        case CollectionMode::none:
            break;
    }
    return {};
}

CollectPage::CollectPage(Session& session, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent), session_(session), workspace_(session.workspace()), dialogs_(dialogs) {
    setObjectName(QStringLiteral("采集"));
    session_.set_copy_observer(this);
    QHBoxLayout* address_row = make_address_row();
    QHBoxLayout* save_row = make_save_row();
    QHBoxLayout* list_row = make_list_row();
    QGroupBox* log_frame = make_log();
    progress_ = new ProgressRow;
    connect_publish_controls();

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(6, 6, 6, 6);
    page->addLayout(address_row);
    page->addLayout(save_row);
    page->addLayout(list_row, 3);
    page->addWidget(progress_);
    page->addWidget(log_frame, 2);

    progress_timer_.setInterval(200);
    connect(&progress_timer_, &QTimer::timeout, this, [this] { update_progress(); });
    make_list_menu();
    reload_shops();
}

QHBoxLayout* CollectPage::make_address_row() {
    address_label_ = new QLabel(QStringLiteral("商品地址："));
    address_label_->setObjectName(QStringLiteral("透明标签1"));
    address_ = new QLineEdit(QStringLiteral("请输入宝贝地址"));
    address_->setObjectName(QStringLiteral("编辑框1"));
    address_->installEventFilter(this);
    connect(address_, &QLineEdit::returnPressed, this, [this] { add_to_list(); });
    add_button_ = button(QStringLiteral("添加到列表"), "添加到列表");
    auto* address_row = new QHBoxLayout;
    address_row->addWidget(address_label_);
    address_row->addWidget(address_, 1);
    address_row->addWidget(make_own_shop_row(), 1);
    address_row->addWidget(add_button_);
    address_row->addWidget(own_shop_button_);
    connect(add_button_, &QPushButton::clicked, this, [this] { add_to_list(); });
    return address_row;
}

// The list with the commands beside it: the list's, the copy source, the
// copy job's, and the sample address's narrow button on the right edge.
QHBoxLayout* CollectPage::make_list_row() {
    make_item_list();
    auto* side = new QVBoxLayout;
    add_list_commands(side);
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    side->addWidget(line);
    side->addWidget(make_source_choice());
    add_job_buttons(side);
    side->addStretch();
    auto* list_row = new QHBoxLayout;
    list_row->addWidget(list_, 1);
    list_row->addLayout(side);
    list_row->addWidget(make_sample_button());
    return list_row;
}

QPushButton* CollectPage::make_sample_button() {
    auto* sample = button(QString(), "按钮9");
    sample->setFixedWidth(8);
    sample->setToolTip(session_.hosts().sample_shop.empty()
                           ? QStringLiteral("填入示例店铺地址（没有设置示例店铺）")
                           : QStringLiteral("在地址栏中填入示例店铺地址：") +
                                 QString::fromStdString(session_.hosts().sample_shop));
    // In no layout: the page owns it, or nothing would.
    auto* pms = button(QString(), "pms");
    pms->setParent(this);
    pms->hide();
    connect(sample, &QPushButton::clicked, this, [this] { fill_sample_address(); });
    return sample;
}

QGroupBox* CollectPage::make_log() {
    log_ = new LogView(workspace_.log);
    auto* log_frame = new QGroupBox(QStringLiteral("操作记录"));
    auto* log_layout = new QVBoxLayout(log_frame);
    log_layout->setContentsMargins(4, 4, 4, 4);
    log_layout->addWidget(log_);
    return log_frame;
}

CollectPage::~CollectPage() {
    // A first page still being read ends at once instead of at its time-out.
    session_.collector().stop();
    // Destroying a std::thread that is still joinable ends the program, so both threads are joined
    // here. An outcome the thread has already posted is dropped by Qt together with the page, its
    // receiver.
    if (adding_.joinable()) adding_.join();
    if (preparing_.joinable()) preparing_.join();
    // No late report may reach a page that is gone: the job's effects are
    // cut off first, then a running job is stopped and waited for.
    session_.set_copy_observer(nullptr);
    copy_commands().stop_copy_job();
    // Still needed after the stop, because a job whose last worker is writing its package does not
    // stop and has to be waited for.
    copy_commands().wait_for_workers();
}

void CollectPage::set_address_label(const QString& text) {
    address_label_->setText(text);
}

// Replaces whatever the box holds, and leaves it empty when no mode is chosen.
void CollectPage::set_placeholder_for_mode() {
    address_->setText(placeholder_for_mode(workspace_.collection_mode.load()));
}

bool CollectPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == address_) {
        // A click in the box takes a placeholder away; leaving it empty puts
        // the mode's placeholder back. Entering by keyboard changes nothing.
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            // All three placeholders are tried, not just the current mode's, because the mode may
            // have changed while the box kept its text.
            const QString text = address_->text();
            for (CollectionMode mode :
                 {CollectionMode::single_item, CollectionMode::category, CollectionMode::shop})
                if (text == placeholder_for_mode(mode)) address_->clear();
        } else if (event->type() == QEvent::FocusOut && address_->text().isEmpty()) {
            set_placeholder_for_mode();
        }
    }
    // The event is only watched and still goes to the box, so the click also places the cursor.
    return QWidget::eventFilter(watched, event);
}

// Tells the user as well as answering, so a caller just returns on true. Blanks around the text
// are ignored and a placeholder of any mode counts as no address, even when another mode is now
// chosen.
bool CollectPage::address_missing(const QString& text) {
    const CollectionMode mode = workspace_.collection_mode.load();
    const QString trimmed = text.trimmed();
    if (!trimmed.isEmpty() && trimmed != placeholder_for_mode(CollectionMode::single_item) &&
        trimmed != placeholder_for_mode(CollectionMode::category) &&
        trimmed != placeholder_for_mode(CollectionMode::shop))
        return false;
    dialogs_.message(
        this, QStringLiteral("提示"),
        QStringLiteral("地址栏中还没有地址。") + expected_address(mode, session_.hosts()));
    return true;
}

// Checks the input, then hands the address to the adding_ thread; address_read carries on when the
// answer arrives. In own-shop mode the address box is not looked at and collect_own_shop takes
// over.
void CollectPage::add_to_list() {
    // Typing goes on in the address box: the button is about to be disabled,
    // and a disabled button would hand the focus on to the save path.
    address_->setFocus();
    if (reading_address_) {
        progress_->show_reading(QStringLiteral("正在读取上一个地址，请稍候……"));
        return;
    }
    if (!own_shop_mode_ && address_missing(address_->text())) return;
    // Assigning to a joinable std::thread would end the program. The wait is short after a reading
    // started here: the flag is cleared by a call that thread posts as its last act.
    if (adding_.joinable()) adding_.join();
    if (own_shop_mode_) return collect_own_shop();
    // The first page is read off the window thread, so the window stays
    // usable; the button waits until the address has been read.
    reading_address_ = true;
    add_button_->setEnabled(false);
    // Mode, address and row count are taken now, on the window thread. The thread must not touch
    // widgets, and the user may switch the mode before the answer comes.
    const CollectionMode mode = workspace_.collection_mode.load();
    progress_->show_reading((mode == CollectionMode::single_item
                                 ? QStringLiteral("正在读取宝贝页面：")
                                 : QStringLiteral("正在读取店铺页面：")) +
                            address_->text().trimmed());
    const std::string address = gbk_text(address_->text());
    // Counted before the reading so that the first page's items are included: 40 rows before and
    // 60 now are shown as 20 collected.
    const int rows_before = workspace_.items.count();
    adding_ = std::thread([this, address, mode, rows_before] {
        const CollectOutcome outcome = session_.collector().add_to_list(address);
        // Queued with the page as receiver, so the lambda runs on the window thread, where the
        // flags and the progress row may be changed.
        QMetaObject::invokeMethod(
            this,
            [this, outcome, mode, rows_before] {
                items_before_collection_ = rows_before;
                address_read(outcome, mode);
            },
            Qt::QueuedConnection);
    });
}

// Second half of add_to_list, back on the window thread. The mode is the one in force at the
// click, not the present one. A single item is complete at this point, whereas a category or shop
// goes on page by page and is followed through collecting_.
void CollectPage::address_read(const CollectOutcome& outcome, CollectionMode mode) {
    reading_address_ = false;
    add_button_->setEnabled(true);
    if (!outcome.recognised) {
        progress_->show_text(QStringLiteral("地址没有识别到宝贝"));
        // Without a reason, the line in the progress row is all the user gets.
        if (!outcome.reason.empty())
            dialogs_.message(
                this, QStringLiteral("提示"),
                qt_text(outcome.reason) + '\n' + expected_address(mode, session_.hosts()));
        return;
    }
    if (mode == CollectionMode::single_item) {
        progress_->show_text(QStringLiteral("宝贝已添加到列表"));
        return;
    }
    collecting_ = true;
    // Draws the first figures at once and starts the timer, unless the plan is already finished.
    update_progress();
}

void CollectPage::update_progress() {
    // The copy job has the row while it runs; a collection meanwhile is
    // followed all the same, so that its end is not shown late.
    const JobState copy = copy_commands().state();
    const bool copy_running = copy == JobState::running || copy == JobState::paused;
    if (collecting_) {
        const ListPlan plan = session_.collector().plan_progress();
        if (!copy_running)
            progress_->show_collection(
                plan.pages_done, plan.page_count,
                std::max(0, workspace_.items.count() - items_before_collection_));
        collecting_ = !collection_finished(plan.pages_done, plan.page_count);
    }
    if (copy_running)
        progress_->show_copy(copy_commands().progress(), copy_clock_.elapsed_ms(),
                             copy == JobState::paused ? CopyPhase::paused : CopyPhase::running);
    if (copy_running || collecting_) {
        if (!progress_timer_.isActive()) progress_timer_.start();
    } else {
        progress_timer_.stop();
    }
}

QString CollectPage::running_job_warning() const {
    if (publish_->running()) return publish_->running_job_warning();
    if (copy_job_active()) {
        const int kept = session_.copy_commands().progress().succeeded;
        if (kept == 0)
            return QStringLiteral("正在生成数据包：现在退出，这次任务会丢失，数据包不会写入。");
        return QStringLiteral(
                   "正在生成数据包：现在退出，数据包不会写入；已完成的 %1 个宝贝"
                   "保存在断点文件中，下次启动后可以继续。")
            .arg(kept);
    }
    if (collecting_ || reading_address_)
        return QStringLiteral(
            "正在采集宝贝列表：现在退出，采集会中断，还没读取的宝贝不会加入列表。");
    return {};
}

void CollectPage::fill_sample_address() {
    if (session_.hosts().sample_shop.empty()) {
        dialogs_.message(
            this, QStringLiteral("提示"),
            QStringLiteral("没有设置示例店铺地址（options/hosts.ini 的 sample_shop）。"));
        return;
    }
    // Only fills the box: the mode stays as it is and nothing is read until the user adds the
    // address.
    address_->setText(QString::fromStdString(session_.hosts().sample_shop));
}

}  // namespace corvena::ui
