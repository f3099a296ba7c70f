#include "unfinished_job.h"

#include <filesystem>
#include <system_error>

#include "settings/program_directory.h"
#include "util/file_io.h"
#include "workspace/list_file.h"

namespace corvena::ui {

namespace {

std::string list_file_of(const std::string& program_directory) {
    return options_folder(program_directory) + "/unfinished-job.txt";
}

// The save path's GBK bytes alone.
std::string save_path_file_of(const std::string& program_directory) {
    return options_folder(program_directory) + "/unfinished-job.path";
}

}  // namespace

bool remember_unfinished_job(const std::string& program_directory, const std::vector<ItemRow>& rows,
                             const std::string& save_path) {
    std::error_code ignored;
    std::filesystem::create_directories(file_system_path(options_folder(program_directory)),
                                        ignored);
    // The path last: a list without its path is no remembered job.
    forget_unfinished_job(program_directory);
    return write_whole_file(list_file_of(program_directory), list_text(rows)) &&
           write_whole_file(save_path_file_of(program_directory), save_path);
}

std::optional<UnfinishedJob> remembered_unfinished_job(const std::string& program_directory) {
    UnfinishedJob job;
    std::string list;
    if (!read_whole_file(list_file_of(program_directory), list) ||
        !read_whole_file(save_path_file_of(program_directory), job.save_path) ||
        job.save_path.empty())
        return std::nullopt;
    job.rows = read_list_file_text(list).rows;
    if (job.rows.empty()) return std::nullopt;
    return job;
}

void forget_unfinished_job(const std::string& program_directory) {
    std::error_code ignored;
    std::filesystem::remove(file_system_path(save_path_file_of(program_directory)), ignored);
    std::filesystem::remove(file_system_path(list_file_of(program_directory)), ignored);
}

}  // namespace corvena::ui
