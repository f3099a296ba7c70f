/*
 * Holds the controls for picture fitting, white squares, the watermark and banned words, and
 * carries their values between the widgets and CopySettings. show_values fills the controls and
 * store_into reads them back. An edit of a setting emits `changed`, which also redraws the preview
 * from the controls as they stand. The banned words take another way: they come from the session
 * when the group is built and go back only through their own save button, so neither show_values
 * nor store_into touches them.
 */
#include "picture_group.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <cmath>

#include "imaging/compose.h"
#include "imaging/decoders.h"
#include "qt_text.h"
#include "settings/banned_words.h"
#include "util/file_io.h"

namespace corvena::ui {

namespace {

// Side of the square preview label in pixels, and also the sample picture's width.
constexpr int preview_side = 160;

// Returns the widget with its own type, so that a control can be created, named and assigned in
// one expression.
template <typename Widget>
Widget* named(Widget* widget, const char* name) {
    widget->setObjectName(QString::fromUtf8(name));
    return widget;
}

QSpinBox* spin(int low, int high, const char* name) {
    auto* box = named(new QSpinBox, name);
    box->setRange(low, high);
    return box;
}

// The sample the preview marks: a soft gradient, as a product photo's
// background often is, wider than high, so that squaring shows its white
// padding above and below.
constexpr int sample_height = preview_side * 5 / 8;
Raster sample_picture() {
    Raster sample(preview_side, sample_height, 3);
    for (int y = 0; y < sample_height; ++y)
        for (int x = 0; x < preview_side; ++x) {
            std::uint8_t* p = sample.row(y) + static_cast<std::size_t>(x) * 3;
            // Red climbs from 170 at the left to 229 at the right (159 * 60 / 160 is 59), green
            // from 160 at the top to 219 at the bottom, so the sums stay within a byte.
            p[0] = static_cast<std::uint8_t>(170 + x * 60 / preview_side);
            p[1] = static_cast<std::uint8_t>(160 + y * 60 / sample_height);
            p[2] = 200;
        }
    return sample;
}

constexpr double bytes_per_mb = 1024.0 * 1024.0;

// A byte limit as the MB box shows it: two decimals.
double shown_mb(long long bytes) {
    // 500,000 bytes are 0.4768 MB and show as 0.48. The rounding loses bytes, which is why
    // store_into does not simply multiply back.
    return std::round(static_cast<double>(bytes) / bytes_per_mb * 100.0) / 100.0;
}

}  // namespace

PictureGroup::PictureGroup(Session& session, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent), session_(session), dialogs_(dialogs) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);

    fit_ = named(new QCheckBox(QStringLiteral("图片适配平台要求（JPEG/PNG/GIF）")), "图片适配");
    fit_->setToolTip(
        QStringLiteral("平台不收的格式转成 JPEG（透明的转成 PNG），超过大小上限的"
                       "逐步降低质量、缩小尺寸；平台收的图片原样保存"));
    // Shown in MB; the options keep bytes (store_into keeps a value read
    // from them exactly while the box still shows it).
    max_bytes_ = named(new QDoubleSpinBox, "图片大小上限");
    max_bytes_->setDecimals(2);
    max_bytes_->setRange(0.01, 1024.0);
    max_bytes_->setSingleStep(0.5);
    max_bytes_->setSuffix(QStringLiteral(" MB"));
    square_ = named(new QCheckBox(QStringLiteral("主图补白成正方形")), "主图正方形");
    auto* fit_row = new QHBoxLayout;
    fit_row->addWidget(fit_);
    fit_row->addWidget(new QLabel(QStringLiteral("大小上限：")));
    fit_row->addWidget(max_bytes_);
    fit_row->addWidget(square_);
    fit_row->addStretch();
    grid->addLayout(fit_row, 0, 0, 1, 2);

    watermark_ = named(new QLineEdit, "水印图片");
    watermark_->setPlaceholderText(QStringLiteral("不加水印"));
    auto* choose = named(new QPushButton(QStringLiteral("选择水印...")), "选择水印");
    auto* clear = named(new QPushButton(QStringLiteral("不加水印")), "不加水印");
    place_ = named(new QComboBox, "水印位置");
    // The list follows mark_places, so an item's index is also its index in that array.
    // show_values and update_preview convert between index and enum value directly, so the array
    // must keep the order of the enum's numbers.
    for (const MarkPlace place : mark_places)
        place_->addItem(qt_text(mark_place_text(place)));
    opacity_ = spin(0, 100, "水印不透明度");
    opacity_->setSuffix(QStringLiteral(" %"));
    scale_ = spin(1, 100, "水印宽度");
    scale_->setSuffix(QStringLiteral(" %"));
    auto* mark_rows = new QVBoxLayout;
    auto* file_row = new QHBoxLayout;
    file_row->addWidget(new QLabel(QStringLiteral("主图水印（PNG）：")));
    file_row->addWidget(watermark_, 1);
    file_row->addWidget(choose);
    file_row->addWidget(clear);
    mark_rows->addLayout(file_row);
    auto* look_row = new QHBoxLayout;
    look_row->addWidget(new QLabel(QStringLiteral("位置：")));
    look_row->addWidget(place_);
    look_row->addWidget(new QLabel(QStringLiteral("不透明度：")));
    look_row->addWidget(opacity_);
    look_row->addWidget(new QLabel(QStringLiteral("宽度占图片：")));
    look_row->addWidget(scale_);
    look_row->addStretch();
    mark_rows->addLayout(look_row);

    remove_banned_ =
        named(new QCheckBox(QStringLiteral("导入前检查删去标题里的违禁词")), "删去违禁词");
    banned_words_ = named(new QPlainTextEdit, "违禁词");
    banned_words_->setPlaceholderText(
        QStringLiteral("自己的违禁词，每行一个（内置的广告法用语不用写）"));
    banned_words_->setMaximumHeight(70);
    auto* save_words = named(new QPushButton(QStringLiteral("保存违禁词")), "保存违禁词");
    mark_rows->addWidget(remove_banned_);
    auto* words_row = new QHBoxLayout;
    words_row->addWidget(banned_words_, 1);
    words_row->addWidget(save_words, 0, Qt::AlignTop);
    mark_rows->addLayout(words_row);
    grid->addLayout(mark_rows, 1, 0);

    preview_ = named(new QLabel, "水印预览");
    preview_->setFixedSize(preview_side, preview_side);
    preview_->setFrameShape(QFrame::StyledPanel);
    preview_->setAlignment(Qt::AlignCenter);
    grid->addWidget(preview_, 1, 1);

    // The connections come after the ranges and the combo's items, because setting those emits
    // change signals too: a range starting at 1 moves the spin box from 0, and the first item
    // moves the combo from -1 to 0.
    for (QCheckBox* box : {fit_, square_, remove_banned_})
        connect(box, &QCheckBox::toggled, this, &PictureGroup::changed);
    for (QSpinBox* box : {opacity_, scale_})
        connect(box, &QSpinBox::valueChanged, this, &PictureGroup::changed);
    connect(max_bytes_, &QDoubleSpinBox::valueChanged, this, &PictureGroup::changed);
    connect(place_, &QComboBox::currentIndexChanged, this, &PictureGroup::changed);
    connect(watermark_, &QLineEdit::textChanged, this, &PictureGroup::changed);
    // The preview hangs on the group's own signal, so blocking this object's signals silences it
    // as well. Being connected first, it is redrawn before a directly connected listener outside
    // hears of the change.
    connect(this, &PictureGroup::changed, this, &PictureGroup::update_preview);
    connect(choose, &QPushButton::clicked, this, &PictureGroup::choose_watermark);
    // Clearing the box runs through textChanged like typing does, so the preview drops the mark
    // without further code.
    connect(clear, &QPushButton::clicked, watermark_, &QLineEdit::clear);
    // The words box itself is not connected to `changed`: typed words are kept only when this
    // button is pressed.
    connect(save_words, &QPushButton::clicked, this, &PictureGroup::save_banned_words);

    QStringList words;
    for (const std::string& word : session_.owner_banned_words())
        words << qt_text(word);
    banned_words_->setPlainText(words.join(QLatin1Char('\n')));
}

