/*
 * Turns the sandbox's command line into settings that outlive the parse. Plain values are written
 * straight into line.options, while settings for the atomic knobs are stored in line as small
 * functions, which the apply_ methods run later on knob objects the caller supplies. Compound
 * values such as KEY=K:S are read twice by the same reader: first as CLI11's check, then in the
 * flag's callback, which relies on that check having passed. parse_command_line must therefore
 * come first, and the apply_ methods are meant for a line whose parse returned no exit code.
 */
#include "command_line.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <limits>
#include <ostream>
#include <string_view>

#include "corvena_version.h"

namespace corvena::sandbox {
namespace {

// Doubles as a mark: whole_number words its message "of at least" when the upper bound equals this
// value.
constexpr int no_limit = std::numeric_limits<int>::max();

// A whole decimal number in [low, high], or nothing.
std::optional<int> number_in(std::string_view text, int low, int high) {
    int value = 0;
    // from_chars takes no leading space or plus sign and reports overflow as an error. It also
    // stops quietly at the first character that is no digit, so the end must be compared too:
    // "12x" reads as 12 with end left at the x, and is refused. Empty text gives an error, not 0.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return std::nullopt;
    return value;
}

// The pointer leads into the caller's knobs and lives no longer than they do. An unknown name
// gives null, which route_fault uses as its test of the name. A new name here also belongs in the
// KNOB list of the help footer.
std::atomic<int>* route_knob(RouteKnobs& knobs, std::string_view name) {
    if (name == "latency-ms") return &knobs.latency_ms;
    if (name == "stall-rate") return &knobs.stall_percent;
    if (name == "reset-rate") return &knobs.reset_percent;
    if (name == "slow-rate") return &knobs.slow_body_percent;
    if (name == "not-found-rate") return &knobs.not_found_percent;
    return nullptr;
}

// Holds the knob by name because no FaultKnobs object is at hand during the parse; the name is
// turned into a pointer when the setting is applied.
struct RouteFault {
    Route route;
    std::string knob;
    int value;
};

// "ROUTE.KNOB=N": a known route and knob, N a count of milliseconds or a rate.
std::optional<RouteFault> route_fault(const std::string& text) {
    // Both searches find the first match, and the dot must come before the equals sign. In
    // "search.stall-rate=5" the dot is at 6 and the equals sign at 17, so the knob is the 10
    // characters from 7, "stall-rate", and the value is "5".
    const std::size_t dot = text.find('.'), eq = text.find('=');
    if (dot == std::string::npos || eq == std::string::npos || eq < dot) return std::nullopt;
    RouteFault fault{Route::other, text.substr(dot + 1, eq - dot - 1), 0};
    // A throwaway object: route_knob needs some RouteKnobs to point into, and here just the null
    // or non-null answer counts.
    RouteKnobs probe;
    // Route::other above is a placeholder until route_from_name fills in the route; an unknown
    // route or knob ends the reading here.
    if (!route_from_name(text.substr(0, dot), fault.route) || !route_knob(probe, fault.knob))
        return std::nullopt;
    // A latency may be as large as an int holds; the other knobs are percentages and stop at 100.
    const auto value = number_in(std::string_view(text).substr(eq + 1), 0,
                                 fault.knob == "latency-ms" ? no_limit : 100);
    if (!value) return std::nullopt;
    fault.value = *value;
    return fault;
}

// "KEY=R" with R a rate.
std::optional<std::pair<std::string, int>> pair_refusal(const std::string& text) {
    // The key ends at the first equals sign. A second one falls into the number and makes it fail,
    // so "a=b=5" is refused.
    const std::size_t eq = text.find('=');
    if (eq == std::string::npos) return std::nullopt;
    const auto percent = number_in(std::string_view(text).substr(eq + 1), 0, 100);
    if (!percent) return std::nullopt;
    return std::pair{text.substr(0, eq), *percent};
}

// As pair_ban fills it, calls is at least 1 and seconds lies between 0 and 86400, one day.
struct PairBan {
    std::string app_key;  // "" for every pair
    int calls;
    int seconds;
};

// "K:S" (every pair) or "KEY=K:S": a ban of S seconds after every K calls.
std::optional<PairBan> pair_ban(const std::string& text, bool with_key) {
    // Without a key eq is set to 0, which passes the npos test below without a search; it is not
    // used as a position in that case.
    const std::size_t eq = with_key ? text.find('=') : 0;
    if (eq == std::string::npos) return std::nullopt;
    const std::size_t start = with_key ? eq + 1 : 0;
    // The search starts after the equals sign, so a colon inside the key does no harm: "a:b=3:60"
    // has eq at 3 and start at 4, finds the colon at 5, and gives key "a:b", 3 calls and 60
    // seconds.
    const std::size_t colon = text.find(':', start);
    if (colon == std::string::npos) return std::nullopt;
    // Zero calls are refused, since a ban after every 0 calls has no meaning; zero seconds are
    // accepted.
    const auto calls = number_in(std::string_view(text).substr(start, colon - start), 1, no_limit);
    const auto seconds = number_in(std::string_view(text).substr(colon + 1), 0, 86400);
    if (!calls || !seconds) return std::nullopt;
    return PairBan{with_key ? text.substr(0, eq) : std::string(), *calls, *seconds};
}

// CLI11 checks: the value's form is said in the flag's type name, so the
// checks add nothing to the help text.
template <typename Reader>
CLI::Validator form_check(Reader reader, const char* form) {
    // The validator keeps the form pointer, not a copy of the text, so callers must pass a string
    // that lasts through the parse, such as a literal.
    return CLI::Validator(
        [reader, form](std::string& value) {
            // CLI11 takes an empty string as "accepted" and other text as the error message. The
            // value the reader produced is dropped here; the flag's callback reads it again.
            return reader(value) ? std::string() : "'" + value + "' is not " + form;
        },
        "");
}

// Checks the text itself, before CLI11 converts it to the option's type, so the limits and the
// wording are the same for all flags that use it.
CLI::Validator whole_number(int low, int high = no_limit) {
    return CLI::Validator(
        [low, high](std::string& value) {
            if (number_in(value, low, high)) return std::string();
            // With limits 0 and 65535, "70000" gives "'70000' is not a whole number from 0 to
            // 65535".
            return "'" + value + "' is not a whole number " +
                   (high == no_limit
                        ? "of at least " + std::to_string(low)
                        : "from " + std::to_string(low) + " to " + std::to_string(high));
        },
        "");
}

}  // namespace

// Runs the settings in the order they were recorded, so a later one for the same plain knob
// overwrites an earlier one. Knobs that no flag named keep the values they came with. The list is
// left as it is.
void SandboxCommandLine::apply_faults(FaultKnobs& knobs) const {
    for (const auto& apply : fault_settings)
        apply(knobs);
}

// Works as apply_faults does; the lists are separate because each function takes a different knob
// type.
void SandboxCommandLine::apply_own_shop_knobs(OwnShopKnobs& knobs) const {
    for (const auto& apply : own_shop_settings)
        apply(knobs);
}

void SandboxCommandLine::apply_publishing_knobs(PublishingKnobs& knobs) const {
    for (const auto& apply : publishing_settings)
        apply(knobs);
}

void SandboxCommandLine::apply_source_move_knobs(SourceMoveKnobs& knobs) const {
    for (const auto& apply : source_move_settings)
        apply(knobs);
}

// Returns nothing when the program should go on, 0 after --help or --version, and 2 after an
// error. When a code is returned, line may be partly filled and should not be used. The callbacks
// hold a reference to line during this call; the settings they store hold plain copies, so these
// stay valid after app is gone.
std::optional<int> parse_command_line(int argc, const char* const* argv, SandboxCommandLine& line,
                                      std::ostream& out, std::ostream& err) {
    CLI::App app("The stand-in marketplace: everything the program talks to, on 127.0.0.1.",
                 "corvena-sandbox");
    // The two texts are joined at compile time, so CORVENA_VERSION must be a string literal.
    app.set_version_flag("--version", "corvena-sandbox " CORVENA_VERSION);
    app.footer(
        "Rates are percentages (0-100). Without --port the system chooses one.\n"
        "ROUTE: credentials gateway item search picture other;\n"
        "KNOB: latency-ms stall-rate reset-rate slow-rate not-found-rate.");
    // As before, a flag given twice takes its last value.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);

    SandboxOptions& options = line.options;
    app.add_option("--port", options.port, "Port on 127.0.0.1 (0: the system chooses)")
        ->type_name("N")
        ->check(whole_number(0, 65535));
    // Has no whole_number check because that reads an int, too narrow for a 64-bit seed; CLI11's
    // own conversion refuses text that is no number.
    app.add_option("--seed", options.catalog.seed,
                   "Seed of the catalog and of the fault rolls: the same seed and the same "
                   "requests, one after the other, meet the same faults")
        ->type_name("S")
        ->capture_default_str();
    // Not static, unlike the knob tables below: its references point into the line of this call.
    const struct {
        const char* flag;
        int& value;
        int low;
        const char* help;
    } counts[] = {
        {"--items", options.catalog.items, 0, "Items in the catalog"},
        {"--shops", options.catalog.shops, 0, "Shops the items are spread over"},
        {"--main-pictures", options.catalog.main_pictures, -1,
         "Main pictures per item (-1: 0-5 at random)"},
        {"--property-pictures", options.catalog.property_pictures, -1,
         "Property pictures per item (-1: 0-4 at random)"},
    };
    // add_option binds to the field behind the reference, not to the table, so the value lands in
    // options.catalog. A low of -1 lets the mark for "at random" through.
    for (const auto& count : counts) {
        app.add_option(count.flag, count.value, count.help)
            ->type_name("N")
            ->check(whole_number(count.low))
            ->capture_default_str();
    }

    // A pointer to member names a knob without needing a FaultKnobs object, which is supplied only
    // when the settings are applied.
    struct GlobalKnob {
        const char* flag;
        std::atomic<int> FaultKnobs::*knob;
        const char* help;
    };
    static const GlobalKnob global_knobs[] = {
        {"--latency-ms", &FaultKnobs::latency_ms, "Delay before every answer"},
        {"--refuse-rate", &FaultKnobs::refuse_percent,
         "Gateway refuses the pair ('Insufficient isv permissions')"},
        {"--platform-failure-rate", &FaultKnobs::platform_failure_percent,
         "Gateway answers the platform's own passing failure (an 'isp.' sub code)"},
        {"--stall-rate", &FaultKnobs::stall_percent, "Requests never answered"},
        {"--reset-rate", &FaultKnobs::reset_percent, "Bodies cut off in the middle"},
        {"--slow-rate", &FaultKnobs::slow_body_percent, "Bodies that trickle out slowly"},
        {"--not-found-rate", &FaultKnobs::not_found_percent, "Requests answered with 404"},
        {"--missing-rate", &FaultKnobs::missing_picture_percent, "Pictures that are missing"},
        {"--daily-calls", &FaultKnobs::daily_calls,
         "Calls each app may make per Beijing day; past them it is banned until midnight "
         "there (0: no cap)"},
    };
    for (const GlobalKnob& global : global_knobs) {
        // Two steps: CLI11 calls this with the parsed number, and it stores a function that does
        // the assignment later. "--stall-rate 5" changes no knob now; apply_faults then sets
        // stall_percent to 5.
        auto set = [&line, knob = global.knob](const int& value) {
            line.fault_settings.push_back([knob, value](FaultKnobs& f) { (f.*knob) = value; });
        };
        // A string_view, so that the comparisons below compare the text and not the addresses of
        // two literals.
        const std::string_view flag = global.flag;
        // Whatever is not listed here counts as a percentage: a new flag in the table that is no
        // rate must be added, or values above 100 are refused.
        const bool rate = flag != "--latency-ms" && flag != "--daily-calls";
        app.add_option_function<int>(global.flag, set, global.help)
            ->type_name(flag == "--latency-ms" ? "MS"
                        : rate                 ? "R"
                                               : "N")
            ->check(rate ? whole_number(0, 100) : whole_number(0));
    }

    // TakeAll overrides the take-last default set above, so the flag can be repeated for several
    // keys; otherwise just the last pair would remain.
    app.add_option_function<std::vector<std::string>>(
           "--pair-refuse",
           [&line](const std::vector<std::string>& values) {
               for (const std::string& value : values) {
                   // Dereferenced without a test because the check below has already run the same
                   // reader on the value. Without that check a malformed value would reach an
                   // empty optional here.
                   const auto refusal = *pair_refusal(value);
                   line.fault_settings.push_back([refusal](FaultKnobs& f) {
                       f.set_pair_refuse_percent(refusal.first, refusal.second);
                   });
               }
           },
           "Refusal rate of one app pair, added to --refuse-rate")
        ->type_name("KEY=R")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->check(form_check(pair_refusal, "KEY=R"));
    auto add_ban = [&](const char* flag, bool with_key, const char* help, const char* form) {
        // One reader serves both the check and the callback, so the two cannot disagree on whether
        // a key is expected.
        const auto reader = [with_key](const std::string& text) {
            return pair_ban(text, with_key);
        };
        app.add_option_function<std::vector<std::string>>(
               flag,
               [&line, reader](const std::vector<std::string>& values) {
                   for (const std::string& value : values) {
                       const PairBan ban = *reader(value);
                       // "--pair-ban k1=3:60" ends as set_pair_ban("k1", 3, 60); "--ban 3:60"
                       // passes an empty key, which stands for all pairs.
                       line.fault_settings.push_back([ban](FaultKnobs& f) {
                           f.set_pair_ban(ban.app_key, ban.calls, ban.seconds);
                       });
                   }
               },
               help)
            ->type_name(form)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
            ->check(form_check(reader, form));
    };
    add_ban("--ban", false, "Every app pair banned for S seconds after every K calls", "K:S");
    add_ban("--pair-ban", true, "One app pair banned for S seconds after every K calls", "KEY=K:S");
    app.add_option_function<std::vector<std::string>>(
           "--fault",
           [&line](const std::vector<std::string>& values) {
               for (const std::string& value : values) {
                   const RouteFault fault = *route_fault(value);
                   // The knob's name is looked up at apply time, in the route's own knobs. The
                   // pointer is not null there, because route_fault accepted the same name.
                   line.fault_settings.push_back([fault](FaultKnobs& f) {
                       *route_knob(f.on(fault.route), fault.knob) = fault.value;
                   });
               }
           },
           "One knob of one route")
        ->type_name("ROUTE.KNOB=N")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->check(form_check(route_fault, "ROUTE.KNOB=N"));
    // Carries a lower bound per flag: where 0 has a meaning of its own, such as "never", it is
    // allowed; the access token's lifetime and the page limit start at 1.
    struct SellerKnob {
        const char* flag;
        std::atomic<int> OwnShopKnobs::*knob;
        int low;
        const char* form;
        const char* help;
    };
    static const SellerKnob seller_knobs[] = {
        {"--token-lifetime", &OwnShopKnobs::token_lifetime_seconds, 1, "S",
         "Seconds a signed-in seller's access token lasts"},
        {"--refresh-lifetime", &OwnShopKnobs::refresh_lifetime_seconds, 0, "S",
         "Seconds its refresh token lasts (0: no refresh, the owner signs in again)"},
        {"--page-limit", &OwnShopKnobs::page_limit, 1, "N",
         "The listing methods refuse pages past page_no x page_size = N"},
        {"--agree-at-once", &OwnShopKnobs::agree_at_once, 0, "N",
         "The authorize page agrees at once for seller N (of shop N); 0 shows the page"},
        {"--revoke-after", &OwnShopKnobs::revoke_after_item_calls, 0, "N",
         "Every token is revoked after N item.seller.get calls (0: never)"},
        {"--modify-at-listing-page", &OwnShopKnobs::modify_at_listing_page, 0, "N",
         "The items of the N-th listing page answered are modified at once (0: never)"},
        {"--unlisted-items", &OwnShopKnobs::unlisted_items, 0, "N",
         "The listings' total_results counts N items that no page lists"},
    };
    for (const SellerKnob& seller : seller_knobs) {
        auto set = [&line, knob = seller.knob](const int& value) {
            line.own_shop_settings.push_back([knob, value](OwnShopKnobs& k) { (k.*knob) = value; });
        };
        app.add_option_function<int>(seller.flag, set, seller.help)
            ->type_name(seller.form)
            ->check(whole_number(seller.low));
    }
    // Written directly into options, so it takes no part in the apply_ step.
    app.add_option("--target-sellers", options.target_sellers,
                   "Sellers beyond the shops', whose shops start empty: targets to publish into "
                   "(the first is seller shops + 1)")
        ->type_name("N")
        ->check(whole_number(0))
        ->capture_default_str();
    // Without the flag the callback does not run and nothing is recorded, so refuse_publishing
    // keeps the value the knob object came with.
    app.add_flag_function(
        "--refuse-publishing",
        [&line](std::int64_t) {
            line.publishing_settings.push_back(
                [](PublishingKnobs& k) { k.refuse_publishing = true; });
        },
        "Every publishing method answers code 11 (isv.permission-api-package-limit)");
    app.add_option_function<int>(
           "--drop-submit-reply",
           [&line](const int& value) {
               line.publishing_settings.push_back(
                   [value](PublishingKnobs& k) { k.drop_submit_reply = value; });
           },
           "The reply of the N-th item submit is dropped once its item is made (0: never)")
        ->type_name("N")
        ->check(whole_number(0));
    struct MoveKnob {
        const char* flag;
        std::atomic<int> SourceMoveKnobs::*knob;
        const char* help;
    };
    // The elements are spelled out as MoveKnob because the loop deduces the list's type from them.
    // The list is gone after the loop, so the callback copies the member pointer instead of
    // referring to move.
    for (const MoveKnob& move : {
             MoveKnob{"--move-items", &SourceMoveKnobs::items_per_round,
                      "Each automatic round moves the stock, price or sale state of N source "
                      "items (0: no automatic rounds)"},
             MoveKnob{"--move-every", &SourceMoveKnobs::reads_per_round,
                      "An automatic round after every N source item reads (item.get, "
                      "item.seller.get; 0: none)"},
         }) {
        auto set = [&line, knob = move.knob](const int& value) {
            line.source_move_settings.push_back(
                [knob, value](SourceMoveKnobs& k) { (k.*knob) = value; });
        };
        app.add_option_function<int>(move.flag, set, move.help)
            ->type_name("N")
            ->check(whole_number(0));
    }
    app.add_option("--warehouse-rate", options.catalog.warehouse_percent,
                   "Items kept in the warehouse (the seller's inventory listing)")
        ->type_name("R")
        ->check(whole_number(0, 100));
    app.add_flag("--spread-modified", options.catalog.spread_modified,
                 "Each item modified at a second of its own (else all at one moment)");
    // Accepted without --spread-modified as well; the two flags are not checked against each other
    // here.
    app.add_option("--modified-step", options.catalog.modified_step_seconds,
                   "With --spread-modified: S seconds from one item to the next (else at random)")
        ->type_name("S")
        ->check(whole_number(0));
    // Just stores the directory; the parse itself writes no file.
    app.add_option("--write-hosts", line.write_hosts,
                   "Write DIR/options/hosts.ini for a program started with --home DIR")
        ->type_name("DIR");
    app.add_flag("--tls", line.options.tls,
                 "Serve every route over https as well, on a port of its own, with a certificate "
                 "made at start by a CA made at start; --write-hosts then points at the https "
                 "port and writes the CA beside the hosts (options/sandbox-ca.pem)");
    // IsMember lets through two words, so whatever is not "mixed" is "http".
    app.add_option_function<std::string>(
           "--picture-schemes",
           [&line](const std::string& value) {
               line.options.catalog.picture_schemes =
                   value == "mixed" ? PictureSchemes::mixed : PictureSchemes::http;
           },
           "mixed (with --tls): picture addresses as today's marketplace writes them, "
           "https, and \"//\" or https with some http in descriptions")
        ->type_name("http|mixed")
        ->check(CLI::IsMember({"http", "mixed"}));
    app.add_option_function<std::string>(
           "--picture-formats",
           [&line](const std::string& value) {
               // The last branch stands for "plain". A new format must be added both here and to
               // the IsMember list: in the list alone, it would be accepted and silently treated
               // as plain.
               line.options.picture_formats = value == "mixed"  ? PictureFormats::mixed
                                              : value == "webp" ? PictureFormats::webp
                                              : value == "jpeg" ? PictureFormats::jpeg
                                              : value == "demo" ? PictureFormats::demo
                                                                : PictureFormats::plain;
           },
           "mixed: pictures as today's marketplace serves them (WebP, JPEG over 3 MB, PNG with "
           "transparency, progressive and CMYK JPEG, GIF, a truncated JPEG, a decompression "
           "bomb), made at start; jpeg: every picture the same 800 x 800 photo as JPEG; webp: "
           "the same, main pictures as WebP; demo: the demo's pictures of a few hundred pixels, "
           "some not square")
        ->type_name("plain|mixed|webp|jpeg|demo")
        ->check(CLI::IsMember({"plain", "mixed", "webp", "jpeg", "demo"}));
    app.add_option("--picture-bytes", line.options.picture_size, "Pad every picture to N bytes")
        ->type_name("N");
    app.add_option("--address", line.options.address, "Where both ports listen")
        ->type_name("A")
        ->capture_default_str();

    // Shapes the text for real errors; help and version requests are printed by CLI11 without it.
    app.failure_message([](const CLI::App*, const CLI::Error& error) {
        return std::string("corvena-sandbox: ") + error.what() +
               "\nRun with --help for more information.\n";
    });
    try {
        app.parse(argc, argv);
        // Tested after the parse because the flags may come in either order and both are known
        // only now. Throwing inside the try sends it through the same message and exit code as
        // CLI11's own errors.
        if (line.options.catalog.picture_schemes == PictureSchemes::mixed && !line.options.tls)
            throw CLI::ValidationError("--picture-schemes", "mixed needs --tls");
    } catch (const CLI::ParseError& error) {
        // CLI11 reports help and version as exceptions too, with code 0 and their text on out. Its
        // various error codes, whose text goes to err, are folded into 2.
        const int code = app.exit(error, out, err);
        return code == 0 ? 0 : 2;
    }
    return std::nullopt;
}

}  // namespace corvena::sandbox
