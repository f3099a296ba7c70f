/*
 * Keeps a worker's log lines and picture writes in order through one queue, finished strictly from
 * the front. The newest picture stays outside the queue until the next start or finish_all, so
 * lines said meanwhile go ahead of it.
 */
#include "pictures_in_flight.h"

namespace corvena {

void PicturesInFlight::say(std::string line) {
    finish_fitted();
    if (waiting_.empty())
        services_.workspace.log.append(line);
    else
        waiting_.push_back({std::move(line), {}});
}

void PicturesInFlight::start(PictureRole role, const std::string& file, std::string bytes) {
    place_last();
    finish_fitted();
    // Three queued pictures plus the one about to start make four. Lines at the front are said on
    // the way without lowering the count.
    while (pictures_ >= most_in_flight - 1)
        finish_front();
    last_ = start_saving(services_, worker_, role, file, std::move(bytes), &budget_,
                         [this](std::string line) { say(std::move(line)); });
}

void PicturesInFlight::finish_all() {
    place_last();
    while (!waiting_.empty())
        finish_front();
}

void PicturesInFlight::place_last() {
    if (last_.empty()) return;
    waiting_.push_back({{}, std::move(last_)});
    last_ = PendingPicture();
    ++pictures_;
}

void PicturesInFlight::finish_front() {
    Waiting& front = waiting_.front();
    if (front.picture.empty()) {
        services_.workspace.log.append(front.line);
    } else {
        finish_saving(services_, worker_, front.picture);
        --pictures_;
    }
    waiting_.pop_front();
}

void PicturesInFlight::finish_fitted() {
    // Stops at the first unfitted picture, even when later ones are ready.
    while (!waiting_.empty() &&
           (waiting_.front().picture.empty() || waiting_.front().picture.fitted()))
        finish_front();
}

}  // namespace corvena
