/*
 * Edits the price and stock rules as texts, not as parsed values, so that a wrong entry can stay
 * visible while it is corrected. Each control writes its part of texts_ and calls edited(), which
 * reads the whole set with read_rules, marks the problem, refreshes the sample prices and emits
 * `changed`. While showing_ is set, control signals are ignored, so filling the controls does not
 * count as editing. store_into writes only after a real edit, which leaves untouched rules in the
 * settings as they were.
 */
#include "price_rules_group.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QVBoxLayout>
#include <array>

#include "named_button.h"
#include "qt_text.h"

namespace corvena::ui {

namespace {

constexpr const char* sample_prices[3] = {"9.5", "88", "350"};
// Paired by index with price_endings when the combo is filled, so both lists must keep the same
// order.
constexpr const char* ending_captions[5] = {"不变", "尾数 .9", "尾数 .99", "尾数 9.9", "整元"};
// The keys a RuleProblem is matched against. Each needs a label made by problem_label in the
// constructor, because show_problem looks it up with at(), which fails on an unknown key.
constexpr const char* problem_keys[7] = {"tiers", "ending", "floor",          "apply_to_skus",
                                         "cap",   "fixed",  "drop_empty_skus"};

template <typename Widget>
Widget* named(Widget* widget, const char* name) {
    widget->setObjectName(QString::fromUtf8(name));
    return widget;
}

QLineEdit* short_box(const char* name) {
    auto* box = named(new QLineEdit, name);
    box->setFixedWidth(80);
    return box;
}

// A tier's piece "LOW-HIGH:xFACTOR+AMOUNT" in its four cells; a piece that is
// not of that form goes whole into the first, where the owner sees it.
std::array<std::string, 4> tier_cells(const std::string& piece) {
    // "0-50:x1.5+3" gives "0", "50", "1.5" and "3"; "100-:x2" gives "100", an empty upper end, "2"
    // and no amount.
    const std::size_t colon = piece.find(':');
    const std::size_t dash = piece.find('-');
    // The dash has to stand before the colon to separate the two ends of the range; one found only
    // in the rule part does not make a range.
    if (colon == std::string::npos || dash == std::string::npos || dash > colon)
        return {piece, "", "", ""};
    std::string rule = trim_text(std::string_view(piece).substr(colon + 1));
    // The x is optional here, but tiers_of_table writes it back: "0-50:2" becomes "0-50:x2" once
    // the table is edited.
    if (!rule.empty() && (rule[0] == 'x' || rule[0] == 'X')) rule.erase(0, 1);
    // Without a plus the position is npos, and substr(0, npos) then takes the whole rule as the
    // factor.
    const std::size_t plus = rule.find('+');
    return {trim_text(std::string_view(piece).substr(0, dash)),
            trim_text(std::string_view(piece).substr(dash + 1, colon - dash - 1)),
            trim_text(std::string_view(rule).substr(0, plus)),
            plus == std::string::npos ? std::string()
                                      : trim_text(std::string_view(rule).substr(plus + 1))};
}

}  // namespace

PriceRulesGroup::PriceRulesGroup(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Creates the red line under a section for one problem key, hidden until show_problem has a
    // text for it, and registers it in problems_.
    auto problem_label = [this](const char* key) {
        auto* label = named(new QLabel, (std::string("规则错误_") + key).c_str());
        label->setStyleSheet(QStringLiteral("color: #c00000;"));
        label->setWordWrap(true);
        label->hide();
        problems_[key] = label;
        return label;
    };

    auto* top = new QHBoxLayout;
    price_on_ =
        named(new QCheckBox(QStringLiteral("按价格区间定价（代替“价格调整”）")), "启用价格规则");
    apply_to_skus_ = named(new QCheckBox(QStringLiteral("SKU 价格也按规则")), "SKU价格按规则");
    top->addWidget(price_on_);
    top->addWidget(apply_to_skus_);
    top->addStretch();
    column->addLayout(top);

    auto* table_row = new QHBoxLayout;
    tiers_ = named(new QTableWidget(0, 4), "价格区间");
    tiers_->setHorizontalHeaderLabels({QStringLiteral("原价从"), QStringLiteral("到（空为以上）"),
                                       QStringLiteral("倍数"), QStringLiteral("加价")});
    tiers_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    tiers_->verticalHeader()->hide();
    tiers_->setMaximumHeight(130);
    table_row->addWidget(tiers_, 1);
    auto* buttons = new QVBoxLayout;
    QPushButton* add = button(QStringLiteral("添加区间"), "添加区间");
    QPushButton* remove = button(QStringLiteral("删除区间"), "删除区间");
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch();
    table_row->addLayout(buttons);
    column->addLayout(table_row);
    column->addWidget(problem_label("tiers"));

    auto* ending_row = new QHBoxLayout;
    ending_ = named(new QComboBox, "价格尾数");
    // The caption is only what the owner sees; the item's data carries the ending's file value,
    // which is what goes into texts_ and what show_values searches for.
    for (int i = 0; i < 5; ++i)
        ending_->addItem(QString::fromUtf8(ending_captions[i]),
                         QString::fromStdString(ending_file_value(price_endings[i])));
    floor_ = short_box("最低价");
    ending_row->addWidget(new QLabel(QStringLiteral("价格尾数：")));
    ending_row->addWidget(ending_);
    ending_row->addWidget(new QLabel(QStringLiteral("最低价：")));
    ending_row->addWidget(floor_);
    ending_row->addStretch();
    column->addLayout(ending_row);
    for (const char* key : {"ending", "floor", "apply_to_skus"})
        column->addWidget(problem_label(key));

    auto* stock_row = new QHBoxLayout;
    stock_on_ =
        named(new QCheckBox(QStringLiteral("库存规则（代替“库存统一为”）")), "启用库存规则");
    cap_ = short_box("库存上限");
    fixed_ = short_box("库存固定");
    drop_empty_ = named(new QCheckBox(QStringLiteral("去掉无货的 SKU")), "去掉无货SKU");
    stock_row->addWidget(stock_on_);
    stock_row->addWidget(new QLabel(QStringLiteral("每个 SKU 最多：")));
    stock_row->addWidget(cap_);
    stock_row->addWidget(new QLabel(QStringLiteral("统一为：")));
    stock_row->addWidget(fixed_);
    stock_row->addWidget(drop_empty_);
    stock_row->addStretch();
    column->addLayout(stock_row);
    for (const char* key : {"cap", "fixed", "drop_empty_skus"})
        column->addWidget(problem_label(key));

    preview_ = named(new QLabel, "价格预览");
    column->addWidget(preview_);

    // These helpers take a pointer to the RuleTexts member a control writes. The connected lambda
    // copies that pointer, so it stays valid after the constructor and its helpers are gone.
    auto on_flag = [this](QCheckBox* box, std::string RuleTexts::*text) {
        connect(box, &QCheckBox::toggled, this, [this, text](bool on) {
            if (showing_) return;
            texts_.*text = gbk(on ? "真" : "假");
            edited();
        });
    };
    on_flag(apply_to_skus_, &RuleTexts::apply_to_skus);
    on_flag(drop_empty_, &RuleTexts::drop_empty_skus);
    // The section switches are plain bools in RuleTexts, unlike the flags above, which are kept as
    // the words 真 and 假.
    auto on_section = [this](QCheckBox* box, bool RuleTexts::*section) {
        connect(box, &QCheckBox::toggled, this, [this, section](bool on) {
            if (showing_) return;
            texts_.*section = on;
            edited();
        });
    };
    on_section(price_on_, &RuleTexts::price_section);
    on_section(stock_on_, &RuleTexts::stock_section);
    auto on_text = [this](QLineEdit* box, std::string RuleTexts::*text) {
        connect(box, &QLineEdit::textChanged, this, [this, text](const QString& value) {
            if (showing_) return;
            // The text is stored even when it is no valid number; read_rules judges it in
            // edited(), and the problem line tells the owner.
            texts_.*text = gbk_text(value.trimmed());
            edited();
        });
    };
    on_text(floor_, &RuleTexts::floor);
    on_text(cap_, &RuleTexts::cap);
    on_text(fixed_, &RuleTexts::fixed);
    connect(ending_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Index -1 means that no item is selected, as when the stored ending matches none of them;
        // the stored text is then left as it is.
        if (showing_ || index < 0) return;
        texts_.ending = ending_->itemData(index).toString().toStdString();
        edited();
    });
    connect(tiers_, &QTableWidget::itemChanged, this, [this] {
        if (showing_) return;
        // The tiers are one text, so a change in a single cell rebuilds it from the whole table.
        texts_.tiers = tiers_of_table();
        edited();
    });
    connect(add, &QPushButton::clicked, this, [this] {
        // Setting the new cells fires itemChanged for each of them. The earlier value is put back
        // instead of a plain false, so that an outer fill in progress would stay guarded.
        const bool was = showing_;
        showing_ = true;  // an empty row changes no rule
        const int row = tiers_->rowCount();
        tiers_->insertRow(row);
        for (int c = 0; c < 4; ++c)
            tiers_->setItem(row, c, new QTableWidgetItem);
        showing_ = was;
        tiers_->setCurrentCell(row, 0);
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        // With no current row the last one is removed; in an empty table that gives -1 and nothing
        // happens.
        const int row = tiers_->currentRow() >= 0 ? tiers_->currentRow() : tiers_->rowCount() - 1;
        if (row < 0) return;
        tiers_->removeRow(row);
        // Removing a row does not fire itemChanged, so the text is rebuilt here by hand.
        texts_.tiers = tiers_of_table();
        edited();
    });
}

