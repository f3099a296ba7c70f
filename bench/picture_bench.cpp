// Fitting pictures: the imaging room's CPU time against the libvips command
// line making the same file (same format, size and JPEG quality), and the
// peak memory of five workers fitting 24-megapixel photos at once; and in
// "memory-in-flight" the same five as copy workers keep them, several in
// flight each within the fitting budget they share. The pictures are drawn
// at start: a 6000 × 4000 photo of about 6 MB, a 2,000 × 2,000 WebP and a
// 1,600 × 1,600 PNG with transparency.
//   corvena_picture_bench cpu|memory|memory-in-flight[-squared]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webp/encode.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_process.h"
#include "engine/pictures_in_flight.h"
#include "imaging/decoders.h"
#include "imaging/jpeg_codec.h"
#include "imaging/png_codec.h"
#include "imaging/prepare_picture.h"
#include "support/temp_folder.h"
#include "util/file_io.h"

namespace {

using namespace corvena;

// A photo-like picture: soft gradients, rings and grain (grain is what
// makes a camera's JPEG large).
Raster photo(int w, int h, int channels, int grain) {
    Raster r(w, h, channels);
    std::mt19937 noise(11);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = r.row(y);
        for (int x = 0; x < w; ++x) {
            const double d = std::hypot(x - w / 2.0, y - h / 2.0);
            const int base[3] = {255 * x / w, 128 + static_cast<int>(90 * std::sin(d / 40)),
                                 255 * y / h};
            for (int c = 0; c < 3; ++c) {
                const int g = grain ? static_cast<int>(noise() % (2 * grain + 1)) - grain : 0;
                row[x * channels + c] = static_cast<std::uint8_t>(std::clamp(base[c] + g, 0, 255));
            }
            if (channels == 4) row[x * 4 + 3] = d < std::min(w, h) / 2.6 ? 255 : 0;
        }
    }
    return r;
}

std::string webp_of(const Raster& rgb) {
    std::uint8_t* out = nullptr;
    const std::size_t size = WebPEncodeRGB(rgb.pixels.data(), rgb.width, rgb.height,
                                           static_cast<int>(rgb.stride()), 80, &out);
    std::string bytes(reinterpret_cast<const char*>(out), size);
    WebPFree(out);
    return bytes;
}

struct Input {
    const char* name;
    const char* extension;
    std::string bytes;
};

std::vector<Input> inputs() {
    std::vector<Input> all;
    std::string jpeg;
    encode_jpeg(photo(6000, 4000, 3, 11), 92, jpeg);
    all.push_back({"24-megapixel JPEG", "jpg", std::move(jpeg)});
    all.push_back({"2,000 x 2,000 WebP", "webp", webp_of(photo(2000, 2000, 3, 12))});
    std::string png;
    encode_png(photo(1600, 1600, 4, 12), png);
    all.push_back({"1,600 x 1,600 PNG with transparency", "png", std::move(png)});
    return all;
}

// Which quality of the fitting's ladder (90, 82, 75) gives a luminance
// table starting with `first` (libjpeg's scaling of the standard table,
// whose first entry is 16).
int quality_of_first_entry(int first) {
    for (int q : {90, 82, 75})
        if ((16 * (200 - q * 2) + 50) / 100 == first) return q;
    return 75;
}

// The quality a JPEG was written at, from its first quantisation table.
int jpeg_quality(const std::string& bytes) {
    const std::size_t at = bytes.find("\xFF\xDB");
    if (at == std::string::npos || at + 5 >= bytes.size()) return 75;
    return quality_of_first_entry(static_cast<unsigned char>(bytes[at + 5]));
}

double process_cpu() {
    return bench::cpu_seconds();
}

