// make_bincoef: writes BINCOEF.DAT, the series coefficients of the Sun, the
// Moon, Mercury, Venus, Mars and Pluto, in double precision with their
// fixed-point drawing copies.
//
// Source: libnova (Debian libnova-dev): VSOP87 for the planets and the Earth,
// ELP2000-82B for the Moon, Meeus' Pluto series (libnova's Pluto, valid
// 1885-2099). Frames are carried with ERFA's IAU 2006 ecliptic precession.
// The theories' arguments, secular parts, long-period terms and constants
// are those the library holds in code; everything else is fitted here:
//  - Sun, Mercury, Venus, Mars: amplitudes, phases and frequencies of every
//    term, by frequency analysis of the residual (Hann-windowed FFT, one
//    term at a time) then a joint Levenberg-Marquardt refinement, sampled
//    daily over 1800-2200 in the mean ecliptic and equinox of the date;
//  - Moon: the multipliers of the four fundamental arguments are chosen
//    among small integer sets by the size of their least-squares amplitude,
//    and the amplitudes fitted over 1800-2200 (ecliptic of date). The
//    arguments are formed with the exact arc second: the theory's rounded
//    one would run its mean longitude away by 66" per century;
//  - Pluto: the sine and cosine coefficients of the fixed 31-term structure,
//    over 1885-2099, in the mean ecliptic and equinox of B1950.0 (the frame
//    the series' constants belong to).
//
// Re-run: build the target make_bincoef (configured only when libnova and
// ERFA are installed) and run
//   make_bincoef data/PLANDATA/BINCOEF.DAT
// It prints the fit error of every series (PLANDATA_VERBOSE=1 adds the
// refinement steps, PLANDATA_TERMS=1 the terms). The program is
// deterministic; the same libraries give the same bytes.

#include <algorithm>
#include <array>
#include <complex>

#include "frames.h"
#include "tools/command_line.h"

using namespace plandata;

namespace {

constexpr double kArcsec = 4.848136995861e-06;  // the Moon theory's amplitude unit
// The mean arguments need the exact arc second: the theory's rounded one
// runs the mean longitude away by 66" per century.
constexpr double kArcsecExact = 4.848136811095359935899141e-06;
constexpr double kJd1800 = 2378496.5;           // 1800 January 1.0
constexpr int kDays400 = 146097;                // to 2200 January 1.0
constexpr double kSunRadiusWeight = 50.0;

// ---------------------------------------------------------------- FFT

void fft(std::vector<std::complex<double>> &a) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        double ang = -kTwoPi / double(len);
        for (size_t i = 0; i < n; i += len)
            for (size_t k = 0; k < len / 2; ++k) {
                std::complex<double> w(std::cos(ang * double(k)), std::sin(ang * double(k)));
                auto u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
    }
}

// ------------------------------------------------------- periodic series

enum Kind { kSin, kCos };

struct Term {
    double amp[2] = {0, 0};  // per coordinate, in the coordinate's unit
    double phase = 0;        // radians
    double freq = 0;         // radians per unit of U
};

struct Coordinate {
    Kind kind;
    double weight;
    std::vector<double> y;  // residual to fit, sampled at the series' times
};

double basis(Kind k, double th) { return k == kSin ? std::sin(th) : std::cos(th); }

