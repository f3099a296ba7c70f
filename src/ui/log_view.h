// The log box: the workspace's log lines, appended on the window thread in
// batches, the end kept in view. Nothing clears it.
#pragma once

#include <QPlainTextEdit>
#include <mutex>
#include <vector>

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
    std::mutex pending_mutex_;
    std::string pending_;        // GBK, guarded by pending_mutex_
    bool flush_queued_ = false;  // guarded by pending_mutex_
};

}  // namespace corvena::ui
