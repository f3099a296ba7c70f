// Reading a shops file of many shops, as `shop list` does (no tokens asked
// of the keeper), and adding one shop to it: both grow with the file, never
// with its square.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "settings/shops_file.h"
#include "util/file_io.h"

namespace {

using namespace corvena;

// A program directory whose shops file holds `count` shops.
std::string home_with_shops(int count) {
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("corvena-shops-bench-" + std::to_string(count));
    std::filesystem::create_directories(home / "options");
    std::string text;
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        text += "[shop-" + n + "]\r\nuser_id=22000" + n +
                "\r\napp_key=10001\r\nexpires_at=2030-01-01T00:00:00Z\r\n"
                "refresh_expires_at=2030-02-01T00:00:00Z\r\naccess_token=6201" +
                std::string(40, 'a') + n + "\r\nrefresh_token=6202" + std::string(40, 'b') + n +
                "\r\n";
    }
    write_whole_file(shops_file(home.string()), text);
    return home.string();
}

void BM_ListShops(benchmark::State& state) {
    const std::string home = home_with_shops(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(load_shops(home, false));
    state.SetComplexityN(state.range(0));
    std::filesystem::remove_all(home);
}
BENCHMARK(BM_ListShops)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_SaveOneShop(benchmark::State& state) {
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");  // the owner-only file: no keyring of whoever runs it
    const std::string home = home_with_shops(static_cast<int>(state.range(0)));
    const ShopRecord shop{"added", "1", "10001", "2030-01-01T00:00:00Z", "", "6201x", "6202y"};
    for (auto _ : state)
        benchmark::DoNotOptimize(save_shop(home, shop).ok);
    state.SetComplexityN(state.range(0));
    std::filesystem::remove_all(home);
}
BENCHMARK(BM_SaveOneShop)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
