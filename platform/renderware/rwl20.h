// The 3D engine: scenes of clump hierarchies seen through cameras, drawn by a software
// renderer into the camera's raster.
//
// Conventions:
// - Matrices are 4 x 4 floats used with row vectors (p' = p . M): rows 0 to 2 are the X, Y
//   and Z axes, row 3 the translation. Combine mode 1 replaces (T := N), 3 appends
//   (T := T . N). Angles are in degrees; a positive angle turns right-handedly about its axis.
// - The world transform of a clump is its joint transform, then its own transform, then its
//   parent's world transform.
// - A camera looks along the negative Z axis of its transform; its X axis points to the right
//   of the image and its Y axis up, so a mirrored camera shows a mirrored image. Its look-at
//   vector is the negated Z row, look-up the Y row, look-right the X row. Moving a camera by
//   (dx, dy, dz) in its own frame moves it along look-right, look-up and look-at.
// - Display state 1 hides a clump (not drawn, not pickable), 2 shows it; it is not inherited.
//   Geometry sampling 2 draws a wire frame, 4 solid faces; wire-frame faces are never picked.
// - Results: objects on success and null on failure; truth values are 1 and 0.
#pragma once

#include <stdint.h>

#define RW_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

typedef float RwReal;
typedef int32_t RwInt32;
typedef int32_t RwBool;

typedef struct RwV3d {
    RwReal x, y, z;
} RwV3d;

typedef struct RwMatrix4d RwMatrix4d;
typedef struct RwClump RwClump;
typedef struct RwPolygon3d RwPolygon3d;
typedef struct RwMaterial RwMaterial;
typedef struct RwScene RwScene;
typedef struct RwCamera RwCamera;
typedef struct RwLight RwLight;
typedef struct RwRaster RwRaster;
typedef struct RwStream RwStream;

enum {
    rwREPLACE = 1,
    rwPOSTCONCAT = 3,
};

enum {
    rwOFF = 1,
    rwON = 2,
};

enum {
    rwFACET = 1,     // light sampling: one colour per face (flat)
    rwVERTEX = 2,    // light sampling: colours at the vertices, blended (smooth)
    rwWIREFRAME = 2, // geometry sampling
    rwSOLID = 4,     // geometry sampling
};

enum {
    rwDIRECTIONAL = 1,
};

enum {
    rwRENDERDEPTH = 1,  // device query: bits per pixel of the display, a 4-byte answer
};

enum {
    rwSTREAMREAD = 1,
    rwSTREAMWRITE = 2,
};

enum {
    rwNAPICKOBJECT = 0,
    rwPICKCLUMP = 1,
};

typedef struct RwPaletteEntry {
    uint8_t r, g, b, flags;
} RwPaletteEntry;

typedef struct RwPickRecord {
    RwInt32 type;             // rwNAPICKOBJECT or rwPICKCLUMP
    RwClump* clump;           // the clump that owns the polygon hit
    RwPolygon3d* polygon;
    RwV3d point;              // the hit in world coordinates
    RwReal distance;          // from the camera along its look-at vector
} RwPickRecord;

typedef RwClump* (*RwClumpCallback)(RwClump* clump, void* data);
typedef RwPolygon3d* (*RwPolygonCallback)(RwPolygon3d* polygon, void* data);
typedef const RwV3d* (*RwVertexCallback)(const RwV3d* vertex, void* data);

// ---- Library ---------------------------------------------------------------------------

// The device is "MSWindows"; `parameter` is unused. Opening an open library succeeds.
RW_API RwBool RwOpen(const char* device, void* parameter);
RW_API void RwClose(void);
// Folders (Windows paths) searched by RwReadShape for a name that does not open as given.
RW_API RwBool RwSetShapePath(const char* folder, RwInt32 combine);
RW_API RwBool RwGetDeviceInfo(RwInt32 query, void* answer, RwInt32 size);
// The 8-bit device's palette; entries 0 to 255.
RW_API RwBool RwSetDevicePalette(RwInt32 first, RwInt32 count, const RwPaletteEntry* entries);
RW_API RwBool RwGetDevicePalette(RwInt32 first, RwInt32 count, RwPaletteEntry* entries);

