/*
 * Lays out a publish report as a column of labels, one for each count, with the buttons last. The
 * report is read in the constructor and not kept; the dialogs reference is. A dry run swaps the
 * wording and leaves out the counts of uploads and updates. Placing the window is a separate call
 * for the owner.
 */
#include "publish_completion.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "completion_buttons.h"
#include "completion_window.h"
#include "qt_text.h"
#include "util/file_io.h"

namespace corvena::ui {

namespace {

// The order decides: a spent budget or a day ban comes before a stop, and each of them before the
// two completed titles, so a dry run that was stopped is not called complete.
QString title_of(const PublishReport& report, bool dry_run) {
    if (report.budget_spent || report.day_banned)
        return QStringLiteral("发布暂停：今天的调用已用完");
    if (report.stopped) return QStringLiteral("发布已停止");
    return dry_run ? QStringLiteral("检查完成！") : QStringLiteral("发布完成！");
}

}  // namespace

PublishCompletion::PublishCompletion(const PublishReport& report, bool dry_run, Dialogs& dialogs,
                                     QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), dialogs_(dialogs) {
    setObjectName(QStringLiteral("发布完成"));
    setWindowTitle(title_of(report, dry_run));
    // The window deletes itself when closed, so it must be made with new, and a plain pointer to
    // it dangles afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    auto line = [&](const QString& text, const char* name) {
        auto* label = new QLabel(text);
        label->setObjectName(QString::fromUtf8(name));
        label->setWordWrap(true);
        layout->addWidget(label);
        return label;
    };
    line(title_of(report, dry_run), "完成标题");
    line(QStringLiteral("宝贝总数： ") + QString::number(report.total), "宝贝总数");
    if (dry_run) {
        line(QStringLiteral("可以发布： ") + QString::number(report.would_publish), "可以发布");
    } else {
        line(QStringLiteral("发布成功： ") + QString::number(report.published), "发布成功");
        if (report.updated > 0)
            line(QStringLiteral("已更新： ") + QString::number(report.updated), "已更新");
    }
    line(QStringLiteral("跳过（已发布过）： ") + QString::number(report.skipped), "跳过");
    // One label serves both modes under the same object name; only its wording changes.
    QLabel* failed = line((dry_run ? QStringLiteral("有问题： ") : QStringLiteral("发布失败： ")) +
                              QString::number(report.failed),
                          "发布失败");
    if (report.failed > 0) failed->setStyleSheet(QStringLiteral("color: #b00000;"));
    if (!dry_run)
        line(QStringLiteral("上传图片： %1，店铺中已有： %2")
                 .arg(report.uploads)
                 .arg(report.pictures_reused),
             "上传图片");
    // The reason is picked in the order budget, ban, stop, so it agrees with the title when
    // several flags are set.
    if (report.budget_spent || report.day_banned || report.stopped) {
        QLabel* rest = line(
            (report.budget_spent ? QStringLiteral("今天的调用次数（[LIMITS] daily_calls）已用完")
             : report.day_banned ? QStringLiteral("平台限制了今天的调用，到北京时间零点为止")
                                 : QStringLiteral("任务被停止")) +
                QStringLiteral("：%1 个宝贝没有发布，再次发布时选“继续”接着发布。")
                    .arg(report.not_done),
            "没有发布");
        rest->setStyleSheet(QStringLiteral("color: #b00000;"));
    }
    const QString report_file = QString::fromStdString(native_path(report.report_file));
    if (!report_file.isEmpty()) {
        QLabel* path = line(QStringLiteral("发布报告：") + report_file, "发布报告路径");
        path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }

    // Whether the report exists is checked once, here; a file that appears later does not change
    // the button.
    add_completion_buttons(
        this, layout, dialogs_,
        {"打开报告", report_file, !report_file.isEmpty() && QFileInfo(report_file).isFile(),
         "没有找到打开报告的程序："});
    fix_completion_size(this, layout);
}

// Without a primary screen the window stays where it is.
void PublishCompletion::place_on_screen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    move(CompletionWindow::position(screen->availableGeometry(), frameGeometry().size(), QRect()));
}

}  // namespace corvena::ui
