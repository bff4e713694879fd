// Shape files: plain text, one statement a line, each a procedural building call.
//
//   # a comment, to the end of the line
//   clumpbegin                 a clump; one inside another becomes its child
//   tag 1016
//   transform m00 m01 ... m33  the clump's own transform, 16 numbers row by row
//   translate x y z            appended to the transform of the vertices that follow
//   colour r g b               surface of the faces that follow
//   surface ambient diffuse specular
//   sampling light geometry    light 1 flat, 2 smooth; geometry 2 wire frame, 4 solid
//   vertex x y z
//   polygon n1 n2 n3 ...       vertex numbers of the clump, from 1, counter-clockwise
//   block width height depth
//   cylinder height bottomRadius topRadius sides
//   sphere radius subdivision
//   clumpend
//
// A file holds exactly one top-level clump. Anything else refuses the whole file.
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/renderware/internal.h"
#include "platform/win32/kernel.h"

namespace rwl {

std::vector<std::string>& ShapePath() {
    static std::vector<std::string> folders;
    return folders;
}

namespace {

constexpr long kMaxShapeFileBytes = 64L << 20;

bool ReadWholeFile(const std::string& path, std::string& text) {
    win32::HFILE file = win32::_lopen(path.c_str(), win32::OF_READ);
    if (file <= 0) return false;
    long size = win32::_llseek(file, 0, win32::FILE_END);
    bool ok = size >= 0 && size <= kMaxShapeFileBytes && win32::_llseek(file, 0, win32::FILE_BEGIN) == 0;
    if (ok) {
        text.resize(static_cast<size_t>(size));
        ok = size == 0 || win32::_hread(file, text.data(), size) == size;
    }
    win32::_lclose(file);
    return ok;
}

bool Number(const std::string& token, float& value) {
    if (token.empty()) return false;
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(token.c_str(), &end);
    if (*end != '\0' || errno == ERANGE || !std::isfinite(v) || std::fabs(v) > 3.0e38) return false;
    value = static_cast<float>(v);
    return true;
}

bool Integer(const std::string& token, int& value) {
    if (token.empty()) return false;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(token.c_str(), &end, 10);
    if (*end != '\0' || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
    value = static_cast<int>(v);
    return true;
}

std::vector<std::string> Tokens(const std::string& line) {
    std::vector<std::string> tokens;
    size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t' || line[pos] == '\r')) ++pos;
        if (pos >= line.size() || line[pos] == '#') break;
        size_t end = pos;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r' &&
               line[end] != '#')
            ++end;
        tokens.push_back(line.substr(pos, end - pos));
        pos = end;
    }
    return tokens;
}

bool Numbers(const std::vector<std::string>& t, size_t count, float* out) {
    if (t.size() != count + 1) return false;
    for (size_t i = 0; i < count; ++i)
        if (!Number(t[i + 1], out[i])) return false;
    return true;
}

// One statement; false refuses the file.
bool Statement(const std::vector<std::string>& t, int& depth, RwClump*& root) {
    const std::string& k = t[0];
    float f[16];
    int n = 0;
    if (k == "clumpbegin") {
        if (t.size() != 1 || (depth == 0 && root)) return false;
        ++depth;
        return RwClumpBegin();
    }
    if (depth == 0) return false;  // everything else belongs inside a clump
    if (k == "clumpend") {
        if (t.size() != 1) return false;
        RwClump* c = RwClumpEnd();
        if (!c) return false;
        if (--depth == 0) root = c;
        return true;
    }
    if (k == "tag") return t.size() == 2 && Integer(t[1], n) && RwTag(n);
    if (k == "transform") {
        if (!Numbers(t, 16, f)) return false;
        RwMatrix4d m;
        RwSetMatrixElements(&m, f);
        return RwTransformClump(BuildingClump(), &m, rwREPLACE) != nullptr;
    }
    if (k == "translate") return Numbers(t, 3, f) && RwTranslateCTM(f[0], f[1], f[2]);
    if (k == "colour") return Numbers(t, 3, f) && RwSetSurfaceColor(f[0], f[1], f[2]);
    if (k == "surface") return Numbers(t, 3, f) && RwSetSurface(f[0], f[1], f[2]);
    if (k == "sampling") {
        int light = 0, geometry = 0;
        return t.size() == 3 && Integer(t[1], light) && Integer(t[2], geometry) &&
               RwSetSurfaceLightSampling(light) && RwSetSurfaceGeometrySampling(geometry);
    }
    if (k == "vertex") return Numbers(t, 3, f) && RwVertex(f[0], f[1], f[2]) != 0;
    if (k == "polygon") {
        if (t.size() < 4 || t.size() > static_cast<size_t>(kMaxPolygonVertices) + 1) return false;
        std::vector<RwInt32> numbers(t.size() - 1);
        for (size_t i = 1; i < t.size(); ++i)
            if (!Integer(t[i], numbers[i - 1])) return false;
        return RwPolygon(static_cast<RwInt32>(numbers.size()), numbers.data());
    }
    if (k == "block") return Numbers(t, 3, f) && RwBlock(f[0], f[1], f[2]);
    if (k == "cylinder") {
        if (t.size() != 5 || !Number(t[1], f[0]) || !Number(t[2], f[1]) || !Number(t[3], f[2]) ||
            !Integer(t[4], n))
            return false;
        return RwCylinder(f[0], f[1], f[2], n);
    }
    if (k == "sphere") {
        if (t.size() != 3 || !Number(t[1], f[0]) || !Integer(t[2], n)) return false;
        return RwSphere(f[0], n);
    }
    return false;
}

RwClump* Parse(const std::string& text) {
    // A file that is not text (a stray binary) is refused before any statement runs.
    for (char c : text)
        if (c == '\0') return nullptr;
    if (!RwModelBegin()) return nullptr;
    int depth = 0;
    RwClump* root = nullptr;
    bool ok = true;
    size_t pos = 0;
    while (ok && pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::vector<std::string> t = Tokens(text.substr(pos, end - pos));
        pos = end + 1;
        if (!t.empty()) ok = Statement(t, depth, root);
    }
    if (!RwModelEnd() || depth != 0) ok = false;  // unfinished clumps are gone with the model
    if (!ok || !root) {
        if (root) RwDestroyClump(root);
        return nullptr;
    }
    return root;
}

}  // namespace
}  // namespace rwl

using namespace rwl;

extern "C" {

RwClump* RwReadShape(const char* path) {
    if (!path || !*path) return nullptr;
    std::string text;
    bool found = ReadWholeFile(path, text);
    for (size_t i = 0; !found && i < ShapePath().size(); ++i) {
        std::string folder = ShapePath()[i];
        if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
        found = ReadWholeFile(folder + path, text);
    }
    return found ? Parse(text) : nullptr;
}

RwBool RwSetShapePath(const char* folder, RwInt32 combine) {
    if (!folder) return 0;
    if (combine == rwREPLACE) {
        ShapePath().assign(1, folder);
        return 1;
    }
    if (combine == rwPOSTCONCAT) {
        ShapePath().push_back(folder);
        return 1;
    }
    return 0;
}

}  // extern "C"
