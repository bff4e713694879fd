/*
 * Builds a tree of media files (pictures, region maps, sounds, texts, module shapes, a default
 * station, scenes and movies) from plain-text descriptions and source files. Each step parses its
 * description into statements, makes its files in memory or through a writer, and registers their
 * paths in one shared Tree, which also carries facts that later steps check: region ids, port
 * codes, port directions and picture sizes. The order of steps in MakeTree therefore matters,
 * since the script and scene checks look things up that earlier steps recorded. An input error is
 * thrown as a Problem naming file and line. The work happens in a fresh folder beside the result,
 * which replaces the previous folders after every step has succeeded.
 */
#include "tools/media/media_tree.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <functional>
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
#include "tools/media/panorama.h"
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

// The cast to unsigned char is needed because tolower is undefined for negative values, which a
// plain char above 0x7F may have. The result serves as the lookup key for tree paths.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Opened in binary so that the bytes arrive unchanged, which the wave and JPEG readers need as
// much as the texts do. `where` is used just to say who asked when the file cannot be opened.
std::string ReadFile(const fs::path& path, const Where& where) {
    std::ifstream in(path, std::ios::binary);
    if (!in) where.Fail("cannot read " + path.string());
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// ---- Descriptions: words separated by blanks, "quoted words", '#' comment lines -------------

struct Statement {
    // One line of a description: word 0 is the keyword and the values count from 1. The accessors
    // below check presence and form when a value is read, so a missing or malformed value is
    // reported with the line it stands on.
    Where where;
    std::vector<std::string> words;
    // Since word 0 is the keyword, index i is also the number of values needed: asking for word 5
    // of a shorter line reports that it "needs 5 values". Naming words[0] relies on
    // ReadDescription dropping lines without words.
    const std::string& operator[](size_t i) const {
        if (i >= words.size()) where.Fail("\"" + words[0] + "\" needs " + std::to_string(i) + " values");
        return words[i];
    }
    int Int(size_t i) const {
        const std::string& w = (*this)[i];
        char* end = nullptr;
        long v = std::strtol(w.c_str(), &end, 10);
        // The whole word must be used up: "12px" leaves *end on the 'p' and fails. An empty quoted
        // word leaves end at the start and fails too, instead of passing as 0.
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
        // `end` stays null unless the word is seven characters beginning with '#', so the next
        // line catches both a wrong shape and a wrong digit. "#20406G" stops at the G and is
        // refused; "#204060" gives 0x204060, red in the high byte.
        unsigned long v = w.size() == 7 && w[0] == '#' ? std::strtoul(w.c_str() + 1, &end, 16) : 0;
        if (!end || *end) where.Fail("not a colour #RRGGBB: " + w);
        return static_cast<uint32_t>(v);
    }
};

// Splits a description into statements, keeping the real line numbers because blank and comment
// lines are counted even though they give no statement. For example, button 10 4 60 20 side
// #204060 "Zoom in" becomes eight words, the last of them Zoom in without its quotes.
std::vector<Statement> ReadDescription(const fs::path& path, const std::string& name) {
    std::string text = ReadFile(path, {name, 0});
    std::vector<Statement> out;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        Statement s{{name, number}, {}};
        size_t i = 0;
        while (i < line.size()) {
            // A carriage return counts as a blank, so files with CR LF line ends give the same
            // words as files with LF alone.
            if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
                ++i;
            } else if (line[i] == '#' && s.words.empty()) {
                break;  // a comment line; later words may start with '#' (colours)
            } else if (line[i] == '"') {
                size_t end = line.find('"', i + 1);
                if (end == std::string::npos) s.where.Fail("a quote is not closed");
                // A quoted word may be empty. It still takes its place in the list, so the values
                // after it keep their numbers; DrawScene uses this for a movie without a title.
                s.words.push_back(line.substr(i + 1, end - i - 1));
                i = end + 1;
            } else {
                // A quote is special only where a word begins. Inside an unquoted word it is an
                // ordinary character, and the word runs on to the next blank.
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
        // The set holds lower-case paths, so two names that differ only in case count as the same
        // file. The insertion comes before the write, which makes a second maker fail without
        // touching the first one's file.
        if (!made_.insert(Lower(relative)).second) where.Fail(relative + " is made twice");
        fs::path path = root_ / relative;
        fs::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        out << bytes;
        // Closing flushes the buffered bytes, so the test after it sees a failure to open, to
        // write and to flush alike. Testing before the close could miss an error that shows up at
        // the flush.
        out.close();
        if (!out) where.Fail("cannot write " + path.string());
    }
    // A file that another writer makes at Made(relative).
    void Reserve(const std::string& relative, const Where& where) {
        // The path is registered now although the file comes later, so Has answers yes in between.
        // The folder is made here because the later writer gets a plain file path.
        if (!made_.insert(Lower(relative)).second) where.Fail(relative + " is made twice");
        fs::create_directories((root_ / relative).parent_path());
    }
    void Folder(const std::string& relative) { fs::create_directories(root_ / relative); }
    // Answers from the paths registered in this run, not from the disk, and regardless of case. A
    // reserved movie counts as present before it has been encoded.
    bool Has(const std::string& relative) const { return made_.count(Lower(relative)) != 0; }
    fs::path Source(const std::string& relative) const { return sources_ / relative; }
    fs::path Made(const std::string& relative) const { return root_ / relative; }

    // These four maps pass facts from the makers to the checks. MakeRegionMaps fills the first for
    // Checker, MakeModules fills the next two for MakeStation and CheckInterior, and MakePictures
    // fills the last for CheckInterior.
    std::map<std::string, std::set<int>> regions;  // lower-case tree path → region ids
    std::map<std::string, std::vector<int>> ports;  // upper-case model base name → port codes
    std::map<std::string, std::vector<shapes::Vec>> outwards;  // the same ports' directions
    std::map<std::string, std::pair<int, int>> pictureSizes;  // lower-case tree path → width, height

private:
    fs::path sources_, root_;
    std::set<std::string> made_;
};

// ":MEDIA:SCREENS:OUT:OUT.PIC" → "MEDIA/SCREENS/OUT/OUT.PIC"; "" when it is not a media path.
std::string TreePath(const std::string& mediaPath) {
    // The empty string doubles as the answer for "not a media path", which Checker::Existing turns
    // into an error. No real tree path is empty, so the two cannot be confused.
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

// The drawing state for one picture: Run is called for each statement after the heading and paints
// straight onto the canvas, so later statements cover earlier ones. `head` and `tree` are
// references and must outlive the maker; MakePictures keeps its statement list unchanged while a
// maker exists.
struct PictureMaker {
    const Statement& head;
    Canvas canvas;
    int width, height;
    Tree& tree;

    // The frames a button or strip needs must lie inside the picture.
    void Needs(const Statement& s, int right, int bottom, const std::string& what) {
        // `right` and `bottom` are exclusive edges, so a value equal to the picture's width or
        // height still fits. The makers of multi-frame controls call this before they draw.
        if (right > width || bottom > height)
            s.where.Fail("the frames of " + what + " need " + std::to_string(right) + " x " + std::to_string(bottom) +
                         ", the picture is " + std::to_string(width) + " x " + std::to_string(height));
    }

    void Label(const Statement& s, int x, int y, int w, int h, uint32_t colour, const std::string& text) {
        // Letters take three fifths of the height, held between 8 and 22. For h = 20 the size is
        // 12 and the text starts (20 - 12) / 2 - 12 / 8 = 3 pixels down, slightly above the
        // middle; for h = 60 the size would be 36 and is cut to 22.
        int size = std::clamp(h * 3 / 5, 8, 22);
        if (!canvas.Text(x + w / 2, y + (h - size) / 2 - size / 8, size, true, colour, Latin1(text, s.where), Canvas::kCentre))
            s.where.Fail("the font Liberation Sans is missing");
    }

    // A bevelled face: light top and left edges, dark bottom and right.
    void Face(int x, int y, int w, int h, uint32_t fill, bool sunk) {
        canvas.Fill(x, y, w, h, fill);
        uint32_t light = Mix(fill, 0xFFFFFF, 0.5), dark = Mix(fill, 0x000000, 0.5);
        // Swapping the two edge colours is all that makes a face look pressed in: the dark edges
        // are then at the top and left.
        if (sunk) std::swap(light, dark);
        canvas.Fill(x, y, w, 1, light);
        canvas.Fill(x, y, 1, h, light);
        // The bottom and right edges are drawn last and so own the corners they share with the top
        // and left ones.
        canvas.Fill(x, y + h - 1, w, 1, dark);
        canvas.Fill(x + w - 1, y, 1, h, dark);
    }

    // Blends two 0xRRGGBB colours channel by channel: t = 0 gives a, t = 1 gives b. Black and
    // white at 0.5 give 127.5 per channel, rounded to 0x80. t must stay within 0 to 1, or a
    // channel could leave its eight bits and spill into its neighbour.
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
        // Both layouts can carry the "+disabled" suffix, which adds the third frame. The layout
        // was checked above, so a misspelt suffix has already been refused.
        int frames = layout.ends_with("+disabled") ? 3 : 2;
        // One of the two steps is zero, so a single loop serves both directions. A side layout
        // with x = 10, w = 60 and two frames steps by 61 and ends at 10 + 61 + 60 = 131, which is
        // the right edge that Needs tests.
        int dx = side ? w + 1 : 0, dy = stacked ? h + 1 : 0;
        Needs(s, x + (frames - 1) * dx + w, y + (frames - 1) * dy + h, "\"" + text + "\"");
        for (int f = 0; f < frames; ++f) {
            // Pressed is the colour moved 35% towards white and also drawn sunk; disabled is moved
            // 75% towards grey and gets dark letters instead of white ones.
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
        // The labels come as one word separated by '|'. An empty label between two bars keeps its
        // row, while a bar at the very end adds none, because getline finds nothing after it.
        for (std::string l; std::getline(in, l, '|');) labels.push_back(l);
        int n = static_cast<int>(labels.size());
        // Each row has two frames, so the last frame has index 2n - 1. Three rows of height 16 end
        // at y + 5 * 17 + 16 = y + 101; there is no gap after the last frame.
        Needs(s, x + w, y + (2 * n - 1) * (h + 1) + h, "the rows");
        for (int i = 0; i < n; ++i)
            for (int hot = 0; hot < 2; ++hot) {
                // Row i has its normal frame at index 2i and its highlighted one right below at 2i
                // + 1. With h = 16, row 1 starts at y + 34 and its highlight at y + 51.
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
        // Eleven frames with ten gaps between them: for a size of 16 that is 11 * 17 - 1 = 186
        // pixels.
        Needs(s, x + w, y + 11 * (size + 1) - 1, "the scroll bar");
        for (int f = 0; f < 11; ++f) {
            // The frame number splits into kind (0 up, 1 down, 2 track, 3 thumb) and state (0
            // normal, 1 pressed, 2 disabled). Frame 7 is kind 2, state 1, the pressed track. The
            // thumb has just frames 9 and 10, so its state is 0 or 1 and it has no disabled look.
            int top = y + f * (size + 1), kind = f / 3, state = f % 3;
            uint32_t fill = state == 1 ? Mix(colour, 0xFFFFFF, 0.35) : state == 2 && kind < 3 ? 0x505050 : colour;
            if (kind == 2) {
                canvas.Fill(x, top, w, size, Mix(fill, 0x000000, 0.6));
                canvas.Fill(x + w / 2, top, 1, size, Mix(fill, 0x000000, 0.3));
            } else if (kind == 3) {
                Face(x, top, w, size, state ? Mix(colour, 0xFFFFFF, 0.35) : colour, false);
            } else {
                Face(x, top, w, size, fill, state == 1);
                // The arrow grows from its tip, downwards from near the top for "up" and upwards
                // from near the bottom for "down", so one loop draws both.
                int cx = x + w / 2, tip = kind == 0 ? top + 3 : top + size - 4;
                for (int r = 0; r < size / 2 - 1; ++r) {
                    int row = kind == 0 ? tip + r : tip - r;
                    // The width goes up by two on every second row: 1, 1, 3, 3, 5, 5, 7 for a size
                    // of 16. It is always odd, which keeps the arrow symmetric about cx.
                    canvas.Fill(cx - r / 2, row, r / 2 * 2 + 1, 1, 0x000000);
                }
            }
        }
    }

    // The movie control bar's pieces, 16 high, at the x positions the bar cuts them from.
    void ControlBar(const Statement& s) {
        int x = s.Int(1), y = s.Int(2);
        uint32_t colour = s.Colour(3);
        // 218 is the end of the last piece, which starts at 168 and is 50 wide. Adding or moving a
        // piece means changing this bound as well.
        Needs(s, x + 218, y + 16, "the control bar");
        struct Piece { int at, width; char kind; bool pressed; };
        // Each entry gives the piece's offset from x, its width, which shape to draw and whether
        // it is the pressed version. The pieces lie one pixel apart, so an offset equals the
        // previous offset plus the previous width plus 1: 0 + 16 + 1 = 17, and 68 + 15 + 1 = 84.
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
                    // The face is inset by one pixel on every side, leaving a white border around
                    // it. Its own fill is never pure white, so the key colour does not punch holes
                    // in the middle of it.
                    Face(px + 1, y + 1, p.width - 2, 14, p.pressed ? 0xE0E000 : 0xC0C0C0, false);
                    break;
                default:
                    Face(px, y, p.width, 16, fill, p.pressed);
                    if (p.kind == 'p') {
                        // A triangle made of five columns, 10, 8, 6, 4 and 2 pixels high from left
                        // to right. Each starts one pixel lower than the last, so it points right
                        // and stays centred on y + 8.
                        for (int r = 0; r < 5; ++r) canvas.Fill(px + 5 + r, y + 3 + r, 1, 10 - 2 * r, 0x000000);
                    } else if (p.kind == 'z') {
                        canvas.Fill(px + 4, y + 4, 3, 8, 0x000000);
                        canvas.Fill(px + 9, y + 4, 3, 8, 0x000000);
                    } else {
                        int dir = p.kind == 'f' ? 1 : -1, cx = px + p.width / 2;
                        // The same four columns serve both directions: `dir` mirrors them about
                        // cx. For 'f' they run from cx - 2 rightwards with heights 8, 6, 4, 2, and
                        // the bar after them stands at cx + 3; for 'b' the bar stands at cx - 3.
                        for (int r = 0; r < 4; ++r) canvas.Fill(cx - dir * 2 + dir * r, y + 4 + r, 1, 8 - 2 * r, 0x000000);
                        canvas.Fill(cx + dir * 3, y + 4, 1, 8, 0x000000);
                    }
            }
        }
    }

    // Turns a statement into drawing calls by its keyword. Values are fetched as each branch needs
    // them, so a short line fails in the branch that misses the value. Texts are converted from
    // UTF-8 by Latin1 just before they are drawn.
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
            // The existence test runs first, so a missing file does not reach the JPEG reader. A
            // file that cannot be decoded is reported with the same message.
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

// Reads groups of statements, each a "picture" heading with path, width, height and background
// colour, followed by its drawing statements. The picture is written once its group ends.
void MakePictures(Tree& tree) {
    auto statements = ReadDescription(tree.Source("pictures.txt"), "media/pictures.txt");
    for (size_t i = 0; i < statements.size();) {
        const Statement& head = statements[i];
        if (head.words[0] != "picture") head.where.Fail("a picture starts with \"picture\", not " + head.words[0]);
        int w = head.Int(2), h = head.Int(3);
        // Checked before the canvas is created, so a mistyped size does not ask for a huge or
        // empty drawing surface.
        if (w < 1 || h < 1 || w > 2048 || h > 2048) head.where.Fail("a picture's size is 1 to 2048 pixels a side");
        PictureMaker maker{head, Canvas(w, h, head.Colour(4)), w, h, tree};
        if (!maker.canvas.Ok()) head.where.Fail("no drawing surface");
        // This loop moves i past the group, up to the next heading or the end, and that is why the
        // outer loop has no step of its own.
        for (++i; i < statements.size() && statements[i].words[0] != "picture"; ++i) maker.Run(statements[i]);
        // Recorded in lower case because CheckInterior looks pictures up by a lower-cased path, to
        // compare the size a script claims with the real one.
        tree.pictureSizes[Lower(head[1])] = {w, h};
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
        // Value 0 marks pixels outside every region, which is why region ids begin at 1 below. One
        // byte per pixel sets the upper limit of 255.
        std::vector<uint8_t> pixels(size_t(w) * h, 0);
        std::set<int> ids;
        // Shapes are painted in file order, so where two overlap the later one wins. One id may
        // appear on several lines, which together make up one region.
        for (++i; i < statements.size() && statements[i].words[0] != "map"; ++i) {
            const Statement& s = statements[i];
            int id = s.Int(1), x = s.Int(2), y = s.Int(3), rw = s.Int(4), rh = s.Int(5);
            if (id < 1 || id > 255) s.where.Fail("a region is numbered 1 to 255");
            bool disc = s.words[0] == "disc";
            if (!disc && s.words[0] != "rect") s.where.Fail("unknown keyword: " + s.words[0]);
            // The shape is clipped to the map, so one that sticks out over an edge is cut rather
            // than refused.
            for (int py = std::max(0, y); py < std::min(h, y + rh); ++py)
                for (int px = std::max(0, x); px < std::min(w, x + rw); ++px) {
                    // The pixel's centre is mapped into the shape's box, running from -1 to 1 each
                    // way, and the unit circle test makes the disc. In a 4 by 4 disc the corner
                    // pixels sit at ±0.75, and 0.5625 * 2 = 1.125 leaves them out; their
                    // neighbours give 0.5625 + 0.0625 = 0.625 and stay in.
                    double u = (px + 0.5 - x) / rw * 2 - 1, v = (py + 0.5 - y) / rh * 2 - 1;
                    if (!disc || u * u + v * v <= 1) pixels[size_t(py) * w + px] = static_cast<uint8_t>(id);
                }
            ids.insert(id);
        }
        // A std::set runs in ascending order, so comparing with a counter finds the first gap: for
        // ids 1, 2 and 4 the counter is 3 when 4 comes up.
        int expected = 1;
        for (int id : ids)
            if (id != expected++) head.where.Fail("regions are numbered from 1 without gaps");
        tree.regions[Lower(head[1])] = ids;
        tree.Write(head[1], WriteRegionBmp(w, h, pixels), head.where);
    }
}

// ---- Sounds -----------------------------------------------------------------------------------

constexpr double kPi = 3.14159265358979323846;

// Reads a 16-bit mono PCM wave file and returns its samples at `rate`. It walks the chunks for the
// format and the data, then resamples with straight lines between neighbouring samples.
std::vector<int16_t> ReadSourceWave(const fs::path& path, const Where& where, int rate) {
    std::string b = ReadFile(path, where);
    // Reads n bytes at `at` as a little-endian number by starting from the highest byte. The
    // caller must make sure that the bytes exist.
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
        // A chunk that claims to run past the end of the file ends the walk and its content is not
        // used. Should that be the data chunk, the check for empty samples below refuses the file.
        if (at + 8 + size > b.size()) break;
        if (!b.compare(at, 4, "fmt ")) {
            // Offsets within the format chunk, whose content starts at +8: format tag, where 1 is
            // PCM, then the channel count, the sample rate at +12 and the bits per sample at +22.
            if (le(at + 8, 2) != 1 || le(at + 10, 2) != 1 || le(at + 22, 2) != 16)
                where.Fail("the source must be 16-bit mono PCM: " + path.string());
            sourceRate = le(at + 12, 4);
        } else if (!b.compare(at, 4, "data")) {
            for (uint32_t k = 0; k + 1 < size; k += 2) samples.push_back(static_cast<int16_t>(le(at + 8 + k, 2)));
        }
        // RIFF chunks are padded to an even length and the padding byte is not part of the size.
        // Without `size & 1` the walk would misread every header after an odd chunk.
        at += 8 + size + (size & 1);
    }
    if (!sourceRate || samples.empty()) where.Fail("no samples in " + path.string());
    // The length scales with the ratio of the rates, in 64 bits so that the product cannot
    // overflow. 1000 samples at 44100 become 500 at 22050. The check above has ruled out a
    // division by zero.
    std::vector<int16_t> out(size_t(uint64_t(samples.size()) * rate / sourceRate));
    for (size_t k = 0; k < out.size(); ++k) {
        double t = double(k) * sourceRate / rate;
        size_t i = static_cast<size_t>(t);
        // Blends the two samples around time t. Going from 11025 to 22050, output 1 falls at t =
        // 0.5 and is the average of samples 0 and 1. Past the last sample there is no neighbour,
        // so its value is held.
        double f = t - double(i), a = samples[i], c = i + 1 < samples.size() ? samples[i + 1] : a;
        out[k] = static_cast<int16_t>(std::lround(a + (c - a) * f));
    }
    return out;
}

// Computes a sound from a statement laid out like a line of sounds.txt: kind in word 4, length in
// seconds in word 5 and, for "hum" and "chime", a frequency in word 6. The rate comes as an
// argument and not from the statement, which lets MakeMovies pass a statement it has put together
// itself.
std::vector<int16_t> Synthesise(const Statement& s, int rate) {
    const std::string& kind = s[4];
    double seconds = s.Real(5);
    if (seconds <= 0 || seconds > 30) s.where.Fail("a sound lasts up to 30 seconds");
    std::vector<int16_t> out(static_cast<size_t>(seconds * rate));
    for (size_t k = 0; k < out.size(); ++k) {
        double t = double(k) / rate, v = 0;
        // Fades in over 0.05 seconds and out over the last 0.3, so the sound starts and ends near
        // zero without a click. At t = 0.025 the factor is 0.5.
        double fade = std::min({1.0, t / 0.05, (seconds - t) / 0.3});
        if (kind == "hum") {
            double f = s.Real(6);
            // The third partial is tuned to 3.01 times the base instead of 3, so it drifts slowly
            // against the others, and its strength swells between 0.2 and 1 every two seconds. The
            // three partials add up to at most 0.87, halved below to about 0.44.
            v = 0.5 * std::sin(2 * kPi * f * t) + 0.25 * std::sin(2 * kPi * 2 * f * t + 0.4) +
                0.12 * std::sin(2 * kPi * 3.01 * f * t) * (0.6 + 0.4 * std::sin(2 * kPi * 0.5 * t));
            v *= 0.5;
        } else if (kind == "chime") {
            // A rising major arpeggio, each note decaying.
            const double notes[] = {1.0, 1.25, 1.5, 2.0};
            double f = s.Real(6);
            for (int n = 0; n < 4; ++n) {
                // The notes start at 0, 1/6, 2/6 and 3/6 of the length and keep ringing together.
                // With f = 440 they are 440, 550, 660 and 880 Hz. Four notes of 0.22 stay below 1
                // even if their peaks coincide.
                double start = n * seconds / 6;
                if (t >= start) v += 0.22 * std::exp(-(t - start) * 2.5) * std::sin(2 * kPi * f * notes[n] * (t - start));
            }
        } else if (kind == "silence") {
            v = 0;
        } else {
            s.where.Fail("unknown sound: " + kind);
        }
        // The clamp holds the value to ±1 before scaling, so the result stays within ±32000 and
        // fits 16 bits.
        out[k] = static_cast<int16_t>(std::lround(std::clamp(v * fade, -1.0, 1.0) * 32000));
    }
    return out;
}

void MakeSounds(Tree& tree) {
    for (const Statement& s : ReadDescription(tree.Source("sounds.txt"), "media/sounds.txt")) {
        if (s.words[0] != "sound") s.where.Fail("unknown keyword: " + s.words[0]);
        const std::string& format = s[2];
        // Any name that is neither pcm8 nor pcm16 lands on IMA here; the next line then refuses
        // names other than "ima", so this default is not used by mistake.
        WaveFormat f = format == "pcm8" ? WaveFormat::kPcm8 : format == "pcm16" ? WaveFormat::kPcm16 : WaveFormat::kImaAdpcm;
        if (format != "pcm8" && format != "pcm16" && format != "ima") s.where.Fail("unknown wave format: " + format);
        int rate = s.Int(3);
        std::vector<int16_t> samples;
        // With "file" word 5 is the name of a source file rather than a length, and the sound
        // keeps the recording's own duration. Any other kind goes to Synthesise, which also
        // rejects unknown ones.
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
    // Loads a JPEG from the sources folder or refuses. A file that exists but cannot be decoded is
    // reported as missing too.
    Image image;
    fs::path path = tree.Source("sources/" + name);
    if (!fs::exists(path) || !ReadJpeg(path.string(), image)) where.Fail("missing source: " + name);
    return image;
}

// One frame of a movie's scene at time t (seconds), of `seconds` in all.
Image DrawScene(const Statement& s, const Image& source, int w, int h, double t, double seconds) {
    // A frame depends on t and the arguments alone and nothing is carried over from the frame
    // before. The words from 9 on mean different things per scene: "earth" takes a title, "card" a
    // colour and a title, "site" a source picture and a title, and "logo" needs none.
    const std::string& scene = s[8];
    Canvas canvas(w, h, 0x000000);
    auto title = [&](const std::string& text, int y, int size) {
        if (!text.empty() && !canvas.Text(w / 2, y, size, true, 0xFFD040, Latin1(text, s.where), Canvas::kCentre))
            s.where.Fail("the font Liberation Sans is missing");
    };
    if (scene == "logo") {
        // The ring grows during the first 60% of the movie and then holds. For w = 320 its radius
        // goes from 20 to 20 + 130 = 150, ten pixels short of the side edges. The smaller, darker
        // ellipse drawn over it leaves a band 8 pixels wide.
        double k = std::min(1.0, t / (seconds * 0.6));
        int r = static_cast<int>(20 + k * (w / 2 - 30));
        canvas.Ellipse(w / 2 - r, h / 2 - r, 2 * r, 2 * r, 0x2A4D7A);
        canvas.Ellipse(w / 2 - r + 8, h / 2 - r + 8, 2 * r - 16, 2 * r - 16, 0x05070F);
        if (t > seconds * 0.4) title("KV3", h / 2 - 28, 48);
    } else if (scene == "earth") {
        // The map turning eastwards under a fixed view, a station crossing it on a sine track.
        canvas.Paste(source, 0, 0, w, h, static_cast<int>(t / seconds * source.width / 4));
        // The station moves once across the picture from left to right while the sine makes one
        // full turn, rising first and then sinking by a quarter of the height. Its speed therefore
        // depends on the movie's length.
        int sx = static_cast<int>(t / seconds * w), sy = static_cast<int>(h / 2 - std::sin(t / seconds * 2 * kPi) * h / 4);
        canvas.Ellipse(sx - 4, sy - 4, 8, 8, 0xFFD040);
        title(s[9], h - std::max(24, h / 8), std::max(12, h / 16));
    } else if (scene == "card") {
        // k swings once around 0.5 during the movie, so the body's width varies between 35% and
        // 50% of the picture and begins at 42.5%. The two side blocks are placed from bw and move
        // with it.
        double k = 0.5 + 0.5 * std::sin(t / seconds * 2 * kPi);
        int bw = static_cast<int>(w * (0.35 + 0.15 * k)), bh = h / 4;
        canvas.Fill((w - bw) / 2, (h - bh) / 2, bw, bh, s.Colour(9));
        canvas.Fill((w - bw) / 2 - bh / 3, (h - bh / 3) / 2, bh / 3, bh / 3, 0x808890);
        canvas.Fill((w + bw) / 2, (h - bh / 3) / 2, bh / 3, bh / 3, 0x808890);
        title(s[10], std::max(2, h / 20), std::max(8, h / 14));
    } else if (scene == "site") {
        // Closing in on the middle of the map.
        double zoom = 1 + t / seconds;
        // The zoom runs from 1 to 2, so towards the end the cut-out is half the source in each
        // direction. It shares the source's centre and is pasted over the full picture.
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
        // Registers the path without encoding anything. CheckScripts and CheckInterior merely ask
        // whether a movie's path is known, so this is enough for them.
        tree.Reserve(s[1], s.where);
    }
    return statements;
}

// Encodes the movies declared earlier, one by one. For each it settles container, codecs and
// sound, loads the source picture if the scene needs one, and gives the writer a function that
// draws a frame on request.
void MakeMovies(Tree& tree, const std::vector<Statement>& statements) {
    for (const Statement& s : statements) {
        MovieSpec spec;
        const std::string& path = s[1];
        // The path's extension decides the container, and anything but .avi is treated as a
        // QuickTime movie. The codec lists below depend on this choice.
        spec.container = Lower(fs::path(path).extension().string()) == ".avi" ? "avi" : "mov";
        spec.width = s.Int(2);
        spec.height = s.Int(3);
        spec.framesPerSecond = s.Int(4);
        double seconds = s.Real(5);
        // Rounded to whole frames with at least one, so a very short movie is not empty. 2.5
        // seconds at 15 frames per second is 37.5 and becomes 38.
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
            // Built with the word positions that Synthesise expects: "hum" at 4, the movie's
            // length at 5 and the frequency at 6. The length is handed on as text, so a movie with
            // sound is bound by the 30-second limit there. The "22050" is a filler for position 3;
            // the rate used is spec.sampleRate.
            Statement hum{s.where, {"sound", path, audio, "22050", "hum", s[5], "110"}};
            spec.samples = Synthesise(hum, spec.sampleRate);
        }
        Image source;
        if (s[8] == "earth") source = LoadSource(tree, "earth_1024.jpg", s.where);
        if (s[8] == "site") source = LoadSource(tree, s[9], s.where);
        // The function captures the statement, the source picture, `spec` and `seconds` by
        // reference. They live until this pass of the loop ends, so it must not be kept or called
        // after that. Frame f is drawn for time f / framesPerSecond: frame 30 at 15 per second is
        // t = 2.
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
    // The text comes in as a whole, so lines are counted on the way and an unsupported character
    // is reported where it stands, not at the start of the file.
    int line = where.line;
    for (size_t i = 0; i < in.size();) {
        auto c = static_cast<uint8_t>(in[i]);
        if (c == '\n') ++line;
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        // The lead byte tells how many more bytes belong to the character: 1, 2 or 3. A byte from
        // 0x80 to 0xBF cannot start one and is marked with -1, to be refused below.
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
        uint32_t code = c & (0x3F >> extra);
        // Each following byte adds six bits. E2 80 A2 starts with 2, becomes 0x80 and then 0x2022,
        // the bullet, which the table turns into 0xA5. The bound on in.size() keeps a character
        // cut off at the end from reading past the string.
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
    // Directory iteration has no fixed order. Sorting makes runs repeatable and lets the same
    // error be reported first each time.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        std::string relative = fs::relative(file, top).generic_string();
        Where where{"media/tree/" + relative, 1};
        std::string text = ReadFile(file, where), ext = Lower(file.extension().string());
        if (ext == ".lst" || ext == ".scr" || ext == ".txt" || ext == ".vr") {
            // The conversion comes before the line ends are replaced because MacRoman counts lines
            // by '\n'.
            text = MacRoman(text, where);
            std::replace(text.begin(), text.end(), '\n', '\r');
        }
        // Goes through Tree::Write like the generated files, so a text that sits at the path of a
        // picture, map or sound made before it is refused as made twice.
        tree.Write(relative, text, where);
    }
}

// ---- Module shapes --------------------------------------------------------------------------------

void MakeModules(Tree& tree) {
    // Each file in the modules folder can describe several models. A "model" line opens one, and
    // the lines after it add bodies and ports until the next "model" or the end of the file.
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
        // Writes the model collected so far and clears it for the next. It runs at each "model"
        // line and once after the last statement; the first call finds no path yet and does
        // nothing. `at` still points at the finished model's heading here, so errors name that
        // line.
        auto finish = [&]() {
            if (path.empty()) return;
            std::string text, error;
            if (!shapes::WriteModule(module, text, error)) at.Fail(error);
            tree.Write("MEDIA/SCRIPTS/" + path, text, at);
            std::vector<int> codes;
            std::vector<shapes::Vec> outwards;
            // The order of the port lines sets the port numbers, so inserting a port in the middle
            // renumbers those after it. The station description counts them from 0 and the NODE
            // rows of the VR scripts from 1.
            for (const shapes::Port& p : module.ports) {
                codes.push_back(p.code);
                outwards.push_back(p.outward);
            }
            // The key is the file name without folder and extension, in upper case. A station
            // description must spell a model exactly so, while CheckInterior converts its name
            // before looking it up.
            std::string base = fs::path(path).stem().string();
            for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            tree.ports.emplace(base, codes);
            tree.outwards.emplace(base, outwards);
            module = {};
        };
        // A colour stays in force for the bodies that follow until another "colour" line, even
        // across a new "model" line in the same file.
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
                // For a block this is the distance of its farthest corner: size 2, 2, 2 at (1, 0,
                // 0) gives hypot(2, 1, 1) = 2.45 and fits, at (2, 0, 0) it gives 3.32 and does
                // not. A cylinder runs along Y from at.y for size.x and has radius size.y. The
                // small allowance lets a body that reaches exactly 3 pass despite rounding.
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
    // If either code carries the offset, the signs must differ. 2030 and -2040 become 1030 and
    // -1040 and may fit; 2030 and 1040 have a positive product and do not.
    if ((fa || fb) && int64_t{na} * nb >= 0) return false;
    // The low five bits are ignored, so codes fit when they are in the same group of 32. 1030 and
    // 1050 are 6 and 26 above 1024, both in group 0, and fit; 1060 is 36 above, in group 1, and
    // does not fit 1030.
    return (((std::abs(na) - 1024) ^ (std::abs(nb) - 1024)) & ~31) == 0;
}

// One module of the station. parentPort is the port used on the parent and `port` the one used on
// this module, both as indexes from 0. Children are indexes into the module list, which remain
// valid when the vector grows.
struct StationModule {
    std::string name, model;
    int state = 0;
    int parentPort = 0, port = 0;
    std::vector<size_t> children;  // in the order docked
};

// Collects the station file as a stream of 32-bit little-endian numbers. The value 10 becomes the
// bytes 0A 00 00 00.
class StationBytes {
public:
    void Int(int32_t v) {
        for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<char>(static_cast<uint32_t>(v) >> (8 * k)));
    }
    void String(const std::string& s) {
        // Each character takes a full number of its own and a zero number ends the text, so "AB"
        // fills 12 bytes. The signed cast fixes how characters above 0x7F are widened, whatever
        // the platform's char is.
        for (char c : s) Int(static_cast<signed char>(c));
        Int(0);
    }
    void Identity() {
        for (int i = 0; i < 16; ++i) {
            // The indexes 0, 5, 10 and 15 are the diagonal of a 4 by 4 matrix. The float's bits
            // are copied into an integer so that Int can write them in the same byte order as the
            // rest.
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
    // A module without children writes nothing at all, not even an empty pair of markers.
    // Otherwise each child's record is followed at once by its own children, so the nesting of the
    // markers mirrors the docking. With A and then B docked to a module, B and everything on it
    // come first.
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

// Reads the default station, a root and then modules docked to ones already named, checks every
// docking and writes the result. A parent must appear before its children, so the structure cannot
// contain a loop.
void MakeStation(Tree& tree) {
    std::vector<StationModule> modules;
    std::map<std::string, size_t> byName;
    std::map<std::string, std::set<int>> used;  // ports taken, by module name
    for (const Statement& s : ReadDescription(tree.Source("stations/NEW_STATION.txt"), "media/stations/NEW_STATION.txt")) {
        const std::string& op = s.words[0];
        bool root = op == "root";
        if (!root && op != "dock") s.where.Fail("unknown keyword: " + op);
        // One comparison covers both errors: a root when modules exist already, and a docking line
        // when there is none yet.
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
            // Each port takes one docking. The next line also marks the port by which the new
            // module hangs on its parent, so nothing can be docked to that one later.
            if (!used[s[3]].insert(m.parentPort).second) s.where.Fail("port " + s[4] + " of " + s[3] + " is taken");
            used[m.name].insert(m.port);
            if (!PortsFit(parentCodes[size_t(m.parentPort)], codes->second[size_t(m.port)]))
                s.where.Fail("the ports do not fit: " + std::to_string(parentCodes[size_t(m.parentPort)]) + " and " +
                             std::to_string(codes->second[size_t(m.port)]));
            // The new module is appended a few lines below, so the current size is the index it
            // will get. The parent is reached by index for the same reason.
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
    // Closes the root's level. A root with children is thus followed by two end markers: the one
    // WriteChildren wrote and this one.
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
    // A row that is returned has at least one field, possibly an empty one, so callers may read
    // fields[0] without a test. Skipped lines still count, which keeps the reported line numbers
    // true to the text.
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
                // An empty field is kept as an empty string, so the columns after it do not shift:
                // two tabs in a row give a blank column between their neighbours.
                row.fields.push_back(a == std::string::npos ? "" : f.substr(a, b - a + 1));
            }
            rows.push_back(row);
        }
        ++line;
        at = end + 1;
    }
    return rows;
}

// Follows the scripts from list to list and checks that the files they name were made or reserved.
// It relies on the Tree being complete up to that point, texts copied and movies declared.
class Checker {
public:
    explicit Checker(Tree& tree) : tree_(tree) {}

    // The kind decides which keywords a script may use: a screen's list, the item and launch-site
    // scripts it names, the list of alerts and a single alert.
    enum Kind { kScreen, kItem, kSite, kAlerts, kAlert };

    // Reads the script as it was written to the tree and checks it row by row, calling itself for
    // scripts that the rows name. `from` is where this script was mentioned, so a missing script
    // is reported at the row that asked for it.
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
                // The value is not used here. Calling field just makes sure that the row is long
                // enough, and the same goes for the other bare calls below.
                field(5);
            } else if ((kind == kItem && (key == "MOOV" || key == "PICT" || key == "TEXT" || key == "PTEXT")) ||
                       (kind == kSite && (key == "TEXT" || key == "PICT")) ||
                       (kind == kAlert && (key == "BACK" || key == "PANEL"))) {
                Existing(field(1), where);
            } else if (kind == kSite && key == "MASK") {
                mask = Lower(Existing(field(1), where));
                maskAt = where;
            } else if (kind == kSite && key == "HOT") {
                // Text that is not a number becomes 0, which no region has, so such a row cannot
                // stand in for a region's HOT row.
                hot.insert(std::atoi(field(1).c_str()));
                Existing(field(3), where);
                field(7);
            } else if (kind == kAlert && (key == "PICT" || key == "OKAY" || key == "CANSEL")) {
                field(6);
            } else {
                where.Fail("unknown keyword: " + key);
            }
        }
        // Done after the loop because the HOT rows may come before or after the MASK row. Each
        // region of the map needs a HOT row; with regions 1 to 3 and rows for 1 and 3, region 2 is
        // reported at the MASK row.
        if (!mask.empty()) {
            auto regions = tree_.regions.find(mask);
            if (regions == tree_.regions.end()) maskAt.Fail("not a region map: " + mask);
            for (int id : regions->second)
                if (!hot.count(id)) maskAt.Fail("region " + std::to_string(id) + " has no HOT row");
        }
    }

    // Converts a media path and insists that the tree has it. The returned path keeps the script's
    // spelling, so callers lower-case it before using it as a key.
    std::string Existing(const std::string& mediaPath, const Where& where) {
        std::string path = TreePath(mediaPath);
        if (path.empty()) where.Fail("not a media path: " + mediaPath);
        if (!tree_.Has(path)) where.Fail("missing file: " + mediaPath);
        return path;
    }

