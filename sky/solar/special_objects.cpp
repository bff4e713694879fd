// The slots of the special-object list: asteroids, comets and the user object drawn beside the
// bodies, each computing into body-table record 46 + slot.
#include "sky/solar/solar_system.h"

namespace sky {

// Keeps the special-object slots in one shared block and finds them by kind and number. Access
// goes through SpecialObjectSlots, which gives null until the block is allocated and large enough,
// so a search then reports no match.
MemBlock SpecialObjectList;

SpecialObjectSlot* SpecialObjectSlots() {
    if (!SpecialObjectList.Data || SpecialObjectList.Size < kSpecialSlots * sizeof(SpecialObjectSlot)) return nullptr;
    return static_cast<SpecialObjectSlot*>(SpecialObjectList.Data);
}

int AllocSpecialObjectList() {
    return AllocBlock(&SpecialObjectList, 2, kSpecialSlots * sizeof(SpecialObjectSlot), 1);
}

void FreeSpecialObjectList() {
    // The track handles live inside the list, so the tracks must be freed before it.
    if (SpecialObjectSlot* slots = SpecialObjectSlots())
        for (int s = 0; s < kSpecialSlots; ++s)
            if (slots[s].Track.Handle) FreeBlock(&slots[s].Track);
    FreeBlock(&SpecialObjectList);
}

int16_t FindSpecialObject(int16_t kind, int32_t number, uint16_t* slot) {
    *slot = 0xFFFF;
    const SpecialObjectSlot* slots = SpecialObjectSlots();
    if (!slots) return 0;
    // A slot whose Order is 0 counts as empty, even if its kind and number still match.
    for (uint16_t s = 0; s < kSpecialSlots; ++s)
        if (slots[s].Order != 0 && slots[s].Kind == kind && slots[s].ObjectNumber == number) {
            *slot = s;
            return 1;
        }
    return 0;
}

int16_t HasSpecialObject(int16_t kind, int32_t number) {
    uint16_t slot;
    return FindSpecialObject(kind, number, &slot);
}

}  // namespace sky
