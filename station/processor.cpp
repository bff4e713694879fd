#include "station/processor.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace station {
namespace {
ProcessorProbe installedProbe = nullptr;

int32_t ProbeCpuid() {
#if defined(__i386__) || defined(__x86_64__)
    // __get_cpuid answers 0 where the ID flag cannot be changed (no identification
    // instruction) or function 1 is not offered.
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return 0;
    return (edx >> 23) & 1;
#else
    return 0;
#endif
}
}  // namespace

int32_t DetectMMX() { return installedProbe ? installedProbe() : ProbeCpuid(); }

void SetProcessorProbe(ProcessorProbe probe) { installedProbe = probe; }

}  // namespace station
