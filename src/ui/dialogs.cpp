#include "dialogs.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "util/system.h"

namespace corvena::ui {

namespace {

// How long xdg-open is given to say that no program took a file; one still
// running then has found its program.
[[maybe_unused]] constexpr int open_wait_ms = 3000;

// "退出程序？": the question beside an icon, "确 定" and "取 消"; what a
// running job would lose below the question.
bool ask_exit(QWidget* parent, const QString& warning) {
    // The dialog lives on the stack and exec() returns before it goes; the layouts make it the
    // parent of the labels and buttons, which go with it.
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("退出确认"));
    dialog.setWindowTitle(QStringLiteral("退出程序？"));
    dialog.setFixedSize(warning.isEmpty() ? QSize(273, 163) : QSize(360, 190));
    auto* icon = new QLabel;
    icon->setPixmap(dialog.style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    auto* text = new QLabel(QStringLiteral("你是否确定退出程序！"));
    auto* lost = new QLabel(warning);
    lost->setObjectName(QStringLiteral("退出警告"));
    lost->setWordWrap(true);
    lost->setStyleSheet(QStringLiteral("color: #b00000;"));
    lost->setVisible(!warning.isEmpty());
    auto* ok = new QPushButton(QStringLiteral("确 定"));
    auto* cancel = new QPushButton(QStringLiteral("取 消"));
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    auto* words = new QVBoxLayout;
    words->addWidget(text);
    words->addWidget(lost);
    top->addLayout(words, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(top);
    layout->addLayout(buttons);
    // Enter then means cancel, as Escape does, so a stray key does not end the program.
    cancel->setDefault(true);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace

Dialogs desktop_dialogs() {
    Dialogs d;
    d.message = [](QWidget* parent, const QString& title, const QString& text) {
        QMessageBox::information(parent, title, text);
    };
    d.ask = [](QWidget* parent, const QString& title, const QString& text) {
        return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
    d.choose = [](QWidget* parent, const QString& title, const QString& text,
                  const QStringList& choices) {
        QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
        std::vector<QAbstractButton*> buttons;
        for (const QString& choice : choices)
            buttons.push_back(box.addButton(choice, QMessageBox::AcceptRole));
        box.setEscapeButton(buttons.back());
        box.setDefaultButton(static_cast<QPushButton*>(buttons.back()));
        box.exec();
        const auto clicked = std::find(buttons.begin(), buttons.end(), box.clickedButton());
        return clicked == buttons.end() ? static_cast<int>(buttons.size()) - 1
                                        : static_cast<int>(clicked - buttons.begin());
    };
    d.confirm_exit = ask_exit;
    // Never the folder the program was started from: the save path's, then
    // the one last chosen in.
    auto last_folder = std::make_shared<QString>();
    d.choose_file = [last_folder, start = d.start_folder](
                        QWidget* parent, bool save, const QString& filter, const QString& suffix) {
        QFileDialog dialog(parent);
        dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        dialog.setNameFilter(filter);
        dialog.setDefaultSuffix(suffix);
        if (!last_folder->isEmpty())
            dialog.setDirectory(*last_folder);
        else if (*start && !(*start)().isEmpty())
            dialog.setDirectory((*start)());
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        *last_folder = QFileInfo(dialog.selectedFiles().first()).absolutePath();
        return dialog.selectedFiles().first();
    };
    d.open_url = [](const QUrl& url) {
#if defined(Q_OS_LINUX)
        // xdg-open is started whenever it is there, also when it then finds
        // no program for the file (no file manager, no spreadsheet): its
        // status says so, which Qt's own opening does not wait for.
        QString target = url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded);
        if (target.startsWith(QLatin1Char('-'))) target.prepend(QStringLiteral("./"));  // no option
        const QByteArray bytes = target.toUtf8();
        return sys::open_in_browser("xdg-open", std::string(bytes.constData(), bytes.size()),
                                    open_wait_ms);
#else
        return QDesktopServices::openUrl(url);
#endif
    };
    d.exit_program = [](int code) { std::_Exit(code); };
    return d;
}

}  // namespace corvena::ui
