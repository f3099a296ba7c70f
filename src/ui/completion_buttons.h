// The end every job's completion window shares (the copy's and the
// publish's): a row of buttons at the bottom right, one that opens the job's
// file or folder and "关闭", and the window's fixed size.
#pragma once

#include <QPushButton>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include "dialogs.h"

namespace corvena::ui {

struct OpenButton {
    const char* caption;  // the text and the object name alike
    QString path;         // what it opens (native)
    bool usable;          // it is there to open
    const char* missing;  // said before the path when no program opens it
};

// Adds the row below `layout`'s lines: `leading` (when given) at its left,
// then the open button and "关闭", which closes `window`.
void add_completion_buttons(QWidget* window, QVBoxLayout* layout, Dialogs& dialogs,
                            const OpenButton& open, QPushButton* leading = nullptr);

// Wide enough for the counts (260 to 420 pixels), as tall as its lines are
// at that width: a long path wraps.
void fix_completion_size(QWidget* window, QVBoxLayout* layout);

}  // namespace corvena::ui
