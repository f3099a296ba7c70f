/*
 * Paints seven buttons in one widget and turns mouse events into choices. button_rect() is the
 * single source of the geometry: painting, hit testing and the widget's width all use it. The
 * mouse handlers keep hovered_ and pressed_, where 0 means no button, and a press and release on
 * the same button end in click(), which moves selected_ and emits chosen().
 */
#include "navigation_bar.h"

#include <QMouseEvent>
#include <QPainter>

#include "artwork.h"

namespace corvena::ui {

NavigationBar::NavigationBar(QWidget* parent)
    : QWidget(parent), captions_{QStringLiteral("开始页面"), QStringLiteral("单个采集"),
                                 QStringLiteral("列表采集"), QStringLiteral("店铺采集"),
                                 QStringLiteral("下载配置"), QStringLiteral("使用帮助"),
                                 QStringLiteral("退出系统")} {
    setObjectName(QStringLiteral("导航栏"));
    // Without tracking, moves arrive only while a mouse button is held, and hovering would not
    // show.
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
    // Button 7 starts at 425 and its right() is 489, so the width is 495 and leaves a gap of 5, as
    // before button 1.
    setFixedSize(button_rect(button_count).right() + 6, button_height);
}

QRect NavigationBar::button_rect(int n) {
    return QRect((n - 1) * button_width + n * 5, 0, button_width, button_height);
}

void NavigationBar::click(int n) {
    if (n < 1 || n > button_count || n == selected_) return;
    // Stored before the signal, so that a receiver asking selected() gets the new button.
    selected_ = n;
    update();
    emit chosen(n);
}

int NavigationBar::button_at(const QPoint& point) const {
    for (int n = 1; n <= button_count; ++n)
        if (button_rect(n).contains(point)) return n;
    return 0;
}

void NavigationBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font = p.font();
    font.setPixelSize(12);
    p.setFont(font);
    for (int n = 1; n <= button_count; ++n) {
        const QRect r = button_rect(n).adjusted(1, 2, -1, -2);
        // Later tests win: pressed (95) over selected (70) over hovered (35); at 0 no background
        // is drawn.
        int alpha = 0;
        if (n == selected_) alpha = 70;
        if (n == hovered_ && n != selected_) alpha = 35;
        if (n == pressed_) alpha = 95;
        if (alpha > 0) {
            p.setPen(n == selected_ ? QPen(QColor(255, 255, 255, 140), 1) : Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, alpha));
            p.drawRoundedRect(r, 6, 6);
        }
        const QPixmap icon = navigation_icon(n);
        const int offset = n == pressed_ ? 1 : 0;
        p.drawPixmap(r.center().x() - 16 + offset, r.top() + 3 + offset, icon);
        p.setPen(Qt::white);
        p.drawText(QRect(r.left(), r.top() + 36 + offset, r.width(), 16), Qt::AlignCenter,
                   captions_[n - 1]);
        if (n == 5) {  // the rule between the pages and the last two buttons
            p.setPen(QPen(QColor(255, 255, 255, 110), 1));
            // Button 5 ends at pixel 349, so x = 352 is the middle of the gap 350 to 354.
            const int x = button_rect(5).right() + 3;
            p.drawLine(x, 8, x, button_height - 8);
        }
    }
}

void NavigationBar::mouseMoveEvent(QMouseEvent* event) {
    const int n = button_at(event->position().toPoint());
    if (n != hovered_) {
        hovered_ = n;
        update();
    }
}

void NavigationBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    pressed_ = button_at(event->position().toPoint());
    update();
}

void NavigationBar::mouseReleaseEvent(QMouseEvent* event) {
    const int n = button_at(event->position().toPoint());
    // Compared before pressed_ is cleared; the test for 0 keeps a press and release in a gap from
    // counting as a click.
    const bool same = n != 0 && n == pressed_;
    pressed_ = 0;
    update();
    if (same && event->button() == Qt::LeftButton) click(n);
}

void NavigationBar::leaveEvent(QEvent*) {
    hovered_ = 0;
    pressed_ = 0;
    update();
}

}  // namespace corvena::ui
