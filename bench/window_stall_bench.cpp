// How long the window's event loop stalls while five threads append 10,000
// rows to the item list (and a log line per row), as the list readers do.
// A 1 ms timer measures the longest gap between two of its firings.
#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "ui/item_list_model.h"
#include "ui/log_view.h"
#include "workspace/workspace.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    using namespace corvena;
    Workspace workspace;
    QTableView view;
    auto* model = new ui::ItemListModel(workspace.items, &view);
    view.setModel(model);
    view.resize(700, 400);
    view.show();
    ui::LogView log(workspace.log);
    log.show();

    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, longest = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        if (last) longest = std::max(longest, now - last);
        last = now;
    });
    tick.start(1);

    std::atomic<int> finished{0};
    std::vector<std::thread> readers;
    const auto started = clock.elapsed();
    for (int r = 0; r < 5; ++r) {
        readers.emplace_back([&, r] {
            for (int i = 0; i < 2000; ++i) {
                const std::string id = std::to_string(r * 100000 + i);
                workspace.items.append(
                    {"item " + id, "12.50", "http://item.example/item.htm?id=" + id, id});
                if (i % 40 == 39) workspace.log.stamped("  page read\r\n");
            }
            ++finished;
        });
    }
    QTimer done;
    QObject::connect(&done, &QTimer::timeout, [&] {
        if (finished == 5 && model->rowCount() == 10000) app.quit();
    });
    done.start(5);
    app.exec();
    for (std::thread& t : readers)
        t.join();
    std::printf("10,000 rows in %lld ms; longest event-loop stall %lld ms\n",
                static_cast<long long>(clock.elapsed() - started), static_cast<long long>(longest));
    return 0;
}
