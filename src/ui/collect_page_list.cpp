// The collect page's item list: the list view and its commands beside it
// (删除, 清空, 导入列表, 导出列表, a list file dropped on the page), the
// pop-up menu's row actions (copy a name or an address, open an item's page,
// the list as a spreadsheet) and "只保留失败的宝贝".
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>

#include "busy_cursor.h"
#include "collect_page.h"
#include "item_list_model.h"
#include "named_button.h"
#include "qt_text.h"
#include "util/xls_workbook.h"
#include "workspace/list_file.h"

namespace corvena::ui {

namespace {

// Log lines naming the cells the spreadsheet could not hold whole: the
// first few by row and column, then how many more.
void log_cut_cells(Log& log, const std::vector<CutCell>& cut) {
    // Indexed by CutCell::column, so the order has to match the cells that
    // open_list_in_spreadsheet writes: name, price, address.
    static const char* const columns[3] = {"宝贝名称", "宝贝价格", "宝贝地址"};
    constexpr std::size_t named = 10;
    // With 13 cut cells, ten get a line of their own and the closing line says 3 more. Rows are
    // counted from 0 in the data and from 1 in the log.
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

// Builds the model over the workspace's own item list and the view over the model. The slot at the
// end writes to count_, which add_list_commands creates, so that method has to run before the
// model first reports a row count.
void CollectPage::make_item_list() {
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
    // Starts at 1: column 0 is stretched below, and its 0 in the table is never used.
    for (int c = 1; c < 4; ++c)
        list_->setColumnWidth(c, widths[c]);
    list_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    list_->horizontalHeader()->setMinimumSectionSize(40);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    // Delete removes the selected rows, as 删除 does.
    auto* delete_key = new QShortcut(QKeySequence::Delete, list_);
    // Limits the key to when the focus is in the list. With a window-wide shortcut, Delete pressed
    // in a text field of the page could remove items.
    delete_key->setContext(Qt::WidgetWithChildrenShortcut);
    connect(delete_key, &QShortcut::activated, this, [this] { remove_selected_items(); });
    // Without this Qt sends the page neither dragEnterEvent nor dropEvent.
    setAcceptDrops(true);

    connect(model_, &ItemListModel::row_count_changed, this,
            [this](int rows) { count_->setText(QString::number(rows)); });
}

// Makes the count label and the command buttons. The label is a plain copy of the list's size: the
// model's row_count_changed updates it, and the commands that change the list also set it
// directly.
void CollectPage::add_list_commands(QVBoxLayout* side) {
    count_ = new QLabel(QStringLiteral("0"));
    count_->setObjectName(QStringLiteral("透明标签4"));
    auto* remove = button(QStringLiteral("删除"), "删除");
    auto* clear = button(QStringLiteral("清空"), "清空");
    auto* import = button(QStringLiteral("导入列表"), "添加到列表1");
    auto* export_button = button(QStringLiteral("导出列表"), "按钮8");
    auto* count_row = new QHBoxLayout;
    count_row->addWidget(new QLabel(QStringLiteral("宝贝数：")));
    count_row->addWidget(count_, 1);
    side->addLayout(count_row);
    for (QPushButton* b : {remove, clear, import, export_button})
        side->addWidget(b);
    connect(remove, &QPushButton::clicked, this, [this] { remove_selected_items(); });
    connect(clear, &QPushButton::clicked, this, [this] { clear_list(); });
    connect(import, &QPushButton::clicked, this, [this] { import_list(); });
    connect(export_button, &QPushButton::clicked, this, [this] { export_list(); });
}

// Needs list_, so make_item_list comes first. The entries call the same methods as the buttons and
// the Delete key, so a change to one of those methods reaches all the ways in.
void CollectPage::make_list_menu() {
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
    // For a scroll area such as the table view, the point is given in the viewport's coordinates.
    // Mapping it from the view itself would shift the menu by the height of the header.
    connect(list_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { menu_->popup(list_->viewport()->mapToGlobal(at)); });
}

// Replaces the whole list with the given rows. The list is emptied before rows is read, so rows
// must not refer to the list's own storage.
void CollectPage::keep_only_items(const std::vector<ItemRow>& rows, const std::string& package) {
    // A refused call changes neither the list nor the save path.
    if (copy_job_active()) {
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

void CollectPage::remove_selected_items() {
    BusyCursor busy;
    // The selected rows, read from the selection's ranges: asking row by row
    // costs a pass over every range for each row.
    std::vector<char> selected(static_cast<std::size_t>(model_->rowCount()), 0);
    // One flag for each row: a row covered by several ranges is still taken once, and the names
    // come out in list order. In a list of five rows, the ranges 1 to 2 and 2 to 3 give the flags
    // 0 1 1 1 0. The bounds check keeps a range that reaches past the model from writing outside
    // the vector.
    for (const QItemSelectionRange& range : list_->selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            if (row >= 0 && row < model_->rowCount()) selected[static_cast<std::size_t>(row)] = 1;
    // Rows are found again by their names, as the list commands always did,
    // compared as the bytes the list holds (a name that is not valid GBK
    // would not survive the trip through the view's text).
    std::vector<std::string> names;
    // All names are gathered before anything is removed, since a removal would shift the row
    // numbers the flags stand for.
    for (std::size_t row = 0; row < selected.size(); ++row)
        if (selected[row]) names.push_back(model_->row_texts(static_cast<int>(row))[column_name]);
    workspace_.items.remove_by_names(names);
    model_->flush();
    // Read back from the list rather than worked out from the number of selected rows, because the
    // removal goes by name.
    count_->setText(QString::number(workspace_.items.count()));
}

void CollectPage::clear_list() {
    const int rows = workspace_.items.count();
    // An empty list skips the question but not the rest, so the command still clears a finished
    // progress line.
    if (rows > 0 && !dialogs_.ask(this, QStringLiteral("清空列表"),
                                  QStringLiteral("清空列表中的 %1 个宝贝吗？").arg(rows)))
        return;
    // Created after the question, so the operator does not answer it under a busy cursor.
    BusyCursor busy;
    workspace_.items.clear();
    model_->flush();
    count_->setText(QStringLiteral("0"));
    // A finished line would speak of items the list no longer holds.
    if (!copy_job_active() && !collecting_ && !reading_address_) progress_->clear();
}

// Only picks the file; the work is in import_list_file, which a dropped file reaches too. The
// false asks for a file to open, where export_list passes true for one to save.
void CollectPage::import_list() {
    const QString file = dialogs_.choose_file(this, false, QStringLiteral("宝贝列表文件(*.txt)"),
                                              QStringLiteral("txt"));
    if (file.isEmpty()) return;
    import_list_file(file);
}

namespace {

// The one local list file a drag carries, or "".
QString dragged_list_file(const QMimeData* data) {
    // A drag of several files is refused whole rather than having one of them picked.
    if (!data || !data->hasUrls() || data->urls().size() != 1) return {};
    const QUrl url = data->urls().constFirst();
    // The ending is compared without regard to case, so "LIST.TXT" is taken as well as "list.txt".
    if (!url.isLocalFile() ||
        !url.toLocalFile().endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive))
        return {};
    return url.toLocalFile();
}

}  // namespace

void CollectPage::dragEnterEvent(QDragEnterEvent* event) {
    // An enter event left unaccepted tells Qt that the page does not take this drag, so no drop
    // follows from it.
    if (!dragged_list_file(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void CollectPage::dropEvent(QDropEvent* event) {
    // The drop is tested by the same function as the enter event, so both agree on what counts as
    // a list file.
    const QString file = dragged_list_file(event->mimeData());
    if (file.isEmpty()) return;
    event->acceptProposedAction();
    import_list_file(file);
}

void CollectPage::import_list_file(const QString& file) {
    // Declared outside the block so that the message can be shown after the busy cursor is gone.
    // The message appears whatever the outcome, while export_list stays silent when its message is
    // empty.
    FileOutcome outcome;
    {
        BusyCursor busy;
        // The namespace has to be written out: inside the class, a plain import_list would find
        // the member of that name, and the free function would be hidden. The same holds for
        // export_list below.
        outcome = corvena::import_list(workspace_.items, file.toStdString(), workspace_.log);
        model_->flush();
        count_->setText(QString::number(workspace_.items.count()));
    }
    dialogs_.message(this, qt_text(outcome.title), qt_text(outcome.message));
}

void CollectPage::export_list() {
    // Asked before the file dialog, so an empty list never gets as far as writing over a file the
    // operator picks.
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

// Qt keeps the current cell apart from the selection: a row deselected with Ctrl and a click stays
// current. Such a row counts as none here, so the row commands act only on a row that is shown as
// selected.
int CollectPage::current_row() const {
    const QModelIndex index = list_->selectionModel()->currentIndex();
    return index.isValid() && list_->selectionModel()->isRowSelected(index.row()) ? index.row()
                                                                                  : -1;
}

std::string CollectPage::current_cell(int column) const {
    const int row = current_row();
    // The bytes come from the model's row texts, not from the view, so callers convert them with
    // qt_text before showing them.
    return row < 0 ? std::string() : model_->row_texts(row)[static_cast<std::size_t>(column)];
}

void CollectPage::copy_item_name() {
    QGuiApplication::clipboard()->setText(qt_text(current_cell(column_name)));
}

void CollectPage::copy_item_address() {
    QGuiApplication::clipboard()->setText(qt_text(current_cell(column_address)));
}

void CollectPage::open_item_page() {
    // Tested first, so that a missing selection gets its own message; the empty address it yields
    // would otherwise be reported as not being a web address.
    if (current_row() < 0) {
        dialogs_.message(this, QStringLiteral("提示"),
                         QStringLiteral("请先在列表中选中一个宝贝。"));
        return;
    }
    // Addresses come from pages and list files: only web addresses are
    // opened, never a file or a program.
    const QString address = qt_text(current_cell(column_address));
    // Strict mode makes QUrl reject a malformed address instead of repairing it. An address with
    // no scheme in front can still be valid as a relative one, and the scheme test below then
    // turns it away. QUrl lowers the scheme's case, so "HTTP" passes that test.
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
    // The name is fixed, so each call writes to the same path, including while a spreadsheet from
    // an earlier call is still open.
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
            // Three of the list's four columns, in the order of the headings below and of the
            // names in log_cut_cells. Changing the order means changing all three places.
            rows.push_back({row[column_name], row[column_price], row[column_address]});
        }
        std::vector<CutCell> cut;
        written = write_text_workbook(file, {gbk("宝贝名称"), gbk("宝贝价格"), gbk("宝贝地址")},
                                      rows, &cut);
        // The cut cells are logged only when the file was written, since the lines speak of what
        // it holds.
        if (written) log_cut_cells(workspace_.log, cut);
    }
    if (!written) {
        dialogs_.message(this, QStringLiteral("提示"),
                         QStringLiteral("表格文件无法写入：") + shown +
                             qt_text(written.error().bracketed_cause()));
        return;
    }
    // The workbook stays on disk when no program opens it, which is why the message gives its
    // path.
    if (!dialogs_.open_url(QUrl::fromLocalFile(shown)))
        dialogs_.message(
            this, QStringLiteral("提示"),
            QStringLiteral("没有找到打开表格文件（.xls）的程序，表格已保存在：") + shown);
}

}  // namespace corvena::ui
