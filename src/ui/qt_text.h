// Texts cross into Qt here: the program's GBK texts to QString and back.
#pragma once

#include <QString>
#include <string>

#include "util/gbk_text.h"

namespace corvena::ui {

inline QString qt_text(const std::string& gbk_text) {
    const std::string utf8 = gbk_to_utf8(gbk_text);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

inline std::string gbk_text(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return utf8_to_gbk(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

}  // namespace corvena::ui
