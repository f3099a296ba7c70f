// A round trip of the data package: a record of arbitrary texts through
// format_row and write_package, read back by a small CSV reader of the
// common kind (RFC 4180, as Python's csv module reads it). Every field must
// equal the record's value in both layouts.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/data_package.h"
#include "util/file_io.h"
#include "util/gbk_text.h"

namespace {

using Row = std::vector<std::string>;

std::vector<Row> read_csv(const std::string& text) {
    std::vector<Row> rows;
    Row row;
    std::string field;
    bool quoted = false, was_quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"' && field.empty() && !was_quoted) {
            quoted = was_quoted = true;
        } else if (c == ',') {
            row.push_back(std::move(field));
            field.clear();
            was_quoted = false;
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            row.push_back(std::move(field));
            field.clear();
            was_quoted = false;
            rows.push_back(std::move(row));
            row.clear();
        } else {
            field += c;
        }
    }
    if (!field.empty() || !row.empty()) {
        row.push_back(std::move(field));
        rows.push_back(std::move(row));
    }
    return rows;
}

void check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using corvena::ItemRecord;
    std::vector<std::string> pieces(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            pieces.emplace_back();
        else
            pieces.back() += static_cast<char>(data[i]);
    }
    pieces.resize(28);
    ItemRecord r;
    std::string* fields[] = {
        &r.num_iid,  &r.title,      &r.cid,         &r.seller_cids,    &r.state,
        &r.city,     &r.price,      &r.num,         &r.valid_thru,     &r.freight_payer,
        &r.post_fee, &r.ems_fee,    &r.express_fee, &r.has_warranty,   &r.list_time,
        &r.desc,     &r.props,      &r.modified,    &r.approve_status, &r.picture,
        &r.skus,     &r.input_pids, &r.input_str,   &r.outer_id,       &r.property_alias,
        &r.features, &r.item_size,  &r.item_weight};
    for (std::size_t i = 0; i < 28; ++i)
        *fields[i] = pieces[i];
    // The description reaches the row with its quotes doubled.
    const std::string desc = r.desc;
    r.desc = corvena::replace_all(desc, "\"", "\"\"");

    static const std::string headers[2] = {corvena::package_header(corvena::PackageLayout::v4),
                                           corvena::package_header(corvena::PackageLayout::v5)};
    static const std::string file =
        "/dev/shm/corvena-package-fuzz-" + std::to_string(::getpid()) + ".csv";
    for (int version : {4, 5}) {
        const bool v4 = version == 4;
        const corvena::PackageLayout layout =
            v4 ? corvena::PackageLayout::v4 : corvena::PackageLayout::v5;
        const std::string row_text = corvena::format_row(r, layout, "tmall.example");
        const std::string bytes = headers[version - 4] + row_text;
        if (size % 32 == 0) {
            // A file write costs more than the rest of a run, so one input in
            // 32 (chosen by its length, so that a run repeats) also goes
            // through write_package, which must write exactly these bytes.
            check(corvena::write_package(row_text, file, layout).ok());
            std::string written;
            check(corvena::read_whole_file(file, written).ok() && written == bytes);
        }
        const std::vector<Row> rows = read_csv(bytes);
        check(rows.size() == (v4 ? 2u : 4u));
        const Row& row = rows.back();
        for (const Row& each : rows)
            check(each.size() == (v4 ? 46u : 47u));
        // The two layouts share their first fifteen columns (save for the
        // condition code) and a run around the pictures.
        std::vector<std::string> expected;
        auto add = [&expected](std::initializer_list<std::string> fields) {
            expected.insert(expected.end(), fields);
        };
        add({r.title, r.cid, r.seller_cids, v4 ? "0" : "1", r.state, r.city, "1", r.price, "0",
             r.num, r.valid_thru, r.freight_payer, r.post_fee, r.ems_fee, r.express_fee});
        if (v4)
            add({"", "", "0", r.has_warranty, "1", "0", "1", r.list_time, "", desc, "", r.props, "",
                 "", "0", "0"});
        else
            add({"0", r.has_warranty, "1", "0", r.list_time, desc, r.props, "0", "0"});
        add({r.modified, r.approve_status, "", "0", r.picture, "", r.skus, r.input_pids,
             r.input_str, r.outer_id});
        if (v4)
            add({r.property_alias + ";", "0", r.num_iid, r.num_iid,
                 "http://tmall.example/item.htm?id=" + r.num_iid + "&"});
        else
            add({r.property_alias, "0", r.num_iid, "0", "2", "", "1", "0", "0", "", r.features,
                 r.item_size, r.item_weight});
        check(row == expected);
    }
    return 0;
}
