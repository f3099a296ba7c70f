#include "log_view.h"

#include <QScrollBar>

#include "qt_text.h"

namespace corvena::ui {

LogView::LogView(Log& log, QWidget* parent) : QPlainTextEdit(parent), log_(log) {
    setObjectName(QStringLiteral("编辑框2"));
    setReadOnly(true);
    setMaximumBlockCount(0);
    log_.set_observer([this](const std::string& line) {
        std::lock_guard lock(pending_mutex_);
        pending_ += line;
        if (flush_queued_) return;
        flush_queued_ = true;
        QMetaObject::invokeMethod(
            this, [this] { flush(); }, Qt::QueuedConnection);
    });
}

LogView::~LogView() {
    log_.set_observer(nullptr);
}

void LogView::flush() {
    std::string text;
    {
        std::lock_guard lock(pending_mutex_);
        text.swap(pending_);
        flush_queued_ = false;
    }
    if (text.empty()) return;
    QString shown = qt_text(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    moveCursor(QTextCursor::End);
    insertPlainText(shown);
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

}  // namespace corvena::ui
