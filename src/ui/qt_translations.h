// Qt's own texts (file dialogs, message-box buttons, text-box menus) in the
// user's language, from the translations Qt ships.
#pragma once

#include <QLocale>
#include <QTranslator>
#include <memory>

namespace corvena::ui {

// The language of the system locale, or Simplified Chinese, the language of
// the program's own texts, when the locale is not set (the "C" locale).
QLocale translation_locale(const QLocale& system);

// Qt's translations for `locale`, made the default locale too; null when
// none are installed. The caller installs and keeps it.
std::unique_ptr<QTranslator> load_qt_translations(const QLocale& locale);

}  // namespace corvena::ui
