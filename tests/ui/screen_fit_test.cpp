// The window on a 1366 × 768 screen at the scale QT_SCALE_FACTOR gives (ctest
// runs this program at 1, 1.25 and 1.5): its least size fits the screen, and
// on every page each control can be brought into view and shown whole.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextEdit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "support/temp_folder.h"
#include "ui/navigation_bar.h"
#include "util/file_io.h"
#include "window_fixture.h"

namespace corvena {
namespace {

double scale() {
    return qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble();
}

// What an owner clicks, types into or reads; parts inside a list or a text
// box (its header, its viewport) belong to that control.
bool is_control(const QWidget* w) {
    for (const QWidget* up = w->parentWidget(); up; up = up->parentWidget())
        if (qobject_cast<const QAbstractItemView*>(up) || qobject_cast<const QTextEdit*>(up) ||
            qobject_cast<const QPlainTextEdit*>(up) || qobject_cast<const QComboBox*>(up) ||
            qobject_cast<const QAbstractSpinBox*>(up))
            return false;
    if (const auto* label = qobject_cast<const QLabel*>(w)) return !label->text().isEmpty();
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QTextEdit*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QProgressBar*>(w);
}

// The scroll areas around `w`, the innermost first.
std::vector<QScrollArea*> scroll_areas_around(QWidget* w) {
    std::vector<QScrollArea*> areas;
    for (QWidget* up = w->parentWidget(); up; up = up->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(up)) areas.push_back(area);
    return areas;
}

// Scrolls the whole control into view where it fits, its top left where it
// does not (ensureWidgetVisible aims at a text box's cursor instead).
void scroll_into_view(QScrollArea* area, const QWidget* w) {
    const QRect r(w->mapTo(area->widget(), QPoint(0, 0)), w->size());
    const QSize view = area->viewport()->size();
    auto show = [](QScrollBar* bar, int start, int length, int room) {
        if (start < bar->value() || length > room)
            bar->setValue(start);
        else if (start + length > bar->value() + room)
            bar->setValue(start + length - room);
    };
    show(area->verticalScrollBar(), r.top(), r.height(), view.height());
    show(area->horizontalScrollBar(), r.left(), r.width(), view.width());
}

QRect in_window(const QWidget* w, const QWidget* window) {
    return QRect(w->mapTo(window, QPoint(0, 0)), w->size());
}

// A Windows desktop on that screen: a taskbar of 40 and a title bar of 31
// pixels, 8 pixels of frame at each side; all three grow with the scale as
// the text does, so that they stay the same in the window's own pixels.
QSize room_for_the_window(const QRect& screen) {
    return screen.size() - QSize(2 * 8, 40 + 31 + 8);
}

class ScreenFit : public test::WindowTest {};

TEST_F(ScreenFit, EveryControlOfEveryPageIsInReach) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_NEAR(screen.width(), 1366 / scale(), 1);
    ASSERT_NEAR(screen.height(), 768 / scale(), 1);
    start();
    // The first size fits the free area, frame and title bar aside.
    EXPECT_LE(window->height(), screen.height() - 40);
    EXPECT_LE(window->width(), screen.width() - 16);

    const QSize room = room_for_the_window(screen);
    window->resize(room);
    QApplication::processEvents();
    ASSERT_EQ(window->size(), room) << "the window's least size is larger than the screen";
    const ui::NavigationBar& bar = window->navigation();
    EXPECT_TRUE(window->rect().contains(in_window(&bar, window.get())))
        << "the navigation bar's last buttons are cut off";

    for (const int page : {1, 2, 5, 6}) {
        window->navigation().click(page);
        QApplication::processEvents();
        int controls = 0;
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (!w->isVisible() || !is_control(w)) continue;
            ++controls;
            const std::vector<QScrollArea*> areas = scroll_areas_around(w);
            for (QScrollArea* area : areas)
                scroll_into_view(area, w);
            QApplication::processEvents();
            QRect shown = in_window(w, window.get()) & window->rect();
            QSize room_shown = w->size();
            for (QScrollArea* area : areas) {
                const QRect viewport = in_window(area->viewport(), window.get());
                shown &= viewport;
                room_shown = room_shown.boundedTo(viewport.size());
            }
            const QString what =
                w->metaObject()->className() + QStringLiteral(" ") + w->objectName() +
                QStringLiteral(" ") +
                (qobject_cast<QLabel*>(w) ? qobject_cast<QLabel*>(w)->text() : QString());
            EXPECT_EQ(shown.size(), room_shown)
                << "page " << page << ": " << what.toStdString() << " at scale " << scale();
            // Never squeezed below what it needs to show its text.
            if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                qobject_cast<QComboBox*>(w)) {
                EXPECT_GE(w->height(), w->minimumSizeHint().height()) << what.toStdString();
            }
        }
        EXPECT_GT(controls, 2) << page;
    }
}

}  // namespace
}  // namespace corvena

// The offscreen platform with one 1366 × 768 screen; QT_SCALE_FACTOR, from the
// environment, scales it as a desktop's display setting does.
int main(int argc, char** argv) {
    corvena::test::TempFolder folder;
    // The platform's options are split at ":", so the file is named from its
    // own folder: a Windows path's drive would end the option early.
    const std::filesystem::path started_in = std::filesystem::current_path();
    std::filesystem::current_path(corvena::file_system_path(folder.path()));
    std::ofstream("screen.json")
        << "{\"screens\":[{\"name\":\"1366x768\",\"x\":0,\"y\":0,\"width\":1366,"
           "\"height\":768,\"logicalDpi\":96,\"logicalBaseDpi\":96,\"dpr\":1}]}";
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=screen.json");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    // Out of the folder, so that it can be removed (Windows keeps a current folder).
    std::filesystem::current_path(started_in);
    return status;
}
