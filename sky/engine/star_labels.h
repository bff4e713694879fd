// Star labels: which stars get one, their texts, the name tables they need, and the per-frame
// object counters that thin them.
#pragma once

#include <cstdint>

#include "sky/engine/engine.h"

namespace sky {

// Five groups of three: stars, deep-sky objects, bodies, asteroids, comets; in each the
// objects drawn, then the drawn ones that passed their label filter.
extern uint32_t FrameCounters[15];
enum : int { kStarsDrawn = 0, kStarsLabelEligible = 1 };
extern uint16_t StarLabelLimits[8];

struct NameTableSet {
    uint16_t State;  // 0 never loaded, 1 loaded, 2 releasable
    uint16_t Mode;
    MemBlock Index;
    MemBlock PerMode;
};
extern NameTableSet StarNameTables;

void ResetFrameCounters();
void ComputeStarLabelLimits(int16_t pass);

// Inline: both star passes ask it of every star they walk.
inline int StarLabelEligible(const StarRecord* star) {
    const uint8_t mode = Sky->View.StarLabelMode;
    if (mode < 1 || mode > 8) return 0;
    if (star->MagnitudeCode > static_cast<uint8_t>(StarLabelLimits[mode - 1])) return 0;
    switch (mode) {
        case 1: return (star->SizeAndMarks & 0x08) ? 1 : 0;
        case 2: return (star->SizeAndMarks & 0x20) ? 1 : 0;
        case 3: return 1;
        case 4: return (star->SizeAndMarks & 0x10) ? 1 : 0;
        case 5: return star->Yale != 0 ? 1 : 0;
        case 6: return star->MagnitudeCode != 146 ? 1 : 0;
        case 7: return star->Spectral >= 2 ? 1 : 0;
        default: return (star->Flags & 0xFC) ? 1 : 0;
    }
}

void QueueStarLabel(const StarRecord* star, int32_t x, int32_t y);
// Fills the current label (group, the font the filter compares, style byte, colour number,
// anchor, rich-text flag and 52 bytes of text) and queues it; a full buffer refuses it.
void QueueLabel(uint8_t group, uint8_t filterFont, uint8_t style, uint8_t colour, int32_t x, int32_t y, bool rich,
                const char text[52]);
int PrepareNameTables(int16_t request, int16_t kind);
void FreeNameTables();

}  // namespace sky
