/*
 * Turns the counts of a job into one line of text and a bar beside it. The text functions touch no
 * widget; the row's show methods set the bar and pass the line to set_line, where the label
 * changes and line_changed is emitted. JobClock is not tied to the row: its time comes in through
 * elapsed_ms. A bar range of 0 to 0 is Qt's busy display, so a total of zero is raised to 1
 * wherever a range comes from a count.
 */
#include "progress_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

#include "session/job_progress.h"

namespace corvena::ui {

QString duration_text(qint64 ms) {
    return QString::fromStdString(corvena::duration_text(std::chrono::milliseconds(ms)));
}

QString copy_progress_text(const CopyCommands::Progress& p, qint64 elapsed_ms, CopyPhase phase) {
    // Indexed by the number of the CopyPhase, so the order must follow the enum: stopped is 4 and
    // takes the fifth text. A new phase needs its entry here and its case below.
    static const char* const heads[] = {"生成数据包：", "生成数据包（已暂停）：",
                                        "生成数据包结束：", "生成数据包结束：",
                                        "生成数据包已停止："};
    // Failures are derived as done less succeeded: 10 done with 7 succeeded reads 失败 3.
    QString text = QString::fromUtf8(heads[static_cast<int>(phase)]) +
                   QStringLiteral("已完成 %1/%2，成功 %3，失败 %4")
                       .arg(p.done)
                       .arg(p.total)
                       .arg(p.succeeded)
                       .arg(p.done - p.succeeded);
    switch (phase) {
        case CopyPhase::running:
            text += QStringLiteral("，已用 ") + duration_text(elapsed_ms) +
                    QStringLiteral("，预计还需 ");
            if (const auto left =
                    remaining_time(p.total, p.done, std::chrono::milliseconds(elapsed_ms)))
                text += duration_text(left->count());
            else
                text += QStringLiteral("--:--");
            if (p.waiting_seconds > 0)
                text +=
                    QStringLiteral("，所有应用都被限制调用，等待 %1 秒...").arg(p.waiting_seconds);
            break;
        case CopyPhase::paused:
            text += QStringLiteral("，已用 ") + duration_text(elapsed_ms);
            break;
        case CopyPhase::finished:
            text += QStringLiteral("，用时 ") + duration_text(elapsed_ms);
            break;
        case CopyPhase::not_written:
            text += QStringLiteral("，用时 ") + duration_text(elapsed_ms) +
                    QStringLiteral("，数据包没有写入");
            break;
        case CopyPhase::stopped:
            text += QStringLiteral("，数据包没有写入");
            // Its finished items stay in the journal for the next start.
            if (p.succeeded > 0)
                text += QStringLiteral(
                            "；已完成的 %1 个宝贝保存在断点文件中，"
                            "再次生成数据包时可以继续")
                            .arg(p.succeeded);
            break;
    }
    return text;
}

QString collection_progress_text(int pages_done, int page_count, int items_found) {
    return (collection_finished(pages_done, page_count) ? QStringLiteral("采集完成：")
                                                        : QStringLiteral("采集中：")) +
           QStringLiteral("已读取 %1/%2 页，找到 %3 个宝贝")
               .arg(pages_done)
               .arg(page_count)
               .arg(items_found);
}

void JobClock::start() {
    before_ = 0;
    running_.start();
}

// A second pause, or one before start, finds the timer invalid and adds nothing. Running 3 s,
// pausing for 5 s and running 2 s more gives 5 s in all.
void JobClock::pause() {
    if (!running_.isValid()) return;
    before_ += running_.elapsed();
    running_.invalidate();
}

// Restarting a timer that runs would lose the time since its last start, so resume acts only after
// a pause.
void JobClock::resume() {
    if (!running_.isValid()) running_.start();
}

qint64 JobClock::elapsed_ms() const {
    return before_ + (running_.isValid() ? running_.elapsed() : 0);
}

ProgressRow::ProgressRow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("进度"));
    text_ = new QLabel;
    text_->setObjectName(QStringLiteral("进度说明"));
    text_->setMinimumWidth(1);  // a long line is cut, never widens the window
    bar_ = new QProgressBar;
    bar_->setObjectName(QStringLiteral("进度条"));
    bar_->setFixedWidth(150);
    // Range 0 to 1 at value 0 is an idle, empty bar.
    bar_->setRange(0, 1);
    bar_->setValue(0);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(text_, 1);
    row->addWidget(bar_);
}

void ProgressRow::show_reading(const QString& what) {
    bar_->setRange(0, 0);  // busy: how long a first page takes is not known
    set_line(what);
}

void ProgressRow::show_copy(const CopyCommands::Progress& p, qint64 elapsed_ms, CopyPhase phase) {
    bar_->setRange(0, std::max(p.total, 1));
    bar_->setValue(p.done);
    set_line(copy_progress_text(p, elapsed_ms, phase));
}

void ProgressRow::show_collection(int pages_done, int page_count, int items_found) {
    bar_->setRange(0, std::max(page_count, 1));
    // QProgressBar ignores a value beyond its maximum, so the count is cut to fit.
    bar_->setValue(std::min(pages_done, page_count));
    set_line(collection_progress_text(pages_done, page_count, items_found));
}

void ProgressRow::show_count(const QString& line, int done, int total) {
    bar_->setRange(0, std::max(total, 1));
    // With 7 done of 5 the bar stands at 5; a negative count gives 0.
    bar_->setValue(std::clamp(done, 0, std::max(total, 1)));
    set_line(line);
}

void ProgressRow::show_text(const QString& text) {
    if (bar_->maximum() == 0) bar_->setRange(0, 1);  // no longer busy
    set_line(text);
}

void ProgressRow::show_finished(const QString& text) {
    bar_->setRange(0, 1);
    bar_->setValue(1);
    set_line(text);
}

void ProgressRow::clear() {
    bar_->setRange(0, 1);
    bar_->setValue(0);
    set_line({});
}

// The label is written each time, but listeners hear only of a line that differs. line_ is set
// before the signal, so a slot that calls line() reads the new text.
void ProgressRow::set_line(const QString& line) {
    text_->setText(line);
    text_->setToolTip(line);
    if (line == line_) return;
    line_ = line;
    emit line_changed(line_);
}

}  // namespace corvena::ui
