// The end of a publish job (or of its dry run, 检查), in a small window that
// is not modal, where the copy job's completion window goes: the counts of
// published, skipped and failed items, the pictures uploaded, why it
// stopped early, and a button that opens the report NAME.publish.txt.
#pragma once

#include <QWidget>

#include "dialogs.h"
#include "session/session.h"

namespace corvena::ui {

class PublishCompletion : public QWidget {
    Q_OBJECT

  public:
    // `dialogs` opens the report and must outlive the window.
    PublishCompletion(const PublishReport& report, bool dry_run, Dialogs& dialogs,
                      QWidget* parent = nullptr);
    // At the bottom right of the screen, as CompletionWindow::position places it.
    void place_on_screen();

  private:
    Dialogs& dialogs_;
};

}  // namespace corvena::ui
