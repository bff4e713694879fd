// The processor check of start-up: MMX through the processor identification instruction.
#pragma once

#include <cstdint>

namespace station {

// 1 when the processor reports MMX, else 0 (also without the identification instruction).
int32_t DetectMMX();

// Tests stand a processor of their choice in place of the real one; null restores it.
using ProcessorProbe = int32_t (*)();
void SetProcessorProbe(ProcessorProbe probe);

}  // namespace station