private:
    Tree& tree_;
};

// Starts from the fixed lists that lead to the other scripts, then checks the module catalogue. It
// needs the pictures, region maps, sounds, texts, model files and movie paths to be registered
// first.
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
    // The catalogue gives a module two rows, and the file names are in the second, so the loop
    // visits rows 1, 3, 5 and so on. Columns 1 and 2 may be absent or empty; a name that is given
    // must exist.
    for (size_t k = 1; k < rows.size(); k += 2) {
        where.line = rows[k].line;
        for (size_t column : {1, 2})
            if (column < rows[k].fields.size() && !rows[k].fields[column].empty() &&
                !tree.Has("MEDIA/SCRIPTS/" + rows[k].fields[column]))
                where.Fail("missing file: " + rows[k].fields[column]);
    }
}

// ---- Scenes: the module interiors, the mission room and the Earth ------------------------------

constexpr double kDegree = kPi / 180;
constexpr int kPanoramaWidth = 2048, kPanoramaHeight = 1024, kFaceSize = 512;
constexpr int kMapWidth = 360, kMapHeight = 180;
constexpr double kStartZoom = 400.0 / 640;  // the view's first focal length over the window's width

uint32_t Mix(uint32_t a, uint32_t b, double t) { return PictureMaker::Mix(a, b, t); }

