#include "main_window.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTextBrowser>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

#include "artwork.h"
#include "collect_page.h"
#include "completion_window.h"
#include "corvena_version.h"
#include "navigation_bar.h"
#include "qt_text.h"
#include "remote_page.h"
#include "settings_page.h"
#include "util/file_io.h"

// The help pages live in a static library: their resources are registered
// by hand, outside any namespace.
static void load_help_pages() {
    Q_INIT_RESOURCE(ui);
}

namespace corvena::ui {

namespace {

const char introduction[] =
    "1、Corvena能批量复制淘宝上任何宝贝，让广大店主快速开店，每秒钟复制1-5个宝贝，快速稳定，"
    "让您把更多的时间放在如何发展店铺上。\r\n\r\n2、淘宝宝贝复制，完全傻瓜操作，使用极其简便："
    "地址栏中输入被下载宝贝或店铺或分类的地址，点击“添加到列表”便可以看到效果，点击“生成数据包”"
    "便可下载完整宝贝信息。\r\n\r\n3、可以复制任意淘宝店铺宝贝，数据准确。支持多种复制方式 1："
    "单个采集 2：按列表采集 3：按店铺采集。";

// What each navigation button shows: header picture, explanation, page,
// address label and collection mode (empty: not a collection page).
struct PageChoice {
    int picture;
    const char* explanation;
    int page;
    const char* address_label;
    CollectionMode mode;  // none: not a collection page
};
// Indexed by button number minus one; `page` is the position in pages_, so it depends on the order
// of the addWidget() calls in the constructor. Button 4 reads choices[3]: picture 4, page 1, shop
// mode. Three buttons share page 1 and differ only in texts and mode.
const PageChoice choices[6] = {
    {1, "", 0, "", CollectionMode::none},
    {2, "【单个模式】 就是指定采集一个点宝贝 输入该宝贝地址即可进行采集 可以添加多个", 1,
     "宝贝地址：", CollectionMode::single_item},
    {3, "【列表模式】 就是仅仅采集某个店铺的一个分类 输入分类的网页地址即可进行采集", 1,
     "列表地址：", CollectionMode::category},
    {4, "【店铺模式】 就是采集整个店铺的所有宝贝 只需输入店铺的首页地址即可进行采集", 1,
     "店铺地址：", CollectionMode::shop},
    {5, "可以对采集的一些信息进行设置", 2, "", CollectionMode::none},
    {6, "", 3, "", CollectionMode::none},
};

const char own_shop_explanation[] =
    "【我的店铺】 就是采集自己已授权店铺的宝贝 选择店铺即可采集 生成数据包时用店铺的授权读取宝贝";

// The window's first size, less where the screen is smaller: the free area
// less a title bar and the frame, which are not known before the window shows.
QSize first_size(const QScreen* screen) {
    const QSize wanted(703, 618);
    if (!screen) return wanted;
    return wanted.boundedTo(screen->availableGeometry().size() - QSize(16, 40));
}

}  // namespace

QString introduction_text() {
    return QString::fromUtf8(introduction).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

MainWindow::MainWindow(Session& session, Dialogs dialogs, QWidget* parent)
    : QMainWindow(parent), session_(session), dialogs_(std::move(dialogs)) {
    load_help_pages();
    // File dialogs open in the save path's folder until one has been used.
    *dialogs_.start_folder = [this] {
        const std::string path = session_.workspace().package.save_path();
        return path.empty() ? QString()
                            : QFileInfo(QString::fromStdString(native_path(path))).absolutePath();
    };
    setObjectName(QStringLiteral("主窗口"));
    setWindowTitle(QStringLiteral("Corvena V" CORVENA_CAPTION_VERSION));
    setWindowIcon(program_icon());

    auto* central = new QWidget;
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    header_ = new QLabel;
    header_->setObjectName(QStringLiteral("顶部图片"));
    header_->setFixedHeight(64);
    header_->setScaledContents(true);  // a wider window stretches the picture
    header_->setMinimumWidth(1);
    header_->setPixmap(header_picture(1));
    navigation_ = new NavigationBar(header_);
    navigation_->move(0, 3);
    column->addWidget(header_);

    auto* strip = new QLabel;
    strip->setObjectName(QStringLiteral("画板8"));
    strip->setFixedHeight(38);
    strip->setStyleSheet(
        QStringLiteral("#画板8 { background: #eef3f8; border-bottom: 1px solid #d5dde6; }"));
    explanation_ = new QLabel;
    explanation_->setObjectName(QStringLiteral("透明标签14"));
    explanation_->setStyleSheet(QStringLiteral("color: #35495e;"));
    explanation_->setMinimumWidth(1);
    auto* strip_row = new QHBoxLayout(strip);
    strip_row->setContentsMargins(12, 0, 12, 0);
    strip_row->addWidget(explanation_);
    column->addWidget(strip);

    // The pages take whatever height the window has beyond the header. Each
    // scrolls when the window is smaller than the page needs (a small screen
    // at 150 %), so that the window's least size is the header's and every
    // control stays in reach.
    pages_ = new QStackedWidget;
    pages_->setObjectName(QStringLiteral("高级选择夹1"));
    collect_ = new CollectPage(session_, dialogs_);
    settings_ = new SettingsPage(session_, dialogs_);
    for (QWidget* page : {make_start_page(), static_cast<QWidget*>(collect_),
                          static_cast<QWidget*>(settings_), make_help_page()}) {
        auto* scroll = new QScrollArea;
        scroll->setObjectName(page->objectName() + QStringLiteral("滚动"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidget(page);
        pages_->addWidget(scroll);
    }
    column->addWidget(pages_, 1);
    setCentralWidget(central);
    statusBar()->showMessage(QStringLiteral("版本号：V" CORVENA_VERSION));

    resize(first_size(screen()));
    connect(navigation_, &NavigationBar::chosen, this, [this](int n) { switch_page(n); });
    connect(&collect_->progress(), &ProgressRow::line_changed, this,
            [this](const QString& line) { set_tray_tip(line); });
    connect(collect_, &CollectPage::own_shop_mode_changed, this, [this](bool on) {
        // The mode's button is among the page choices; exit (7) shows no page.
        const int n = std::clamp(navigation_->selected(), 1, 6);
        const PageChoice& choice = choices[n - 1];
        explanation_->setText(QString::fromUtf8(on ? own_shop_explanation : choice.explanation));
        if (!on && choice.mode != CollectionMode::none)
            collect_->set_address_label(QString::fromUtf8(choice.address_label));
    });
    connect(collect_, &CollectPage::copy_completed, this,
            [this](const CopyReport& report) { show_completion(report); });
    set_tray_tip({});
}

MainWindow::~MainWindow() {
    *dialogs_.start_folder = nullptr;  // it reads this window's session
    if (tray_) tray_->hide();
}

QWidget* MainWindow::make_start_page() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("开始"));
    auto* intro = new QTextEdit;
    intro->setObjectName(QStringLiteral("编辑框7"));
    intro->setReadOnly(true);
    intro->setPlainText(introduction_text());
    auto* news = new QTextBrowser;
    news->setObjectName(QStringLiteral("超文本浏览框1"));
    news->setOpenExternalLinks(true);
    // The news page of the host settings when one is set, else the built-in one.
    news_ = new RemotePage(news, QUrl(QStringLiteral("qrc:/help/news.html")));
    news_->load(QString::fromStdString(session_.hosts().news_page));
    auto* guide = new QPushButton(QStringLiteral("使用说明"));
    guide->setObjectName(QStringLiteral("使用说明"));
    connect(guide, &QPushButton::clicked, this, [this] { open_help_page(); });
    auto* layout = new QVBoxLayout(page);
    // The stretch factors share the free height 2 to 3 between the introduction and the news.
    layout->addWidget(intro, 2);
    layout->addWidget(news, 3);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(guide);
    layout->addLayout(row);
    return page;
}

QWidget* MainWindow::make_help_page() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("帮助"));
    help_view_ = new QTextBrowser;
    help_view_->setObjectName(QStringLiteral("超文本浏览框2"));
    help_view_->setOpenExternalLinks(true);
    // The same address that "使用说明" opens: the help page of the host
    // settings when one is set, else the built-in help.
    help_ = new RemotePage(help_view_, QUrl(QStringLiteral("qrc:/help/index.html")));
    const QString home = QString::fromStdString(session_.hosts().help_page);
    help_->load(home);
    auto* toolbar = new QToolBar;
    // `home` is copied into the action, so this button keeps loading the address read when the
    // page was built, while open_help_page() reads the host settings again on each call.
    toolbar->addAction(QStringLiteral("主页"), help_view_, [this, home] { help_->load(home); });
    toolbar->addAction(QStringLiteral("后退"), help_view_, &QTextBrowser::backward);
    toolbar->addAction(QStringLiteral("前进"), help_view_, &QTextBrowser::forward);
    toolbar->addAction(QStringLiteral("刷新"), help_view_, &QTextBrowser::reload);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toolbar);
    layout->addWidget(help_view_);
    return page;
}

