// Frame matrices, observer position, rotation models and apparent sizes.
#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include <erfa.h>
#include <erfam.h>
#include <gtest/gtest.h>

#include "ephemeris/EPHEM32.h"
#include "ephemeris/tests/fixture_files.h"

namespace {

// Runs the library's frame, observer and rotation routines and compares the results with ERFA,
// closed formulas or exact constants. Matrices are nine numbers in row order that multiply column
// vectors, so a column is the image of an axis; Apply does that product for the tests. The library
// keeps its tables and file callback in global state, so the tests that need data choose the
// served folder and callback first, load next and call PlanetShuts at the end. Settings tests fill
// a ServerSettings, call InitTransformationMatrix and only then copy out the fields they check.
constexpr double kPi = 3.14159265358979323846;
// Kilometres in one astronomical unit. Position vectors go to and from the library in au, while
// radii and heights are in km, so comparisons scale by this.
constexpr double kAu = 149597870.66;
constexpr double kWgs84A = 6378.137, kWgs84F = 1 / 298.257223563;

// The settings record is packed: its fields are read through aligned copies.
template <class T, int N>
struct Copied {
    T m[N];
    T operator[](int i) const { return m[i]; }
};
// Copies the bytes of N elements starting at the given offset, which works at any alignment. The
// result is a snapshot: later changes to the settings do not show in it.
template <class T, int N>
Copied<T, N> CopyField(const ServerSettings& s, size_t offset) {
    Copied<T, N> out;
    std::memcpy(out.m, reinterpret_cast<const unsigned char*>(&s) + offset, sizeof out.m);
    return out;
}
// Takes the element type and the length from the field's declaration. The field must be a
// one-dimensional array: a scalar has extent 0, and for a two-dimensional array only the first
// extent would be counted.
#define ALIGNED(s, field)                                                                        \
    CopyField<std::remove_all_extents_t<decltype(ServerSettings::field)>,                        \
              static_cast<int>(std::extent_v<decltype(ServerSettings::field)>)>(s, offsetof(ServerSettings, field))

// The output must not be the same array as v, because out[0] is written before the second row
// reads v[0].
void Apply(const double M[9], const double v[3], double out[3]) {
    for (int i = 0; i < 3; ++i) out[i] = M[3 * i] * v[0] + M[3 * i + 1] * v[1] + M[3 * i + 2] * v[2];
}

// Physical data with the Earth on the WGS84 ellipsoid, a spherical body 1 and the Moon.
class WithPhysicalData : public ::testing::Test {
protected:
    void SetUp() override {
        PlanetShuts();
        fixtures::Physical p = fixtures::NumberedPhysical();
        // Entries are indexed by body number minus one: index 2 is body 3, index 0 is body 1 and
        // index 9 is body 10.
        p.flattenings[2] = kWgs84F;
        p.radii[2] = kWgs84A;
        p.flattenings[0] = 0.0;
        p.radii[0] = 2439.7;
        p.radii[9] = 1737.4;
        folder_.Write("PLANDATA/PHYSDATA.DAT", fixtures::PhysicalFile(p));
        folder_.Write("PLANDATA/KEPLTABL.DAT", fixtures::KeplerFile());
        fixtures::ServedFolder() = folder_.path();
        SetCheckOnHDProc(fixtures::OpenServed);
        // The folder and the callback have to be in place before this load. A fatal failure here
        // makes the framework skip the test body but still run TearDown.
        ASSERT_EQ(load_planet_globals(), 1);
    }
    void TearDown() override { PlanetShuts(); }
    testing_support::TempFolder folder_;
};

TEST(FrameMatrices, AxesOfTheHorizonAndScreenFrames) {
    double H[9], S[9], out[3];
    Fract HF[9];
    // At latitude and longitude zero the zenith is the body's +x axis and north is its +z axis. In
    // the horizon frame x points north and z points up.
    HorizonToPlanetographical(0, 0, H, HF);
    const double zenith[3] = {0, 0, 1}, north[3] = {1, 0, 0}, view[3] = {0, 0, -1}, right[3] = {1, 0, 0};
    Apply(H, zenith, out);
    EXPECT_NEAR(out[0], 1, 1e-15);
    Apply(H, north, out);
    EXPECT_NEAR(out[2], 1, 1e-15);
    // The viewer looks along -z of the screen. Facing north, screen right is east, which comes out
    // as -y, so horizon y points west.
    ScreenToHorizon(0, 0, S);
    Apply(S, view, out);
    EXPECT_NEAR(out[0], 1, 1e-15);
    Apply(S, right, out);
    EXPECT_NEAR(out[1], -1, 1e-15);
    double E[9];
    EquatorToEcliptical(0, E);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(E[i], i % 4 == 0 ? 1.0 : 0.0);
    // A quarter turn sends equatorial +y to -z, which fixes the sign of the rotation; the zero
    // angle above cannot show it.
    EquatorToEcliptical(kPi / 2, E);
    const double y[3] = {0, 1, 0};
    Apply(E, y, out);
    EXPECT_NEAR(out[2], -1, 1e-15);
}

TEST(FrameMatrices, DrawingTwinsOfTheScreenMatrices) {
    // The first angle ends at 3.15, just past π, and the second runs from -1.5 to 1.46, so the
    // grid covers every quadrant and comes close to both poles.
    for (double a = -3.0; a < 3.2; a += 0.41) {
        for (double b = -1.5; b < 1.6; b += 0.37) {
            double S[9];
            Fract SF[9];
            ScreenToHorizon(a, b, S);
            ScreenToHorizonMatrix(DoubleToFixed(a), DoubleToFixed(b), SF);
            // Bound: Fract sine and cosine (2e-5 with the octant drift at these angles) and
            // the Fixed rounding of the angles (7.6e-6), twice for the products.
            for (int i = 0; i < 9; ++i) ASSERT_NEAR(FractToDouble(SF[i]), S[i], 6e-5);
            // The equator version looks along the given right ascension and declination.
            ScreenToEquatorMatrix(DoubleToFixed(a), DoubleToFixed(b), SF);
            double dir[3];
            eraS2c(a, b, dir);
            // The third column is the image of screen +z. The view is along -z, hence the minus
            // sign.
            for (int i = 0; i < 3; ++i) ASSERT_NEAR(-FractToDouble(SF[3 * i + 2]), dir[i], 6e-5);
        }
    }
}

TEST(FrameMatrices, ObliquityRotationsAreInverse) {
    const double v[3] = {0.3, -0.7, 0.2};
    double e[3], back[3];
    equator_to_ecliptic(v, e);
    ecliptic_to_equator(e, back);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], v[i], 1e-15);
    // A Fract holds 1.0 as 0x40000000. This is a quarter turn about z, so (0.3, -0.7, 0.2) becomes
    // (0.7, 0.3, 0.2), exact because the entries are 0 and ±1.
    const Fract M[9] = {0, -0x40000000, 0, 0x40000000, 0, 0, 0, 0, 0x40000000};
    double a[3], b[3];
    planetographical_to_equator(M, v, a);
    // Gives the same result as the call above for the same matrix: neither function transposes it,
    // so the caller must pass the matrix that belongs to the wanted direction.
    equator_to_planetographical(M, v, b);
    EXPECT_EQ(a[0], 0.7);
    EXPECT_EQ(a[1], 0.3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(a[i], b[i]);
}

