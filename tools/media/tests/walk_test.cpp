// A walk over the built media tree: every media path the screens name, and every path named
// inside the tree's scripts and lists, resolves and loads with the program's own loaders; the
// scenes draw through the model renderer as the walk-through views set them up.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "framework/anim3d_media.h"
#include "framework/avi_video.h"
#include "framework/bitmaps.h"
#include "framework/list_files.h"
#include "framework/movie_media.h"
#include "framework/pictures.h"
#include "framework/quicktime.h"
#include "framework/report.h"
#include "framework/settings.h"
#include "framework/wave_sound.h"
#include "platform/quicktime/pict_decoder.h"
#include "platform/renderware/rwl20.h"
#include "platform/win32/display.h"
#include "platform/win32/kernel.h"

// After the platform's headers, whose TRUE and FALSE the library's macros would replace.
#include <jpeglib.h>
#undef TRUE
#undef FALSE

namespace fs = std::filesystem;
using namespace framework;

namespace {

std::vector<std::string> g_messages;

// A media path to its file in the built tree, found case-insensitively as the layer does.
std::string Linux(const std::string& mediaPath) {
    std::string relative = mediaPath[0] == ':' ? mediaPath.substr(1) : mediaPath;
    std::replace(relative.begin(), relative.end(), ':', '/');
    fs::path at = KV3_APP_DIR;
    std::istringstream parts(relative);
    for (std::string part; std::getline(parts, part, '/');) {
        fs::path next;
        if (fs::is_directory(at))
            for (auto& e : fs::directory_iterator(at))
                if (strcasecmp(e.path().filename().c_str(), part.c_str()) == 0) next = e.path();
        if (next.empty()) return "";
        at = next;
    }
    return at.string();
}

bool Resolve(const char* mediaPath, char* out) {
    std::string file = Linux(mediaPath);
    if (file.empty()) return false;
    std::snprintf(out, kPathSize, "%s", win32::WindowsPath(file).c_str());
    return true;
}

int Record(win32::HWND, const char* text, const char*, win32::UINT) {
    g_messages.push_back(text);
    return win32::IDOK;
}

struct Size {
    int width = 0, height = 0;
};

// The frame of a PICT file, read by the program's decoder.
Size PictureSize(const std::string& mediaPath) {
    std::ifstream in(Linux(mediaPath), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Size s;
    if (bytes.size() <= 512 ||
        !qtim::ReadPictFrame(reinterpret_cast<const uint8_t*>(bytes.data()) + 512, bytes.size() - 512, s.width, s.height))
        return {};
    return s;
}

struct Probe {
    bool ok = false;
    std::string container;
    int width = 0, height = 0, audioStreams = 0, frames = 0;
};

Probe ProbeMovie(const std::string& mediaPath) {
    Probe p;
    std::string file = Linux(mediaPath);
    AVFormatContext* format = nullptr;
    if (file.empty() || avformat_open_input(&format, file.c_str(), nullptr, nullptr) != 0) return p;
    if (avformat_find_stream_info(format, nullptr) >= 0) {
        p.container = format->iformat->name;
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            AVCodecParameters* c = format->streams[i]->codecpar;
            if (c->codec_type == AVMEDIA_TYPE_VIDEO) {
                p.width = c->width;
                p.height = c->height;
                p.frames = static_cast<int>(format->streams[i]->nb_frames);
                p.ok = true;
            }
            p.audioStreams += c->codec_type == AVMEDIA_TYPE_AUDIO;
        }
    }
    avformat_close_input(&format);
    return p;
}

struct Rows {
    std::vector<std::vector<std::string>> rows;
    const std::vector<std::string>* Find(const std::string& key) const {
        for (auto& r : rows)
            if (!r.empty() && r[0] == key) return &r;
        return nullptr;
    }
};

// A list file's rows through the program's ListFile (fields of up to 255 characters).
bool ReadList(const std::string& mediaPath, Rows& out) {
    ListFile list(0);
    list.SetName(mediaPath.c_str());
    if (!list.Load()) return false;
    for (int32_t line = 0; line < list.LineCount(); ++line) {
        std::vector<std::string> row;
        for (int32_t column = 0; column < 16; ++column) {
            char buffer[256];
            list.GetField(line, column, buffer, sizeof buffer);
            row.push_back(buffer);
        }
        while (row.size() > 1 && row.back().empty()) row.pop_back();
        out.rows.push_back(row);
    }
    return true;
}

class MediaWalk : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(LoadStrings());
        win32::SetMessageBoxHandler(Record);
        SetMediaPathResolver(Resolve);
        win32::SetProgramPathForTest(KV3_APP_DIR "/KV3");
        ASSERT_EQ(QuickTimeInitialize(), 0);
        ASSERT_TRUE(QuickTimeEnterMovies());
        ASSERT_TRUE(win32::SetScreenMode(640, 480, 16));
        ASSERT_TRUE(SelectWaveDevice());  // without a device the sounds would not read their samples
    }
    static void TearDownTestSuite() {
        QuickTimeExitMovies();
        QuickTimeTerminate();
        win32::SetProgramPathForTest(nullptr);
        win32::SetMessageBoxHandler(nullptr);
        SetMediaPathResolver(nullptr);
    }
    void SetUp() override {
        quitting = false;
        g_messages.clear();
    }
    void TearDown() override { EXPECT_TRUE(g_messages.empty()) << g_messages.front(); }

    void ExpectPicture(const std::string& path, Size least = {1, 1}) {
        SCOPED_TRACE(path);
        MaskedPicture picture(0);
        picture.SetName(path.c_str());
        EXPECT_TRUE(picture.Load());
        Size s = PictureSize(path);
        EXPECT_GE(s.width, least.width);
        EXPECT_GE(s.height, least.height);
    }
    void ExpectText(const std::string& path) {
        SCOPED_TRACE(path);
        TextFileResource text(0);
        text.SetName(path.c_str());
        EXPECT_TRUE(text.Load());
        EXPECT_GT(text.length, 0);
    }
    // A QuickTime movie through the program's movie media, its streams through FFmpeg's.
    Probe ExpectMovie(const std::string& path) {
        SCOPED_TRACE(path);
        Probe p = ProbeMovie(path);
        EXPECT_TRUE(p.ok);
        EXPECT_GT(p.frames, 0);
        MovieMedia movie(0);
        movie.SetName(path.c_str());
        EXPECT_TRUE(movie.Load());
        if (!movie.movie) return p;
        EXPECT_EQ(movie.naturalWidth, p.width);
        EXPECT_EQ(movie.naturalHeight, p.height);
        EXPECT_GT(GetMovieDuration(movie.movie), 0);
        return p;
    }
    void ExpectVideo(const std::string& path) {
        SCOPED_TRACE(path);
        AviVideo video(0);
        video.SetName(path.c_str());
        EXPECT_TRUE(video.Load());
        EXPECT_GT(video.GetDuration(), 0);
    }
};

