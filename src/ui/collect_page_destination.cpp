/*
 * Runs one publish job or dry run at a time on a worker thread, while the widget's own state stays
 * on the window thread. start() makes its checks, resets the counters and launches the thread; the
 * thread publishes through the session and then posts finished() to the window's event queue,
 * which unlocks the choice and reports. In between, a timer reads the shared counters for the
 * progress row. stop() only raises a flag that the job is given, so a stopped job still ends
 * through finished().
 */
#include "collect_page_destination.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "engine/journal_owner.h"
#include "named_button.h"
#include "publish_completion.h"
#include "qt_text.h"
#include "util/file_io.h"

namespace corvena::ui {

namespace {

const char package_destination[] = "数据包";

}  // namespace

// Both wordings turn on ended: 3 of 10 in a running dry run reads "检查：已完成 3/10，已用 " plus the
// duration, and "检查结束：已完成 3/10，用时 " plus the duration at its end.
QString publish_progress_text(int done, int total, qint64 elapsed_ms, bool dry_run, bool ended) {
    QString text = dry_run ? QStringLiteral("检查") : QStringLiteral("发布到店铺");
    text += ended ? QStringLiteral("结束：") : QStringLiteral("：");
    text += QStringLiteral("已完成 %1/%2，").arg(done).arg(total);
    text += (ended ? QStringLiteral("用时 ") : QStringLiteral("已用 ")) + duration_text(elapsed_ms);
    return text;
}

PublishControls::PublishControls(Session& session, Dialogs& dialogs, Page page, QWidget* parent)
    : QWidget(parent), session_(session), dialogs_(dialogs), page_(std::move(page)) {
    // One row beside the save path, where a package would go: the side
    // column under 宝贝来源 is what keeps the list's height in a small window.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(QStringLiteral("去向：")));
    choice_ = new QComboBox;
    choice_->setObjectName(QStringLiteral("去向"));
    choice_->setToolTip(QStringLiteral(
        "数据包：生成数据包（CSV）；选一个已授权的店铺：把宝贝发布到这个店铺的仓库中"));
    choice_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    choice_->setMinimumContentsLength(8);
    // The entry's data is an empty string, and destination() returns the data rather than the
    // text, so an empty destination means the package throughout this class.
    choice_->addItem(QString::fromUtf8(package_destination), QString());
    row->addWidget(choice_);
    check_ = button(QStringLiteral("检查"), "检查");
    check_->setToolTip(
        QStringLiteral("只读取类目和发布规则，检查每个宝贝能否发布：不上传图片，不发布"));
    check_->setEnabled(false);
    row->addWidget(check_);
    connect(check_, &QPushButton::clicked, this, [this] { start(true); });
    // Connected after the package entry is added, so filling the box above emits no
    // destination_changed.
    connect(choice_, &QComboBox::currentIndexChanged, this, [this](int) {
        check_->setEnabled(!running_ && !destination().empty());
        emit destination_changed(!destination().empty());
    });
    timer_.setInterval(200);
    connect(&timer_, &QTimer::timeout, this, [this] { show_progress(false); });
}

PublishControls::~PublishControls() {
    // The flag goes up before the join, which would otherwise last as long as the whole job. The
    // join itself cannot be left out: the thread uses stop_ and counts_, and destroying a joinable
    // std::thread ends the program.
    stop_ = true;
    if (job_.joinable()) job_.join();
}

void PublishControls::reload(const std::vector<ShopRecord>& shops) {
    // Read before clear() discards the entries. With the box's signals blocked, the passing
    // selections of the refill reach no one; the price is that the slot's work has to be repeated
    // by hand at the end.
    const QVariant chosen = choice_->currentData();
    const QSignalBlocker quiet(choice_);
    choice_->clear();
    choice_->addItem(QString::fromUtf8(package_destination), QString());
    for (const ShopRecord& shop : shops)
        choice_->addItem(qt_text(shop.nick), qt_text(shop.nick));
    // A shop that is gone leaves the package chosen.
    const int at = chosen.toString().isEmpty() ? 0 : choice_->findData(chosen);
    choice_->setCurrentIndex(at < 0 ? 0 : at);
    check_->setEnabled(!running_ && !destination().empty());
    emit destination_changed(!destination().empty());
}

std::string PublishControls::destination() const {
    return gbk_text(choice_->currentData().toString());
}

// Every early return comes before the running state is touched, so a refused start leaves the
// buttons, counters and clock as they were.
void PublishControls::start(bool dry_run) {
    if (running_) return;
    const std::string target = destination();
    if (target.empty()) return;
    // A page that gave no copy_running function counts as having no copy job.
    if (page_.copy_running && page_.copy_running()) {
        dialogs_.message(this, QStringLiteral("提示"),
                         QStringLiteral("正在生成数据包，请等它结束后再发布。"));
        return;
    }
    if (session_.workspace().items.count() == 0) {
        dialogs_.message(this, QStringLiteral("提示"),
                         QStringLiteral("列表中还没有宝贝，请先把宝贝添加到列表，再发布。"));
        return;
    }
    Session::PublishRequest request;
    request.to_shop = target;
    request.from_shop = page_.source ? page_.source() : std::string();
    request.options.dry_run = dry_run;
    // The finished items of an unfinished job are not published again
    // unasked; another job's journal is the job's to refuse, with its name.
    const std::string journal = session_.workspace().package.package_folder() + ".journal";
    const JournalOwner owner = journal_owner(native_path(journal));
    // Both of these owners lead to the question, and a yes sets resume. With any other owner the
    // job starts with resume at its default.
    if (owner == JournalOwner::publish || owner == JournalOwner::empty) {
        request.options.resume = dialogs_.ask(
            this, QStringLiteral("提示"),
            QStringLiteral("继续上次未完成的任务？\n\n选“是”，上次已经完成的宝贝不再发布；"
                           "选“否”，任务不开始，断点文件留着：") +
                qt_text(journal));
        if (!request.options.resume) return;
    }
    // Assigning to a joinable std::thread ends the program, so the old one is joined first. The
    // wait is short: running_ is false only after finished() has run, and posting that call is the
    // thread's last act.
    if (job_.joinable()) job_.join();  // the last job's thread, past its end
    running_ = true;
    dry_run_ = dry_run;
    // Cleared only after the join, because the previous thread was given the same flag.
    stop_ = false;
    counts_ = std::make_unique<PublishProgress>();
    check_->setEnabled(false);
    choice_->setEnabled(false);
    clock_.start();
    show_progress(false);
    timer_.start();
    emit running_changed(true);
    // The request is captured by copy because the thread outlives this call. The flag and the
    // counters are passed as pointers into this object, which the destructor keeps alive until the
    // thread has ended.
    job_ = std::thread([this, request, dry_run] {
        const PublishReport report = session_.publish(request, &stop_, counts_.get());
        // finished() touches widgets, so it is queued to the window thread and takes its own copy
        // of the report.
        QMetaObject::invokeMethod(
            this, [this, report, dry_run] { finished(report, dry_run); }, Qt::QueuedConnection);
    });
}

void PublishControls::toggle_pause() {
    if (!running_) return;
    const std::optional<bool> paused = session_.toggle_publish_pause();
    if (!paused) return;  // the job is ending: its completion is on its way
    if (*paused)
        clock_.pause();
    else
        clock_.resume();
    emit paused_changed(*paused);
}

void PublishControls::stop() {
    // running_ stays true until finished() arrives, so the choice stays locked and start() refuses
    // a new job in the meantime.
    if (running_) stop_ = true;
}

QString PublishControls::running_job_warning() const {
    if (!running_) return {};
    return QStringLiteral(
        "正在发布宝贝到店铺：现在退出，发布会中断，已发布的宝贝记录在断点文件中。");
}

void PublishControls::show_progress(bool done) {
    if (!page_.progress) return;
    const int total = counts_->total.load();
    page_.progress->show_count(
        publish_progress_text(counts_->done.load(), total, clock_.elapsed_ms(), dry_run_, done),
        counts_->done.load(), total);
}

void PublishControls::finished(const PublishReport& report, bool dry_run) {
    timer_.stop();
    clock_.pause();
    // Cleared before running_changed is emitted, so that a slot asking running() gets the new
    // answer.
    running_ = false;
    choice_->setEnabled(true);
    check_->setEnabled(!destination().empty());
    emit running_changed(false);
    // A refused job ends here: it gets no completion window, and publish_completed is not emitted.
    if (!report.refusal.empty()) {
        if (page_.progress)
            page_.progress->show_text(dry_run ? QStringLiteral("没有检查")
                                              : QStringLiteral("没有发布"));
        dialogs_.message(this, QStringLiteral("提示"), qt_text(report.refusal));
        return;
    }
    // The timer's last line can be up to 200 ms old, so the final counts are shown once more with
    // the ended wording.
    show_progress(true);
    auto* completion = new PublishCompletion(report, dry_run, dialogs_, window());
    completion->show();
    completion->place_on_screen();
    emit publish_completed(report, dry_run);
}

}  // namespace corvena::ui
