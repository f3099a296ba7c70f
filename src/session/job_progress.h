// What both front ends tell the operator while a job runs: how long the
// rest of a copy job will take and whether a collection is complete.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace corvena {

// The time the items not yet done will take at the rate so far; none
// before the first item is done.
std::optional<std::chrono::milliseconds> remaining_time(int total, int done,
                                                        std::chrono::milliseconds elapsed);

// "00:41", "59:59", "1:02:03": whole seconds, the rest cut off.
std::string duration_text(std::chrono::milliseconds time);

// Every result page of a collection's plan has been read ("采集完成").
bool collection_finished(int pages_done, int page_count);

}  // namespace corvena
