// "复制完成！": the counts of a finished copy job, in a small window that is
// not modal, at the bottom right of the screen.
#pragma once

#include <QWidget>

#include "engine/copy_job.h"

namespace corvena::ui {

class CompletionWindow : public QWidget {
    Q_OBJECT

  public:
    explicit CompletionWindow(const CopyReport& report, QWidget* parent = nullptr);
    // Left edge at the screen width − width − 10, top at the height − height − 30.
    void place_on_screen();
};

}  // namespace corvena::ui