// The least size of each picture the screens name, from the frames they cut from it: stacked
// frames lie one pixel apart, so three frames of h rows take 3h + 2 rows.
struct PictureCase {
    const char* path;
    int width, height;
};
const PictureCase kPictures[] = {
    {":MEDIA:SCREENS:MENU:MENU.PIC", 640, 62},        // eight faces at x = button x, 3 frames of 20
    {":MEDIA:SCREENS:MENU:POPUP.PIC", 90, 179},       // five rows of 17, two frames each
    {":MEDIA:SCREENS:MOD_LOAD:LOAD_P0.PIC", 640, 480},
    {":MEDIA:SCREENS:MOD_INF:MOD_INF.PIC", 640, 480},
    {":MEDIA:SCREENS:MOD_INF:PANEL.PIC", 434, 59},    // faces of 213 x 19 at (0, 0) and (221, 0)
    {":MEDIA:SCREENS:LAUN_INF:LAUN_INF.PIC", 640, 480},
    {":MEDIA:SCREENS:LAUN_INF:PANEL.PIC", 434, 119},  // and (0, 60)
    {":MEDIA:SCREENS:LAUN_SIT:LAUN_SIT.PIC", 640, 480},
    {":MEDIA:SCREENS:OUT:OUT.PIC", 640, 480},
    {":MEDIA:SCREENS:CAMERA:CAMERA.PIC", 181, 91},    // button 11: two 16-wide frames from x 147
    {":MEDIA:SCREENS:MODLIST:MODLIST.PIC", 640, 480},
    {":MEDIA:SCREENS:MODLIST:CONTROLS.PIC", 674, 65}, // zoom frames from x 631: 21 + 1 + 21
    {":MEDIA:V_SCROL.PIC", 20, 175},                  // eleven frames of 15, bar width 20
    {":MEDIA:TXTSCROL.PIC", 15, 175},                 // bar width 15
    {":MEDIA:MOV_CNTR.PIC", 218, 16},                 // the track middle at 168, 50 wide
    {":MEDIA:SCREENS:ALERTS:PICTS:ABOUT_2.PIC", 240, 340},
    {":MEDIA:SCREENS:ALERTS:PICTS:ABOUT_3.PIC", 240, 340},
    {":MEDIA:SCREENS:ALERTS:PICTS:ABOUT_4.PIC", 240, 340},
    {":MEDIA:SCREENS:ALERTS:PICTS:ABOUT_5.PIC", 240, 340},
    {":MEDIA:SCREENS:ALERTS:PICTS:ABOUT_6.PIC", 240, 340},
    {":MEDIA:DUMMY.PIC", 1, 1},
};

TEST_F(MediaWalk, EveryNamedPictureLoadsAndHoldsItsFrames) {
    for (const PictureCase& c : kPictures) ExpectPicture(c.path, {c.width, c.height});
}

TEST_F(MediaWalk, NamedMoviesSoundsAndFoldersExist) {
    struct MovieCase {
        const char* path;
        int width, height;
    };
    for (MovieCase c : {MovieCase{":MEDIA:SCREENS:LOGO:ZANORLOG.MOV", 300, 300},
                        MovieCase{":MEDIA:SCREENS:STARTUP:STARTUP.MOV", 640, 480}, MovieCase{":MEDIA:DUMMY.MOV", 0, 0}}) {
        Probe p = ExpectMovie(c.path);
        EXPECT_EQ(p.container.rfind("mov", 0), 0u) << c.path;
        if (c.width) {
            EXPECT_EQ(p.width, c.width) << c.path;
            EXPECT_EQ(p.height, c.height) << c.path;
        }
    }
    for (const char* path : {":MEDIA:BUTTON.WAV", ":MEDIA:SCREENS:LOGO:ZANORLOG.WAV", ":MEDIA:SCREENS:STARTUP:STARTUP.WAV"}) {
        WaveSound sound(0);
        sound.SetName(path);
        EXPECT_TRUE(sound.Load()) << path;
        EXPECT_GT(sound.GetDuration(), 0) << path;
    }
    EXPECT_TRUE(fs::is_directory(Linux(":MEDIA:SCRIPTS:TEXTURE")));
    for (const char* topic : {"3", "1000", "2000", "3000", "4000", "5000", "6000", "7000"})
        EXPECT_FALSE(Linux(std::string(":MEDIA:HELP:KVS.HLP:") + topic + ".htm").empty()) << topic;
    EXPECT_FALSE(Linux(":MEDIA:kvsstart.HTM").empty());
}

