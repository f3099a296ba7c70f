// The end of a copy job, in a small window that is not modal, at the bottom
// right of the screen clear of the notification icon: "复制完成！" when the
// package was written and saying so when it was not, the counts, the
// package's path and a button that opens its folder.
#pragma once

#include <QWidget>

#include "dialogs.h"
#include "engine/copy_job.h"

namespace corvena::ui {

class CompletionWindow : public QWidget {
    Q_OBJECT

  public:
    // `dialogs` opens the folder and must outlive the window.
    CompletionWindow(const CopyReport& report, Dialogs& dialogs, QWidget* parent = nullptr);

    // Where a window of `size` goes: 10 pixels in from the bottom right of
    // `available` (the screen less its panels), moved above (or below, for a
    // panel at the top) the notification icon's area `icon` when it would
    // cover it. `icon` is empty without a notification icon.
    static QPoint position(const QRect& available, const QSize& size, const QRect& icon);
    void place_on_screen(const QRect& icon);

  signals:
    // "只保留失败的宝贝": the list is to hold the failed items alone.
    void keep_failed_items();

  private:
    Dialogs& dialogs_;
};

}  // namespace corvena::ui
