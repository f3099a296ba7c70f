// The XML document against pugixml on an item reply, and Regex against raw
// PCRE2-JIT on a list page, side by side in one run.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <benchmark/benchmark.h>
#include <pcre2.h>

#include <cstring>
#include <pugixml.hpp>
#include <string>

#include "util/gbk_text.h"
#include "util/regex.h"
#include "util/xml_document.h"

namespace {

using namespace corvena;

// An item reply in the gateway's shape: UTF-8, compact, the description
// entity-escaped, ten SKUs, five pictures. `description_bytes` sets its size.
std::string item_reply(std::size_t description_bytes) {
    // Whole fragments are appended until the size is reached, so the description ends at or a
    // little over `description_bytes`, counted in escaped UTF-8 bytes; 0 leaves it empty.
    std::string desc;
    int n = 0;
    while (desc.size() < description_bytes) {
        desc += "&lt;p&gt;&lt;IMG src=&quot;http://img.example.com/imgextra/i" + std::to_string(n) +
                "/pic.jpg&quot; align=&quot;middle&quot;&gt;纯棉舒适，夏季新款 " +
                std::to_string(n) + "&lt;/p&gt;";
        ++n;
    }
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\" ?><item_get_response><item>";
    xml += "<cid>50010850</cid><desc>" + desc + "</desc>";
    xml += "<item_imgs>";
    for (int i = 0; i < 5; ++i)
        xml += "<item_img><url>http://img.example.com/bao/uploaded/i" + std::to_string(i) +
               "/T1abc.jpg</url></item_img>";
    xml += "</item_imgs><num>120</num><price>84.15</price><prop_imgs>";
    for (int i = 0; i < 2; ++i)
        xml += "<prop_img><properties>1627207:28341</properties><url>http://img.example.com/p" +
               std::to_string(i) + ".jpg</url></prop_img>";
    xml += "</prop_imgs><skus>";
    for (int i = 0; i < 10; ++i)
        xml += "<sku><outer_id>A" + std::to_string(i) +
               "</outer_id><price>84.15</price><properties>1627207:28341;20509:28314</properties>"
               "<quantity>12</quantity></sku>";
    // The trailing comment stands after the root element has closed, so a parser has to accept
    // content there to load this reply.
    xml +=
        "</skus><title>夏季新款纯棉T恤 男士短袖</title></item></item_get_response>"
        "<!--top011023105124.center.na61-->";
    return xml;
}

// Looks each field up by its full path from the root, so path lookup is part of the measured cost.
// The lengths are summed only to give the reads a result that is used.
void read_item_fields(const XmlDocument& doc, benchmark::State& state) {
    std::size_t total = 0;
    total += doc.text_at("item_get_response/item/title").size();
    total += doc.text_at("item_get_response/item/desc").size();
    total += doc.text_at("item_get_response/item/price").size();
    total += doc.text_at("item_get_response/item/num").size();
    const int skus = doc.child_count_at("item_get_response/item/skus");
    for (int i = 1; i <= skus; ++i) {
        // In a path `@i` picks the i-th child, counted from 1: with ten SKUs the last price is at
        // `item_get_response/item/skus/@10/price`.
        const std::string base = "item_get_response/item/skus/@" + std::to_string(i) + "/";
        total += doc.text_at(base + "price").size() + doc.text_at(base + "quantity").size() +
                 doc.text_at(base + "outer_id").size() + doc.text_at(base + "properties").size();
    }
    const int imgs = doc.child_count_at("item_get_response/item/item_imgs");
    for (int i = 1; i <= imgs; ++i)
        total +=
            doc.text_at("item_get_response/item/item_imgs/@" + std::to_string(i) + "/url").size();
    benchmark::DoNotOptimize(total);
    (void)state;
}

void BM_XmlDocumentItemReply(benchmark::State& state) {
    const std::string reply = item_reply(static_cast<std::size_t>(state.range(0)));
    // One document takes every load, so its construction is not timed; BM_PugixmlItemReply builds
    // a new document in each iteration.
    XmlDocument doc;
    for (auto _ : state) {
        if (!doc.load(reply)) state.SkipWithError("load failed");
        read_item_fields(doc, state);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
}
BENCHMARK(BM_XmlDocumentItemReply)->Arg(20 << 10)->Arg(1 << 20)->Arg(10 << 20);

void BM_PugixmlItemReply(benchmark::State& state) {
    const std::string reply = item_reply(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        pugi::xml_document doc;
        // load_buffer parses a copy of its own, so `reply` stays unchanged for the next iteration.
        doc.load_buffer(reply.data(), reply.size());
        auto item = doc.child("item_get_response").child("item");
        std::size_t total = std::strlen(item.child_value("title")) +
                            std::strlen(item.child_value("desc")) +
                            std::strlen(item.child_value("price"));
        for (auto sku : item.child("skus").children())
            total +=
                std::strlen(sku.child_value("price")) + std::strlen(sku.child_value("quantity"));
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
}
BENCHMARK(BM_PugixmlItemReply)->Arg(20 << 10)->Arg(1 << 20)->Arg(10 << 20);

// A shop search page of about 200 KB in the plain template.
std::string list_page() {
    std::string page = "<html><head><title>店铺搜索</title></head><body><div>排序</div>";
    int i = 0;
    // The size is checked in UTF-8, before the conversion. Chinese characters take three bytes
    // there and two in GBK, so the returned page is smaller than the text built here.
    while (page.size() < 200 * 1024) {
        // The line breaks after the opening anchor tag and before the closing one are required by
        // item_pattern; without them no item would match.
        page +=
            "<div class=\"item\"><a target=\"_blank\" href=\"http://item.example.com/item.htm?id=" +
            std::to_string(100000 + i) + "&amp;\" class=\"permalink\" style=\"\">\n纯棉短袖T恤 第" +
            std::to_string(i) +
            "款\n   </a><s>&yen;</s><strong>84.15</strong>\n<p>月销 12 笔 "
            "描述文字描述文字</p></div>\n";
        ++i;
    }
    return utf8_to_gbk(page + "到第<input>页</body></html>");
}

// Group 1 is the link address and group 2 the title: item 0 gives an address ending in
// `id=100000&amp;` and the title `纯棉短袖T恤 第0款`. The pattern is pure ASCII, so the same bytes serve
// the GBK page and the UTF-8 one.
const char* const item_pattern =
    "<a target=\"_blank\" href=\"(.*?)\" class=\"permalink\" style=\"\">\n(.*?)\n\\s*</a>";

void BM_RegexListPage(benchmark::State& state) {
    const std::string page = list_page();
    Regex re;
    re.compile(item_pattern, {.dot_matches_newline = true});
    for (auto _ : state) {
        const int n = re.execute(page);
        if (n == 0) state.SkipWithError("no matches");
        // Read the groups back, as a list reader does.
        std::size_t bytes = 0;
        for (int i = 1; i <= n; ++i)
            bytes += re.group_text(i, 1).size() + re.group_text(i, 2).size();
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_RegexListPage)->Unit(benchmark::kMillisecond);

void BM_RawPcre2ListPage(benchmark::State& state) {
    // PCRE2_NO_UTF_CHECK skips validation, so the subject has to be valid UTF-8 already.
    // Converting here also keeps that cost out of the timed loop.
    const std::string page = gbk_to_utf8(list_page());
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile(
        reinterpret_cast<PCRE2_SPTR>(item_pattern), PCRE2_ZERO_TERMINATED,
        PCRE2_UTF | PCRE2_NO_UTF_CHECK | PCRE2_CASELESS | PCRE2_DOTALL | PCRE2_MULTILINE, &error,
        &offset, nullptr);
    // pcre2_match picks up the JIT code by itself. Where JIT is not available it falls back to the
    // interpreter, and the figures then measure that.
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    pcre2_match_data* md = pcre2_match_data_create_from_pattern(code, nullptr);
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(page.data());
    for (auto _ : state) {
        PCRE2_SIZE start = 0;
        int n = 0;
        std::size_t bytes = 0;
        while (pcre2_match(code, subject, page.size(), start, PCRE2_NO_UTF_CHECK, md, nullptr) >=
               0) {
            // Pairs of byte offsets into `page`: 0 and 1 bound the whole match, 2 and 3 group 1, 4
            // and 5 group 2. The array belongs to `md`, and the next match overwrites it.
            const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
            // Copy the groups out, as any caller reading them must.
            bytes += std::string(page, ov[2], ov[3] - ov[2]).size() +
                     std::string(page, ov[4], ov[5] - ov[4]).size();
            // An empty match at 5 would be found there again for ever, so the scan would go on at
            // 6. item_pattern always consumes literal text, so here the next start is the end of
            // the match.
            start = ov[1] > ov[0] ? ov[1] : ov[1] + 1;
            ++n;
        }
        benchmark::DoNotOptimize(bytes);
        benchmark::DoNotOptimize(n);
    }
    pcre2_match_data_free(md);
    pcre2_code_free(code);
}
BENCHMARK(BM_RawPcre2ListPage)->Unit(benchmark::kMillisecond);

}  // namespace