struct Catalogue {
    std::vector<std::string> codes, names;
    std::vector<std::vector<std::string>> files;  // model, far model, scene, script
};

Catalogue ReadCatalogue() {
    Catalogue c;
    Rows names, modules;
    EXPECT_TRUE(ReadList(":MEDIA:SCRIPTS:NMS_EN.TXT", names));
    EXPECT_TRUE(ReadList(":MEDIA:SCRIPTS:ModulesN.LST", modules));  // the spelling of the catalogue's string
    for (size_t k = 0; k + 1 < modules.rows.size(); k += 2) {
        c.codes.push_back(modules.rows[k][0]);
        auto row = modules.rows[k + 1];
        row.resize(5);
        c.files.push_back({row[1], row[2], row[3], row[4]});
        std::string name = c.codes.back();
        for (auto& n : names.rows)
            if (n.size() > 1 && n[0] == c.codes.back()) {
                name = n[1];
                break;
            }
        c.names.push_back(name);
    }
    return c;
}

TEST_F(MediaWalk, TheCatalogueHasModulesOfRealChoice) {
    Catalogue c = ReadCatalogue();
    ASSERT_GE(c.codes.size(), 12u);
    std::set<int> groups;
    std::set<int> beyond;
    int farModels = 0, withoutInterior = 0;
    for (size_t k = 0; k < c.codes.size(); ++k) {
        SCOPED_TRACE(c.codes[k]);
        EXPECT_NE(c.names[k], c.codes[k]) << "no display name";
        auto ports = [&](const std::string& file, std::vector<int>& codes) {
            RwClump* clump = RwReadShape(Linux(":MEDIA:SCRIPTS:" + file).c_str());
            ASSERT_NE(clump, nullptr) << file;
            RwV3d low, high;
            RwGetClumpBBox(clump, &low, &high);
            for (float v : {low.x, low.y, low.z, high.x, high.y, high.z}) EXPECT_LE(std::abs(v), 3.0f + 1e-4f) << file;
            for (RwClump* p = RwGetFirstChildClump(clump); p; p = RwGetNextClump(p)) codes.push_back(RwGetClumpTag(p));
            RwDestroyClump(clump);
        };
        std::vector<int> near, far;
        ports(c.files[k][0], near);
        EXPECT_GE(near.size(), 1u);
        EXPECT_LE(near.size(), 12u);
        for (int code : near) {
            EXPECT_GE(std::abs(code), 1024);
            int n = std::abs(code) > 2024 ? std::abs(code) - 1000 : std::abs(code);
            groups.insert((n - 1024) & ~31);
            if (std::abs(code) > 2024) beyond.insert(code);
        }
        if (!c.files[k][1].empty()) {
            ++farModels;
            ports(c.files[k][1], far);
            EXPECT_EQ(far, near) << "the far model's ports differ";
        }
        withoutInterior += c.files[k][2] == "NONE";
    }
    EXPECT_GE(groups.size(), 3u);
    bool pair = false;
    for (int code : beyond) pair = pair || beyond.count(-code);
    EXPECT_TRUE(pair) << "no pair of codes beyond 2024 of opposite signs";
    EXPECT_GE(farModels, 4);
    EXPECT_GE(withoutInterior, 2);
}

// Columns 1 to 4 of a MEDIA row as a rectangle inside the window.
void ExpectInWindow(const std::vector<std::string>& row, size_t first) {
    ASSERT_GE(row.size(), first + 4);
    int x = std::atoi(row[first].c_str()), y = std::atoi(row[first + 1].c_str());
    int w = std::atoi(row[first + 2].c_str()), h = std::atoi(row[first + 3].c_str());
    EXPECT_TRUE(x >= 0 && y >= 0 && w > 0 && h > 0 && x + w <= 640 && y + h <= 480) << row[0] << " " << row[1];
}

TEST_F(MediaWalk, InformationScreensFollowTheCatalogueAndTheirItemsLoad) {
    Catalogue c = ReadCatalogue();
    for (const char* screen : {":MEDIA:SCREENS:MOD_INF:MOD_INF.LST", ":MEDIA:SCREENS:LAUN_INF:LAUN_INF.LST"}) {
        SCOPED_TRACE(screen);
        bool modules = std::string(screen).find("MOD_INF") != std::string::npos;
        Rows script;
        ASSERT_TRUE(ReadList(screen, script));
        std::set<std::string> keys, areas;
        int items = 0;
        for (auto& row : script.rows) {
            if (row[0] == "MEDIA") {
                areas.insert(row[1]);
                ExpectInWindow(row, 2);
                continue;
            }
            ASSERT_EQ(row[0], "ITEM");
            ASSERT_GE(row.size(), 4u);
            EXPECT_EQ(std::atoi(row[2].c_str()), items);
            EXPECT_LE(row[3].size(), 19u);
            if (modules) {
                ASSERT_LT(static_cast<size_t>(items), c.names.size());
                EXPECT_EQ(row[3], c.names[size_t(items)]) << "the items are not in the catalogue's order";
            }
            ++items;
            Rows item;
            ASSERT_TRUE(ReadList(row[1], item)) << row[1];
            for (auto& r : item.rows) {
                keys.insert(r[0]);
                if (r[0] == "MOOV") ExpectMovie(r[1]);
                else if (r[0] == "TEXT") ExpectText(r[1]);
                else if (r[0] == "PICT" || r[0] == "PTEXT") ExpectPicture(r[1]);
                else ADD_FAILURE() << "unknown keyword " << r[0] << " in " << row[1];
            }
        }
        if (modules) {
            EXPECT_EQ(static_cast<size_t>(items), c.codes.size());
            EXPECT_EQ(keys, (std::set<std::string>{"MOOV", "PICT", "TEXT", "PTEXT"}));
            EXPECT_EQ(areas, (std::set<std::string>{"MOOV", "PICT", "TEXT", "PTEXT"}));
        } else {
            EXPECT_EQ(items, 6);
            EXPECT_EQ(keys, (std::set<std::string>{"MOOV", "PICT", "TEXT"}));
            EXPECT_EQ(areas, (std::set<std::string>{"MOOV", "PICT", "TEXT"}));
        }
    }
}

