// Pictures of the movie library drawn into device contexts, the picture media and their
// messages, against ImageMagick's reading of the pictures it wrote.
#include "framework/pictures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "framework/report.h"
#include "framework/settings.h"
#include "platform/win32/display.h"
#include "platform/win32/gdi.h"
#include "platform/win32/kernel.h"
#include "testing/pict_files.h"
#include "testing/temp_folder.h"

using namespace framework;
using testing_pict::Rgb;

namespace {

// Found from the running executable, so the library folders resolve whatever the working directory
// is.
std::string TestFolder() { return std::filesystem::read_symlink("/proc/self/exe").parent_path().string(); }

// These two are globals because the message handler and the path resolver are plain functions with
// no argument to carry a test's own state. Start resets both.
std::vector<std::string> g_messages;
std::string g_media;  // the Linux folder media paths resolve into

// Answers at once with IDOK, so a failing load never waits for a user; only the text is kept, not
// the caption.
int RecordMessage(win32::HWND, const char* text, const char*, win32::UINT) {
    g_messages.push_back(text);
    return win32::IDOK;
}

// ":NAME" to the file in the media folder; false when there is none.
bool ResolveIntoFolder(const char* mediaPath, char* out) {
    // A leading colon is dropped, so ":P.PIC" and "P.PIC" name the same file.
    std::string file = g_media + "/" + (mediaPath[0] == ':' ? mediaPath + 1 : mediaPath);
    if (!std::filesystem::exists(file)) return false;
    // The library side expects a Windows path, so the Linux path is converted before it is copied
    // into the caller's buffer of kPathSize bytes.
    std::snprintf(out, kPathSize, "%s", win32::WindowsPath(file).c_str());
    return true;
}

constexpr uint32_t kBackground = 0x102030;  // exact in 5-6-5
// Keeps the top 5, 6 and 5 bits of red, green and blue, so colours that differ only in bits a
// 16-bit display drops compare as equal: 0x123456 becomes 0x103450.
constexpr uint32_t k565 = 0xF8FCF8;

// Gives each test a running movie library, a cleared screen with a context for it, and an empty
// media folder that the path resolver looks in. Nearly all of this is state of the whole process,
// so TearDown puts it back.
class Pictures : public ::testing::Test {
protected:
    void SetUp() override { Start("/../app/KV3", 16); }
    void TearDown() override {
        // The context is still null when Start stopped at a failed assertion before taking it.
        if (dc_) win32::DeleteDC(dc_);
        QuickTimeTerminate();
        win32::SetProgramPathForTest(nullptr);
        win32::SetMessageBoxHandler(nullptr);
        SetMediaPathResolver(nullptr);
        win32::SetScreenMode(640, 480, 16);
    }

    // Also called in the middle of a test to switch to another library folder; the caller must
    // then have ended QuickTime and deleted dc_ first, because both are set up anew here. A failed
    // assertion leaves only this function, not the test.
    void Start(const std::string& program, int depth) {
        ASSERT_TRUE(LoadStrings());
        quitting = false;
        g_messages.clear();
        g_media = media_.path();
        win32::SetMessageBoxHandler(RecordMessage);
        SetMediaPathResolver(ResolveIntoFolder);
        // The path has to be in place before QuickTimeInitialize, which finds the movie library by
        // way of the program's folder.
        win32::SetProgramPathForTest((TestFolder() + program).c_str());
        ASSERT_EQ(QuickTimeInitialize(), 0);
        ASSERT_TRUE(win32::SetScreenMode(640, 480, depth));
        // Taken after the mode is set, so that the context belongs to the display the test asked
        // for.
        dc_ = win32::GetScreenDC();
        Clear();
    }

    void Clear() {
        // The constant is packed as 0xRRGGBB, while win32::RGB puts red in the low byte, so the
        // components are taken apart and passed one by one.
        win32::HBRUSH brush = win32::CreateSolidBrush(win32::RGB(kBackground >> 16, (kBackground >> 8) & 255, kBackground & 255));
        win32::RECT all{0, 0, 640, 480};
        win32::FillRect(dc_, &all, brush);
        win32::DeleteObject(brush);
    }

    // A picture that ImageMagick writes as MEDIA/`name` from `image`; its reading of it.
    Rgb Picture(const std::string& name, const Rgb& image, const std::vector<std::string>& options) {
        std::string png = media_ / (name + ".png");
        // The expected pixels are read back from the written picture and not taken from `image`,
        // so whatever the conversion changed is part of the expectation.
        Rgb reference;
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(testing_pict::WritePng(png, image));
        EXPECT_TRUE(testing_pict::ConvertToPict(png, media_ / name, options));
        EXPECT_TRUE(testing_pict::ReadWithImageMagick(media_ / name, image.width, image.height, reference));
        return reference;
    }