// The CPU time (user + system) of a command line, and whether it succeeded.
double command_cpu(const std::vector<std::string>& args, bool& ok) {
    const pid_t child = ::fork();
    if (child == 0) {
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        std::_Exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

bool have_vips() {
    bool ok = false;
    command_cpu({"sh", "-c", "command -v vips >/dev/null && command -v vipsthumbnail >/dev/null"},
                ok);
    return ok;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

constexpr int runs = 5;

int cpu_mode() {
    const bool vips = have_vips();
    if (!vips)
        std::printf(
            "vips and vipsthumbnail not found (Debian: libvips-tools): the reference is "
            "skipped\n");
    test::TempFolder folder;
    for (const Input& input : inputs()) {
        PictureTreatment fit;
        std::vector<double> ours;
        PreparedPicture result;
        for (int run = 0; run < runs; ++run) {
            const double before = process_cpu();
            result = prepare_picture(input.bytes, fit);
            ours.push_back(process_cpu() - before);
        }
        Raster out;
        if (!result.changed ||
            decode_picture(result.bytes, default_max_picture_pixels, out) != PictureFault::none) {
            std::printf("%s: not fitted (fault %d)\n", input.name, static_cast<int>(result.fault));
            return 1;
        }
        const bool jpeg = result.format == PictureFormat::jpeg;
        const int quality = jpeg ? jpeg_quality(result.bytes) : 0;
        std::printf("%s, %.2f MB: ours %.0f ms CPU (median of %d) -> %s %d x %d, %.2f MB%s\n",
                    input.name, input.bytes.size() / 1048576.0, median(ours) * 1000, runs,
                    jpeg ? "JPEG" : "PNG", out.width, out.height, result.bytes.size() / 1048576.0,
                    jpeg ? (" at quality " + std::to_string(quality)).c_str() : "");
        if (!vips) continue;
        // The same file from vips: the same size and format (and quality).
        const std::string in = folder.file(std::string("in.") + input.extension);
        replace_whole_file(in, input.bytes);
        Raster source;
        decode_picture(input.bytes, default_max_picture_pixels, source);
        // A JPEG of a transparent picture is laid over white, and its colour
        // sampled at half size, as ours are.
        const std::string options =
            jpeg ? "[Q=" + std::to_string(quality) + ",strip,subsample-mode=on,background=255]"
                 : "[strip]";
        const std::string target = folder.file(jpeg ? "out.jpg" : "out.png") + options;
        std::vector<std::string> command;
        if (out.width == source.width && out.height == source.height)
            command = {"vips", "copy", in, target};
        else
            command = {"vipsthumbnail",
                       in,
                       "--size",
                       std::to_string(out.width) + "x" + std::to_string(out.height) + "!",
                       "-o",
                       target};
        std::vector<double> theirs;
        for (int run = 0; run < runs; ++run) {
            bool ok = false;
            theirs.push_back(command_cpu(command, ok));
            if (!ok) {
                std::printf("  vips failed\n");
                return 1;
            }
        }
        std::string made;
        read_whole_file(folder.file(jpeg ? "out.jpg" : "out.png"), made);
        std::printf("  vips %.0f ms CPU (median of %d), %.2f MB: ratio %.2f (target <= 1.5)\n",
                    median(theirs) * 1000, runs, made.size() / 1048576.0,
                    median(ours) / median(theirs));
    }
    return 0;
}

// Five workers, each fitting its own 24-megapixel photo at the same moment.
std::vector<std::string> five_photos() {
    std::vector<std::string> photos;
    for (int i = 0; i < 5; ++i) {
        std::string jpeg;
        encode_jpeg(photo(6000, 4000, 3, 14 + i), 92, jpeg);
        photos.push_back(std::move(jpeg));
    }
    return photos;
}

int memory_mode() {
    const std::vector<std::string> photos = five_photos();
    double input_mb = 0;
    for (const std::string& p : photos)
        input_mb += p.size() / 1048576.0;
    const long before_kb = bench::resident_kb("VmRSS:");
    bench::reset_peak_resident();
    std::vector<std::thread> workers;
    std::vector<std::size_t> sizes(photos.size());
    for (std::size_t i = 0; i < photos.size(); ++i)
        workers.emplace_back([&, i] { sizes[i] = prepare_picture(photos[i], {}).bytes.size(); });
    for (std::thread& worker : workers)
        worker.join();
    const long peak_kb = bench::resident_kb("VmHWM:");
    std::printf(
        "five workers fitting 24-megapixel JPEGs (%.1f MB of input in all): peak resident %.0f "
        "MB, %.0f MB above the %.0f MB before (target <= 400 MB)\n",
        input_mb, peak_kb / 1024.0, (peak_kb - before_kb) / 1024.0, before_kb / 1024.0);
    for (std::size_t size : sizes)
        if (size == 0 || size > default_max_picture_bytes) return 1;
    return 0;
}

// Five copy workers, each saving `per_worker` 24-megapixel photos as main
// pictures as a picture list does: the next is read while those before are
// fitted. With `squared`, each is squared on white as well.
int memory_in_flight_mode(int per_worker, bool squared) {
    const std::vector<std::string> photos = five_photos();
    test::TempFolder home;
    Workspace workspace;
    workspace.package.set_save_path(home.path() + "/items.csv");
    make_folder(home.path() + "/items");
    SettingsValues settings;
    settings.update([&](CopySettings& s) { s.pictures.square = squared; });
    CredentialPool pool;
    const CopyServices services{workspace, settings, pool, "", "", EngineLimits{}};
    const long before_kb = bench::resident_kb("VmRSS:");
    bench::reset_peak_resident();
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    std::vector<int> failed(photos.size());
    for (std::size_t i = 0; i < photos.size(); ++i)
        workers.emplace_back([&, i] {
            WorkerContext worker(static_cast<int>(i + 1));
            PicturesInFlight in_flight(services, worker, process_fitting_budget());
            for (int k = 0; k < per_worker; ++k)
                in_flight.start(
                    PictureRole::main,
                    home.path() + "/items/" + std::to_string(i) + "-" + std::to_string(k) + ".tbi",
                    photos[i]);
            in_flight.finish_all();
            failed[i] = worker.failed_picture_writes;
        });
    for (std::thread& worker : workers)
        worker.join();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    const long peak_kb = bench::resident_kb("VmHWM:");
    std::printf(
        "five workers with up to %d 24-megapixel JPEGs in flight each (%s; %d in all): "
        "peak resident %.0f MB, %.0f MB above the %.0f MB before (target <= 400 MB); %.1f s\n",
        PicturesInFlight::most_in_flight, squared ? "squared" : "fitted", 5 * per_worker,
        peak_kb / 1024.0, (peak_kb - before_kb) / 1024.0, before_kb / 1024.0, elapsed.count());
    for (int f : failed)
        if (f != 0) return 1;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "cpu") return cpu_mode();
    if (mode == "memory") return memory_mode();
    if (mode == "memory-in-flight") return memory_in_flight_mode(6, false);
    if (mode == "memory-in-flight-squared") return memory_in_flight_mode(6, true);
    std::fprintf(stderr, "usage: corvena_picture_bench cpu|memory|memory-in-flight[-squared]\n");
    return 2;
}