// A module's frame in a panorama's: its +Y axis at yaw 0, -X at yaw 90 degrees, +Z straight up.
Direction FromModule(const shapes::Vec& v) {
    // The vector need not have unit length, but it must not be zero, since it is divided by its
    // length. (0, 2, 0) becomes (1, 0, 0), yaw 0; (-1, 0, 0) becomes (0, 1, 0), yaw 90 degrees.
    double n = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.y / n, -v.x / n, v.z / n};
}
double YawOf(const Direction& d) { return std::atan2(d.y, d.x); }
double PitchOf(const Direction& d) { return std::atan2(d.z, std::hypot(d.x, d.y)); }

// Something on a panorama's walls that a hotspot covers: a round hatch, or a rectangle of
// half-angles wide and high about its centre seen straight on.
struct Feature {
    enum Style { kHatch, kScreen, kConsole, kWindow } style;
    int hotspot;
    Direction centre;
    double halfWidth, halfHeight;  // radians; a hatch's radius is halfWidth
    std::string label;

    // Where `d` falls on the feature, in the tangent angles (u to the right, v up), when it does.
    bool Covers(const Direction& d, double& u, double& v) const {
        // `right` is taken from the yaw alone and is level, so it exists even for a feature
        // straight overhead, where a cross product with the vertical would vanish. `up` is then
        // right times centre, which completes the frame.
        Direction right = Towards(YawOf(centre) - kPi / 2, 0);
        Direction up{right.y * centre.z - right.z * centre.y, right.z * centre.x - right.x * centre.z,
                     right.x * centre.y - right.y * centre.x};
        double n = d.x * centre.x + d.y * centre.y + d.z * centre.z;
        // Directions at a right angle to the centre or behind it are rejected before the division;
        // otherwise a point behind the eye would fall on the feature as a mirror image.
        if (n <= 0) return false;
        u = std::atan((d.x * right.x + d.y * right.y + d.z * right.z) / n);
        v = std::atan((d.x * up.x + d.y * up.y + d.z * up.z) / n);
        // A hatch is tested by the true angle from its centre and comes out round, while the
        // others are tested by u and v and come out rectangular. u and v are set in both cases
        // because FeaturePixel needs them.
        if (style == kHatch) return AngleBetween(d, centre) < halfWidth;
        return std::fabs(u) < halfWidth && std::fabs(v) < halfHeight;
    }
};

