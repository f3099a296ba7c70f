// TIFF through libtiff, read from memory; its messages are silenced (they
// would go to the console from any worker).
#include <tiffio.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "decoders.h"

namespace corvena {

namespace {

// The handle libtiff passes back to the callbacks below: a view of the caller's bytes and the read
// position, which read and seek share.
struct MemoryFile {
    std::string_view bytes;
    toff_t at = 0;
};

// Gives what is left when less remains than wanted: at 90 of 100 bytes, a request for 20 returns
// 10. At or past the end it returns 0, so the subtraction below cannot wrap.
tsize_t read_memory(thandle_t handle, tdata_t to, tsize_t wanted) {
    auto* file = static_cast<MemoryFile*>(handle);
    if (wanted < 0 || file->at >= file->bytes.size()) return 0;
    const auto n = std::min<std::size_t>(static_cast<std::size_t>(wanted),
                                         file->bytes.size() - static_cast<std::size_t>(file->at));
    std::memcpy(to, file->bytes.data() + file->at, n);
    file->at += n;
    return static_cast<tsize_t>(n);
}
tsize_t refuse_write(thandle_t, tdata_t, tsize_t) {
    return -1;
}
// The position may land past the end; read_memory then returns nothing. toff_t is unsigned, so a
// step backwards arrives as a wrapped value and the addition wraps it back.
toff_t seek_memory(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<MemoryFile*>(handle);
    const toff_t base = whence == SEEK_CUR ? file->at : whence == SEEK_END ? file->bytes.size() : 0;
    file->at = base + offset;
    return file->at;
}
// Nothing to release, as the bytes belong to the caller.
int close_memory(thandle_t) {
    return 0;
}
toff_t size_of_memory(thandle_t handle) {
    return static_cast<MemoryFile*>(handle)->bytes.size();
}
// Zero tells libtiff that mapping is not available, so it goes through read_memory.
int no_map(thandle_t, tdata_t*, toff_t*) {
    return 0;
}
void no_unmap(thandle_t, tdata_t, toff_t) {}

struct TiffFile {
    TIFF* tiff = nullptr;
    ~TiffFile() {
        if (tiff) TIFFClose(tiff);
    }
};

}  // namespace

PictureFault decode_tiff(std::string_view bytes, std::uint64_t max_pixels, Raster& out) {
    // libtiff's handlers are global to the process, so they are set once, however many threads
    // decode.
    static std::once_flag quiet;
    std::call_once(quiet, [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    });
    MemoryFile memory{bytes};
    // Declared after `memory` so that it is destroyed first: the open TIFF holds a pointer to it
    // until closed.
    TiffFile file;
    file.tiff = TIFFClientOpen("picture", "rm", &memory, read_memory, refuse_write, seek_memory,
                               close_memory, size_of_memory, no_map, no_unmap);
    if (!file.tiff) return PictureFault::unreadable;
    std::uint32_t width = 0, height = 0;
    if (!TIFFGetField(file.tiff, TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(file.tiff, TIFFTAG_IMAGELENGTH, &height))
        return PictureFault::unreadable;
    // Checked before the two buffers below are allocated, each taking four bytes per pixel; the
    // sizes come from the file and could ask for any amount.
    if (!within_pixel_limit(width, height, max_pixels)) return PictureFault::too_many_pixels;
    std::vector<std::uint32_t> abgr(static_cast<std::size_t>(width) * height);
    // The top-left orientation gives the row order a Raster holds. The last argument, 0, lets
    // libtiff carry on after a read error where it can, so a damaged picture may still come out.
    if (!TIFFReadRGBAImageOriented(file.tiff, width, height, abgr.data(), ORIENTATION_TOPLEFT, 0))
        return PictureFault::unreadable;
    // Four channels even for a TIFF without alpha, whose pixels libtiff gives as opaque;
    // drop_opaque_alpha can bring such a raster down to RGB.
    Raster raster(static_cast<int>(width), static_cast<int>(height), 4);
    std::uint8_t* to = raster.pixels.data();
    for (const std::uint32_t p : abgr) {
        *to++ = static_cast<std::uint8_t>(TIFFGetR(p));
        *to++ = static_cast<std::uint8_t>(TIFFGetG(p));
        *to++ = static_cast<std::uint8_t>(TIFFGetB(p));
        *to++ = static_cast<std::uint8_t>(TIFFGetA(p));
    }
    out = std::move(raster);
    return PictureFault::none;
}

}  // namespace corvena
