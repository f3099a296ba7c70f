// corvena-sandbox's flags: read in process through the parser, and once
// through the program itself for its exit codes.
#include "sandbox/command_line.h"

#include <gtest/gtest.h>

#include <sstream>

#include "corvena_version.h"
#include "support/run_command.h"

namespace corvena::sandbox {
namespace {

// What one parse left behind. An empty exit_code means the program should go on; a value is the
// code it should end with at once.
struct Parsed {
    std::optional<int> exit_code;
    std::string out;
    std::string err;
    SandboxCommandLine line;
};

// Runs the parser the way main would. The pointers in argv borrow from the strings in args, so
// args must stay unchanged from the loop until the parser returns. No null pointer follows the
// last argument, so the parser has only argc to tell it where to stop.
Parsed parse(std::vector<std::string> args) {
    // This has to come before any c_str() is taken: inserting moves the strings and can leave
    // earlier pointers dangling.
    args.insert(args.begin(), "corvena-sandbox");
    std::vector<const char*> argv;
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    Parsed parsed;
    std::ostringstream out, err;
    parsed.exit_code =
        parse_command_line(static_cast<int>(argv.size()), argv.data(), parsed.line, out, err);
    parsed.out = out.str();
    parsed.err = err.str();
    return parsed;
}

// --items is given twice to show that a later value replaces the earlier one; the other checks
// read back what each flag wrote.
TEST(SandboxCommandLine, FlagsSetTheCatalogAndTheKnobs) {
    const Parsed p = parse({"--port",
                            "8123",
                            "--seed",
                            "18446744073709551615",
                            "--items",
                            "9",
                            "--shops",
                            "2",
                            "--property-pictures",
                            "3",
                            "--latency-ms",
                            "20",
                            "--refuse-rate",
                            "5",
                            "--missing-rate",
                            "100",
                            "--pair-refuse",
                            "10002=50",
                            "--fault",
                            "gateway.latency-ms=7",
                            "--fault",
                            "picture.not-found-rate=30",
                            "--write-hosts",
                            "/tmp/h",
                            "--target-sellers",
                            "2",
                            "--daily-calls",
                            "500",
                            "--refuse-publishing",
                            "--drop-submit-reply",
                            "3",
                            "--move-items",
                            "4",
                            "--move-every",
                            "25",
                            "--items",
                            "11"});
    // Stops here on a parse error, since the values below would then only be defaults.
    ASSERT_FALSE(p.exit_code) << p.err;
    EXPECT_EQ(p.line.options.port, 8123);
    // This is 2^64 - 1, the largest 64-bit value, which a signed conversion could not hold.
    EXPECT_EQ(p.line.options.catalog.seed, 18446744073709551615u);
    EXPECT_EQ(p.line.options.catalog.items, 11);  // the last of two
    EXPECT_EQ(p.line.options.catalog.shops, 2);
    EXPECT_EQ(p.line.options.catalog.main_pictures, -1);  // untouched: at random
    EXPECT_EQ(p.line.options.catalog.property_pictures, 3);
    EXPECT_EQ(p.line.write_hosts, "/tmp/h");
    EXPECT_EQ(p.line.options.target_sellers, 2);
    // The knob structs start with their defaults, and the parsed line is then applied on top of
    // them.
    PublishingKnobs publishing;
    p.line.apply_publishing_knobs(publishing);
    EXPECT_TRUE(publishing.refuse_publishing);
    EXPECT_EQ(publishing.drop_submit_reply, 3);
    SourceMoveKnobs moves;
    p.line.apply_source_move_knobs(moves);
    EXPECT_EQ(moves.items_per_round, 4);
    EXPECT_EQ(moves.reads_per_round, 25);

    FaultKnobs knobs;
    p.line.apply_faults(knobs);
    EXPECT_EQ(knobs.latency_ms, 20);
    EXPECT_EQ(knobs.refuse_percent, 5);
    EXPECT_EQ(knobs.missing_picture_percent, 100);
    EXPECT_EQ(knobs.daily_calls, 500);
    // No flag above touches stalls, so the default has to survive apply_faults.
    EXPECT_EQ(knobs.stall_percent, 0);
    EXPECT_EQ(knobs.pair_refuse_percent("10002"), 50);
    // A pair without its own setting reads 0 here, not the general 5 from --refuse-rate: the two
    // rates are kept apart.
    EXPECT_EQ(knobs.pair_refuse_percent("10001"), 0);
    EXPECT_EQ(knobs.on(Route::gateway).latency_ms, 7);
    EXPECT_EQ(knobs.on(Route::picture).not_found_percent, 30);
    // The general latency of 20 is likewise not copied into the routes; only gateway was given one
    // of its own.
    EXPECT_EQ(knobs.on(Route::item_page).latency_ms, 0);
}

TEST(SandboxCommandLine, HelpAndVersionGoToStandardOutput) {
    const Parsed help = parse({"--help"});
    // An empty optional never equals 0, so this also fails if the parser asks the program to go
    // on.
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_TRUE(help.err.empty()) << help.err;
    for (const char* text : {"--fault", "ROUTE.KNOB=N", "--write-hosts", "percentages"})
        EXPECT_NE(help.out.find(text), std::string::npos) << text << "\n" << help.out;

    const Parsed version = parse({"--version"});
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out, "corvena-sandbox " CORVENA_VERSION "\n");
}

// Each case pairs bad arguments with text the error must contain. A plain number flag is named by
// the flag itself, while --fault, --pair-refuse and the ban flags, which take structured values,
// are named by the offending value. The limits show in the cases: 70000 is past the last port,
// 65535, and 101 is past the last percentage.
TEST(SandboxCommandLine, ABadFlagOrValueIsNamedAndEndsWithTwo) {
    const struct {
        std::vector<std::string> args;
        const char* named;
    } cases[] = {
        {{"--items", "many"}, "--items"},
        {{"--items", "-3"}, "--items"},
        {{"--refuse-rate", "150"}, "--refuse-rate"},
        {{"--daily-calls", "-1"}, "--daily-calls"},
        {{"--target-sellers", "two"}, "--target-sellers"},
        {{"--drop-submit-reply", "-2"}, "--drop-submit-reply"},
        {{"--move-items", "-1"}, "--move-items"},
        {{"--move-every", "often"}, "--move-every"},
        {{"--port", "70000"}, "--port"},
        {{"--port"}, "--port"},
        {{"--fault", "nowhere.latency-ms=5"}, "nowhere.latency-ms=5"},
        {{"--fault", "gateway.speed=5"}, "gateway.speed=5"},
        {{"--fault", "gateway.stall-rate=101"}, "gateway.stall-rate=101"},
        {{"--fault", "gateway.latency-ms"}, "gateway.latency-ms"},
        {{"--pair-refuse", "10001"}, "10001"},
        {{"--pair-refuse", "10001=x"}, "10001=x"},
        {{"--ban", "50"}, "50"},
        {{"--ban", "0:2"}, "0:2"},
        {{"--pair-ban", "50:2"}, "50:2"},
        {{"--pair-ban", "10001=50:x"}, "10001=50:x"},
        {{"--frobnicate"}, "--frobnicate"},
        {{"stray"}, "stray"},
    };
    for (const auto& c : cases) {
        const Parsed p = parse(c.args);
        EXPECT_EQ(p.exit_code, 2) << c.named;
        EXPECT_NE(p.err.find(c.named), std::string::npos) << p.err;
        // Nothing may reach standard output on an error, so a caller that captures it never takes
        // a message for a result.
        EXPECT_TRUE(p.out.empty()) << p.out;
    }
}

TEST(SandboxCommandLine, TheProgramEndsWithTheParsersCode) {
    const std::string program = CORVENA_SANDBOX;
    // Standard error is thrown away inside the subshell, so the help text found below must have
    // come from standard output.
    const test::CommandResult help = test::run_command("(" + program + " --help 2>/dev/null)");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("--latency-ms"), std::string::npos) << help.output;
    // There is no redirect this time, because the message that names the flag is looked for in the
    // captured output.
    const test::CommandResult bad = test::run_command(program + " --shops none");
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.output.find("--shops"), std::string::npos) << bad.output;
}

}  // namespace
}  // namespace corvena::sandbox
