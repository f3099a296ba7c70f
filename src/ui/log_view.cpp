/*
 * Shows the log in a read-only box: the log's observer queues each line, and flush() joins what
 * has gathered into one insertion at the end.
 */
#include "log_view.h"

#include <QScrollBar>

#include "qt_text.h"

namespace corvena::ui {

LogView::LogView(Log& log, QWidget* parent) : QPlainTextEdit(parent), log_(log) {
    setObjectName(QStringLiteral("编辑框2"));
    setReadOnly(true);
    setMaximumBlockCount(0);
    subscription_ = log_.add_observer(
        [this](const std::string& line) { pending_.add(line, this, [this] { flush(); }); });
}

LogView::~LogView() {
    // Unsubscribing comes first, because a line arriving later would be added to a pending_
    // already destroyed.
    log_.remove_observer(subscription_);
}

void LogView::flush() {
    std::string text;
    for (const std::string& line : pending_.take())
        text += line;
    if (text.empty()) return;
    QString shown = qt_text(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    moveCursor(QTextCursor::End);
    insertPlainText(shown);
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

}  // namespace corvena::ui
