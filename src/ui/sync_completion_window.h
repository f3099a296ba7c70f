// The window a sync from the shops window ends with: what it checked and
// did (checked, changed, updated, delisted, relisted, failed), and buttons
// that open its report and its failed list.
#pragma once

#include <QDialog>

#include "dialogs.h"
#include "publishing/sync_job.h"

namespace corvena::ui {

// "检查 10 件：有变化 3，已更新 2，已下架 1，已上架 0，失败 0".
QString sync_summary_text(const SyncReport& report);

class SyncCompletionWindow : public QDialog {
    Q_OBJECT

  public:
    // `dialogs` opens the files and must outlive the window.
    SyncCompletionWindow(const SyncReport& report, const QString& nick, Dialogs& dialogs,
                         QWidget* parent = nullptr);
};

}  // namespace corvena::ui
