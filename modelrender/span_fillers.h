// The span fillers: one textured row segment with the perspective of its three samples.
#pragma once

#include <cstdint>

namespace kx3d {

struct SpanRecord {
    int32_t xL, xM, xR;  // first, middle and last column
    int32_t uL, vL, uM, vM, uR, vR;
    int32_t texRowBytes;
    uint8_t* destRow;
    const uint8_t* texPixels;  // first texel row of the current animation frame
};

using SpanFiller = void (*)(const SpanRecord&);

void DrawSpan16(const SpanRecord& span);
void DrawSpan8(const SpanRecord& span);
void DrawSpan16MMX(const SpanRecord& span);
void DrawSpan8MMX(const SpanRecord& span);

bool HasMMX();
// Runs when the library is loaded.
void SelectSpanFillers();
// Tests: force one pair (true the MMX pair).
void ForceSpanFillers(bool mmx);
bool UsingMMXFillers();
// Tests: at most `lanes` lanes in the MMX pair's quotient steps, 8 or 4, never more than the
// processor has; decided once when the library loads. Lets the tests hold each path to the
// same pixels on a machine that has both.
void LimitSpanLanes(int lanes);
bool UsingEightLanes();

extern SpanFiller g_span16;
extern SpanFiller g_span8;

}  // namespace kx3d