TEST(FrameMatrices, GalacticFrameAgreesWithErfa) {
    // Bound 5e-7 rad: the ICRS-to-J2000 frame bias (1.1e-7) and the J2000 places of the pole
    // and centre rounded to 1e-5 degree.
    for (double julian : {2451545.0, 2415020.5, 2488069.5}) {
        int32_t day = static_cast<int32_t>(julian);
        double G[9], P[9], zeta, z, theta;
        EquatorToGalactic(day, julian - day, G);
        // G starts from the equator of date, while the ERFA reference starts from the fixed frame,
        // so the star is first precessed from J2000 to the date with P.
        precession(2451545, 0.0, day, julian - day, P, &zeta, &z, &theta);
        for (double ra = 0.1; ra < 6.2; ra += 0.53) {
            for (double dec = -1.4; dec < 1.5; dec += 0.31) {
                double v[3], vDate[3], g[3], s[3], l, b;
                eraS2c(ra, dec, v);
                Apply(P, v, vDate);
                Apply(G, vDate, g);
                psf(g, vmod(g, 3), s);
                eraIcrs2g(ra, dec, &l, &b);
                // The difference is brought into ±π first, so that longitudes just below 2π and
                // just above 0 count as close.
                ASSERT_NEAR(eraAnpm(s[1] - l), 0.0, 5e-7) << julian << " " << ra << " " << dec;
                ASSERT_NEAR(s[2], b, 5e-7);
            }
        }
    }
}