void PictureGroup::show_values(const CopySettings& settings) {
    const PictureSettings& s = settings.pictures;
    const QSignalBlocker block(this);  // `changed` would store the half-shown values
    fit_->setChecked(s.fit);
    // Kept together with the box's value: store_into compares the box with this number to tell an
    // edited limit from one merely shown.
    shown_bytes_ = s.max_bytes;
    max_bytes_->setValue(shown_mb(shown_bytes_));
    square_->setChecked(s.square);
    watermark_->setText(qt_text(s.watermark));
    // The enum's number is used as the list index, see the filling of the combo in the
    // constructor.
    place_->setCurrentIndex(static_cast<int>(s.watermark_place));
    opacity_->setValue(s.watermark_opacity);
    scale_->setValue(s.watermark_scale);
    remove_banned_->setChecked(settings.remove_banned);
    // The controls did send their signals above, but the blocked `changed` never reached the
    // preview, so it is drawn once here from the complete set of values.
    update_preview();
}

void PictureGroup::store_into(CopySettings& settings) const {
    PictureSettings& s = settings.pictures;
    s.fit = fit_->isChecked();
    // An unedited box gives back the exact bytes. With a limit of 500,000 the box shows 0.48, and
    // converting that would store 503,316 instead. The tolerance only absorbs floating-point
    // error; it is well below the box's smallest step of 0.01.
    s.max_bytes = std::abs(max_bytes_->value() - shown_mb(shown_bytes_)) < 0.001
                      ? shown_bytes_
                      : std::llround(max_bytes_->value() * bytes_per_mb);
    s.square = square_->isChecked();
    s.watermark = gbk_text(watermark_->text());
    // A combo without a selection has index -1; the clamp turns that into the first place instead
    // of reading before the array.
    s.watermark_place = mark_places[std::clamp(place_->currentIndex(), 0, 4)];
    s.watermark_opacity = opacity_->value();
    s.watermark_scale = scale_->value();
    settings.remove_banned = remove_banned_->isChecked();
}