TEST_F(MediaWalk, LaunchSitesHaveARegionForEveryHotRowAndAHotRowForEveryRegion) {
    Rows script;
    ASSERT_TRUE(ReadList(":MEDIA:SCREENS:LAUN_SIT:LAUN_SIT.LST", script));
    int sites = 0;
    for (auto& row : script.rows) {
        if (row[0] == "MEDIA") {
            ExpectInWindow(row, 2);
            continue;
        }
        ASSERT_EQ(row[0], "ITEM");
        ++sites;
        SCOPED_TRACE(row[1]);
        Rows site;
        ASSERT_TRUE(ReadList(row[1], site));
        std::set<int> regions, hot;
        std::set<std::string> kinds;
        for (auto& r : site.rows) {
            if (r[0] == "TEXT") {
                ExpectText(r[1]);
            } else if (r[0] == "PICT") {
                ExpectPicture(r[1]);
            } else if (r[0] == "MASK") {
                RegionMap map(0);
                map.SetName(r[1].c_str());
                ASSERT_TRUE(map.Load());
                for (int y = 0; y < map.mapHeight; ++y)
                    for (int x = 0; x < map.mapWidth; ++x)
                        if (int id = map.RegionAt(x, y)) regions.insert(id);
            } else if (r[0] == "HOT") {
                ASSERT_GE(r.size(), 8u);
                hot.insert(std::atoi(r[1].c_str()));
                kinds.insert(r[2]);
                if (r[2] == "MOOV") ExpectMovie(r[3]);
                else ExpectPicture(r[3]);
                ExpectInWindow(r, 4);
            } else {
                ADD_FAILURE() << "unknown keyword " << r[0];
            }
        }
        EXPECT_FALSE(regions.empty());
        EXPECT_EQ(regions, hot);
        EXPECT_EQ(*regions.rbegin(), static_cast<int>(regions.size())) << "regions numbered with gaps";
        EXPECT_EQ(kinds, (std::set<std::string>{"MOOV", "PICT"}));
    }
    // The launch topics lead to sites 0, 2 and 3.
    EXPECT_GE(sites, 4);
}

// The alert table's scripts: alert 2 with OK only, alert 6 the whole window with OK and cancel
// outside the pane at 401..641 x 123..463 that the about pages take.
TEST_F(MediaWalk, AlertsHaveTheirPicturesAndButtons) {
    Rows table;
    ASSERT_TRUE(ReadList(":MEDIA:SCREENS:ALERTS:ALERTS.SCR", table));
    std::map<int, Rows> scripts;
    for (auto& row : table.rows) ASSERT_TRUE(ReadList(row[1], scripts[std::atoi(row[0].c_str())])) << row[1];
    ASSERT_EQ(scripts.count(2), 1u);
    ASSERT_EQ(scripts.count(6), 1u);
    for (auto& [number, script] : scripts) {
        SCOPED_TRACE(number);
        auto* pict = script.Find("PICT");
        ASSERT_NE(pict, nullptr);
        auto* back = script.Find("BACK");
        auto* panel = script.Find("PANEL");
        ASSERT_TRUE(back && panel);
        PictFileMedia background(0);
        background.SetName((*back)[1].c_str());
        EXPECT_TRUE(background.Load());
        ExpectPicture((*panel)[1]);
        Size faces = PictureSize((*panel)[1]);
        Size size{std::atoi((*pict)[3].c_str()), std::atoi((*pict)[4].c_str())};
        EXPECT_EQ(PictureSize((*back)[1]).width, size.width);
        for (const char* key : {"OKAY", "CANSEL"}) {
            auto* b = script.Find(key);
            if (!b) continue;
            int x = std::atoi((*b)[1].c_str()), y = std::atoi((*b)[2].c_str()), w = std::atoi((*b)[3].c_str()),
                h = std::atoi((*b)[4].c_str()), sx = std::atoi((*b)[5].c_str()), sy = std::atoi((*b)[6].c_str());
            EXPECT_TRUE(x >= 0 && y >= 0 && x + w <= size.width && y + h <= size.height) << key;
            EXPECT_LE(sx + w, faces.width) << key;
            EXPECT_LE(sy + 3 * h + 2, faces.height) << key << ": normal, pressed and disabled frames";
            if (number == 6) {
                EXPECT_TRUE(x + w <= 401 || y + h <= 123 || y >= 463) << key << " under the pages";
            }
        }
    }
    EXPECT_NE(scripts[2].Find("OKAY"), nullptr);
    EXPECT_EQ(scripts[2].Find("CANSEL"), nullptr);
    EXPECT_EQ(std::atoi((*scripts[6].Find("PICT"))[3].c_str()), 640);
    EXPECT_EQ(std::atoi((*scripts[6].Find("PICT"))[4].c_str()), 480);
    EXPECT_NE(scripts[6].Find("CANSEL"), nullptr);
}

}  // namespace

namespace {

// The station file's items: 32-bit little-endian integers; strings as one integer a character
// and a 0; the matrix as 16 floats.
struct Items {
    std::string bytes;
    Items& Int(int32_t v) {
        for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<char>(static_cast<uint32_t>(v) >> (8 * k)));
        return *this;
    }
    Items& Str(const std::string& s) {
        for (char c : s) Int(c);
        return Int(0);
    }
    Items& Entry(const std::string& model, int parentPort, int port, int state) {
        return Str(model).Int(parentPort).Int(port).Int(state);
    }
};

