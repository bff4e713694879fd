// Test-only interposers on the engine's object makers: they count the cameras, scenes, lights
// and matrices alive and can make the next one of a kind fail, so that failure paths and
// leaks show. The real makers are reached through the dynamic linker.
#pragma once

namespace engine_watch {

enum Kind { kCamera, kScene, kLight, kMatrix, kKinds };

// Objects of the kind made through the interposers and not yet destroyed.
int Alive(Kind kind);
// The next maker of the kind returns null.
void FailNext(Kind kind);
// The maker after `makes` more of the kind returns null.
void FailAfter(Kind kind, int makes);
void Reset();

}  // namespace engine_watch
