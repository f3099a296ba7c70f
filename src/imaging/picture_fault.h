// Why a picture could not be made acceptable: a value, told in the log by
// whoever saves the picture.
#pragma once

#include <new>
#include <stdexcept>

namespace corvena {

enum class PictureFault {
    none,
    unreadable,       // not a picture format the decoders know, or its data is broken
    truncated,        // the data ends before the picture does
    too_many_pixels,  // its header claims more pixels than the decoded-size limit
    cannot_fit,       // no quality or size brought it under the byte limit
    no_decoder,       // a format this build cannot decode (AVIF without libavif)
    out_of_memory,    // the machine had not the memory its decoding or fitting asked for
    failed,           // anything else thrown while it was made: it is left out, the job goes on
};

// The fault of the exception being handled: call it inside a catch.
inline PictureFault fault_of_current_exception() noexcept {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return PictureFault::out_of_memory;
    } catch (const std::length_error&) {  // a vector asked for more than it can hold
        return PictureFault::out_of_memory;
    } catch (...) {
        return PictureFault::failed;
    }
}

}  // namespace corvena
