// The satellite series files: layout, byte order, and refusal of counts that do not fit.
#include "ephemeris/services/satellite_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <cstring>
#include <string>

#include "ephemeris/EPHEM32.h"
#include "ephemeris/tests/fixture_files.h"

namespace {

using fixtures::PutDouble;
using fixtures::PutInt16;
using fixtures::PutInt32;

// Reads through memcpy because the tables need not be aligned: Martian records are 26 and 18 bytes
// long, so their doubles can't all fall on 8-byte boundaries. The same holds for the two integer
// readers below.
double DoubleAt(const void* p) {
    double v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
int32_t Int32At(const void* p) {
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
int16_t Int16At(const void* p) {
    int16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Term k: A = k + 0.25, phase = -k, frequency = k / 8; screen term words 4k .. 4k + 3;
// constant j = 1000 + j; matrix word m = -m.
std::string GalileanFile(int16_t n) {
    // The image is 2 + 24n + 368 + 16n + 108 bytes, that is 40n + 478, so 425 terms give 17478.
    // Every value depends on its index, so a table read from the wrong offset shows up as a wrong
    // number.
    std::string out;
    PutInt16(out, n);
    for (int k = 0; k < n; ++k) {
        PutDouble(out, k + 0.25);
        PutDouble(out, -k);
        PutDouble(out, k / 8.0);
    }
    // With n = 425 these constants begin at 2 + 24 * 425 = 10202, the screen terms at 10570 and
    // the matrices at 17370.
    for (int j = 0; j < 46; ++j) PutDouble(out, 1000 + j);
    for (int k = 0; k < n; ++k)
        for (int w = 0; w < 4; ++w) PutInt32(out, 4 * k + w);
    for (int m = 0; m < 27; ++m) PutInt32(out, -m);
    return out;
}

struct MarsTerm {
    int16_t element;
    double amplitude, frequency, phase;
};

// Appends one satellite's block of 2 + 44n bytes: the count, then n records of 26 bytes for the
// double theory, then n of 18 bytes for the drawing one. A file is two such blocks, Phobos first,
// so Deimos's offsets depend on Phobos's count. With n = 0 only the count is written and the other
// arguments go unused.
void PutMarsSeries(std::string& out, int n, int16_t element, double base) {
    PutInt16(out, static_cast<int16_t>(n));
    for (int k = 0; k < n; ++k) {
        PutInt16(out, element);
        PutDouble(out, base + k);
        PutDouble(out, base + k + 0.5);
        PutDouble(out, -(base + k));
    }
    for (int k = 0; k < n; ++k) {
        PutInt16(out, element);
        PutInt32(out, 0x10000000 + k);
        PutDouble(out, base / 100 + k);
        PutInt32(out, -0x20000 - k);
    }
}

class SatelliteFiles : public ::testing::Test {
  protected:
    // The library keeps its tables in global state, so they are dropped first, and the loaders are
    // then pointed at this test's own temporary folder. A test must Put a file before loading it.
    void SetUp() override {
        PlanetShuts();
        fixtures::ServedFolder() = folder_.path();
        SetCheckOnHDProc(fixtures::OpenServed);
    }
    void TearDown() override { PlanetShuts(); }
    // Writing the same name again replaces the earlier file, which the loops over refused files
    // rely on.
    void Put(const std::string& name, const std::string& bytes) {
        folder_.Write("PLANDATA/" + name, bytes);
    }
    testing_support::TempFolder folder_;
};

TEST_F(SatelliteFiles, GalileanTablesLieWhereTheLayoutSays) {
    const std::string file = GalileanFile(425);
    ASSERT_EQ(file.size(), 17478u);
    EXPECT_EQ(static_cast<unsigned char>(file[0]), 0x01);  // 425 is stored as 01 A9
    EXPECT_EQ(static_cast<unsigned char>(file[1]), 0xA9);
    Put("GALSBIN.DAT", file);
    ASSERT_EQ(load_GalSatcoefficients(), 1);
    EXPECT_EQ(ephemeris::GalileanTables(), nullptr);  // not usable before indexing
    AllocGalSatCoefficients();
    AllocGalSatCoefficients();  // a second call must not swap the numbers back
    const ephemeris::GalSatTables* t = ephemeris::GalileanTables();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->count, 425);
    // The series starts right after the 2-byte count, so stepping back 2 gives the start of the
    // image, and the offsets below are plain file offsets.
    const unsigned char* image = t->series - 2;
    EXPECT_EQ(t->constants, reinterpret_cast<const double*>(image + 10202));
    EXPECT_EQ(t->screenSeries, image + 10570);
    EXPECT_EQ(t->screenMatrices, image + 17370);
    EXPECT_EQ(DoubleAt(t->series), 0.25);
    // The last term, k = 424, checks the stride of 24 bytes: amplitude 424.25, phase -424,
    // frequency 424 / 8 = 53.
    EXPECT_EQ(DoubleAt(t->series + 24 * 424 + 0), 424.25);
    EXPECT_EQ(DoubleAt(t->series + 24 * 424 + 8), -424.0);
    EXPECT_EQ(DoubleAt(t->series + 24 * 424 + 16), 53.0);
    EXPECT_EQ(DoubleAt(t->constants), 1000.0);
    EXPECT_EQ(DoubleAt(reinterpret_cast<const unsigned char*>(t->constants) + 8 * 45), 1045.0);
    // The last screen word, 1699, lies at 10570 + 16 * 424 + 12 = 17366, directly before the
    // matrices.
    EXPECT_EQ(Int32At(t->screenSeries + 16 * 424 + 12), 4 * 424 + 3);
    EXPECT_EQ(Int32At(t->screenMatrices + 4 * 26), -26);

    PlanetShuts();
    EXPECT_EQ(ephemeris::GalileanTables(), nullptr);
}

TEST_F(SatelliteFiles, GalileanCountsThatDoNotFitAreRefused) {
    std::string file = GalileanFile(425);
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"count larger than the file",
         [&] {
             std::string f = file;
             // 0x01AA is 426 terms, which would need 17518 bytes, 40 more than there are.
             f[1] = static_cast<char>(0xAA);
             return f;
         }()},
        {"count smaller than the file",
         [&] {
             std::string f = file;
             // 0x01A8 is 424 terms, which would leave 40 bytes over; the size must match exactly,
             // not merely suffice.
             f[1] = static_cast<char>(0xA8);
             return f;
         }()},
        {"negative count",
         [&] {
             std::string f = file;
             // 0xFFA9 read as a signed 16-bit number is -87.
             f[0] = static_cast<char>(0xFF);
             return f;
         }()},
        {"truncated", file.substr(0, file.size() - 1)},
        {"fewer terms than the theory reads", GalileanFile(424)},
        {"only a count", file.substr(0, 2)},
        {"empty", std::string()},
    };
    // The cases share one library state with no shutdown between them. Indexing after a refused
    // load must do no harm and must still publish no tables.
    for (const Case& c : cases) {
        Put("GALSBIN.DAT", c.bytes);
        EXPECT_EQ(load_GalSatcoefficients(), 0) << c.what;
        AllocGalSatCoefficients();
        EXPECT_EQ(ephemeris::GalileanTables(), nullptr) << c.what;
    }
    EXPECT_EQ(load_MarSatcoefficients(), 0);  // missing file
}

TEST_F(SatelliteFiles, MartianTablesOfBothSatellites) {
    std::string file;
    PutMarsSeries(file, 2, 3, 10.0);
    PutMarsSeries(file, 3, 5, 20.0);
    ASSERT_EQ(file.size(), 4u + 44 * 5);
    Put("MARSBIN.DAT", file);
    ASSERT_EQ(load_MarSatcoefficients(), 1);
    AllocMarSatCoefficients();
    const ephemeris::MarSatTables* t = ephemeris::MartianTables();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->phobos.count, 2);
    EXPECT_EQ(t->deimos.count, 3);
    // Offset 26 is the second Phobos term, k = 1, so with base 10 its doubles are 11, 11.5 and
    // -11.
    EXPECT_EQ(Int16At(t->phobos.series + 26), 3);
    EXPECT_EQ(DoubleAt(t->phobos.series + 26 + 2), 11.0);
    EXPECT_EQ(DoubleAt(t->phobos.series + 26 + 10), 11.5);
    EXPECT_EQ(DoubleAt(t->phobos.series + 26 + 18), -11.0);
    EXPECT_EQ(Int16At(t->deimos.series + 26 * 2), 5);
    EXPECT_EQ(DoubleAt(t->deimos.series + 26 * 2 + 18), -22.0);
    // The third drawing record of Deimos: the element at 0, a word at 2, the double at 6 and the
    // last word at 14. The double is 20 / 100 + 2 = 2.2.
    const unsigned char* last = t->deimos.screenSeries + 18 * 2;
    EXPECT_EQ(Int16At(last), 5);
    EXPECT_EQ(Int32At(last + 2), 0x10000002);
    EXPECT_EQ(DoubleAt(last + 6), 2.2);
    EXPECT_EQ(Int32At(last + 14), -0x20002);
}

