// A walk over the built media tree: every media path the screens name, and every path named
// inside the tree's scripts and lists, resolves and loads with the program's own loaders
// (movies are probed with FFmpeg's demuxers until the program's movie media can open them).
#include <gtest/gtest.h>

#include <algorithm>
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

#include "framework/bitmaps.h"
#include "framework/list_files.h"
#include "framework/pictures.h"
#include "framework/quicktime.h"
#include "framework/report.h"
#include "framework/settings.h"
#include "framework/wave_sound.h"
#include "platform/quicktime/pict_decoder.h"
#include "platform/renderware/rwl20.h"
#include "platform/win32/display.h"
#include "platform/win32/kernel.h"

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
        for (int32_t column = 0; column < 8; ++column) {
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
        ASSERT_TRUE(win32::SetScreenMode(640, 480, 16));
        ASSERT_TRUE(SelectWaveDevice());  // without a device the sounds would not read their samples
    }
    static void TearDownTestSuite() {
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
    Probe ExpectMovie(const std::string& path) {
        SCOPED_TRACE(path);
        Probe p = ProbeMovie(path);
        EXPECT_TRUE(p.ok);
        EXPECT_GT(p.frames, 0);
        return p;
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

}  // namespace
