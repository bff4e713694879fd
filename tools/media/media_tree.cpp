#include "tools/media/media_tree.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "tools/media/canvas.h"
#include "tools/media/image.h"
#include "tools/media/movie_writer.h"
#include "tools/shapes/shape_writer.h"

namespace fs = std::filesystem;

namespace media {
namespace {

// A refusal: where and why.
struct Problem : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Where {
    std::string file;
    int line = 0;
    [[noreturn]] void Fail(const std::string& why) const {
        throw Problem(file + ":" + std::to_string(line) + ": " + why);
    }
};

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string ReadFile(const fs::path& path, const Where& where) {
    std::ifstream in(path, std::ios::binary);
    if (!in) where.Fail("cannot read " + path.string());
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// ---- Descriptions: words separated by blanks, "quoted words", '#' comment lines -------------

struct Statement {
    Where where;
    std::vector<std::string> words;
    const std::string& operator[](size_t i) const {
        if (i >= words.size()) where.Fail("\"" + words[0] + "\" needs " + std::to_string(i) + " values");
        return words[i];
    }
    int Int(size_t i) const {
        const std::string& w = (*this)[i];
        char* end = nullptr;
        long v = std::strtol(w.c_str(), &end, 10);
        if (*end || end == w.c_str()) where.Fail("not a whole number: " + w);
        return static_cast<int>(v);
    }
    double Real(size_t i) const {
        const std::string& w = (*this)[i];
        char* end = nullptr;
        double v = std::strtod(w.c_str(), &end);
        if (*end || end == w.c_str()) where.Fail("not a number: " + w);
        return v;
    }
    uint32_t Colour(size_t i) const {
        const std::string& w = (*this)[i];
        char* end = nullptr;
        unsigned long v = w.size() == 7 && w[0] == '#' ? std::strtoul(w.c_str() + 1, &end, 16) : 0;
        if (!end || *end) where.Fail("not a colour #RRGGBB: " + w);
        return static_cast<uint32_t>(v);
    }
};

std::vector<Statement> ReadDescription(const fs::path& path, const std::string& name) {
    std::string text = ReadFile(path, {name, 0});
    std::vector<Statement> out;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        Statement s{{name, number}, {}};
        size_t i = 0;
        while (i < line.size()) {
            if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
                ++i;
            } else if (line[i] == '#' && s.words.empty()) {
                break;  // a comment line; later words may start with '#' (colours)
            } else if (line[i] == '"') {
                size_t end = line.find('"', i + 1);
                if (end == std::string::npos) s.where.Fail("a quote is not closed");
                s.words.push_back(line.substr(i + 1, end - i - 1));
                i = end + 1;
            } else {
                size_t end = line.find_first_of(" \t\r", i);
                if (end == std::string::npos) end = line.size();
                s.words.push_back(line.substr(i, end - i));
                i = end;
            }
        }
        if (!s.words.empty()) out.push_back(std::move(s));
    }
    return out;
}

// ---- The tree being made ----------------------------------------------------------------------

class Tree {
public:
    Tree(fs::path sources, fs::path root) : sources_(std::move(sources)), root_(std::move(root)) {}

    // `relative` is a tree path with '/' ("MEDIA/SCREENS/OUT/OUT.PIC").
    void Write(const std::string& relative, const std::string& bytes, const Where& where) {
        if (!made_.insert(Lower(relative)).second) where.Fail(relative + " is made twice");
        fs::path path = root_ / relative;
        fs::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        out << bytes;
        out.close();
        if (!out) where.Fail("cannot write " + path.string());
    }
    // A file that another writer makes at Made(relative).
    void Reserve(const std::string& relative, const Where& where) {
        if (!made_.insert(Lower(relative)).second) where.Fail(relative + " is made twice");
        fs::create_directories((root_ / relative).parent_path());
    }
    void Folder(const std::string& relative) { fs::create_directories(root_ / relative); }
    bool Has(const std::string& relative) const { return made_.count(Lower(relative)) != 0; }
    fs::path Source(const std::string& relative) const { return sources_ / relative; }
    fs::path Made(const std::string& relative) const { return root_ / relative; }

