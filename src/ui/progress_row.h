// The collect page's progress row: what runs (the copy job, a collection,
// or an address whose first page is being read), how far it has come, and
// the same in one line for the notification icon.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QWidget>

#include "engine/copy_job.h"

class QLabel;
class QProgressBar;

namespace corvena::ui {

// Finished: the package was written; not_written: the job ended but its
// package could not be written; stopped: ended by the operator, nothing written.
enum class CopyPhase { running, paused, finished, not_written, stopped };

// "00:41", "1:02:03".
QString duration_text(qint64 ms);

// The copy job's line: items done of total, succeeded and failed so far,
// the time it has run and, while it runs, an estimate of what remains.
QString copy_progress_text(const CopyCommands::Progress& progress, qint64 elapsed_ms,
                           CopyPhase phase);

// A collection's line: result pages read of all, items found so far.
QString collection_progress_text(int pages_done, int page_count, int items_found);

// Time that runs only while a job is neither paused nor over.
class JobClock {
  public:
    void start();
    void pause();
    void resume();
    qint64 elapsed_ms() const;

  private:
    QElapsedTimer running_;
    qint64 before_ = 0;  // the time of earlier runs, pauses left out
};

class ProgressRow : public QWidget {
    Q_OBJECT

  public:
    explicit ProgressRow(QWidget* parent = nullptr);

    // An address's first page is being read: a busy bar and `what`.
    void show_reading(const QString& what);
    void show_copy(const CopyCommands::Progress& progress, qint64 elapsed_ms, CopyPhase phase);
    void show_collection(int pages_done, int page_count, int items_found);
    // A job's own line with the bar at `done` of `total` (the publish job).
    void show_count(const QString& line, int done, int total);
    // A word of the window's own, the bar left as it is.
    void show_text(const QString& text);
    // A line with a full bar: a step that ended whole (a shop's list read).
    void show_finished(const QString& text);
    // An empty line and bar: nothing to follow (the list was emptied).
    void clear();
    QString line() const { return line_; }

  signals:
    void line_changed(const QString& line);

  private:
    void set_line(const QString& line);

    QLabel* text_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QString line_;
};

}  // namespace corvena::ui