// The first feature that covers the direction wins. DrawPanorama walks the list in the same order,
// so the clickable area matches what is seen. 0 means no hotspot, which is why the numbers start
// at 1.
int FeatureAt(const std::vector<Feature>& features, const Direction& d) {
    double u, v;
    for (const Feature& f : features)
        if (f.Covers(d, u, v)) return f.hotspot;
    return 0;
}

// The inside of a module: a cylinder of radius 1 along yaw 0, closed by end walls.
uint32_t ModuleWall(const Direction& d, uint32_t wall) {
    const double length = 1.6;
    // t stretches the direction until it meets the cylinder of radius 1. Looking straight along
    // the axis it never would, so a huge value stands in and the end wall test below takes over.
    double around = std::hypot(d.y, d.z), t = around > 1e-9 ? 1 / around : 1e9;
    // Beyond 1.6 along the axis the ray meets an end wall first. For a direction in proportion 2 :
    // 1 : 0 the cylinder would be hit at x = 2, so t is recomputed for x = 1.6 and the ray meets
    // the end wall 0.8 from its middle.
    if (std::fabs(d.x) * t > length) {
        t = length / std::fabs(d.x);
        double r = std::hypot(d.y * t, d.z * t);
        uint32_t c = Mix(wall, 0x000000, 0.35);
        return std::fmod(r, 0.3) < 0.025 ? Mix(c, 0x000000, 0.35) : c;
    }
    double x = d.x * t, theta = std::atan2(d.z, d.y);
    uint32_t c = wall;
    // theta is 0 at +y and a quarter turn at the top. The quarter around the bottom becomes a
    // darker floor, and a narrow strip about the top a light.
    if (theta < -kPi / 4 && theta > -3 * kPi / 4) c = Mix(wall, 0x303030, 0.45);
    else if (std::fabs(theta - kPi / 2) < 0.16) c = Mix(wall, 0xFFFFF0, 0.7);
    // Adding a full turn keeps the argument of fmod positive, as a negative one would give a
    // negative remainder and darken whole sections. The lines lie 45 degrees apart; the + 4.0 in
    // the next line does the same for x.
    if (std::fmod(theta + 2 * kPi + kPi / 8, kPi / 4) < 0.025) c = Mix(c, 0x000000, 0.35);
    if (std::fmod(x + 4.0, 0.4) < 0.025) c = Mix(c, 0x000000, 0.3);
    // Shades from none at the top to 18% at the bottom, as if lit from above.
    return Mix(c, 0x000000, 0.18 * (1 - std::sin(theta)) / 2);
}