    std::map<std::string, std::set<int>> regions;  // lower-case tree path → region ids
    std::map<std::string, std::vector<int>> ports;  // upper-case model base name → port codes

private:
    fs::path sources_, root_;
    std::set<std::string> made_;
};

// ":MEDIA:SCREENS:OUT:OUT.PIC" → "MEDIA/SCREENS/OUT/OUT.PIC"; "" when it is not a media path.
std::string TreePath(const std::string& mediaPath) {
    if (mediaPath.empty() || mediaPath[0] != ':') return "";
    std::string out = mediaPath.substr(1);
    std::replace(out.begin(), out.end(), ':', '/');
    return out;
}

// ---- Pictures ----------------------------------------------------------------------------------

// UTF-8 to the Windows character set that the drawing layer takes, for Latin-1 characters.
std::string Latin1(const std::string& in, const Where& where) {
    std::string out;
    for (size_t i = 0; i < in.size(); ++i) {
        auto c = static_cast<uint8_t>(in[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if ((c == 0xC2 || c == 0xC3) && i + 1 < in.size()) {
            out.push_back(static_cast<char>((c & 3) << 6 | (static_cast<uint8_t>(in[++i]) & 0x3F)));
        } else {
            where.Fail("a character outside Latin-1");
        }
    }
    return out;
}

struct PictureMaker {
    const Statement& head;
    Canvas canvas;
    int width, height;
    Tree& tree;

    // The frames a button or strip needs must lie inside the picture.
    void Needs(const Statement& s, int right, int bottom, const std::string& what) {
        if (right > width || bottom > height)
            s.where.Fail("the frames of " + what + " need " + std::to_string(right) + " x " + std::to_string(bottom) +
                         ", the picture is " + std::to_string(width) + " x " + std::to_string(height));
    }

    void Label(const Statement& s, int x, int y, int w, int h, uint32_t colour, const std::string& text) {
        int size = std::clamp(h * 3 / 5, 8, 22);
        if (!canvas.Text(x + w / 2, y + (h - size) / 2 - size / 8, size, true, colour, Latin1(text, s.where), Canvas::kCentre))
            s.where.Fail("the font Liberation Sans is missing");
    }

    // A bevelled face: light top and left edges, dark bottom and right.
    void Face(int x, int y, int w, int h, uint32_t fill, bool sunk) {
        canvas.Fill(x, y, w, h, fill);
        uint32_t light = Mix(fill, 0xFFFFFF, 0.5), dark = Mix(fill, 0x000000, 0.5);
        if (sunk) std::swap(light, dark);
        canvas.Fill(x, y, w, 1, light);
        canvas.Fill(x, y, 1, h, light);
        canvas.Fill(x, y + h - 1, w, 1, dark);
        canvas.Fill(x + w - 1, y, 1, h, dark);
    }

    static uint32_t Mix(uint32_t a, uint32_t b, double t) {
        uint32_t out = 0;
        for (int shift : {16, 8, 0}) {
            double v = ((a >> shift) & 0xFF) * (1 - t) + ((b >> shift) & 0xFF) * t;
            out |= static_cast<uint32_t>(std::lround(v)) << shift;
        }
        return out;
    }

    // Frames by state: 0 normal, 1 pressed, 2 disabled, one pixel apart.
    void Button(const Statement& s) {
        int x = s.Int(1), y = s.Int(2), w = s.Int(3), h = s.Int(4);
        const std::string& layout = s[5];
        uint32_t colour = s.Colour(6);
        const std::string& text = s[7];
        bool stacked = layout == "stacked" || layout == "stacked+disabled";
        bool side = layout == "side" || layout == "side+disabled";
        if (!stacked && !side) s.where.Fail("unknown frame layout: " + layout);
        int frames = layout.ends_with("+disabled") ? 3 : 2;
        int dx = side ? w + 1 : 0, dy = stacked ? h + 1 : 0;
        Needs(s, x + (frames - 1) * dx + w, y + (frames - 1) * dy + h, "\"" + text + "\"");
        for (int f = 0; f < frames; ++f) {
            uint32_t fill = f == 1 ? Mix(colour, 0xFFFFFF, 0.35) : f == 2 ? Mix(colour, 0x808080, 0.75) : colour;
            Face(x + f * dx, y + f * dy, w, h, fill, f == 1);
            Label(s, x + f * dx, y + f * dy, w, h, f == 2 ? 0x404040 : 0xFFFFFF, text);
        }
    }

    // A pop-up menu: per row a normal and a highlighted frame, stacked one pixel apart.
    void Rows(const Statement& s) {
        int x = s.Int(1), y = s.Int(2), w = s.Int(3), h = s.Int(4);
        uint32_t colour = s.Colour(5);
        std::vector<std::string> labels;
        std::istringstream in(s[6]);
        for (std::string l; std::getline(in, l, '|');) labels.push_back(l);
        int n = static_cast<int>(labels.size());
        Needs(s, x + w, y + (2 * n - 1) * (h + 1) + h, "the rows");
        for (int i = 0; i < n; ++i)
            for (int hot = 0; hot < 2; ++hot) {
                int top = y + (2 * i + hot) * (h + 1);
                canvas.Fill(x, top, w, h, hot ? 0xE0E000 : colour);
                if (!canvas.Text(x + 6, top + 2, h - 5, false, hot ? 0x000000 : 0xFFFFFF, Latin1(labels[size_t(i)], s.where),
                                 Canvas::kLeft))
                    s.where.Fail("the font Liberation Sans is missing");
            }
    }

    // A scroll bar's eleven frames, `size` high, one pixel apart: up, down (normal, pressed,
    // disabled), track (the same), thumb, thumb dragged.
    void ScrollBar(const Statement& s) {
        int x = s.Int(1), y = s.Int(2), w = s.Int(3), size = s.Int(4);
        uint32_t colour = s.Colour(5);
        Needs(s, x + w, y + 11 * (size + 1) - 1, "the scroll bar");
        for (int f = 0; f < 11; ++f) {
            int top = y + f * (size + 1), kind = f / 3, state = f % 3;
            uint32_t fill = state == 1 ? Mix(colour, 0xFFFFFF, 0.35) : state == 2 && kind < 3 ? 0x505050 : colour;
            if (kind == 2) {
                canvas.Fill(x, top, w, size, Mix(fill, 0x000000, 0.6));
                canvas.Fill(x + w / 2, top, 1, size, Mix(fill, 0x000000, 0.3));
            } else if (kind == 3) {
                Face(x, top, w, size, state ? Mix(colour, 0xFFFFFF, 0.35) : colour, false);
            } else {
                Face(x, top, w, size, fill, state == 1);
                int cx = x + w / 2, tip = kind == 0 ? top + 3 : top + size - 4;
                for (int r = 0; r < size / 2 - 1; ++r) {
                    int row = kind == 0 ? tip + r : tip - r;
                    canvas.Fill(cx - r / 2, row, r / 2 * 2 + 1, 1, 0x000000);
                }
            }
        }
    }

    // The movie control bar's pieces, 16 high, at the x positions the bar cuts them from.
    void ControlBar(const Statement& s) {
        int x = s.Int(1), y = s.Int(2);
        uint32_t colour = s.Colour(3);
        Needs(s, x + 218, y + 16, "the control bar");
        struct Piece { int at, width; char kind; bool pressed; };
        const Piece pieces[] = {{0, 16, 'p', false},   {17, 16, 'p', true},   {34, 16, 'z', false},
                                {51, 16, 'z', true},   {68, 15, 'b', false},  {84, 15, 'b', true},
                                {100, 16, 'f', false}, {117, 16, 'f', true},  {134, 10, 't', false},
                                {145, 10, 't', true},  {156, 5, 'l', false},  {162, 5, 'r', false},
                                {168, 50, 'm', false}};
        for (const Piece& p : pieces) {
            int px = x + p.at;
            uint32_t fill = p.pressed ? Mix(colour, 0xFFFFFF, 0.35) : colour;
            switch (p.kind) {
                case 'm': case 'l': case 'r':
                    canvas.Fill(px, y, p.width, 16, 0xFFFFFF);
                    canvas.Fill(px, y + 6, p.width, 4, 0x303030);
                    break;
                case 't':
                    canvas.Fill(px, y, p.width, 16, 0xFFFFFF);  // white is the thumb's see-through key
                    Face(px + 1, y + 1, p.width - 2, 14, p.pressed ? 0xE0E000 : 0xC0C0C0, false);
                    break;
                default:
                    Face(px, y, p.width, 16, fill, p.pressed);
                    if (p.kind == 'p') {
                        for (int r = 0; r < 5; ++r) canvas.Fill(px + 5 + r, y + 3 + r, 1, 10 - 2 * r, 0x000000);
                    } else if (p.kind == 'z') {
                        canvas.Fill(px + 4, y + 4, 3, 8, 0x000000);
                        canvas.Fill(px + 9, y + 4, 3, 8, 0x000000);
                    } else {
                        int dir = p.kind == 'f' ? 1 : -1, cx = px + p.width / 2;
                        for (int r = 0; r < 4; ++r) canvas.Fill(cx - dir * 2 + dir * r, y + 4 + r, 1, 8 - 2 * r, 0x000000);
                        canvas.Fill(cx + dir * 3, y + 4, 1, 8, 0x000000);
                    }
            }
        }
    }

    void Run(const Statement& s) {
        const std::string& op = s.words[0];
        if (op == "box") {
            canvas.Fill(s.Int(1), s.Int(2), s.Int(3), s.Int(4), s.Colour(5));
        } else if (op == "frame") {
            canvas.Frame(s.Int(1), s.Int(2), s.Int(3), s.Int(4), s.Colour(5));
        } else if (op == "disc") {
            canvas.Ellipse(s.Int(1), s.Int(2), s.Int(3), s.Int(4), s.Colour(5));
        } else if (op == "line") {
            canvas.Line(s.Int(1), s.Int(2), s.Int(3), s.Int(4), s.Colour(5));
        } else if (op == "text" || op == "title") {
            bool title = op == "title";
            if (!canvas.Text(s.Int(1), s.Int(2), s.Int(3), title, s.Colour(4), Latin1(s[5], s.where),
                             title ? Canvas::kCentre : Canvas::kLeft))
                s.where.Fail("the font Liberation Sans is missing");
        } else if (op == "photo") {
            Image photo;
            fs::path path = tree.Source("sources/" + s[5]);
            if (!fs::exists(path) || !ReadJpeg(path.string(), photo)) s.where.Fail("missing source: " + s[5]);
            canvas.Paste(photo, s.Int(1), s.Int(2), s.Int(3), s.Int(4));
        } else if (op == "button") {
            Button(s);
        } else if (op == "rows") {
            Rows(s);
        } else if (op == "scrollbar") {
            ScrollBar(s);
        } else if (op == "controlbar") {
            ControlBar(s);
        } else {
            s.where.Fail("unknown keyword: " + op);
        }
    }
};

void MakePictures(Tree& tree) {
    auto statements = ReadDescription(tree.Source("pictures.txt"), "media/pictures.txt");
    for (size_t i = 0; i < statements.size();) {
        const Statement& head = statements[i];
        if (head.words[0] != "picture") head.where.Fail("a picture starts with \"picture\", not " + head.words[0]);
        int w = head.Int(2), h = head.Int(3);
        if (w < 1 || h < 1 || w > 2048 || h > 2048) head.where.Fail("a picture's size is 1 to 2048 pixels a side");
        PictureMaker maker{head, Canvas(w, h, head.Colour(4)), w, h, tree};
        if (!maker.canvas.Ok()) head.where.Fail("no drawing surface");
        for (++i; i < statements.size() && statements[i].words[0] != "picture"; ++i) maker.Run(statements[i]);
        tree.Write(head[1], WritePict(maker.canvas.Take()), head.where);
    }
}

// ---- Region maps -------------------------------------------------------------------------------

void MakeRegionMaps(Tree& tree) {
    auto statements = ReadDescription(tree.Source("regions.txt"), "media/regions.txt");
    for (size_t i = 0; i < statements.size();) {
        const Statement& head = statements[i];
        if (head.words[0] != "map") head.where.Fail("a region map starts with \"map\", not " + head.words[0]);
        int w = head.Int(2), h = head.Int(3);
        std::vector<uint8_t> pixels(size_t(w) * h, 0);
        std::set<int> ids;
        for (++i; i < statements.size() && statements[i].words[0] != "map"; ++i) {
            const Statement& s = statements[i];
            int id = s.Int(1), x = s.Int(2), y = s.Int(3), rw = s.Int(4), rh = s.Int(5);
            if (id < 1 || id > 255) s.where.Fail("a region is numbered 1 to 255");
            bool disc = s.words[0] == "disc";
            if (!disc && s.words[0] != "rect") s.where.Fail("unknown keyword: " + s.words[0]);
            for (int py = std::max(0, y); py < std::min(h, y + rh); ++py)
                for (int px = std::max(0, x); px < std::min(w, x + rw); ++px) {
                    double u = (px + 0.5 - x) / rw * 2 - 1, v = (py + 0.5 - y) / rh * 2 - 1;
                    if (!disc || u * u + v * v <= 1) pixels[size_t(py) * w + px] = static_cast<uint8_t>(id);
                }
            ids.insert(id);
        }
        int expected = 1;
        for (int id : ids)
            if (id != expected++) head.where.Fail("regions are numbered from 1 without gaps");
        tree.regions[Lower(head[1])] = ids;
        tree.Write(head[1], WriteRegionBmp(w, h, pixels), head.where);
    }
}

// ---- Sounds -----------------------------------------------------------------------------------

constexpr double kPi = 3.14159265358979323846;

std::vector<int16_t> ReadSourceWave(const fs::path& path, const Where& where, int rate) {
    std::string b = ReadFile(path, where);
    auto le = [&](size_t at, int n) {
        uint32_t v = 0;
        for (int k = n - 1; k >= 0; --k) v = v << 8 | static_cast<uint8_t>(b[at + k]);
        return v;
    };
    if (b.size() < 12 || b.compare(0, 4, "RIFF") || b.compare(8, 4, "WAVE")) where.Fail("not a wave file: " + path.string());
    uint32_t sourceRate = 0;
    std::vector<int16_t> samples;
    for (size_t at = 12; at + 8 <= b.size();) {
        uint32_t size = le(at + 4, 4);
        if (at + 8 + size > b.size()) break;
        if (!b.compare(at, 4, "fmt ")) {
            if (le(at + 8, 2) != 1 || le(at + 10, 2) != 1 || le(at + 22, 2) != 16)
                where.Fail("the source must be 16-bit mono PCM: " + path.string());
            sourceRate = le(at + 12, 4);
        } else if (!b.compare(at, 4, "data")) {
            for (uint32_t k = 0; k + 1 < size; k += 2) samples.push_back(static_cast<int16_t>(le(at + 8 + k, 2)));
        }
        at += 8 + size + (size & 1);
    }
    if (!sourceRate || samples.empty()) where.Fail("no samples in " + path.string());
    std::vector<int16_t> out(size_t(uint64_t(samples.size()) * rate / sourceRate));
    for (size_t k = 0; k < out.size(); ++k) {
        double t = double(k) * sourceRate / rate;
        size_t i = static_cast<size_t>(t);
        double f = t - double(i), a = samples[i], c = i + 1 < samples.size() ? samples[i + 1] : a;
        out[k] = static_cast<int16_t>(std::lround(a + (c - a) * f));
    }
    return out;
}

std::vector<int16_t> Synthesise(const Statement& s, int rate) {
    const std::string& kind = s[4];
    double seconds = s.Real(5);
    if (seconds <= 0 || seconds > 30) s.where.Fail("a sound lasts up to 30 seconds");
    std::vector<int16_t> out(static_cast<size_t>(seconds * rate));
    for (size_t k = 0; k < out.size(); ++k) {
        double t = double(k) / rate, v = 0;
        double fade = std::min({1.0, t / 0.05, (seconds - t) / 0.3});
        if (kind == "hum") {
            double f = s.Real(6);
            v = 0.5 * std::sin(2 * kPi * f * t) + 0.25 * std::sin(2 * kPi * 2 * f * t + 0.4) +
                0.12 * std::sin(2 * kPi * 3.01 * f * t) * (0.6 + 0.4 * std::sin(2 * kPi * 0.5 * t));
            v *= 0.5;
        } else if (kind == "chime") {
            // A rising major arpeggio, each note decaying.
            const double notes[] = {1.0, 1.25, 1.5, 2.0};
            double f = s.Real(6);
            for (int n = 0; n < 4; ++n) {
                double start = n * seconds / 6;
                if (t >= start) v += 0.22 * std::exp(-(t - start) * 2.5) * std::sin(2 * kPi * f * notes[n] * (t - start));
            }
        } else if (kind == "silence") {
            v = 0;
        } else {
            s.where.Fail("unknown sound: " + kind);
        }
        out[k] = static_cast<int16_t>(std::lround(std::clamp(v * fade, -1.0, 1.0) * 32000));
    }
    return out;
}

void MakeSounds(Tree& tree) {
    for (const Statement& s : ReadDescription(tree.Source("sounds.txt"), "media/sounds.txt")) {
        if (s.words[0] != "sound") s.where.Fail("unknown keyword: " + s.words[0]);
        const std::string& format = s[2];
        WaveFormat f = format == "pcm8" ? WaveFormat::kPcm8 : format == "pcm16" ? WaveFormat::kPcm16 : WaveFormat::kImaAdpcm;
        if (format != "pcm8" && format != "pcm16" && format != "ima") s.where.Fail("unknown wave format: " + format);
        int rate = s.Int(3);
        std::vector<int16_t> samples;
        if (s[4] == "file") {
            fs::path path = tree.Source("sources/" + s[5]);
            if (!fs::exists(path)) s.where.Fail("missing source: " + s[5]);
            samples = ReadSourceWave(path, s.where, rate);
        } else {
            samples = Synthesise(s, rate);
        }
        tree.Write(s[1], WriteWave(samples, rate, f), s.where);
    }
}

// ---- Movies ----------------------------------------------------------------------------------

Image LoadSource(Tree& tree, const std::string& name, const Where& where) {
    Image image;
    fs::path path = tree.Source("sources/" + name);
    if (!fs::exists(path) || !ReadJpeg(path.string(), image)) where.Fail("missing source: " + name);
    return image;
}

// One frame of a movie's scene at time t (seconds), of `seconds` in all.
Image DrawScene(const Statement& s, const Image& source, int w, int h, double t, double seconds) {
    const std::string& scene = s[8];
    Canvas canvas(w, h, 0x000000);
    auto title = [&](const std::string& text, int y, int size) {
        if (!text.empty() && !canvas.Text(w / 2, y, size, true, 0xFFD040, Latin1(text, s.where), Canvas::kCentre))
            s.where.Fail("the font Liberation Sans is missing");
    };
    if (scene == "logo") {
        double k = std::min(1.0, t / (seconds * 0.6));
        int r = static_cast<int>(20 + k * (w / 2 - 30));
        canvas.Ellipse(w / 2 - r, h / 2 - r, 2 * r, 2 * r, 0x2A4D7A);
        canvas.Ellipse(w / 2 - r + 8, h / 2 - r + 8, 2 * r - 16, 2 * r - 16, 0x05070F);
        if (t > seconds * 0.4) title("KV3", h / 2 - 28, 48);
    } else if (scene == "earth") {
        // The map turning eastwards under a fixed view, a station crossing it on a sine track.
        canvas.Paste(source, 0, 0, w, h, static_cast<int>(t / seconds * source.width / 4));
        int sx = static_cast<int>(t / seconds * w), sy = static_cast<int>(h / 2 - std::sin(t / seconds * 2 * kPi) * h / 4);
        canvas.Ellipse(sx - 4, sy - 4, 8, 8, 0xFFD040);
        title(s[9], h - std::max(24, h / 8), std::max(12, h / 16));
    } else if (scene == "card") {
        double k = 0.5 + 0.5 * std::sin(t / seconds * 2 * kPi);
        int bw = static_cast<int>(w * (0.35 + 0.15 * k)), bh = h / 4;
        canvas.Fill((w - bw) / 2, (h - bh) / 2, bw, bh, s.Colour(9));
        canvas.Fill((w - bw) / 2 - bh / 3, (h - bh / 3) / 2, bh / 3, bh / 3, 0x808890);
        canvas.Fill((w + bw) / 2, (h - bh / 3) / 2, bh / 3, bh / 3, 0x808890);
        title(s[10], std::max(2, h / 20), std::max(8, h / 14));
    } else if (scene == "site") {
        // Closing in on the middle of the map.
        double zoom = 1 + t / seconds;
        int cw = static_cast<int>(source.width / zoom), ch = static_cast<int>(source.height / zoom);
        Image crop{cw, ch, {}};
        for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x)
                crop.pixels.push_back(source.pixels[size_t(y + (source.height - ch) / 2) * source.width + x + (source.width - cw) / 2]);
        canvas.Paste(crop, 0, 0, w, h);
        canvas.Ellipse(w / 2 - 6, h / 2 - 6, 12, 12, 0xC04040);
        title(s[10], h - 30, 16);
    } else {
        s.where.Fail("unknown scene: " + scene);
    }
    return canvas.Take();
}

// The movies' paths are taken first, so that the scripts are checked before the slow encoding.
std::vector<Statement> DeclareMovies(Tree& tree) {
    auto statements = ReadDescription(tree.Source("movies.txt"), "media/movies.txt");
    for (const Statement& s : statements) {
        if (s.words[0] != "movie") s.where.Fail("unknown keyword: " + s.words[0]);
        tree.Reserve(s[1], s.where);
    }
    return statements;
}

void MakeMovies(Tree& tree, const std::vector<Statement>& statements) {
    for (const Statement& s : statements) {
        MovieSpec spec;
        const std::string& path = s[1];
        spec.container = Lower(fs::path(path).extension().string()) == ".avi" ? "avi" : "mov";
        spec.width = s.Int(2);
        spec.height = s.Int(3);
        spec.framesPerSecond = s.Int(4);
        double seconds = s.Real(5);
        spec.frames = std::max(1, static_cast<int>(std::lround(seconds * spec.framesPerSecond)));
        spec.videoCodec = s[6];
        const std::set<std::string> kVideo = spec.container == "avi" ? std::set<std::string>{"msvideo1", "cinepak"}
                                                                      : std::set<std::string>{"cinepak", "qtrle", "mjpeg"};
        if (!kVideo.count(spec.videoCodec)) s.where.Fail("unknown video codec for this container: " + spec.videoCodec);
        const std::string& audio = s[7];
        if (audio == "pcm8") spec.audioCodec = "pcm_u8";
        else if (audio == "pcm16") spec.audioCodec = spec.container == "avi" ? "pcm_s16le" : "pcm_s16be";
        else if (audio == "ima" && spec.container == "mov") spec.audioCodec = "adpcm_ima_qt";
        else if (audio != "none") s.where.Fail("unknown sound for this container: " + audio);
        if (!spec.audioCodec.empty()) {
            Statement hum{s.where, {"sound", path, audio, "22050", "hum", s[5], "110"}};
            spec.samples = Synthesise(hum, spec.sampleRate);
        }
        Image source;
        if (s[8] == "earth") source = LoadSource(tree, "earth_1024.jpg", s.where);
        if (s[8] == "site") source = LoadSource(tree, s[9], s.where);
        spec.draw = [&](int f) { return DrawScene(s, source, spec.width, spec.height, double(f) / spec.framesPerSecond, seconds); };
        std::string error;
        if (!WriteMovie(tree.Made(path).string(), spec, error)) s.where.Fail(error);
    }
}

// ---- Texts: lists, scripts and help topics ---------------------------------------------------------

// UTF-8 to the Macintosh character set, for the characters our texts use.
std::string MacRoman(const std::string& in, const Where& where) {
    static const std::map<uint32_t, uint8_t> kMap = {
        {0xC4, 0x80}, {0xC5, 0x81}, {0xC7, 0x82}, {0xC9, 0x83}, {0xD6, 0x85}, {0xDC, 0x86}, {0xE1, 0x87},
        {0xE0, 0x88}, {0xE2, 0x89}, {0xE4, 0x8A}, {0xE7, 0x8D}, {0xE9, 0x8E}, {0xE8, 0x8F}, {0xEA, 0x90},
        {0xED, 0x92}, {0xF1, 0x96}, {0xF3, 0x97}, {0xF6, 0x9A}, {0xFA, 0x9C}, {0xFC, 0x9F}, {0xB0, 0xA1},
        {0xA3, 0xA3}, {0xA7, 0xA4}, {0x2022, 0xA5}, {0xA9, 0xA9}, {0xB1, 0xB1}, {0xB5, 0xB5}, {0x2026, 0xC9},
        {0xA0, 0xCA}, {0x2013, 0xD0}, {0x2014, 0xD1}, {0x201C, 0xD2}, {0x201D, 0xD3}, {0x2018, 0xD4},
        {0x2019, 0xD5}, {0xF7, 0xD6}};
    std::string out;
    int line = where.line;
    for (size_t i = 0; i < in.size();) {
        auto c = static_cast<uint8_t>(in[i]);
        if (c == '\n') ++line;
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
        uint32_t code = c & (0x3F >> extra);
        for (int k = 1; k <= extra && i + k < in.size(); ++k) code = code << 6 | (static_cast<uint8_t>(in[i + k]) & 0x3F);
        auto found = kMap.find(code);
        if (extra < 0 || found == kMap.end()) Where{where.file, line}.Fail("a character the Macintosh set lacks");
        out.push_back(static_cast<char>(found->second));
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

// The list files, scripts and texts under media/tree/ go into the tree at the same paths, in the
// Macintosh character set with carriage returns; help pages are copied as they are.
void CopyTexts(Tree& tree) {
    fs::path top = tree.Source("tree");
    std::vector<fs::path> files;
    for (auto& entry : fs::recursive_directory_iterator(top))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        std::string relative = fs::relative(file, top).generic_string();
        Where where{"media/tree/" + relative, 1};
        std::string text = ReadFile(file, where), ext = Lower(file.extension().string());
        if (ext == ".lst" || ext == ".scr" || ext == ".txt" || ext == ".vr") {
            text = MacRoman(text, where);
            std::replace(text.begin(), text.end(), '\n', '\r');
        }
        tree.Write(relative, text, where);
    }
}

// ---- Module shapes --------------------------------------------------------------------------------

void MakeModules(Tree& tree) {
    std::vector<fs::path> files;
    for (auto& entry : fs::directory_iterator(tree.Source("modules")))
        if (entry.path().extension() == ".txt") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        std::string name = "media/modules/" + file.filename().string();
        auto statements = ReadDescription(file, name);
        shapes::Module module;
        std::string path;
        Where at{name, 0};
        auto finish = [&]() {
            if (path.empty()) return;
            std::string text, error;
            if (!shapes::WriteModule(module, text, error)) at.Fail(error);
            tree.Write("MEDIA/SCRIPTS/" + path, text, at);
            std::vector<int> codes;
            for (const shapes::Port& p : module.ports) codes.push_back(p.code);
            std::string base = fs::path(path).stem().string();
            for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            tree.ports.emplace(base, codes);
            module = {};
        };
        shapes::Vec colour{0.8, 0.8, 0.8};
        for (const Statement& s : statements) {
            const std::string& op = s.words[0];
            if (op == "model") {
                finish();
                path = s[1];
                at = s.where;
            } else if (path.empty()) {
                s.where.Fail("a module file starts with \"model\"");
            } else if (op == "colour") {
                colour = {s.Real(1), s.Real(2), s.Real(3)};
            } else if (op == "block" || op == "cylinder") {
                shapes::Body b;
                b.kind = op == "block" ? shapes::Body::kBlock : shapes::Body::kCylinder;
                b.size = {s.Real(1), s.Real(2), s.Real(3)};
                b.at = {s.Real(4), s.Real(5), s.Real(6)};
                b.colour = colour;
                // Every corner within 3 units of the module's origin.
                double reach = op == "block"
                                   ? std::hypot(std::fabs(b.at.x) + b.size.x / 2, std::fabs(b.at.y) + b.size.y / 2,
                                                std::fabs(b.at.z) + b.size.z / 2)
                                   : std::hypot(std::hypot(std::fabs(b.at.x), std::fabs(b.at.z)) + b.size.y,
                                                std::max(std::fabs(b.at.y), std::fabs(b.at.y + b.size.x)));
                if (reach > 3.0 + 1e-9) s.where.Fail("a module reaches at most 3 units from its origin");
                module.bodies.push_back(b);
            } else if (op == "port") {
                module.ports.push_back({s.Int(1), {s.Real(2), s.Real(3), s.Real(4)}, {s.Real(5), s.Real(6), s.Real(7)}});
            } else {
                s.where.Fail("unknown keyword: " + op);
            }
        }
        finish();
    }
}

// ---- The default station -----------------------------------------------------------------------

// Whether two port codes fit: codes beyond ±2024 carry an offset of 1000 and fit only codes of
// the other sign; then the codes' groups of 32 above 1024 must be equal.
bool PortsFit(int a, int b) {
    auto normal = [](int code, bool& offset) {
        offset = code > 2024 || code < -2024;
        return offset ? (code > 0 ? code - 1000 : code + 1000) : code;
    };
    bool fa, fb;
    int na = normal(a, fa), nb = normal(b, fb);
    if ((fa || fb) && int64_t{na} * nb >= 0) return false;
    return (((std::abs(na) - 1024) ^ (std::abs(nb) - 1024)) & ~31) == 0;
}

struct StationModule {
    std::string name, model;
    int state = 0;
    int parentPort = 0, port = 0;
    std::vector<size_t> children;  // in the order docked
};

class StationBytes {
public:
    void Int(int32_t v) {
        for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<char>(static_cast<uint32_t>(v) >> (8 * k)));
    }
    void String(const std::string& s) {
        for (char c : s) Int(static_cast<signed char>(c));
        Int(0);
    }
    void Identity() {
        for (int i = 0; i < 16; ++i) {
            float f = i % 5 == 0 ? 1.0f : 0.0f;
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            Int(static_cast<int32_t>(bits));
        }
    }
    std::string bytes;
};

// A module's children, the most recently docked first, as the station keeps them.
void WriteChildren(StationBytes& out, const std::vector<StationModule>& modules, const StationModule& m) {
    if (m.children.empty()) return;
    out.String("#BChild");
    for (auto c = m.children.rbegin(); c != m.children.rend(); ++c) {
        const StationModule& child = modules[*c];
        out.String(child.model);
        out.Int(child.parentPort);
        out.Int(child.port);
        out.Int(child.state);
        WriteChildren(out, modules, child);
    }
    out.String("#EChild");
}

void MakeStation(Tree& tree) {
    std::vector<StationModule> modules;
    std::map<std::string, size_t> byName;
    std::map<std::string, std::set<int>> used;  // ports taken, by module name
    for (const Statement& s : ReadDescription(tree.Source("stations/NEW_STATION.txt"), "media/stations/NEW_STATION.txt")) {
        const std::string& op = s.words[0];
        bool root = op == "root";
        if (!root && op != "dock") s.where.Fail("unknown keyword: " + op);
        if (root != modules.empty()) s.where.Fail(root ? "a station has one root" : "the station starts with its root");
        StationModule m{s[1], s[2], root ? 0 : 10, 0, 0, {}};
        auto codes = tree.ports.find(m.model);
        if (codes == tree.ports.end()) s.where.Fail("no module model " + m.model);
        if (byName.count(m.name)) s.where.Fail("a second module named " + m.name);
        if (!root) {
            auto parent = byName.find(s[3]);
            if (parent == byName.end()) s.where.Fail("no module named " + s[3] + " yet");
            m.parentPort = s.Int(4);
            m.port = s.Int(5);
            const std::vector<int>& parentCodes = tree.ports[modules[parent->second].model];
            if (m.parentPort < 0 || m.parentPort >= static_cast<int>(parentCodes.size()))
                s.where.Fail(s[3] + " has no port " + s[4]);
            if (m.port < 0 || m.port >= static_cast<int>(codes->second.size())) s.where.Fail(m.model + " has no port " + s[5]);
            if (!used[s[3]].insert(m.parentPort).second) s.where.Fail("port " + s[4] + " of " + s[3] + " is taken");
            used[m.name].insert(m.port);
            if (!PortsFit(parentCodes[size_t(m.parentPort)], codes->second[size_t(m.port)]))
                s.where.Fail("the ports do not fit: " + std::to_string(parentCodes[size_t(m.parentPort)]) + " and " +
                             std::to_string(codes->second[size_t(m.port)]));
            modules[parent->second].children.push_back(modules.size());
        }
        byName[m.name] = modules.size();
        modules.push_back(m);
    }
    Where where{"media/stations/NEW_STATION.txt", 0};
    if (modules.size() < 6 || modules.size() > 10) where.Fail("the default station has 6 to 10 modules");
    StationBytes out;
    out.Identity();
    out.String(modules[0].model);
    out.Int(modules[0].state);
    WriteChildren(out, modules, modules[0]);
    out.String("#EChild");
    tree.Write("STATIONS/NEW_STATION.KVS", out.bytes, where);
}

// ---- Checks over the scripts --------------------------------------------------------------------

struct ListRow {
    int line;
    std::vector<std::string> fields;
};

// Data rows as the program's list files read them: CR or LF ends a line, '#' starts a comment,
// fields are split at tabs and trimmed of blanks.
std::vector<ListRow> ReadList(const std::string& text) {
    std::vector<ListRow> rows;
    int line = 1;
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos) end = text.size();
        std::string l = text.substr(at, end - at);
        size_t first = l.find_first_not_of(' ');
        if (first != std::string::npos && l[first] != '#') {
            ListRow row{line, {}};
            std::istringstream in(l.substr(first));
            for (std::string f; std::getline(in, f, '\t');) {
                size_t a = f.find_first_not_of(' '), b = f.find_last_not_of(' ');
                row.fields.push_back(a == std::string::npos ? "" : f.substr(a, b - a + 1));
            }
            rows.push_back(row);
        }
        ++line;
        at = end + 1;
    }
    return rows;
}

