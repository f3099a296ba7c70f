// Why a picture could not be made acceptable: a value, told in the log by
// whoever saves the picture.
#pragma once

namespace corvena {

enum class PictureFault {
    none,
    unreadable,       // not a picture format the decoders know, or its data is broken
    truncated,        // the data ends before the picture does
    too_many_pixels,  // its header claims more pixels than the decoded-size limit
    cannot_fit,       // no quality or size brought it under the byte limit
    no_decoder,       // a format this build cannot decode (AVIF without libavif)
};

}  // namespace corvena
