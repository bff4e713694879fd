// The scene models of the walk-throughs and of the Earth. Directions in a panorama are those of
// the stored views: yaw about +z from +x, pitch towards +z (radians), the eye at the origin.
#pragma once

#include <functional>
#include <string>

#include "tools/media/image.h"
#include "tools/scenewriter/scene_writer.h"

namespace media {

struct Direction {
    double x, y, z;
};
Direction Towards(double yaw, double pitch);
double AngleBetween(const Direction& a, const Direction& b);  // radians

// The panorama picture's place of a direction: columns run with falling yaw from yaw pi at the
// left edge, rows from straight up at the top (the layout of the hotspot map).
double PanoramaColumn(double yaw, int width);
double PanoramaRow(double pitch, int height);
Direction PanoramaDirection(double column, double row, int width, int height);

// Six faces of a cube around the eye, facing it, textured from `panorama` (JPEG textures of
// faceSize texels a side, ids 1 to 6).
void AddPanoramaCube(const Image& panorama, int faceSize, scenewriter::Model& model);

// A flat rectangle facing the eye at `distance` towards (yaw, pitch), half-angles wide and
// high as given, textured by texture `texture` of texWidth x texHeight texels (per frame).
scenewriter::Polygon& AddFacingQuad(scenewriter::Model& model, double yaw, double pitch, double distance,
                                    double halfWidth, double halfHeight, int texture, int texWidth, int texHeight);

// The hotspot map of width x height cells: each cell takes the id `at` gives for the direction
// through its centre (0 for none).
scenewriter::Hotspots HotspotMap(int width, int height, const std::function<int(const Direction&)>& at);

// A globe of `radius`, z to the north pole and x to longitude 0, textured with an
// equirectangular map (longitude -180 at the left edge, north up) given as a JPEG stream.
scenewriter::Model Globe(const std::string& jpeg, int width, int height, double radius, int stepDegrees);

// A stream's pixel size from its frame header; false when it is not a colour JPEG.
bool JpegColourSize(const std::string& jpeg, int& width, int& height);

}  // namespace media