void PictureGroup::choose_watermark() {
    const QString file =
        dialogs_.choose_file(this, false, QStringLiteral("PNG 图片(*.png)"), QStringLiteral("png"));
    // An empty answer leaves the present watermark alone. Setting the text is enough to store and
    // preview a new one, since textChanged leads to both.
    if (!file.isEmpty()) watermark_->setText(file);
}

void PictureGroup::save_banned_words() {
    std::vector<std::string> words;
    for (const QString& line : banned_words_->toPlainText().split(QLatin1Char('\n'))) {
        const QString word = line.trimmed();
        // Blank lines are skipped, so an emptied box saves an empty list. Repeated words are
        // passed on as typed, and the box is not rewritten.
        if (!word.isEmpty()) words.push_back(gbk_text(word));
    }
    // `saved` lives through both branches, so the failure message can read the cause; error() is
    // asked for only when saving failed.
    if (const FileResult saved = session_.save_banned_words(words))
        dialogs_.message(this, QStringLiteral("提示"), QStringLiteral("违禁词已经保存！"));
    else
        dialogs_.message(
            this, QStringLiteral("提示"),
            QStringLiteral("违禁词没有保存：无法写入 ") +
                QString::fromStdString(banned_words_file(session_.program_directory())) +
                qt_text(saved.error().bracketed_cause()));
}

void PictureGroup::update_preview() {
    const QString file = watermark_->text();
    // The decoded mark is reused while the path stays the same, so moving the opacity or width
    // does not read the file again. A failed read is remembered too and is tried again only when
    // the text changes.
    if (file != mark_file_) {
        mark_file_ = file;
        mark_.reset();
        std::string bytes;
        auto mark = std::make_shared<Raster>();
        // Decoding goes into a local raster that becomes mark_ only on success. A null mark_
        // therefore means that no file is named or that it could not be read, never a half-decoded
        // picture.
        if (!file.isEmpty() && read_whole_file(file.toStdString(), bytes) &&
            decode_picture(bytes, 50'000'000, *mark) == PictureFault::none)
            mark_ = std::move(mark);
    }
    Raster sample = sample_picture();
    // Squaring comes before marking, so the mark's place and width refer to the padded picture and
    // the mark may lie on the white.
    if (square_->isChecked()) sample = squared_on_white(sample, 1u << 20);
    if (mark_) {
        Watermark watermark;
        watermark.mark = *mark_;
        watermark.place = static_cast<WatermarkPlace>(std::clamp(place_->currentIndex(), 0, 4));
        watermark.opacity = opacity_->value();
        watermark.scale_percent = scale_->value();
        apply_watermark(sample, watermark);
    }
    // This QImage only borrows the sample's pixels. The stride is given because Qt would otherwise
    // assume rows padded to four bytes, and copy() below gives the pixmap's source its own memory
    // before `sample` goes away.
    const QImage image(sample.pixels.data(), sample.width, sample.height,
                       static_cast<qsizetype>(sample.stride()), QImage::Format_RGB888);
    preview_->setPixmap(QPixmap::fromImage(image.copy()));
    // A missing mark is worth a warning only when a file is named; an empty box just means no
    // watermark.
    preview_->setToolTip(mark_ || file.isEmpty() ? QString() : QStringLiteral("水印图片无法读取"));
}

}  // namespace corvena::ui
