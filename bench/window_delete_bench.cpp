// How long "删除" takes on the collect page: 20,000 rows in the list, a
// selection made, the command run and the view brought up to date (layout
// and paint included). The page starts from a Session, as the window does.
// Each case runs five times; the median and the slowest are printed.
#include <QApplication>
#include <QElapsedTimer>
#include <QItemSelection>
#include <QTableView>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "session/session.h"
#include "support/temp_folder.h"
#include "ui/collect_page.h"
#include "ui/item_list_model.h"

namespace {

using namespace corvena;

constexpr int rows = 20000;

// Fills the list anew; every name twice, in two letter cases.
void fill(ui::CollectPage& page, ItemList& items) {
    items.clear();
    std::vector<ItemRow> fresh;
    fresh.reserve(rows);
    for (int i = 0; i < rows; ++i) {
        const std::string id = std::to_string(10000000 + i);
        fresh.push_back({(i % 2 ? "Item " : "item ") + std::to_string(i / 2), "12.50",
                         "http://item.taobao.com/item.htm?id=" + id, id});
    }
    items.append_rows(std::move(fresh));
    page.model().flush();
    QApplication::processEvents();
}

void run(const char* name, ui::CollectPage& page, ItemList& items, QTableView& list,
         const std::function<void()>& select) {
    std::vector<double> ms;
    int left = 0;
    for (int round = 0; round < 5; ++round) {
        fill(page, items);
        select();
        QApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        page.remove_selected_items();
        list.viewport()->repaint();  // the view as the operator next sees it
        QApplication::processEvents();
        ms.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        left = items.count();
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%-44s median %7.1f ms, slowest %7.1f ms (%d rows left)\n", name, ms[2], ms[4],
                left);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    test::TempFolder home;
    Session session({home.path(), HostSettings{}, {}});
    ui::Dialogs dialogs;  // the benchmark asks nothing
    ui::CollectPage page(session, dialogs);
    page.resize(700, 466);
    page.show();
    auto* list = page.findChild<QTableView*>(QStringLiteral("超级列表框1"));
    ItemList& items = session.workspace().items;

    run("20,000 of 20,000 rows selected", page, items, *list, [&] { list->selectAll(); });
    run("every other row (10,000 ranges)", page, items, *list, [&] {
        QItemSelection odd;
        for (int i = 1; i < rows; i += 2)
            odd.select(page.model().index(i, 0), page.model().index(i, 3));
        list->selectionModel()->select(odd, QItemSelectionModel::ClearAndSelect);
    });
    run("the first 1,000 rows", page, items, *list, [&] {
        list->selectionModel()->select(
            QItemSelection(page.model().index(0, 0), page.model().index(999, 3)),
            QItemSelectionModel::ClearAndSelect);
    });
    return 0;
}
