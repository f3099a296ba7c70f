// The settings page's "图片" group: fitting, white squares, the watermark
// (chosen with a file dialog, shown on a sample picture through the imaging
// room) and the banned-words list the pre-import check looks for.
#pragma once

#include <QWidget>
#include <memory>

#include "dialogs.h"
#include "imaging/compose.h"
#include "session/session.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QDoubleSpinBox;
class QSpinBox;

namespace corvena::ui {

class PictureGroup : public QWidget {
    Q_OBJECT

  public:
    PictureGroup(Session& session, Dialogs& dialogs, QWidget* parent = nullptr);

    // The values as they are now; the page calls it with its own.
    void show_values(const CopySettings& settings);
    // The controls into the settings.
    void store_into(CopySettings& settings) const;
    // The preview: a sample picture with the mark as the settings place it.
    const QLabel* preview() const { return preview_; }

  signals:
    void changed();

  private:
    void choose_watermark();
    void save_banned_words();
    void update_preview();

    Session& session_;
    Dialogs& dialogs_;
    QCheckBox* fit_ = nullptr;
    QDoubleSpinBox* max_bytes_ = nullptr;  // in MB
    long long shown_bytes_ = 0;            // the byte limit the box was given
    QCheckBox* square_ = nullptr;
    QLineEdit* watermark_ = nullptr;
    QComboBox* place_ = nullptr;
    QSpinBox* opacity_ = nullptr;
    QSpinBox* scale_ = nullptr;
    QLabel* preview_ = nullptr;
    QCheckBox* remove_banned_ = nullptr;
    QPlainTextEdit* banned_words_ = nullptr;
    // The decoded mark of the file last shown, read again when the file changes.
    QString mark_file_;
    std::shared_ptr<Raster> mark_;
};

}  // namespace corvena::ui
