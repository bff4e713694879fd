/*
 * Turns a parsed scene into the bytes of a RIFF file and makes the JPEG images that go into it.
 * SceneBytes drives the writing: the block functions each build one chunk's data as a string,
 * Chunk wraps it, and an index of the chunks goes at the end. Sizes and offsets are worked out
 * from fixed record lengths, so a field added to a record must also be counted there. EncodeJpeg
 * and BlockPicture stand apart from this path and supply texture data while the text is parsed.
 */
#include "tools/scenewriter/scene_writer.h"

#include <jpeglib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace scenewriter {

namespace {

// Writes the low byte first whatever the host's byte order, and drops bits above the sixteenth.
void PutU16(std::string& out, uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
// The low half goes first, so 0x12345678 becomes 78 56 34 12.
void PutU32(std::string& out, uint32_t v) {
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}
void PutI32(std::string& out, int32_t v) { PutU32(out, static_cast<uint32_t>(v)); }
// Copies the double as it lies in memory, so its byte order is the host's.
void PutF64(std::string& out, double v) {
    char bytes[8];
    std::memcpy(bytes, &v, 8);
    out.append(bytes, 8);
}

// The id must have at least four characters. The size field leaves out both the 8-byte header and
// the padding: 5 bytes of data give a size of 5 but a chunk of 14 bytes, which keeps the next
// chunk on an even offset.
std::string Chunk(const char* id, const std::string& data) {
    std::string out(id, 4);
    PutU32(out, static_cast<uint32_t>(data.size()));
    out += data;
    if (data.size() & 1) out += '\0';
    return out;
}

}  // namespace

std::string ModelBlockBytes(const Model& model) {
    std::string out;
    // Offset of the first polygon record: six 4-byte header fields, then three doubles a vertex.
    // Four vertices give 24 + 96 = 120.
    const uint32_t first = 24 + 24 * static_cast<uint32_t>(model.vertices.size());
    PutU32(out, first);
    PutI32(out, static_cast<int32_t>(model.vertices.size()));
    PutI32(out, static_cast<int32_t>(model.polygons.size()));
    PutU32(out, 0);
    PutU32(out, 0);
    PutU32(out, 0);  // texture library slot
    for (const Vertex& v : model.vertices) {
        PutF64(out, v.x);
        PutF64(out, v.y);
        PutF64(out, v.z);
    }
    for (const Polygon& p : model.polygons) {
        // Record length, this field included: 18 fixed 4-byte fields, then one index a vertex. A
        // polygon of four vertices takes 88 bytes.
        PutU32(out, 72 + 4 * static_cast<uint32_t>(p.vertices.size()));
        // The low 24 bits hold the flags and the top byte the animation id, of which only the low
        // 8 bits survive: 300 is stored as 44.
        PutU32(out, (p.flags & 0x00FFFFFFu) | (static_cast<uint32_t>(p.animId & 0xFF) << 24));
        PutI32(out, p.frameCount);
        PutI32(out, p.currentFrame);
        PutI32(out, p.frameHeight);
        PutU32(out, p.frameDuration);
        PutU32(out, p.startTime);
        PutI32(out, p.textureId);
        for (const RefPoint& r : p.ref) {
            PutI32(out, r.slot);
            PutI32(out, r.u);
            PutI32(out, r.v);
        }
        PutI32(out, static_cast<int32_t>(p.vertices.size()));
        for (int32_t index : p.vertices) PutI32(out, index);
    }
    return out;
}

// Lays out a 4-byte header, a table of 28-byte entries in order of id, then the JPEG data. Sorting
// pointers leaves the model as it is and copies no image; the stable sort keeps textures with
// equal ids in the order they were given.
std::string ImageChunkBytes(const Model& model) {
    std::vector<const Texture*> sorted;
    for (const Texture& t : model.textures) sorted.push_back(&t);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Texture* a, const Texture* b) { return a->id < b->id; });
    std::string out;
    PutU16(out, 0x4E50);
    PutU16(out, static_cast<uint32_t>(sorted.size()));
    // Offsets count from the start of this data. With two textures the first image is at 4 + 56 =
    // 60; if it has 1000 bytes, the second is at 1060.
    uint32_t offset = 4 + 28 * static_cast<uint32_t>(sorted.size());
    for (const Texture* t : sorted) {
        PutI32(out, t->id);
        PutU32(out, offset);
        PutI32(out, t->width);
        PutI32(out, t->height);
        PutU32(out, 0);
        PutU32(out, static_cast<uint32_t>(t->jpeg.size()));
        PutU32(out, 0);
        offset += static_cast<uint32_t>(t->jpeg.size());
    }
    // The images must follow in the table's order with nothing between them, since the offsets
    // above were summed that way.
    for (const Texture* t : sorted) out += t->jpeg;
    return out;
}

