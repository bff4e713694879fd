// Writes the 3D engine's plain-text shape files: station modules made of blocks and
// cylinders, with docking ports as tagged child clumps.
#pragma once

#include <string>
#include <vector>

namespace shapes {

struct Vec {
    double x = 0, y = 0, z = 0;
};

struct Body {
    enum Kind { kBlock, kCylinder } kind = kBlock;
    Vec at;                 // block: its centre; cylinder: the centre of its base
    Vec size;               // block: width, height, depth; cylinder: height, radius, sides
    Vec colour{0.8, 0.8, 0.8};
    Vec surface{0.3, 0.7, 0.2};  // ambient, diffuse, specular
};

// A docking port: its clump's origin is `at` and its +Y axis points along `outward`.
struct Port {
    int code = 1024;  // magnitude 1024 or more
    Vec at;
    Vec outward{0, 1, 0};
};

struct Module {
    int tag = 1016;
    std::vector<Body> bodies;
    std::vector<Port> ports;  // at most 12
};

constexpr size_t kMaxPorts = 12;

// The shape file's text; false with a reason when the module cannot be written.
bool WriteModule(const Module& module, std::string& text, std::string& error);

}  // namespace shapes
