// Writes BINETUT.DAT: ET - UT (Delta T) in seconds as records of four big-endian doubles
// (start date, value, end date, value), one record per interval between nodes.
//
// Sources:
// - Years 1973 to 2025: the observed values on January 1 of each year (IERS Earth
//   orientation data, as USNO publishes them in "deltat.data": TAI - UTC + 32.184 s -
//   (UT1 - UTC)), typed in below.
// - Years before 1973: the polynomial expressions of Espenak and Meeus, "Five Millennium
//   Canon of Solar Eclipses" (NASA/TP-2006-214141, section 2.6), which represent the
//   tabulated values of Morrison and Stephenson (2004) and the yearly tables since 1620:
//   evaluated on January 1 of every year from 1620, every ten years before.
// - Years after 2025: the same report's predictions (2005-2050 and 2050-2150 pieces),
//   shifted by a correction that runs linearly from the last observed value in 2025 to the
//   library's fallback formula 32.5 ((JD - 2378497) / 36525 - 0.1)^2 - 15 s in 2150.
// - Before -500 the report's long-term parabola, corrected the same way between -500 and
//   -1000 so that the table joins the fallback formula there too.
// Records run from the present outwards (the library takes the first record that holds a
// date, so the dates most asked for are found first).
//
// Run: binetut_writer <folder>.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "tools/command_line.h"
#include "tools/plandata/big_endian_file.h"

