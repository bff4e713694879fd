// Writes the shipped user-object chain and its view-settings files:
//   CATALOGS/UOO_DESC.DAT   big-endian 290-byte records: 1 the station as the host describes it,
//                           2 to 4 the same orbit in three spans of validity, each naming files
//   SPOBSETS/WIN/*.SET      little-endian view-settings files, version 0x200, kinds 0, 1 and 2
// Usage: spobsets_writer <data folder>. The same bytes each time.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr double kEarthRadiusKm = 6378.1366;  // the equatorial radius of the physical data
constexpr double kEpoch = 2460691.375;      // 2025 January 15, 21:00 dynamical time
constexpr double kSpan = 0.05;              // days

class Bytes {
public:
    explicit Bytes(size_t size, bool big) : data_(size, 0), big_(big) {}
    template <typename T>
    void Put(size_t offset, T value) {
        uint8_t raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof raw);
        for (size_t k = 0; k < sizeof raw; ++k) data_[offset + k] = raw[big_ ? sizeof raw - 1 - k : k];
    }
    void Text(size_t offset, const char* text) { std::memcpy(data_.data() + offset, text, std::strlen(text)); }
    const std::vector<uint8_t>& Data() const { return data_; }

private:
    std::vector<uint8_t> data_;
    bool big_;
};

// The user-object record by its byte offsets.
Bytes UserObject(const char* name, int16_t number, bool previous, bool next, double from, double to,
                 const char* centred, const char* other, double epoch) {
    Bytes r(290, true);
    r.Text(0, name);
    r.Put<int16_t>(80, 6);   // integrated about its central body
    r.Put<int16_t>(82, 1);
    r.Text(84, centred);
    r.Text(97, other);
    r.Put<int16_t>(110, number);
    r.Put<int16_t>(112, previous);
    r.Put<int16_t>(114, next);
    r.Put<int16_t>(116, 3);  // the Earth
    r.Put<int16_t>(118, 1);  // equator
    r.Put<int16_t>(120, 0);  // semi-major axis and eccentricity
    r.Put<int16_t>(122, 1);  // mean anomaly
    r.Put<int16_t>(124, 1);  // km
    r.Put<int16_t>(126, 1);  // radians
    r.Put<int16_t>(128, 2);
    r.Put<double>(130, 2451545.0);
    r.Put<double>(138, from);
    r.Put<double>(146, to);
    r.Put<double>(154, kEarthRadiusKm + 800.0);
    r.Put<double>(162, 0.0);
    r.Put<double>(170, 0.7853981633974475);
    // The mean anomaly at this record's epoch, on the one orbit that all records share.
    const double gm = 398600.435507, a = kEarthRadiusKm + 800.0;  // km^3/s^2
    const double n = std::sqrt(gm / (a * a * a)) * 86400.0;
    r.Put<double>(194, std::fmod(n * (epoch - kEpoch), 6.283185307179586));
    const auto day = static_cast<int32_t>(epoch);
    r.Put<int32_t>(202, day);
    r.Put<double>(206, epoch - day);
    r.Put<double>(232, 1.0);
    r.Put<int16_t>(242, 3);
    r.Put<int16_t>(244, 4);
    r.Put<int16_t>(246, 4);
    return r;
}

// A view part: stars, bodies and their labels, the equatorial projection.
void ViewPart(Bytes& f, size_t at, uint16_t running, uint16_t number, uint16_t centreType, uint32_t tag) {
    f.Put<uint32_t>(at + 4, tag);  // ViewTag: which file was read last
    f.Put<uint8_t>(at + 10, 2);    // Projection
    f.Put<uint8_t>(at + 11, 2);
    f.Put<uint16_t>(at + 53, 1);   // ShowStars
    f.Put<uint8_t>(at + 62, 60);   // StarMagCodeMax
    f.Put<uint16_t>(at + 125, 1);  // ShowPlanets
    for (int b = 0; b < 11; ++b) f.Put<uint8_t>(at + 127 + b, 3);
    f.Put<uint16_t>(at + 179, 1);  // PlanetLabelMode
    for (int b = 0; b < 11; ++b) f.Put<uint16_t>(at + 181 + 2 * b, 1);
    for (int b = 0; b < 46; ++b) f.Put<uint16_t>(at + 369 + 2 * b, 1);  // BodySizeFactor
    f.Put<uint16_t>(at + 980, running);
    f.Put<uint16_t>(at + 982, 1);  // ShowUserObjectName
    f.Put<uint16_t>(at + 984, 1);
    f.Put<uint16_t>(at + 986, 1);  // AutomaticMode
    f.Put<uint16_t>(at + 988, number);
    f.Put<uint16_t>(at + 990, 1);  // SpecialObjectsPresent
    f.Put<uint16_t>(at + 1148, centreType);  // ViewCentreType
}