// Takes over the settings' rules without emitting `changed`. Clearing edited_ makes store_into
// leave the rules alone until the owner next edits one, and showing_ must stay set until every
// control is filled.
void PriceRulesGroup::show_values(const CopySettings& settings) {
    showing_ = true;
    edited_ = false;
    texts_ = settings.rule_texts;
    price_on_->setChecked(texts_.price_section);
    stock_on_->setChecked(texts_.stock_section);
    show_tiers(texts_.tiers);
    // An empty ending selects the first item. One that matches no item gives -1 and shows an empty
    // combo, while texts_ keeps the original wording.
    ending_->setCurrentIndex(texts_.ending.empty() ? 0 : ending_->findData(qt_text(texts_.ending)));
    floor_->setText(qt_text(texts_.floor));
    // The two flags have opposite defaults: this one is on unless the text says 假, while
    // drop_empty_skus is off unless it says 真. An empty text therefore shows the first as checked
    // and the second as unchecked.
    apply_to_skus_->setChecked(texts_.apply_to_skus != gbk("假"));
    cap_->setText(qt_text(texts_.cap));
    fixed_->setText(qt_text(texts_.fixed));
    drop_empty_->setChecked(texts_.drop_empty_skus == gbk("真"));
    show_problem(settings.rules_problem);
    update_preview(read_rules(texts_));
    showing_ = false;
}