TEST_F(SatelliteFiles, EmptyMartianFormAndPhobosWithoutTerms) {
    std::string file;
    PutMarsSeries(file, 0, 0, 0);
    PutMarsSeries(file, 1, 1, 5.0);
    Put("MARSBIN.DAT", file);
    ASSERT_EQ(load_MarSatcoefficients(), 1);
    AllocMarSatCoefficients();
    const ephemeris::MarSatTables* t = ephemeris::MartianTables();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->phobos.count, 0);
    EXPECT_EQ(t->deimos.count, 1);
    EXPECT_EQ(t->deimos.series, t->phobos.series + 2);  // Deimos's count at 2, its terms at 4
    EXPECT_EQ(DoubleAt(t->deimos.series + 2), 5.0);
}

TEST_F(SatelliteFiles, MartianCountsThatDoNotFitAreRefused) {
    std::string good;
    PutMarsSeries(good, 2, 3, 10.0);
    PutMarsSeries(good, 3, 5, 20.0);
    std::string badElement;
    // The sizes agree here (46 + 2 bytes), so only the check of the element index can refuse this
    // file.
    PutMarsSeries(badElement, 1, 6, 1.0);
    PutMarsSeries(badElement, 0, 0, 0);
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"Phobos count too large",
         [&] {
             std::string f = good;
             // Three Phobos terms would end at byte 134, inside Deimos's second double term.
             f[1] = 3;
             return f;
         }()},
        {"Deimos count too large",
         [&] {
             std::string f = good;
             // Byte 91 is the low byte of Deimos's count, after Phobos's 2 + 88 bytes and the high
             // byte. A fourth term would need 44 bytes more than the file has.
             f[2 + 88 + 1] = 4;
             return f;
         }()},
        {"Deimos count too small",
         [&] {
             std::string f = good;
             f[2 + 88 + 1] = 2;
             return f;
         }()},
        {"negative count",
         [&] {
             std::string f = good;
             f[0] = static_cast<char>(0x80);
             return f;
         }()},
        {"truncated", good.substr(0, good.size() - 1)},
        {"no Deimos count", good.substr(0, 2 + 88)},
        {"element index outside 0 to 5", badElement},
        {"empty", std::string()},
    };
    for (const Case& c : cases) {
        Put("MARSBIN.DAT", c.bytes);
        EXPECT_EQ(load_MarSatcoefficients(), 0) << c.what;
        AllocMarSatCoefficients();
        EXPECT_EQ(ephemeris::MartianTables(), nullptr) << c.what;
    }
}