TEST(FrameMatrices, ObserverNotOnABodyGetsIdentities) {
    ServerSettings s{};
    s.JDDay = 2451545;
    s.JDFraction = 0.25;
    s.EpochDay = 2451545;
    s.EpochFraction = 0.0;
    // The surface flag stays set below, so the identities checked here are obtained despite it,
    // and despite the nonzero view angles passed in.
    s.CentreType = 2;
    s.CentreObject = 3;
    s.SurfaceFlag = 1;
    double S[9];
    InitTransformationMatrix(0.5, 0.3, S, &s);
    auto H = ALIGNED(s, HorizonToPlanetographic), B = ALIGNED(s, PlanetographicToEquator), N = ALIGNED(s, NutationMatrix);
    auto HF = ALIGNED(s, HorizonToPlanetographicFract);
    auto scalars = ALIGNED(s, ReductionScalars);
    for (int i = 0; i < 9; ++i) {
        double one = i % 4 == 0 ? 1.0 : 0.0;
        EXPECT_EQ(H[i], one);
        // The Fract identity has 0x3FFFFFFF on its diagonal, one unit below 1.0, and the
        // comparison is exact.
        EXPECT_EQ(HF[i], i % 4 == 0 ? 0x3FFFFFFF : 0);
        EXPECT_EQ(B[i], one);
        EXPECT_EQ(N[i], one);
        EXPECT_EQ(S[i], one);
    }
    EXPECT_EQ(scalars[1], 0.0);
    EXPECT_EQ(scalars[2], 0.0);
    EXPECT_NEAR(scalars[0], eraObl80(2451545.0, 0.25), 2e-7);
}

TEST(FrameMatrices, EarthSurfaceObserver) {
    PlanetShuts();
    ServerSettings s{};
    s.JDDay = 2455197;
    s.JDFraction = 0.3;
    s.EpochDay = 2451545;
    s.EpochFraction = 0.0;
    s.CentreType = 0;
    s.CentreObject = 3;
    s.SurfaceFlag = 1;
    s.Latitude = 0.8988445647770789;
    s.Longitude = 0.002908882086657213;
    double S[9];
    InitTransformationMatrix(0.4, 0.33, S, &s);
    auto B = ALIGNED(s, PlanetographicToEquator), N = ALIGNED(s, NutationMatrix), P = ALIGNED(s, PrecessionMatrix);
    auto NP = ALIGNED(s, ReductionMatrix), E = ALIGNED(s, EquatorToEcliptic);
    auto scalars = ALIGNED(s, ReductionScalars);
    auto NPF = ALIGNED(s, ReductionMatrixFract);
    // The planetographic frame turns with the apparent sidereal time of the universal date.
    double gast = eraGst94(2455197.0, 0.3);
    // The first column is the direction of the prime meridian, (cos, sin, 0) at the right
    // ascension equal to the sidereal time.
    EXPECT_NEAR(B[0], std::cos(gast), 6e-6);
    EXPECT_NEAR(B[3], std::sin(gast), 6e-6);
    EXPECT_EQ(B[8], 1.0);
    // Nutation, precession and their product.
    double rn[3][3], rp[3][3];
    eraNutm80(2455197.0, 0.3, rn);
    eraPmat76(2455197.0, 0.3, rp);
    for (int i = 0; i < 9; ++i) {
        EXPECT_NEAR(N[i], rn[i / 3][i % 3], 6e-6);
        EXPECT_NEAR(P[i], rp[i / 3][i % 3], 1e-8);
        EXPECT_EQ(NPF[i], DoubleToFract(NP[i]));
    }
    // The screen matrix takes the viewing direction to the equatorial place of the view
    // centre: azimuth 0.4, altitude 0.33 through ERFA's horizon conversion.
    const double view[3] = {0, 0, -1};
    double d[3], sph[3];
    Apply(S, view, d);
    psf(d, vmod(d, 3), sph);
    double ha, dec;
    eraAe2hd(0.4, 0.33, 0.8988445647770789, &ha, &dec);
    // Right ascension is local sidereal time minus hour angle, with east longitude added to the
    // Greenwich time. This bound is looser than the one for declination, which does not depend on
    // sidereal time.
    EXPECT_NEAR(eraAnpm(sph[1] - (gast + 0.002908882086657213 - ha)), 0.0, 1e-5);
    EXPECT_NEAR(sph[2], dec, 1e-12);
    double expected[9];
    EquatorToEcliptical(scalars[0], expected);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(E[i], expected[i]);
}