// The mission room: a round room of radius 1 between a floor and a ceiling.
uint32_t RoomWall(const Direction& d) {
    const double low = -0.55, high = 0.7;
    double around = std::hypot(d.x, d.y), t = around > 1e-9 ? 1 / around : 1e9;
    double z = d.z * t;
    // The wall is followed up to 0.7 and down to -0.55, about 35 degrees above and 29 below the
    // horizon. Beyond that, t is recomputed so that the ray ends on the ceiling or the floor. d.z
    // cannot be zero here, because z would then be zero as well.
    if (z < low || z > high) {
        t = (z < low ? low : high) / d.z;
        double r = std::hypot(d.x * t, d.y * t);
        if (z > high) return r > 0.42 && r < 0.5 ? 0xE8ECF0 : 0x3A4250;
        return std::fmod(r, 0.2) < 0.012 ? 0x404854 : 0x2A2E36;
    }
    uint32_t c = z > 0.35 && z < 0.4 ? 0x4A6A8A : 0x26364A;
    double azimuth = std::atan2(d.y, d.x) + 2 * kPi;
    // A seam every 15 degrees makes 24 around the room. The full turn added to the azimuth keeps
    // the remainder from going negative.
    return std::fmod(azimuth, 15 * kDegree) < 0.012 ? Mix(c, 0x000000, 0.4) : c;
}

