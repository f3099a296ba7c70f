/*
 * Maps each error value to a fixed phrase in one switch; the returned views point at string
 * literals, so they stay valid for the whole run.
 */
#include "reply.h"

namespace corvena {

std::string_view reply_error_text(ReplyError error) {
    switch (error) {
        case ReplyError::none:
            return "ok";
        case ReplyError::connection:
            return "connection failed";
        case ReplyError::timed_out:
            return "timed out";
        case ReplyError::too_large:
            return "too large";
        case ReplyError::certificate:
            return "certificate";
        case ReplyError::aborted:
            return "aborted";
        case ReplyError::refused_method:
            return "method refused";
        case ReplyError::other:
            break;
    }
    // Reached by `other` and by a value that matches no enumerator.
    return "failed";
}

}  // namespace corvena