TEST(FrameMatrices, EphemerisTimeDateTurnsTheEarthByUniversalTime) {
    PlanetShuts();
    fixtures::ServedFolder() = KV3_SOURCE_DIR "/data";
    SetCheckOnHDProc(fixtures::OpenServed);
    ASSERT_NE(load_ET_UT(), 0);
    ServerSettings s{};
    s.JDDay = 2455197;
    s.EpochDay = 2451545;
    s.CentreType = 0;
    s.CentreObject = 3;
    s.SurfaceFlag = 1;
    s.TimeIsET = 1;
    // TT = UT + 66.07 s at the start of 2010 (published delta T); the frame must turn with the
    // sidereal time of the universal instant, not of one a delta T later.
    const double ut = 0.3, tt = ut + 66.07 / 86400.0;
    s.JDFraction = tt;
    double S[9];
    InitTransformationMatrix(0.4, 0.33, S, &s);
    auto B = ALIGNED(s, PlanetographicToEquator);
    double gast = eraGst94(2455197.0, ut);
    // Both angles lie within ±π and are near 28 degrees at this instant, so a plain difference is
    // enough. A date with the angle near 180 degrees would need the difference normalised as well.
    EXPECT_NEAR(std::atan2(B[3], B[0]), eraAnpm(gast), 2e-5);
    PlanetShuts();
}

TEST_F(WithPhysicalData, ObserverPositionAgreesWithErfaGeodetic) {
    for (double phi = -1.55; phi < 1.56; phi += 0.1) {
        for (double h : {0.0, 0.35, 400.0, 35786.0}) {
            double lon = 0.7 - phi;
            double xyz[3];
            ASSERT_EQ(eraGd2gce(kWgs84A, kWgs84F, lon, phi, h, xyz), 0);
            // The library takes the geocentric latitude of the point below the observer.
            double below = std::atan((1 - kWgs84F) * (1 - kWgs84F) * std::tan(phi));
            double v[3];
            equator(3, below, lon, h, v);
            for (int i = 0; i < 3; ++i) ASSERT_NEAR(v[i] * kAu, xyz[i], 1e-6) << phi << " " << h;

            double u[3] = {xyz[0] / kAu, xyz[1] / kAu, xyz[2] / kAu};
            // geogr takes a pointer to non-const data, so this copy is used to check that the
            // input vector is left unchanged.
            const double kept[3] = {u[0], u[1], u[2]};
            double geodetic, geocentric = 0, longitude, height;
            geogr(3, u, &geodetic, &geocentric, &longitude, &height);
            double eLon, ePhi, eH;
            ASSERT_EQ(eraGc2gde(kWgs84A, kWgs84F, xyz, &eLon, &ePhi, &eH), 0);
            ASSERT_NEAR(geodetic, ePhi, 1e-10) << phi << " " << h;
            ASSERT_NEAR(eraAnpm(longitude - eLon), 0.0, 1e-10);
            ASSERT_NEAR(height, eH, 1e-6);
            // The geocentric latitude returned belongs to the surface point below the observer,
            // not to the observer, so it stays the same at every height.
            ASSERT_NEAR(geocentric, below, 1e-10);
            for (int i = 0; i < 3; ++i) ASSERT_EQ(u[i], kept[i]);
        }
    }
}

