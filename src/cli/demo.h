// The demo: a sandbox marketplace in this process, and one headless copy of
// a sandbox shop's items into a package in a fresh folder.
#pragma once

#include <string>

namespace corvena::cli {

// `home` empty: a fresh "corvena-demo-XXXXXX" folder in the current one.
int run_demo(int items, const std::string& home, bool verbose);

}  // namespace corvena::cli
