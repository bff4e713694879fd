// Cameras: a frame in the world, a raster with its depth buffer, and the update cycle.
#include <algorithm>
#include <cstring>

#include "platform/renderware/internal.h"

namespace rwl {
namespace {

// In a camera frame, rows 0 to 2 hold the right, up and backward axes and row 3 holds the
// position.
RwV3d Row(const RwMatrix4d& m, int r) { return {m.m[r][0], m.m[r][1], m.m[r][2]}; }

void SetRow(RwMatrix4d& m, int r, RwV3d v) {
    m.m[r][0] = v.x;
    m.m[r][1] = v.y;
    m.m[r][2] = v.z;
}

// Gives -1 for a mirrored frame, which RwTransformCamera can produce. The setters multiply by it
// so that aiming the camera does not undo the mirroring.
float Handedness(const RwMatrix4d& m) { return Determinant3(m) < 0 ? -1.0f : 1.0f; }

// Rebuilds the axes from look-at and look-up, which must be unit and at right angles.
void SetAxes(RwCamera* c, RwV3d at, RwV3d up) {
    // Read before the rows are overwritten. In an unmirrored frame, looking along (0, 0, -1) with
    // up (0, 1, 0) gives right = (1, 0, 0).
    float h = Handedness(c->frame);
    RwV3d right = Scale(Cross(at, up), h);
    SetRow(c->frame, 0, right);
    SetRow(c->frame, 1, up);
    SetRow(c->frame, 2, Scale(at, -1));
    // Only the axes are rebuilt, at unit length, so any scale in the old frame is lost while the
    // position in row 3 stays.
    c->frame.m[0][3] = c->frame.m[1][3] = c->frame.m[2][3] = 0;
    c->frame.m[3][3] = 1;
}

// `keep` made perpendicular to the unit vector `v`; when they are parallel, the turn about
// the third axis that brings `other` onto v gives it instead.
RwV3d Perpendicular(RwV3d keep, RwV3d v, RwV3d other) {
    // Takes away the part of `keep` that lies along v. If nothing usable is left, the fallback
    // applies: a camera looking along (0, 0, -1) with up (0, 1, 0) and told to look at (0, 1, 0)
    // gets the new up (0, 0, 1).
    RwV3d p = Sub(keep, Scale(v, Dot(keep, v)));
    if (Length(p) > 1e-5f) return Unit(p);
    return Unit(Scale(other, -Dot(v, keep)));
}

// Turns the three axes and leaves the position row alone, so the camera turns on the spot. The
// axis arrives by value, so it stays fixed while the rows it was computed from change.
void Rotate(RwCamera* c, RwV3d axis, float degrees) {
    RwMatrix4d r = Rotation(axis, degrees);
    for (int i = 0; i < 3; ++i) SetRow(c->frame, i, Direction(Row(c->frame, i), r));
}

// The camera between begin and end of an update, at most one at a time. Its own `updating` flag
// has to change together with this pointer.
RwCamera* updating = nullptr;

// Also copes with a raster that MakeRaster left half built. GDI does not delete a bitmap that is
// still selected into a device context, so the previous object goes back in first.
void FreeRaster(RwRaster& r) {
    if (r.dc) {
        win32::SelectObject(r.dc, r.previous);
        win32::DeleteDC(r.dc);
    }
    if (r.bitmap) win32::DeleteObject(r.bitmap);
    r = RwRaster{};
}

// Creates a DIB section, whose memory can be written through `pixels` and blitted through `dc`
// alike. After a failure the raster may already own a bitmap, so the caller must pass it to
// FreeRaster.
bool MakeRaster(RwRaster& r, int width, int height, int depth) {
    // BITMAPINFO declares a single colour entry; this layout leaves room for a full palette or the
    // three masks.
    struct {
        win32::BITMAPINFOHEADER header;
        win32::RGBQUAD colours[256];
    } info{};
    info.header.biSize = sizeof info.header;
    info.header.biWidth = width;
    info.header.biHeight = -height;  // top-down
    info.header.biPlanes = 1;
    info.header.biBitCount = static_cast<win32::WORD>(depth);
    if (depth == 16) {
        info.header.biCompression = win32::BI_BITFIELDS;
        // Red, green and blue in 5, 6 and 5 bits, the layout that Pack565 writes. Without the
        // masks GDI would read 16-bit pixels as 5-5-5.
        const win32::DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
        std::memcpy(info.colours, masks, sizeof masks);
    } else {
        info.header.biCompression = win32::BI_RGB;
        info.header.biClrUsed = 256;
        PaletteColours(info.colours);
    }
    void* bits = nullptr;
    r.bitmap = win32::CreateDIBSection(nullptr, reinterpret_cast<const win32::BITMAPINFO*>(&info),
                                       win32::DIB_RGB_COLORS, &bits, nullptr, 0);
    // Asked back for the true length of a row, as DIB rows are padded to multiples of 4 bytes: 101
    // pixels of 8 bits take 104 bytes.
    win32::DIBSECTION section{};
    if (!r.bitmap || !bits ||
        win32::GetObject(r.bitmap, sizeof section, &section) != static_cast<int>(sizeof section))
        return false;
    r.dc = win32::CreateCompatibleDC(nullptr);
    if (!r.dc) return false;
    r.previous = win32::SelectObject(r.dc, r.bitmap);
    r.width = width;
    r.height = height;
    r.depth = depth;
    r.stride = section.dsBm.bmWidthBytes;
    r.pixels = static_cast<uint8_t*>(bits);
    return true;
}

}  // namespace

RwCamera* UpdatingCamera() { return updating; }

// Row 2 points backwards, hence the sign. These three return unit vectors even if
// RwTransformCamera has scaled the frame.
RwV3d CameraAt(const RwCamera* c) { return Unit(Scale(Row(c->frame, 2), -1)); }
RwV3d CameraUp(const RwCamera* c) { return Unit(Row(c->frame, 1)); }
RwV3d CameraRight(const RwCamera* c) { return Unit(Row(c->frame, 0)); }

// Rounds each channel to its nearest level and clamps what lies outside 0 to 1. For (1, 0.5, 0)
// the levels are 31, 32 and 0, packed as 0xFC00.
uint16_t Pack565(float r, float g, float b) {
    auto q = [](float v, int bits) {
        int max = (1 << bits) - 1;
        int i = static_cast<int>(v * max + 0.5f);
        return std::clamp(i, 0, max);
    };
    return static_cast<uint16_t>(q(r, 5) << 11 | q(g, 6) << 5 | q(b, 5));
}

// Rounds each channel to 5 bits and uses the 15 bits together as the table position, so white
// looks up entry 32767.
uint8_t PaletteIndex(float r, float g, float b) {
    auto q = [](float v) { return std::clamp(static_cast<int>(v * 31 + 0.5f), 0, 31); };
    return PaletteLookup()[q(r) << 10 | q(g) << 5 | q(b)];
}

}  // namespace rwl