// ---- Matrices and vectors --------------------------------------------------------------

RW_API RwMatrix4d* RwCreateMatrix(void);  // the identity
RW_API RwBool RwDestroyMatrix(RwMatrix4d* matrix);
RW_API RwMatrix4d* RwCopyMatrix(const RwMatrix4d* source, RwMatrix4d* destination);
RW_API RwMatrix4d* RwIdentityMatrix(RwMatrix4d* matrix);
RW_API RwMatrix4d* RwGetMatrixElements(const RwMatrix4d* matrix, RwReal elements[16]);
RW_API RwMatrix4d* RwSetMatrixElements(RwMatrix4d* matrix, const RwReal elements[16]);
// result := a . b; result may be a or b.
RW_API RwMatrix4d* RwMultiplyMatrix(const RwMatrix4d* a, const RwMatrix4d* b, RwMatrix4d* result);
// Null for a singular matrix, leaving the result as it was.
RW_API RwMatrix4d* RwInvertMatrix(const RwMatrix4d* matrix, RwMatrix4d* result);
RW_API RwMatrix4d* RwTranslateMatrix(RwMatrix4d* matrix, RwReal x, RwReal y, RwReal z, RwInt32 combine);
RW_API RwMatrix4d* RwScaleMatrix(RwMatrix4d* matrix, RwReal x, RwReal y, RwReal z, RwInt32 combine);
RW_API RwMatrix4d* RwRotateMatrix(RwMatrix4d* matrix, RwReal axisX, RwReal axisY, RwReal axisZ,
                                  RwReal degrees, RwInt32 combine);
// Temporary matrices from a stack of 16; a pushed matrix is the identity.
RW_API RwMatrix4d* RwPushScratchMatrix(void);
RW_API RwBool RwPopScratchMatrix(void);
// In place: a point takes the translation, a direction does not.
RW_API RwV3d* RwTransformPoint(RwV3d* point, const RwMatrix4d* matrix);
RW_API RwV3d* RwTransformVector(RwV3d* vector, const RwMatrix4d* matrix);
RW_API RwV3d* RwAddVector(const RwV3d* a, const RwV3d* b, RwV3d* result);
RW_API RwV3d* RwSubVector(const RwV3d* a, const RwV3d* b, RwV3d* result);
RW_API RwV3d* RwScaleVector(const RwV3d* a, RwReal factor, RwV3d* result);
RW_API RwReal RwDotProduct(const RwV3d* a, const RwV3d* b);
// In place; returns the former length (a zero vector stays as it is).
RW_API RwReal RwNormalize(RwV3d* vector);

// ---- Materials -------------------------------------------------------------------------

// A new material: white, ambient 0.3, diffuse 0.7, specular 0, flat, solid. Faces hold a
// reference, so a material lives until it is destroyed and no face uses it.
RW_API RwMaterial* RwCreateMaterial(void);
RW_API RwBool RwDestroyMaterial(RwMaterial* material);
RW_API RwMaterial* RwSetMaterialColor(RwMaterial* material, RwReal r, RwReal g, RwReal b);
RW_API RwMaterial* RwSetMaterialSurface(RwMaterial* material, RwReal ambient, RwReal diffuse,
                                        RwReal specular);
RW_API RwMaterial* RwSetMaterialLightSampling(RwMaterial* material, RwInt32 sampling);
RW_API RwMaterial* RwSetMaterialGeometrySampling(RwMaterial* material, RwInt32 sampling);
RW_API RwInt32 RwGetMaterialGeometrySampling(const RwMaterial* material);

// ---- Procedural building ---------------------------------------------------------------

