// The polynomial ephemeris's part of the library state.
#pragma once

namespace ephemeris {

// True when load_polynomials_header has read a file and no load has failed since the
// library's last shut-down.
bool PolynomialEphemerisAvailable();
// Frees the headers' arrays and record buffers and closes both files (PlanetShuts).
void ReleasePolynomialEphemeris();

}  // namespace ephemeris