TEST_F(WithPhysicalData, SphericalBodyAndDegenerateVectors) {
    double v[3];
    equator(1, 0.6, 1.0, 0.0, v);
    EXPECT_NEAR(vmod(v, 3), 2439.7 / kAu, 1e-18);
    double geodetic, geocentric, longitude, height;
    geogr(1, v, &geodetic, &geocentric, &longitude, &height);
    EXPECT_NEAR(height, 0.0, 1e-9);
    EXPECT_NEAR(geodetic, 0.6, 1e-12);
    EXPECT_NEAR(geocentric, 0.6, 1e-12);
    // The centre of the body is refused, and the poles end.
    double zero[3] = {0, 0, 0};
    // geodetic still holds about 0.6 from the previous call, so a zero here shows that the output
    // is written and not merely left alone.
    geogr(3, zero, &geodetic, &geocentric, &longitude, &height);
    EXPECT_EQ(geodetic, 0.0);
    EXPECT_EQ(height, 0.0);
    double pole[3] = {0, 0, 6400.0 / kAu};
    geogr(3, pole, &geodetic, &geocentric, &longitude, &height);
    EXPECT_NEAR(geodetic, kPi / 2, 1e-12);
    // The polar radius is a(1 - f), about 6356.752 km, which leaves a height of about 43.248 km.
    EXPECT_NEAR(height, 6400.0 - kWgs84A * (1 - kWgs84F), 1e-6);
    double inside[3] = {1.0 / kAu, 0, 0};
    geogr(3, inside, &geodetic, &geocentric, &longitude, &height);  // ends, whatever it finds
    SUCCEED();
}

TEST_F(WithPhysicalData, VisibleRadius) {
    // The result is the full angular diameter in radians: 2 * 1737.4 km over about 384467 km is
    // 0.00904.
    EXPECT_NEAR(visible_radius(10, 0.00257), 0.00904, 5e-5);
    double d = 1.0;
    EXPECT_EQ(visible_radius(1, d), 2 * 2439.7 / (d * kAu));
    // At 1 km from the centre the observer is inside the body, and -1 is returned in place of an
    // angle.
    EXPECT_EQ(visible_radius(3, 1.0 / kAu), -1.0);
    // Above the small-angle limit the arc sine is used.
    double near = 2 * kWgs84A / kAu / 0.5;
    EXPECT_NEAR(visible_radius(3, near), 2 * std::asin(0.25), 1e-12);
}

// Body-fixed to equator of date from published rotation elements (degrees, per Julian
// century and per day, IAU Working Group tables), in double precision.
struct Elements {
    int16_t body;
    double alpha0, alphaRate, delta0, deltaRate, w0, wRate;
    bool fromB1950;
};

void ExpectedMatrix(const Elements& e, double et, double out[9]) {
    // The rotation angle counts days from the epoch of the elements, while the pole's rates count
    // centuries from J2000 in both cases.
    double days = et - (e.fromB1950 ? 2433282.5 : 2451545.0);
    double centuries = (et - 2451545.0) / 36525;
    double a = (e.alpha0 + e.alphaRate * centuries) * ERFA_DD2R;
    double d = (e.delta0 + e.deltaRate * centuries) * ERFA_DD2R;
    double w = (e.w0 + e.wRate * days) * ERFA_DD2R;
    // The columns are the body's axes in the equator frame, the third being the pole. With w = 0
    // the prime meridian points to (-sin a, cos a, 0), the node of the body's equator.
    double M[9] = {-std::cos(w) * std::sin(a) - std::sin(w) * std::sin(d) * std::cos(a),
                   std::sin(w) * std::sin(a) - std::cos(w) * std::sin(d) * std::cos(a),
                   std::cos(a) * std::cos(d),
                   std::cos(w) * std::cos(a) - std::sin(w) * std::sin(d) * std::sin(a),
                   -std::sin(w) * std::cos(a) - std::cos(w) * std::sin(d) * std::sin(a),
                   std::sin(a) * std::cos(d),
                   std::sin(w) * std::cos(d),
                   std::cos(w) * std::cos(d),
                   std::sin(d)};
    int32_t from = e.fromB1950 ? 2433282 : 2451545;
    double P[9], zeta, z, theta;
    precession(from, e.fromB1950 ? 0.5 : 0.0, static_cast<int32_t>(et), et - static_cast<int32_t>(et), P, &zeta, &z,
               &theta);
    // The order matters: M first takes body axes to the equator of the elements' epoch, then P
    // carries them to the equator of date.
    mprod(P, M, out, 3, 3, 3);
}

