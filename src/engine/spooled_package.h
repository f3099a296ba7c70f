// The package written from a job's spooled rows at its end: the rows in
// their order, or merged into the package's files on disk by streaming (the
// existing rows read one by one, each replaced by the newest spooled row of
// its item, then the spooled rows of other items), so that neither the
// package nor the rows are ever held whole.
#pragma once

#include <string>

#include "row_spool.h"
#include "settings/copy_settings.h"
#include "util/file_result.h"

namespace corvena {

// `save_path` GBK; `split` 0 for one file. With `merge_layout` other than
// `none` the rows are merged into the package's files of that layout.
FileResult write_spooled_package(const RowSpool& spool, const std::string& save_path,
                                 PackageLayout header_layout, int split,
                                 PackageLayout merge_layout);

}  // namespace corvena