// The default station as built: the core; on its port 0 a node by the node's port 1, which
// carries a laboratory, a habitation module and an airlock on its ports 2, 3 and 4; a docking
// adapter on the core's port 1 (3030 against -3030); a truss on the core's port 4 with two
// solar arrays on its ports 1 and 2. Children are stored the most recently docked first.
TEST_F(MediaWalk, TheDefaultStationHasTheStationFilesLayout) {
    Items expected;
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (float f : identity) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        expected.Int(static_cast<int32_t>(bits));
    }
    expected.Str("CORE").Int(0).Str("#BChild");
    expected.Entry("TRUSS", 4, 0, 10).Str("#BChild").Entry("SOLAR", 2, 0, 10).Entry("SOLAR", 1, 0, 10).Str("#EChild");
    expected.Entry("DOCK", 1, 0, 10);
    expected.Entry("NODE", 0, 1, 10).Str("#BChild").Entry("AIRLOCK", 4, 0, 10).Entry("HAB", 3, 0, 10);
    expected.Entry("LAB", 2, 0, 10).Str("#EChild");
    expected.Str("#EChild").Str("#EChild");
    std::string file = Linux(":STATIONS:NEW_STATION.KVS");  // the .kvs spelling resolves too
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(Linux(":STATIONS:new_station.kvs"), file);
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(bytes == expected.bytes) << bytes.size() << " bytes, not " << expected.bytes.size();

    // The ports named exist on their models, and fit by the docking rule.
    auto codes = [](const std::string& model) {
        std::vector<int> out;
        RwClump* clump = RwReadShape(Linux(":MEDIA:SCRIPTS:" + model + ".RWX").c_str());
        for (RwClump* p = clump ? RwGetFirstChildClump(clump) : nullptr; p; p = RwGetNextClump(p)) out.push_back(RwGetClumpTag(p));
        if (clump) RwDestroyClump(clump);
        return out;
    };
    struct Dock {
        const char *parent, *child;
        int parentPort, port;
    };
    for (Dock d : {Dock{"CORE", "NODE", 0, 1}, Dock{"NODE", "LAB", 2, 0}, Dock{"NODE", "HAB", 3, 0}, Dock{"NODE", "AIRLOCK", 4, 0},
                   Dock{"CORE", "DOCK", 1, 0}, Dock{"CORE", "TRUSS", 4, 0}, Dock{"TRUSS", "SOLAR", 1, 0},
                   Dock{"TRUSS", "SOLAR", 2, 0}}) {
        auto a = codes(d.parent), b = codes(d.child);
        ASSERT_LT(d.parentPort, static_cast<int>(a.size())) << d.parent;
        ASSERT_LT(d.port, static_cast<int>(b.size())) << d.child;
        int ca = a[size_t(d.parentPort)], cb = b[size_t(d.port)];
        bool beyond = std::abs(ca) > 2024 || std::abs(cb) > 2024;
        int na = std::abs(ca) > 2024 ? std::abs(ca) - 1000 : std::abs(ca), nb = std::abs(cb) > 2024 ? std::abs(cb) - 1000 : std::abs(cb);
        EXPECT_TRUE(!beyond || (ca > 0) != (cb > 0)) << d.parent << " " << d.child;
        EXPECT_EQ((na - 1024) >> 5, (nb - 1024) >> 5) << d.parent << " " << d.child;
    }
}

// ---- Scenes ----------------------------------------------------------------------------------

constexpr double kHalfPi = 1.5707963267948966;
constexpr int kPaneWidth = 640, kPaneHeight = 460;  // the walk-through views' pane
constexpr uint16_t kUnpainted = 0xF81F;             // a colour none of the scenes holds

std::string Bytes(HGLOBAL h) {
    if (!h) return "";
    const char* p = static_cast<const char*>(win32::GlobalLock(h));
    std::string out(p, win32::GlobalSize(h));
    win32::GlobalUnlock(h);
    return out;
}
template <typename T>
T Get(const std::string& b, size_t at) {
    T v{};
    if (at + sizeof v <= b.size()) std::memcpy(&v, b.data() + at, sizeof v);
    return v;
}

struct StoredView {
    int node;
    double yaw, pitch, zoom;
};
std::vector<StoredView> StoredViews(RiffFile& scene) {
    std::string b = Bytes(scene.GetEntryBlock());
    std::vector<StoredView> out;
    for (size_t at = 0; at + 26 <= b.size(); at += 26)
        out.push_back({Get<uint16_t>(b, at), Get<double>(b, at + 2), Get<double>(b, at + 10), Get<double>(b, at + 18)});
    return out;
}

