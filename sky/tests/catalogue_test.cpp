// The shipped star and deep-sky catalogues load, keep their zones and give the published
// places, magnitudes and names of bright stars.
#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "sky/tests/sky_fixture.h"

namespace {

using namespace sky_test;

// Only the ratios of the components matter, so rounding of the vector's length does no harm. Right
// ascension comes out from 0 to 360 degrees and declination from -90 to 90.
void Angles(const int16_t d[3], double* ra, double* dec) {
    *ra = std::atan2(d[1], d[0]) * 180 / M_PI;
    // atan2 gives -180 to 180 degrees; a right ascension of -90 becomes 270.
    if (*ra < 0) *ra += 360;
    double n = std::sqrt(1.0 * d[0] * d[0] + 1.0 * d[1] * d[1]);
    *dec = std::atan2(d[2], n) * 180 / M_PI;
}

// The zone of a direction, with room for the rounding of its Q15 components.
bool InZone(int zone, double ra, double dec) {
    // One Q15 step is about 0.0017 degrees. In right ascension it grows with 1/cos(dec), to about
    // 0.007 at declination 75, still within this slack.
    const double slack = 0.01;
    if (zone == 240) return dec < -75 + slack;
    if (zone == 241) return dec > 75 - slack;
    // Zones 0 to 239 are 24 sectors of ten bands, each 15 degrees wide and high. Zone 55 is sector
    // 5, band 5: right ascension 75 to 90, declination 0 to 15.
    int sector = zone / 10, band = zone % 10;
    double raLow = sector * 15.0, decLow = -75 + 15.0 * band;
    // Rounding can carry a record of sector 0 just below 360 degrees, or one of sector 23 just
    // above 0, so both sides of the seam are accepted.
    bool raOk = (ra >= raLow - slack && ra <= raLow + 15 + slack) || (sector == 0 && ra > 360 - slack) ||
                (sector == 23 && ra < slack);
    return raOk && dec >= decLow - slack && dec <= decLow + 15 + slack;
}

template <typename Record>
void CheckZones(const sky::MemBlock& index, const sky::MemBlock& records, const char* what) {
    const auto* spans = static_cast<const sky::ZoneSpan16*>(index.Data);
    // LockBlock takes a pointer it may write through, so the const is dropped from the caller's
    // own block. The records are read only after the lock has succeeded.
    sky::MemBlock& block = const_cast<sky::MemBlock&>(records);
    ASSERT_EQ(sky::LockBlock(&block, 1), 1);
    const auto* all = static_cast<const Record*>(block.Data);
    size_t total = 0;
    for (int z = 0; z < sky::kZoneCount; ++z) {
        total += spans[z].Count;
        for (int i = 0; i < spans[z].Count; ++i) {
            const Record& r = all[spans[z].First + i];
            double ra, dec;
            Angles(r.Direction, &ra, &dec);
            ASSERT_TRUE(InZone(z, ra, dec)) << what << " zone " << z << " record " << i << " at " << ra << ", " << dec;
            if (i > 0) {
                // Equal codes may follow each other but none may fall: a visitor that stops at the
                // first record too faint would otherwise miss brighter ones behind it.
                ASSERT_LE(all[spans[z].First + i - 1].MagnitudeCode, r.MagnitudeCode) << what << " zone " << z;
            }
        }
    }
    // The zone counts together must account for the whole block, with no records or odd bytes left
    // over.
    EXPECT_EQ(total * sizeof(Record), block.Size) << what;
}

class ShippedCatalogues : public SkyLibrary {};

TEST_F(ShippedCatalogues, EveryZoneHoldsItsOwnRecordsBrightestFirst) {
    ASSERT_EQ(Start(), 0);
    CheckZones<sky::StarRecord>(sky::ResidentStarIndex, sky::ResidentStars, "stars");
    CheckZones<sky::DeepSkyRecord>(sky::ResidentDeepSkyIndex, sky::ResidentDeepSky, "deep sky");
    // The resident file holds the stars to magnitude code 90, the on-demand one the rest.
    const auto* stars = static_cast<const sky::StarRecord*>(sky::ResidentStars.Data);
    size_t count = sky::ResidentStars.Size / sizeof(sky::StarRecord);
    EXPECT_GT(count, 10000u);
    // Code 90 is magnitude 7.0 by the conversion used for the bright stars below.
    for (size_t i = 0; i < count; ++i) ASSERT_LE(+(stars[i].MagnitudeCode), 90) << i;
    const auto* onDemand = static_cast<const sky::ZoneSpan32*>(sky::OnDemandStarIndex.Data);
    uint64_t faint = 0;
    for (int z = 0; z < sky::kZoneCount; ++z) faint += onDemand[z].Count;
    EXPECT_GT(faint, 10000u);
}

// The star-name index entry of a star and its proper name, read with the library's loaders.
std::string ProperName(int16_t yale) {
    sky::MemBlock index{}, names{};
    // A star without a positive Yale number has no index entry, so the test comes first and no
    // file is loaded.
    if (yale <= 0 || !sky::LoadWholeFile("CATALOGS\\ST_NINDX.DAT", &index, 0, 0) ||
        !sky::LoadWholeFile("CATALOGS\\ST_PRNMS.DAT", &names, 0, 0))
        return "";
    sky::LockBlock(&index, 1);
    sky::LockBlock(&names, 1);
    std::string name;
    // Yale numbers count from 1 and entries take six bytes: number 2 occupies bytes 6 to 11 and
    // needs a file of at least 12.
    if (static_cast<uint32_t>(yale) * 6 <= index.Size) {
        // Only whole entries are converted. The index is loaded anew on each call, so it is
        // swapped just once; a second swap would undo the first.
        sky::SwapRecords(sky::kStarNameIndexTemplate, index.Size / 6 * 6, index.Data);
        int16_t entry = static_cast<const int16_t*>(index.Data)[3 * (yale - 1)];
        // A negative entry means no proper name. Names lie in slots of 26 bytes; the string is
        // built with that length first, so a name filling its slot still ends, and c_str then
        // drops the zero padding.
        if (entry >= 0 && static_cast<uint32_t>(entry + 1) * 26 <= names.Size)
            name = std::string(static_cast<const char*>(names.Data) + 26 * entry, 26).c_str();
    }
    sky::FreeBlock(&index);
    sky::FreeBlock(&names);
    return name;
}

TEST_F(ShippedCatalogues, BrightStarsHaveTheirPublishedPlacesMagnitudesAndNames) {
    ASSERT_EQ(Start(), 0);
    struct Star {
        const char* name;
        double ra, dec;  // J2000 degrees (Hipparcos, ESA 1997)
        double v;        // Hipparcos V magnitude
    };
    const Star bright[] = {
        {"Sirius", 101.28716, -16.71612, -1.44},  {"Canopus", 95.98796, -52.69566, -0.62},
        {"Arcturus", 213.91530, 19.18241, -0.05}, {"Vega", 279.23473, 38.78369, 0.03},
        {"Capella", 79.17233, 45.99799, 0.08},    {"Rigel", 78.63447, -8.20164, 0.18},
        {"Procyon", 114.82549, 5.22499, 0.40},    {"Betelgeuse", 88.79294, 7.40706, 0.45},
        {"Altair", 297.69583, 8.86832, 0.76},     {"Aldebaran", 68.98016, 16.50930, 0.87},
        {"Spica", 201.29825, -11.16132, 0.98},    {"Deneb", 310.35798, 45.28034, 1.25},
    };
    const auto* stars = static_cast<const sky::StarRecord*>(sky::ResidentStars.Data);
    size_t count = sky::ResidentStars.Size / sizeof(sky::StarRecord);
    for (const Star& star : bright) {
        SCOPED_TRACE(star.name);
        const sky::StarRecord* found = nullptr;
        double best = 1e9;
        for (size_t i = 0; i < count; ++i) {
            double ra, dec;
            Angles(stars[i].Direction, &ra, &dec);
            // The difference in right ascension shrinks with cos(dec) to become a distance on the
            // sky. It is not wrapped at 360 degrees; the listed stars lie between 68 and 311.
            double d = std::hypot((ra - star.ra) * std::cos(dec * M_PI / 180), dec - star.dec);
            if (d < best) {
                best = d;
                found = &stars[i];
            }
        }
        ASSERT_NE(found, nullptr);
        EXPECT_LT(best, 0.01);  // a Q15 direction holds about 6 arc seconds
        // Code 20 stands for magnitude 0.0 and each unit for a tenth: a code of 6 would give -1.4,
        // within the tolerance of Sirius's -1.44.
        EXPECT_NEAR((+(found->MagnitudeCode) - 20) / 10.0, star.v, 0.15);
        EXPECT_TRUE(+(found->SizeAndMarks) & 0x08) << "proper-name bit";
        EXPECT_EQ(ProperName(+(found->Yale)), star.name);
        // Compares the zone computed from the coordinates with the one whose span contains the
        // record's position in the file. Spans are half-open, and -1, which matches no zone, means
        // that no span holds it.
        EXPECT_EQ(sky::SkyZoneOf(star.ra, star.dec), [&] {
            // the star's zone holds it
            const auto* spans = static_cast<const sky::ZoneSpan16*>(sky::ResidentStarIndex.Data);
            size_t at = static_cast<size_t>(found - stars);
            for (int z = 0; z < sky::kZoneCount; ++z)
                if (at >= spans[z].First && at < static_cast<size_t>(spans[z].First) + spans[z].Count) return z;
            return -1;
        }());
    }
}

// A read succeeds only if all 144 bytes are there. At the file's size none remain, and 100 bytes
// before it only 100 do, so both must fail.
TEST_F(ShippedCatalogues, DescriptionReadsStayInsideTheFile) {
    ASSERT_EQ(Start(), 0);
    sky::DescriptionFile file{};
    std::strcpy(file.Path, "CATALOGS\\ST_DESC.DAT");
    file.File = sky::CheckOnHDOpen(file.Path, 32);
    ASSERT_GT(file.File, 0);
    win32::DWORD size = win32::GetFileSize(file.File, nullptr);
    char record[144];
    EXPECT_TRUE(sky::ReadFileAt(&file, record, 0, 144));
    EXPECT_FALSE(sky::ReadFileAt(&file, record, static_cast<int32_t>(size), 144));       // beyond the end
    EXPECT_FALSE(sky::ReadFileAt(&file, record, static_cast<int32_t>(size) - 100, 144));  // cut short
    win32::_lclose(file.File);
}

}  // namespace

