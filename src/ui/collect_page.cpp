#include "collect_page.h"

#include <QClipboard>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "collect/list_commands.h"
#include "completion_window.h"
#include "item_list_model.h"
#include "log_view.h"
#include "qt_text.h"
#include "session/package_paths.h"
#include "util/xls_workbook.h"

namespace corvena::ui {

namespace {

QPushButton* button(const QString& caption, const char* name) {
    auto* b = new QPushButton(caption);
    b->setObjectName(QString::fromUtf8(name));
    return b;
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
    add_button_ = button(QStringLiteral("添加到列表"), "添加到列表");
    auto* address_row = new QHBoxLayout;
    address_row->addWidget(address_label_);
    address_row->addWidget(address_, 1);
    address_row->addWidget(add_button_);

    // Save path row.
    save_path_ = new QLineEdit(qt_text(workspace_.package.save_path()));
    save_path_->setObjectName(QStringLiteral("编辑框3"));
    auto* change = button(QStringLiteral("更改"), "添加到列表2");
    auto* save_row = new QHBoxLayout;
    save_row->addWidget(new QLabel(QStringLiteral("保存路径：")));
    save_row->addWidget(save_path_, 1);
    save_row->addWidget(change);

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
    const int widths[4] = {500, 100, 50, 100};
    for (int c = 0; c < 4; ++c)
        list_->setColumnWidth(c, widths[c]);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);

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
    sample->setToolTip(QStringLiteral("示例店铺地址"));
    auto* pms = button(QString(), "pms");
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

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(6, 6, 6, 6);
    page->addLayout(address_row);
    page->addLayout(save_row);
    page->addLayout(list_row, 3);
    page->addWidget(log_frame, 2);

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
    connect(pause_, &QPushButton::clicked, this, [this] { copy_commands().toggle_pause(); });
    connect(stop_, &QPushButton::clicked, this, [this] { copy_commands().stop_copy_job(); });
}

CollectPage::~CollectPage() {
    if (adding_.joinable()) adding_.join();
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

void CollectPage::add_to_list() {
    if (adding_.joinable()) adding_.join();
    // The first page is read off the window thread, so the window stays
    // usable; the button waits until the address has been read.
    add_button_->setEnabled(false);
    const std::string address = gbk_text(address_->text());
    adding_ = std::thread([this, address] {
        session_.collector().add_to_list(address);
        QMetaObject::invokeMethod(
            this, [this] { add_button_->setEnabled(true); }, Qt::QueuedConnection);
    });
}

void CollectPage::choose_save_path() {
    const QString chosen = dialogs_.choose_file(this, true, QStringLiteral("逗号分隔符文件(*.csv)"),
                                                QStringLiteral("csv"));
    if (chosen.isEmpty()) return;
    if (!save_path_fits(chosen)) return;
    const SavePathChoice choice = corvena::choose_save_path(gbk_text(chosen));
    if (!choice.accepted) {
        dialogs_.message(this, qt_text(choice.refusal.title), qt_text(choice.refusal.message));
        save_path_->clear();
        workspace_.package.set_save_path("");
        return;
    }
    save_path_->setText(qt_text(choice.save_path));
    workspace_.package.set_save_path(choice.save_path);
}

bool CollectPage::save_path_fits(const QString& path) {
    const QByteArray utf8 = path.toUtf8();
    if (gbk_can_hold(std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()))))
        return true;
    // The path travels as GBK text: it would be written somewhere else.
    dialogs_.message(this, QStringLiteral("提示"),
                     QStringLiteral("保存路径含有无法使用的字符：") + path);
    return false;
}

void CollectPage::start_copy_job() {
    if (workspace_.items.count() > 0) {
        if (!save_path_fits(save_path_->text())) return;
        if (const auto refusal = check_job_outputs(workspace_.package.save_path(), "")) {
            dialogs_.message(this, qt_text(refusal->title), qt_text(refusal->message));
            return;
        }
    }
    copy_commands().start_copy_job();  // its own refusals come back as messages
}

