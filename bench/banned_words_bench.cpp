// The owner's banned words at the size of a real list (400,000 words): reading
// options/banned_words.txt into the list the check uses, and checking the
// titles of a six-item job against it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/import_check.h"
#include "settings/banned_words.h"
#include "settings/program_directory.h"
#include "support/temp_folder.h"
#include "util/file_io.h"
#include "util/gbk_text.h"

namespace {

using namespace corvena;

// Measures two costs of a long owner's list: loading it from disk and checking titles against it.
// The generated words are saved once into a temporary folder that both benchmarks share, and each
// reads them back through the program's own settings code. That set-up runs before the timed
// loops, so it stays out of the figures.
constexpr int owner_words = 400000;

// Distinct GBK words of two to five characters of the first level of GB 2312.
std::vector<std::string> made_words(int count) {
    std::vector<std::string> words;
    words.reserve(static_cast<std::size_t>(count));
    // A fixed seed gives the same words on every run, so figures can be compared.
    std::uint32_t state = 12345;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so they are dropped.
        return state >> 8;
    };
    for (int i = 0; i < count; ++i) {
        // The number goes in as base-40 digits, lowest first, one lead byte each: 41 gives two
        // characters that both start with 0xB1. The empty() test gives 0 a character too.
        std::string word;
        // The number in the word keeps every word distinct.
        for (int n = i; n > 0 || word.empty(); n /= 40)
            word += {static_cast<char>(0xB0 + n % 40), static_cast<char>(0xA1 + next() % 94)};
        for (std::uint32_t extra = next() % 3; extra > 0; --extra)
            word += {static_cast<char>(0xB0 + next() % 40), static_cast<char>(0xA1 + next() % 94)};
        words.push_back(std::move(word));
    }
    return words;
}

struct OwnerList {
    test::TempFolder home;
    OwnerList() {
        make_folder(options_folder(home.path()));
        save_owner_banned_words(home.path(), made_words(owner_words));
    }
};

OwnerList& owner_list() {
    // Built on the first call, whichever benchmark makes it, and kept until the process ends.
    static OwnerList list;
    return list;
}

void BM_ReadTheOwnersList(benchmark::State& state) {
    const std::string home = owner_list().home.path();
    std::size_t words = 0;
    for (auto _ : state) {
        // Parsing, joining and building the list are all timed, as is freeing it.
        const auto list =
            std::make_shared<const BannedWordList>(all_banned_words(read_owner_banned_words(home)));
        words = list->words().size();
        benchmark::DoNotOptimize(list);
    }
    state.counters["words"] = static_cast<double>(words);
}
BENCHMARK(BM_ReadTheOwnersList)->Unit(benchmark::kMillisecond);

void BM_CheckSixTitles(benchmark::State& state) {
    const auto list = std::make_shared<const BannedWordList>(
        all_banned_words(read_owner_banned_words(owner_list().home.path())));
    const std::vector<std::string> titles = {
        gbk("夏季新款纯棉T恤 男士短袖 宽松百搭 最好的面料"),
        gbk("连衣裙女2024新款 收腰显瘦 法式复古 全网首发"),
        gbk("加厚羽绒服 白鸭绒 冬季外套 包邮"),
        gbk("儿童运动鞋 透气网面 防滑软底"),
        gbk("不锈钢保温杯 大容量 316 内胆 顶级品质"),
        gbk("无线蓝牙耳机 降噪 长续航 唯一正品"),
    };
    // One pass covers all six titles, so the reported time is for the whole job.
    for (auto _ : state)
        for (const std::string& title : titles) {
            ItemRecord record;
            record.title = title;
            ItemFacts facts;
            facts.banned_words = list;
            facts.remove_banned = true;
            benchmark::DoNotOptimize(check_item(record, facts, true));
        }
}
BENCHMARK(BM_CheckSixTitles)->Unit(benchmark::kMicrosecond);

}  // namespace
