// corvena-icons DIR: writes the program's icon as DIR/NxN/apps/corvena.png
// for every size the window uses, for the desktop's icon theme (hicolor).
// corvena-icons --ico FILE: writes the same sizes as one Windows icon file,
// for the executable's resources.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QtEndian>
#include <cstdio>
#include <string_view>

#include "ui/artwork.h"

namespace {

int write_theme_folders(const QString& root) {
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

void append_le16(QByteArray& out, quint16 value) {
    value = qToLittleEndian(value);
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void append_le32(QByteArray& out, quint32 value) {
    value = qToLittleEndian(value);
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// An .ico file: a directory of entries, then each picture as a whole PNG
// file, which Windows reads at every size (and Qt needs no ICO writer).
int write_ico(const QString& path) {
    QList<QByteArray> pictures;
    for (int size : corvena::ui::program_icon_sizes) {
        QBuffer png;
        png.open(QIODevice::WriteOnly);
        if (!corvena::ui::program_icon_image(size).save(&png, "PNG")) return 1;
        pictures.append(png.data());
    }
    QByteArray ico;
    append_le16(ico, 0);  // reserved
    append_le16(ico, 1);  // an icon, not a cursor
    append_le16(ico, static_cast<quint16>(pictures.size()));
    quint32 offset = 6 + 16 * static_cast<quint32>(pictures.size());
    for (qsizetype i = 0; i < pictures.size(); ++i) {
        const int size = corvena::ui::program_icon_sizes[i];
        ico.append(static_cast<char>(size >= 256 ? 0 : size));  // 0 stands for 256
        ico.append(static_cast<char>(size >= 256 ? 0 : size));
        ico.append('\0');      // no palette
        ico.append('\0');      // reserved
        append_le16(ico, 1);   // colour planes
        append_le16(ico, 32);  // bits per pixel
        append_le32(ico, static_cast<quint32>(pictures[i].size()));
        append_le32(ico, offset);
        offset += static_cast<quint32>(pictures[i].size());
    }
    for (const QByteArray& png : pictures)
        ico.append(png);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(ico) != ico.size() || !file.flush()) {
        std::fprintf(stderr, "corvena-icons: cannot write %s\n", qPrintable(path));
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Painting into a QImage needs no window system, so no application object.
    if (argc == 3 && std::string_view(argv[1]) == "--ico")
        return write_ico(QString::fromLocal8Bit(argv[2]));
    if (argc != 2) {
        std::fputs("usage: corvena-icons DIR | corvena-icons --ico FILE\n", stderr);
        return 2;
    }
    return write_theme_folders(QString::fromLocal8Bit(argv[1]));
}