class Checker {
public:
    explicit Checker(Tree& tree) : tree_(tree) {}

    enum Kind { kScreen, kItem, kSite, kAlerts, kAlert };

    void Script(const std::string& mediaPath, Kind kind, const Where& from) {
        std::string path = Existing(mediaPath, from);
        Where where{"media/tree/" + path, 0};
        auto rows = ReadList(ReadFile(tree_.Made(path), where));
        std::set<int> hot;
        std::string mask;
        Where maskAt;
        for (const ListRow& row : rows) {
            where.line = row.line;
            const std::string& key = row.fields[0];
            auto field = [&](size_t i) -> const std::string& {
                if (i >= row.fields.size()) where.Fail("\"" + key + "\" needs column " + std::to_string(i));
                return row.fields[i];
            };
            if (kind == kAlerts) {
                Script(field(1), kAlert, where);
            } else if (kind == kScreen && key == "ITEM") {
                Script(field(1), Lower(path).find("laun_sit") != std::string::npos ? kSite : kItem, where);
            } else if (kind == kScreen && key == "MEDIA") {
                field(5);
            } else if ((kind == kItem && (key == "MOOV" || key == "PICT" || key == "TEXT" || key == "PTEXT")) ||
                       (kind == kSite && (key == "TEXT" || key == "PICT")) ||
                       (kind == kAlert && (key == "BACK" || key == "PANEL"))) {
                Existing(field(1), where);
            } else if (kind == kSite && key == "MASK") {
                mask = Lower(Existing(field(1), where));
                maskAt = where;
            } else if (kind == kSite && key == "HOT") {
                hot.insert(std::atoi(field(1).c_str()));
                Existing(field(3), where);
                field(7);
            } else if (kind == kAlert && (key == "PICT" || key == "OKAY" || key == "CANSEL")) {
                field(6);
            } else {
                where.Fail("unknown keyword: " + key);
            }
        }
        if (!mask.empty()) {
            auto regions = tree_.regions.find(mask);
            if (regions == tree_.regions.end()) maskAt.Fail("not a region map: " + mask);
            for (int id : regions->second)
                if (!hot.count(id)) maskAt.Fail("region " + std::to_string(id) + " has no HOT row");
        }
    }