void CollectPage::remove_selected_items() {
    // Rows are found again by their names, as the list commands always did.
    std::vector<std::string> names;
    const QModelIndexList selected = list_->selectionModel()->selectedRows();
    std::vector<int> rows;
    for (const QModelIndex& index : selected)
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    for (int row : rows)
        names.push_back(gbk_text(model_->data(model_->index(row, 0), Qt::DisplayRole).toString()));
    for (const std::string& name : names) {
        const int found = workspace_.items.find_by_name(name);
        if (found >= 0) workspace_.items.remove(found);
    }
    model_->flush();
    count_->setText(QString::number(workspace_.items.count()));
}

void CollectPage::clear_list() {
    workspace_.items.clear();
    model_->flush();
    count_->setText(QStringLiteral("0"));
}

void CollectPage::import_list() {
    const QString file = dialogs_.choose_file(this, false, QStringLiteral("宝贝列表文件(*.txt)"),
                                              QStringLiteral("txt"));
    if (file.isEmpty()) return;
    const FileOutcome outcome =
        corvena::import_list(workspace_.items, file.toStdString(), workspace_.log);
    model_->flush();
    count_->setText(QString::number(workspace_.items.count()));
    dialogs_.message(this, qt_text(outcome.title), qt_text(outcome.message));
}

void CollectPage::export_list() {
    if (workspace_.items.count() == 0) return;
    const QString file = dialogs_.choose_file(this, true, QStringLiteral("宝贝列表文件(*.txt)"),
                                              QStringLiteral("txt"));
    if (file.isEmpty()) return;
    const FileOutcome outcome = corvena::export_list(workspace_.items, file.toStdString());
    if (!outcome.message.empty())
        dialogs_.message(this, qt_text(outcome.title), qt_text(outcome.message));
}

void CollectPage::fill_sample_address() {
    address_->setText(QString::fromStdString(session_.hosts().sample_shop));
}

int CollectPage::current_row() const {
    const QModelIndex index = list_->selectionModel()->currentIndex();
    return index.isValid() && list_->selectionModel()->isRowSelected(index.row()) ? index.row()
                                                                                  : -1;
}

std::string CollectPage::current_cell(int column) const {
    const int row = current_row();
    return row < 0 ? std::string()
                   : gbk_text(model_->data(model_->index(row, column), Qt::DisplayRole).toString());
}

void CollectPage::copy_item_name() {
    QGuiApplication::clipboard()->setText(qt_text(current_cell(column_name)));
}

void CollectPage::copy_item_address() {
    QGuiApplication::clipboard()->setText(qt_text(current_cell(column_address)));
}

void CollectPage::open_item_page() {
    // Addresses come from pages and list files: only web addresses are
    // opened, never a file or a program.
    const QUrl url(qt_text(current_cell(column_address)), QUrl::StrictMode);
    if (url.isValid() &&
        (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")))
        dialogs_.open_url(url);
}

void CollectPage::open_list_in_spreadsheet() {
    const std::string file = session_.program_directory() + "/temp.xls";
    std::vector<std::array<std::string, 3>> rows;
    const int count = workspace_.items.count();
    for (int j = 0; j < count; ++j) {
        const ItemRow row = workspace_.items.row(j);
        rows.push_back({row[column_name], row[column_price], row[column_address]});
    }
    write_text_workbook(file, {gbk("宝贝名称"), gbk("宝贝价格"), gbk("宝贝地址")}, rows);
    dialogs_.open_url(QUrl::fromLocalFile(QString::fromStdString(file)));
}

void CollectPage::set_command_states(bool start, bool pause, bool stop) {
    QMetaObject::invokeMethod(
        this,
        [this, start, pause, stop] {
            start_->setEnabled(start);
            pause_->setEnabled(pause);
            stop_->setEnabled(stop);
        },
        Qt::QueuedConnection);
}

void CollectPage::set_pause_caption(const std::string& caption) {
    QMetaObject::invokeMethod(
        this, [this, caption] { pause_->setText(qt_text(caption)); }, Qt::QueuedConnection);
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
            auto* window = new CompletionWindow(report, this);
            window->place_on_screen();
            window->show();
        },
        Qt::QueuedConnection);
}

}  // namespace corvena::ui
