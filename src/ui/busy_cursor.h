// The busy cursor for as long as a command that may take more than a tenth
// of a second runs on the window thread.
#pragma once

#include <QApplication>

namespace corvena::ui {

class BusyCursor {
  public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace corvena::ui
