/*
 * Builds the settings form and keeps it in step with the shared settings values. An edit in a
 * control runs store, which writes the whole form into the values; a change made elsewhere reaches
 * the observer, which queues show_values to fill the controls again. storing_ is set during both
 * directions so that neither sets off the other. unsaved_ marks edits that are in the values but
 * not yet in the options file, and the two offers to save go by it.
 */
#include "settings_page.h"

#include "settings/options_file.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "picture_group.h"
#include "price_rules_group.h"
#include "qt_text.h"

namespace corvena::ui {

namespace {

QLabel* heading(const QString& text) {
    auto* label = new QLabel(text);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QFrame* rule() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// Returns the widget in its own type, so that a control can be made, named and kept in one
// expression.
template <typename Widget>
Widget* named(Widget* widget, const char* name) {
    widget->setObjectName(QString::fromUtf8(name));
    return widget;
}

}  // namespace

// The order matters: connect_controls needs every control to exist, and show_values comes last so
// that the controls start from the stored values. Filling them does not count as an edit, since
// storing_ is set meanwhile.
SettingsPage::SettingsPage(Session& session, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent), session_(session), values_(session.settings()), dialogs_(dialogs) {
    auto* frame = new QGroupBox(QStringLiteral("宝贝采集设置"));
    auto* column = new QVBoxLayout(frame);
    add_description_pictures(column);
    add_picture_group(column, frame);
    add_item_data(column);
    add_price_rules_group(column, frame);
    add_replacements(column);
    QPushButton* save_button = add_generation(column);
    column->addStretch();
    place_scrolling(frame, save_button);
    connect_controls(save_button);
    show_values();
}

void SettingsPage::add_description_pictures(QVBoxLayout* column) {
    column->addWidget(heading(QStringLiteral("宝贝图片选项")));
    column->addWidget(rule());
    auto* pictures = new QHBoxLayout;
    download_ = named(new QCheckBox(QStringLiteral("下载描述图片")), "选择框6");
    taobao_only_ = named(new QCheckBox(QStringLiteral("只下载淘宝空间图片")), "选择框7");
    pictures->addWidget(download_);
    pictures->addWidget(taobao_only_);
    pictures->addWidget(new QLabel(QStringLiteral("（只有“下载描述图片”选择时才有效）")));
    pictures->addStretch();
    column->addLayout(pictures);
    auto* failure_row = new QHBoxLayout;
    failure_row->addWidget(new QLabel(QStringLiteral("描述图片下载失败处理方式：")));
    failure_ = named(new QComboBox, "组合框1");
    // The position in this list is what show_values sets and store reads back, so the entries must
    // keep the order that failure_list_index and failure_from_list_index count by.
    for (FailureHandling choice : failure_choices)
        failure_->addItem(qt_text(failure_entry_text(choice)));
    // Nothing is chosen until show_values sets the stored choice.
    failure_->setCurrentIndex(-1);
    failure_row->addWidget(failure_);
    failure_row->addWidget(new QLabel(QStringLiteral("（建议选择带删除的选项）")));
    failure_row->addStretch();
    column->addLayout(failure_row);
}

// Fitting, squares, watermark and banned words.
void SettingsPage::add_picture_group(QVBoxLayout* column, QGroupBox* frame) {
    column->addWidget(heading(QStringLiteral("图片")));
    column->addWidget(rule());
    picture_group_ = new PictureGroup(session_, dialogs_, frame);
    column->addWidget(picture_group_);
}

void SettingsPage::add_item_data(QVBoxLayout* column) {
    column->addWidget(heading(QStringLiteral("宝贝信息选项")));
    column->addWidget(rule());
    auto* price_row = new QHBoxLayout;
    price_row->addWidget(new QLabel(QStringLiteral("宝贝价格：")));
    price_adjust_ = named(new QCheckBox(QStringLiteral("价格调整")), "选择框1");
    // The texts given here and for the decimals and the stock last only until show_values puts the
    // stored ones in their place, at the end of the constructor.
    percent_ = named(new QLineEdit(QStringLiteral("100")), "编辑框4");
    decimals_ = named(new QLineEdit(QStringLiteral("0")), "编辑框6");
    for (QLineEdit* box : {percent_, decimals_})
        box->setFixedWidth(60);
    price_row->addWidget(price_adjust_);
    price_row->addWidget(percent_);
    price_row->addWidget(new QLabel(QStringLiteral("％ 保留小数位")));
    price_row->addWidget(decimals_);
    price_row->addStretch();
    column->addLayout(price_row);
    auto* stock_row = new QHBoxLayout;
    stock_row->addWidget(new QLabel(QStringLiteral("宝贝库存：")));
    stock_override_ = named(new QCheckBox(QStringLiteral("库存统一为")), "选择框2");
    stock_ = named(new QLineEdit(QStringLiteral("100")), "编辑框5");
    stock_->setFixedWidth(60);
    stock_row->addWidget(stock_override_);
    stock_row->addWidget(stock_);
    stock_row->addStretch();
    column->addLayout(stock_row);
}

// Price tiers, endings, the floor and the stock rules.
void SettingsPage::add_price_rules_group(QVBoxLayout* column, QGroupBox* frame) {
    column->addWidget(heading(QStringLiteral("价格规则")));
    column->addWidget(rule());
    price_rules_group_ = new PriceRulesGroup(frame);
    column->addWidget(price_rules_group_);
}

void SettingsPage::add_replacements(QVBoxLayout* column) {
    column->addWidget(heading(QStringLiteral("替换设置")));
    column->addWidget(rule());
    const char* const row_labels[3] = {"替换一：", "替换二：", "替换三："};
    const char* const find_names[3] = {"价格1", "价格2", "价格3"};
    const char* const replace_names[3] = {"价格11", "价格22", "价格33"};
    auto* replacements = new QHBoxLayout;
    auto* rows = new QVBoxLayout;
    // Row i is one pair: find_[i] and replace_[i] go to the same index of find_texts and
    // replace_texts in store. The count of 3 recurs there, in show_values and in the connections.
    for (int i = 0; i < 3; ++i) {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(QString::fromUtf8(row_labels[i])));
        find_[i] = named(new QLineEdit, find_names[i]);
        replace_[i] = named(new QLineEdit, replace_names[i]);
        row->addWidget(find_[i]);
        row->addWidget(new QLabel(QStringLiteral("-->")));
        row->addWidget(replace_[i]);
        rows->addLayout(row);
    }
    // The rows and the note share the width 3 to 2.
    replacements->addLayout(rows, 3);
    auto* note_box = new QGroupBox;
    auto* note_layout = new QVBoxLayout(note_box);
    auto* note =
        new QLabel(QStringLiteral("说明： 替换只是简单的替换，比如QQ、手机号等\r\n       "
                                  "替换的对象是 宝贝标题跟宝贝描述信息里面的内容"));
    note->setWordWrap(true);
    note_layout->addWidget(note);
    replacements->addWidget(note_box, 2);
    column->addLayout(replacements);
}

// Makes the save button but does not add it to the column: the caller must hand it to
// place_scrolling, which gives it a place outside the scrolling part.
QPushButton* SettingsPage::add_generation(QVBoxLayout* column) {
    column->addWidget(heading(QStringLiteral("生成选项")));
    column->addWidget(rule());
    auto* generation = new QHBoxLayout;
    // Radio buttons with the same parent exclude each other in Qt, and the layout gives both the
    // group box as parent, so no button group is needed.
    version4_ = named(new QRadioButton(QStringLiteral("生成淘宝助理4.X数据")), "单选框1");
    version5_ = named(new QRadioButton(QStringLiteral("生成淘宝助理5.X数据")), "单选框2");
    auto* save_button = new QPushButton(QStringLiteral("保存配置"));
    save_button->setObjectName(QStringLiteral("保存配置"));
    generation->addWidget(version4_);
    generation->addWidget(version5_);
    auto_fix_ = named(new QCheckBox(QStringLiteral("自动修正")), "自动修正");
    auto_fix_->setToolTip(
        QStringLiteral("导入前检查发现的问题中，能安全修正的直接在数据包里修正：标题截到 60 "
                       "字节，不间断空格写成空格，GBK 没有的字符去掉而不写成“?”"));
    generation->addWidget(auto_fix_);
    // A large package in parts that an import takes one by one.
    generation->addWidget(new QLabel(QStringLiteral("每个数据包最多")));
    split_ = named(new QLineEdit, "分包数量");
    split_->setMaximumWidth(80);
    split_->setToolTip(
        QStringLiteral("填写后数据包分成 名称-1.csv、名称-2.csv…，每个最多这么多个宝贝；"
                       "空着：一个文件"));
    generation->addWidget(split_);
    generation->addWidget(new QLabel(QStringLiteral("个宝贝")));
    generation->addStretch();
    column->addLayout(generation);
    return save_button;
}

void SettingsPage::place_scrolling(QGroupBox* frame, QPushButton* save_button) {
    // The page scrolls rather than growing the window past its first size.
    auto* scroll = new QScrollArea;
    // The form follows the width of the view; otherwise it would keep its own size when the window
    // is resized.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(frame);
    // 保存配置 stays in view below the scrolling part, whatever the size.
    auto* save_row = new QHBoxLayout;
    save_row->setContentsMargins(8, 4, 8, 4);
    save_row->addStretch();
    save_row->addWidget(save_button);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The scrolling part takes all the spare height, and the save row keeps to its own.
    outer->addWidget(scroll, 1);
    outer->addLayout(save_row);
}

void SettingsPage::connect_controls(QPushButton* save_button) {
    // "只下载淘宝空间图片" applies only to description pictures: it is
    // available exactly while "下载描述图片" is ticked (linked first, so that
    // storing the values sees it).
    connect(download_, &QCheckBox::toggled, taobao_only_, &QWidget::setEnabled);
    for (QCheckBox* box : {download_, taobao_only_, price_adjust_, stock_override_, auto_fix_})
        connect(box, &QCheckBox::toggled, this, [this] { store(); });
    for (QLineEdit* box : {percent_, decimals_, stock_, find_[0], find_[1], find_[2], replace_[0],
                           replace_[1], replace_[2], split_})
        connect(box, &QLineEdit::textChanged, this, [this] { store(); });
    connect(failure_, &QComboBox::currentIndexChanged, this, [this] { store(); });
    // One button of the pair is enough: choosing the other switches this one off, which also emits
    // toggled.
    connect(version4_, &QRadioButton::toggled, this, [this] { store(); });
    connect(save_button, &QPushButton::clicked, this, [this] { save(); });
    connect(picture_group_, &PictureGroup::changed, this, [this] { store(); });
    connect(price_rules_group_, &PriceRulesGroup::changed, this, [this] { store(); });
    // Values changed elsewhere (loading the options) show here.
    values_.set_observer([this](const CopySettings&) {
        // A change that store makes is skipped, because show_values would clear unsaved_ and the
        // edit would no longer be offered for saving. Other changes are queued, so the controls
        // are filled later from the event loop with the values as they are by then. Qt drops the
        // queued call if the page is gone.
        if (!storing_)
            QMetaObject::invokeMethod(
                this, [this] { show_values(); }, Qt::QueuedConnection);
    });
}

// The observer holds a pointer to this page, so it is removed before the page goes.
SettingsPage::~SettingsPage() {
    values_.set_observer(nullptr);
}

void SettingsPage::show_values() {
    const CopySettings s = values_.get();
    // The former state is put back at the end rather than false, so that a call made while
    // storing_ is already set does not lift the guard early.
    const bool was = storing_;
    storing_ = true;  // the controls' signals must not write back
    download_->setChecked(s.download_description);
    taobao_only_->setChecked(s.taobao_only);
    // Must follow the setChecked of download_, whose toggled signal also sets this state; the
    // stored flag has the last word.
    taobao_only_->setEnabled(s.taobao_only_enabled);
    failure_->setCurrentIndex(failure_list_index(s.failure));
    price_adjust_->setChecked(s.price_adjust);
    percent_->setText(qt_text(s.price_percent));
    decimals_->setText(qt_text(s.decimal_places));
    stock_override_->setChecked(s.stock_override);
    stock_->setText(qt_text(s.stock_value));
    for (int i = 0; i < 3; ++i) {
        find_[i]->setText(qt_text(s.find_texts[static_cast<std::size_t>(i)]));
        replace_[i]->setText(qt_text(s.replace_texts[static_cast<std::size_t>(i)]));
    }
    version4_->setChecked(s.layout == PackageLayout::v4);
    // Qt does not let the checked button of an exclusive pair be switched off directly, so when
    // the layout moves from v4 to v5 it is this line that clears version4_. A layout other than v4
    // shows as 5.X.
    version5_->setChecked(s.layout != PackageLayout::v4);
    auto_fix_->setChecked(s.auto_fix);
    // Zero, meaning no split, shows as an empty box; 500 shows as 500.
    split_->setText(s.package_split > 0 ? QString::number(s.package_split) : QString());
    picture_group_->show_values(s);
    price_rules_group_->show_values(s);
    storing_ = was;
    unsaved_ = false;  // the values as they were loaded
}

// Runs on each change, down to a single typed character, and writes every control, not just the
// one that changed. It returns at once while show_values fills the controls; otherwise the first
// control set would write the old contents of the rest over the values being shown.
void SettingsPage::store() {
    if (storing_) return;
    storing_ = true;
    // All fields go in through one update, so the observer is not given a form stored by halves.
    values_.update([this](CopySettings& s) {
        s.download_description = download_->isChecked();
        s.taobao_only = taobao_only_->isChecked();
        s.taobao_only_enabled = taobao_only_->isEnabled();
        s.failure = failure_from_list_index(failure_->currentIndex());
        s.price_adjust = price_adjust_->isChecked();
        s.price_percent = gbk_text(percent_->text());
        s.decimal_places = gbk_text(decimals_->text());
        s.stock_override = stock_override_->isChecked();
        s.stock_value = gbk_text(stock_->text());
        for (int i = 0; i < 3; ++i) {
            s.find_texts[static_cast<std::size_t>(i)] = gbk_text(find_[i]->text());
            s.replace_texts[static_cast<std::size_t>(i)] = gbk_text(replace_[i]->text());
        }
        s.layout = version4_->isChecked() ? PackageLayout::v4 : PackageLayout::v5;
        s.auto_fix = auto_fix_->isChecked();
        s.package_split = items_per_part(gbk_text(split_->text()));
        picture_group_->store_into(s);
        price_rules_group_->store_into(s);
    });
    storing_ = false;
    unsaved_ = true;
    // A new edit earns a new question, even if an earlier one was declined.
    asked_on_leaving_ = false;
}

// Stores the controls first, so what is saved is what the page shows. That store also sets
// unsaved_, and only a successful save clears it: after a failure the question comes again before
// exit. The outcome is shown in both cases.
void SettingsPage::save() {
    store();
    const SaveOutcome outcome = session_.save_options();
    if (outcome.saved) unsaved_ = false;
    dialogs_.message(this, qt_text(outcome.title), qt_text(outcome.message));
}

// A yes goes through save, with its own message. A no leaves the values in use and unsaved_ set.
void SettingsPage::ask_to_save() {
    if (dialogs_.ask(this, QStringLiteral("提示"),
                     QStringLiteral("配置已经修改，还没有保存。现在保存配置吗？\n\n"
                                    "选“否”，修改只用于这次运行，下次启动时不再有效。")))
        save();
}

// Asks once for each round of edits: after an edit and a no, leaving again is silent until
// something else is changed.
void SettingsPage::offer_to_save_on_leaving() {
    if (!unsaved_ || asked_on_leaving_) return;
    asked_on_leaving_ = true;
    ask_to_save();
}

// Pays no heed to asked_on_leaving_: this is the last chance to keep the edits, so an owner who
// said no on leaving the page is asked once more.
void SettingsPage::offer_to_save_before_exit() {
    if (unsaved_) ask_to_save();
}

}  // namespace corvena::ui
