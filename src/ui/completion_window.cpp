#include "completion_window.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "qt_text.h"

namespace corvena::ui {

CompletionWindow::CompletionWindow(const CopyReport& report, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("复制完成"));
    setWindowTitle(QStringLiteral("复制完成！"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    auto line = [&](const QString& text, const char* name) {
        auto* label = new QLabel(text);
        label->setObjectName(QString::fromUtf8(name));
        layout->addWidget(label);
    };
    line(QStringLiteral("复制已经完成："), "完成标题");
    line(QStringLiteral("下载总数： ") + QString::number(report.total), "下载总数");
    line(QStringLiteral("成功下载： ") + QString::number(report.succeeded), "成功下载");
    line(QStringLiteral("下载失败： ") + QString::number(report.failed), "下载失败");
    if (!report.written)
        line(QStringLiteral("数据包没有写入：") + qt_text(report.save_path), "写入失败");
    setFixedSize(sizeHint().expandedTo(QSize(220, 130)));
}

void CompletionWindow::place_on_screen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->geometry();
    move(area.width() - width() - 10, area.height() - height() - 30);
}

}  // namespace corvena::ui
