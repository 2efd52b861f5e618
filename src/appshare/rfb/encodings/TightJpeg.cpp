/*
 * Turns RGB rows supplied by a callback into a JPEG in the caller's memory, and a JPEG back into
 * rows. Each call keeps its libjpeg object, error manager and memory source or destination on its
 * own stack, so nothing carries over between calls. Failures travel two ways: libjpeg's errors
 * jump back to the setjmp of the running call, while a buffer that runs out only raises a flag
 * that the row loops test.
 */
#include "appshare/rfb/encodings/TightJpeg.h"

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace rfb {

namespace {

// pub has to stay the first member: libjpeg hands back a pointer to it, which errorExit casts to
// the whole structure. Destination and Source rely on the same layout.
struct ErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

// Must not return, as libjpeg does not expect to go on after an error; the jump makes setjmp
// return 1.
void errorExit(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

void silentMessage(j_common_ptr) {}

// Destination: the caller's buffer; running out of it is an error, not a flush.
struct Destination {
    jpeg_destination_mgr pub;
    rdr::U8* buf;
    size_t capacity;
    bool full;
};

void initDestination(j_compress_ptr cinfo) {
    Destination* d = reinterpret_cast<Destination*>(cinfo->dest);
    d->pub.next_output_byte = d->buf;
    d->pub.free_in_buffer = d->capacity;
}

// TRUE tells libjpeg the buffer was emptied, so it goes on writing over the start of dst. The
// contents are useless from then on, and full turns the result into -1.
boolean emptyOutputBuffer(j_compress_ptr cinfo) {
    Destination* d = reinterpret_cast<Destination*>(cinfo->dest);
    d->full = true;
    d->pub.next_output_byte = d->buf;
    d->pub.free_in_buffer = d->capacity;
    return TRUE;
}

void termDestination(j_compress_ptr) {}

// Source: the received bytes; a request past them is an error and offers the bytes again.
struct Source {
    jpeg_source_mgr pub;
    const rdr::U8* buf;
    size_t len;
    bool error;
};

void initSource(j_decompress_ptr) {}

const rdr::U8 kEndOfImage[2] = {0xFF, 0xD9};

boolean fillInputBuffer(j_decompress_ptr cinfo) {
    Source* s = reinterpret_cast<Source*>(cinfo->src);
    // The second time round only an end marker is offered: the parser cannot go in circles.
    s->pub.next_input_byte = s->error ? kEndOfImage : s->buf;
    s->pub.bytes_in_buffer = s->error ? sizeof(kEndOfImage) : s->len;
    s->error = true;
    return TRUE;
}

// With 10 bytes left, a skip of 10 leaves none and the next read calls fillInputBuffer; a skip of
// 12 sets error and rewinds to the start.
void skipInputData(j_decompress_ptr cinfo, long numBytes) {
    Source* s = reinterpret_cast<Source*>(cinfo->src);
    if (numBytes < 0 || size_t(numBytes) > s->pub.bytes_in_buffer) {
        s->error = true;
        s->pub.next_input_byte = s->buf;
        s->pub.bytes_in_buffer = s->len;
        return;
    }
    s->pub.next_input_byte += numBytes;
    s->pub.bytes_in_buffer -= size_t(numBytes);
}

void termSource(j_decompress_ptr) {}

}  // namespace

long tightJpegCompress(int w, int h, int quality, rdr::U8* dst, size_t capacity,
                       const std::function<void(int y, rdr::U8* rgb)>& row) {
    std::vector<rdr::U8> line(size_t(w) * 3);
    jpeg_compress_struct cinfo;
    ErrorManager err;
    Destination dest{};
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = errorExit;
    err.pub.output_message = silentMessage;
    // line is built before this point, so returning after a jump still frees it.
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return -1;
    }
    jpeg_create_compress(&cinfo);
    dest.pub.init_destination = initDestination;
    dest.pub.empty_output_buffer = emptyOutputBuffer;
    dest.pub.term_destination = termDestination;
    dest.buf = dst;
    dest.capacity = capacity;
    cinfo.dest = &dest.pub;
    cinfo.image_width = JDIMENSION(w);
    cinfo.image_height = JDIMENSION(h);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // Has to follow jpeg_set_defaults, which sets the quantization tables itself.
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    for (int y = 0; y < h && !dest.full; y++) {
        row(y, line.data());
        JSAMPROW p = line.data();
        jpeg_write_scanlines(&cinfo, &p, 1);
    }
    if (!dest.full) jpeg_finish_compress(&cinfo);
    // Finishing flushes the last bytes and can itself fill the buffer, so full is tested again.
    // With a capacity of 1000 and 400 bytes free the length is 600.
    const long len = dest.full ? -1 : long(capacity - dest.pub.free_in_buffer);
    jpeg_destroy_compress(&cinfo);
    return len;
}

bool tightJpegDecompress(const rdr::U8* src, size_t len, int w, int h,
                         const std::function<void(int y, const rdr::U8* rgb)>& row) {
    std::vector<rdr::U8> line(size_t(w) * 3 + 3);
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    Source source{};
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = errorExit;
    err.pub.output_message = silentMessage;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    source.pub.init_source = initSource;
    source.pub.fill_input_buffer = fillInputBuffer;
    source.pub.skip_input_data = skipInputData;
    source.pub.resync_to_restart = jpeg_resync_to_restart;
    source.pub.term_source = termSource;
    source.pub.next_input_byte = src;
    source.pub.bytes_in_buffer = len;
    source.buf = src;
    source.len = len;
    cinfo.src = &source.pub;
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    bool ok = false;
    // line is sized from w, so a wider image must be refused before a scanline is written into it.
    if (!source.error && int(cinfo.output_width) == w && int(cinfo.output_height) == h &&
        cinfo.output_components == 3) {
        int y = 0;
        for (; y < h && !source.error; y++) {
            JSAMPROW p = line.data();
            jpeg_read_scanlines(&cinfo, &p, 1);
            // A row decoded while the source ran out is not handed over, but earlier rows already
            // were, even though the result is false.
            if (source.error) break;
            row(y, line.data());
        }
        ok = y == h && !source.error;
        if (ok) jpeg_finish_decompress(&cinfo);
    }
    jpeg_destroy_decompress(&cinfo);
    return ok;
}

}  // namespace rfb