uint32_t FeaturePixel(const Feature& f, double u, double v, const Direction& d, const Image& earth) {
    switch (f.style) {
        case Feature::kHatch: {
            double a = AngleBetween(d, f.centre), r = f.halfWidth;
            // Diagonal warning stripes 2.2 degrees wide fill the outer ring. For a hatch of 20
            // degrees the ring starts at 16.4 degrees, a grey rim lies inside it from 15.2, and a
            // porthole fills the inner 5.6.
            if (a > r * 0.82) return static_cast<int>(std::floor((u - v) / (2.2 * kDegree))) % 2 ? 0x101010 : 0xE8C020;
            if (a > r * 0.76) return 0x50565C;
            if (a < r * 0.28) return a > r * 0.24 ? 0x50565C : 0x10203A;
            return std::fabs(u) < r * 0.05 || std::fabs(v) < r * 0.05 ? 0x707880 : 0x9AA2AA;
        }
        case Feature::kScreen:
            if (std::fabs(u) > f.halfWidth - 0.9 * kDegree || std::fabs(v) > f.halfHeight - 0.9 * kDegree) return 0xC8CCD0;
            return Mix(0x0E2A4A, 0x2A5A8A, (v / f.halfHeight + 1) / 2);
        case Feature::kConsole: {
            // The lower half of a console is its desk, the upper half a framed display. Returning
            // here means that v is not negative in the lines below, so the display's gradient runs
            // from 0 to 1.
            if (v < 0) return std::fmod(-v, 4 * kDegree) < 0.4 * kDegree ? 0x383E46 : 0x5A626C;  // the desk
            if (std::fabs(u) > f.halfWidth - 1.2 * kDegree || v > f.halfHeight - 1.2 * kDegree || v < 1.2 * kDegree) return 0x8A929C;
            return Mix(0x0A1A30, 0x1A3A60, v / f.halfHeight);
        }
        case Feature::kWindow: {
            if (std::fabs(u) > f.halfWidth - 1.2 * kDegree || std::fabs(v) > f.halfHeight - 1.2 * kDegree) return 0x8A929C;
            // The Earth below, seen from orbit over the Atlantic.
            double column = (0.42 + u / f.halfWidth * 0.06) * earth.width, row = (0.38 - v / f.halfHeight * 0.06) * earth.height;
            // The window shows 12% of the map's width and height around one point. Rows count
            // downwards while v counts upwards, hence the minus sign above. The clamps keep the
            // index inside the picture.
            return earth.pixels[size_t(std::clamp(int(row), 0, earth.height - 1)) * earth.width +
                                size_t(std::clamp(int(column), 0, earth.width - 1))];
        }
    }
    return 0;
}

// The panorama picture: the walls, the features over them and the features' labels.
Image DrawPanorama(const std::vector<Feature>& features, const std::function<uint32_t(const Direction&)>& wall,
                   const Image& earth, const Where& where) {
    Image base{kPanoramaWidth, kPanoramaHeight, std::vector<uint32_t>(size_t(kPanoramaWidth) * kPanoramaHeight)};
    for (int row = 0; row < kPanoramaHeight; ++row)
        for (int column = 0; column < kPanoramaWidth; ++column) {
            // The half adds up to the pixel's centre, so the picture is sampled evenly from edge
            // to edge.
            Direction d = PanoramaDirection(column + 0.5, row + 0.5, kPanoramaWidth, kPanoramaHeight);
            uint32_t c = 0;
            bool covered = false;
            double u, v;
            // The first covering feature paints the pixel, in the order FeatureAt uses. Changing
            // one of the two orders would separate the picture from its hotspots where features
            // overlap.
            for (const Feature& f : features)
                if (f.Covers(d, u, v)) {
                    c = FeaturePixel(f, u, v, d, earth);
                    covered = true;
                    break;
                }
            base.pixels[size_t(row) * kPanoramaWidth + column] = covered ? c : wall(d);
        }
    Canvas canvas(kPanoramaWidth, kPanoramaHeight, 0);
    if (!canvas.Ok()) where.Fail("no drawing surface");
    canvas.Paste(base, 0, 0, kPanoramaWidth, kPanoramaHeight);
    for (const Feature& f : features) {
        if (f.label.empty()) continue;
        double yaw = YawOf(f.centre), pitch = PitchOf(f.centre);
        int size = 18;
        uint32_t colour = 0xFFFFFF;
        if (f.style == Feature::kHatch) {
            if (std::fabs(pitch) > 60 * kDegree) continue;  // a label by the pole would be smeared
            // The label goes below the hatch by 3.5 degrees more than its radius, so a hatch of 20
            // degrees at pitch 0 has its label at -23.5. It is dark there because it stands on the
            // wall.
            pitch -= f.halfWidth + 3.5 * kDegree;
            colour = 0x202020;
            size = 28;
        } else if (f.style == Feature::kConsole) {
            pitch -= f.halfHeight / 2;
            size = 22;
        }
        int x = static_cast<int>(std::lround(PanoramaColumn(yaw, kPanoramaWidth)));
        // The row is the middle of the label, so half the letter height is taken off to get the
        // top that Text is given.
        int y = static_cast<int>(std::lround(PanoramaRow(pitch, kPanoramaHeight))) - size / 2;
        for (int shift : {0, -kPanoramaWidth, kPanoramaWidth})  // the seam behind the eye
            if (!canvas.Text(x + shift, y, size, true, colour, Latin1(f.label, where), Canvas::kCentre))
                where.Fail("the font Liberation Sans is missing");
    }
    return canvas.Take();
}

scenewriter::Model PanoramaModel(const std::vector<Feature>& features, const std::function<uint32_t(const Direction&)>& wall,
                                 const Image& earth, const Where& where) {
    // The picture and the hotspot map are made from the same feature list, which keeps them in
    // step. The map has one cell per degree, 360 by 180, far coarser than the 2048 by 1024
    // picture.
    scenewriter::Model model;
    AddPanoramaCube(DrawPanorama(features, wall, earth, where), kFaceSize, model);
    model.hasHotspots = true;
    model.hotspots = HotspotMap(kMapWidth, kMapHeight, [&](const Direction& d) { return FeatureAt(features, d); });
    return model;
}

// The stored view that looks straight at a direction. Without a zoom of its own it uses the start
// zoom of 400 / 640 = 0.625.
scenewriter::View Facing(const Direction& d, double zoom = kStartZoom) { return {1, YawOf(d), PitchOf(d), zoom}; }

