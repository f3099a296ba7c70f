// The settings page's "价格规则" group: [PRICE_RULES] (a table of tiers by
// the source price, the ending, the floor, whether SKU prices follow) and
// [STOCK_RULES] (cap, fixed stock, SKUs without stock left out), a preview of
// three sample prices through the rule as it stands, and what is wrong with a
// value shown at its field.
#pragma once

#include <QWidget>
#include <map>
#include <string>

#include "settings/copy_settings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTableWidget;

namespace corvena::ui {

class PriceRulesGroup : public QWidget {
    Q_OBJECT

  public:
    explicit PriceRulesGroup(QWidget* parent = nullptr);

    // The values as they are now; the page calls it with its own.
    void show_values(const CopySettings& settings);
    // The group's rules into the settings, once the owner has edited them:
    // until then a rule the options file holds stays as it was read.
    void store_into(CopySettings& settings) const;

  signals:
    void changed();

  private:
    void edited();  // a control changed by the owner
    void show_tiers(const std::string& tiers);
    std::string tiers_of_table() const;
    void show_problem(const std::optional<RuleProblem>& problem);
    void update_preview(const ReadRules& read);

    RuleTexts texts_;  // as the controls say (or as read, for what they cannot show)
    bool edited_ = false;
    bool showing_ = false;
    QCheckBox* price_on_ = nullptr;
    QTableWidget* tiers_ = nullptr;
    QComboBox* ending_ = nullptr;
    QLineEdit* floor_ = nullptr;
    QCheckBox* apply_to_skus_ = nullptr;
    QCheckBox* stock_on_ = nullptr;
    QLineEdit* cap_ = nullptr;
    QLineEdit* fixed_ = nullptr;
    QCheckBox* drop_empty_ = nullptr;
    QLabel* preview_ = nullptr;
    std::map<std::string, QLabel*> problems_;  // by key, beside its field
};

}  // namespace corvena::ui