// A model holds nested clumps; each clump begun inside another becomes its last child.
// Building state (surface, translation) starts afresh with each clump.
RW_API RwBool RwModelBegin(void);
RW_API RwBool RwModelEnd(void);
RW_API RwBool RwClumpBegin(void);
// The clump just ended (a child is attached to its parent already); null on failure.
RW_API RwClump* RwClumpEnd(void);
// Appends a translation to the transform applied to the vertices that follow.
RW_API RwBool RwTranslateCTM(RwReal x, RwReal y, RwReal z);
RW_API RwBool RwTag(RwInt32 tag);
RW_API RwBool RwSetSurfaceColor(RwReal r, RwReal g, RwReal b);
RW_API RwBool RwSetSurface(RwReal ambient, RwReal diffuse, RwReal specular);
RW_API RwBool RwSetSurfaceLightSampling(RwInt32 sampling);
RW_API RwBool RwSetSurfaceGeometrySampling(RwInt32 sampling);
RW_API RwBool RwSetSurfaceTextureModes(RwInt32 modes);  // kept; the renderer has no textures
// The faces that follow use this material (null: back to the surface settings).
RW_API RwBool RwSetSurfaceMaterial(RwMaterial* material);
// Returns the new vertex's number (from 1), 0 on failure.
RW_API RwInt32 RwVertex(RwReal x, RwReal y, RwReal z);
// Vertex numbers of the current clump, counter-clockwise seen from the front.
RW_API RwBool RwPolygon(RwInt32 count, const RwInt32* numbers);
// A box centred on the origin.
RW_API RwBool RwBlock(RwReal width, RwReal height, RwReal depth);
// A closed prism of `sides` faces from y = 0 up to y = height.
RW_API RwBool RwCylinder(RwReal height, RwReal bottomRadius, RwReal topRadius, RwInt32 sides);
// A sphere centred on the origin; subdivision 1 is an octahedron, each step finer.
RW_API RwBool RwSphere(RwReal radius, RwInt32 subdivision);

// ---- Clumps ----------------------------------------------------------------------------

// A shape file (its statements are listed in shape_reader.cpp); searched for in the shape
// path when it does not open as given.
RW_API RwClump* RwReadShape(const char* path);
// A deep copy with all children; materials are shared.
RW_API RwClump* RwDuplicateClump(const RwClump* clump);
// Detaches the clump, removes it from its scene and destroys it with all its children.
RW_API RwBool RwDestroyClump(RwClump* clump);
// The child becomes the parent's last child, leaving the scene it was in. Fails when the
// child already has a parent or when it would make a cycle.
RW_API RwClump* RwAddChildToClump(RwClump* parent, RwClump* child);
RW_API RwClump* RwRemoveChildFromClump(RwClump* child);
RW_API RwClump* RwGetClumpParent(const RwClump* clump);
RW_API RwClump* RwGetClumpRoot(const RwClump* clump);
RW_API RwClump* RwGetFirstChildClump(const RwClump* clump);
RW_API RwClump* RwGetNextClump(const RwClump* clump);  // the next sibling
RW_API RwInt32 RwGetClumpNumChildren(const RwClump* clump);
// Callbacks return their argument to go on, null to stop.
RW_API RwClump* RwForAllChildrenInClump(RwClump* clump, RwClumpCallback callback, void* data);
RW_API RwClump* RwForAllPolygonsInClump(RwClump* clump, RwPolygonCallback callback, void* data);
RW_API RwClump* RwForAllVerticesInClump(RwClump* clump, RwVertexCallback callback, void* data);
RW_API RwClump* RwSetClumpTag(RwClump* clump, RwInt32 tag);
RW_API RwInt32 RwGetClumpTag(const RwClump* clump);
RW_API RwClump* RwSetClumpData(RwClump* clump, void* data);
RW_API void* RwGetClumpData(const RwClump* clump);
RW_API RwClump* RwSetClumpState(RwClump* clump, RwInt32 state);
RW_API RwInt32 RwGetClumpState(const RwClump* clump);
// The box of the clump's own vertices (children not included), in its own coordinates or
// in world coordinates; a clump without vertices is the point at its origin.
RW_API RwClump* RwGetClumpBBox(const RwClump* clump, RwV3d* low, RwV3d* high);
RW_API RwClump* RwGetClumpWorldBBox(const RwClump* clump, RwV3d* low, RwV3d* high);
RW_API RwClump* RwGetClumpOrigin(const RwClump* clump, RwV3d* origin);  // world coordinates
RW_API RwInt32 RwGetClumpNumVertices(const RwClump* clump);
RW_API RwInt32 RwGetClumpNumPolygons(const RwClump* clump);
// Vertex `number` (from 1) in the clump's own coordinates.
RW_API RwClump* RwGetClumpVertex(const RwClump* clump, RwInt32 number, RwV3d* vertex);
RW_API RwMatrix4d* RwGetClumpMatrix(const RwClump* clump, RwMatrix4d* matrix);
RW_API RwMatrix4d* RwGetClumpJointMatrix(const RwClump* clump, RwMatrix4d* matrix);
RW_API RwMatrix4d* RwGetClumpLTM(const RwClump* clump, RwMatrix4d* matrix);  // world
RW_API RwClump* RwTransformClump(RwClump* clump, const RwMatrix4d* matrix, RwInt32 combine);
RW_API RwClump* RwTransformClumpJoint(RwClump* clump, const RwMatrix4d* matrix, RwInt32 combine);

