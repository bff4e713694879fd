// Writes the reference magnitudes of the magnitude tests: geocentric and heliocentric vectors
// (au, ecliptic J2000), magnitude and lit fraction from the npm package astronomy-engine.
// Usage: npm install astronomy-engine (2.1.19 made the committed table), then
//   AE_VERSION=2.1.19 node tools/magnitude_table.js > ephemeris/tests/data/magnitudes.txt
const A = require('astronomy-engine');
const bodies = ['Mercury', 'Venus', 'Mars', 'Jupiter', 'Saturn', 'Uranus', 'Neptune', 'Pluto', 'Moon'];
const numbers = {Mercury: 1, Venus: 2, Mars: 4, Jupiter: 5, Saturn: 6, Uranus: 7, Neptune: 8, Pluto: 9, Moon: 10};
const rot = A.Rotation_EQJ_ECL();
console.log('# body geo[3] helio[3] magnitude fraction phase_deg  (astronomy-engine ' +
            (process.env.AE_VERSION || '?') + ')');
for (const name of bodies) {
  const count = name === 'Moon' ? 29 : 8;
  for (let k = 0; k < count; ++k) {
    const t = A.MakeTime(new Date(Date.UTC(2020, 0, 1) + k * (name === 'Moon' ? 1 : 397) * 86400000));
    const il = A.Illumination(name, t);
    if (name === 'Mercury' && il.phase_angle > 120) continue;  // beyond the phase laws' range
    if (name === 'Venus' && il.phase_angle > 160) continue;
    const g = A.RotateVector(rot, il.gc), h = A.RotateVector(rot, il.hc);
    console.log(numbers[name] + ' ' + [g.x, g.y, g.z, h.x, h.y, h.z, il.mag, il.phase_fraction, il.phase_angle]
                    .map((v) => typeof v === 'number' ? v.toPrecision(12) : v).join(' '));
  }
}
