// Switches the process to a German locale, whose decimal point is a comma, as
// Qt does with the user's locale when the window starts; the C locale comes
// back afterwards. scripts/install-deps generates de_DE.UTF-8; Windows knows
// the locale by its own name.
#pragma once

#include <clocale>
#include <cstring>
#include <string>

namespace corvena::test {

class DecimalCommaLocale {
  public:
    DecimalCommaLocale() {
        for (const char* name : {"de_DE.UTF-8", "German_Germany.1252"}) {
            if (std::setlocale(LC_ALL, name) != nullptr) {
                name_ = name;
                break;
            }
        }
    }
    ~DecimalCommaLocale() { std::setlocale(LC_ALL, "C"); }
    DecimalCommaLocale(const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

    // True when the locale was found and its decimal point is a comma.
    bool active() const {
        return !name_.empty() && std::strcmp(std::localeconv()->decimal_point, ",") == 0;
    }

  private:
    std::string name_;
};

}  // namespace corvena::test