// The hotspot map as the walk-through views read it.
struct HotspotMap {
    std::string b;
    int width = 0, height = 0, spans = 0, first = 0, last = -1, actions = 0;
    explicit HotspotMap(HGLOBAL h) : b(Bytes(h)) {
        if (b.size() < 18) return;
        width = Get<int16_t>(b, 6), height = Get<int16_t>(b, 8), spans = Get<int16_t>(b, 10);
        first = Get<int16_t>(b, 12), last = Get<int16_t>(b, 14), actions = Get<int16_t>(b, 16);
    }
    std::array<int32_t, 6> Action(int k) const {
        std::array<int32_t, 6> a;
        for (int i = 0; i < 6; ++i) a[size_t(i)] = Get<int32_t>(b, 18 + 24 * size_t(k) + 4 * size_t(i));
        return a;
    }
    int At(int row, int column) const {
        if (row < first || row > last) return 0;
        for (int k = 0; k < spans; ++k) {
            size_t at = 18 + 24 * size_t(actions) + 6 * (size_t(row - first) * size_t(spans) + size_t(k));
            int16_t from = Get<int16_t>(b, at), to = Get<int16_t>(b, at + 2);
            if (from < 0) return 0;
            if (from <= column && column <= to) return Get<int16_t>(b, at + 4);
        }
        return 0;
    }
    // The hotspot under pixel (px, py) from the pane's centre of a view of that yaw, pitch and
    // focal length.
    int Pick(double yaw, double pitch, double f, double px = 0, double py = 0) const {
        double Y = f * std::sin(pitch) - py * std::cos(pitch);
        double X = f * std::cos(yaw) * std::cos(pitch) + py * std::cos(yaw) * std::sin(pitch) + px * std::sin(yaw);
        double Z = f * std::sin(yaw) * std::cos(pitch) + py * std::sin(yaw) * std::sin(pitch) - px * std::cos(yaw);
        double a = 3.141592653589 - std::atan2(Z, X);
        if (a < 0) a += 6.283185307178;
        int column = static_cast<int>(width * a * 0.15915494309193554);
        int row = static_cast<int>((1 - std::atan2(Y, std::sqrt(X * X + Z * Z)) * 0.6366197723677421) * (height / 2));
        return At(std::clamp(row, 0, height - 1), std::clamp(column, 0, width - 1));
    }
    // The view straight at the middle of a hotspot's cells.
    bool Centre(int id, double& yaw, double& pitch) const {
        double x = 0, y = 0, z = 0;
        for (int row = first; row <= last; ++row)
            for (int column = 0; column < width; ++column)
                if (At(row, column) == id) {
                    double az = 3.141592653589 - (column + 0.5) / width * 6.283185307178;
                    double el = (1 - (row + 0.5) / (height / 2)) * kHalfPi;
                    x += std::cos(az) * std::cos(el), y += std::sin(az) * std::cos(el), z += std::sin(el);
                }
        if (x == 0 && y == 0 && z == 0) return false;
        yaw = std::atan2(y, x), pitch = std::atan2(z, std::hypot(x, y));
        return true;
    }
    std::set<int> Ids() const {
        std::set<int> out;
        for (int row = first; row <= last; ++row)
            for (int column = 0; column < width; ++column)
                if (int id = At(row, column)) out.insert(id);
        return out;
    }
};

struct Raster {
    std::vector<uint16_t> pixels = std::vector<uint16_t>(size_t(kPaneWidth) * kPaneHeight, kUnpainted);
    RGB16 palette[256] = {};
    SurfaceDesc desc{kPaneWidth, kPaneHeight, kPaneWidth * 2, 16, 0, palette, pixels.data()};
    uint32_t Rgb(int x, int y) const {  // 5-6-5 widened to 8 bits a channel
        uint16_t p = pixels[size_t(y) * kPaneWidth + size_t(x)];
        return uint32_t(p >> 11) << 19 | uint32_t(p >> 5 & 63) << 10 | uint32_t(p & 31) << 3;
    }
    size_t Unpainted() const { return size_t(std::count(pixels.begin(), pixels.end(), kUnpainted)); }
};

// A panorama drawn as the walk-through views draw it: the eye at the middle, turned by yaw and
// pitch from the model's +x axis with +z up.
Raster DrawPanorama(Anim3DMedia& scene, double yaw, double pitch, double focal) {
    Raster r;
    scene.ResetView();
    scene.RotateViewY(kHalfPi);
    scene.RotateViewZ(kHalfPi);
    scene.RotateViewY(-yaw);
    scene.RotateViewX(-pitch);
    scene.MarkAllDirty();
    scene.DrawModel(r.desc, focal, nullptr);
    return r;
}

int ShapePorts(const std::string& model) {
    RwClump* clump = RwReadShape(Linux(":MEDIA:SCRIPTS:" + model).c_str());
    int n = 0;
    for (RwClump* p = clump ? RwGetFirstChildClump(clump) : nullptr; p; p = RwGetNextClump(p)) ++n;
    if (clump) RwDestroyClump(clump);
    return n;
}

int Blue(uint32_t rgb) { return int(rgb & 0xFF) - int(rgb >> 16 & 0xFF); }