// ---- Polygons --------------------------------------------------------------------------

RW_API RwInt32 RwGetPolygonNumVertices(const RwPolygon3d* polygon);
// Fills up to `capacity` vertex numbers (from 1); returns the polygon's vertex count.
RW_API RwInt32 RwGetPolygonVertices(const RwPolygon3d* polygon, RwInt32* numbers, RwInt32 capacity);
// The unit normal in the clump's own coordinates.
RW_API RwPolygon3d* RwGetPolygonNormal(const RwPolygon3d* polygon, RwV3d* normal);
RW_API RwMaterial* RwGetPolygonMaterial(const RwPolygon3d* polygon);
RW_API RwPolygon3d* RwSetPolygonMaterial(RwPolygon3d* polygon, RwMaterial* material);
RW_API RwClump* RwGetPolygonClump(const RwPolygon3d* polygon);

// ---- Lights ----------------------------------------------------------------------------

// The light travels along (x, y, z).
RW_API RwLight* RwCreateLight(RwInt32 type, RwReal x, RwReal y, RwReal z, RwReal brightness);
RW_API RwBool RwDestroyLight(RwLight* light);

// ---- Scenes ----------------------------------------------------------------------------

RW_API RwScene* RwCreateScene(void);
// Destroys the scene and its lights; its clumps belong to their owners and only leave it.
RW_API RwBool RwDestroyScene(RwScene* scene);
// A top-level clump only; a clump in another scene moves to this one.
RW_API RwScene* RwAddClumpToScene(RwScene* scene, RwClump* clump);
RW_API RwClump* RwRemoveClumpFromScene(RwClump* clump);
RW_API RwScene* RwAddLightToScene(RwScene* scene, RwLight* light);
RW_API RwLight* RwRemoveLightFromScene(RwLight* light);
// Every clump of the scene and, depth first, its children.
RW_API RwScene* RwForAllClumpsInScene(RwScene* scene, RwClumpCallback callback, void* data);
// Draws into the camera whose update is under way; nothing is cleared.
RW_API RwScene* RwRenderScene(RwScene* scene);
// The nearest shown, solid face under the camera-raster point (x, y).
RW_API RwScene* RwPickScene(RwScene* scene, RwInt32 x, RwInt32 y, RwCamera* camera,
                            RwPickRecord* record);

// ---- Cameras ---------------------------------------------------------------------------

// A camera with a raster of the display's depth (16: 5-6-5 pixels; 8: device palette
// indices), at the origin, looking along -Z; viewport the whole raster, view window
// (0.4, 0.4), near clipping 0.05, background black.
RW_API RwCamera* RwCreateCamera(RwInt32 width, RwInt32 height, void* parameter);
RW_API RwBool RwDestroyCamera(RwCamera* camera);
RW_API RwCamera* RwSetCameraBackColor(RwCamera* camera, RwReal r, RwReal g, RwReal b);
// A part of the raster; the image is projected into it.
RW_API RwCamera* RwSetCameraViewport(RwCamera* camera, RwInt32 x, RwInt32 y, RwInt32 width,
                                     RwInt32 height);
RW_API RwCamera* RwGetCameraViewport(const RwCamera* camera, RwInt32* x, RwInt32* y,
                                     RwInt32* width, RwInt32* height);
