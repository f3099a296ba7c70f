// Reads a data package back with Python's csv module (a reader nobody here
// wrote): the rows, each a list of GBK fields.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_command.h"

namespace corvena::test {

// `strict`: a quote out of place fails the read instead of being taken as text.
inline std::vector<std::vector<std::string>> read_with_python_csv(const std::string& path,
                                                                  bool strict = false) {
    // Fields are joined by 0x1F and rows by 0x1E on the way back.
    const std::string command =
        "/usr/bin/python3 -c \"import csv,sys\n"
        "rows=list(csv.reader(open(sys.argv[1],encoding='gbk',newline=''),strict=" +
        std::string(strict ? "True" : "False") +
        "))\n"
        "sys.stdout.buffer.write('\\x1e'.join('\\x1f'.join(r) for r in rows).encode('gbk'))\" " +
        "'" + path + "'";
    const CommandResult result = run_command(command);
    EXPECT_EQ(result.status, 0) << result.output.substr(0, 400);
    const std::string& out = result.output;
    std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
    for (char c : out) {
        if (c == '\x1e')
            rows.push_back(std::vector<std::string>(1));
        else if (c == '\x1f')
            rows.back().emplace_back();
        else
            rows.back().back() += c;
    }
    return rows;
}

}  // namespace corvena::test
