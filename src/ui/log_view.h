// The log box: the workspace's log lines, appended on the window thread in
// batches, the end kept in view. Nothing clears it.
#pragma once

#include <QPlainTextEdit>
#include <string>

#include "queued_batch.h"
#include "workspace/log.h"

namespace corvena::ui {

class LogView : public QPlainTextEdit {
    Q_OBJECT

  public:
    explicit LogView(Log& log, QWidget* parent = nullptr);
    ~LogView() override;
    void flush();

  private:
    Log& log_;
    int subscription_ = 0;
    QueuedBatch<std::string> pending_;  // GBK lines
};

}  // namespace corvena::ui
