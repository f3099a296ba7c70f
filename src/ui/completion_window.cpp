#include "completion_window.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "completion_buttons.h"
#include "engine/import_check.h"
#include "engine/package_files.h"
#include "qt_text.h"
#include "util/file_io.h"
#include "workspace/package_location.h"

namespace corvena::ui {

CompletionWindow::CompletionWindow(const CopyReport& report, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), dialogs_(dialogs) {
    setObjectName(QStringLiteral("复制完成"));
    setWindowTitle(report.written ? QStringLiteral("复制完成！")
                                  : QStringLiteral("复制结束：数据包没有写入！"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    auto line = [&](const QString& text, const char* name) {
        auto* label = new QLabel(text);
        label->setObjectName(QString::fromUtf8(name));
        layout->addWidget(label);
        return label;
    };
    const QString package = QString::fromStdString(native_path(report.save_path));
    line(report.written ? QStringLiteral("复制已经完成：")
                        : QStringLiteral("复制已经结束，但数据包没有写入："),
         "完成标题");
    line(QStringLiteral("下载总数： ") + QString::number(report.total), "下载总数");
    // Without a package nothing was kept: the items were read, not saved.
    line(report.written ? QStringLiteral("成功下载： ") + QString::number(report.succeeded)
                        : QStringLiteral("读取成功： ") + QString::number(report.succeeded) +
                              QStringLiteral("（没有保存）"),
         "成功下载");
    line(QStringLiteral("下载失败： ") + QString::number(report.failed), "下载失败");
    QLabel* pictures = line(QStringLiteral("图片没有写入的宝贝： ") +
                                QString::number(report.items_with_failed_pictures),
                            "图片写入失败");
    if (report.items_with_failed_pictures > 0)
        pictures->setStyleSheet(QStringLiteral("color: #b00000;"));
    if (!report.written) {
        QLabel* failed = line(QStringLiteral("数据包没有写入：") + package, "写入失败");
        failed->setStyleSheet(QStringLiteral("color: #b00000;"));
        failed->setWordWrap(true);
        failed->setTextInteractionFlags(Qt::TextSelectableByMouse);
    } else {
        // A package in parts is named by its first and last part.
        const QString written =
            report.parts == 0
                ? package
                : QString::fromStdString(native_path(package_part_path(report.save_path, 1))) +
                      QStringLiteral(" … ") +
                      QString::fromStdString(
                          native_path(package_part_path(report.save_path, report.parts))) +
                      QStringLiteral("（%1 个文件）").arg(report.parts);
        QLabel* path = line(QStringLiteral("数据包：") + written, "数据包路径");
        path->setWordWrap(true);
        path->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // The check's summary, as the log says it: what to look at before the upload.
        QLabel* check = line(qt_text(check_summary_line(report.check_findings, report.check_fixes,
                                                        report.check_file)),
                             "检查摘要");
        check->setWordWrap(true);
        check->setTextInteractionFlags(Qt::TextSelectableByMouse);
        if (report.check_findings > report.check_fixes)
            check->setStyleSheet(QStringLiteral("color: #b00000;"));
    }

    PackageLocation location;
    location.set_save_path(report.save_path);
    const QString folder = QString::fromStdString(native_path(location.package_directory()));
    QPushButton* keep = nullptr;
    if (!report.failed_rows.empty()) {
        keep = new QPushButton(QStringLiteral("只保留失败的宝贝"));
        keep->setObjectName(QStringLiteral("只保留失败的宝贝"));
        keep->setToolTip(
            QStringLiteral("列表中只留下这次失败的宝贝，数据包不变；"
                           "重新生成时选“合并”，把它们合并进这个数据包"));
        connect(keep, &QPushButton::clicked, this, [this] {
            emit keep_failed_items();
            close();
        });
    }
    add_completion_buttons(this, layout, dialogs_,
                           {"打开文件夹", folder, !folder.isEmpty() && QFileInfo(folder).isDir(),
                            "没有找到打开文件夹的程序："},
                           keep);
    fix_completion_size(this, layout);
}

QPoint CompletionWindow::position(const QRect& available, const QSize& size, const QRect& icon) {
    constexpr int margin = 10;
    // QRect's right() and bottom() are the last pixels inside, hence the + 1. With a free area of
    // 1920 x 1040 at 0,0 and a window of 300 x 200, the corner is 1920 - 10 - 300 = 1610 and 1040
    // - 10 - 200 = 830.
    QRect r(QPoint(available.right() + 1 - margin - size.width(),
                   available.bottom() + 1 - margin - size.height()),
            size);
    const QRect clear = icon.adjusted(-margin, -margin, margin, margin);
    // The icon is tested, not clear: an empty rectangle widened by 10 on each side would count as
    // valid. For a 24 x 24 icon at 1880,1010 clear starts at row 1000, so the window of the
    // example ends at row 999 and its top moves from 830 to 800.
    if (icon.isValid() && r.intersects(clear)) {
        // The icon sits inside the free area (a panel that reserves no
        // room): step away from it towards the middle of the screen.
        if (icon.center().y() >= available.center().y())
            r.moveBottom(clear.top() - 1);
        else
            r.moveTop(clear.bottom() + 1);
        // No room above or below: the window returns to its first bottom edge and goes to the left
        // of the icon instead.
        if (r.top() < available.top() || r.bottom() > available.bottom()) {
            r.moveBottom(available.bottom() - margin);
            r.moveRight(clear.left() - 1);
        }
    }
    // Done last so that the top left corner wins: a window larger than the free area runs over at
    // the right or bottom.
    r.moveLeft(std::max(r.left(), available.left()));
    r.moveTop(std::max(r.top(), available.top()));
    return r.topLeft();
}

void CompletionWindow::place_on_screen(const QRect& icon) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    // The whole window, title bar included, goes on the screen: before it is
    // shown its frame is not known, so it is taken to be the parent's.
    QSize whole = frameGeometry().size();
    if (whole == size() && parentWidget() && parentWidget()->isVisible())
        whole += parentWidget()->frameGeometry().size() - parentWidget()->size();
    // move() places the frame's corner.
    move(position(screen->availableGeometry(), whole, icon));
}

}  // namespace corvena::ui
