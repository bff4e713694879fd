// kvshape: writes a station module's shape file.
//
//   kvshape OUTPUT [--colour R G B] [--surface A D S]
//           [--block W H D X Y Z] [--cylinder HEIGHT RADIUS SIDES X Y Z]
//           [--port CODE X Y Z DX DY DZ] ...
//
// Colour and surface apply to the bodies that follow them. A block is centred on (X, Y, Z);
// a cylinder stands on its base centre (X, Y, Z) along +Y. A port's clump has its origin at
// (X, Y, Z) and its +Y axis along (DX, DY, DZ); at most 12 ports.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "tools/command_line.h"
#include "tools/shapes/shape_writer.h"

namespace {

bool Numbers(int argc, char** argv, int& i, int count, double* out) {
    if (i + count >= argc) return false;
    for (int k = 0; k < count; ++k) {
        char* end = nullptr;
        out[k] = std::strtod(argv[i + 1 + k], &end);
        if (*end != '\0' || end == argv[i + 1 + k]) return false;
    }
    i += count;
    return true;
}

const char kUsage[] =
    "usage: kvshape OUTPUT [--colour R G B] [--surface A D S] [--block W H D X Y Z]\n"
    "       [--cylinder HEIGHT RADIUS SIDES X Y Z] [--port CODE X Y Z DX DY DZ] ...";

int Usage() {
    std::fprintf(stderr, "%s\n", kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (tools::AsksForHelp(argc, argv)) {
        std::printf("%s\n", kUsage);
        return 0;
    }
    if (argc < 2 || tools::LooksLikeOption(argv[1])) return Usage();
    shapes::Module module;
    shapes::Vec colour{0.8, 0.8, 0.8}, surface{0.3, 0.7, 0.2};
    for (int i = 2; i < argc; ++i) {
        double v[7];
        std::string option = argv[i];
        if (option == "--colour" && Numbers(argc, argv, i, 3, v)) {
            colour = {v[0], v[1], v[2]};
        } else if (option == "--surface" && Numbers(argc, argv, i, 3, v)) {
            surface = {v[0], v[1], v[2]};
        } else if ((option == "--block" || option == "--cylinder") && Numbers(argc, argv, i, 6, v)) {
            shapes::Body b;
            b.kind = option == "--block" ? shapes::Body::kBlock : shapes::Body::kCylinder;
            b.size = {v[0], v[1], v[2]};
            b.at = {v[3], v[4], v[5]};
            b.colour = colour;
            b.surface = surface;
            module.bodies.push_back(b);
        } else if (option == "--port" && Numbers(argc, argv, i, 7, v)) {
            module.ports.push_back({static_cast<int>(v[0]), {v[1], v[2], v[3]}, {v[4], v[5], v[6]}});
        } else {
            return Usage();
        }
    }
    std::string text, error;
    if (!shapes::WriteModule(module, text, error)) {
        std::fprintf(stderr, "kvshape: %s\n", error.c_str());
        return 1;
    }
    std::ofstream out(argv[1], std::ios::binary);
    out << text;
    out.close();
    if (!out) {
        std::fprintf(stderr, "kvshape: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
