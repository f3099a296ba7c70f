#include "collect_page.h"

#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "busy_cursor.h"
#include "collect_page_destination.h"
#include "item_list_model.h"
#include "log_view.h"
#include "named_button.h"
#include "qt_text.h"
#include "session/job_progress.h"
#include "session/package_paths.h"
#include "unfinished_job.h"
#include "util/xls_workbook.h"
#include "workspace/list_file.h"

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
        case CollectionMode::none:
            break;
    }
    return QStringLiteral("请先在上方选择“单个采集”、“列表采集”或“店铺采集”");
}

// Log lines naming the cells the spreadsheet could not hold whole: the
// first few by row and column, then how many more.
void log_cut_cells(Log& log, const std::vector<CutCell>& cut) {
    static const char* const columns[3] = {"宝贝名称", "宝贝价格", "宝贝地址"};
    constexpr std::size_t named = 10;
    for (std::size_t i = 0; i < cut.size() && i < named; ++i)
        log.stamped(gbk("  表格第 ") + std::to_string(cut[i].row + 1) + gbk(" 个宝贝的") +
                    gbk(columns[cut[i].column]) + gbk("有 ") + std::to_string(cut[i].length) +
                    gbk(" 个字符，超过单元格的 ") + std::to_string(cell_text_limit) +
                    gbk(" 个字符上限，只写入了前 ") + std::to_string(cell_text_limit) +
                    gbk(" 个\r\n"));
    if (cut.size() > named)
        log.stamped(gbk("  另有 ") + std::to_string(cut.size() - named) +
                    gbk(" 个单元格超过字符上限，已截断\r\n"));
}

}  // namespace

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

    // Address row.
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

    // Save path row.
    save_path_ = new QLineEdit(qt_text(workspace_.package.save_path()));
    save_path_->setObjectName(QStringLiteral("编辑框3"));
    auto* change = button(QStringLiteral("更改"), "添加到列表2");
    auto* save_row = new QHBoxLayout;
    save_row->addWidget(new QLabel(QStringLiteral("保存路径：")));
    save_row->addWidget(save_path_, 1);
    save_row->addWidget(change);
    // The progress row is made below: the controls are given it then.
    publish_ = new PublishControls(
        session_, dialogs_,
        {nullptr, [this] { return copy_source(); }, [this] { return copy_running_; }});
    save_row->addWidget(publish_);

    // The item list and its buttons.
    model_ = new ItemListModel(workspace_.items, this);
    list_ = new QTableView;
    list_->setObjectName(QStringLiteral("超级列表框1"));
    list_->setModel(model_);
    list_->setShowGrid(true);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->verticalHeader()->hide();
    list_->verticalHeader()->setDefaultSectionSize(20);
    list_->setWordWrap(false);
    // The name takes the room the other three leave, so that every column is
    // in view; the three can be widened by hand.
    const int widths[4] = {0, 70, 150, 100};
    for (int c = 1; c < 4; ++c)
        list_->setColumnWidth(c, widths[c]);
    list_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    list_->horizontalHeader()->setMinimumSectionSize(40);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    // Delete removes the selected rows, as 删除 does.
    auto* delete_key = new QShortcut(QKeySequence::Delete, list_);
    delete_key->setContext(Qt::WidgetWithChildrenShortcut);
    connect(delete_key, &QShortcut::activated, this, [this] { remove_selected_items(); });
    setAcceptDrops(true);

    count_ = new QLabel(QStringLiteral("0"));
    count_->setObjectName(QStringLiteral("透明标签4"));
    auto* remove = button(QStringLiteral("删除"), "删除");
    auto* clear = button(QStringLiteral("清空"), "清空");
    auto* import = button(QStringLiteral("导入列表"), "添加到列表1");
    auto* export_button = button(QStringLiteral("导出列表"), "按钮8");
    start_ = button(QStringLiteral("生成数据包"), "开始");
    pause_ = button(QStringLiteral("暂停"), "暂停按钮");
    stop_ = button(QStringLiteral("停止"), "停止按钮");
    pause_->setEnabled(false);
    stop_->setEnabled(false);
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

    auto* side = new QVBoxLayout;
    auto* count_row = new QHBoxLayout;
    count_row->addWidget(new QLabel(QStringLiteral("宝贝数：")));
    count_row->addWidget(count_, 1);
    side->addLayout(count_row);
    for (QPushButton* b : {remove, clear, import, export_button})
        side->addWidget(b);
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    side->addWidget(line);
    side->addWidget(make_source_choice());
    for (QPushButton* b : {start_, pause_, stop_})
        side->addWidget(b);
    side->addStretch();
    auto* list_row = new QHBoxLayout;
    list_row->addWidget(list_, 1);
    list_row->addLayout(side);
    list_row->addWidget(sample);

    // The log.
    log_ = new LogView(workspace_.log);
    auto* log_frame = new QGroupBox(QStringLiteral("操作记录"));
    auto* log_layout = new QVBoxLayout(log_frame);
    log_layout->setContentsMargins(4, 4, 4, 4);
    log_layout->addWidget(log_);

    progress_ = new ProgressRow;
    publish_->set_progress_row(progress_);
    // A publish job has the start and stop buttons while it runs.
    connect(publish_, &PublishControls::running_changed, this, [this](bool on) {
        start_->setEnabled(!on);
        pause_->setEnabled(on);
        pause_->setText(QStringLiteral("暂停"));
        stop_->setEnabled(on);
    });
    connect(publish_, &PublishControls::paused_changed, this, [this](bool paused) {
        pause_->setText(paused ? QStringLiteral("继续") : QStringLiteral("暂停"));
    });
    connect(publish_, &PublishControls::destination_changed, this, [this](bool shop) {
        start_->setText(shop ? QStringLiteral("发布到店铺") : QStringLiteral("生成数据包"));
    });

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(6, 6, 6, 6);
    page->addLayout(address_row);
    page->addLayout(save_row);
    page->addLayout(list_row, 3);
    page->addWidget(progress_);
    page->addWidget(log_frame, 2);

    progress_timer_.setInterval(200);
    connect(&progress_timer_, &QTimer::timeout, this, [this] { update_progress(); });

    // The list's pop-up menu, entries in their order.
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("列表菜单"));
    menu_->addAction(QStringLiteral("导出宝贝列表"), this, [this] { export_list(); });
    menu_->addAction(QStringLiteral("用IE打开宝贝链接"), this, [this] { open_item_page(); });
    menu_->addAction(QStringLiteral("用EXCEL打开宝贝列表"), this,
                     [this] { open_list_in_spreadsheet(); });
    menu_->addSeparator();
    menu_->addAction(QStringLiteral("复制宝贝地址"), this, [this] { copy_item_address(); });
    menu_->addAction(QStringLiteral("复制宝贝名称"), this, [this] { copy_item_name(); });
    menu_->addAction(QStringLiteral("删除选中宝贝"), this, [this] { remove_selected_items(); });
    menu_->addSeparator();
    connect(list_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { menu_->popup(list_->viewport()->mapToGlobal(at)); });

    connect(model_, &ItemListModel::row_count_changed, this,
            [this](int rows) { count_->setText(QString::number(rows)); });
    connect(add_button_, &QPushButton::clicked, this, [this] { add_to_list(); });
    connect(change, &QPushButton::clicked, this, [this] { choose_save_path(); });
    connect(save_path_, &QLineEdit::textEdited, this,
            [this](const QString& text) { workspace_.package.set_save_path(gbk_text(text)); });
    connect(remove, &QPushButton::clicked, this, [this] { remove_selected_items(); });
    connect(clear, &QPushButton::clicked, this, [this] { clear_list(); });
    connect(import, &QPushButton::clicked, this, [this] { import_list(); });
    connect(export_button, &QPushButton::clicked, this, [this] { export_list(); });
    connect(sample, &QPushButton::clicked, this, [this] { fill_sample_address(); });
    connect(start_, &QPushButton::clicked, this, [this] { start_copy_job(); });
    connect(pause_, &QPushButton::clicked, this, [this] {
        if (publish_->running()) return publish_->toggle_pause();
        copy_commands().toggle_pause();
    });
    connect(stop_, &QPushButton::clicked, this, [this] { stop_copy_job(); });
    reload_shops();
}