using namespace rwl;

extern "C" {

// Needs the library open and a size of 1 to 8192 each way. The pixel depth follows the display,
// and null is returned if the raster cannot be made.
RwCamera* RwCreateCamera(RwInt32 width, RwInt32 height, void*) {
    if (!IsOpen() || width < 1 || height < 1 || width > 8192 || height > 8192) return nullptr;
    auto* c = new RwCamera;
    if (!MakeRaster(c->raster, width, height, DisplayDepth())) {
        FreeRaster(c->raster);
        delete c;
        return nullptr;
    }
    // One float for each pixel, addressed as y * width + x, without the padding that pixel rows
    // have.
    c->depth.assign(static_cast<size_t>(width) * height, 0.0f);
    c->viewport[2] = width;
    c->viewport[3] = height;
    return c;
}

RwBool RwDestroyCamera(RwCamera* camera) {
    if (!camera) return 0;
    // Otherwise UpdatingCamera would go on returning the deleted camera.
    if (updating == camera) updating = nullptr;
    FreeRaster(camera->raster);
    delete camera;
    return 1;
}

RwCamera* RwSetCameraBackColor(RwCamera* camera, RwReal r, RwReal g, RwReal b) {
    if (!camera) return nullptr;
    camera->background[0] = r;
    camera->background[1] = g;
    camera->background[2] = b;
    return camera;
}

// The rectangle must lie wholly within the raster, because the clearing loops index pixels and
// depth with it unchecked. On a raster 640 wide, x = 600 allows a width of 40 but not 41. A
// refused call keeps the old viewport.
RwCamera* RwSetCameraViewport(RwCamera* camera, RwInt32 x, RwInt32 y, RwInt32 width, RwInt32 height) {
    if (!camera || x < 0 || y < 0 || width < 1 || height < 1 || x + width > camera->raster.width ||
        y + height > camera->raster.height)
        return nullptr;
    camera->viewport[0] = x;
    camera->viewport[1] = y;
    camera->viewport[2] = width;
    camera->viewport[3] = height;
    return camera;
}

RwCamera* RwGetCameraViewport(const RwCamera* camera, RwInt32* x, RwInt32* y, RwInt32* width,
                              RwInt32* height) {
    if (!camera) return nullptr;
    if (x) *x = camera->viewport[0];
    if (y) *y = camera->viewport[1];
    if (width) *width = camera->viewport[2];
    if (height) *height = camera->viewport[3];
    return const_cast<RwCamera*>(camera);
}

RwCamera* RwSetCameraViewwindow(RwCamera* camera, RwReal width, RwReal height) {
    // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
    if (!camera || !(width > 0) || !(height > 0)) return nullptr;
    camera->window[0] = width;
    camera->window[1] = height;
    return camera;
}

// Starts an update by resetting the depth inside the viewport; the pixels keep their old contents
// until RwClearCameraViewport. If another camera was being updated, its update ends here.
RwCamera* RwBeginCameraUpdate(RwCamera* camera, void*) {
    if (!camera) return nullptr;
    const int* v = camera->viewport;
    for (int y = v[1]; y < v[1] + v[3]; ++y)
        std::fill_n(camera->depth.begin() + static_cast<std::ptrdiff_t>(y) * camera->raster.width + v[0], v[2], 0.0f);
    // The old flag is dropped before the new one is set, so beginning twice on the same camera
    // still leaves it updating.
    if (updating) updating->updating = false;
    updating = camera;
    camera->updating = true;
    camera->invalidated = false;
    return camera;
}

// Fails if this camera is not being updated, which is also the case once another camera's begin
// has taken over.
RwCamera* RwEndCameraUpdate(RwCamera* camera) {
    if (!camera || !camera->updating) return nullptr;
    camera->updating = false;
    if (updating == camera) updating = nullptr;
    return camera;
}

RwCamera* RwClearCameraViewport(RwCamera* camera) {
    if (!camera) return nullptr;
    RwRaster& r = camera->raster;
    const float* b = camera->background;
    const int* v = camera->viewport;
    for (int y = v[1]; y < v[1] + v[3]; ++y) {
        // Pixel rows advance by stride bytes, while the depth rows below advance by width floats.
        // The 16-bit cast makes v[0] and v[2] count pixels instead of bytes.
        uint8_t* row = r.pixels + static_cast<size_t>(y) * r.stride;
        if (r.depth == 16)
            std::fill_n(reinterpret_cast<uint16_t*>(row) + v[0], v[2], Pack565(b[0], b[1], b[2]));
        else
            std::fill_n(row + v[0], v[2], PaletteIndex(b[0], b[1], b[2]));
        std::fill_n(camera->depth.begin() + static_cast<std::ptrdiff_t>(y) * r.width + v[0], v[2], 0.0f);
    }
    return camera;
}

RwCamera* RwInvalidateCameraViewport(RwCamera* camera) {
    if (!camera) return nullptr;
    camera->invalidated = true;
    return camera;
}

RwCamera* RwGetCameraPosition(const RwCamera* camera, RwV3d* position) {
    if (!camera || !position) return nullptr;
    *position = {camera->frame.m[3][0], camera->frame.m[3][1], camera->frame.m[3][2]};
    return const_cast<RwCamera*>(camera);
}

RwCamera* RwSetCameraPosition(RwCamera* camera, RwReal x, RwReal y, RwReal z) {
    if (!camera) return nullptr;
    camera->frame.m[3][0] = x;
    camera->frame.m[3][1] = y;
    camera->frame.m[3][2] = z;
    return camera;
}

RwCamera* RwGetCameraLookAt(const RwCamera* camera, RwV3d* vector) {
    if (!camera || !vector) return nullptr;
    *vector = CameraAt(camera);
    return const_cast<RwCamera*>(camera);
}

RwCamera* RwGetCameraLookUp(const RwCamera* camera, RwV3d* vector) {
    if (!camera || !vector) return nullptr;
    *vector = CameraUp(camera);
    return const_cast<RwCamera*>(camera);
}

RwCamera* RwGetCameraLookRight(const RwCamera* camera, RwV3d* vector) {
    if (!camera || !vector) return nullptr;
    *vector = CameraRight(camera);
    return const_cast<RwCamera*>(camera);
}

// Accepts a direction of any length but zero. The look-at is taken exactly, and the look-up is
// bent as little as needed to stay at a right angle.
RwCamera* RwSetCameraLookAt(RwCamera* camera, RwReal x, RwReal y, RwReal z) {
    RwV3d at{x, y, z};
    if (!camera || Length(at) == 0) return nullptr;
    at = Unit(at);
    RwV3d up = Perpendicular(CameraUp(camera), at, CameraAt(camera));
    SetAxes(camera, at, up);
    return camera;
}

// The reverse of RwSetCameraLookAt: here the up vector is exact and the look-at gives way.
RwCamera* RwSetCameraLookUp(RwCamera* camera, RwReal x, RwReal y, RwReal z) {
    RwV3d up{x, y, z};
    if (!camera || Length(up) == 0) return nullptr;
    up = Unit(up);
    RwV3d at = Perpendicular(CameraAt(camera), up, CameraUp(camera));
    SetAxes(camera, at, up);
    return camera;
}

RwCamera* RwSetCameraLookRight(RwCamera* camera, RwReal x, RwReal y, RwReal z) {
    RwV3d right{x, y, z};
    if (!camera || Length(right) == 0) return nullptr;
    right = Unit(right);
    // Right is the exact one this time. SetAxes computes it again from the at and up found here
    // and arrives at the same vector.
    RwV3d at = Perpendicular(CameraAt(camera), right, CameraRight(camera));
    // right = h (at x up) gives up = h (right x at).
    RwV3d up = Scale(Cross(right, at), Handedness(camera->frame));
    SetAxes(camera, at, up);
    return camera;
}

RwCamera* RwSetCameraNearClipping(RwCamera* camera, RwReal distance) {
    if (!camera || !(distance > 0)) return nullptr;
    camera->nearClip = distance;
    return camera;
}

RwReal RwGetCameraNearClipping(const RwCamera* camera) { return camera ? camera->nearClip : 0.0f; }

// Moves along the camera's own axes, not those of the world. A positive dz goes forward, along the
// look-at.
RwCamera* RwVCMoveCamera(RwCamera* camera, RwReal dx, RwReal dy, RwReal dz) {
    if (!camera) return nullptr;
    RwV3d move = Add(Add(Scale(CameraRight(camera), dx), Scale(CameraUp(camera), dy)), Scale(CameraAt(camera), dz));
    camera->frame.m[3][0] += move.x;
    camera->frame.m[3][1] += move.y;
    camera->frame.m[3][2] += move.z;
    return camera;
}

// Tilt, pan and revolve turn about the camera's current right, up and look-at axes, so their order
// matters: a pan after a tilt turns about the tilted up axis, not the world's vertical.
RwCamera* RwTiltCamera(RwCamera* camera, RwReal degrees) {
    if (!camera) return nullptr;
    Rotate(camera, CameraRight(camera), degrees);
    return camera;
}

RwCamera* RwPanCamera(RwCamera* camera, RwReal degrees) {
    if (!camera) return nullptr;
    Rotate(camera, CameraUp(camera), degrees);
    return camera;
}

RwCamera* RwRevolveCamera(RwCamera* camera, RwReal degrees) {
    if (!camera) return nullptr;
    Rotate(camera, CameraAt(camera), degrees);
    return camera;
}

RwCamera* RwTransformCamera(RwCamera* camera, const RwMatrix4d* matrix, RwInt32 combine) {
    if (!camera || !matrix) return nullptr;
    // Worked out on a copy, so a refused combination or a matrix without an inverse leaves the
    // camera as it was. The inverse itself is only a test.
    RwMatrix4d f = camera->frame, inverse;
    if (!Combine(f, *matrix, combine) || !Invert(f, inverse)) return nullptr;  // must stay a frame
    camera->frame = f;
    return camera;
}

RwMatrix4d* RwGetCameraMatrix(const RwCamera* camera, RwMatrix4d* matrix) {
    if (!camera || !matrix) return nullptr;
    *matrix = camera->frame;
    return matrix;
}

// The raster is a part of the camera, so the pointer is valid only until RwDestroyCamera.
RwRaster* RwGetCameraRaster(const RwCamera* camera) {
    return camera ? const_cast<RwRaster*>(&camera->raster) : nullptr;
}

RwInt32 RwGetRasterWidth(const RwRaster* raster) { return raster ? raster->width : 0; }
RwInt32 RwGetRasterHeight(const RwRaster* raster) { return raster ? raster->height : 0; }
RwInt32 RwGetRasterDepth(const RwRaster* raster) { return raster ? raster->depth : 0; }
RwInt32 RwGetRasterStride(const RwRaster* raster) { return raster ? raster->stride : 0; }
void* RwGetRasterPixels(const RwRaster* raster) { return raster ? raster->pixels : nullptr; }

// Copies the viewport to the same position in the target context. In 8-bit mode the bitmap's
// colour table is first filled again from PaletteColours, so the picture uses the present palette
// and not the one from the camera's creation.
RwCamera* RwShowCameraImage(RwCamera* camera, void* dc) {
    if (!camera || !dc) return nullptr;
    RwRaster& r = camera->raster;
    if (r.depth == 8) {
        win32::RGBQUAD colours[256];
        PaletteColours(colours);
        win32::SetDIBColorTable(r.dc, 0, 256, colours);
    }
    const int* v = camera->viewport;
    if (!win32::BitBlt(static_cast<win32::HDC>(dc), v[0], v[1], v[2], v[3], r.dc, v[0], v[1], win32::SRCCOPY))
        return nullptr;
    return camera;
}

// The context still belongs to the camera, and FreeRaster deletes it; the caller must not.
void* RwGetCameraDeviceContext(const RwCamera* camera) { return camera ? camera->raster.dc : nullptr; }

}  // extern "C"
