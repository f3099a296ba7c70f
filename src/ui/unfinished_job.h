// The window's memory of a copy job that has not written its package: the
// job's list (a list file) and its save path, beside the options, so that
// after a restart the list and path come back and the job goes on from its
// journal ("继续上次未完成的任务？").
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "workspace/item_list.h"

namespace corvena::ui {

struct UnfinishedJob {
    std::vector<ItemRow> rows;  // the job's list
    std::string save_path;      // GBK, as the workspace holds it
};

// Kept when a job starts; false when a file could not be written.
bool remember_unfinished_job(const std::string& program_directory, const std::vector<ItemRow>& rows,
                             const std::string& save_path);
// The job remembered, when both its files are there and its list has rows.
std::optional<UnfinishedJob> remembered_unfinished_job(const std::string& program_directory);
// Once its package is written, or the operator declines to go on.
void forget_unfinished_job(const std::string& program_directory);

}  // namespace corvena::ui
