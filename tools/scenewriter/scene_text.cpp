// The text form of a scene, one statement a line, '#' to the end of a line is a comment:
//   view <node> <yaw> <pitch> <zoom>            a stored view (radians; zoom = focal / width)
//   model                                       starts the next model
//   vertex <x> <y> <z>
//   texture <id> blocks <w> <h> <bw> <bh> <RRGGBB>...   solid blocks, colours in row order
//   texture <id> ppm <file>                     a binary PPM (P6, maxval 255), JPEG-encoded
//   texture <id> jpeg <file>                    stored as it is
//   polygon <texture> verts <i>,<i>,... ref <slot>:<u>:<v> <slot>:<u>:<v> <slot>:<u>:<v>
//           [hidden] [anim <id>] [frames <n>] [height <rows>] [duration <ms>] [frame <k>]
//           [loop] [pingpong] [backwards] [playing]
//   hotspots <width> <height> <spansPerRow> <firstRow> <lastRow>
//   action <hotspot> <kind> <p1> <p2> <p3> <p4>
//   span <row> <first> <last> <hotspot>
// File names are relative to the description's folder.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tools/scenewriter/scene_writer.h"

namespace scenewriter {

namespace {

// Binary mode keeps image bytes unchanged. An empty file counts as read and gives an empty string;
// false means the file could not be opened.
bool ReadFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), {});
    return true;
}

// The header fields are read as tokens separated by white space. A '#' comment in the header stops
// the number reading, which leaves maxval at 0, and the picture is refused. The limit of 2048 a
// side holds the pixel buffer to 12,582,912 bytes.
bool ReadPpm(const std::string& bytes, int& width, int& height, std::vector<uint8_t>& rgb) {
    std::istringstream in(bytes);
    std::string magic;
    int maxval = 0;
    in >> magic >> width >> height >> maxval;
    if (magic != "P6" || width <= 0 || height <= 0 || width > 2048 || height > 2048 || maxval != 255)
        return false;
    // Exactly one white-space byte stands between maxval and the pixels. Skipping more could eat
    // pixel bytes that happen to have the value of a space or newline.
    in.get();
    rgb.resize(static_cast<size_t>(width) * height * 3);
    in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    // A file with too few pixel bytes gives a short count and is refused; bytes after the last
    // pixel are ignored.
    return static_cast<size_t>(in.gcount()) == rgb.size();
}


// Walks the JPEG segments from offset 2, just after the start marker, until it meets a frame
// header. ParseScene needs the size because the image table stores width and height beside the
// JPEG bytes.
bool JpegSize(const std::string& jpeg, int& width, int& height) {
    // Only the frame header is needed; a stream libjpeg cannot read is refused by its size 0.
    for (size_t i = 2; i + 9 < jpeg.size();) {
        if (static_cast<uint8_t>(jpeg[i]) != 0xFF) return false;
        uint8_t marker = static_cast<uint8_t>(jpeg[i + 1]);
        // The length is big-endian and counts its own two bytes but not the two marker bytes,
        // hence the step of 2 + length. A segment at offset 2 with length 16 puts the next one at
        // 20.
        size_t length = (static_cast<uint8_t>(jpeg[i + 2]) << 8) | static_cast<uint8_t>(jpeg[i + 3]);
        // C0 to C2 are the baseline, extended and progressive frame headers. After the length
        // comes one precision byte, then height before width, so these are read at i + 5 and i +
        // 7.
        if (marker >= 0xC0 && marker <= 0xC2) {
            height = (static_cast<uint8_t>(jpeg[i + 5]) << 8) | static_cast<uint8_t>(jpeg[i + 6]);
            width = (static_cast<uint8_t>(jpeg[i + 7]) << 8) | static_cast<uint8_t>(jpeg[i + 8]);
            return width > 0 && height > 0;
        }
        i += 2 + length;
    }
    return false;
}