std::string HotspotBytes(const Hotspots& h) {
    std::string out(6, '\0');
    PutU16(out, static_cast<uint16_t>(h.width));
    PutU16(out, static_cast<uint16_t>(h.height));
    PutU16(out, static_cast<uint16_t>(h.spansPerRow));
    PutU16(out, static_cast<uint16_t>(h.firstRow));
    PutU16(out, static_cast<uint16_t>(h.lastRow));
    PutU16(out, static_cast<uint16_t>(h.actions.size()));
    for (const HotspotAction& a : h.actions) {
        for (int32_t v : {a.hotspot, a.kind, a.p1, a.p2, a.p3, a.p4}) PutI32(out, v);
    }
    // Rows have no count or offset of their own. Each takes spansPerRow slots of 6 bytes, so a
    // row's place follows from its number alone.
    for (int row = h.firstRow; row <= h.lastRow; ++row) {
        size_t index = static_cast<size_t>(row - h.firstRow);
        std::vector<HotspotSpan> spans = index < h.rows.size() ? h.rows[index] : std::vector<HotspotSpan>{};
        for (int slot = 0; slot < h.spansPerRow; ++slot) {
            // Slots without a span are filled with -1 for both ends, which is written as 0xFFFF.
            HotspotSpan s = slot < static_cast<int>(spans.size()) ? spans[slot] : HotspotSpan{-1, -1, 0};
            PutU16(out, static_cast<uint16_t>(s.first));
            PutU16(out, static_cast<uint16_t>(s.last));
            PutU16(out, static_cast<uint16_t>(s.hotspot));
        }
    }
    return out;
}

std::string ViewBytes(const std::vector<View>& views) {
    std::string out;
    for (const View& v : views) {
        PutU16(out, v.node);
        PutF64(out, v.yaw);
        PutF64(out, v.pitch);
        PutF64(out, v.zoom);
    }
    return out;
}

// Builds the list of models first and collects an index entry for each chunk on the way, then
// joins the parts. If places is given, it is cleared and receives each model's absolute data
// positions in the finished file.
std::string SceneBytes(const Scene& scene, std::vector<ModelPlace>* places) {
    // The list body first, so that the index can point into it.
    struct Entry {
        const char* id;
        uint32_t offset, size;
    };
    std::vector<Entry> index;
    std::string body = "mlst";
    if (places) places->clear();
    std::string entr = ViewBytes(scene.views);
    // Absolute position of the list type "mlst": RIFF header 12, "entr" chunk, LIST header 8.
    const uint32_t listData = 12 + 8 + static_cast<uint32_t>(entr.size() + (entr.size() & 1)) + 8;
    for (const Model& model : scene.models) {
        ModelPlace place;
        // Appends a chunk and returns where its data starts in the file, while the index keeps the
        // offset of its header from "mlst". With no views listData is 28; the first poly chunk is
        // at offset 12, so its data starts at 28 + 12 + 8 = 48.
        auto add = [&](const char* id, const std::string& data) {
            uint32_t offset = static_cast<uint32_t>(body.size());
            index.push_back({id, offset, static_cast<uint32_t>(data.size())});
            body += Chunk(id, data);
            return listData + offset + 8;
        };
        // An empty chunk that opens each model's group in both the list and the index.
        add("modl", "");
        place.polyData = add("poly", ModelBlockBytes(model));
        if (model.hasHotspots) place.hotsData = add("hots", HotspotBytes(model.hotspots));
        place.imageData = add("_img", ImageChunkBytes(model));
        if (places) places->push_back(place);
    }
    std::string midx;
    for (const Entry& e : index) {
        midx.append(e.id, 4);
        PutU32(midx, 0);
        PutU32(midx, e.offset);
        PutU32(midx, e.size);
    }
    // The entr chunk must stay ahead of the list, because listData counts its padded size.
    std::string form = "vr__" + Chunk("entr", entr) + Chunk("LIST", body) + Chunk("midx", midx);
    return Chunk("RIFF", form);
}