void PriceRulesGroup::store_into(CopySettings& settings) const {
    // edited_ is not reset here, so later calls write the texts again until show_values loads new
    // ones.
    if (edited_) set_rules(settings, texts_);
}

void PriceRulesGroup::edited() {
    edited_ = true;
    const ReadRules read = read_rules(texts_);
    show_problem(read.problem);
    update_preview(read);
    // Emitted last, when edited_ and texts_ are already up to date, because a listener may call
    // store_into at once.
    emit changed();
}

// Call only with showing_ set. The argument is texts_.tiers itself, and setItem fires itemChanged,
// whose handler would otherwise overwrite that string from a half-filled table while this loop is
// still reading it.
void PriceRulesGroup::show_tiers(const std::string& tiers) {
    tiers_->setRowCount(0);
    std::size_t start = 0;
    while (start <= tiers.size()) {
        // Without a further semicolon, min() turns npos into the text's length, so the last piece
        // runs to the end and `start` then passes the size and ends the loop. In
        // "0-50:x1.5;50-:x1.2", 18 characters long, the pieces end at 9 and 18 and `start` goes
        // from 0 to 10 to 19.
        const std::size_t end = std::min(tiers.find(';', start), tiers.size());
        const std::string piece = trim_text(std::string_view(tiers).substr(start, end - start));
        start = end + 1;
        // Covers an empty text, which still makes one pass, and a doubled or trailing semicolon.
        if (piece.empty()) continue;
        const int row = tiers_->rowCount();
        tiers_->insertRow(row);
        const std::array<std::string, 4> cells = tier_cells(piece);
        for (int c = 0; c < 4; ++c)
            tiers_->setItem(row, c,
                            new QTableWidgetItem(qt_text(cells[static_cast<std::size_t>(c)])));
    }
}

// The reverse of show_tiers: rows "0, 50, 1.5, 3" and "50, empty, 1.2, empty" become
// "0-50:x1.5+3;50-:x1.2". A row with only 10 in its first cell is written as "10-:x", so that
// read_rules gets to judge unfinished rows as well.
std::string PriceRulesGroup::tiers_of_table() const {
    std::string text;
    for (int row = 0; row < tiers_->rowCount(); ++row) {
        std::string cells[4];
        for (int c = 0; c < 4; ++c)
            if (const QTableWidgetItem* item = tiers_->item(row, c))
                cells[c] = gbk_text(item->text().trimmed());
        if ((cells[0] + cells[1] + cells[2] + cells[3]).empty())
            continue;  // a row not filled in yet
        // The separator depends on the text so far, not on the row number, so skipped rows leave
        // no stray semicolon.
        if (!text.empty()) text += ";";
        text += cells[0] + "-" + cells[1] + ":x" + cells[2];
        if (!cells[3].empty()) text += "+" + cells[3];
    }
    return text;
}

void PriceRulesGroup::show_problem(const std::optional<RuleProblem>& problem) {
    // Every label is set on each call, so the line of an earlier problem disappears when the
    // problem moves or is solved. At most one shows, and an empty `problem` hides them all.
    for (const char* key : problem_keys) {
        QLabel* label = problems_.at(key);
        const bool here = problem && problem->key == key;
        label->setText(here ? qt_text(rule_problem_text(*problem)) : QString());
        label->setVisible(here);
    }
}

void PriceRulesGroup::update_preview(const ReadRules& read) {
    QString text = QStringLiteral("预览：");
    // The order matters: a problem is reported before the absence of price rules, and read.price
    // is dereferenced only once both cases are ruled out.
    if (read.problem)
        text += QStringLiteral("规则有误，先改正上面标红的设置");
    else if (!read.price)
        text += QStringLiteral("未启用，价格按“价格调整”计算");
    else
        for (const char* price : sample_prices)
            text += QString::fromUtf8(price) + QStringLiteral(" → ") +
                    qt_text(price_through_rules(*read.price, price)) + QStringLiteral("    ");
    // Trimming takes off the spacing that the loop adds after the last sample price.
    preview_->setText(text.trimmed());
}

}  // namespace corvena::ui