// Damaged fixed-point terms (every word of the drawing series at its largest) make sums that
// wrap, never signed overflow; the double theories read no such words.
TEST_F(SatelliteFiles, DrawingSeriesWithDamagedWordsWrap) {
    std::ifstream shipped(KV3_SOURCE_DIR "/data/PLANDATA/GALSBIN.DAT", std::ios::binary);
    std::string galilean((std::istreambuf_iterator<char>(shipped)), {});
    ASSERT_EQ(galilean.size(), 17478u);
    // The literal holds no zero byte, so each replacement puts in exactly four bytes and the file
    // keeps its size. The count and the double tables stay as shipped, so the loader still accepts
    // it.
    for (size_t at = 10570; at < 17370; at += 4) galilean.replace(at, 4, "\x7f\xff\xff\xff");
    std::string mars;
    for (int satellite = 0; satellite < 2; ++satellite) {
        // Six terms, one for each element index 0 to 5, so that every element receives a damaged
        // word.
        PutInt16(mars, 6);
        for (int16_t k = 0; k < 6; ++k) {
            PutInt16(mars, k);
            PutDouble(mars, 1e-6);
            PutDouble(mars, 0.1);
            PutDouble(mars, 0.0);
        }
        for (int16_t k = 0; k < 6; ++k) {
            PutInt16(mars, k);
            PutInt32(mars, 0x7fffffff);
            PutDouble(mars, 1e9);
            PutInt32(mars, 0x7fffffff);
        }
    }
    Put("GALSBIN.DAT", galilean);
    Put("MARSBIN.DAT", mars);
    // The planets' constants come from the shipped folder; the served folder must be switched back
    // before the satellite loads, or they would read the shipped files instead of the damaged
    // ones.
    fixtures::ServedFolder() = KV3_SOURCE_DIR "/data";  // the planets' constants
    ASSERT_EQ(load_planet_globals(), 1);
    fixtures::ServedFolder() = folder_.path();
    ASSERT_EQ(load_GalSatcoefficients(), 1);
    AllocGalSatCoefficients();
    ASSERT_EQ(load_MarSatcoefficients(), 1);
    AllocMarSatCoefficients();
    // The days lie 36525 apart, a Julian century, so the time arguments differ widely in size and
    // sign.
    for (int32_t day : {2415020, 2451545, 2488070}) {
        double p[4][3], v[4][3], q[3], w[3];
        // Flag 2 asks for velocities; with a lower flag v would stay unset and the checks below
        // would read uninitialised numbers.
        GalileanSatellitesScreen(2, day, 0.3, p, v);
        for (int16_t body : {12, 13}) MartianSatellitesScreen(1, body, day, 0.3, q, w);
        for (int k = 0; k < 4; ++k)
            for (int c = 0; c < 3; ++c) EXPECT_TRUE(std::isfinite(p[k][c]) && std::isfinite(v[k][c]));
        for (int c = 0; c < 3; ++c) EXPECT_TRUE(std::isfinite(q[c]) && std::isfinite(w[c]));
    }
}

// Stands outside the fixture because it serves the shipped folder, so it does its own shutdown
// before and after. Zero terms for both satellites still count as a successful load with usable
// tables, unlike a refused file.
TEST(ShippedSatelliteFiles, MartianFileIsTheEmptyForm) {
    PlanetShuts();
    fixtures::ServedFolder() = KV3_SOURCE_DIR "/data";
    SetCheckOnHDProc(fixtures::OpenServed);
    ASSERT_EQ(load_MarSatcoefficients(), 1);
    AllocMarSatCoefficients();
    const ephemeris::MarSatTables* t = ephemeris::MartianTables();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->phobos.count, 0);
    EXPECT_EQ(t->deimos.count, 0);
    PlanetShuts();
}

}  // namespace