// Every module with an interior: its scene covers the whole pane in each stored view, view p
// looks at port p's NODE hotspot, each pop-up's hotspot lies on its blue wall screen, and the
// script's sound and pop-up media load, each pop-up smaller than the window.
TEST_F(MediaWalk, InteriorsWalkFromPortToPortAndTheirPopUpsLoad) {
    Catalogue c = ReadCatalogue();
    std::set<std::string> kinds;
    bool looping = false;
    int interiors = 0;
    for (size_t k = 0; k < c.codes.size(); ++k) {
        if (c.files[k][2] == "NONE") continue;
        SCOPED_TRACE(c.codes[k]);
        ++interiors;
        Anim3DMedia scene(0);
        scene.SetName((":MEDIA:VRMODELS:" + c.files[k][2]).c_str());
        ASSERT_TRUE(scene.Load());
        EXPECT_EQ(scene.ModelCount(), 1);
        HotspotMap map(scene.GetHotspotMap());
        ASSERT_GT(map.width, 0);
        int ports = ShapePorts(c.files[k][0]);
        std::vector<StoredView> views = StoredViews(scene);
        ASSERT_EQ(views.size(), size_t(ports) + 1) << "a start view and one for each port";
        for (size_t v = 0; v < views.size(); ++v) {
            EXPECT_EQ(views[v].node, 1);
            EXPECT_EQ(DrawPanorama(scene, views[v].yaw, views[v].pitch, views[v].zoom * kPaneWidth).Unpainted(), 0u) << "view " << v;
        }
        Rows script;
        ASSERT_TRUE(ReadList(":MEDIA:VRMODELS:" + c.files[k][3], script));
        int sounds = 0, nodes = 0;
        for (auto& r : script.rows) {
            SCOPED_TRACE(r[0] + " " + (r.size() > 1 ? r[1] : ""));
            if (r[0] == "SND") {
                WaveSound sound(0);
                sound.SetName(r.at(1).c_str());
                EXPECT_TRUE(sound.Load());
                ++sounds;
                continue;
            }
            int id = std::atoi(r[0].c_str());
            ASSERT_GE(r.size(), 3u);
            kinds.insert(r[1]);
            if (r[1] == "NODE") {
                int port = std::atoi(r[2].c_str());
                ASSERT_TRUE(port >= 1 && port <= ports) << "no port " << port;
                const StoredView& v = views[size_t(port)];
                EXPECT_EQ(map.Pick(v.yaw, v.pitch, v.zoom * kPaneWidth), id) << "view " << port << " does not face its port";
                ++nodes;
                continue;
            }
            double yaw, pitch;
            ASSERT_TRUE(map.Centre(id, yaw, pitch)) << "hotspot " << id << " is not in the map";
            EXPECT_EQ(map.Pick(yaw, pitch, 400), id);
            Raster seen = DrawPanorama(scene, yaw, pitch, 400);
            int blue = 0;  // the screen's, round its label
            for (int y = -20; y <= 20; ++y)
                for (int x = -20; x <= 20; ++x) blue += Blue(seen.Rgb(kPaneWidth / 2 + x, kPaneHeight / 2 + y)) > 40;
            EXPECT_GT(blue, 41 * 41 / 2) << "hotspot " << id << " is not on its screen";
            auto picture = [&](size_t column) {
                ExpectPicture(r.at(column));
                Size s = PictureSize(r[column]);
                EXPECT_EQ(s.width, std::atoi(r.at(column + 3).c_str()));
                EXPECT_EQ(s.height, std::atoi(r.at(column + 4).c_str()));
            };
            auto smaller = [&](size_t column) {
                ExpectInWindow(r, column);
                EXPECT_LT(std::atoi(r.at(column + 2).c_str()), 640);
                EXPECT_LT(std::atoi(r.at(column + 3).c_str()), 480);
            };
            auto inside = [&](size_t column, size_t background) {
                int x = std::atoi(r.at(column).c_str()), y = std::atoi(r.at(column + 1).c_str());
                EXPECT_TRUE(x >= 0 && y >= 0 && x + std::atoi(r.at(column + 2).c_str()) <= std::atoi(r[background + 2].c_str()) &&
                            y + std::atoi(r.at(column + 3).c_str()) <= std::atoi(r[background + 3].c_str()));
            };
            if (r[1] == "PICT") {
                picture(2);
                smaller(3);
            } else if (r[1] == "MOOV") {
                ExpectMovie(r[2]);
                smaller(3);
                looping = looping || r.at(7) == "LOOP";
            } else if (r[1] == "MVBKGR" || r[1] == "AVBKGR" || r[1] == "TXBKGR") {
                picture(2);
                smaller(3);
                if (r[1] == "MVBKGR") ExpectMovie(r.at(7));
                else if (r[1] == "AVBKGR") ExpectVideo(r.at(7));
                else ExpectText(r.at(7));
                inside(8, 3);
            } else if (r[1] == "GOSCR") {
                EXPECT_GE(std::atoi(r[2].c_str()), 32000);
                EXPECT_FALSE(r.at(3).empty()) << "no tooltip";
            } else {
                ADD_FAILURE() << "unknown keyword";
            }
        }
        EXPECT_EQ(sounds, 1);
        EXPECT_GE(nodes, 1);
    }
    EXPECT_GE(interiors, 2);
    EXPECT_EQ(kinds, (std::set<std::string>{"NODE", "PICT", "MOOV", "MVBKGR", "AVBKGR", "TXBKGR", "GOSCR"}));
    EXPECT_TRUE(looping) << "no looping MOOV";
}

// The mission room: the six hotspots that lead to the screens, 17 that does nothing, and the
// three kinds of action, each hotspot's actions together; the animation that action 0 waits for
// ends by itself.
TEST_F(MediaWalk, TheMissionRoomHasItsSixConsolesAndItsActions) {
    Anim3DMedia room(0);
    room.SetName(":MEDIA:VRMODELS:MISSROOM.PVX");
    ASSERT_TRUE(room.Load());
    HotspotMap map(room.GetHotspotMap());
    std::set<int> ids = map.Ids();
    for (int id : {11, 12, 13, 14, 15, 16, 17}) EXPECT_TRUE(ids.count(id)) << id;
    std::vector<StoredView> views = StoredViews(room);
    ASSERT_GE(views.size(), 1u);
    for (const StoredView& v : views) EXPECT_EQ(DrawPanorama(room, v.yaw, v.pitch, v.zoom * kPaneWidth).Unpainted(), 0u);
    std::set<int> kinds, finished;
    int previous = -1;
    for (int k = 0; k < map.actions; ++k) {
        auto a = map.Action(k);
        SCOPED_TRACE("action of hotspot " + std::to_string(a[0]));
        EXPECT_TRUE(a[0] == previous || !finished.count(a[0])) << "the hotspot's actions are not together";
        if (a[0] != previous) finished.insert(previous);
        previous = a[0];
        kinds.insert(a[1]);
        EXPECT_TRUE(ids.count(a[0]));
        EXPECT_NE(a[0], 17);
        if (a[1] == 0) {
            uint32_t id = uint32_t(a[2] - 1);
            ASSERT_GE(room.GetAnimationFrame(id), 1) << "no animation " << id;
            room.SetClock(5000);
            room.StartAnimation(id);
            EXPECT_TRUE(room.IsAnimationPlaying(id));
            room.SetClock(65000);
            room.NeedsUpdate();
            EXPECT_FALSE(room.IsAnimationPlaying(id)) << "waiting for it would never end";
            EXPECT_GT(room.GetAnimationFrame(id), 1);
        } else if (a[1] == 1) {
            EXPECT_TRUE(a[4] > 0 && a[4] < 180) << "field of view " << a[4];
        } else if (a[1] == 2) {
            EXPECT_TRUE(a[2] >= 1 && size_t(a[2]) <= views.size()) << "no stored view " << a[2];
            EXPECT_TRUE(a[0] < 11 || a[0] > 16) << "a jump would keep its console from its screen";
        }
    }
    EXPECT_EQ(kinds, (std::set<int>{0, 1, 2}));
}