// Fit nterms terms of a sin/cos series sharing phase and frequency across
// the coordinates, frequencies below numax.
std::vector<Term> fit_periodic(const std::vector<double> &t, std::vector<Coordinate> coords, int nterms,
                               double numax, const char *name) {
    const size_t n = t.size();
    const size_t npad = size_t(1) << 19;
    const double day_u = t[1] - t[0];
    const double bin = kTwoPi / (double(npad) * day_u);  // rad per U per FFT bin
    const size_t maxbin = std::min(npad / 2 - 2, size_t(numax / bin) - 2);
    const int nc = int(coords.size());
    std::vector<Term> terms;
    std::vector<double> window(n);
    for (size_t k = 0; k < n; ++k) window[k] = 0.5 - 0.5 * std::cos(kTwoPi * double(k) / double(n - 1));

    for (int it = 0; it < nterms; ++it) {
        std::vector<double> power(maxbin + 2, 0.0);
        for (auto &c : coords) {
            std::vector<std::complex<double>> a(npad);
            for (size_t k = 0; k < n; ++k) a[k] = c.y[k] * window[k];
            fft(a);
            for (size_t b = 0; b <= maxbin + 1; ++b) power[b] += c.weight * c.weight * std::norm(a[b]);
        }
        // The strongest local peak not already taken: leakage keeps a taken
        // frequency's bin high after its term has been removed.
        auto taken = [&](size_t b) {
            for (auto &tm : terms)
                if (std::fabs(tm.freq / bin - double(b)) < 0.75) return true;
            return false;
        };
        size_t best = 0;
        double best_power = -1;
        for (size_t b = 0; b <= maxbin; ++b) {
            bool peak = power[b] >= power[b + 1] && (b == 0 || power[b] >= power[b - 1]);
            if (peak && power[b] > best_power && !taken(b)) { best = b; best_power = power[b]; }
        }
        double fb = double(best);
        if (best > 0) {
            double l = std::sqrt(power[best - 1]), m = std::sqrt(power[best]), r = std::sqrt(power[best + 1]);
            double den = l - 2 * m + r;
            if (den < 0) fb += 0.5 * (l - r) / den;
        }
        double nu = std::max(0.0, fb * bin);
        // Project each coordinate on sin and cos of the chosen frequency.
        Term term;
        term.freq = nu;
        double v[2][2];
        for (int c = 0; c < nc; ++c) {
            auto sol = least_squares(
                n, nu == 0 ? 1 : 2,
                [&](size_t k, double *row) {
                    row[0] = std::cos(nu * t[k]);
                    if (nu != 0) row[1] = std::sin(nu * t[k]);
                },
                coords[c].y);
            double A = nu == 0 ? 0 : sol[1], B = sol[0];  // y ~ A sin + B cos
            // sin(th+a) = cos a sin th + sin a cos th; cos(th+a) = cos a cos th - sin a sin th
            if (coords[c].kind == kSin) { v[c][0] = A; v[c][1] = B; }
            else { v[c][0] = B; v[c][1] = -A; }
        }
        // Shared phase: the principal direction of the weighted vectors.
        double sxx = 0, sxy = 0, syy = 0;
        for (int c = 0; c < nc; ++c) {
            double w2 = coords[c].weight * coords[c].weight;
            sxx += w2 * v[c][0] * v[c][0];
            sxy += w2 * v[c][0] * v[c][1];
            syy += w2 * v[c][1] * v[c][1];
        }
        double ang = 0.5 * std::atan2(2 * sxy, sxx - syy);
        double dx = std::cos(ang), dy = std::sin(ang);
        term.phase = ang;
        for (int c = 0; c < nc; ++c) term.amp[c] = v[c][0] * dx + v[c][1] * dy;
        if (nu == 0 && nc == 2) {
            // Constants: sin(a) and cos(a) at a quarter of a half turn give
            // both coordinates their offsets through the two amplitudes.
            term.phase = M_PI / 4;
            for (int c = 0; c < nc; ++c) term.amp[c] = (v[c][0] + v[c][1]) * std::sqrt(2.0);
        }
        for (int c = 0; c < nc; ++c)
            for (size_t k = 0; k < n; ++k)
                coords[c].y[k] -= term.amp[c] * basis(coords[c].kind, term.freq * t[k] + term.phase);
        terms.push_back(term);
    }

    // Joint refinement of every amplitude, phase and frequency.
    const int per = nc + 2;
    const int np = per * int(terms.size());
    const size_t stride = 2;
    // The residual kept in coords[].y is relative to the current terms.
    std::vector<std::vector<double>> target(nc, std::vector<double>(n));
    for (int c = 0; c < nc; ++c)
        for (size_t k = 0; k < n; ++k) {
            double m = 0;
            for (auto &tm : terms) m += tm.amp[c] * basis(coords[c].kind, tm.freq * t[k] + tm.phase);
            target[c][k] = coords[c].y[k] + m;
        }
    auto cost = [&](const std::vector<Term> &ts, bool full) {
        double ss = 0;
        for (int c = 0; c < nc; ++c)
            for (size_t k = 0; k < n; k += full ? 1 : stride) {
                double m = 0;
                for (auto &tm : ts) m += tm.amp[c] * basis(coords[c].kind, tm.freq * t[k] + tm.phase);
                double r = (target[c][k] - m) * coords[c].weight;
                ss += r * r;
            }
        return ss;
    };
    const int refine_iterations = 15;
    double lambda = 1e-3;
    double cur = cost(terms, false);
    const double start_cost = cur;
    for (int iter = 0; iter < refine_iterations; ++iter) {
        std::vector<double> jtj(size_t(np) * np, 0.0), jtr(np, 0.0), row(np);
        for (int c = 0; c < nc; ++c)
            for (size_t k = 0; k < n; k += stride) {
                double m = 0;
                for (size_t i = 0; i < terms.size(); ++i) {
                    const Term &tm = terms[i];
                    double th = tm.freq * t[k] + tm.phase;
                    double s = std::sin(th), co = std::cos(th);
                    double f = coords[c].kind == kSin ? s : co;
                    double df = coords[c].kind == kSin ? co : -s;
                    m += tm.amp[c] * f;
                    for (int cc = 0; cc < nc; ++cc) row[i * per + cc] = cc == c ? f : 0.0;
                    // A constant term (frequency 0) keeps its phase.
                    row[i * per + nc] = tm.freq == 0 ? 0.0 : tm.amp[c] * df;
                    row[i * per + nc + 1] = tm.freq == 0 ? 0.0 : tm.amp[c] * df * t[k];
                }
                double w = coords[c].weight;
                double r = (target[c][k] - m) * w;
                for (int i = 0; i < np; ++i) {
                    double ri = row[i] * w;
                    if (ri == 0) continue;
                    jtr[i] += ri * r;
                    for (int j = 0; j <= i; ++j) jtj[size_t(i) * np + j] += ri * row[j] * w;
                }
            }
        for (int i = 0; i < np; ++i)
            for (int j = 0; j < i; ++j) jtj[size_t(j) * np + i] = jtj[size_t(i) * np + j];
        bool improved = false;
        for (int tries = 0; tries < 8 && !improved; ++tries) {
            std::vector<double> a = jtj, d = jtr;
            for (int i = 0; i < np; ++i) a[size_t(i) * np + i] *= 1.0 + lambda;
            for (int i = 0; i < np; ++i)
                if (a[size_t(i) * np + i] == 0) a[size_t(i) * np + i] = 1.0;
            if (!cholesky_solve(a, d, np, 0.0)) {
                if (std::getenv("PLANDATA_VERBOSE")) std::printf("  singular at lambda %g\n", lambda);
                lambda *= 10;
                continue;
            }
            std::vector<Term> trial = terms;
            for (size_t i = 0; i < trial.size(); ++i) {
                for (int c = 0; c < nc; ++c) trial[i].amp[c] += d[i * per + c];
                trial[i].phase += d[i * per + nc];
                trial[i].freq += d[i * per + nc + 1];
            }
            // A term whose frequency runs off (a tiny term the step cannot
            // place) keeps its previous values.
            for (size_t i = 0; i < trial.size(); ++i) {
                const Term &tm = trial[i];
                bool good = std::fabs(tm.freq) < numax && std::isfinite(tm.phase) && std::isfinite(tm.amp[0]) &&
                            std::isfinite(tm.amp[1]) && std::fabs(tm.freq - terms[i].freq) < 1000.0;
                good = good && std::fabs(tm.amp[0]) < 0.5 && std::fabs(tm.amp[1]) < 0.5;
                if (!good) trial[i] = terms[i];
            }
            // Two terms drifting onto one frequency trade huge opposite
            // amplitudes: keep them apart by half an FFT bin.
            for (size_t i = 0; i < trial.size(); ++i)
                for (size_t j = i + 1; j < trial.size(); ++j)
                    if (std::fabs(trial[i].freq - trial[j].freq) < 0.5 * bin) {
                        trial[i] = terms[i];
                        trial[j] = terms[j];
                    }
            double tc = cost(trial, false);
            if (std::getenv("PLANDATA_VERBOSE")) std::printf("  lambda %g cost %.6e -> %.6e\n", lambda, cur, tc);
            if (tc < cur) { terms = trial; cur = tc; lambda = std::max(lambda * 0.3, 1e-9); improved = true; }
            else lambda *= 10;
        }
        if (!improved) break;
    }
    if (std::getenv("PLANDATA_VERBOSE"))
        std::printf("%s: refinement rms %.3e -> %.3e\n", name, std::sqrt(start_cost / double(n / stride)),
                    std::sqrt(cur / double(n / stride)));
    // Canonical form: non-negative frequency, phase in [0, 2pi), and the
    // first coordinate's amplitude non-negative.
    for (auto &tm : terms) {
        if (tm.freq < 0) {
            tm.freq = -tm.freq;
            tm.phase = -tm.phase;
            for (int c = 0; c < nc; ++c)
                if (coords[c].kind == kSin) tm.amp[c] = -tm.amp[c];
        }
        if (tm.amp[0] < 0) {
            tm.phase += M_PI;
            for (int c = 0; c < nc; ++c) tm.amp[c] = -tm.amp[c];
        }
        tm.phase = std::fmod(tm.phase, kTwoPi);
        if (tm.phase < 0) tm.phase += kTwoPi;
        if (tm.freq > numax) {
            std::fprintf(stderr, "%s: frequency %.3f above %.3f\n", name, tm.freq, numax);
            std::exit(1);
        }
    }
    std::sort(terms.begin(), terms.end(), [](const Term &a, const Term &b) { return a.freq < b.freq; });
    if (std::getenv("PLANDATA_TERMS"))
        for (auto &tm : terms) std::printf("   nu %14.4f  phase %8.5f  amp %.4e %.4e\n", tm.freq, tm.phase, tm.amp[0], tm.amp[1]);
    // Report the fit error over the whole span and over 1900-2100.
    for (int c = 0; c < nc; ++c) {
        double mx = 0, mx2 = 0, ss = 0;
        for (size_t k = 0; k < n; ++k) {
            double m = 0;
            for (auto &tm : terms) m += tm.amp[c] * basis(coords[c].kind, tm.freq * t[k] + tm.phase);
            double r = std::fabs(target[c][k] - m);
            mx = std::max(mx, r);
            ss += r * r;
            double jd = kJ2000 + t[k] * kDaysPerU;
            if (jd >= 2415020.5 && jd <= 2488069.5) mx2 = std::max(mx2, r);
        }
        std::printf("%-16s coord %d: %2zu terms, max %.3e (1900-2100 %.3e), rms %.3e\n", name, c, terms.size(), mx,
                    mx2, std::sqrt(ss / double(n)));
    }
    return terms;
}