    std::vector<uint32_t> Screen() {
        std::vector<uint32_t> out(640 * 480);
        win32::ReadScreenRgb(out.data());
        return out;
    }

    testing_support::TempFolder media_;
    win32::HDC dc_ = nullptr;
};

// The screen after drawing `reference`'s area at (sourceX, sourceY), width x height, at
// (x, y) of a context whose viewport origin is `origin`: background elsewhere.
void ExpectDrawn(const std::vector<uint32_t>& screen, const Rgb& reference, win32::POINT origin, int x, int y,
                 int width, int height, int sourceX, int sourceY) {
    int wrong = 0;
    for (int sy = 0; sy < 480; ++sy)
        for (int sx = 0; sx < 640; ++sx) {
            uint32_t expected = kBackground;
            // From screen to rectangle coordinates: with origin (10, 20) and (x, y) = (5, 7),
            // screen point (15, 27) is (0, 0).
            int px = sx - origin.x - x, py = sy - origin.y - y;
            if (px >= 0 && py >= 0 && px < width && py < height) {
                int rx = px + sourceX, ry = py + sourceY;
                // Inside the rectangle but past the picture the background has to survive. A 30 x
                // 30 rectangle from source point (25, 15) of a 40 x 30 picture shows only 15 x 15
                // pixels.
                if (rx >= 0 && ry >= 0 && rx < reference.width && ry < reference.height)
                    expected = reference.pixels[static_cast<size_t>(ry) * reference.width + rx];
            }
            uint32_t actual = screen[static_cast<size_t>(sy) * 640 + sx];
            // The counter moves only on a mismatch, because && stops before it otherwise. Every
            // wrong pixel is counted, but only the first five are printed.
            if ((actual & k565) != (expected & k565) && ++wrong <= 5)
                ADD_FAILURE() << "screen " << sx << ", " << sy << ": " << std::hex << actual << " not " << expected;
        }
    EXPECT_EQ(wrong, 0);
}

// The rectangle is in the context's own coordinates, measured from `origin`; the source point is
// the picture pixel that lands on its top left corner.
struct ClippedCase {
    const char* what;
    win32::POINT origin;
    int x, y, width, height, sourceX, sourceY;
};

// The picture is 40 x 30.
const ClippedCase kClippedCases[] = {
    {"whole picture at its size, unclipped", {10, 20}, 5, 7, 40, 30, 0, 0},
    {"source point moves the picture, clipped to the rectangle", {10, 20}, 3, 4, 20, 10, 8, 6},
    {"rectangle reaching past the picture", {0, 0}, 100, 50, 30, 30, 25, 15},
    // As many pixels as the picture, another shape: clipped, not squeezed.
    {"pane of the picture's area and another shape", {0, 0}, 0, 0, 80, 15, 0, 0},
};

using Drawer = std::function<bool(win32::HDC, int, int, int, int, int, int)>;

TEST_F(Pictures, DrawClippedAndDrawPictureClipped) {
    Rgb reference = Picture("P.PIC", testing_pict::Gradient(40, 30), {"-type", "TrueColor"});
    char path[kPathSize];
    ASSERT_TRUE(ResolveIntoFolder(":P.PIC", path));
    PictureFileRef file;
    ASSERT_EQ(OpenPictureFile(path, file), 0);
    PictureRef picture = GetPictureFromFile(file);
    ASSERT_NE(picture, nullptr);
    // One function draws a picture already in memory, the other reads it from the open file; both
    // have to give the same pixels for the same arguments.
    const std::pair<const char*, Drawer> drawers[] = {
        {"DrawClipped", [&](win32::HDC dc, int x, int y, int w, int h, int sx, int sy) {
             return DrawClipped(dc, picture, x, y, w, h, sx, sy);
         }},
        {"DrawPictureClipped", [&](win32::HDC dc, int x, int y, int w, int h, int sx, int sy) {
             return DrawPictureClipped(dc, file, x, y, w, h, sx, sy);
         }},
    };
    for (auto& [name, draw] : drawers)
        for (const ClippedCase& c : kClippedCases) {
            SCOPED_TRACE(std::string(name) + ": " + c.what);
            Clear();
            win32::SetViewportOrgEx(dc_, c.origin.x, c.origin.y, nullptr);
            EXPECT_TRUE(draw(dc_, c.x, c.y, c.width, c.height, c.sourceX, c.sourceY));
            win32::POINT after;
            // Drawing may move the origin for its own ends but has to put it back, or the caller's
            // next drawing would be shifted.
            win32::GetViewportOrgEx(dc_, &after);
            EXPECT_EQ(after.x, c.origin.x);
            EXPECT_EQ(after.y, c.origin.y);
            // Clear draws through the same context, so a leftover origin would keep it from
            // covering the whole screen in the next round.
            win32::SetViewportOrgEx(dc_, 0, 0, nullptr);
            ExpectDrawn(Screen(), reference, c.origin, c.x, c.y, c.width, c.height, c.sourceX, c.sourceY);
        }
    DisposePicture(picture);
    ClosePictureFile(file);
}

TEST_F(Pictures, DrawingKeepsTheContextsOwnClip) {
    Rgb reference = Picture("P.PIC", testing_pict::Gradient(40, 30), {"-type", "TrueColor"});
    PictPicture media(1);
    media.SetName(":P.PIC");
    ASSERT_TRUE(media.Load());
    win32::HRGN clip = win32::CreateRectRgn(0, 0, 20, 480);
    // The context keeps a copy of the region, so `clip` stays the test's own to compare with and
    // delete.
    win32::SelectClipRgn(dc_, clip);
    Port port;
    port.dc = dc_;
    EXPECT_TRUE(media.Draw(port, 0, 0, 30, 30, 5, 0, nullptr));
    // Still clipped afterwards: a fill reaches only the clip.
    win32::HRGN now = win32::CreateRectRgn(0, 0, 0, 0);
    // A result of 1 means that the context has a clip region; 0 would mean that drawing had
    // removed it.
    ASSERT_EQ(win32::GetClipRgn(dc_, now), 1);
    EXPECT_TRUE(win32::EqualRgn(now, clip));
    win32::SelectClipRgn(dc_, nullptr);
    // The context belongs to the fixture, so the port lets go of it before it is destroyed.
    port.dc = nullptr;
    // The rectangle is 30 wide, but the context's clip ends at x = 20, so only 20 columns may
    // change, beginning with picture column 5.
    ExpectDrawn(Screen(), reference, {0, 0}, 0, 0, 20, 30, 5, 0);
    win32::DeleteObject(now);
    win32::DeleteObject(clip);
}

TEST_F(Pictures, DrawPictureScalesIntoItsRectangle) {
    Rgb reference = Picture("P.PIC", testing_pict::Gradient(40, 30), {"-type", "TrueColor"});
    PictFileMedia media(1);
    media.SetName(":P.PIC");
    ASSERT_TRUE(media.Load());
    ASSERT_EQ(DrawPictureFile(dc_, media.pictFile, win32::RECT{10, 12, 90, 72}), 0);
    std::vector<uint32_t> screen = Screen();
    // The target is 80 x 60, twice the picture each way, so each picture pixel fills a 2 x 2
    // block: (79, 59) comes from (39, 29).
    Rgb doubled{80, 60, {}};
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x) doubled.pixels.push_back(reference.pixels[(y / 2) * 40 + x / 2]);
    ExpectDrawn(screen, doubled, {0, 0}, 10, 12, 80, 60, 0, 0);
}

