// A ledger in a fresh folder, with a clock the test sets.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "ledger/ledger.h"
#include "support/temp_folder.h"

namespace corvena::test {

// 2025-03-01 12:00:00 in Beijing.
inline constexpr std::int64_t noon_in_beijing = 1740801600;

class LedgerFile : public ::testing::Test {
  protected:
    TempFolder folder;
    std::atomic<std::int64_t> clock{noon_in_beijing};

    std::string file() const { return ledger_file(folder.path() + "/options"); }
    LedgerOptions options() {
        LedgerOptions o;
        o.clock = [this] { return clock.load(); };
        return o;
    }
    // A ledger that must open.
    std::unique_ptr<Ledger> open(LedgerOptions o) {
        auto opened = Ledger::open(file(), std::move(o));
        EXPECT_TRUE(opened.ok()) << (opened.ok() ? "" : opened.error().detail);
        return opened.ok() ? std::move(opened).value() : nullptr;
    }
    std::unique_ptr<Ledger> open() { return open(options()); }
};

}  // namespace corvena::test
