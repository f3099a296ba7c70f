// A push button with the object name that tests and the control table
// (src/ui/README.md) know it by.
#pragma once

#include <QPushButton>
#include <QString>

namespace corvena::ui {

inline QPushButton* button(const QString& caption, const char* name) {
    auto* b = new QPushButton(caption);
    b->setObjectName(QString::fromUtf8(name));
    return b;
}

}  // namespace corvena::ui
