// What the window asks of the desktop: message boxes, questions, the exit
// confirmation, file dialogs, opening addresses and files, ending the
// program. The window is given one of these; tests give one that records
// instead of blocking.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>

class QWidget;

namespace corvena::ui {

struct Dialogs {
    // A message box with a title; modal.
    std::function<void(QWidget* parent, const QString& title, const QString& text)> message;
    // A yes-or-no question; true for yes.
    std::function<bool(QWidget* parent, const QString& title, const QString& text)> ask;
    // A question answered by one of `choices` (the buttons' texts, the last
    // one the cancel): the index of the one clicked; a closed box gives the last.
    std::function<int(QWidget* parent, const QString& title, const QString& text,
                      const QStringList& choices)>
        choose;
    // The exit confirmation "退出程序？"; true for "确 定". `warning` says
    // what ending now would lose ("" when nothing runs).
    std::function<bool(QWidget* parent, const QString& warning)> confirm_exit;
    // A file dialog: the chosen file, or "" when cancelled. `filter` is the
    // dialog's filter text ("宝贝列表文件(*.txt)"), `suffix` the default one.
    std::function<QString(QWidget* parent, bool save, const QString& filter, const QString& suffix)>
        choose_file;
    // The folder a file dialog opens in before one has been chosen in: the
    // save path's, set by the window; after that the folder last chosen in.
    // Shared by every copy, so that the window sets it for all its pages.
    std::shared_ptr<std::function<QString()>> start_folder =
        std::make_shared<std::function<QString()>>();
    // The system's "open" action for an address or a file; false when no
    // handler took it.
    std::function<bool(const QUrl& url)> open_url;
    // Ends the program at once with an exit code.
    std::function<void(int code)> exit_program;
};

// The real desktop: QMessageBox, the confirmation window, QFileDialog,
// QDesktopServices, _Exit.
Dialogs desktop_dialogs();

}  // namespace corvena::ui