TEST_F(Pictures, EightBitDisplayShowsTheNearestPaletteColourOfEachPixel) {
    Rgb reference = Picture("P.PIC", testing_pict::Gradient(40, 30), {"-type", "TrueColor"});
    // The old context goes before the mode changes, and a new one is taken for the palette
    // display.
    win32::DeleteDC(dc_);
    ASSERT_TRUE(win32::SetScreenMode(640, 480, 8));
    dc_ = win32::GetScreenDC();
    PictPicture media(1);
    media.SetName(":P.PIC");
    ASSERT_TRUE(media.Load());
    Port port;
    port.dc = dc_;
    EXPECT_TRUE(media.Draw(port, 0, 0, 40, 30, 0, 0, nullptr));
    port.dc = nullptr;
    win32::RGBQUAD palette[256];
    win32::GetScreenPalette(palette);
    std::vector<uint32_t> screen = Screen();
    // The colour truncated to 5 bits a component and widened again, then the nearest entry.
    auto widen = [](uint32_t v) { return ((v >> 3) << 3) | (v >> 5); };
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            uint32_t c = reference.pixels[y * 40 + x];
            int r = static_cast<int>(widen(c >> 16 & 255)), g = static_cast<int>(widen(c >> 8 & 255)),
                b = static_cast<int>(widen(c & 255));
            int best = 0, bestDistance = 1 << 30;
            // The comparison is strict, so of two equally near entries the one with the lower
            // index wins. The largest possible distance, 3 * 255 * 255, is far below the start
            // value.
            for (int i = 0; i < 256; ++i) {
                int dr = palette[i].rgbRed - r, dg = palette[i].rgbGreen - g, db = palette[i].rgbBlue - b;
                if (dr * dr + dg * dg + db * db < bestDistance) bestDistance = dr * dr + dg * dg + db * db, best = i;
            }
            uint32_t expected = uint32_t{palette[best].rgbRed} << 16 | palette[best].rgbGreen << 8 | palette[best].rgbBlue;
            ASSERT_EQ(screen[y * 640 + x], expected) << x << ", " << y;
        }
}

