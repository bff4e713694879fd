// The station benchmarks' module type as shape text.
#pragma once

namespace bench_station {

// 250 faces: a 36-sided hull (38), two end domes (2 x 72), a 48-sided ring (50), a block and
// two thin arms (6 + 12); ports 0.05 off the ends and off one side.
inline constexpr char kModule[] =
    "clumpbegin\n"
    "  translate 0 -0.6 0\n  cylinder 1.2 0.3 0.3 36\n  sphere 0.3 3\n"
    "  translate 0 1.2 0\n  sphere 0.3 3\n"
    "  translate 0 -0.7 0\n  cylinder 0.2 0.4 0.4 48\n"
    "  block 1.6 0.05 0.4\n  cylinder 0.6 0.02 0.02 4\n  translate 0 -0.6 0\n  cylinder 0.6 0.02 0.02 4\n"
    "  clumpbegin\n    tag 1030\n    transform 1 0 0 0  0 1 0 0  0 0 1 0  0 0.95 0 1\n  clumpend\n"
    "  clumpbegin\n    tag 1030\n    transform 1 0 0 0  0 -1 0 0  0 0 -1 0  0 -0.95 0 1\n  clumpend\n"
    "  clumpbegin\n    tag 1030\n    transform 0 -1 0 0  1 0 0 0  0 0 1 0  0.9 0 0 1\n  clumpend\n"
    "clumpend\n";

}  // namespace bench_station
