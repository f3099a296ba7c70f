#include "sync_completion_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "named_button.h"
#include "qt_text.h"
#include "util/file_io.h"

namespace corvena::ui {

QString sync_summary_text(const SyncReport& report) {
    QString text = QStringLiteral("检查 %1 件：有变化 %2，已更新 %3，已下架 %4，已上架 %5，失败 %6")
                       .arg(report.checked)
                       .arg(report.changed)
                       .arg(report.updated)
                       .arg(report.delisted)
                       .arg(report.relisted)
                       .arg(report.failed);
    if (report.budget_spent || report.day_banned)
        text += QStringLiteral("。今日调用次数已用完，还有 %1 件没有同步，明天再同步会接着进行")
                    .arg(report.not_done);
    else if (report.stopped)
        text += QStringLiteral("。同步已停止，还有 %1 件没有同步").arg(report.not_done);
    return text;
}

SyncCompletionWindow::SyncCompletionWindow(const SyncReport& report, const QString& nick,
                                           Dialogs& dialogs, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("同步完成"));
    setWindowTitle(QStringLiteral("同步完成"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* what = new QLabel(QStringLiteral("店铺 ") + nick + QStringLiteral(" 已同步。"));
    auto* summary = new QLabel(sync_summary_text(report));
    summary->setObjectName(QStringLiteral("同步结果"));
    summary->setWordWrap(true);
    auto* buttons = new QHBoxLayout;
    auto add_file_button = [&](const QString& text, const char* name, const std::string& file) {
        if (file.empty()) return;
        QPushButton* b = button(text, name);
        const QUrl url = QUrl::fromLocalFile(QString::fromStdString(native_path(file)));
        connect(b, &QPushButton::clicked, this, [&dialogs, url] { dialogs.open_url(url); });
        buttons->addWidget(b);
    };
    add_file_button(QStringLiteral("打开报告"), "打开同步报告", report.report_file);
    add_file_button(QStringLiteral("失败的宝贝"), "打开失败列表", report.failed_list);
    buttons->addStretch();
    QPushButton* done = button(QStringLiteral("关闭"), "关闭同步完成");
    connect(done, &QPushButton::clicked, this, [this] { close(); });
    buttons->addWidget(done);
    auto* page = new QVBoxLayout(this);
    page->addWidget(what);
    page->addWidget(summary);
    page->addLayout(buttons);
}

}  // namespace corvena::ui