// Static colours of the 8-bit display and white, the key: none that 5-6-5 rounds to white.
Rgb KeyedImage() {
    static const uint32_t kColours[] = {0x000000, 0x800000, 0x008000, 0x000080, 0xFF0000, 0x00FF00, 0x0000FF, 0x808000};
    // Neither side is a multiple of 8, so bits and rows that run past a byte come into play.
    Rgb image{23, 11, {}};
    // Scatters the key among the colours: (0, 0) gives 0 and is white, (1, 0) gives 3 and takes
    // colour 1, (5, 0) gives 15 % 7 = 1 and is white again.
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            image.pixels.push_back((x * 3 + y * 5) % 7 < 2 ? 0xFFFFFF : kColours[(x + y) % 8]);
    return image;
}

// The parameter is the depth of the display in bits.
class MaskedPictures : public Pictures, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override { Start("/../app/KV3", GetParam()); }
};

TEST_P(MaskedPictures, MaskIsClearExactlyOnTheKeyColour) {
    Rgb reference = Picture("M.PIC", KeyedImage(), {"-type", "Palette"});
    MaskedPicture media(1);
    media.SetName(":M.PIC");
    ASSERT_TRUE(media.Load());
    EXPECT_EQ(media.pictFile, nullptr);  // the picture lives on in the bitmap only
    // An odd source point and a width of 17 keep the mask's bits from lining up with whole bytes
    // of the picture.
    const int sourceX = 3, sourceY = 2, width = 17, height = 8;
    HGLOBAL mask = media.MakeMask(sourceX, sourceY, width, height, RGB16{65535, 65535, 65535});
    ASSERT_NE(mask, nullptr);
    auto* header = static_cast<const HitMaskHeader*>(win32::GlobalLock(mask));
    EXPECT_EQ(header->width, width);
    EXPECT_EQ(header->height, height);
    EXPECT_EQ(header->bytesPerRow, 4);  // (17 + 7) / 8 + 1 = 4
    EXPECT_EQ(header->bottomUp, 0);
    EXPECT_EQ(header->sourceX, sourceX);
    EXPECT_EQ(header->sourceY, sourceY);
    const auto* bits = reinterpret_cast<const uint8_t*>(header + 1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            bool hit = bits[y * header->bytesPerRow + x / 8] & (0x80 >> (x % 8));
            // Mask pixel (0, 0) stands for picture pixel (3, 2), so the source point is added back
            // before the lookup.
            bool key = reference.pixels[(y + sourceY) * reference.width + x + sourceX] == 0xFFFFFF;
            EXPECT_EQ(hit, !key) << x << ", " << y;
        }
    win32::GlobalUnlock(mask);
    // The mask is handed over to the caller, who has to free it.
    win32::GlobalFree(mask);

    // Drawn from the bitmap: the static colours come out exact on either display.
    Port port;
    port.dc = dc_;
    // Without a mask the key pixels are drawn like the others, so the whole picture is expected,
    // white included.
    EXPECT_TRUE(media.Draw(port, 0, 0, reference.width, reference.height, 0, 0, nullptr));
    port.dc = nullptr;
    std::vector<uint32_t> screen = Screen();
    for (int y = 0; y < reference.height; ++y)
        for (int x = 0; x < reference.width; ++x)
            EXPECT_EQ(screen[y * 640 + x] & k565, reference.pixels[y * reference.width + x] & k565) << x << ", " << y;
}

INSTANTIATE_TEST_SUITE_P(Displays, MaskedPictures, ::testing::Values(16, 8),
                         [](const auto& info) { return "Bits" + std::to_string(info.param); });