// An object part: the view centre and zoom, the observer free until the frame puts it.
void ObjectPart(Bytes& f, size_t at, int16_t centreType, double date, const char* text) {
    f.Put<double>(at + 0, 1.4);      // CentreRA
    f.Put<double>(at + 8, 0.1);      // CentreDec
    f.Put<int32_t>(at + 54, 602);    // ZoomRadius
    f.Put<uint16_t>(at + 666, 0xFFFF);  // LockedObjectNumber: none
    f.Text(at + 668, text);  // ObjectPartText
    const auto day = static_cast<int32_t>(date);
    f.Put<int32_t>(at + 924, day);   // JDDay
    f.Put<double>(at + 928, date - day);
    f.Put<int32_t>(at + 936, day);   // EpochDay
    f.Put<double>(at + 940, date - day);
    f.Put<double>(at + 988, 1e-5);   // Height
    f.Put<int16_t>(at + 996, centreType);
}

Bytes SettingsFile(const char* name, uint16_t kind, uint16_t running, uint16_t number, int16_t centreType,
                   double date) {
    const size_t object = kind == 0 ? 0 : 1836, view = kind == 1 ? 0 : 1162;
    Bytes f(6 + object + view, false);
    f.Put<uint16_t>(0, 'Q' | ('N' << 8));
    f.Put<uint16_t>(2, 0x200);
    f.Put<uint16_t>(4, kind);
    if (object) ObjectPart(f, 6, centreType, date, name);
    // The tag: the record's number, then 1 for a file centred on the object.
    const uint32_t tag = number * 10u + (centreType == 4 ? 1u : 0u);
    if (view) ViewPart(f, 6 + object, running, number, static_cast<uint16_t>(centreType), tag);
    return f;
}

bool Write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.string().c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <data folder>\n", argv[0]);
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path data = argv[1];
    std::error_code error;
    fs::create_directories(data / "CATALOGS", error);
    fs::create_directories(data / "SPOBSETS" / "WIN", error);
    std::vector<uint8_t> chain;
    auto add = [&chain](const Bytes& r) { chain.insert(chain.end(), r.Data().begin(), r.Data().end()); };
    add(UserObject("Space station", 1, false, false, 2447892.5, 2458850.0, "", "", kEpoch));
    const char* centred[3] = {"ORBIT2.SET", "ORBIT3.SET", "ORBIT4.SET"};
    const char* other[3] = {"SKY2.SET", "SKY3.SET", "SKY4.SET"};
    for (int k = 0; k < 3; ++k)
        add(UserObject("Space station", static_cast<int16_t>(2 + k), k > 0, k < 2, kEpoch + k * kSpan,
                       kEpoch + (k + 1) * kSpan, centred[k], other[k], kEpoch + k * kSpan));
    bool ok = Write(data / "CATALOGS" / "UOO_DESC.DAT", chain);
    // Centred on the object: a kind-2 file that runs it, then a view file, then an object file.
    const auto win = data / "SPOBSETS" / "WIN";
    ok = Write(win / centred[0], SettingsFile(centred[0], 2, 1, 2, 4, kEpoch).Data()) && ok;
    ok = Write(win / centred[1], SettingsFile(centred[1], 0, 1, 3, 4, kEpoch).Data()) && ok;
    ok = Write(win / centred[2], SettingsFile(centred[2], 1, 1, 4, 4, kEpoch + 2 * kSpan).Data()) && ok;
    for (int k = 0; k < 3; ++k)
        ok = Write(win / other[k], SettingsFile(other[k], 0, 1, static_cast<uint16_t>(2 + k), 5, kEpoch).Data()) && ok;
    if (!ok) std::fprintf(stderr, "cannot write under %s\n", argv[1]);
    return ok ? 0 : 1;
}