// ------------------------------------------------------------ samples

struct DailySamples {
    std::vector<double> jd, u;
    DailySamples() {
        for (int d = 0; d <= kDays400; ++d) {
            jd.push_back(kJd1800 + d);
            u.push_back((kJd1800 + d - kJ2000) / kDaysPerU);
        }
    }
};

// The long-period terms the planet theories hold in code: amplitude
// polynomial (unit), argument polynomial, sine or cosine.
struct LongPeriod {
    double unit;
    std::vector<double> amp, arg;
    Kind kind;
    double at(double u) const {
        double a = 0, th = 0, p = 1;
        for (size_t i = 0; i < std::max(amp.size(), arg.size()); ++i, p *= u) {
            if (i < amp.size()) a += amp[i] * p;
            if (i < arg.size()) th += arg[i] * p;
        }
        return unit * a * basis(kind, th);
    }
};

struct PlanetFixed {
    double L0, n, R0;
    std::vector<LongPeriod> lon, lat, rad;
};

PlanetFixed fixed_part(int body) {
    if (body == 1)
        return {4.4429839, 260881.4701279, 0.395202,
                {{1e-6, {409894.2, 2435, -1408, 114, 233, -88}, {3.053817, 260878.756773, -0.001093, -0.00093, 0.00043, 0.00014}, kSin}},
                {}, {}};
    if (body == 2)
        return {3.2184413, 102135.2937764, 0.7235481,
                {{1e-6, {13539.7, -9570, 1987, 927, 230, -51, 10}, {0.88074, 102132.84648, 0.24082, 0.1004, 0.0355, -0.0017, -0.0151}, kSin},
                 {1e-6, {898.9, 112.4, -170, 113, 34, -79, 56}, {0.5941, 204267.313, 0.014, 0.123, -0.146, 0.052}, kSin}},
                {{1e-7, {4011, -2713, 490, 290, 90}, {2.7182, 204266.568, 0.225, 0.102, 0.035}, kSin},
                 {1e-7, {101, 26, -64}, {2.66, 306400.49, 0.45}, kSin}},
                {{1e-7, {48982, -34549, 7096, 3360, 890, -210}, {4.02152, 102132.84695, 0.242, 0.0994, 0.0351, -0.0013, -0.015}, kCos},
                 {1e-7, {166, -234, 131}, {4.9, 204265.69, 0.48, 0.2}, kCos}}};
    return {6.2458611, 33408.5620646, 1.529856,
            {{1e-6, {186563.7, 18135, -1332, -704, -65, -89}, {0.337967, 33405.348759, 0.031676, -0.007354, 0.001143, -0.00029, -0.0001}, kSin}},
            {{1e-7, {319714, -10277, 24272, -2420, -10850, 3880, 5310, -1050}, {5.339102, 33407.21879, 0.048, -0.04831, 0.01402, 0.029, -0.0073, -0.0112}, kSin},
             {1e-7, {29803, 1904, 1865, -60, -950, 220, 270}, {5.67694, 66812.5668, 0.0803, -0.0536, 0.0147, 0.028}, kSin},
             {1e-7, {3137, 472, 111, 70}, {6.0173, 100217.928, 0.093, -0.086, 0.037}, kSin}},
            {{1e-6, {141849.5, 13651.8, -1.23, -378, 187, -153, -73}, {3.479698, 33405.34956, 0.030669, -0.00909, 0.00223, 0.00083, -0.00048}, kCos},
             {1e-6, {6607.8, 1272.8, -53, -46, 14, -12, 99}, {3.81781, 66810.6991, 0.0613, -0.0182, 0.0044, 0.0012, 0.002}, kCos}}};
}

