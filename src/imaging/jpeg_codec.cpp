#include "jpeg_codec.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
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

}  // namespace

bool read_jpeg_size(std::string_view bytes, int& width, int& height) {
    jpeg_decompress_struct d{};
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
    JpegErrors errors;
    MemoryDestination destination;
    std::jmp_buf jump;
    install(errors, reinterpret_cast<jpeg_common_struct&>(c), jump);
    if (setjmp(jump)) {
        jpeg_destroy_compress(&c);
        return false;
    }
    jpeg_create_compress(&c);
    jpeg_mem_dest(&c, &destination.data, &destination.size);
    c.image_width = static_cast<JDIMENSION>(rgb.width);
    c.image_height = static_cast<JDIMENSION>(rgb.height);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPLE*>(rgb.row(static_cast<int>(c.next_scanline)));
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    out.assign(reinterpret_cast<const char*>(destination.data), destination.size);
    return true;
}

PictureFault transcode_jpeg(std::string_view bytes, std::uint64_t max_pixels, int eighths,
                            int quality, std::string& out) {
    jpeg_decompress_struct d{};
    jpeg_compress_struct c{};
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
    jpeg_mem_dest(&c, &destination.data, &destination.size);
    c.image_width = d.output_width;
    c.image_height = d.output_height;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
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
