// The collect page "采集": the address row, the save path row, the item list
// with its commands and pop-up menu, the copy job's three buttons, the
// progress row and the log. It drives the session's collector and copy job
// and adds no logic of theirs.
#pragma once

#include <QTimer>
#include <QWidget>
#include <memory>
#include <thread>

#include "dialogs.h"
#include "progress_row.h"
#include "session/session.h"

class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;
class QVBoxLayout;

namespace corvena::ui {

class ItemListModel;
class LogView;
class PublishControls;
class ShopsDialog;

class CollectPage : public QWidget, private CopyObserver {
    Q_OBJECT

  public:
    CollectPage(Session& session, Dialogs& dialogs, QWidget* parent = nullptr);
    ~CollectPage() override;

    // Set by the navigation bar.
    void set_address_label(const QString& text);
    void set_placeholder_for_mode();  // the mode's placeholder into the address box
    QLineEdit* address_box() const { return address_; }

    // 我的店铺: the fourth mode, a signed-in shop's own item list in place of
    // an address. The navigation bar's modes end it.
    void set_own_shop_mode(bool on);
    bool own_shop_mode() const { return own_shop_mode_; }
    // The window "店铺" (made on first use).
    ShopsDialog& shops_dialog();
    // The signed-in shops into the shop list and the copy source choice.
    void reload_shops();
    // The copy source's nick (GBK), "" for the open platform.
    std::string copy_source() const;
    void choose_copy_source(const std::string& nick);

    // The operator's commands.
    void add_to_list();
    void choose_save_path();
    // "生成数据包": the save path's checks, then the copy job.
    void start_copy_job();
    void stop_copy_job();
    // "只保留失败的宝贝": the list holds these rows alone (refused while a job runs).
    // The list cut to a job's failed items, the save path set back to that
    // job's package (GBK) so that they can be merged into it.
    void keep_only_items(const std::vector<ItemRow>& rows, const std::string& package);
    void remove_selected_items();
    void clear_list();
    void import_list();
    // A list file chosen or dropped on the page: its rows replace the list's.
    void import_list_file(const QString& file);
    void export_list();
    void fill_sample_address();
    void copy_item_name();
    void copy_item_address();
    void open_item_page();
    void open_list_in_spreadsheet();
    CopyCommands& copy_commands() { return session_.copy_commands(); }
    ItemListModel& model() { return *model_; }
    QMenu* list_menu() const { return menu_; }
    ProgressRow& progress() { return *progress_; }
    // The 去向 choice and the publish job (collect_page_destination.h).
    PublishControls& publishing() { return *publish_; }

    // After a restart: a job that had not written its package (its list and
    // save path remembered, its journal there) is offered to continue
    // ("继续上次未完成的任务？"); yes restores both and goes on from the journal.
    void offer_unfinished_job();

    // What ending the program now would lose, in the exit confirmation's
    // words; "" when no copy job or collection runs.
    QString running_job_warning() const;

  signals:
    // A copy job has ended with its package written or not.
    void copy_completed(const corvena::CopyReport& report);
    void own_shop_mode_changed(bool on);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A list file (.txt) dragged from the file manager onto the page.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    // The page's parts, made by the constructor in this order; each connects
    // its own controls.
    QHBoxLayout* make_address_row();
    QHBoxLayout* make_save_row();  // with the 去向 (collect_page_copy_job.cpp)
    QHBoxLayout* make_list_row();
    void make_item_list();                      // collect_page_list.cpp
    void add_list_commands(QVBoxLayout* side);  // collect_page_list.cpp
    void add_job_buttons(QVBoxLayout* side);    // collect_page_copy_job.cpp
    QPushButton* make_sample_button();
    QGroupBox* make_log();
    void connect_publish_controls();  // collect_page_copy_job.cpp
    void make_list_menu();            // collect_page_list.cpp

    // A copy job runs or is paused, as the Session's copy job says now.
    bool copy_job_active() const;
    // Starts the copy job through the session, and its clock with it.
    CopyStart begin_copy_job(const CopyCommands::JobOptions& options);
    // The copy job's window effects, handed to the window thread.
    void job_state_changed(JobState state) override;
    void show_message(const std::string& text, const std::string& title) override;
    void show_completion(const CopyReport& report) override;

    // The three buttons, the pause caption and the progress row's clock, on
    // the window thread.
    void draw_job_state(JobState state);
    // Says why the session did not start a job, unless its copy job has.
    void say_refusal(const CopyStart& start);
    // The own-shop controls: the mode's row and the copy source beside the
    // start button (collect_page_own_shops.cpp).
    QWidget* make_own_shop_row();
    QWidget* make_source_choice();
    // Lists the chosen shop off the window thread into the item list.
    void collect_own_shop();
    void own_shop_listed(const std::string& nick, const std::string& message,
                         const std::vector<ItemRow>& rows);
    // The chosen shop's access is made ready off the window thread (a
    // refresh asks the platform), then the job starts with its source.
    void start_copy_job_from_shop(CopyCommands::JobOptions options, const std::string& nick);
    // What a job whose shop signed out says at its end.
    void say_signed_out(const CopyReport& report);
    // Says what the address box wants when it holds no address; true then.
    bool address_missing(const QString& text);
    // The first page of an address has been read.
    void address_read(const CollectOutcome& outcome, CollectionMode mode);
    void update_progress();
    // True when the path can be carried as GBK text; otherwise says so.
    bool save_path_fits(const QString& path);
    // The field 编辑框3 and the workspace's save path (GBK).
    void set_save_path(const std::string& path);
    int current_row() const;
    std::string current_cell(int column) const;

    Session& session_;
    Workspace& workspace_;
    Dialogs& dialogs_;
    std::thread adding_;  // the address or own shop being read, off the window thread
    bool reading_address_ = false;
    std::thread preparing_;  // a shop's access for a copy job, off the window thread
    bool preparing_job_ = false;
    bool own_shop_mode_ = false;
    QWidget* own_shop_row_ = nullptr;
    QPushButton* own_shop_button_ = nullptr;
    QComboBox* shop_choice_ = nullptr;
    QComboBox* status_choice_ = nullptr;
    QComboBox* source_ = nullptr;
    bool filling_source_ = false;  // the list is being refilled, not chosen
    ShopsDialog* shops_dialog_ = nullptr;
    std::string copy_shop_;  // the shop of the running job, "" for the open platform
    ItemListModel* model_ = nullptr;
    QLabel* address_label_ = nullptr;
    QLineEdit* address_ = nullptr;
    QPushButton* add_button_ = nullptr;
    QLineEdit* save_path_ = nullptr;
    QTableView* list_ = nullptr;
    QLabel* count_ = nullptr;
    QPushButton* start_ = nullptr;
    QPushButton* pause_ = nullptr;
    QPushButton* stop_ = nullptr;
    QMenu* menu_ = nullptr;
    LogView* log_ = nullptr;
    ProgressRow* progress_ = nullptr;
    PublishControls* publish_ = nullptr;

    // What the progress row follows, read on the window thread by a timer;
    // the copy job's state is asked of the Session's copy job.
    QTimer progress_timer_;
    JobClock copy_clock_;  // the time the copy job has run, pauses left out
    bool collecting_ = false;
    bool resume_unasked_ = false;  // the next job goes on from its journal, already asked
    int items_before_collection_ = 0;
};

// The three placeholders of the address box, by collection mode (GBK).
QString placeholder_for_mode(CollectionMode mode);

}  // namespace corvena::ui