TEST_F(WithPhysicalData, RotationModelsFollowTheirPublishedElements) {
    const Elements rows[] = {
        {4, 317.6805, -0.108, 52.8860, -0.061, 176.6547, 350.8919830, false},
        {5, 268.0494, -0.009, 64.4892, 0.003, 67.0998, 877.9, false},
        {7, 257.4297, 0, -15.1003, 0, 261.6192, -554.913, false},
        {2, 272.7792, 0, 67.2099, 0, 159.9099, -1.4814205, false},
        {35, 36.4096, -0.036, 83.9399, -0.004, 189.6393, 22.5769768, false},
        {11, 285.9998, 0, 63.7994, 0, 240.8991, 14.1844, true},
    };
    for (const Elements& e : rows) {
        for (double ut : {2451545.0, 2433282.5, 2460000.3, 2469807.7}) {
            int32_t day = static_cast<int32_t>(ut);
            double B[9], expected[9];
            Fract BF[9];
            PlanetographicalToEquator(0, e.body, day, ut - day, B, BF);
            // The library is given universal time, while the elements need ephemeris time. An
            // offset of 60 s turns body 5 by 0.61 degrees, about 35 times the bound, so a missed
            // conversion would show.
            ExpectedMatrix(e, ut + ET_UT(day, ut - day) / 86400, expected);
            // Bound 3e-4: the Fract precession (1e-4), the Fract sine and cosine of angles up to
            // 4π (4e-5 each, three angles) and the fixed-point rounding of the elements.
            for (int i = 0; i < 9; ++i) ASSERT_NEAR(B[i], expected[i], 3e-4) << e.body << " " << ut << " " << i;
        }
    }
}

TEST(RotationModels, EarthIgnoresThePrecessionMatrix) {
    // This matrix swaps x and y. Had it been applied, M would no longer be the plain turn about z
    // checked below.
    const Fract A[9] = {0, 0x40000000, 0, 0x40000000, 0, 0, 0, 0, 0x40000000};
    Fract T[9], M[9];
    planetographical_matrix(2451545, 0.0, 3, A, T, M);
    double theta = siderial_time(1, 2451545, 0.0);
    EXPECT_EQ(M[8], 0x40000000);
    EXPECT_EQ(M[2], 0);
    EXPECT_EQ(M[6], 0);
    EXPECT_NEAR(FractToDouble(M[0]), std::cos(theta), 3e-5);
    EXPECT_NEAR(FractToDouble(M[3]), std::sin(theta), 3e-5);
    EXPECT_EQ(M[1], -M[3]);
    // T is the transpose of M, which for a rotation is its inverse, and it matches to the last
    // bit.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(T[3 * i + j], M[3 * j + i]);
}

TEST(RotationModels, BodiesWithoutAModelPointAlongZ) {
    const Fract I[9] = {0x40000000, 0, 0, 0, 0x40000000, 0, 0, 0, 0x40000000};
    Fract T[9], M[9];
    for (int16_t body : {36, 19, 45, 0, 60}) {
        planetographical_matrix(2451545, 0.0, body, I, T, M);
        // This is what the formulas of ExpectedMatrix give for right ascension 0, declination 90
        // degrees and meridian angle 0. Numbers 0 and 60 get the same default.
        const double expected[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(FractToDouble(M[i]), expected[i], 3e-5) << body;
    }
}

TEST_F(WithPhysicalData, RetrogradeBodiesTurnBackwards) {
    // The prime meridian angle from the third row of the body-to-equator matrix.
    auto meridian = [](int16_t body, double ut) {
        int32_t day = static_cast<int32_t>(ut);
        double B[9];
        Fract BF[9];
        PlanetographicalToEquator(0, body, day, ut - day, B, BF);
        // These entries are close to sin w cos d and cos w cos d, so the positive factor cos d
        // drops out and w remains.
        return std::atan2(B[6], B[7]);
    };
    for (int16_t body : {2, 7, 9, 39, 40, 41, 42, 43, 44, 46, 4, 5, 10, 30}) {
        // The interval of 0.02 day is short, so the turn stays far from half a revolution and its
        // sign is unambiguous: body 5 moves by about 17.6 degrees.
        double step = eraAnpm(meridian(body, 2451545.02) - meridian(body, 2451545.0));
        // Bodies 4, 5, 10 and 30 are the forward cases, so a sign error common to all bodies would
        // fail too.
        bool retrograde = body == 2 || body == 7 || body == 9 || (body >= 39 && body <= 44) || body == 46;
        EXPECT_EQ(step < 0, retrograde) << body;
    }
}

}  // namespace
