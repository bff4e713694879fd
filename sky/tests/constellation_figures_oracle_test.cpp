// Constellation figures: every segment end of Orion, the Great Bear and Bootes where ERFA puts the
// direction the figure file gives it, moved by the file's space motion and parallax (eraPmpx),
// aberrated and reduced to the true equator of the date, then projected by the orthographic
// formula written here.
#include <cmath>
#include <cstring>
#include <vector>

#include <erfa.h>
#include <gtest/gtest.h>

#include "sky/engine/constellations.h"
#include "sky/engine/frame_bodies.h"
#include "sky/engine/projection.h"
#include "sky/engine/view_matrices.h"
#include "sky/tests/erfa_places.h"
#include "sky/tests/sky_fixture.h"

namespace {

using namespace sky;

std::vector<int32_t> gEnds;
void Capture(int32_t x1, int32_t y1, int32_t x2, int32_t y2) { gEnds.insert(gEnds.end(), {x1, y1, x2, y2}); }

// ERFA's apparent direction of a figure end at a date: its Q15 direction, its yearly change of
// direction scaled by 2^29 and its parallax scaled by 2^31 (radians), as star records hold them.
void Apparent(const FigureEnd& e, int32_t day, double fraction, double out[3]) {
    double place[3];
    sky_test::ErfaMoved(e.Direction, e.Motion, e.Parallax, day, fraction, place);
    sky_test::ErfaApparentOfDate(place, day, fraction, out);
}

class Figures : public sky_test::SkyLibrary {
protected:
    void SetUp() override {
        SkyLibrary::SetUp();
        ASSERT_EQ(Start(), 0);
        if (!sky_test::HaveFile("PLANDATA/BINCOEF.DAT")) GTEST_SKIP() << "no planetary theories in the build tree";
        sky_test::ObserveFromTheEarthsCentre();
        Sky->View.ShowConstellationFigures = 1;
        Sky->ZoomRadius = Sky->ScreenScale = 3000;  // about a minute of arc a pixel
        Sky->ScreenScaleShift = 15;
        ZoomFactor = 0;
        ConstellationLines = Capture;
    }
    void TearDown() override {
        ConstellationLines = nullptr;
        SkyLibrary::TearDown();
    }
};

// Dates a few days past whole eight-year periods from J2000: the fixed-point path carries the
// motion in steps of eight years.
const double kDates[][2] = {{2460311 + 10, 0.4}, {2434013 - 10, 0.1}, {2486609 + 10, 0.7}};

TEST_F(Figures, SegmentEndsWithinAPixelOfErfa) {
    struct {
        const char* abbreviation;
        double ra, dec;  // view centre, degrees
    } figures[] = {{"Ori", 83.0, 3.0}, {"UMa", 170.0, 52.0}, {"Boo", 215.0, 30.0}};  // Arcturus moves 2" a year
    ASSERT_EQ(LoadConstellationFigures(), 1);
    int checked = 0;
    for (const auto& f : figures) {
        int c = -1;
        for (int i = 0; i < 88; ++i)
            if (std::strcmp(static_cast<const char*>(ConstellationInfo.Data) + 72 * i, f.abbreviation) == 0) c = i;
        ASSERT_GE(c, 0);
        for (int i = 0; i < 88; ++i) Sky->View.ConstellationShown[i] = i == c;
        const ZoneSpan16 span = static_cast<const ZoneSpan16*>(FigureIndex.Data)[c];
        ASSERT_GT(span.Count, 5);
        for (const auto& date : kDates) {
            const auto day = static_cast<int32_t>(date[0]);
            Sky->Server.JDDay = day;
            Sky->Server.JDFraction = date[1];
            Sky->Flags.RecomputeNeeded = 1;
            PrepareFrameBodies();
            const double a0 = f.ra * M_PI / 180, d0 = f.dec * M_PI / 180;
            Sky->CentreRA = a0;
            Sky->CentreDec = d0;
            ComputeViewMatrices();
            gEnds.clear();
            DrawConstellationFigures(0, 0);
            ASSERT_EQ(gEnds.size(), 4u * span.Count) << f.abbreviation;
            ASSERT_EQ(LockBlock(&FigureData, 1), 1);
            for (int s = 0; s < span.Count; ++s) {
                FigureSegment segment;
                std::memcpy(&segment, static_cast<const uint8_t*>(FigureData.Data) + 28 * (span.First + s), 28);
                for (int end = 0; end < 2; ++end) {
                    double p[3];
                    Apparent(end ? segment.B : segment.A, day, date[1], p);
                    const double east = -std::sin(a0) * p[0] + std::cos(a0) * p[1];
                    const double north = -std::sin(d0) * std::cos(a0) * p[0] - std::sin(d0) * std::sin(a0) * p[1] +
                                         std::cos(d0) * p[2];
                    // The layer truncates the scaled offsets, as the formula does here.
                    EXPECT_NEAR(gEnds[4 * s + 2 * end], RasterContext.CentreX + std::floor(-3000 * east), 1.0)
                        << f.abbreviation << s << " " << day;
                    EXPECT_NEAR(gEnds[4 * s + 2 * end + 1], RasterContext.CentreY + std::floor(-3000 * north), 1.0)
                        << f.abbreviation << s << " " << day;
                    ++checked;
                }
            }
            LockBlock(&FigureData, 0);
        }
    }
    EXPECT_GT(checked, 60);
}

}  // namespace