// Half the width and height of the visible window at distance 1.
RW_API RwCamera* RwSetCameraViewwindow(RwCamera* camera, RwReal width, RwReal height);
// Starts drawing (the depth buffer of the viewport is reset; the pixels stay).
RW_API RwCamera* RwBeginCameraUpdate(RwCamera* camera, void* window);
RW_API RwCamera* RwEndCameraUpdate(RwCamera* camera);
// Fills the viewport with the background colour.
RW_API RwCamera* RwClearCameraViewport(RwCamera* camera);
// Marks the whole viewport to be shown.
RW_API RwCamera* RwInvalidateCameraViewport(RwCamera* camera);
RW_API RwCamera* RwGetCameraPosition(const RwCamera* camera, RwV3d* position);
RW_API RwCamera* RwSetCameraPosition(RwCamera* camera, RwReal x, RwReal y, RwReal z);
RW_API RwCamera* RwGetCameraLookAt(const RwCamera* camera, RwV3d* vector);
RW_API RwCamera* RwGetCameraLookUp(const RwCamera* camera, RwV3d* vector);
RW_API RwCamera* RwGetCameraLookRight(const RwCamera* camera, RwV3d* vector);
// Each turns the camera as little as it can to meet the vector, keeping its handedness.
RW_API RwCamera* RwSetCameraLookAt(RwCamera* camera, RwReal x, RwReal y, RwReal z);
RW_API RwCamera* RwSetCameraLookUp(RwCamera* camera, RwReal x, RwReal y, RwReal z);
RW_API RwCamera* RwSetCameraLookRight(RwCamera* camera, RwReal x, RwReal y, RwReal z);
RW_API RwCamera* RwSetCameraNearClipping(RwCamera* camera, RwReal distance);
RW_API RwReal RwGetCameraNearClipping(const RwCamera* camera);
RW_API RwCamera* RwVCMoveCamera(RwCamera* camera, RwReal dx, RwReal dy, RwReal dz);
RW_API RwCamera* RwTiltCamera(RwCamera* camera, RwReal degrees);     // about look-right
RW_API RwCamera* RwPanCamera(RwCamera* camera, RwReal degrees);      // about look-up
RW_API RwCamera* RwRevolveCamera(RwCamera* camera, RwReal degrees);  // about look-at
RW_API RwCamera* RwTransformCamera(RwCamera* camera, const RwMatrix4d* matrix, RwInt32 combine);
RW_API RwMatrix4d* RwGetCameraMatrix(const RwCamera* camera, RwMatrix4d* matrix);
RW_API RwRaster* RwGetCameraRaster(const RwCamera* camera);
// Copies the viewport to the same place in a device context (an HDC of the platform layer).
RW_API RwCamera* RwShowCameraImage(RwCamera* camera, void* dc);
// A memory device context on the camera's raster, owned by the camera: GDI drawing through
// it lands in the raster's pixels.
RW_API void* RwGetCameraDeviceContext(const RwCamera* camera);

// ---- Rasters ---------------------------------------------------------------------------

// Row 0 is the top row and starts at the pixels; rows are `stride` bytes apart.
RW_API RwInt32 RwGetRasterWidth(const RwRaster* raster);
RW_API RwInt32 RwGetRasterHeight(const RwRaster* raster);
RW_API RwInt32 RwGetRasterDepth(const RwRaster* raster);
RW_API RwInt32 RwGetRasterStride(const RwRaster* raster);
RW_API void* RwGetRasterPixels(const RwRaster* raster);

// ---- Streams ---------------------------------------------------------------------------

// A file (Windows path) opened for reading (rwSTREAMREAD) or created for writing.
RW_API RwStream* RwOpenStream(const char* path, RwInt32 mode);
// True when exactly `count` bytes were read or written.
RW_API RwBool RwReadStream(RwStream* stream, void* buffer, RwInt32 count);
RW_API RwBool RwWriteStream(RwStream* stream, const void* buffer, RwInt32 count);
RW_API RwBool RwCloseStream(RwStream* stream);

#ifdef __cplusplus
}
#endif
