// A worker's pictures being fitted while it reads the next ones, and the
// log lines said meanwhile. Each picture is finished (written, and its
// "图片没有写入" line said) at the place among the worker's lines where it
// was finished when a worker had one picture in flight: after the next
// picture was read, before that one started, or at the end of the item. A
// line said after such a place waits until the picture there is finished,
// so each worker's lines, and the check's list of refused files, keep their
// order.
#pragma once

#include <deque>
#include <string>

#include "fitting_budget.h"
#include "picture_saving.h"

namespace corvena {

class PicturesInFlight {
  public:
    // At most this many pictures of one worker in flight: a fit twice as
    // long as a read never holds the worker, and few lines wait.
    static constexpr int most_in_flight = 4;

    PicturesInFlight(const CopyServices& services, WorkerContext& worker, FittingBudget& budget)
        : services_(services), worker_(worker), budget_(budget) {}
    // Kept by reference: never a temporary.
    PicturesInFlight(const CopyServices&&, WorkerContext&, FittingBudget&) = delete;
    PicturesInFlight(const PicturesInFlight&) = delete;
    PicturesInFlight& operator=(const PicturesInFlight&) = delete;
    ~PicturesInFlight() { finish_all(); }

    // The line goes to the log now, or after the pictures started before it.
    void say(std::string line);
    // Starts saving the picture (see start_saving), first finishing the
    // oldest while `most_in_flight` are in flight.
    void start(PictureRole role, const std::string& file, std::string bytes);
    // Every picture finished and every line said.
    void finish_all();
    int in_flight() const { return pictures_ + (last_.empty() ? 0 : 1); }

  private:
    struct Waiting {
        std::string line;        // said when `picture` is empty
        PendingPicture picture;  // else finished
    };
    void place_last();  // the last picture's place comes now
    void finish_front();
    void finish_fitted();

    const CopyServices& services_;
    WorkerContext& worker_;
    FittingBudget& budget_;
    std::deque<Waiting> waiting_;
    int pictures_ = 0;  // in `waiting_`
    // The last picture started: its place comes with the next start.
    PendingPicture last_;
};

}  // namespace corvena