void MainWindow::switch_page(int n) {
    if (n == 7) {
        request_exit();
        return;
    }
    if (n < 1 || n > 6) return;
    const PageChoice& choice = choices[n - 1];
    if (pages_->currentIndex() == 2 && choice.page != 2) settings_->offer_to_save_on_leaving();
    header_->setPixmap(header_picture(choice.picture));
    explanation_->setText(QString::fromUtf8(choice.explanation));
    pages_->setCurrentIndex(choice.page);
    if (choice.mode != CollectionMode::none) {
        collect_->set_own_shop_mode(false);
        collect_->set_address_label(QString::fromUtf8(choice.address_label));
        // Going back to the mode already chosen keeps what the operator typed.
        Workspace& workspace = session_.workspace();
        if (workspace.collection_mode.load() != choice.mode) {
            workspace.collection_mode = choice.mode;
            collect_->set_placeholder_for_mode();
        }
    }
}

void MainWindow::request_exit() {
    settings_->offer_to_save_before_exit();
    if (dialogs_.confirm_exit(this, collect_->running_job_warning())) dialogs_.exit_program(0);
}

// Puts the caption first, so that the cut to 127 characters drops the end of the progress line.
// Line breaks become spaces: "A\nB" is shown as "caption - A B". The result is kept in tray_tip_
// even without an icon, for tray_tip() and for an icon made later.
void MainWindow::set_tray_tip(const QString& progress_line) {
    QString tip = windowTitle();
    if (!progress_line.isEmpty()) tip += QStringLiteral(" - ") + progress_line;
    tip.replace(QLatin1Char('\n'), QLatin1Char(' '));
    tray_tip_ = tip.left(127);  // the notification area's limit
    if (tray_) tray_->setToolTip(tray_tip_);
}

