// corvena-icons DIR: writes the program's icon as DIR/NxN/apps/corvena.png
// for every size the window uses, for the desktop's icon theme (hicolor).
#include <QDir>
#include <cstdio>

#include "ui/artwork.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: corvena-icons DIR\n", stderr);
        return 2;
    }
    // Painting into a QImage needs no window system, so no application object.
    const QString root = QString::fromLocal8Bit(argv[1]);
    for (int size : corvena::ui::program_icon_sizes) {
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(root).arg(size);
        if (!QDir().mkpath(folder) ||
            !corvena::ui::program_icon_image(size).save(folder + "/corvena.png", "PNG")) {
            std::fprintf(stderr, "corvena-icons: cannot write %s\n", qPrintable(folder));
            return 1;
        }
    }
    return 0;
}