double frequency_limit(double k) { return 0.995 * 2147483647.0 / 65536.0 * kTwoPi * k; }

struct Series {
    std::vector<double> amp, phase, freq;  // file units
};

Series to_series(const std::vector<Term> &terms, int c, size_t count) {
    Series s;
    for (auto &tm : terms) {
        s.amp.push_back(tm.amp[c] / 1e-7);
        s.phase.push_back(tm.phase);
        s.freq.push_back(tm.freq);
    }
    if (s.amp.size() != count) { std::fprintf(stderr, "term count\n"); std::exit(1); }
    return s;
}

void write_doubles(BigEndianWriter &w, const std::vector<double> &v) {
    for (double x : v) w.f64(x);
}

// Drawing copies: amplitude as Fract (rad or AU), phase as Fixed
// revolutions, frequency in revolutions per U times 65536 / k.
void write_series_double(BigEndianWriter &w, const Series &s) {
    write_doubles(w, s.amp);
    write_doubles(w, s.phase);
    write_doubles(w, s.freq);
}
void write_series_int(BigEndianWriter &w, const Series &s, double k, const char *name) {
    for (double a : s.amp) w.i32(fract_of(a * 1e-7, name));
    for (double p : s.phase) w.i32(fixed_of(p / kTwoPi, name));
    for (double f : s.freq) w.i32(fixed_of(f / kTwoPi / k, name));
}

