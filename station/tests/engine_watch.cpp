/*
 * Stands in front of the engine's create and destroy functions by defining the same names, keeping
 * its books and passing each call on. A maker first asks whether a failure is due, then calls the
 * real function and records the pointer; a destroyer removes it again. Lights also carry a note of
 * their scene, because destroying a scene ends them without a call to RwDestroyLight.
 */
#include "engine_watch.h"

#include <dlfcn.h>

#include <map>
#include <set>

#include "platform/renderware/rwl20.h"

namespace engine_watch {
namespace {
// Erasing a pointer that is not in the set does nothing, so destroying an object made before a
// Reset leaves the counts right.
std::set<const void*> alive[kKinds];
// A new kind needs its own -1 here: a missing entry would be 0 and fail the first make.
int makesBeforeFailure[kKinds] = {-1, -1, -1, -1};  // -1: none fails
std::map<const RwLight*, const RwScene*> lightScene;  // a scene destroys its lights

template <typename F>
F Real(const char* name) {
    // RTLD_NEXT searches the objects loaded after this one; a plain lookup could find the
    // interposer itself and recurse.
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

bool TakeFailure(Kind kind) {
    int& left = makesBeforeFailure[kind];
    if (left < 0) return false;
    // With 2 set, two makes pass, the third fails and leaves -1, which disarms the counter.
    return left-- == 0;
}
}  // namespace

int Alive(Kind kind) { return static_cast<int>(alive[kind].size()); }
void FailNext(Kind kind) { FailAfter(kind, 0); }
void FailAfter(Kind kind, int makes) { makesBeforeFailure[kind] = makes; }
void Reset() {
    for (auto& set : alive) set.clear();
    for (int& f : makesBeforeFailure) f = -1;
    lightScene.clear();
}

}  // namespace engine_watch

using namespace engine_watch;

extern "C" {

RwCamera* RwCreateCamera(RwInt32 width, RwInt32 height, void* parameter) {
    static auto real = Real<RwCamera* (*)(RwInt32, RwInt32, void*)>("RwCreateCamera");
    if (TakeFailure(kCamera)) return nullptr;
    RwCamera* c = real(width, height, parameter);
    if (c) alive[kCamera].insert(c);
    return c;
}

RwBool RwDestroyCamera(RwCamera* camera) {
    static auto real = Real<RwBool (*)(RwCamera*)>("RwDestroyCamera");
    alive[kCamera].erase(camera);
    return real(camera);
}

RwScene* RwCreateScene(void) {
    static auto real = Real<RwScene* (*)()>("RwCreateScene");
    if (TakeFailure(kScene)) return nullptr;
    RwScene* s = real();
    if (s) alive[kScene].insert(s);
    return s;
}

RwBool RwDestroyScene(RwScene* scene) {
    static auto real = Real<RwBool (*)(RwScene*)>("RwDestroyScene");
    alive[kScene].erase(scene);
    for (auto it = lightScene.begin(); it != lightScene.end();) {
        if (it->second == scene) {
            alive[kLight].erase(it->first);
            // Erasing invalidates `it`, so the loop goes on from the iterator that erase returns.
            it = lightScene.erase(it);
        } else {
            ++it;
        }
    }
    return real(scene);
}

RwLight* RwCreateLight(RwInt32 type, RwReal x, RwReal y, RwReal z, RwReal brightness) {
    static auto real = Real<RwLight* (*)(RwInt32, RwReal, RwReal, RwReal, RwReal)>("RwCreateLight");
    if (TakeFailure(kLight)) return nullptr;
    RwLight* l = real(type, x, y, z, brightness);
    if (l) alive[kLight].insert(l);
    return l;
}

RwBool RwDestroyLight(RwLight* light) {
    static auto real = Real<RwBool (*)(RwLight*)>("RwDestroyLight");
    alive[kLight].erase(light);
    // A stale entry could match a later light at the same address and drop it from the count with
    // the old scene.
    lightScene.erase(light);
    return real(light);
}

RwScene* RwAddLightToScene(RwScene* scene, RwLight* light) {
    static auto real = Real<RwScene* (*)(RwScene*, RwLight*)>("RwAddLightToScene");
    RwScene* s = real(scene, light);
    if (s) lightScene[light] = scene;
    return s;
}

RwLight* RwRemoveLightFromScene(RwLight* light) {
    static auto real = Real<RwLight* (*)(RwLight*)>("RwRemoveLightFromScene");
    // Once removed, the light outlives the scene and must stay counted until it is destroyed
    // itself.
    lightScene.erase(light);
    return real(light);
}

RwMatrix4d* RwCreateMatrix(void) {
    static auto real = Real<RwMatrix4d* (*)()>("RwCreateMatrix");
    if (TakeFailure(kMatrix)) return nullptr;
    RwMatrix4d* m = real();
    if (m) alive[kMatrix].insert(m);
    return m;
}

RwBool RwDestroyMatrix(RwMatrix4d* matrix) {
    static auto real = Real<RwBool (*)(RwMatrix4d*)>("RwDestroyMatrix");
    alive[kMatrix].erase(matrix);
    return real(matrix);
}

}  // extern "C"
