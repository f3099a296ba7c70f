#include "qt_translations.h"

#include <QLibraryInfo>

namespace corvena::ui {

QLocale translation_locale(const QLocale& system) {
    if (system.language() != QLocale::C) return system;
    return QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
}

std::unique_ptr<QTranslator> load_qt_translations(const QLocale& locale) {
    QLocale::setDefault(locale);
    auto translator = std::make_unique<QTranslator>();
    // "qt_" is the catalog that pulls in qtbase_ and the other modules' files.
    if (!translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return nullptr;
    return translator;
}

}  // namespace corvena::ui
