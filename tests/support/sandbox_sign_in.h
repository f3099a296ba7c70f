// Signing sandbox sellers in as the out-of-band page shows the code: the
// code of seller N (1 for the first shop's), and, for the command line's
// tests, sellers 1 to N added with `corvena-cli shop add`.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "out_of_band_code.h"
#include "run_command.h"
#include "sandbox/marketplace.h"

namespace corvena::test {

#ifdef CORVENA_CLI
// Sellers 1 to `sellers` signed in below the program directory `home`.
inline void add_sellers_by_command_line(const sandbox::Marketplace& market, const std::string& home,
                                        int sellers) {
    for (int seller = 1; seller <= sellers; ++seller) {
        const CommandResult added =
            run_command("echo " + out_of_band_code(market, seller) + " | " + CORVENA_CLI +
                        " shop add --no-browser --home " + home);
        ASSERT_EQ(added.status, 0) << added.output;
    }
}
#endif

}  // namespace corvena::test