    std::string Existing(const std::string& mediaPath, const Where& where) {
        std::string path = TreePath(mediaPath);
        if (path.empty()) where.Fail("not a media path: " + mediaPath);
        if (!tree_.Has(path)) where.Fail("missing file: " + mediaPath);
        return path;
    }

private:
    Tree& tree_;
};

void CheckScripts(Tree& tree) {
    Checker check(tree);
    Where top{"media/tree", 0};
    for (const char* screen : {":MEDIA:SCREENS:MOD_INF:MOD_INF.LST", ":MEDIA:SCREENS:LAUN_INF:LAUN_INF.LST",
                               ":MEDIA:SCREENS:LAUN_SIT:LAUN_SIT.LST"})
        check.Script(screen, Checker::kScreen, top);
    check.Script(":MEDIA:SCREENS:ALERTS:ALERTS.SCR", Checker::kAlerts, top);

    // The catalogue's model files, in the list's folder.
    std::string list = "MEDIA/SCRIPTS/MODULESN.LST";
    Where where{"media/tree/" + list, 0};
    auto rows = ReadList(ReadFile(tree.Made(list), where));
    for (size_t k = 1; k < rows.size(); k += 2) {
        where.line = rows[k].line;
        for (size_t column : {1, 2})
            if (column < rows[k].fields.size() && !rows[k].fields[column].empty() &&
                !tree.Has("MEDIA/SCRIPTS/" + rows[k].fields[column]))
                where.Fail("missing file: " + rows[k].fields[column]);
    }
}

}  // namespace

