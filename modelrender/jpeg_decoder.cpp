// libjpeg (6b interface) over a memory source, with an error manager that returns instead
// of ending the process.
#include "modelrender/jpeg_decoder.h"

// clang-format off
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <csetjmp>
#include <cstring>

namespace kx3d {

namespace {

// Decodes JPEG pictures held in memory into the caller's raster, with one libjpeg object reused
// from picture to picture. CreateJpegDecoder installs the callbacks once; DecodeTexture points the
// source at a new stream, clears the counters and lets libjpeg pull bytes through FillInput, one
// chunk at a time. A libjpeg error leaves by longjmp, so CreateJpegDecoder and DecodeTexture each
// arm their own setjmp before calling into the library. The warning and error codes stay readable
// until the next decode.
constexpr size_t kChunk = 4096;

// pub must stay the first member: libjpeg hands back only a jpeg_source_mgr pointer, and the
// callbacks cast it to this type.
struct MemorySource {
    jpeg_source_mgr pub;
    JOCTET* buffer;  // kChunk bytes from the permanent pool
    bool startOfFile;
    const JOCTET* stream;
    uint32_t nextChunk;
    uint32_t length;
    uint32_t wholeChunks;
    uint32_t lastSize;
};

// As with the source, pub comes first so that info->err can be cast back to the whole structure.
struct ErrorManager {
    jpeg_error_mgr pub;
    jmp_buf escape;
    int firstWarning;
    int lastError;
};

void InitSource(j_decompress_ptr info) {
    auto* src = reinterpret_cast<MemorySource*>(info->src);
    src->startOfFile = true;
    src->nextChunk = 0;
}

// Copies the next piece of the stream into buffer. A stream of 10000 bytes has wholeChunks 2 and
// lastSize 1808, so the calls deliver 4096, 4096 and 1808 bytes, and every later call the two-byte
// end marker. It never returns FALSE, so libjpeg never suspends and callers here need not test the
// result.
boolean FillInput(j_decompress_ptr info) {
    auto* src = reinterpret_cast<MemorySource*>(info->src);
    size_t bytes = 0;
    if (src->nextChunk < src->wholeChunks) {
        bytes = kChunk;
    } else if (src->nextChunk == src->wholeChunks && src->lastSize > 0) {
        bytes = src->lastSize;
    }
    if (bytes > 0) {
        std::memcpy(src->buffer, src->stream + static_cast<size_t>(src->nextChunk) * kChunk, bytes);
        ++src->nextChunk;
    } else {
        // Nothing has been delivered yet, so the stream is empty; this error does not return.
        if (src->startOfFile) ERREXIT(info, JERR_INPUT_EMPTY);
        WARNMS(info, JWRN_JPEG_EOF);
        // A fake end-of-image marker ends the decode with what was read.
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        bytes = 2;
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = bytes;
    src->startOfFile = false;
    return TRUE;
}

void SkipInput(j_decompress_ptr info, long count) {
    auto* src = reinterpret_cast<MemorySource*>(info->src);
    if (count <= 0) return;
    // With 100 bytes buffered, a skip of 5000 uses those up, then a full chunk of 4096, and stops
    // 804 bytes into the next one. Past the end each refill still yields two bytes, so the loop
    // ends even when the count is larger than the stream.
    while (count > static_cast<long>(src->pub.bytes_in_buffer)) {
        count -= static_cast<long>(src->pub.bytes_in_buffer);
        FillInput(info);
    }
    src->pub.next_input_byte += count;
    src->pub.bytes_in_buffer -= static_cast<size_t>(count);
}

// The stream belongs to the caller and the buffer to the permanent pool, so there is nothing to
// release.
void TermSource(j_decompress_ptr) {}

// libjpeg requires that its error exit never return; the default one would end the process. The
// code is saved first because control goes straight to the armed setjmp.
[[noreturn]] void EscapeOnError(j_common_ptr info) {
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    errors->lastError = errors->pub.msg_code;
    std::longjmp(errors->escape, 1);
}

// Messages are not shown: a failed texture is simply left blank. Warnings are counted.
void QuietMessage(j_common_ptr) {}
void NoteMessage(j_common_ptr info, int level) {
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    if (level < 0) {
        ++errors->pub.num_warnings;
        // Later warnings only raise the count; the first code is kept.
        if (!errors->firstWarning) errors->firstWarning = errors->pub.msg_code;
    }
}

int NextByte(j_decompress_ptr info) {
    jpeg_source_mgr* src = info->src;
    if (src->bytes_in_buffer == 0) (*src->fill_input_buffer)(info);
    --src->bytes_in_buffer;
    return GETJOCTET(*src->next_input_byte++);
}

// Comments are read and skipped.
boolean SkipComment(j_decompress_ptr info) {
    int length = NextByte(info) << 8;
    length += NextByte(info);
    // The stored length counts its own two bytes, so a length of 16 leaves 14 to skip.
    if (length > 2) (*info->src->skip_input_data)(info, length - 2);
    return TRUE;
}

}  // namespace

struct JpegDecoder {
    jpeg_decompress_struct info;
    ErrorManager errors;
    bool created = false;
};

JpegDecoder* CreateJpegDecoder() {
    auto* d = new JpegDecoder;
    std::memset(&d->info, 0, sizeof d->info);
    // The error manager must be in place before jpeg_create_decompress, which keeps this pointer
    // while it clears the rest of the structure and may already report an error through it.
    d->info.err = jpeg_std_error(&d->errors.pub);
    d->errors.pub.error_exit = EscapeOnError;
    d->errors.pub.output_message = QuietMessage;
    d->errors.pub.emit_message = NoteMessage;
    d->errors.pub.first_addon_message = 1000;
    d->errors.pub.last_addon_message = 1043;
    d->errors.pub.addon_message_table = nullptr;
    // Reached again when any setup call below fails. created tells whether there is a libjpeg
    // object to destroy before the memory is freed.
    if (setjmp(d->errors.escape)) {
        if (d->created) jpeg_destroy_decompress(&d->info);
        delete d;
        return nullptr;
    }
    jpeg_create_decompress(&d->info);
    d->created = true;
    jpeg_set_marker_processor(&d->info, JPEG_COM, SkipComment);
    // Permanent pool memory outlives each finished or aborted picture and is freed by
    // jpeg_destroy_decompress, so the source needs no release of its own.
    auto* src = static_cast<MemorySource*>((*d->info.mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(&d->info), JPOOL_PERMANENT, sizeof(MemorySource)));
    src->buffer = static_cast<JOCTET*>((*d->info.mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(&d->info), JPOOL_PERMANENT, kChunk));
    src->pub.init_source = InitSource;
    src->pub.fill_input_buffer = FillInput;
    src->pub.skip_input_data = SkipInput;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = TermSource;
    src->pub.bytes_in_buffer = 0;
    src->pub.next_input_byte = nullptr;
    d->info.src = &src->pub;
    return d;
}

void DestroyJpegDecoder(JpegDecoder* decoder) {
    if (!decoder) return;
    if (decoder->created) jpeg_destroy_decompress(&decoder->info);
    delete decoder;
}

int32_t LastWarningCount(const JpegDecoder* decoder) {
    return decoder ? static_cast<int32_t>(decoder->errors.pub.num_warnings) : 0;
}

int32_t FirstWarningCode(const JpegDecoder* decoder) {
    return decoder ? decoder->errors.firstWarning : 0;
}

// Stays 0 when DecodeTexture refuses a picture for its size or component count, since no libjpeg
// error is raised then.
int32_t LastErrorCode(const JpegDecoder* decoder) {
    return decoder ? decoder->errors.lastError : 0;
}

// The stream is read in place and must stay readable until the return. On false, pixels may
// already hold some rows, because an error can come up in the middle of the picture.
bool DecodeTexture(JpegDecoder* decoder, const uint8_t* stream, uint32_t length, void* pixels,
                   int32_t pitch, int32_t width, int32_t height,
                   const framework::RGB16* colorTable, bool is565) {
    if (!decoder || !stream || !pixels) return false;
    jpeg_decompress_struct* info = &decoder->info;
    auto* src = reinterpret_cast<MemorySource*>(info->src);
    src->stream = stream;
    src->length = length;
    src->wholeChunks = length / kChunk;
    src->lastSize = length % kChunk;
    src->nextChunk = 0;
    // An aborted picture can leave unread bytes behind; an empty buffer makes the first read go to
    // FillInput for the new stream.
    src->pub.bytes_in_buffer = 0;
    src->pub.next_input_byte = nullptr;
    decoder->errors.pub.num_warnings = 0;
    decoder->errors.firstWarning = 0;
    decoder->errors.lastError = 0;
    // The jump needs a frame that is still running, so the one armed in CreateJpegDecoder cannot
    // serve here. info is set before this point and not changed after it, which keeps its value
    // defined after the jump.
    if (setjmp(decoder->errors.escape)) {
        // The object stays usable for the next texture.
        jpeg_abort_decompress(info);
        return false;
    }
    jpeg_read_header(info, TRUE);
    // A stream that is not the picture its directory entry describes is refused before any
    // row is written.
    if (info->num_components != 3 || static_cast<int32_t>(info->image_width) != width ||
        static_cast<int32_t>(info->image_height) != height) {
        jpeg_abort_decompress(info);
        return false;
    }
    info->out_color_space = JCS_RGB;
    // These settings must follow jpeg_read_header, which resets them to defaults, and precede
    // jpeg_start_decompress, which acts on them. A colormap that is already set makes libjpeg
    // dither to the given palette instead of choosing its own.
    if (colorTable) {
        JSAMPARRAY map = (*info->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(info),
                                                     JPOOL_IMAGE, 256, 3);
        for (int i = 0; i < 256; ++i) {
            // The system's tables repeat each 8-bit value in both bytes.
            map[0][i] = static_cast<JSAMPLE>(colorTable[i].red & 0xFF);
            map[1][i] = static_cast<JSAMPLE>(colorTable[i].green & 0xFF);
            map[2][i] = static_cast<JSAMPLE>(colorTable[i].blue & 0xFF);
        }
        info->quantize_colors = TRUE;
        info->dither_mode = JDITHER_FS;
        info->two_pass_quantize = TRUE;
        info->desired_number_of_colors = 256;
        info->colormap = map;
        info->actual_number_of_colors = 256;
    } else {
        info->quantize_colors = FALSE;
    }
    jpeg_start_decompress(info);
    // The copy loop relies on these values: width samples per row for palette output, three times
    // as many for RGB.
    if (static_cast<int32_t>(info->output_width) != width ||
        static_cast<int32_t>(info->output_height) != height ||
        info->output_components != (colorTable ? 1 : 3)) {
        jpeg_abort_decompress(info);
        return false;
    }
    JSAMPARRAY row = (*info->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE,
                                                info->output_width * info->output_components, 1);
    while (info->output_scanline < info->output_height) {
        const int32_t r = static_cast<int32_t>(info->output_scanline);
        if (jpeg_read_scanlines(info, row, 1) != 1) break;
        const JSAMPLE* s = row[0];
        if (colorTable) {
            // An index is one byte, so a pitch in pixels is also one in bytes; below, the uint16_t
            // pointer does the scaling.
            std::memcpy(static_cast<uint8_t*>(pixels) + static_cast<size_t>(r) * pitch, s,
                        static_cast<size_t>(width));
        } else {
            uint16_t* out = static_cast<uint16_t*>(pixels) + static_cast<size_t>(r) * pitch;
            for (int32_t x = 0; x < width; ++x, s += 3) {
                // Red 255, green 128, blue 8 gives 31, 32, 1 and the word 0xFC01 in 5-6-5, or 31,
                // 16, 1 and 0x7E01 in 5-5-5.
                out[x] = is565 ? static_cast<uint16_t>(((s[0] >> 3) << 11) | ((s[1] >> 2) << 5) | (s[2] >> 3))
                               : static_cast<uint16_t>(((s[0] >> 3) << 10) | ((s[1] >> 3) << 5) | (s[2] >> 3));
            }
        }
    }
    // Finishing reads on to the end marker, and an error there also lands in the setjmp branch. A
    // stream cut short raises warnings and can still give true, so callers who care must look at
    // the warning count.
    return jpeg_finish_decompress(info) == TRUE;
}

}  // namespace kx3d
