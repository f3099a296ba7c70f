// GIF through giflib: the first frame, laid on a transparent canvas of the
// screen's size. Only that frame is read, however many follow.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "decoders.h"

namespace corvena {

namespace {

// A read position in bytes owned by the caller; `at` never passes their end.
struct MemoryReader {
    std::string_view bytes;
    std::size_t at = 0;
};

// giflib's input callback: UserData is the reader given to DGifOpen. At the end of the bytes it
// returns fewer than wanted, or 0, which giflib takes as a failed read.
int read_memory(GifFileType* gif, GifByteType* to, int wanted) {
    auto* reader = static_cast<MemoryReader*>(gif->UserData);
    const std::size_t n =
        std::min(static_cast<std::size_t>(std::max(wanted, 0)), reader->bytes.size() - reader->at);
    std::memcpy(to, reader->bytes.data() + reader->at, n);
    reader->at += n;
    return static_cast<int>(n);
}

// Closes the GIF on each return path of decode_gif. It is declared after the reader there, so it
// is destroyed first.
struct GifFile {
    GifFileType* gif = nullptr;
    ~GifFile() {
        int error = 0;
        if (gif) DGifCloseFile(gif, &error);
    }
};

// The transparent index of a graphic control extension, or -1.
int transparent_index(const GifByteType* block) {
    // block[0] is the data length, bit 0 of block[1] says whether a transparent index is given,
    // and block[4] is that index: 4, 1, 0, 0, 7 gives 7, while 4, 0, 0, 0, 7 gives -1.
    return block && block[0] >= 4 && (block[1] & 1) ? block[4] : -1;
}

}  // namespace

PictureFault decode_gif(std::string_view bytes, std::uint64_t max_pixels, Raster& out) {
    MemoryReader reader{bytes};
    int error = 0;
    GifFile file;
    file.gif = DGifOpen(&reader, read_memory, &error);
    if (!file.gif) return PictureFault::unreadable;
    GifFileType* gif = file.gif;
    // A negative size becomes 0 before the cast, which would otherwise turn it into a huge number;
    // 0 is refused too.
    if (!within_pixel_limit(static_cast<std::uint64_t>(std::max(gif->SWidth, 0)),
                            static_cast<std::uint64_t>(std::max(gif->SHeight, 0)), max_pixels))
        return PictureFault::too_many_pixels;
    int transparent = -1;
    GifRecordType type;
    // Walks the records up to the first image. The last graphic control extension met before it
    // sets the transparent index.
    do {
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) return PictureFault::truncated;
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return PictureFault::truncated;
            if (code == GRAPHICS_EXT_FUNC_CODE) transparent = transparent_index(block);
            // The remaining sub-blocks must be read through before the next record can be; giflib
            // sets `block` to null after the last.
            while (block)
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return PictureFault::truncated;
        }
    } while (type != IMAGE_DESC_RECORD_TYPE && type != TERMINATE_RECORD_TYPE);
    if (type != IMAGE_DESC_RECORD_TYPE) return PictureFault::unreadable;
    if (DGifGetImageDesc(gif) == GIF_ERROR) return PictureFault::truncated;
    const GifImageDesc& frame = gif->Image;
    // The frame's own colour table goes before the screen's.
    const ColorMapObject* colours = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
    // The frame has its own size, which may exceed the screen's, so it is checked as well before
    // its indices are allocated.
    if (!colours || frame.Width <= 0 || frame.Height <= 0 ||
        !within_pixel_limit(static_cast<std::uint64_t>(frame.Width),
                            static_cast<std::uint64_t>(frame.Height), max_pixels))
        return PictureFault::unreadable;

    std::vector<GifPixelType> indices(static_cast<std::size_t>(frame.Width) * frame.Height);
    // Interlaced rows arrive in four passes: every 8th from 0, every 8th
    // from 4, every 4th from 2, every 2nd from 1.
    static constexpr int starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
    const int passes = frame.Interlace ? 4 : 1;
    // In a frame 10 rows high the interlaced passes fill rows 0 and 8, then 4, then 2 and 6, then
    // 1, 3, 5, 7 and 9. Otherwise one pass takes the rows in order.
    for (int pass = 0; pass < passes; ++pass)
        for (int y = frame.Interlace ? starts[pass] : 0; y < frame.Height;
             y += frame.Interlace ? steps[pass] : 1)
            if (DGifGetLine(gif, indices.data() + static_cast<std::size_t>(y) * frame.Width,
                            frame.Width) == GIF_ERROR)
                return PictureFault::truncated;

    Raster raster(gif->SWidth, gif->SHeight, 4);  // zero: transparent
    for (int y = 0; y < frame.Height; ++y) {
        const int cy = frame.Top + y;
        // Parts of the frame outside the screen are cut off.
        if (cy < 0 || cy >= raster.height) continue;
        for (int x = 0; x < frame.Width; ++x) {
            const int cx = frame.Left + x;
            if (cx < 0 || cx >= raster.width) continue;
            const int index = indices[static_cast<std::size_t>(y) * frame.Width + x];
            // The pixel stays transparent, also when its index lies past the colour table. An
            // index is never negative, so a `transparent` of -1 matches none.
            if (index == transparent || index >= colours->ColorCount) continue;
            const GifColorType& c = colours->Colors[index];
            std::uint8_t* p = raster.row(cy) + static_cast<std::size_t>(cx) * 4;
            p[0] = c.Red, p[1] = c.Green, p[2] = c.Blue, p[3] = 255;
        }
    }
    // `out` is replaced only here, so a fault leaves it as it was.
    out = std::move(raster);
    return PictureFault::none;
}

}  // namespace corvena
