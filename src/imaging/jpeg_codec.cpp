#include "jpeg_codec.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "decoders.h"

// jpeglib.h needs FILE and size_t declared before it.
#include <jerror.h>
#include <jpeglib.h>

namespace corvena {

namespace {

// libjpeg reports fatal errors by calling error_exit, which must not
// return: it jumps back to the setjmp of the function that started the
// work. Only libjpeg's own C frames lie between, so no destructor is skipped.
// Every object with a destructor is declared before the setjmp.
struct JpegErrors {
    jpeg_error_mgr manager{};
    std::jmp_buf* jump = nullptr;
    bool ended_early = false;
};

// Ends a libjpeg object however its function is left: an allocation of ours
// that fails between create and destroy (a raster, a row buffer) throws past
// the explicit ends. jpeg_destroy of an object already ended, or never made,
// does nothing.
struct JpegObjectEnd {
    void* object;
    ~JpegObjectEnd() { jpeg_destroy(static_cast<j_common_ptr>(object)); }
};

[[noreturn]] void jump_out(j_common_ptr info) {
    std::longjmp(*reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

// Warnings are not printed; a premature end marks the picture truncated
// (libjpeg fills the rest with grey and would carry on).
void note_warning(j_common_ptr info, int level) {
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF)
        reinterpret_cast<JpegErrors*>(info->err)->ended_early = true;
}

// A progressive file can hold thousands of tiny scans, each costing a pass
// over the whole picture: more than any encoder writes is refused.
constexpr int max_scans = 500;

void watch_scans(j_common_ptr info) {
    if (!info->is_decompressor) return;
    if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > max_scans) {
        info->err->msg_code = JERR_BAD_SCAN_SCRIPT;
        info->err->error_exit(info);
    }
}

// Pixel buffers a decoder may ask libjpeg for (a progressive picture keeps
// all its coefficients); past this it fails instead of growing.
constexpr long max_decoder_memory = 256L * 1024 * 1024;

void install(JpegErrors& errors, jpeg_common_struct& info, std::jmp_buf& jump) {
    errors.jump = &jump;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jump_out;
    errors.manager.emit_message = note_warning;
}

// Everything after jpeg_read_header that both decoders share.
void prepare_decoder(jpeg_decompress_struct& d, jpeg_progress_mgr& progress, int eighths) {
    progress.progress_monitor = watch_scans;
    d.progress = &progress;
    d.mem->max_memory_to_use = max_decoder_memory;
    d.scale_num = static_cast<unsigned>(eighths);
    d.scale_denom = 8;
    const bool cmyk = d.jpeg_color_space == JCS_CMYK || d.jpeg_color_space == JCS_YCCK;
    d.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
}

// CMYK rows to RGB. Adobe's files store the inks inverted (255 = no ink),
// which is what Photoshop writes and what is nearly always met.
void cmyk_to_rgb(const JSAMPLE* in, std::uint8_t* out, JDIMENSION width, bool inverted) {
    for (JDIMENSION x = 0; x < width; ++x, in += 4, out += 3) {
        const unsigned k = inverted ? in[3] : 255u - in[3];
        for (int c = 0; c < 3; ++c) {
            const unsigned ink = inverted ? in[c] : 255u - in[c];
            out[c] = static_cast<std::uint8_t>((ink * k + 127u) / 255u);
        }
    }
}

bool header_within(const jpeg_decompress_struct& d, std::uint64_t max_pixels) {
    return within_pixel_limit(d.image_width, d.image_height, max_pixels);
}

// A malloc'd buffer of jpeg_mem_dest, freed whatever happens.
struct MemoryDestination {
    unsigned char* data = nullptr;
    unsigned long size = 0;
    ~MemoryDestination() { std::free(data); }
};

// A created encoder set up as every encoder here wants it, writing into
// `destination`.
void set_up_encoder(jpeg_compress_struct& c, MemoryDestination& destination, JDIMENSION width,
                    JDIMENSION height, J_COLOR_SPACE space, int quality) {
    jpeg_mem_dest(&c, &destination.data, &destination.size);
    c.image_width = width;
    c.image_height = height;
    c.input_components = 3;
    c.in_color_space = space;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
}

// The finished encoder's bytes into `out`.
void finish_encoder(jpeg_compress_struct& c, const MemoryDestination& destination,
                    std::string& out) {
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    out.assign(reinterpret_cast<const char*>(destination.data), destination.size);
}

}  // namespace

bool read_jpeg_size(std::string_view bytes, int& width, int& height) {
    jpeg_decompress_struct d{};
    const JpegObjectEnd end_d{&d};
    JpegErrors errors;
    std::jmp_buf jump;
    install(errors, reinterpret_cast<jpeg_common_struct&>(d), jump);
    if (setjmp(jump)) {
        jpeg_destroy_decompress(&d);
        return false;
    }
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&d, TRUE);
    width = static_cast<int>(d.image_width);
    height = static_cast<int>(d.image_height);
    jpeg_destroy_decompress(&d);
    return true;
}