CollectPage::~CollectPage() {
    // A first page still being read ends at once instead of at its time-out.
    session_.collector().stop();
    if (adding_.joinable()) adding_.join();
    if (preparing_.joinable()) preparing_.join();
    // No late report may reach a page that is gone: the job's effects are
    // cut off first, then a running job is stopped and waited for.
    session_.set_copy_observer(nullptr);
    copy_commands().stop_copy_job();
    copy_commands().wait_for_workers();
}

void CollectPage::set_address_label(const QString& text) {
    address_label_->setText(text);
}

void CollectPage::set_placeholder_for_mode() {
    address_->setText(placeholder_for_mode(workspace_.collection_mode.load()));
}

bool CollectPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == address_) {
        // A click in the box takes a placeholder away; leaving it empty puts
        // the mode's placeholder back. Entering by keyboard changes nothing.
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            const QString text = address_->text();
            for (CollectionMode mode :
                 {CollectionMode::single_item, CollectionMode::category, CollectionMode::shop})
                if (text == placeholder_for_mode(mode)) address_->clear();
        } else if (event->type() == QEvent::FocusOut && address_->text().isEmpty()) {
            set_placeholder_for_mode();
        }
    }
    return QWidget::eventFilter(watched, event);
}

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

void CollectPage::add_to_list() {
    // Typing goes on in the address box: the button is about to be disabled,
    // and a disabled button would hand the focus on to the save path.
    address_->setFocus();
    if (reading_address_) {
        progress_->show_reading(QStringLiteral("正在读取上一个地址，请稍候……"));
        return;
    }
    if (!own_shop_mode_ && address_missing(address_->text())) return;
    if (adding_.joinable()) adding_.join();
    if (own_shop_mode_) return collect_own_shop();
    // The first page is read off the window thread, so the window stays
    // usable; the button waits until the address has been read.
    reading_address_ = true;
    add_button_->setEnabled(false);
    const CollectionMode mode = workspace_.collection_mode.load();
    progress_->show_reading((mode == CollectionMode::single_item
                                 ? QStringLiteral("正在读取宝贝页面：")
                                 : QStringLiteral("正在读取店铺页面：")) +
                            address_->text().trimmed());
    const std::string address = gbk_text(address_->text());
    const int rows_before = workspace_.items.count();
    adding_ = std::thread([this, address, mode, rows_before] {
        const CollectOutcome outcome = session_.collector().add_to_list(address);
        QMetaObject::invokeMethod(
            this,
            [this, outcome, mode, rows_before] {
                items_before_collection_ = rows_before;
                address_read(outcome, mode);
            },
            Qt::QueuedConnection);
    });
}