// A picture file that ImageMagick wrote, cut short.
void WriteDamaged(const testing_support::TempFolder& media, const std::string& name) {
    std::string png = media / "d.png";
    ASSERT_TRUE(testing_pict::WritePng(png, testing_pict::Gradient(20, 10)));
    ASSERT_TRUE(testing_pict::ConvertToPict(png, media / "whole.pict", {"-type", "TrueColor"}));
    std::string bytes = media.Read("whole.pict");
    // The file exists and resolves, so a load fails while reading it and not while looking for it.
    media.Write(name, bytes.substr(0, bytes.size() - 7));
}

struct MessageCase {
    const char* what;
    const char* program;  // the folder of the movie library, under the tests' folder
    // Builds a fresh object for each case, since the cases need different classes behind the same
    // base.
    std::function<TimedMedia*()> make;
    const char* name;
    const char* message;
};

// The last two cases load the same cut file through another library folder and expect other
// messages, so the message depends on the step that fails and not on the file alone.
const MessageCase kMessageCases[] = {
    {"missing picture file", "/../app/KV3", [] { return new PictFileMedia(1); }, ":NONE.PIC",
     "Cannot find file: :NONE.PIC"},
    {"missing masked picture", "/../app/KV3", [] { return new MaskedPicture(1); }, ":NONE.PIC",
     "Cannot find file: :NONE.PIC"},
    {"damaged picture file", "/../app/KV3", [] { return new PictFileMedia(1); }, ":CUT.PIC",
     "Cannot open PICT file: :CUT.PIC"},
    {"damaged picture read into memory", "/../app/KV3", [] { return new PictPicture(1); }, ":CUT.PIC",
     "Cannot open PICT file: :CUT.PIC"},
    {"damaged masked picture", "/../app/KV3", [] { return new MaskedPicture(1); }, ":CUT.PIC",
     "Cannot open PICT file: :CUT.PIC"},
    {"picture that cannot be read into memory", "/fake_quicktime/KV3", [] { return new PictPicture(1); },
     ":CUT.PIC", "Cannot load picture from file: :CUT.PIC"},
    {"no memory for the off-screen bitmap", "/fake_quicktime/KV3", [] { return new MaskedPicture(1); },
     ":CUT.PIC", "Not enough memory to load bitmap form file: :CUT.PIC"},
};

TEST_F(Pictures, FailingLoadsShowTheirMessageAndLeaveNothingLoaded) {
    WriteDamaged(media_, "CUT.PIC");
    for (const MessageCase& c : kMessageCases) {
        SCOPED_TRACE(c.what);
        // Each case may need another movie library, so the one started before is shut down and its
        // context dropped before Start runs again.
        QuickTimeTerminate();
        win32::DeleteDC(dc_);
        Start(c.program, 16);
        std::unique_ptr<TimedMedia> media(c.make());
        media->SetName(c.name);
        EXPECT_FALSE(media->Load());
        // Exactly one message: a second one for the same failure would make this fail too.
        EXPECT_EQ(g_messages, std::vector<std::string>{c.message});
        Port port;
        port.dc = dc_;
        // A failed load has to leave an object that can still be asked to draw and just answers
        // false.
        EXPECT_FALSE(media->Draw(port, 0, 0, 10, 10, 0, 0, nullptr));
        port.dc = nullptr;
        // All the classes made above derive from PictFileMedia, so the cast succeeds and shows
        // that no file was left open.
        auto* file = dynamic_cast<PictFileMedia*>(media.get());
        EXPECT_EQ(file->pictFile, nullptr);
    }
}

TEST_F(Pictures, EmptyNameLoadsNothing) {
    PictFileMedia plain(1);
    MaskedPicture masked(2);
    PictPicture memory(3);
    // The list type is spelled out because pointers to three different classes do not deduce to
    // one element type.
    for (TimedMedia* m : std::initializer_list<TimedMedia*>{&plain, &masked, &memory}) EXPECT_TRUE(m->Load());
    EXPECT_TRUE(g_messages.empty());
    Port port;
    port.dc = dc_;
    // Loading with no name counts as success, so it is the draw that tells that no picture is
    // there.
    EXPECT_FALSE(plain.Draw(port, 0, 0, 10, 10, 0, 0, nullptr));
    EXPECT_FALSE(memory.Draw(port, 0, 0, 10, 10, 0, 0, nullptr));
    port.dc = nullptr;
}

}  // namespace
