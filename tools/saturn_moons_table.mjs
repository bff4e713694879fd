// Writes the reference table of the Saturn-satellite tests: saturnicentric positions of
// Mimas to Iapetus in the ecliptic and equinox of B1950, in Saturn radii, from the npm package
// astronomia (its saturnmoons module: Meeus, Astronomical Algorithms, 2nd ed., ch. 46, after
// Harper and Taylor 1993), without light time.
// Usage: in the repository root, npm install astronomia (4.3.0 made the committed table), then
//   AST_VERSION=4.3.0 node tools/saturn_moons_table.mjs > ephemeris/tests/data/saturn_moons.txt
import { saturnmoons } from 'astronomia';

const d = Math.PI / 180;
const dates = [2433282.5, 2440000.5, 2444239.5, 2447891.5, 2451545.0, 2453000.25, 2455197.5, 2457000.75,
               2459215.5, 2461000.5, 2465000.5, 2469807.5];
console.log('# jd(TT) body x y z (Saturn radii, ecliptic B1950)  (astronomia ' +
            (process.env.AST_VERSION || '?') + ')');
for (const jd of dates) {
  const q = new saturnmoons.Qs(jd);
  const s4 = [q.mimas(), q.enceladus(), q.tethys(), q.dione(), q.rhea(), q.titan(), q.hyperion(), q.iapetus()];
  s4.forEach((m, j) => {
    // As saturnmoons.positions: the orbit in Saturn's equator, then to the B1950 ecliptic.
    const u = m.λ - m.Ω, w = m.Ω - 168.8112 * d;
    const X = m.r * (Math.cos(u) * Math.cos(w) - Math.sin(u) * Math.cos(m.γ) * Math.sin(w));
    const Y = m.r * (Math.sin(u) * Math.cos(w) * Math.cos(m.γ) + Math.cos(u) * Math.sin(w));
    const Z = m.r * Math.sin(u) * Math.sin(m.γ);
    const a = X, b = q.c1 * Y - q.s1 * Z, c = q.s1 * Y + q.c1 * Z;
    const x = q.c2 * a - q.s2 * b, y = q.s2 * a + q.c2 * b;
    console.log(jd + ' ' + (30 + j) + ' ' + [x, y, c].map((v) => v.toPrecision(12)).join(' '));
  });
}