namespace {

// January 1, 0h (Julian calendar before 1582 October 15), astronomical year numbering.
double JulianDateOfNewYear(int year) {
    int y = year - 1, m = 13;
    double b = 0;
    if (year > 1582) {
        int a = static_cast<int>(std::floor(y / 100.0));
        b = 2 - a + std::floor(a / 4.0);
    }
    return std::floor(365.25 * (y + 4716)) + std::floor(30.6001 * (m + 1)) + 1 + b - 1524.5;
}

double Fallback(double julian) {
    double t = (julian - 2378497.0) / 36525.0 - 0.1;
    return 32.5 * t * t - 15.0;
}

// Espenak and Meeus (2006); y is the decimal year.
double EspenakMeeus(double y) {
    if (y < -500) {
        double u = (y - 1820) / 100;
        return -20 + 32 * u * u;
    }
    if (y < 500) {
        double u = y / 100;
        return 10583.6 + u * (-1014.41 + u * (33.78311 + u * (-5.952053 + u * (-0.1798452 +
                         u * (0.022174192 + u * 0.0090316521)))));
    }
    if (y < 1600) {
        double u = (y - 1000) / 100;
        return 1574.2 + u * (-556.01 + u * (71.23472 + u * (0.319781 + u * (-0.8503463 +
                        u * (-0.005050998 + u * 0.0083572073)))));
    }
    if (y < 1700) {
        double t = y - 1600;
        return 120 - 0.9808 * t - 0.01532 * t * t + t * t * t / 7129;
    }
    if (y < 1800) {
        double t = y - 1700;
        return 8.83 + t * (0.1603 + t * (-0.0059285 + t * (0.00013336 - t / 1174000)));
    }
    if (y < 1860) {
        double t = y - 1800;
        return 13.72 + t * (-0.332447 + t * (0.0068612 + t * (0.0041116 + t * (-0.00037436 +
                       t * (0.0000121272 + t * (-0.0000001699 + t * 0.000000000875))))));
    }
    if (y < 1900) {
        double t = y - 1860;
        return 7.62 + t * (0.5737 + t * (-0.251754 + t * (0.01680668 + t * (-0.0004473624 + t / 233174))));
    }
    if (y < 1920) {
        double t = y - 1900;
        return -2.79 + t * (1.494119 + t * (-0.0598939 + t * (0.0061966 - t * 0.000197)));
    }
    if (y < 1941) {
        double t = y - 1920;
        return 21.20 + t * (0.84493 + t * (-0.076100 + t * 0.0020936));
    }
    if (y < 1961) {
        double t = y - 1950;
        return 29.07 + 0.407 * t - t * t / 233 + t * t * t / 2547;
    }
    if (y < 1986) {
        double t = y - 1975;
        return 45.45 + 1.067 * t - t * t / 260 - t * t * t / 718;
    }
    if (y < 2005) {
        double t = y - 2000;
        return 63.86 + t * (0.3345 + t * (-0.060374 + t * (0.0017275 + t * (0.000651814 + t * 0.00002373599))));
    }
    if (y < 2050) {
        double t = y - 2000;
        return 62.92 + 0.32217 * t + 0.005589 * t * t;
    }
    double u = (y - 1820) / 100;
    if (y < 2150) return -20 + 32 * u * u - 0.5628 * (2150 - y);
    return -20 + 32 * u * u;
}

// Observed, January 1 of 1973 to 2025.
constexpr int kFirstObserved = 1973;
const double kObserved[] = {43.37, 44.49, 45.48, 46.46, 47.52, 48.53, 49.59, 50.54, 51.38, 52.17, 52.96,
                            53.79, 54.34, 54.87, 55.32, 55.82, 56.30, 56.86, 57.57, 58.31, 59.12, 59.98,
                            60.78, 61.63, 62.29, 62.97, 63.47, 63.83, 64.09, 64.30, 64.47, 64.57, 64.69,
                            64.85, 65.15, 65.46, 65.78, 66.07, 66.32, 66.60, 66.91, 67.28, 67.64, 68.10,
                            68.59, 68.97, 69.22, 69.36, 69.36, 69.29, 69.20, 69.18, 69.14};
constexpr int kLastObserved = kFirstObserved + static_cast<int>(sizeof kObserved / sizeof kObserved[0]) - 1;

constexpr int kFirstYear = -1000, kBlendEnd = -500, kLastYear = 2150;

double NodeValue(int year) {
    if (year >= kFirstObserved && year <= kLastObserved) return kObserved[year - kFirstObserved];
    double value = EspenakMeeus(year);
    if (year > kLastObserved) {
        double start = kObserved[kLastObserved - kFirstObserved] - EspenakMeeus(kLastObserved);
        double end = Fallback(JulianDateOfNewYear(kLastYear)) - EspenakMeeus(kLastYear);
        double w = static_cast<double>(year - kLastObserved) / (kLastYear - kLastObserved);
        value += start + (end - start) * w;
    } else if (year < kBlendEnd) {
        double start = Fallback(JulianDateOfNewYear(kFirstYear)) - EspenakMeeus(kFirstYear);
        double w = static_cast<double>(kBlendEnd - year) / (kBlendEnd - kFirstYear);
        value += start * w;
    }
    return value;
}

struct Record {
    int startYear, endYear;
};

}  // namespace

int main(int argc, char** argv) {
    if (int code = tools::CheckPaths(argc, argv, 1, "usage: binetut_writer <folder>"); code >= 0)
        return code;
    std::vector<int> nodes;
    for (int y = kFirstYear; y < 1620; y += 10) nodes.push_back(y);
    for (int y = 1620; y <= kLastYear; ++y) nodes.push_back(y);
    std::vector<Record> records;
    for (size_t i = 0; i + 1 < nodes.size(); ++i) records.push_back({nodes[i], nodes[i + 1]});
    // The present first, then outwards; ties keep the later interval first.
    std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
        return std::abs(a.startYear - 2025) < std::abs(b.startYear - 2025);
    });
    plandata::BigEndianFile out;
    for (const Record& r : records) {
        out.Double(JulianDateOfNewYear(r.startYear));
        out.Double(NodeValue(r.startYear));
        out.Double(JulianDateOfNewYear(r.endYear));
        out.Double(NodeValue(r.endYear));
    }
    std::printf("%zu records, %d to %d\n", records.size(), kFirstYear, kLastYear);
    return out.Save(argv[1], "BINETUT.DAT") ? 0 : 1;
}