// Columns of a pop-up: a rectangle inside the window and smaller than it each way; or, given
// `inside`, within a background of that size.
void CheckPlace(const ListRow& row, size_t first, const Where& where, std::pair<int, int> inside = {640, 480}) {
    // The four columns from `first` on are left, top, width and height. A row at 600 with a width
    // of 50 ends at 650 and is refused in the 640 window.
    int v[4];
    for (int k = 0; k < 4; ++k) {
        if (first + k >= row.fields.size()) where.Fail("\"" + row.fields[1] + "\" needs column " + std::to_string(first + k));
        char* end = nullptr;
        v[k] = static_cast<int>(std::strtol(row.fields[first + k].c_str(), &end, 10));
        // An empty column needs its own test: strtol leaves `end` on the terminator there, just as
        // after a good number.
        if (*end || row.fields[first + k].empty()) where.Fail("not a whole number: " + row.fields[first + k]);
    }
    // Within the window a pop-up must be smaller than the window each way, while inside a
    // background it may fill it completely. A full-window background cannot occur, since its own
    // check has refused it.
    bool window = inside == std::pair{640, 480};
    if (v[0] < 0 || v[1] < 0 || v[2] < 1 || v[3] < 1 || v[0] + v[2] > inside.first || v[1] + v[3] > inside.second ||
        (window && (v[2] == 640 || v[3] == 480)))
        where.Fail("the pop-up does not fit inside " + std::to_string(inside.first) + " x " + std::to_string(inside.second));
}

struct Interior {
    uint32_t wall = 0;
    std::vector<Feature> spots;
    Where where;
};

std::map<std::string, Interior> ReadInteriors(Tree& tree) {
    std::map<std::string, Interior> out;
    // Points into the map. Elements of a std::map stay where they are when others are added, so
    // the pointer remains good until the next "interior" line replaces it.
    Interior* current = nullptr;
    for (const Statement& s : ReadDescription(tree.Source("interiors.txt"), "media/interiors.txt")) {
        const std::string& op = s.words[0];
        if (op == "interior") {
            current = &out[s[1]];
            current->wall = s.Colour(2);
            current->where = s.where;
        } else if (op == "spot" && current) {
            int id = s.Int(1);
            if (id < 1 || id > 254) s.where.Fail("a hotspot is numbered 1 to 254");
            // A spot is drawn as a screen 32 degrees wide and 16 high around the given yaw and
            // pitch. Its label is word 4, so one of several words must be quoted.
            current->spots.push_back({Feature::kScreen, id, Towards(s.Real(2) * kDegree, s.Real(3) * kDegree),
                                      16 * kDegree, 8 * kDegree, s[4]});
        } else {
            s.where.Fail(current ? "unknown keyword: " + op : "a spot belongs to an interior");
        }
    }
    return out;
}

// One module's walk-through as its VR script and the module give it, the script checked against
// both and the tree: a hatch with a NODE hotspot per port the script names, the interior's spots,
// stored view 0 facing the first spot and view p facing port p.
struct InteriorScene {
    std::string path;
    Where where;
    uint32_t wall;
    std::vector<Feature> features;
    std::vector<scenewriter::View> views;
};

// Checks one module's VR script against the tree, its model's ports and its interior, and returns
// what is needed to draw the scene. Nothing is drawn or written here, so MakeScenes can run it for
// the whole catalogue before the slow part.
InteriorScene CheckInterior(Tree& tree, Checker& check, const std::string& code, const std::string& model,
                            const std::string& scene, const std::string& script, const Interior& interior) {
    std::string scriptPath = "MEDIA/VRMODELS/" + script;
    Where where{"media/tree/" + scriptPath, 0};
    if (!tree.Has(scriptPath)) interior.where.Fail("missing VR script: " + scriptPath);
    std::string base = fs::path(model).stem().string();
    for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The lookup adds an empty entry for an unknown model, and the next line refuses it. Below
    // this point there is at least one port, which makes outwards[0] valid.
    const std::vector<shapes::Vec>& outwards = tree.outwards[base];
    if (outwards.empty()) where.Fail("no module model " + model);
    std::vector<Feature> features;
    // The hotspots that have a row. It serves to refuse a second row for the same one and, after
    // the loop, to find spots that no row handles.
    std::set<int> acting;
    bool sound = false;
    for (const ListRow& row : ReadList(ReadFile(tree.Made(scriptPath), where))) {
        where.line = row.line;
        auto field = [&](size_t i) -> const std::string& {
            if (i >= row.fields.size()) where.Fail("\"" + row.fields[0] + "\" needs column " + std::to_string(i));
            return row.fields[i];
        };
        if (row.fields[0] == "SND") {
            check.Existing(field(1), where);
            sound = true;
            continue;
        }
        char* end = nullptr;
        long id = std::strtol(row.fields[0].c_str(), &end, 10);
        if (*end || id < 1 || id > 254) where.Fail("a row starts with SND or a hotspot of 1 to 254: " + row.fields[0]);
        const std::string& key = field(1);
        if (!acting.insert(static_cast<int>(id)).second) where.Fail("hotspot " + row.fields[0] + " has a second row");
        auto background = [&](size_t column) {
            // Checks a picture column and the four place columns after it. The width and height
            // given there must equal the picture's real size, recorded by MakePictures. The size
            // is returned so that something placed on the background can be checked against it.
            std::string path = Lower(check.Existing(field(column), where));
            auto size = tree.pictureSizes.find(path);
            if (size == tree.pictureSizes.end()) where.Fail("not a picture: " + field(column));
            CheckPlace(row, column + 1, where);
            if (std::atoi(field(column + 3).c_str()) != size->second.first || std::atoi(field(column + 4).c_str()) != size->second.second)
                where.Fail("the picture is " + std::to_string(size->second.first) + " x " + std::to_string(size->second.second));
            return size->second;
        };
        auto media = [&](size_t column, const char* extension) {
            std::string path = check.Existing(field(column), where);
            if (Lower(fs::path(path).extension().string()) != extension) where.Fail("not a " + std::string(extension) + " file: " + field(column));
        };
        if (key == "NODE") {
            // Ports count from 1 in the scripts, and 0 is taken as the first port too: 0 and 1
            // give index 0, 2 gives index 1. With two ports, 3 gives index 2 and is refused.
            long port = std::strtol(field(2).c_str(), &end, 10);
            if (*end || port < 0 || static_cast<size_t>(std::max(port - 1, 0L)) >= outwards.size())
                where.Fail(code + " has no port " + field(2));
            features.push_back({Feature::kHatch, static_cast<int>(id), FromModule(outwards[size_t(std::max(port - 1, 0L))]),
                                20 * kDegree, 20 * kDegree, "Port " + std::to_string(std::max(port, 1L))});
            // A NODE row brings its own hatch as its feature. The other keywords go on to the
            // lookup below, where the interior must have a spot for the hotspot.
            continue;
        }
        if (key == "PICT") {
            background(2);
        } else if (key == "MOOV") {
            media(2, ".mov");
            CheckPlace(row, 3, where);
            field(7);
        } else if (key == "MVBKGR" || key == "AVBKGR" || key == "TXBKGR") {
            // The picture is in column 2 with its place in 3 to 6, the medium in 7 with its place
            // in 8 to 11. The medium's place is checked against the picture and not the window, so
            // it cannot stick out of its background.
            auto size = background(2);
            media(7, key == "MVBKGR" ? ".mov" : key == "AVBKGR" ? ".avi" : ".txt");
            CheckPlace(row, 8, where, size);
            if (key != "TXBKGR") field(12);
        } else if (key == "GOSCR") {
            std::strtol(field(2).c_str(), &end, 10);
            if (*end || field(2).empty()) where.Fail("not a screen id: " + field(2));
            if (field(3).empty()) where.Fail("a GOSCR row needs its tooltip");
        } else {
            where.Fail("unknown keyword: " + key);
        }
        auto spot = std::find_if(interior.spots.begin(), interior.spots.end(), [&](const Feature& f) { return f.hotspot == id; });
        if (spot == interior.spots.end()) where.Fail("hotspot " + row.fields[0] + " has no spot in media/interiors.txt");
    }
    if (!sound) where.Fail("the script has no SND row");
    for (const Feature& spot : interior.spots) {
        if (!acting.count(spot.hotspot)) interior.where.Fail("spot " + std::to_string(spot.hotspot) + " has no row in " + scriptPath);
        // Compares the distance between the centres with the hatch's radius plus the spot's half
        // diagonal: 20 + hypot(16, 8) is about 37.9 degrees. This is on the cautious side, since a
        // spot beside a hatch does not reach it with a corner.
        for (const Feature& hatch : features)
            if (AngleBetween(spot.centre, hatch.centre) < hatch.halfWidth + std::hypot(spot.halfWidth, spot.halfHeight))
                interior.where.Fail("spot " + std::to_string(spot.hotspot) + " lies over the hatch of hotspot " + std::to_string(hatch.hotspot));
        features.push_back(spot);
    }
    InteriorScene out{"MEDIA/VRMODELS/" + scene, interior.where, interior.wall, features, {}};
    // View 0 faces the first port when the interior has no spots. The views for the ports follow
    // in port order, so view p belongs to port p and a module with two ports gets three views.
    out.views.push_back(Facing(interior.spots.empty() ? FromModule(outwards[0]) : interior.spots[0].centre));
    for (const shapes::Vec& outward : outwards) out.views.push_back(Facing(FromModule(outward)));
    return out;
}