struct PlanetSeries {
    Series lon, lat, rad;
};

PlanetSeries fit_planet(int body, const DailySamples &ds, const char *name, std::array<size_t, 3> counts,
                        std::array<double, 3> ks) {
    PlanetFixed fx = fixed_part(body);
    std::vector<double> ylon, ylat, yrad;
    for (size_t k = 0; k < ds.jd.size(); ++k) {
        double u = ds.u[k];
        Spherical s = spherical_of(EclipticPrecession(ds.jd[k]).apply(helio_j2000(body, ds.jd[k])));
        double lon = fx.L0 + fx.n * u, lat = 0, rad = fx.R0;
        for (auto &lp : fx.lon) lon += lp.at(u);
        for (auto &lp : fx.lat) lat += lp.at(u);
        for (auto &lp : fx.rad) rad += lp.at(u);
        ylon.push_back(wrap_pi(s.lon - lon));
        ylat.push_back(s.lat - lat);
        yrad.push_back(s.r - rad);
    }
    std::string n(name);
    PlanetSeries ps;
    ps.lon = to_series(fit_periodic(ds.u, {{kSin, 1.0, ylon}}, int(counts[0]), frequency_limit(ks[0]), (n + " lon").c_str()), 0, counts[0]);
    ps.lat = to_series(fit_periodic(ds.u, {{kSin, 1.0, ylat}}, int(counts[1]), frequency_limit(ks[1]), (n + " lat").c_str()), 0, counts[1]);
    ps.rad = to_series(fit_periodic(ds.u, {{kCos, 1.0, yrad}}, int(counts[2]), frequency_limit(ks[2]), (n + " rad").c_str()), 0, counts[2]);
    return ps;
}

void write_planet(BigEndianWriter &w, const PlanetSeries &ps, std::array<double, 3> ks, const char *name) {
    write_series_double(w, ps.lon);
    write_series_double(w, ps.lat);
    write_series_double(w, ps.rad);
    write_series_int(w, ps.lon, ks[0], name);
    write_series_int(w, ps.lat, ks[1], name);
    write_series_int(w, ps.rad, ks[2], name);
}

// ----------------------------------------------------------------- Sun

struct SunSeries {
    Series lon, rad;
};

SunSeries fit_sun(const DailySamples &ds) {
    std::vector<double> ylon, yrad;
    for (size_t k = 0; k < ds.jd.size(); ++k) {
        Vec3 e = helio_j2000(3, ds.jd[k]);
        Spherical s = spherical_of(EclipticPrecession(ds.jd[k]).apply({-e.x, -e.y, -e.z}));
        ylon.push_back(wrap_pi(s.lon - (4.9353929 + 62833.196168 * ds.u[k])));
        yrad.push_back(s.r - 1.0001026);
    }
    // The radius is wanted to 1e-6 AU and the longitude to 2e-5 rad: weigh
    // the radius well above the longitude.
    auto terms = fit_periodic(ds.u, {{kSin, 1.0, ylon}, {kCos, kSunRadiusWeight, yrad}}, 50, 0.995 * 2147483647.0 / 16384.0 * kTwoPi,
                              "sun lon/rad");
    SunSeries s;
    s.lon = to_series(terms, 0, 50);
    s.rad = to_series(terms, 1, 50);
    return s;
}

void write_sun(BigEndianWriter &w, const SunSeries &s) {
    write_doubles(w, s.lon.amp);
    write_doubles(w, s.rad.amp);
    write_doubles(w, s.lon.phase);
    write_doubles(w, s.lon.freq);
    for (double a : s.lon.amp) w.i32(fract_of(a * 1e-7, "sun lon"));
    for (double a : s.rad.amp) w.i32(fract_of(a * 1e-7, "sun rad"));
    for (double p : s.lon.phase) w.i32(fixed_of(p / kTwoPi, "sun phase"));
    for (double f : s.lon.freq) w.i32(fixed_of(f / kTwoPi / 4.0, "sun freq"));
}