namespace {


// libjpeg requires that its error handler does not return, so this one ends the process.
[[noreturn]] void Abort(j_common_ptr info) {
    char message[JMSG_LENGTH_MAX];
    info->err->format_message(info, message);
    std::fprintf(stderr, "scenewriter: JPEG encoding failed: %s\n", message);
    std::exit(1);
}

}  // namespace

std::string EncodeJpeg(int width, int height, const std::vector<uint8_t>& rgb, int quality) {
    // Too small a buffer or a size that is not positive gives an empty string instead of a read
    // past the pixels.
    if (width <= 0 || height <= 0 || rgb.size() < static_cast<size_t>(width) * height * 3) return {};
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // The error handler has to be in place before the compressor is created, since creation can
    // already report errors through it.
    info.err = jpeg_std_error(&errors);
    errors.error_exit = Abort;  // a tool: a failed encoder ends the run with the message
    jpeg_create_compress(&info);
    // A null buffer makes libjpeg allocate one and enlarge it as needed. It belongs to the caller,
    // hence the free at the end.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Needs the colour space set beforehand and overwrites quality and sampling, so those are set
    // after it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    // Full-resolution chroma keeps solid 8 x 8 blocks solid after decoding.
    for (int c = 0; c < 3; ++c) {
        info.comp_info[c].h_samp_factor = 1;
        info.comp_info[c].v_samp_factor = 1;
    }
    jpeg_start_compress(&info, TRUE);
    // The library advances next_scanline with each row written, which moves the loop on.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&rgb[static_cast<size_t>(info.next_scanline) * width * 3]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    // Buffer and size are final only after the finish call, so the copy waits for it.
    std::string out(reinterpret_cast<char*>(buffer), size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

std::vector<uint8_t> BlockPicture(int width, int height, int blockWidth, int blockHeight,
                                  const std::vector<uint32_t>& colours) {
    std::vector<uint8_t> rgb(static_cast<size_t>(std::max(width, 0)) * std::max(height, 0) * 3);
    if (blockWidth <= 0 || blockHeight <= 0 || colours.empty()) return rgb;
    // Rounded up so that a cut-off block at the right edge counts: width 20 with blocks of 8 gives
    // 3.
    const int across = (width + blockWidth - 1) / blockWidth;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Blocks are numbered row by row. With 3 across and 8 x 8 blocks, the pixel x = 17, y
            // = 9 is in block 3 + 2 = 5, which takes colour 1 of a list of four.
            size_t block = static_cast<size_t>((y / blockHeight) * across + x / blockWidth);
            uint32_t c = colours[block % colours.size()];
            uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            p[0] = static_cast<uint8_t>(c >> 16);
            p[1] = static_cast<uint8_t>(c >> 8);
            p[2] = static_cast<uint8_t>(c);
        }
    }
    return rgb;
}

}  // namespace scenewriter
