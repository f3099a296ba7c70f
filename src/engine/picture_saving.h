// How the copy job saves one picture it has read: fitted, squared and
// watermarked as the picture settings ask (through the imaging room), then
// written whole or not at all. Runs on the worker that read the picture.
#pragma once

#include <functional>
#include <future>
#include <memory>
#include <string>

#include "fitting_budget.h"
#include "imaging/prepare_picture.h"
#include "worker_context.h"

namespace corvena {

enum class PictureRole { main, property, description };

struct SavedPicture {
    bool written = false;
    bool refused = false;  // the picture could not be made acceptable (not a failed write)
    std::string file;      // GBK path as written; its extension follows a conversion
};

// Saves the bytes to `file` (GBK path). A picture in another format than the
// name's extension says, after a conversion, takes the new format's
// extension when the name has one ("a.webp" → "a.jpg"; "x.tbi" keeps ".tbi").
// A picture that cannot be made acceptable, or whose write fails, leaves no
// file; it is counted in the worker's failed pictures and its reason logged.
// Empty bytes (a picture that could not be read) are written as an empty file.
SavedPicture save_prepared_picture(const CopyServices& services, WorkerContext& worker,
                                   PictureRole role, const std::string& file,
                                   const std::string& bytes);

// Where start_saving says its lines (a watermark that cannot be read).
using LineSink = std::function<void(std::string line)>;

// The same in two steps, so that the worker reads its next pictures while
// this one is fitted: with a `budget`, start_saving waits for the picture's
// share of it (fitting_bytes) and hands a picture that needs decoding to a
// thread of its own; finish_saving waits for it and writes it. Both run on
// the worker; a started picture is always finished.
class PendingPicture {
  public:
    PendingPicture() = default;
    bool empty() const { return !bytes_; }
    bool fitted() const;  // finish_saving would not wait

  private:
    friend PendingPicture start_saving(const CopyServices&, WorkerContext&, PictureRole,
                                       const std::string&, std::string, FittingBudget*,
                                       const LineSink&);
    friend SavedPicture finish_saving(const CopyServices&, WorkerContext&, PendingPicture&);
    std::string file_;
    std::shared_ptr<const std::string> bytes_;
    std::size_t max_bytes_ = 0;
    std::future<PreparedPicture> prepared_;
};

PendingPicture start_saving(const CopyServices& services, WorkerContext& worker, PictureRole role,
                            const std::string& file, std::string bytes, FittingBudget* budget,
                            const LineSink& say);
SavedPicture finish_saving(const CopyServices& services, WorkerContext& worker,
                           PendingPicture& pending);

}  // namespace corvena
