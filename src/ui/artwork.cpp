/*
 * Paints the program's pictures with QPainter at run time, so no image files are loaded here.
 * Navigation icons are white strokes on a transparent 32 × 32 pixmap: navigation_icon sets up the
 * pen, and one small drawing function per icon uses it. The header and splash pictures lay
 * translucent white circles over a diagonal gradient, and the window icon is one scalable drawing
 * repeated for each listed size.
 */
#include "artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace corvena::ui {

namespace {

const QColor accent(0x1e, 0x88, 0xe5);
const QColor accent_dark(0x0d, 0x47, 0xa1);

// Hands the painter back so that a caller can chain its setPen to the call.
QPainter& prepare(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    return p;
}

void draw_house(QPainter& p) {
    QPainterPath roof;
    roof.moveTo(4, 15);
    roof.lineTo(16, 5);
    roof.lineTo(28, 15);
    p.drawPath(roof);
    // Wall and door share the ground line: 14 + 13 and 19 + 8 both give y = 27.
    p.drawRect(QRectF(8, 14, 16, 13));
    p.drawRect(QRectF(14, 19, 4, 8));
}

void draw_box(QPainter& p) {  // one item
    p.drawRect(QRectF(7, 11, 18, 15));
    p.drawLine(QPointF(7, 11), QPointF(11, 6));
    p.drawLine(QPointF(25, 11), QPointF(21, 6));
    p.drawLine(QPointF(11, 6), QPointF(21, 6));
    p.drawLine(QPointF(16, 11), QPointF(16, 26));
}

void draw_list(QPainter& p) {  // one category
    for (int i = 0; i < 3; ++i) {
        const qreal y = 8 + i * 8;
        p.drawEllipse(QPointF(8, y), 1.8, 1.8);
        p.drawLine(QPointF(13, y), QPointF(27, y));
    }
}

void draw_shop(QPainter& p) {  // a whole shop
    p.drawRect(QRectF(6, 14, 20, 13));
    QPainterPath awning;
    awning.moveTo(4, 14);
    awning.lineTo(7, 6);
    awning.lineTo(25, 6);
    awning.lineTo(28, 14);
    awning.closeSubpath();
    p.drawPath(awning);
    p.drawRect(QRectF(13, 19, 6, 8));
}

// Eight teeth, 45 degrees apart, make the full turn. Each runs from radius 12 down to 8, where it
// meets the outer circle. The moved origin and the rotation are undone by restore, so the painter
// leaves with the coordinates it came with.
void draw_gear(QPainter& p) {
    p.save();
    p.translate(16, 16);
    for (int i = 0; i < 8; ++i) {
        p.drawLine(QPointF(0, -8), QPointF(0, -12));
        p.rotate(45);
    }
    p.drawEllipse(QPointF(0, 0), 8, 8);
    p.drawEllipse(QPointF(0, 0), 3, 3);
    p.restore();
}

void draw_help(QPainter& p) {
    p.drawEllipse(QPointF(16, 16), 12, 12);
    QPainterPath mark;
    mark.moveTo(12, 12.5);
    mark.cubicTo(12, 7.5, 20.5, 7.5, 20.5, 12.5);
    mark.cubicTo(20.5, 16, 16, 16, 16, 20);
    p.drawPath(mark);
    // A point is as wide as the pen, so the 2.2 round-capped pen makes this the dot of the
    // question mark.
    p.drawPoint(QPointF(16, 24));
}

void draw_exit(QPainter& p) {
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
    // Starting at 120 and sweeping 300 degrees ends at 60, which leaves a gap at the top for the
    // upright stroke.
    p.drawArc(QRectF(5, 6, 22, 22), 120 * 16, 300 * 16);
    p.drawLine(QPointF(16, 4), QPointF(16, 16));
}

}  // namespace

QPixmap navigation_icon(int n) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    prepare(p).setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    switch (n) {
        case 1:
            draw_house(p);
            break;
        case 2:
            draw_box(p);
            break;
        case 3:
            draw_list(p);
            break;
        case 4:
            draw_shop(p);
            break;
        case 5:
            draw_gear(p);
            break;
        case 6:
            draw_help(p);
            break;
        // Button 7 comes here, and so does a number outside 1 to 6.
        default:
            draw_exit(p);
            break;
    }
    return pixmap;
}

QPixmap header_picture(int picture) {
    QPixmap pixmap(736, 64);
    QPainter p(&pixmap);
    prepare(p);
    // One hue per page, so that the header tells where the operator is.
    const QColor hues[6] = {QColor(0x15, 0x65, 0xc0), QColor(0x00, 0x83, 0x8f),
                            QColor(0x2e, 0x7d, 0x32), QColor(0x6a, 0x1b, 0x9a),
                            QColor(0x45, 0x5a, 0x64), QColor(0xef, 0x6c, 0x00)};
    // Pictures 1 to 6 take hues 0 to 5. The added 6 keeps the index from going negative for
    // picture 0, which gives 5, the last hue.
    const QColor base = hues[(picture - 1 + 6) % 6];
    QLinearGradient gradient(0, 0, 736, 64);
    gradient.setColorAt(0, base.darker(130));
    gradient.setColorAt(1, base.lighter(115));
    // The opaque gradient covers the whole pixmap, which starts out uninitialised, so no fill is
    // needed before it.
    p.fillRect(pixmap.rect(), gradient);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 24));
    p.drawEllipse(QPointF(660, 10), 70, 70);
    p.drawEllipse(QPointF(560, 70), 40, 40);
    return pixmap;
}

QPixmap splash_picture() {
    QPixmap pixmap(460, 280);
    QPainter p(&pixmap);
    prepare(p);
    QLinearGradient gradient(0, 0, 460, 280);
    gradient.setColorAt(0, accent_dark);
    gradient.setColorAt(1, accent);
    p.fillRect(pixmap.rect(), gradient);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 28));
    p.drawEllipse(QPointF(400, 40), 120, 120);
    p.drawEllipse(QPointF(60, 260), 80, 80);
    p.setPen(Qt::white);
    QFont title = p.font();
    title.setPointSize(30);
    title.setBold(true);
    p.setFont(title);
    p.drawText(QRect(0, 90, 460, 60), Qt::AlignCenter, QStringLiteral("Corvena"));
    // This font starts as a copy of the title's, so the bold has to be switched off again.
    QFont line = p.font();
    line.setPointSize(11);
    line.setBold(false);
    p.setFont(line);
    p.drawText(QRect(0, 150, 460, 30), Qt::AlignCenter,
               QStringLiteral("淘宝 · 天猫 宝贝复制 数据包生成"));
    return pixmap;
}

QImage program_icon_image(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    // At size 16 the scale is 0.25, so the 6-wide stroke below comes out 1.5 pixels wide.
    p.scale(size / 64.0, size / 64.0);  // drawn on a 64 × 64 grid
    prepare(p).setPen(Qt::NoPen);
    p.setBrush(accent);
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 14, 14);
    p.setPen(QPen(Qt::white, 6, Qt::SolidLine, Qt::RoundCap));
    // From 45 degrees through 270 to 315: the opening faces right and the arc reads as a C.
    p.drawArc(QRectF(16, 16, 32, 32), 45 * 16, 270 * 16);
    return image;
}

QIcon program_icon() {
    QIcon icon;
    for (int size : program_icon_sizes)
        icon.addPixmap(QPixmap::fromImage(program_icon_image(size)));
    return icon;
}

}  // namespace corvena::ui