void CollectPage::address_read(const CollectOutcome& outcome, CollectionMode mode) {
    reading_address_ = false;
    add_button_->setEnabled(true);
    if (!outcome.recognised) {
        progress_->show_text(QStringLiteral("地址没有识别到宝贝"));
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
    update_progress();
}

void CollectPage::update_progress() {
    // The copy job has the row while it runs; a collection meanwhile is
    // followed all the same, so that its end is not shown late.
    if (collecting_) {
        const ListPlan plan = session_.collector().plan_progress();
        if (!copy_running_)
            progress_->show_collection(
                plan.pages_done, plan.page_count,
                std::max(0, workspace_.items.count() - items_before_collection_));
        collecting_ = !collection_finished(plan.pages_done, plan.page_count);
    }
    if (copy_running_)
        progress_->show_copy(copy_commands().progress(), copy_clock_.elapsed_ms(),
                             copy_paused_ ? CopyPhase::paused : CopyPhase::running);
    if (copy_running_ || collecting_) {
        if (!progress_timer_.isActive()) progress_timer_.start();
    } else {
        progress_timer_.stop();
    }
}

QString CollectPage::running_job_warning() const {
    if (publish_->running()) return publish_->running_job_warning();
    if (copy_running_) {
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

void CollectPage::choose_save_path() {
    const QString chosen = dialogs_.choose_file(this, true, QStringLiteral("逗号分隔符文件(*.csv)"),
                                                QStringLiteral("csv"));
    if (chosen.isEmpty()) return;
    if (!save_path_fits(chosen)) return;
    const SavePathChoice choice = corvena::choose_save_path(gbk_text(chosen));
    if (!choice.accepted) {
        dialogs_.message(this, qt_text(choice.refusal.title), qt_text(choice.refusal.message));
        set_save_path("");
        return;
    }
    set_save_path(choice.save_path);
}

bool CollectPage::save_path_fits(const QString& path) {
    const QByteArray utf8 = path.toUtf8();
    const std::optional<PathRefusal> refused = check_save_path_characters(
        std::string(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    if (!refused) return true;
    dialogs_.message(this, qt_text(refused->title), qt_text(refused->message) + path);
    return false;
}

void CollectPage::start_copy_job() {
    // A shop as 去向: the list is published into it, no package is written.
    if (!publish_->destination().empty()) return publish_->start(false);
    const CopyStart checked = session_.check_copy_job();
    if (checked.refusal == CopyStart::Refusal::empty_list) return say_refusal(checked);
    if (!save_path_fits(save_path_->text())) return;
    if (!checked.started()) return say_refusal(checked);
    CopyCommands::JobOptions options;
    // A package is never replaced unasked; merging takes the new rows into it.
    if (session_.package_exists()) {
        const int choice = dialogs_.choose(
            this, QStringLiteral("提示"),
            QStringLiteral("数据包已经存在：%1\n\n选“替换”，新的数据包代替它；"
                           "选“合并”，这次的宝贝合并进去，其余的行不变；"
                           "选“取消”，任务不开始。")
                .arg(save_path_->text()),
            {QStringLiteral("替换"), QStringLiteral("合并"), QStringLiteral("取消")});
        if (choice != 0 && choice != 1) return;
        options.merge = choice == 1;
    }
    // The finished items of an unfinished job are not thrown away unasked.
    const bool asked = std::exchange(resume_unasked_, false);
    if (asked)
        options.resume = copy_commands().journal_exists();
    else if (copy_commands().journal_exists())
        options.resume = dialogs_.ask(
            this, QStringLiteral("提示"),
            QStringLiteral("继续上次未完成的任务？\n\n选“是”，上次已经完成的宝贝不再下载；"
                           "选“否”，重新开始，上次的进度不再保留。"));
    if (const std::string shop = copy_source(); !shop.empty())
        return start_copy_job_from_shop(options, shop);
    copy_shop_.clear();
    const CopyStart started = session_.start_copy_job(options);
    // Until its package is written the job can be continued after a restart.
    if (started.started())
        remember_unfinished_job(session_.program_directory(), workspace_.items.rows(),
                                workspace_.package.save_path());
    say_refusal(started);
}

void CollectPage::offer_unfinished_job() {
    const std::optional<UnfinishedJob> job =
        remembered_unfinished_job(session_.program_directory());
    if (!job) return;
    // Its journal is the one at its save path: without one nothing was kept.
    const std::string current = workspace_.package.save_path();
    workspace_.package.set_save_path(job->save_path);
    const bool kept = copy_commands().journal_exists();
    workspace_.package.set_save_path(current);
    if (!kept) return forget_unfinished_job(session_.program_directory());
    if (!dialogs_.ask(this, QStringLiteral("提示"),
                      QStringLiteral("继续上次未完成的任务？\n\n上次的宝贝列表（%1 个宝贝），"
                                     "保存路径：%2\n\n选“是”，恢复列表和保存路径并继续，"
                                     "上次已经完成的宝贝不再下载；选“否”，不再提示。")
                          .arg(job->rows.size())
                          .arg(qt_text(job->save_path)))) {
        forget_unfinished_job(session_.program_directory());
        return;
    }
    workspace_.items.clear();
    workspace_.items.append_rows(job->rows);
    model_->flush();
    count_->setText(QString::number(workspace_.items.count()));
    set_save_path(job->save_path);
    resume_unasked_ = true;
    start_copy_job();
}

void CollectPage::say_refusal(const CopyStart& start) {
    switch (start.refusal) {
        case CopyStart::Refusal::none:
        case CopyStart::Refusal::not_started:  // the copy job's own message is on its way
            return;
        case CopyStart::Refusal::empty_list:
            dialogs_.message(
                this, QStringLiteral("提示"),
                QStringLiteral("列表中还没有宝贝，请先把宝贝添加到列表，再生成数据包。"));
            return;
        case CopyStart::Refusal::unsafe_output:
        case CopyStart::Refusal::log_not_writable:
            dialogs_.message(this, qt_text(start.title), qt_text(start.message));
            return;
    }
}

void CollectPage::keep_only_items(const std::vector<ItemRow>& rows, const std::string& package) {
    if (copy_running_) {
        dialogs_.message(this, QStringLiteral("提示"),
                         QStringLiteral("正在生成数据包，列表现在不能修改。"));
        return;
    }
    workspace_.items.clear();
    workspace_.items.append_rows(rows);
    progress_->show_text(QStringLiteral("列表中只保留了失败的宝贝：%1 个").arg(rows.size()));
    // The failed items are tried again into their own package.
    set_save_path(package);
    dialogs_.message(this, QStringLiteral("提示"),
                     QStringLiteral("列表中只保留了这次失败的 %1 个宝贝；数据包没有改动：%2\n\n"
                                    "保存路径已设回这个数据包。点“生成数据包”时选“合并”，"
                                    "重试的宝贝会合并进去。")
                         .arg(rows.size())
                         .arg(qt_text(package)));
}

void CollectPage::set_save_path(const std::string& path) {
    save_path_->setText(qt_text(path));
    workspace_.package.set_save_path(path);
}

void CollectPage::stop_copy_job() {
    if (publish_->running()) return publish_->stop();
    // The counts go with the job: read them first.
    const CopyCommands::Progress last = copy_commands().progress();
    // A job whose last worker is writing its package is not stopped: its
    // completion follows.
    if (!copy_commands().stop_copy_job() || !copy_running_) return;
    copy_running_ = false;
    progress_->show_copy(last, copy_clock_.elapsed_ms(), CopyPhase::stopped);
    update_progress();
}

void CollectPage::remove_selected_items() {
    BusyCursor busy;
    // The selected rows, read from the selection's ranges: asking row by row
    // costs a pass over every range for each row.
    std::vector<char> selected(static_cast<std::size_t>(model_->rowCount()), 0);
    for (const QItemSelectionRange& range : list_->selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            if (row >= 0 && row < model_->rowCount()) selected[static_cast<std::size_t>(row)] = 1;
    // Rows are found again by their names, as the list commands always did,
    // compared as the bytes the list holds (a name that is not valid GBK
    // would not survive the trip through the view's text).
    std::vector<std::string> names;
    for (std::size_t row = 0; row < selected.size(); ++row)
        if (selected[row]) names.push_back(model_->row_texts(static_cast<int>(row))[column_name]);
    workspace_.items.remove_by_names(names);
    model_->flush();
    count_->setText(QString::number(workspace_.items.count()));
}

void CollectPage::clear_list() {
    const int rows = workspace_.items.count();
    if (rows > 0 && !dialogs_.ask(this, QStringLiteral("清空列表"),
                                  QStringLiteral("清空列表中的 %1 个宝贝吗？").arg(rows)))
        return;
    BusyCursor busy;
    workspace_.items.clear();
    model_->flush();
    count_->setText(QStringLiteral("0"));
    // A finished line would speak of items the list no longer holds.
    if (!copy_running_ && !collecting_ && !reading_address_) progress_->clear();
}

void CollectPage::import_list() {
    const QString file = dialogs_.choose_file(this, false, QStringLiteral("宝贝列表文件(*.txt)"),
                                              QStringLiteral("txt"));
    if (file.isEmpty()) return;
    import_list_file(file);
}

namespace {

// The one local list file a drag carries, or "".
QString dragged_list_file(const QMimeData* data) {
    if (!data || !data->hasUrls() || data->urls().size() != 1) return {};
    const QUrl url = data->urls().constFirst();
    if (!url.isLocalFile() ||
        !url.toLocalFile().endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive))
        return {};
    return url.toLocalFile();
}

}  // namespace

void CollectPage::dragEnterEvent(QDragEnterEvent* event) {
    if (!dragged_list_file(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void CollectPage::dropEvent(QDropEvent* event) {
    const QString file = dragged_list_file(event->mimeData());
    if (file.isEmpty()) return;
    event->acceptProposedAction();
    import_list_file(file);
}

void CollectPage::import_list_file(const QString& file) {
    FileOutcome outcome;
    {
        BusyCursor busy;
        outcome = corvena::import_list(workspace_.items, file.toStdString(), workspace_.log);
        model_->flush();
        count_->setText(QString::number(workspace_.items.count()));
    }
    dialogs_.message(this, qt_text(outcome.title), qt_text(outcome.message));
}

void CollectPage::export_list() {
    if (workspace_.items.count() == 0) {
        dialogs_.message(this, QStringLiteral("提示"),
                         QStringLiteral("列表中还没有宝贝，没有可以导出的内容。"));
        return;
    }
    const QString file = dialogs_.choose_file(this, true, QStringLiteral("宝贝列表文件(*.txt)"),
                                              QStringLiteral("txt"));
    if (file.isEmpty()) return;
    FileOutcome outcome;
    {
        BusyCursor busy;
        outcome = corvena::export_list(workspace_.items.rows(), file.toStdString());
    }
    if (!outcome.message.empty())
        dialogs_.message(this, qt_text(outcome.title), qt_text(outcome.message));
}

void CollectPage::fill_sample_address() {
    if (session_.hosts().sample_shop.empty()) {
        dialogs_.message(
            this, QStringLiteral("提示"),
            QStringLiteral("没有设置示例店铺地址（options/hosts.ini 的 sample_shop）。"));
        return;
    }
    address_->setText(QString::fromStdString(session_.hosts().sample_shop));
}

int CollectPage::current_row() const {
    const QModelIndex index = list_->selectionModel()->currentIndex();
    return index.isValid() && list_->selectionModel()->isRowSelected(index.row()) ? index.row()
                                                                                  : -1;
}

std::string CollectPage::current_cell(int column) const {
    const int row = current_row();
    return row < 0 ? std::string() : model_->row_texts(row)[static_cast<std::size_t>(column)];
}

void CollectPage::copy_item_name() {
    QGuiApplication::clipboard()->setText(qt_text(current_cell(column_name)));
}

void CollectPage::copy_item_address() {
    QGuiApplication::clipboard()->setText(qt_text(current_cell(column_address)));
}

void CollectPage::open_item_page() {
    if (current_row() < 0) {
        dialogs_.message(this, QStringLiteral("提示"),
                         QStringLiteral("请先在列表中选中一个宝贝。"));
        return;
    }
    // Addresses come from pages and list files: only web addresses are
    // opened, never a file or a program.
    const QString address = qt_text(current_cell(column_address));
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() ||
        (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        dialogs_.message(this, QStringLiteral("提示"),
                         QStringLiteral("宝贝地址不是网页地址，没有打开：") + address);
        return;
    }
    if (!dialogs_.open_url(url))
        dialogs_.message(this, QStringLiteral("提示"),
                         QStringLiteral("没有找到打开网页的程序，请在浏览器中打开：") + address);
}

void CollectPage::open_list_in_spreadsheet() {
    const std::string file = session_.program_directory() + "/temp.xls";
    const QString shown = QString::fromStdString(file);
    FileResult written;
    {
        BusyCursor busy;
        std::vector<SheetRow> rows;
        const int count = workspace_.items.count();
        rows.reserve(static_cast<std::size_t>(count));
        for (int j = 0; j < count; ++j) {
            const ItemRow row = workspace_.items.row(j);
            rows.push_back({row[column_name], row[column_price], row[column_address]});
        }
        std::vector<CutCell> cut;
        written = write_text_workbook(file, {gbk("宝贝名称"), gbk("宝贝价格"), gbk("宝贝地址")},
                                      rows, &cut);
        if (written) log_cut_cells(workspace_.log, cut);
    }
    if (!written) {
        dialogs_.message(this, QStringLiteral("提示"),
                         QStringLiteral("表格文件无法写入：") + shown +
                             qt_text(written.error().bracketed_cause()));
        return;
    }
    if (!dialogs_.open_url(QUrl::fromLocalFile(shown)))
        dialogs_.message(
            this, QStringLiteral("提示"),
            QStringLiteral("没有找到打开表格文件（.xls）的程序，表格已保存在：") + shown);
}

void CollectPage::job_state_changed(JobState state) {
    QMetaObject::invokeMethod(
        this, [this, state] { draw_job_state(state); }, Qt::QueuedConnection);
}

void CollectPage::draw_job_state(JobState state) {
    const bool active = state == JobState::running || state == JobState::paused;
    start_->setEnabled(!active);
    pause_->setEnabled(active);
    stop_->setEnabled(active);
    pause_->setText(state == JobState::paused ? QStringLiteral("继续") : QStringLiteral("暂停"));
    if (state == JobState::running && !copy_running_) {
        copy_running_ = true;  // a new job
        copy_clock_.start();
    } else if (state == JobState::running) {
        copy_clock_.resume();
    } else if (state == JobState::paused) {
        copy_clock_.pause();
    } else {
        copy_running_ = false;  // ended without a completion: the shown counts stay
    }
    copy_paused_ = state == JobState::paused;
    update_progress();
}

void CollectPage::show_message(const std::string& text, const std::string& title) {
    QMetaObject::invokeMethod(
        this, [this, text, title] { dialogs_.message(this, qt_text(title), qt_text(text)); },
        Qt::QueuedConnection);
}

void CollectPage::show_completion(const CopyReport& report) {
    QMetaObject::invokeMethod(
        this,
        [this, report] {
            // Every item's step has ended when a job completes.
            progress_->show_copy({report.total, report.total, report.succeeded},
                                 copy_clock_.elapsed_ms(),
                                 report.written ? CopyPhase::finished : CopyPhase::not_written);
            copy_running_ = false;
            update_progress();
            // The next job writes a package of its own, as at start-up; a
            // package that was not written keeps its path for a resume.
            if (report.written) {
                forget_unfinished_job(session_.program_directory());
                set_save_path(session_.fresh_save_path());
            }
            emit copy_completed(report);
            say_signed_out(report);
        },
        Qt::QueuedConnection);
}

}  // namespace corvena::ui
