// The program's own pictures, drawn in code: the navigation icons, the
// header pictures of the pages, the splash picture and the window icon.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace corvena::ui {

// Icon of navigation button n (1 to 7), 32 × 32.
QPixmap navigation_icon(int n);

// Header pictures: the start, single-item, category, shop, settings and help
// pictures (1 to 6), 736 × 64, drawn behind the navigation bar.
QPixmap header_picture(int picture);

// 460 × 280.
QPixmap splash_picture();

QIcon program_icon();

}  // namespace corvena::ui
