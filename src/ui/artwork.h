// The program's own pictures, drawn in code: the navigation icons, the
// header pictures of the pages, the splash picture and the window icon.
#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>

namespace corvena::ui {

// Icon of navigation button n (1 to 7), 32 × 32.
QPixmap navigation_icon(int n);

// Header pictures: the start, single-item, category, shop, settings and help
// pictures (1 to 6), 736 × 64, drawn behind the navigation bar.
QPixmap header_picture(int picture);

// 460 × 280.
QPixmap splash_picture();

// The program's icon at every size below: the window, the notification area
// and the desktop's menu (the installed PNGs) show the same drawing.
inline constexpr int program_icon_sizes[] = {16, 32, 48, 64, 128, 256};
QIcon program_icon();
QImage program_icon_image(int size);

}  // namespace corvena::ui
