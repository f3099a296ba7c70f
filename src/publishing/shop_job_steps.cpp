#include "shop_job_steps.h"

#include <filesystem>
#include <system_error>
#include <thread>

#include "util/file_io.h"
#include "util/gbk_text.h"

namespace corvena {

bool rest_unless_stopped(const std::atomic<bool>* stop, std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) {
        if (stop && stop->load()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

void run_job_workers(const std::function<void(int worker_number)>& work) {
    std::vector<std::thread> workers;
    for (int w = 1; w <= copy_worker_count; ++w)
        workers.emplace_back([&work, w] { work(w); });
    for (std::thread& worker : workers)
        worker.join();
}

std::string package_folder_refusal(const CopyServices& copy) {
    const std::string folder = native_path(copy.workspace.package.package_folder());
    if (make_folder(folder) && folder_accepts_files(folder)) return {};
    return gbk("无法写入文件夹，任务没有开始：") + copy.workspace.package.package_folder();
}

std::string write_failed_list(const std::string& base, const std::vector<ItemRow>& rows) {
    const std::string path = base + ".failed.txt";
    if (!rows.empty()) return replace_whole_file(native_path(path), list_text(rows)) ? path : "";
    std::error_code ignored;
    std::filesystem::remove(file_system_path(native_path(path)), ignored);
    return {};
}

std::string stopped_job_note(BudgetStop stop) {
    if (stop == BudgetStop::budget_spent)
        return gbk("今日调用次数已达上限，任务已停止；明天用 --resume 继续");
    if (stop == BudgetStop::day_banned)
        return gbk("平台限制今日调用直到北京时间零点，任务已停止；明天用 --resume 继续");
    return gbk("任务已停止；用 --resume 继续");
}

void remove_journal(const std::string& base) {
    std::error_code ignored;
    std::filesystem::remove(file_system_path(native_path(base + ".journal")), ignored);
}

}  // namespace corvena
