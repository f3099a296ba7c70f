// The demo: a sandbox marketplace in this process, and one headless copy of
// a sandbox shop's items into a package in a fresh folder.
#pragma once

#include <string>

namespace corvena::cli {

// `home` empty: a fresh "corvena-demo-XXXXXX" folder in the current one.
// With `own_shop` the first sandbox seller signs the program in (the
// sandbox agrees at once and the program plays the browser), and that
// shop's own item list is copied with item.seller.get. With `publish` a
// second seller, whose shop starts empty, signs in too, and the first shop's
// items are published into it (package/demo.publish.txt, the ledger).
int run_demo(int items, const std::string& home, bool verbose, bool own_shop, bool publish);

}  // namespace corvena::cli
