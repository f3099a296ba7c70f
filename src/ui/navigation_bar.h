// The navigation bar: seven buttons drawn by the program, each an icon above
// a caption, exactly one selected. Choosing another button reports it; a
// click on the selected one does nothing.
#pragma once

#include <QStringList>
#include <QWidget>

namespace corvena::ui {

class NavigationBar : public QWidget {
    Q_OBJECT

  public:
    static constexpr int button_count = 7;
    static constexpr int button_width = 65;
    static constexpr int button_height = 58;

    explicit NavigationBar(QWidget* parent = nullptr);

    int selected() const { return selected_; }
    // Button n (1 to 7) starts at x = (n - 1) × 65 + n × 5.
    static QRect button_rect(int n);
    // What a mouse click on button n does.
    void click(int n);

  signals:
    void chosen(int n);

  protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent*) override;

  private:
    int button_at(const QPoint& point) const;

    QStringList captions_;
    int selected_ = 1;
    int hovered_ = 0;
    int pressed_ = 0;
};

}  // namespace corvena::ui