bool MakeTree(const std::string& sources, const std::string& output, std::string& error) {
    fs::path out(output), fresh = out / ".media-new", old = out / ".media-old";
    std::error_code ignored;
    fs::remove_all(fresh, ignored);
    try {
        fs::create_directories(fresh);
        Tree tree(sources, fresh);
        MakePictures(tree);
        MakeRegionMaps(tree);
        MakeSounds(tree);
        CopyTexts(tree);
        MakeModules(tree);
        auto movies = DeclareMovies(tree);
        tree.Folder("MEDIA/SCRIPTS/TEXTURE");
        MakeStation(tree);
        CheckScripts(tree);
        MakeMovies(tree, movies);
    } catch (const Problem& problem) {
        error = problem.what();
        fs::remove_all(fresh, ignored);
        return false;
    } catch (const fs::filesystem_error& problem) {
        error = problem.what();
        fs::remove_all(fresh, ignored);
        return false;
    }
    // Into place: the old folders aside first, so that a failed rename leaves them as they were.
    fs::remove_all(old, ignored);
    fs::create_directories(old);
    for (const char* name : {"MEDIA", "STATIONS"})
        if (fs::exists(out / name)) fs::rename(out / name, old / name);
    for (const char* name : {"MEDIA", "STATIONS"}) fs::rename(fresh / name, out / name);
    fs::remove_all(old, ignored);
    fs::remove_all(fresh, ignored);
    return true;
}

}  // namespace media