// The Earth's globe against the source map, drawn as the orbit view draws it: the planet's
// frame turned into the camera's with every rotation element times 100, the translation in
// hundredths of the planet's radius. From 4 radii straight above a place, the places about it
// lie where a sphere of the planet's radius in its own frame (z to the north pole, x to
// longitude 0) puts them, and so does the limb.
TEST_F(MediaWalk, TheEarthIsAGlobeOfThePlanetsSizeForTheOrbitViewTexturedWithTheMap) {
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    FILE* in = std::fopen(KV3_SOURCE_DIR "/media/sources/earth_1024.jpg", "rb");
    ASSERT_NE(in, nullptr);
    jpeg_stdio_src(&info, in);
    jpeg_read_header(&info, 1);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    int w = int(info.output_width), h = int(info.output_height);
    std::vector<uint8_t> map(size_t(w) * size_t(h) * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = map.data() + size_t(info.output_scanline) * size_t(w) * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(in);

    Anim3DMedia earth(0);
    earth.SetName(":MEDIA:EARTH.PVX");
    ASSERT_TRUE(earth.Load());
    EXPECT_EQ(earth.ModelCount(), 1);
    const double kDeg = 3.14159265358979323846 / 180, distance = 400, focal = 400;
    struct Place {
        double lon, lat;
    };
    for (Place p : {Place{0, 0}, Place{90, 0}, Place{-120, 30}, Place{150, -40}, Place{30, 60}}) {
        SCOPED_TRACE(std::to_string(p.lon) + " " + std::to_string(p.lat));
        double lo = p.lon * kDeg, la = p.lat * kDeg;
        // Camera rows: east, north and up at the place; the camera looks down at it.
        const double rows[9] = {-std::sin(lo), std::cos(lo), 0,
                                -std::sin(la) * std::cos(lo), -std::sin(la) * std::sin(lo), std::cos(la),
                                std::cos(la) * std::cos(lo), std::cos(la) * std::sin(lo), std::sin(la)};
        double view[12] = {};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) view[4 * i + j] = rows[3 * i + j] * 100;
        view[11] = -distance;
        earth.SetView(view);
        earth.MarkAllDirty();
        Raster r;
        earth.DrawModel(r.desc, focal, nullptr);
        // A grid of pixels about the middle, each against the map's texels about the place that
        // its ray meets on a sphere of radius 100.
        int near = 0, points = 0;
        for (int gy = -3; gy <= 3; ++gy)
            for (int gx = -3; gx <= 3; ++gx, ++points) {
                double rx = gx * 20, ry = -gy * 20, rz = -focal;  // the ray in camera space
                double len = std::sqrt(rx * rx + ry * ry + rz * rz);
                rx /= len, ry /= len, rz /= len;
                double b = -distance * rz, t = b - std::sqrt(b * b - (distance * distance - 100 * 100));
                double cx = rx * t, cy = ry * t, cz = rz * t + distance;
                double mx = rows[0] * cx + rows[3] * cy + rows[6] * cz, my = rows[1] * cx + rows[4] * cy + rows[7] * cz;
                double mz = rows[2] * cx + rows[5] * cy + rows[8] * cz;
                double lon = std::atan2(my, mx) / kDeg, lat = std::asin(std::clamp(mz / 100, -1.0, 1.0)) / kDeg;
                uint32_t drawn = r.Rgb(kPaneWidth / 2 + gx * 20, kPaneHeight / 2 + gy * 20);
                int u = int((lon + 180) / 360 * w), v = int((90 - lat) / 180 * h), best = 999;
                for (int dy = -3; dy <= 3; ++dy)
                    for (int dx = -3; dx <= 3; ++dx) {
                        const uint8_t* m = &map[(size_t(std::clamp(v + dy, 0, h - 1)) * size_t(w) + size_t((u + dx + w) % w)) * 3];
                        best = std::min(best, std::max({std::abs(int(m[0] & 0xF8) - int(drawn >> 16 & 0xFF)),
                                                        std::abs(int(m[1] & 0xFC) - int(drawn >> 8 & 0xFF)),
                                                        std::abs(int(m[2] & 0xF8) - int(drawn & 0xFF))}));
                    }
                near += best <= 8;
            }
        EXPECT_GE(near, points * 9 / 10);
        double limb = focal * 100 / std::sqrt(distance * distance - 100 * 100);  // 103.3 pixels
        for (auto [dx, dy] : {std::pair{0, 1}, std::pair{0, -1}, std::pair{1, 0}, std::pair{-1, 0}}) {
            int inner = int(limb - 5), outer = int(limb + 5);
            EXPECT_NE(r.pixels[size_t(kPaneHeight / 2 + dy * inner) * kPaneWidth + size_t(kPaneWidth / 2 + dx * inner)], kUnpainted);
            EXPECT_EQ(r.pixels[size_t(kPaneHeight / 2 + dy * outer) * kPaneWidth + size_t(kPaneWidth / 2 + dx * outer)], kUnpainted);
        }
    }
}

}  // namespace
