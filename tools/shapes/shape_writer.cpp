/*
 * Turns a Module into the text of one root clump: the bodies in order, then a child clump for each
 * port. Bodies are placed by running translations, ports by a full matrix built from the outward
 * direction. Checks are made while the text grows, so after a false return text may hold a partial
 * file.
 */
#include "tools/shapes/shape_writer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace shapes {
namespace {

// Keeps six significant digits, not six decimals: 1234.5678 becomes 1234.57.
std::string Num(double v) {
    if (std::fabs(v) < 5e-7) v = 0;  // no "-0" in the files
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.6g", v);
    return buffer;
}

Vec Cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// The length must not be zero; WriteModule refuses a zero outward before it calls this.
Vec Unit(Vec a) {
    double l = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    return {a.x / l, a.y / l, a.z / l};
}

std::string Row(Vec v, double w) { return Num(v.x) + " " + Num(v.y) + " " + Num(v.z) + " " + Num(w); }

}  // namespace

bool WriteModule(const Module& module, std::string& text, std::string& error) {
    if (module.ports.size() > kMaxPorts) {
        error = "a module has at most 12 ports";
        return false;
    }
    text = "# station module\nclumpbegin\n  tag " + std::to_string(module.tag) + "\n";
    Vec offset;  // translations accumulate, so each body moves by the difference
    for (const Body& b : module.bodies) {
        if (b.kind == Body::kCylinder && (b.size.z < 3 || b.size.z > 100 || b.size.y <= 0)) {
            error = "a cylinder needs a radius and 3 to 100 sides";
            return false;
        }
        text += "  colour " + Num(b.colour.x) + " " + Num(b.colour.y) + " " + Num(b.colour.z) + "\n";
        text += "  surface " + Num(b.surface.x) + " " + Num(b.surface.y) + " " + Num(b.surface.z) + "\n";
        text += "  translate " + Num(b.at.x - offset.x) + " " + Num(b.at.y - offset.y) + " " +
                Num(b.at.z - offset.z) + "\n";
        // Bodies at y = -1 and then y = 0 give "translate 0 -1 0" and "translate 0 1 0".
        offset = b.at;
        if (b.kind == Body::kBlock)
            text += "  block " + Num(b.size.x) + " " + Num(b.size.y) + " " + Num(b.size.z) + "\n";
        else
            text += "  cylinder " + Num(b.size.x) + " " + Num(b.size.y) + " " + Num(b.size.y) + " " +
                    std::to_string(static_cast<int>(b.size.z)) + "\n";
    }
    for (const Port& p : module.ports) {
        if (std::abs(p.code) < 1024) {
            error = "a port code has a magnitude of 1024 or more";
            return false;
        }
        if (p.outward.x == 0 && p.outward.y == 0 && p.outward.z == 0) {
            error = "a port needs an outward direction";
            return false;
        }
        // Y outward; X and Z complete a right-handed frame.
        Vec y = Unit(p.outward);
        // A reference parallel to y would make the cross product zero and Unit divide by zero. For
        // y = (0, 1, 0) the frame is the identity; y = (0, 0, 1) takes the other reference and
        // gets x = (0, 1, 0), z = (1, 0, 0).
        Vec reference = std::fabs(y.z) < 0.9 ? Vec{0, 0, 1} : Vec{1, 0, 0};
        Vec x = Unit(Cross(y, reference));
        Vec z = Cross(x, y);
        text += "  clumpbegin\n    tag " + std::to_string(p.code) + "\n    transform " + Row(x, 0) + "  " +
                Row(y, 0) + "  " + Row(z, 0) + "  " + Row(p.at, 1) + "\n  clumpend\n";
    }
    text += "clumpend\n";
    return true;
}

}  // namespace shapes
