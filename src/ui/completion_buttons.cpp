#include "completion_buttons.h"

#include <QHBoxLayout>
#include <QUrl>
#include <algorithm>

#include "named_button.h"

namespace corvena::ui {

void add_completion_buttons(QWidget* window, QVBoxLayout* layout, Dialogs& dialogs,
                            const OpenButton& open, QPushButton* leading) {
    QPushButton* open_button = button(QString::fromUtf8(open.caption), open.caption);
    open_button->setEnabled(open.usable);
    QPushButton* close_button = button(QStringLiteral("关闭"), "关闭");
    const QString path = open.path;
    const QString missing = QString::fromUtf8(open.missing);
    QObject::connect(open_button, &QPushButton::clicked, window, [window, &dialogs, path, missing] {
        if (!dialogs.open_url(QUrl::fromLocalFile(path)))
            dialogs.message(window, QStringLiteral("提示"), missing + path);
    });
    QObject::connect(close_button, &QPushButton::clicked, window, &QWidget::close);
    auto* buttons = new QHBoxLayout;
    if (leading) buttons->addWidget(leading);
    buttons->addStretch();
    buttons->addWidget(open_button);
    buttons->addWidget(close_button);
    layout->addLayout(buttons);
}

void fix_completion_size(QWidget* window, QVBoxLayout* layout) {
    const int width = std::clamp(window->sizeHint().width(), 260, 420);
    window->setFixedSize(width, layout->hasHeightForWidth() ? layout->totalHeightForWidth(width)
                                                            : window->sizeHint().height());
}

}  // namespace corvena::ui
