/*
 * Turns an item's prepared picture files into addresses in the target shop. rehost() walks the
 * main pictures and then the description, and gets each address from address_of(), which asks the
 * ledger first and otherwise uploads into the folder that folder_id() gives. Both answers go
 * through a OncePerKey, so workers asking for the same picture share one upload, and share its
 * failure too. Platform calls pass through the job's budget.
 */
#include "picture_rehosting.h"

#include "platform/publishing_calls.h"
#include "record_parts.h"
#include "util/file_io.h"
#include "util/gbk_text.h"
#include "util/md5_hex.h"
#include "util/picture_naming.h"
#include "workspace/package_location.h"

namespace corvena {

namespace {

// The folder's id is kept in the ledger beside the pictures, under a key no
// MD5 text can be, so that it is made once per shop and not once per job.
const std::string folder_key = "picture-folder:" + std::string(picture_folder_name);

// The names before the first ":" of entries separated by "|;": "a:1:0:|;b:1:1:" gives a and b. A
// separator at the end adds no empty name.
std::vector<std::string> picture_names(const std::string& list) {
    std::vector<std::string> names;
    for (std::size_t from = 0; from < list.size();) {
        const std::size_t end = list.find("|;", from);
        const std::string entry = list.substr(from, end == std::string::npos ? end : end - from);
        names.push_back(entry.substr(0, entry.find(':')));
        if (end == std::string::npos) break;
        from = end + 2;
    }
    return names;
}

// Lower case only, so a capital letter ends the name and saved_address_end() refuses it unless a
// dot stands there.
bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// The end of a saved description picture's address that starts at `at`
// ("file:///<folder><sep><title folder><sep><md5 text>.<type>"), or npos.
std::size_t saved_address_end(const std::string& desc, std::size_t at, const std::string& folder) {
    std::size_t p = at + 8;
    if (desc.compare(p, folder.size(), folder) != 0) return std::string::npos;
    p += folder.size();
    // Without this test the folder "C:\shop" would also match an address in "C:\shop2".
    if (p >= desc.size() || desc[p] != path_separator) return std::string::npos;
    // The title folder may have any name; just the separator after it is looked for.
    p = desc.find(path_separator, p + 1);
    if (p == std::string::npos) return p;
    ++p;
    // The name is an MD5 text (its short form of 16 digits) and the type.
    const std::size_t name_start = p;
    while (p < desc.size() && is_hex(desc[p]))
        ++p;
    // The 32 digits of a full MD5 text pass as well, since 16 is a minimum.
    if (p - name_start < 16 || p >= desc.size() || desc[p] != '.') return std::string::npos;
    ++p;
    while (p < desc.size() && std::isalnum(static_cast<unsigned char>(desc[p])))
        ++p;
    return p;
}

}  // namespace

// One folder serves the whole run, hence the single key "". The first worker to need it finds or
// makes it while the others wait for the answer.
std::string PictureRehosting::folder_id(std::string& problem) {
    const auto [id, why] = folder_.get("", [&]() -> std::pair<std::string, std::string> {
        const auto known = ledger_.find_picture(shop_, folder_key);
        if (!known.ok()) return {{}, ledger_error_text(known.error())};
        if (known.value()) return {*known.value(), {}};
        PictureCategoryReply reply;
        const auto error = budget_.make([&] {
            reply = add_picture_category(gateway_, gbk(picture_folder_name));
            return reply.error;
        });
        // Without the folder, pictures go into the default one.
        if (!error || !error->ok()) return {"0", {}};
        const auto kept = ledger_.record_picture(shop_, folder_key, reply.category_id);
        // A folder that was made is used even when the ledger could not keep its id.
        return {kept.ok() ? kept.value() : reply.category_id, {}};
    });
    problem = why;
    return id;
}

// The key is the MD5 of the bytes, so equal pictures under different titles share one upload,
// named by the first title. A failure is remembered as well: later items with this picture get the
// same problem without another try.
std::string PictureRehosting::address_of(const std::string& bytes, const std::string& title,
                                         std::string& problem) {
    const std::string md5 = md5_hex(bytes);
    const auto [address, why] = pictures_.get(md5, [&]() -> std::pair<std::string, std::string> {
        const auto known = ledger_.find_picture(shop_, md5);
        if (!known.ok()) return {{}, ledger_error_text(known.error())};
        if (known.value()) {
            // Counted where the ledger is asked, so a picture used by five items of the job adds
            // one.
            ++reused_;
            return {*known.value(), {}};
        }
        std::string folder_problem;
        const std::string folder = folder_id(folder_problem);
        if (!folder_problem.empty()) return {{}, folder_problem};
        PictureReply reply;
        const auto error = budget_.make([&] {
            reply = upload_picture(gateway_, bytes, title, folder);
            return reply.error;
        });
        if (!error) return {{}, gbk("今日调用次数已用完")};
        if (!error->ok()) return {{}, gbk("图片上传失败：") + error->describe()};
        ++uploads_;
        // Recorded before the address is handed out. If the ledger cannot keep it, the item fails
        // although the upload was made.
        const auto kept = ledger_.record_picture(shop_, md5, reply.picture_path);
        if (!kept.ok()) return {{}, ledger_error_text(kept.error())};
        return {kept.value(), {}};
    });
    problem = why;
    return address;
}

Rehosted PictureRehosting::rehost(const ItemRecord& record, int main_count,
                                  const std::string& picture_folder) {
    Rehosted out;
    const std::vector<std::string> names = picture_names(record.picture);
    // The list may hold fewer names than main_count, so both limits are needed.
    for (int k = 0; k < main_count && k < static_cast<int>(names.size()); ++k) {
        const std::string name = names[static_cast<std::size_t>(k)];
        std::string bytes;
        // A picture that could not be read or made acceptable left no file
        // (or an empty one): the item goes without it.
        if (!read_whole_file(native_path(picture_folder + path_separator + name + ".tbi"), bytes) ||
            bytes.empty())
            continue;
        const std::string address =
            address_of(bytes, name + "." + picture_type(bytes), out.problem);
        // What was gathered so far is returned with the problem, so the caller must look at
        // `problem` before using the rest.
        if (!out.problem.empty()) return out;
        out.main_images.push_back(address);
    }
    std::string desc = plain_description(record.desc);
    std::string rewritten;
    std::size_t from = 0;
    for (std::size_t at; (at = desc.find("file:///", from)) != std::string::npos;) {
        const std::size_t end = saved_address_end(desc, at, picture_folder);
        if (end == std::string::npos) {
            rewritten.append(desc, from, at + 8 - from);
            from = at + 8;
            continue;
        }
        std::string bytes;
        const std::string file = desc.substr(at + 8, end - at - 8);
        std::string address;
        // A missing or empty file leaves `address` empty, so the local path is cut out of the
        // description and nothing takes its place.
        if (read_whole_file(native_path(file), bytes) && !bytes.empty()) {
            // saved_address_end() has required separators in the address, so one is found here.
            const std::size_t slash = file.rfind(path_separator);
            address = address_of(bytes, file.substr(slash + 1), out.problem);
            if (!out.problem.empty()) return out;
        }
        rewritten.append(desc, from, at - from);
        rewritten += address;
        from = end;
    }
    // Adds the text after the last address; a description without local pictures is copied whole.
    out.description = rewritten.append(desc, from);
    return out;
}

}  // namespace corvena
