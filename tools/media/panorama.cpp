/*
 * Builds textured polygons around an eye at the origin, a globe seen from outside, and maps of
 * clickable cells. PanoramaColumn and PanoramaRow turn a direction into a place in the panorama,
 * and PanoramaDirection goes the other way; cube texels use the first pair and hotspot cells the
 * second, so the two line up only while these stay inverses. The cube and the facing quads both go
 * through AddQuad, which fixes corner order and texture placement. JpegColourSize stands apart and
 * reads a picture's size from its stream.
 */
#include "tools/media/panorama.h"

#include <algorithm>
#include <cmath>

namespace media {
namespace {

constexpr double kPi = 3.14159265358979323846;

Direction Add(const Direction& a, const Direction& b, double k) { return {a.x + k * b.x, a.y + k * b.y, a.z + k * b.z}; }
Direction Scale(const Direction& a, double k) { return {a.x * k, a.y * k, a.z * k}; }
Direction Cross(const Direction& a, const Direction& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Texel centres lie at half coordinates, hence the 0.5 taken off. Column 0 gives x = -0.5, an even
// mix of the last and first columns, which hides the seam at yaw pi.
uint32_t Sample(const Image& image, double column, double row) {
    // Bilinear, wrapping round in yaw and held at the poles.
    double x = column - 0.5, y = std::clamp(row - 0.5, 0.0, image.height - 1.0);
    int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    double fx = x - x0, fy = y - y0;
    auto at = [&](int cx, int cy) {
        // The remainder of a negative number is negative in C++, so the width is added and the
        // remainder taken again: -1 of 8 gives 7.
        cx = ((cx % image.width) + image.width) % image.width;
        cy = std::min(cy, image.height - 1);
        return image.pixels[size_t(cy) * image.width + cx];
    };
    uint32_t out = 0;
    for (int shift : {16, 8, 0}) {
        auto c = [&](int cx, int cy) { return double((at(cx, cy) >> shift) & 0xFF); };
        double v = (c(x0, y0) * (1 - fx) + c(x0 + 1, y0) * fx) * (1 - fy) + (c(x0, y0 + 1) * (1 - fx) + c(x0 + 1, y0 + 1) * fx) * fy;
        out |= static_cast<uint32_t>(std::lround(v)) << shift;
    }
    return out;
}

std::vector<uint8_t> Rgb(const std::vector<uint32_t>& pixels) {
    std::vector<uint8_t> rgb;
    rgb.reserve(pixels.size() * 3);
    for (uint32_t p : pixels)
        for (int shift : {16, 8, 0}) rgb.push_back(static_cast<uint8_t>(p >> shift));
    return rgb;
}

// Outline top left, bottom left, bottom right, top right as the eye sees it (the order the
// renderer takes for a front face), the first three the reference points.
scenewriter::Polygon& AddQuad(scenewriter::Model& model, const Direction corners[4], int texture, int width, int height) {
    // Vertex indices start at the present count, so quads can be added to a model that already has
    // vertices.
    int32_t first = static_cast<int32_t>(model.vertices.size());
    for (int k = 0; k < 4; ++k) model.vertices.push_back({corners[k].x, corners[k].y, corners[k].z});
    scenewriter::Polygon p;
    p.textureId = texture;
    p.vertices = {first, first + 1, first + 2, first + 3};
    p.ref[0] = {0, 0, 0};
    p.ref[1] = {1, 0, height};
    p.ref[2] = {2, width, height};
    model.polygons.push_back(p);
    return model.polygons.back();
}

}  // namespace

Direction Towards(double yaw, double pitch) {
    return {std::cos(yaw) * std::cos(pitch), std::sin(yaw) * std::cos(pitch), std::sin(pitch)};
}

// Neither vector may have zero length. The clamp matters because rounding can push the quotient
// just past 1, where acos gives NaN.
double AngleBetween(const Direction& a, const Direction& b) {
    double dot = a.x * b.x + a.y * b.y + a.z * b.z;
    double la = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z), lb = std::sqrt(b.x * b.x + b.y * b.y + b.z * b.z);
    return std::acos(std::clamp(dot / (la * lb), -1.0, 1.0));
}

// The remainder brings any yaw into -pi to pi. With a width of 360, yaw pi gives 0, pi/2 gives 90,
// 0 gives 180 and -pi gives 360, one past the last column, which Sample wraps.
double PanoramaColumn(double yaw, int width) {
    double a = kPi - std::remainder(yaw, 2 * kPi);
    return a / (2 * kPi) * width;
}

double PanoramaRow(double pitch, int height) { return (0.5 - pitch / kPi) * height; }

Direction PanoramaDirection(double column, double row, int width, int height) {
    return Towards(kPi - column / width * 2 * kPi, (0.5 - row / height) * kPi);
}

// Numbers its textures from 1 whatever the model holds, so those ids must still be free.
void AddPanoramaCube(const Image& panorama, int faceSize, scenewriter::Model& model) {
    const Direction up{0, 0, 1};
    struct Face {
        Direction normal, right, down;
    };
    std::vector<Face> faces;
    for (Direction n : {Direction{1, 0, 0}, Direction{0, 1, 0}, Direction{-1, 0, 0}, Direction{0, -1, 0}})
        faces.push_back({n, Cross(n, up), {0, 0, -1}});
    // The cross product with `up` would be zero here, so the axes are written out: the bottom edge
    // of the upper face and the top edge of the lower one both meet the +x face.
    faces.push_back({{0, 0, 1}, {0, -1, 0}, {1, 0, 0}});
    faces.push_back({{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}});
    const double half = 10;
    for (size_t f = 0; f < faces.size(); ++f) {
        const Face& face = faces[f];
        auto point = [&](double u, double v) { return Add(Add(face.normal, face.right, u), face.down, v); };
        std::vector<uint32_t> texels(size_t(faceSize) * faceSize);
        for (int j = 0; j < faceSize; ++j)
            for (int i = 0; i < faceSize; ++i) {
                // Texel centres map to -1 to 1 across the face: with faceSize 4 the first lies at
                // -0.75.
                Direction d = point((i + 0.5) / faceSize * 2 - 1, (j + 0.5) / faceSize * 2 - 1);
                double yaw = std::atan2(d.y, d.x), pitch = std::atan2(d.z, std::hypot(d.x, d.y));
                texels[size_t(j) * faceSize + i] =
                    Sample(panorama, PanoramaColumn(yaw, panorama.width), PanoramaRow(pitch, panorama.height));
            }
        int id = static_cast<int>(f) + 1;
        model.textures.push_back({id, faceSize, faceSize, scenewriter::EncodeJpeg(faceSize, faceSize, Rgb(texels), 88)});
        const Direction corners[4] = {Scale(point(-1, -1), half), Scale(point(-1, 1), half), Scale(point(1, 1), half),
                                      Scale(point(1, -1), half)};
        AddQuad(model, corners, id, faceSize, faceSize);
    }
}

scenewriter::Polygon& AddFacingQuad(scenewriter::Model& model, double yaw, double pitch, double distance,
                                    double halfWidth, double halfHeight, int texture, int texWidth, int texHeight) {
    // `right` is taken level from the yaw alone, so the quad never rolls and still has a width
    // when it faces straight up or down. The tangents give half sizes at distance 1, so
    // half-angles must stay below pi/2; pi/4 at distance 10 reaches 10 to each side.
    Direction n = Towards(yaw, pitch), right = Towards(yaw - kPi / 2, 0), up = Cross(right, n);
    double w = std::tan(halfWidth), h = std::tan(halfHeight);
    auto at = [&](double u, double v) { return Scale(Add(Add(n, right, u * w), up, v * h), distance); };
    const Direction corners[4] = {at(-1, 1), at(-1, -1), at(1, -1), at(1, 1)};
    return AddQuad(model, corners, texture, texWidth, texHeight);
}

// Each row becomes runs of equal ids, found by asking `at` cell by cell: 0 5 5 0 5 gives the spans
// 1 to 2 and 4 to 4, both with id 5. Sizes and ids must fit 16 bits, and height must be at least
// 1.
scenewriter::Hotspots HotspotMap(int width, int height, const std::function<int(const Direction&)>& at) {
    scenewriter::Hotspots map;
    map.width = static_cast<int16_t>(width);
    map.height = static_cast<int16_t>(height);
    std::vector<std::vector<scenewriter::HotspotSpan>> rows(static_cast<size_t>(height));
    int first = -1, last = -1;
    size_t most = 0;
    for (int r = 0; r < height; ++r) {
        auto& spans = rows[size_t(r)];
        for (int c = 0; c < width; ++c) {
            int id = at(PanoramaDirection(c + 0.5, r + 0.5, width, height));
            if (!id) continue;
            if (!spans.empty() && spans.back().hotspot == id && spans.back().last == c - 1)
                spans.back().last = static_cast<int16_t>(c);
            else
                spans.push_back({static_cast<int16_t>(c), static_cast<int16_t>(c), static_cast<int16_t>(id)});
        }
        if (!spans.empty()) {
            if (first < 0) first = r;
            last = r;
            most = std::max(most, spans.size());
        }
    }
    // With no hotspot at all the map still keeps one empty row, and a span count of 1.
    if (first < 0) first = last = 0;
    map.firstRow = static_cast<int16_t>(first);
    map.lastRow = static_cast<int16_t>(last);
    map.spansPerRow = static_cast<int16_t>(std::max<size_t>(most, 1));
    // Rows outside first to last are dropped, so map.rows[0] stands for firstRow; empty rows
    // between them stay.
    map.rows.assign(rows.begin() + first, rows.begin() + last + 1);
    return map;
}

// The step must be positive, below 180 and a divisor of 180, so that the last band ends exactly at
// -90. A step of 30 gives 6 bands of 12 polygons, 24 of them triangles at the poles. Vertices are
// not shared between polygons.
scenewriter::Model Globe(const std::string& jpeg, int width, int height, double radius, int stepDegrees) {
    scenewriter::Model model;
    model.textures.push_back({1, width, height, jpeg});
    auto vertex = [&](int lat, int lon) {
        double la = lat * kPi / 180, lo = lon * kPi / 180;
        model.vertices.push_back({radius * std::cos(la) * std::cos(lo), radius * std::cos(la) * std::sin(lo), radius * std::sin(la)});
        return static_cast<int32_t>(model.vertices.size() - 1);
    };
    // Longitude 180 gives `width`, not 0, so the last polygon's texture does not run backwards
    // across the whole map.
    auto u = [&](double lon) { return static_cast<int32_t>(std::lround((lon + 180) / 360 * width)); };
    auto v = [&](double lat) { return static_cast<int32_t>(std::lround((90 - lat) / 180 * height)); };
    for (int lat = 90; lat > -90; lat -= stepDegrees)
        for (int lon = -180; lon < 180; lon += stepDegrees) {
            int low = lat - stepDegrees, east = lon + stepDegrees;
            scenewriter::Polygon p;
            p.textureId = 1;
            // Seen from outside, north up: top left, bottom left, bottom right, top right; a
            // pole stands for the two corners it joins.
            if (lat == 90) {
                p.vertices = {vertex(90, lon), vertex(low, lon), vertex(low, east)};
                // The pole is a whole row of the map, so the tip takes the middle of its polygon's
                // columns.
                p.ref[0] = {0, u(lon + stepDegrees / 2.0), v(90)};
                p.ref[1] = {1, u(lon), v(low)};
                p.ref[2] = {2, u(east), v(low)};
            } else if (low == -90) {
                p.vertices = {vertex(lat, lon), vertex(-90, lon), vertex(lat, east)};
                p.ref[0] = {0, u(lon), v(lat)};
                p.ref[1] = {1, u(lon + stepDegrees / 2.0), v(-90)};
                p.ref[2] = {2, u(east), v(lat)};
            } else {
                p.vertices = {vertex(lat, lon), vertex(low, lon), vertex(low, east), vertex(lat, east)};
                p.ref[0] = {0, u(lon), v(lat)};
                p.ref[1] = {1, u(lon), v(low)};
                p.ref[2] = {2, u(east), v(low)};
            }
            model.polygons.push_back(p);
        }
    return model;
}

// Steps from segment to segment until a frame header turns up. A grey picture returns false
// although width and height have been set.
bool JpegColourSize(const std::string& jpeg, int& width, int& height) {
    auto byte = [&](size_t i) { return static_cast<uint8_t>(jpeg[i]); };
    if (jpeg.size() < 4 || byte(0) != 0xFF || byte(1) != 0xD8) return false;
    // The bound keeps every read below, up to byte i + 9, inside the stream.
    for (size_t i = 2; i + 9 < jpeg.size();) {
        if (byte(i) != 0xFF) return false;
        uint8_t marker = byte(i + 1);
        size_t length = size_t(byte(i + 2)) << 8 | byte(i + 3);
        if (marker >= 0xC0 && marker <= 0xC2) {
            height = byte(i + 5) << 8 | byte(i + 6);
            width = byte(i + 7) << 8 | byte(i + 8);
            return byte(i + 9) == 3 && width > 0 && height > 0;
        }
        // The length counts its own two bytes but not the two of the marker.
        i += 2 + length;
    }
    return false;
}

}  // namespace media