void MainWindow::show_completion(const CopyReport& report) {
    auto* window = new CompletionWindow(report, dialogs_, this);
    connect(window, &CompletionWindow::keep_failed_items, collect_,
            [this, rows = report.failed_rows, package = report.save_path] {
                collect_->keep_only_items(rows, package);
            });
    window->show();
    window->place_on_screen(tray_ && tray_->isVisible() ? tray_->geometry() : QRect());
}

// With an address that the desktop opens, nothing changes in the window. With an address that no
// handler takes, a message names it and the help page follows; with no address set, the help page
// is shown without a message.
void MainWindow::open_help_page() {
    const QString address = QString::fromStdString(session_.hosts().help_page);
    if (!address.isEmpty() && dialogs_.open_url(QUrl(address))) return;
    if (!address.isEmpty())
        dialogs_.message(
            this, QStringLiteral("提示"),
            QStringLiteral("没有找到打开网页的程序，使用说明显示在“使用帮助”页：") + address);
    // Going through the bar keeps the selected button and the page in step; when button 6 is
    // selected already, nothing happens.
    navigation_->click(6);  // the help page shows the same address
}

// Without a notification area tray_ stays null and closing the window asks to exit. Call it once:
// each call that passes the check makes another icon and menu.
void MainWindow::put_tray_icon() {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
    tray_ = new QSystemTrayIcon(program_icon(), this);
    tray_->setToolTip(tray_tip_);
    tray_menu_ = new QMenu(this);
    tray_menu_->setObjectName(QStringLiteral("系统菜单"));
    tray_menu_->addAction(QStringLiteral("退出程序"), this, [this] { request_exit(); });
    tray_->setContextMenu(tray_menu_);
    connect(tray_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason why) {
                if (why == QSystemTrayIcon::DoubleClick) restore_from_tray();
            });
    tray_->show();  // Qt puts the icon back itself when the notification area restarts
}

void MainWindow::restore_from_tray() {
    // Shows the window again whether it was hidden or minimised; raising and activating then bring
    // it in front of the others.
    showNormal();
    raise();
    activateWindow();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Refused in both cases, so Qt does not close the window itself; it is either hidden below or
    // the whole program ends.
    event->ignore();
    // Closing hides the window while a notification icon can bring it back;
    // without one the window would be lost, so closing asks to exit instead.
    if (tray_ && tray_->isVisible())
        hide();
    else
        request_exit();
}

}  // namespace corvena::ui