// ---------------------------------------------------------------- Moon

struct MoonArgs {
    double Lp, l, M, F, D;
};

// The fundamental arguments as the double Moon theory forms them, with the
// exact arc second.
MoonArgs moon_args(double jd) {
    double T = (jd - kJ2000) / 36525.0;
    auto poly = [&](double a0, double a1, double a2, double a3) {
        return (a0 + T * (a1 + T * (a2 + T * a3))) * kArcsecExact;
    };
    double Lp = poly(785939.157, 1732564372.598, -5.802, 0.019);
    double G = poly(300072.424, 14648449.965, -37.112, -0.045);
    double Om = poly(450160.28, -6962890.539, 7.455, 0.008);
    double Ls = poly(1009677.85, 129602771.27, 1.089, 0);
    double M = poly(1287099.804, 129596581.224, -0.577, -0.012);
    double Lv = poly(655127.283, 210669166.909, 1.1182, 0.0001);
    double l0 = Lp - G;
    double tp = (T - 17.5) / 57.29577951308238;
    double s20 = std::sin(20.2 * tp + 0.7173303225696688);
    double sOm = std::sin(Om), sOm23 = std::sin(Om - 2.3 * tp + 4.820599394008333);
    double s13 = std::sin(13 * Ls - 8 * Lv + 5.478588522010194);
    double dLp = 14.27 * std::sin(16 * Ls + l0 - 18 * Lv - tp + 2.637192499763429) + 0.84 * s20 + 7.261 * sOm;
    double dG = -2.076 * sOm - 2.1 * s20 - 0.84 * sOm23 - 0.593 * s13;
    double dOm = 15.58 * sOm23 + 1.86 * std::sin(Om - 0.9 * tp + 5.063200160035545) + 95.96 * sOm;
    double s = -1.89 * s13 - 6.4 * s20;
    Lp += dLp * kArcsecExact;
    G += dG * kArcsecExact;
    Om += dOm * kArcsecExact;
    Ls += s * kArcsecExact;
    M += s * kArcsecExact;
    return {Lp, Lp - G, M, Lp - Om, Lp - Ls};
}

struct Multipliers { int16_t m[4]; };

struct MoonSeries {
    std::vector<Multipliers> mult;
    std::vector<double> amp;  // arc seconds
};

uint64_t lcg_state = 0x2545F4914F6CDD1DULL;
double lcg_uniform() {
    lcg_state = lcg_state * 6364136223846793005ULL + 1442695040888963407ULL;
    return double(lcg_state >> 11) / 9007199254740992.0;
}

MoonSeries fit_moon_series(const std::vector<MoonArgs> &args, const std::vector<double> &y, Kind kind, bool odd_f,
                           size_t count, const char *name) {
    std::vector<Multipliers> cand;
    for (int l = -4; l <= 4; ++l)
        for (int M = -3; M <= 3; ++M)
            for (int F = -5; F <= 5; ++F)
                for (int D = -6; D <= 6; ++D) {
                    if ((std::abs(F) % 2 == 1) != odd_f) continue;
                    int first = l ? l : M ? M : F ? F : D;
                    if (first < 0) continue;
                    if (first == 0 && kind == kSin) continue;
                    cand.push_back({{int16_t(l), int16_t(M), int16_t(F), int16_t(D)}});
                }
    auto value = [&](const Multipliers &m, const MoonArgs &a) {
        double th = m.m[0] * a.l + m.m[1] * a.M + m.m[2] * a.F + m.m[3] * a.D;
        return basis(kind, th);
    };
    const size_t n = y.size();
    std::vector<double> res = y;
    std::vector<size_t> chosen;
    std::vector<double> amp;
    for (int round = 0; round < 4; ++round) {
        // Least-squares amplitude of each candidate alone against the
        // residual (the arguments are nearly orthogonal over 400 years).
        std::vector<std::pair<double, size_t>> score;
        for (size_t c = 0; c < cand.size(); ++c) {
            double sy = 0, ss = 0;
            for (size_t k = 0; k < n; ++k) {
                double v = value(cand[c], args[k]);
                sy += v * res[k];
                ss += v * v;
            }
            double a = sy / ss;
            double pos = 0;
            for (size_t i = 0; i < chosen.size(); ++i)
                if (chosen[i] == c) pos = amp[i];
            score.push_back({std::fabs(a + pos), c});
        }
        std::sort(score.begin(), score.end(), [](auto &a, auto &b) { return a.first > b.first || (a.first == b.first && a.second < b.second); });
        std::vector<size_t> next;
        for (size_t i = 0; i < count; ++i) next.push_back(score[i].second);
        std::sort(next.begin(), next.end());
        if (next == chosen) break;
        chosen = next;
        amp = least_squares(
            n, int(count),
            [&](size_t k, double *row) {
                for (size_t i = 0; i < count; ++i) row[i] = value(cand[chosen[i]], args[k]);
            },
            y);
        double ss = 0;
        for (size_t k = 0; k < n; ++k) {
            double m = 0;
            for (size_t i = 0; i < count; ++i) m += amp[i] * value(cand[chosen[i]], args[k]);
            res[k] = y[k] - m;
            ss += res[k] * res[k];
        }
        if (std::getenv("PLANDATA_VERBOSE")) std::printf("  %s round %d rms %.3f\n", name, round, std::sqrt(ss / double(n)));
    }
    double mx = 0, ss = 0;
    for (double r : res) { mx = std::max(mx, std::fabs(r)); ss += r * r; }
    std::printf("%-16s %zu terms, max %.3f\", rms %.3f\"\n", name, count, mx, std::sqrt(ss / double(n)));
    // Largest terms first.
    std::vector<size_t> order(count);
    for (size_t i = 0; i < count; ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return std::fabs(amp[a]) > std::fabs(amp[b]); });
    MoonSeries s;
    for (size_t i : order) {
        s.mult.push_back(cand[chosen[i]]);
        s.amp.push_back(amp[i]);
    }
    return s;
}

