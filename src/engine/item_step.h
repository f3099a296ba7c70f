// One item of a copy job, as a worker copies it: the row carried from the
// journal, the number's check, the request, the record and its pictures,
// the pre-import check and the row.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "copy_services.h"
#include "running_job.h"
#include "worker_context.h"

namespace corvena {

// How the step hands a finished item's row to the job (copy_job.cpp: the
// journal first, then the job's rows).
using AddRow = std::function<void(const std::string& num_iid, std::string row,
                                  const std::vector<Finding>& findings)>;

// Copies the item at `position` (1 to the job's total) of the job and keeps
// its outcome in the job; `pending` when the job was stopped during the
// step, which the worker then leaves.
CopyJob::Outcome copy_one_item(const CopyServices& services, CopyJob& job, WorkerContext& worker,
                               int position, const AddRow& add_row);

// "2011年5月3日9时5分7秒 线程：3 第：3/20": how the item step's own lines
// (and the job's last) begin.
std::string item_line_prefix(int worker, int position, int total);

}  // namespace corvena