PictureFault decode_jpeg(std::string_view bytes, std::uint64_t max_pixels, int eighths,
                         Raster& out) {
    jpeg_decompress_struct d{};
    const JpegObjectEnd end_d{&d};
    jpeg_progress_mgr progress{};
    JpegErrors errors;
    std::vector<JSAMPLE> cmyk_row;
    Raster raster;
    std::jmp_buf jump;
    install(errors, reinterpret_cast<jpeg_common_struct&>(d), jump);
    if (setjmp(jump)) {
        jpeg_destroy_decompress(&d);
        return PictureFault::unreadable;
    }
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&d, TRUE);
    if (!header_within(d, max_pixels)) {
        jpeg_destroy_decompress(&d);
        return PictureFault::too_many_pixels;
    }
    prepare_decoder(d, progress, eighths);
    jpeg_start_decompress(&d);
    raster = Raster(static_cast<int>(d.output_width), static_cast<int>(d.output_height), 3);
    const bool cmyk = d.out_color_space == JCS_CMYK;
    if (cmyk) cmyk_row.resize(static_cast<std::size_t>(d.output_width) * 4);
    while (d.output_scanline < d.output_height) {
        std::uint8_t* target = raster.row(static_cast<int>(d.output_scanline));
        JSAMPROW row = cmyk ? cmyk_row.data() : target;
        jpeg_read_scanlines(&d, &row, 1);
        if (cmyk) cmyk_to_rgb(cmyk_row.data(), target, d.output_width, d.saw_Adobe_marker);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    if (errors.ended_early) return PictureFault::truncated;
    out = std::move(raster);
    return PictureFault::none;
}

bool encode_jpeg(const Raster& rgb, int quality, std::string& out) {
    if (rgb.channels != 3 || rgb.empty()) return false;
    jpeg_compress_struct c{};
    const JpegObjectEnd end_c{&c};
    JpegErrors errors;
    MemoryDestination destination;
    std::jmp_buf jump;
    install(errors, reinterpret_cast<jpeg_common_struct&>(c), jump);
    if (setjmp(jump)) {
        jpeg_destroy_compress(&c);
        return false;
    }
    jpeg_create_compress(&c);
    set_up_encoder(c, destination, static_cast<JDIMENSION>(rgb.width),
                   static_cast<JDIMENSION>(rgb.height), JCS_RGB, quality);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPLE*>(rgb.row(static_cast<int>(c.next_scanline)));
        jpeg_write_scanlines(&c, &row, 1);
    }
    finish_encoder(c, destination, out);
    return true;
}

namespace {

// Video-range samples to full range, the same colours: luma
// (y - 16) * 255 / 219, chroma (c - 128) * 255 / 224 + 128.
struct RangeTables {
    std::array<JSAMPLE, 256> luma{}, chroma{};
    RangeTables() {
        for (int i = 0; i < 256; ++i) {
            const auto clamped = [](double v) {
                return static_cast<JSAMPLE>(std::clamp(std::lround(v), 0L, 255L));
            };
            luma[i] = clamped((i - 16) * 255.0 / 219.0);
            chroma[i] = clamped((i - 128) * 255.0 / 224.0 + 128.0);
        }
    }
};

// One source row into a strip row of `padded` samples, the last sample
// repeated into the padding the encoder's whole blocks read.
void strip_row(const std::uint8_t* source, int width, int padded,
               const std::array<JSAMPLE, 256>& table, JSAMPLE* target) {
    for (int x = 0; x < width; ++x)
        target[x] = table[source[x]];
    std::memset(target + width, target[width - 1], static_cast<std::size_t>(padded - width));
}

int rounded_up(int value, int step) {
    return (value + step - 1) / step * step;
}

}  // namespace