struct MoonAll { MoonSeries lat, par, lon; };

MoonAll fit_moon() {
    const size_t n = 40000;
    std::vector<MoonArgs> args;
    std::vector<double> ylon, ylat, ypar;
    const double step = double(kDays400) / double(n);
    for (size_t k = 0; k < n; ++k) {
        double jd = kJd1800 + (double(k) + lcg_uniform()) * step;
        MoonArgs a = moon_args(jd);
        Vec3 m = EclipticPrecession(jd).apply(moon_j2000_km(jd));
        Spherical s = spherical_of(m);
        args.push_back(a);
        ylon.push_back(wrap_pi(s.lon - a.Lp) / kArcsec);
        ylat.push_back(s.lat / kArcsec);
        ypar.push_back(std::asin(6378.140136719 / s.r) / kArcsec);
    }
    MoonAll all;
    all.lat = fit_moon_series(args, ylat, kSin, true, 60, "moon lat");
    all.par = fit_moon_series(args, ypar, kCos, false, 70, "moon par");
    all.lon = fit_moon_series(args, ylon, kSin, false, 70, "moon lon");
    return all;
}

void write_moon(BigEndianWriter &w, const MoonAll &m) {
    for (int copy = 0; copy < 2; ++copy) {
        for (auto *s : {&m.lat, &m.par, &m.lon})
            for (auto &r : s->mult)
                for (int16_t v : r.m) w.i16(v);
        for (auto *s : {&m.lat, &m.par, &m.lon})
            for (double a : s->amp) {
                if (copy == 0) w.f64(a);
                else w.i32(fract_of(a * kArcsec, "moon amplitude"));
            }
    }
}

// --------------------------------------------------------------- Pluto

constexpr double kPlutoRadCos0 = 6.9559783935546875e6;  // the drawing theory's built-in term, 1e-6 AU
constexpr double kPlutoRadSin0 = 6.623870849609375e6;
constexpr double kB1950 = 2433282.4235;

struct PlutoSeries {
    std::vector<double> lon_s, lon_c, lat_s, lat_c, rad_s, rad_c;
};

// The argument of term i (0..30) from J, S, P.
double pluto_arg(int i, double J, double S, double P) {
    if (i <= 5) return (i + 1) * P;
    if (i <= 10) return S + (i - 7) * P;
    if (i <= 13) return 2 * S + (i - 13) * P;
    if (i <= 15) return J - S + (i - 14) * P;
    if (i <= 23) return J + (i - 19) * P;
    if (i <= 26) return J + S + (i - 27) * P;
    return 2 * J + (i - 30) * P;
}