namespace {

struct Visits {
    int records = 0;
    int outside = 0;
    int unsorted = 0;
    int faintest = 255;  // a zone ends at the first record above this code
    // No zone has number -1, so the first record is not compared with a predecessor.
    int lastZone = -1, lastCode = -1;
};

// Called for each record of a visible zone with the caller's Visits as context. A nonzero result
// goes on with the zone and zero ends it; the record that ends it has already been counted.
int VisitStar(const void* record, int zone, void* context) {
    auto& v = *static_cast<Visits*>(context);
    sky::StarRecord star;
    std::memcpy(&star, record, sizeof star);
    double ra, dec;
    Angles(star.Direction, &ra, &dec);
    if (!InZone(zone, ra, dec)) ++v.outside;
    // Brightness order holds only within a zone, since each starts again at its brightest record.
    if (zone == v.lastZone && star.MagnitudeCode < v.lastCode) ++v.unsorted;
    v.lastZone = zone;
    v.lastCode = star.MagnitudeCode;
    ++v.records;
    return star.MagnitudeCode <= v.faintest;
}

// A global count, because the beep handler is a plain function with no context argument.
int gBeeps = 0;
void CountBeep(win32::UINT) { ++gBeeps; }

class ZoneWalk : public ShippedCatalogues {
protected:
    // Replaces the whole map of 242 flags, 240 regular zones and two caps, so nothing stays
    // visible from an earlier selection. The library must be started first.
    void Show(std::initializer_list<int> zones) {
        ASSERT_EQ(sky::LockBlock(&sky::ZoneMap, 1), 1);
        auto* map = static_cast<uint8_t*>(sky::ZoneMap.Data);
        std::memset(map, 0, 242);
        for (int z : zones) map[z] = 1;
    }
    // Takes the expected number of visits straight from an index. The on-demand index has 32-bit
    // spans and the resident one 16-bit spans, so the flag must match the index passed.
    uint32_t Count(const sky::MemBlock& index, bool wide, std::initializer_list<int> zones) {
        uint32_t n = 0;
        for (int z : zones)
            n += wide ? static_cast<const sky::ZoneSpan32*>(index.Data)[z].Count
                      : static_cast<const sky::ZoneSpan16*>(index.Data)[z].Count;
        return n;
    }
};

TEST_F(ZoneWalk, VisibleZonesResidentThenOnDemand) {
    ASSERT_EQ(Start(), 0);
    // Sectors 0 and 23 on either side of the right ascension seam, one zone by the equator, and
    // both polar caps.
    auto zones = {0, 55, 230, 240, 241};
    Show(zones);
    Visits resident;
    ASSERT_EQ(sky::VisitResidentZones(sky::ZoneCatalogue::Stars, VisitStar, &resident), 1);
    EXPECT_EQ(resident.records, static_cast<int>(Count(sky::ResidentStarIndex, false, zones)));
    EXPECT_EQ(resident.outside, 0);
    EXPECT_EQ(resident.unsorted, 0);
    Visits onDemand;
    ASSERT_EQ(sky::VisitOnDemandZones(sky::ZoneCatalogue::Stars, VisitStar, &onDemand), 1);
    EXPECT_EQ(onDemand.records, static_cast<int>(Count(sky::OnDemandStarIndex, true, zones)));
    EXPECT_GT(onDemand.records, 0);
    EXPECT_EQ(onDemand.outside, 0);
    EXPECT_EQ(onDemand.unsorted, 0);
    // A limit ends each zone at its first fainter record: at most one such record per zone.
    Visits bright;
    // Code 40 is magnitude 2.0; the earlier pass, with its limit of 255, went through every
    // record.
    bright.faintest = 40;
    sky::VisitResidentZones(sky::ZoneCatalogue::Stars, VisitStar, &bright);
    EXPECT_LT(bright.records, resident.records);
}

TEST_F(ZoneWalk, AMissingOnDemandFileBeepsOnce) {
    ASSERT_EQ(Start(), 0);
    Show({10, 11});
    // The beep is given once until this reset, so an earlier one must not silence the one counted
    // here.
    sky::ResetMissingFileBeeps();
    gBeeps = 0;
    win32::SetBeepHandler(CountBeep);
    sky_host::TheHost().refused = {"CATALOGS/ST_SPH.DAT"};
    Visits v;
    EXPECT_EQ(sky::VisitOnDemandZones(sky::ZoneCatalogue::Stars, VisitStar, &v), 0);
    // The second visit must fail like the first but stay silent, leaving the count at one.
    EXPECT_EQ(sky::VisitOnDemandZones(sky::ZoneCatalogue::Stars, VisitStar, &v), 0);
    win32::SetBeepHandler(nullptr);
    EXPECT_EQ(gBeeps, 1);
    EXPECT_EQ(v.records, 0);
    // The resident pass still draws.
    EXPECT_EQ(sky::VisitResidentZones(sky::ZoneCatalogue::Stars, VisitStar, &v), 1);
    EXPECT_GT(v.records, 0);
}

}  // namespace