// The mission room: six consoles that lead to the screens, a window on the Earth that does
// nothing and a plate that shows the room from its far side; the orbit console's display turns
// the Earth once before it leads on.
void MakeMissionRoom(Tree& tree, const Image& earth) {
    Where where{"MEDIA/VRMODELS/MISSROOM.PVX", 0};
    const char* consoles[] = {"Module information", "Launch information", "Interior", "Launch sites", "Orbit view", "Construction"};
    std::vector<Feature> features;
    // The consoles take hotspots 11 to 16, each 60 degrees to the right of the one before. They
    // are 40 degrees wide, which leaves 20 degrees of wall between neighbours.
    for (int k = 0; k < 6; ++k)
        features.push_back({Feature::kConsole, 11 + k, Towards(-60 * k * kDegree, -12 * kDegree), 20 * kDegree, 22 * kDegree, consoles[k]});
    features.push_back({Feature::kWindow, 17, Towards(-30 * kDegree, 28 * kDegree), 8 * kDegree, 10 * kDegree, ""});
    features.push_back({Feature::kScreen, 18, Towards(150 * kDegree, 25 * kDegree), 8 * kDegree, 4 * kDegree, "Overview"});
    scenewriter::Scene scene;
    scene.views = {{1, 0, -0.1, kStartZoom}, {1, kPi, -0.15, 0.45}};
    scene.models.push_back(PanoramaModel(features, RoomWall, earth, where));
    // A reference into the scene's vector: adding another model while it is in use could move the
    // elements and leave it dangling.
    scenewriter::Model& room = scene.models.back();

    // The orbit console's display: twelve frames of the globe turning, stacked.
    const int w = 160, h = 120, frames = 12;
    std::vector<uint8_t> rgb;
    for (int f = 0; f < frames; ++f)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Pixel positions become units of the globe's radius, 50 pixels, with the origin
                // in the middle and y upwards. rr below 1 is on the disc; the rest shows a grid
                // with a line every 20 pixels.
                double px = (x + 0.5 - w / 2.0) / 50, py = (h / 2.0 - y - 0.5) / 50, rr = px * px + py * py;
                uint32_t c = (x % 20 == 0 || y % 20 == 0) ? 0x16304E : 0x0A1A30;
                if (rr < 1) {
                    // pz is the depth of the sphere's surface towards the viewer, from which
                    // latitude and longitude follow. The globe advances 360 / 12 = 30 degrees per
                    // frame, so the last frame leads back to the first without a jump.
                    double pz = std::sqrt(1 - rr), lat = std::asin(py), lon = -kPi + f * 2 * kPi / frames + std::atan2(px, pz);
                    // The remainder brings the longitude back to ±180 degrees, as the sum can
                    // exceed it. Longitude 0 then falls on the middle column of the map and
                    // latitude 0 on the middle row; the clamps catch the values exactly on an
                    // edge.
                    double column = (std::remainder(lon, 2 * kPi) + kPi) / (2 * kPi) * earth.width, row = (0.5 - lat / kPi) * earth.height;
                    c = Mix(earth.pixels[size_t(std::clamp(int(row), 0, earth.height - 1)) * earth.width +
                                         size_t(std::clamp(int(column), 0, earth.width - 1))],
                            0x000000, 0.6 * (1 - pz));
                }
                for (int shift : {16, 8, 0}) rgb.push_back(static_cast<uint8_t>(c >> shift));
            }
    room.textures.push_back({7, w, h * frames, scenewriter::EncodeJpeg(w, h * frames, rgb, 88)});
    scenewriter::Polygon& display = AddFacingQuad(room, -240 * kDegree, -1 * kDegree, 9, 12 * kDegree, 9 * kDegree, 7, w, h);
    const int animation = 1;
    // The frames lie below each other in one texture of 160 by 1440. The frame count and height
    // here must agree with the way that texture was filled above.
    display.flags = scenewriter::kVisible | scenewriter::kAnimated;
    display.animId = animation;
    display.frameCount = frames;
    display.frameHeight = h;
    display.frameDuration = 100;
    room.hotspots.actions = {{11, 1, 0, -10, 50, 1500},       // turn to the console, then its screen
                             {15, 0, animation + 1, 0, 0, 0},  // the globe turns once, then the screen
                             {18, 2, 2, 0, 0, 0}};             // the second stored view
    tree.Write("MEDIA/VRMODELS/MISSROOM.PVX", scenewriter::SceneBytes(scene), where);
}

// The scripts are checked before any scene is drawn.
void MakeScenes(Tree& tree) {
    Checker check(tree);
    auto interiors = ReadInteriors(tree);
    std::string list = "MEDIA/SCRIPTS/MODULESN.LST";
    Where where{"media/tree/" + list, 0};
    auto rows = ReadList(ReadFile(tree.Made(list), where));
    std::set<std::string> used;
    std::vector<InteriorScene> scenes;
    // The catalogue's rows come in pairs: the first has the module's code in column 0, the second
    // its model, scene and VR script in columns 1, 3 and 4.
    for (size_t k = 1; k < rows.size(); k += 2) {
        where.line = rows[k].line;
        std::vector<std::string> f = rows[k].fields;
        // Widening the row to five fields makes missing columns read as empty, so the tests below
        // need no bounds checks.
        f.resize(5);
        const std::string& code = rows[k - 1].fields[0];
        // Skipped before the code is marked as used. A module with NONE must therefore have no
        // interior either, or the check after the loop reports it.
        if (f[3] == "NONE") continue;
        if (f[3].empty() || f[4].empty()) where.Fail(code + " needs a scene and a VR script, or NONE");
        auto interior = interiors.find(code);
        if (interior == interiors.end()) where.Fail(code + " has no interior in media/interiors.txt");
        used.insert(code);
        scenes.push_back(CheckInterior(tree, check, code, f[1], f[3], f[4], interior->second));
    }
    for (auto& [code, interior] : interiors)
        if (!used.count(code)) interior.where.Fail(code + " has no scene in the catalogue");

    Where earthAt{"media/sources/earth_1024.jpg", 0};
    Image earth = LoadSource(tree, "earth_1024.jpg", earthAt);
    // The same file is read twice for two uses: as decoded pixels for the windows and the room's
    // globe, and as its original bytes for the planet's model.
    std::string jpeg = ReadFile(tree.Source("sources/earth_1024.jpg"), earthAt);
    int width = 0, height = 0;
    if (!JpegColourSize(jpeg, width, height) || width > 2048 || height > 2048) earthAt.Fail("not a colour JPEG of at most 2048 x 2048");
    // Of radius 1: the orbit view turns the planet's frame into a camera space whose unit is a
    // hundredth of the planet's radius, each rotation element times 100.
    scenewriter::Scene globe;
    globe.models.push_back(Globe(jpeg, width, height, 1, 10));
    tree.Write("MEDIA/EARTH.PVX", scenewriter::SceneBytes(globe), earthAt);

    MakeMissionRoom(tree, earth);
    for (const InteriorScene& s : scenes) {
        scenewriter::Scene out;
        out.views = s.views;
        out.models.push_back(PanoramaModel(s.features, [&](const Direction& d) { return ModuleWall(d, s.wall); }, earth, s.where));
        tree.Write(s.path, scenewriter::SceneBytes(out), s.where);
    }
}

}  // namespace

// Makes the whole tree and returns true, or returns false with the reason in `error`. Until the
// steps have succeeded the output's MEDIA and STATIONS folders are left alone, so a refused
// description costs nothing but the new folder.
bool MakeTree(const std::string& sources, const std::string& output, std::string& error) {
    // Both working folders lie inside the output folder, so moving results into place is a rename
    // and not a copy. A leftover from an interrupted run is cleared before the start.
    fs::path out(output), fresh = out / ".media-new", old = out / ".media-old";
    std::error_code ignored;
    fs::remove_all(fresh, ignored);
    try {
        fs::create_directories(fresh);
        Tree tree(sources, fresh);
        // The pictures' sizes are needed by MakeScenes, the region ids by CheckScripts, the ports
        // by MakeStation and MakeScenes, and the copied texts by both checks. A step moved ahead
        // of the ones it depends on would find nothing and report files or models as missing.
        MakePictures(tree);
        MakeRegionMaps(tree);
        MakeSounds(tree);
        CopyTexts(tree);
        MakeModules(tree);
        auto movies = DeclareMovies(tree);
        tree.Folder("MEDIA/SCRIPTS/TEXTURE");
        MakeStation(tree);
        CheckScripts(tree);
        MakeScenes(tree);
        // Last because it is slow: an error in the other descriptions is found before any encoding
        // begins.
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
    // Just these two folders are exchanged, and anything else in the output folder stays. On a
    // first run there is nothing to set aside.
    for (const char* name : {"MEDIA", "STATIONS"})
        if (fs::exists(out / name)) fs::rename(out / name, old / name);
    for (const char* name : {"MEDIA", "STATIONS"}) fs::rename(fresh / name, out / name);
    fs::remove_all(old, ignored);
    fs::remove_all(fresh, ignored);
    return true;
}

}  // namespace media