bool encode_jpeg_yuv420(const Yuv420Planes& planes, int quality, std::string& out) {
    if (planes.width <= 0 || planes.height <= 0) return false;
    static const RangeTables tables;
    // libjpeg takes raw data a band of whole blocks at a time: 16 luma rows
    // and 8 of each chroma plane, each row as wide as its blocks.
    constexpr int band = 16;
    const int chroma_width = (planes.width + 1) / 2, chroma_height = (planes.height + 1) / 2;
    const int luma_padded = rounded_up(planes.width, 16), chroma_padded = luma_padded / 2;
    jpeg_compress_struct c{};
    const JpegObjectEnd end_c{&c};
    JpegErrors errors;
    MemoryDestination destination;
    std::vector<JSAMPLE> luma(static_cast<std::size_t>(luma_padded) * band);
    std::vector<JSAMPLE> blue(static_cast<std::size_t>(chroma_padded) * band / 2);
    std::vector<JSAMPLE> red(blue.size());
    JSAMPROW luma_rows[band], blue_rows[band / 2], red_rows[band / 2];
    std::jmp_buf jump;
    install(errors, reinterpret_cast<jpeg_common_struct&>(c), jump);
    if (setjmp(jump)) {
        jpeg_destroy_compress(&c);
        return false;
    }
    jpeg_create_compress(&c);
    // The defaults sample luma 2 × 2 and chroma 1 × 1: 4:2:0, as the planes.
    set_up_encoder(c, destination, static_cast<JDIMENSION>(planes.width),
                   static_cast<JDIMENSION>(planes.height), JCS_YCbCr, quality);
    c.raw_data_in = TRUE;
    jpeg_start_compress(&c, TRUE);
    for (int i = 0; i < band; ++i)
        luma_rows[i] = luma.data() + static_cast<std::size_t>(i) * luma_padded;
    for (int i = 0; i < band / 2; ++i) {
        blue_rows[i] = blue.data() + static_cast<std::size_t>(i) * chroma_padded;
        red_rows[i] = red.data() + static_cast<std::size_t>(i) * chroma_padded;
    }
    JSAMPARRAY bands[3] = {luma_rows, blue_rows, red_rows};
    while (c.next_scanline < c.image_height) {
        const int top = static_cast<int>(c.next_scanline);
        // Rows past the bottom repeat the last one.
        for (int i = 0; i < band; ++i) {
            const int y = std::min(top + i, planes.height - 1);
            strip_row(planes.y + static_cast<std::ptrdiff_t>(y) * planes.y_stride, planes.width,
                      luma_padded, tables.luma, luma_rows[i]);
        }
        for (int i = 0; i < band / 2; ++i) {
            const int y = std::min(top / 2 + i, chroma_height - 1);
            strip_row(planes.u + static_cast<std::ptrdiff_t>(y) * planes.u_stride, chroma_width,
                      chroma_padded, tables.chroma, blue_rows[i]);
            strip_row(planes.v + static_cast<std::ptrdiff_t>(y) * planes.v_stride, chroma_width,
                      chroma_padded, tables.chroma, red_rows[i]);
        }
        jpeg_write_raw_data(&c, bands, band);
    }
    finish_encoder(c, destination, out);
    return true;
}

PictureFault transcode_jpeg(std::string_view bytes, std::uint64_t max_pixels, int eighths,
                            int quality, std::string& out) {
    jpeg_decompress_struct d{};
    const JpegObjectEnd end_d{&d};
    jpeg_compress_struct c{};
    const JpegObjectEnd end_c{&c};
    jpeg_progress_mgr progress{};
    JpegErrors read_errors, write_errors;
    MemoryDestination destination;
    // A strip of rows at a time: libjpeg hands out up to rec_outbuf_height.
    constexpr int strip = 16;
    std::vector<JSAMPLE> cmyk_row, rows;
    JSAMPROW pointers[strip];
    // Both error managers jump to the one place that ends both.
    std::jmp_buf jump;
    install(read_errors, reinterpret_cast<jpeg_common_struct&>(d), jump);
    install(write_errors, reinterpret_cast<jpeg_common_struct&>(c), jump);
    if (setjmp(jump)) {
        jpeg_destroy_compress(&c);
        jpeg_destroy_decompress(&d);
        return PictureFault::unreadable;
    }
    jpeg_create_decompress(&d);
    jpeg_create_compress(&c);
    jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&d, TRUE);
    if (!header_within(d, max_pixels)) {
        jpeg_destroy_compress(&c);
        jpeg_destroy_decompress(&d);
        return PictureFault::too_many_pixels;
    }
    prepare_decoder(d, progress, eighths);
    jpeg_start_decompress(&d);
    const bool cmyk = d.out_color_space == JCS_CMYK;
    if (cmyk) cmyk_row.resize(static_cast<std::size_t>(d.output_width) * 4);
    set_up_encoder(c, destination, d.output_width, d.output_height, JCS_RGB, quality);
    jpeg_start_compress(&c, TRUE);
    rows.resize(static_cast<std::size_t>(d.output_width) * 3 * strip);
    for (int i = 0; i < strip; ++i)
        pointers[i] = rows.data() + static_cast<std::size_t>(i) * d.output_width * 3;
    while (d.output_scanline < d.output_height) {
        JDIMENSION got;
        if (cmyk) {
            JSAMPROW row = cmyk_row.data();
            got = jpeg_read_scanlines(&d, &row, 1);
            cmyk_to_rgb(cmyk_row.data(), pointers[0], d.output_width, d.saw_Adobe_marker);
        } else {
            got = jpeg_read_scanlines(&d, pointers, strip);
        }
        jpeg_write_scanlines(&c, pointers, got);
    }
    jpeg_finish_decompress(&d);
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    jpeg_destroy_decompress(&d);
    if (read_errors.ended_early) return PictureFault::truncated;
    out.assign(reinterpret_cast<const char*>(destination.data), destination.size);
    return PictureFault::none;
}

}  // namespace corvena