PlutoSeries fit_pluto() {
    const double jd0 = 2409543.5, jd1 = 2487685.5;  // 1885 January 1 to 2099 December 31
    const size_t n = 20000;
    std::vector<double> T, ylon, ylat, yrad;
    // From the J2000 ecliptic to the mean ecliptic and equinox of B1950.0.
    EclipticPrecession to1950(kB1950);
    for (size_t k = 0; k < n; ++k) {
        double jd = jd0 + (double(k) + lcg_uniform()) * (jd1 - jd0) / double(n);
        double t = (jd - 2415020.0) / 36525.0;
        Spherical s = spherical_of(to1950.apply(helio_j2000(9, jd)));
        double P = 1.6315337847666433 + 2.530029283694615 * t;
        T.push_back(t);
        ylon.push_back(wrap_pi(s.lon - (1.6283480527362661 + 2.530029283694615 * t)) * 57.29577951308238 * 1e6);
        ylat.push_back((s.lat + 0.06823249518951004) * 57.29577951308238 * 1e6);
        yrad.push_back((s.r - 40.724725) * 1e6 - kPlutoRadCos0 * std::cos(P) - kPlutoRadSin0 * std::sin(P));
    }
    auto fit = [&](const std::vector<int> &idx, const std::vector<double> &y, std::vector<double> &sc, std::vector<double> &cc,
                   size_t size, const char *name) {
        int m = int(idx.size());
        auto sol = least_squares(
            n, 2 * m,
            [&](size_t k, double *row) {
                double t = T[k];
                double J = 4.166799056217249 + 52.969096952619374 * t, S = 4.6645669588867475 + 21.329909644090122 * t,
                       P = 1.6315337847666433 + 2.530029283694615 * t;
                for (int i = 0; i < m; ++i) {
                    double a = pluto_arg(idx[i], J, S, P);
                    row[2 * i] = std::sin(a);
                    row[2 * i + 1] = std::cos(a);
                }
            },
            y);
        sc.assign(size, 0.0);
        cc.assign(size, 0.0);
        for (int i = 0; i < m; ++i) {
            sc[idx[i]] = sol[2 * i];
            cc[idx[i]] = sol[2 * i + 1];
        }
        double mx = 0;
        for (size_t k = 0; k < n; ++k) {
            double t = T[k];
            double J = 4.166799056217249 + 52.969096952619374 * t, S = 4.6645669588867475 + 21.329909644090122 * t,
                   P = 1.6315337847666433 + 2.530029283694615 * t;
            double v = 0;
            for (int i = 0; i < m; ++i) {
                double a = pluto_arg(idx[i], J, S, P);
                v += sol[2 * i] * std::sin(a) + sol[2 * i + 1] * std::cos(a);
            }
            mx = std::max(mx, std::fabs(v - y[k]));
        }
        std::printf("%-16s %d terms, max residual %.3f (1e-6 units)\n", name, m, mx);
    };
    PlutoSeries p;
    std::vector<int> lon, lat, rad;
    for (int i = 0; i <= 29; ++i) lon.push_back(i);
    for (int i = 0; i <= 20; ++i) lat.push_back(i);
    for (int i = 1; i <= 30; ++i)
        if (i < 24 || i > 26) rad.push_back(i);
    fit(lon, ylon, p.lon_s, p.lon_c, 30, "pluto lon");
    fit(lat, ylat, p.lat_s, p.lat_c, 21, "pluto lat");
    fit(rad, yrad, p.rad_s, p.rad_c, 31, "pluto rad");
    p.rad_s[0] = kPlutoRadSin0;
    p.rad_c[0] = kPlutoRadCos0;
    return p;
}

void write_pluto(BigEndianWriter &w, const PlutoSeries &p) {
    for (auto *v : {&p.lon_s, &p.lon_c, &p.lat_s, &p.lat_c, &p.rad_s, &p.rad_c}) write_doubles(w, *v);
    const double deg = 1e-6 / 57.29577951308238;
    for (auto *v : {&p.lon_s, &p.lon_c, &p.lat_s, &p.lat_c})
        for (double x : *v) w.i32(fract_of(x * deg, "pluto angle"));
    // Element 0 of the radius copies is built into the drawing theory and
    // does not fit a Fract: it is written as 0.
    for (auto *v : {&p.rad_s, &p.rad_c})
        for (size_t i = 0; i < v->size(); ++i) w.i32(i == 0 ? 0 : fract_of((*v)[i] * 1e-6, "pluto radius"));
}

}  // namespace

int main(int argc, char **argv) {
    if (int code = tools::CheckPaths(argc, argv, 1, "usage: make_bincoef BINCOEF.DAT"); code >= 0)
        return code;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    DailySamples ds;
    BigEndianWriter w;
    const std::array<double, 3> kMe{16, 16, 8}, kVe{2, 1, 1}, kMa{1, 1, 1};
    auto me = fit_planet(1, ds, "mercury", {25, 18, 14}, kMe);
    write_planet(w, me, kMe, "mercury");
    auto ve = fit_planet(2, ds, "venus", {20, 6, 5}, kVe);
    write_planet(w, ve, kVe, "venus");
    auto ma = fit_planet(4, ds, "mars", {60, 7, 29}, kMa);
    write_planet(w, ma, kMa, "mars");
    write_pluto(w, fit_pluto());
    write_moon(w, fit_moon());
    write_sun(w, fit_sun(ds));
    if (w.bytes.size() != 16592) {
        std::fprintf(stderr, "BINCOEF.DAT: %zu bytes, expected 16592\n", w.bytes.size());
        return 1;
    }
    if (!w.save(argv[1])) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
