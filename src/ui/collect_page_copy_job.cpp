// The collect page's copy job: the save path row (with the 去向 beside it),
// the start, pause and stop buttons, the checks before a job starts, the
// unfinished job offered again, and the job's window effects on the window
// thread. Whether a job runs is the Session's copy job's state, asked each
// time, never a copy kept here.
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

#include "collect_page.h"
#include "collect_page_destination.h"
#include "item_list_model.h"
#include "named_button.h"
#include "qt_text.h"
#include "session/package_paths.h"
#include "unfinished_job.h"

namespace corvena::ui {

QHBoxLayout* CollectPage::make_save_row() {
    save_path_ = new QLineEdit(qt_text(workspace_.package.save_path()));
    save_path_->setObjectName(QStringLiteral("编辑框3"));
    auto* change = button(QStringLiteral("更改"), "添加到列表2");
    auto* save_row = new QHBoxLayout;
    save_row->addWidget(new QLabel(QStringLiteral("保存路径：")));
    save_row->addWidget(save_path_, 1);
    save_row->addWidget(change);
    // The progress row is made later: the controls are given it then.
    publish_ = new PublishControls(
        session_, dialogs_,
        {nullptr, [this] { return copy_source(); }, [this] { return copy_job_active(); }});
    save_row->addWidget(publish_);
    connect(change, &QPushButton::clicked, this, [this] { choose_save_path(); });
    connect(save_path_, &QLineEdit::textEdited, this,
            [this](const QString& text) { workspace_.package.set_save_path(gbk_text(text)); });
    return save_row;
}

void CollectPage::add_job_buttons(QVBoxLayout* side) {
    start_ = button(QStringLiteral("生成数据包"), "开始");
    pause_ = button(QStringLiteral("暂停"), "暂停按钮");
    stop_ = button(QStringLiteral("停止"), "停止按钮");
    pause_->setEnabled(false);
    stop_->setEnabled(false);
    for (QPushButton* b : {start_, pause_, stop_})
        side->addWidget(b);
    connect(start_, &QPushButton::clicked, this, [this] { start_copy_job(); });
    connect(pause_, &QPushButton::clicked, this, [this] {
        if (publish_->running()) return publish_->toggle_pause();
        copy_commands().toggle_pause();
    });
    connect(stop_, &QPushButton::clicked, this, [this] { stop_copy_job(); });
}

void CollectPage::connect_publish_controls() {
    publish_->set_progress_row(progress_);
    // A publish job has the start and stop buttons while it runs.
    connect(publish_, &PublishControls::running_changed, this, [this](bool on) {
        start_->setEnabled(!on);
        pause_->setEnabled(on);
        pause_->setText(QStringLiteral("暂停"));
        stop_->setEnabled(on);
    });
    connect(publish_, &PublishControls::paused_changed, this, [this](bool paused) {
        pause_->setText(paused ? QStringLiteral("继续") : QStringLiteral("暂停"));
    });
    connect(publish_, &PublishControls::destination_changed, this, [this](bool shop) {
        start_->setText(shop ? QStringLiteral("发布到店铺") : QStringLiteral("生成数据包"));
    });
}

bool CollectPage::copy_job_active() const {
    const JobState state = session_.copy_commands().state();
    return state == JobState::running || state == JobState::paused;
}

CopyStart CollectPage::begin_copy_job(const CopyCommands::JobOptions& options) {
    const CopyStart started = session_.start_copy_job(options);
    if (started.started()) copy_clock_.start();
    return started;
}

void CollectPage::choose_save_path() {
    const QString chosen = dialogs_.choose_file(this, true, QStringLiteral("逗号分隔符文件(*.csv)"),
                                                QStringLiteral("csv"));
    if (chosen.isEmpty()) return;
    if (!save_path_fits(chosen)) return;
    const SavePathChoice choice = corvena::choose_save_path(gbk_text(chosen));
    if (!choice.accepted) {
        dialogs_.message(this, qt_text(choice.refusal.title), qt_text(choice.refusal.message));
        set_save_path("");
        return;
    }
    set_save_path(choice.save_path);
}

bool CollectPage::save_path_fits(const QString& path) {
    const QByteArray utf8 = path.toUtf8();
    const std::optional<PathRefusal> refused = check_save_path_characters(
        std::string(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    if (!refused) return true;
    dialogs_.message(this, qt_text(refused->title), qt_text(refused->message) + path);
    return false;
}

void CollectPage::start_copy_job() {
    // A shop as 去向: the list is published into it, no package is written.
    if (!publish_->destination().empty()) return publish_->start(false);
    const CopyStart checked = session_.check_copy_job();
    if (checked.refusal == CopyStart::Refusal::empty_list) return say_refusal(checked);
    if (!save_path_fits(save_path_->text())) return;
    if (!checked.started()) return say_refusal(checked);
    CopyCommands::JobOptions options;
    // A package is never replaced unasked; merging takes the new rows into it.
    if (session_.package_exists()) {
        const int choice = dialogs_.choose(
            this, QStringLiteral("提示"),
            QStringLiteral("数据包已经存在：%1\n\n选“替换”，新的数据包代替它；"
                           "选“合并”，这次的宝贝合并进去，其余的行不变；"
                           "选“取消”，任务不开始。")
                .arg(save_path_->text()),
            {QStringLiteral("替换"), QStringLiteral("合并"), QStringLiteral("取消")});
        if (choice != 0 && choice != 1) return;
        options.merge = choice == 1;
    }
    // The finished items of an unfinished job are not thrown away unasked.
    const bool asked = std::exchange(resume_unasked_, false);
    if (asked)
        options.resume = copy_commands().journal_exists();
    else if (copy_commands().journal_exists())
        options.resume = dialogs_.ask(
            this, QStringLiteral("提示"),
            QStringLiteral("继续上次未完成的任务？\n\n选“是”，上次已经完成的宝贝不再下载；"
                           "选“否”，重新开始，上次的进度不再保留。"));
    if (const std::string shop = copy_source(); !shop.empty())
        return start_copy_job_from_shop(options, shop);
    copy_shop_.clear();
    const CopyStart started = begin_copy_job(options);
    // Until its package is written the job can be continued after a restart.
    if (started.started())
        remember_unfinished_job(session_.program_directory(), workspace_.items.rows(),
                                workspace_.package.save_path());
    say_refusal(started);
}

void CollectPage::offer_unfinished_job() {
    const std::optional<UnfinishedJob> job =
        remembered_unfinished_job(session_.program_directory());
    if (!job) return;
    // Its journal is the one at its save path: without one nothing was kept.
    const std::string current = workspace_.package.save_path();
    workspace_.package.set_save_path(job->save_path);
    const bool kept = copy_commands().journal_exists();
    workspace_.package.set_save_path(current);
    if (!kept) return forget_unfinished_job(session_.program_directory());
    if (!dialogs_.ask(this, QStringLiteral("提示"),
                      QStringLiteral("继续上次未完成的任务？\n\n上次的宝贝列表（%1 个宝贝），"
                                     "保存路径：%2\n\n选“是”，恢复列表和保存路径并继续，"
                                     "上次已经完成的宝贝不再下载；选“否”，不再提示。")
                          .arg(job->rows.size())
                          .arg(qt_text(job->save_path)))) {
        forget_unfinished_job(session_.program_directory());
        return;
    }
    workspace_.items.clear();
    workspace_.items.append_rows(job->rows);
    model_->flush();
    count_->setText(QString::number(workspace_.items.count()));
    set_save_path(job->save_path);
    resume_unasked_ = true;
    start_copy_job();
}

void CollectPage::say_refusal(const CopyStart& start) {
    switch (start.refusal) {
        case CopyStart::Refusal::none:
        case CopyStart::Refusal::not_started:  // the copy job's own message is on its way
            return;
        case CopyStart::Refusal::empty_list:
            dialogs_.message(
                this, QStringLiteral("提示"),
                QStringLiteral("列表中还没有宝贝，请先把宝贝添加到列表，再生成数据包。"));
            return;
        case CopyStart::Refusal::unsafe_output:
        case CopyStart::Refusal::log_not_writable:
            dialogs_.message(this, qt_text(start.title), qt_text(start.message));
            return;
    }
}

void CollectPage::set_save_path(const std::string& path) {
    save_path_->setText(qt_text(path));
    workspace_.package.set_save_path(path);
}

void CollectPage::stop_copy_job() {
    if (publish_->running()) return publish_->stop();
    // The counts go with the job: read them first.
    const CopyCommands::Progress last = copy_commands().progress();
    // A job whose last worker is writing its package is not stopped: its
    // completion follows.
    if (!copy_commands().stop_copy_job()) return;
    progress_->show_copy(last, copy_clock_.elapsed_ms(), CopyPhase::stopped);
    update_progress();
}

void CollectPage::job_state_changed(JobState state) {
    QMetaObject::invokeMethod(
        this, [this, state] { draw_job_state(state); }, Qt::QueuedConnection);
}

void CollectPage::draw_job_state(JobState state) {
    const bool active = state == JobState::running || state == JobState::paused;
    start_->setEnabled(!active);
    pause_->setEnabled(active);
    stop_->setEnabled(active);
    pause_->setText(state == JobState::paused ? QStringLiteral("继续") : QStringLiteral("暂停"));
    // The clock was started with the job; it stands while the job is paused.
    // A job that ended without a completion keeps the counts shown.
    if (state == JobState::running)
        copy_clock_.resume();
    else if (state == JobState::paused)
        copy_clock_.pause();
    update_progress();
}

void CollectPage::show_message(const std::string& text, const std::string& title) {
    QMetaObject::invokeMethod(
        this, [this, text, title] { dialogs_.message(this, qt_text(title), qt_text(text)); },
        Qt::QueuedConnection);
}

void CollectPage::show_completion(const CopyReport& report) {
    QMetaObject::invokeMethod(
        this,
        [this, report] {
            // Every item's step has ended when a job completes.
            progress_->show_copy({report.total, report.total, report.succeeded},
                                 copy_clock_.elapsed_ms(),
                                 report.written ? CopyPhase::finished : CopyPhase::not_written);
            update_progress();
            // The next job writes a package of its own, as at start-up; a
            // package that was not written keeps its path for a resume.
            if (report.written) {
                forget_unfinished_job(session_.program_directory());
                set_save_path(session_.fresh_save_path());
            }
            emit copy_completed(report);
            say_signed_out(report);
        },
        Qt::QueuedConnection);
}

}  // namespace corvena::ui
