// Writes the table behind the planets-frame benchmark's date and observer: for each year, the
// least (widest angle between two of the eleven bodies) x (least zoom at which each reaches a
// 40-pixel disk radius with a size factor of at most 65535) over observer places, with
// positions from the npm package astronomy-engine. A 602 x 433 view at zoom Z (pixels per 90
// degrees) shows at most 741.5 * (pi/2) / Z radians between two points, so a year whose least
// value exceeds 1165 has no place that shows all eleven at 40 pixels or more.
// Usage: npm install astronomy-engine (2.1.19 made the committed table), then
//   AE_VERSION=2.1.19 node tools/planets_frame_views.js > bench/planets_frame_views.txt
const A = require('astronomy-engine');
const AU = 149597870.7;
// Sun, Mercury to Pluto, Moon: radii in km.
const names = ['Sun', 'Mercury', 'Venus', 'Earth', 'Mars', 'Jupiter', 'Saturn', 'Uranus', 'Neptune', 'Pluto'];
const R = [695700, 2439.7, 6051.8, 6371.0, 3389.5, 69911, 58232, 25362, 24622, 1188.3, 1737.4];
const k = R.map(r => r / AU * 65535 / 40);  // distance (au) <= k * Z
const limit = Math.hypot(602, 433) * Math.PI / 2;

function places(t) {
  const p = names.map(b => b === 'Sun' ? [0, 0, 0] : (v => [v.x, v.y, v.z])(A.HelioVector(b, t)));
  const m = A.GeoMoon(t);
  p.push([p[3][0] + m.x, p[3][1] + m.y, p[3][2] + m.z]);
  return p;
}
function spread(P, X) {
  let z = 0, lit = 0;
  const u = [];
  for (let i = 0; i < X.length; ++i) {
    const d = X[i].map((v, j) => v - P[j]), n = Math.hypot(...d), s = Math.hypot(...X[i]);
    z = Math.max(z, n / k[i]);
    u.push(d.map(v => v / n));
    if (i > 0) lit += (1 + (X[i][0] * d[0] + X[i][1] * d[1] + X[i][2] * d[2]) / (s * n)) / 2;
  }
  let c = 1;
  for (let i = 0; i < u.length; ++i)
    for (let j = i + 1; j < u.length; ++j) c = Math.min(c, u[i][0] * u[j][0] + u[i][1] * u[j][1] + u[i][2] * u[j][2]);
  return {value: Math.acos(Math.max(-1, Math.min(1, c))) * z, zoom: z, lit: lit / (X.length - 1)};
}
const directions = [];
for (let i = 0; i < 1500; ++i) {
  const z = 1 - 2 * (i + 0.5) / 1500, r = Math.sqrt(1 - z * z), a = i * Math.PI * (3 - Math.sqrt(5));
  directions.push([r * Math.cos(a), r * Math.sin(a), z]);
}
let seed = 12345;
const uniform = () => ((seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) / 2147483648) - 1;

console.log('# year  least  limit  zoom  observer_au  mean_lit_share  (astronomy-engine ' +
            (process.env.AE_VERSION || '?') + ')');
for (let year = 1700; year <= 2300; ++year) {
  const X = places(A.MakeTime(new Date(Date.UTC(year, 5, 1, 12))));
  let best = {value: Infinity};
  for (const o of [X[0], X[9], X[8], X[3]])
    for (const u of directions)
      for (let s = 0.5; s < 400; s *= 1.25) {
        const P = o.map((v, j) => v + s * u[j]), e = spread(P, X);
        if (e.value < best.value) best = {...e, P};
      }
  let step = 2;
  for (let i = 0; i < 4000; ++i) {
    const P = best.P.map(v => v + step * uniform()), e = spread(P, X);
    if (e.value < best.value) best = {...e, P};
    if (i % 200 === 199) step *= 0.7;
  }
  console.log(year, best.value.toFixed(0), limit.toFixed(0), best.zoom.toFixed(0), Math.hypot(...best.P).toFixed(1),
              best.lit.toFixed(2));
}
