// The settings page "配置": every copy setting as a control, kept in step
// with the SettingsValues that the engine reads, and "保存配置".
#pragma once

#include <QWidget>
#include <string>

#include "dialogs.h"
#include "session/session.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

namespace corvena::ui {
class PictureGroup;
class PriceRulesGroup;
}  // namespace corvena::ui

namespace corvena::ui {

class SettingsPage : public QWidget {
    Q_OBJECT

  public:
    SettingsPage(Session& session, Dialogs& dialogs, QWidget* parent = nullptr);
    ~SettingsPage() override;

    // Shows the values as they are now (after the options were loaded).
    void show_values();
    // "保存配置": writes the options file and says how it went.
    void save();
    // Changes that apply to this run but are not in the options file yet.
    bool has_unsaved_changes() const { return unsaved_; }
    // Leaving the page with unsaved changes asks once whether to save them
    // (again only after a further change); exiting asks whenever they are.
    void offer_to_save_on_leaving();
    void offer_to_save_before_exit();

  private:
    // The page's parts, top to bottom, made by the constructor in this order
    // into the scrolling frame's column.
    void add_description_pictures(QVBoxLayout* column);  // 下载描述图片 and its failure choice
    void add_picture_group(QVBoxLayout* column, QGroupBox* frame);
    void add_item_data(QVBoxLayout* column);  // 价格调整 and 库存统一为
    void add_price_rules_group(QVBoxLayout* column, QGroupBox* frame);
    void add_replacements(QVBoxLayout* column);
    QPushButton* add_generation(QVBoxLayout* column);  // the package's options; makes 保存配置
    // The frame in a scrolling area, 保存配置 below it.
    void place_scrolling(QGroupBox* frame, QPushButton* save_button);
    // Every control's change stored into the values; loaded values shown.
    void connect_controls(QPushButton* save_button);

    void store();  // the controls into the values
    void ask_to_save();

    Session& session_;
    SettingsValues& values_;
    Dialogs& dialogs_;
    bool storing_ = false;
    bool unsaved_ = false;
    bool asked_on_leaving_ = false;  // since the last change
    QCheckBox* download_ = nullptr;
    QCheckBox* taobao_only_ = nullptr;
    QComboBox* failure_ = nullptr;
    QCheckBox* price_adjust_ = nullptr;
    QLineEdit* percent_ = nullptr;
    QLineEdit* decimals_ = nullptr;
    QCheckBox* stock_override_ = nullptr;
    QLineEdit* stock_ = nullptr;
    QLineEdit* find_[3] = {};
    QLineEdit* replace_[3] = {};
    QRadioButton* version4_ = nullptr;
    QRadioButton* version5_ = nullptr;
    QLineEdit* split_ = nullptr;  // [SAVE] split: items per part, empty for one file
    QCheckBox* auto_fix_ = nullptr;
    PictureGroup* picture_group_ = nullptr;
    PriceRulesGroup* price_rules_group_ = nullptr;
};

}  // namespace corvena::ui
