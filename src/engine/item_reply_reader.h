// The engine's reader of item replies, given to each item source when it
// is made (item_source.h): the item time limit and the body limit, and for
// a copy worker its cancel, its kept gateway connection and its item's text
// rules ("自动修正"), whose losses the pre-import check is told.
#pragma once

#include <memory>

#include "copy_services.h"
#include "platform/item_source.h"
#include "workspace/log.h"

namespace corvena {

std::shared_ptr<const ItemReplyReader> item_reply_reader(Log& log, const EngineLimits& limits);

}  // namespace corvena