// All three conversions must succeed: 0:64:128 fills the point, while 0:64 is refused.
bool ParseRef(const std::string& token, RefPoint& ref) {
    return std::sscanf(token.c_str(), "%d:%d:%d", &ref.slot, &ref.u, &ref.v) == 3;
}

}  // namespace

// Clears the scene, then handles one statement a line. Statements other than view and model add to
// the latest model, so their order in the text matters. On failure the error names the line and
// the scene keeps what was read before it. Empty text is valid and gives an empty scene.
bool ParseScene(const std::string& text, const std::string& folder, Scene& scene, std::string& error) {
    scene = Scene{};
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    // Returns false so that a caller can report and leave in one statement; the line number is
    // captured by reference and is the current one.
    auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(number) + ": " + why;
        return false;
    };
    // Looked up again for each statement, because adding a model can move the vector's elements
    // and leave an older pointer dangling.
    auto model = [&]() -> Model* { return scene.models.empty() ? nullptr : &scene.models.back(); };
    while (std::getline(lines, line)) {
        ++number;
        // The cut comes before any word is read, so a file name cannot contain '#' either.
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream in(line);
        std::string word;
        if (!(in >> word)) continue;
        // Views belong to the scene, not to a model, so they are handled ahead of the check for a
        // current model and may come first in the text.
        if (word == "view") {
            View v;
            if (!(in >> v.node >> v.yaw >> v.pitch >> v.zoom)) return fail("view needs node, yaw, pitch, zoom");
            scene.views.push_back(v);
            continue;
        }
        if (word == "model") {
            scene.models.emplace_back();
            continue;
        }
        Model* m = model();
        if (!m) return fail("'" + word + "' before the first 'model'");
        if (word == "vertex") {
            Vertex v;
            if (!(in >> v.x >> v.y >> v.z)) return fail("vertex needs x, y, z");
            m->vertices.push_back(v);
        } else if (word == "texture") {
            Texture t;
            std::string kind;
            if (!(in >> t.id >> kind)) return fail("texture needs an id and a kind");
            if (kind == "blocks") {
                int bw = 0, bh = 0;
                if (!(in >> t.width >> t.height >> bw >> bh) || t.width <= 0 || t.height <= 0 || bw <= 0 || bh <= 0)
                    return fail("blocks needs width, height, block width, block height");
                std::vector<uint32_t> colours;
                std::string c;
                while (in >> c) {
                    char* end = nullptr;
                    unsigned long value = std::strtoul(c.c_str(), &end, 16);
                    // A character left over after the hexadecimal digits, or a value that needs
                    // more than 24 bits, refuses the colour.
                    if (*end || value > 0xFFFFFF) return fail("bad colour " + c);
                    colours.push_back(static_cast<uint32_t>(value));
                }
                if (colours.empty()) return fail("blocks needs colours");
                // There may be fewer colours than blocks; BlockPicture starts the list again when
                // it runs out.
                t.jpeg = EncodeJpeg(t.width, t.height, BlockPicture(t.width, t.height, bw, bh, colours));
            } else if (kind == "ppm" || kind == "jpeg") {
                std::string name, bytes;
                if (!(in >> name)) return fail("texture needs a file");
                if (!ReadFile(folder + "/" + name, bytes)) return fail("cannot read " + name);
                if (kind == "ppm") {
                    std::vector<uint8_t> rgb;
                    if (!ReadPpm(bytes, t.width, t.height, rgb)) return fail(name + " is not a P6 picture");
                    t.jpeg = EncodeJpeg(t.width, t.height, rgb);
                } else {
                    // The size comes from the file's own header and the bytes are kept without a
                    // second encoding, so no quality is lost.
                    if (!JpegSize(bytes, t.width, t.height)) return fail(name + " is not a JPEG image");
                    t.jpeg = bytes;
                }
            } else {
                return fail("unknown texture kind " + kind);
            }
            m->textures.push_back(std::move(t));
        } else if (word == "polygon") {
            Polygon p;
            std::string key;
            if (!(in >> p.textureId)) return fail("polygon needs a texture id");
            // The words may come in any order. Each branch takes its own values from the stream,
            // so the next read starts at the following word.
            while (in >> key) {
                if (key == "verts") {
                    std::string list;
                    in >> list;
                    std::istringstream items(list);
                    std::string item;
                    while (std::getline(items, item, ',')) {
                        char* end = nullptr;
                        long value = std::strtol(item.c_str(), &end, 10);
                        // The empty check catches 0,,2, where strtol would give 0 with nothing
                        // left over and so pass the other test.
                        if (item.empty() || *end) return fail("bad vertex index " + item);
                        p.vertices.push_back(static_cast<int32_t>(value));
                    }
                } else if (key == "ref") {
                    for (RefPoint& r : p.ref) {
                        std::string token;
                        if (!(in >> token) || !ParseRef(token, r)) return fail("ref needs three slot:u:v");
                    }
                } else if (key == "hidden") {
                    p.flags &= ~kVisible;
                } else if (key == "anim") {
                    in >> p.animId;
                    // The id alone does not mark the polygon as animated; the flag is set with it.
                    // ModelBlockBytes later packs both into one word.
                    p.flags |= kAnimated;
                } else if (key == "frames") {
                    in >> p.frameCount;
                } else if (key == "height") {
                    in >> p.frameHeight;
                } else if (key == "duration") {
                    in >> p.frameDuration;
                } else if (key == "frame") {
                    in >> p.currentFrame;
                } else if (key == "loop") {
                    p.flags |= kLooping;
                } else if (key == "pingpong") {
                    p.flags |= kPingPong;
                } else if (key == "backwards") {
                    p.flags |= kBackwards;
                } else if (key == "playing") {
                    p.flags |= kPlaying;
                } else {
                    return fail("unknown polygon word " + key);
                }
                // Catches a missing or malformed value for the branches that read without a check.
                // Without it the failed stream would just end the loop and the polygon would be
                // accepted. A good value at the very end of the line sets only the end-of-file
                // state, which fail() does not report.
                if (in.fail()) return fail("bad value after " + key);
            }
            if (p.vertices.empty()) return fail("polygon needs verts");
            m->polygons.push_back(std::move(p));
        } else if (word == "hotspots") {
            Hotspots& h = m->hotspots;
            if (!(in >> h.width >> h.height >> h.spansPerRow >> h.firstRow >> h.lastRow))
                return fail("hotspots needs width, height, spans per row, first and last row");
            m->hasHotspots = true;
            // One list for each row, both ends included: rows 5 to 9 give five lists. A last row
            // below the first gives none, and every span is then refused.
            h.rows.assign(h.lastRow >= h.firstRow ? h.lastRow - h.firstRow + 1 : 0, {});
        } else if (word == "action") {
            HotspotAction a;
            if (!(in >> a.hotspot >> a.kind >> a.p1 >> a.p2 >> a.p3 >> a.p4)) return fail("action needs six numbers");
            m->hotspots.actions.push_back(a);
        } else if (word == "span") {
            int row = 0;
            HotspotSpan s;
            if (!(in >> row >> s.first >> s.last >> s.hotspot)) return fail("span needs row, first, last, hotspot");
            Hotspots& h = m->hotspots;
            // This check keeps the index below in range: with a first row of 5, row 7 uses list 2.
            // It also means that hotspots must come before its spans.
            if (!m->hasHotspots || row < h.firstRow || row > h.lastRow) return fail("span outside the hotspot rows");
            auto& spans = h.rows[static_cast<size_t>(row - h.firstRow)];
            // HotspotBytes writes exactly spansPerRow slots for a row, so a span beyond that would
            // be lost from the output.
            if (static_cast<int>(spans.size()) >= h.spansPerRow) return fail("too many spans in row");
            spans.push_back(s);
        } else {
            return fail("unknown statement " + word);
        }
    }
    return true;
}

}  // namespace scenewriter
