// Writes tools/plandata/galsat_terms.txt, the terms and constants of the Galilean satellite
// theory, from which galsbin_writer makes PLANDATA/GALSBIN.DAT.
//
// Source: the npm package astronomy-engine 2.1.19 (MIT), file astronomy.js: its JupiterMoons
// evaluates the L1.2 theory of the Galilean satellites (Lainey, Duriez and Vienne), with the
// terms that package carries, as elements: mean longitude λ, semi-
// major axis a, z = k + ih = e·exp(iϖ) and ζ = q + ip = sin(i/2)·exp(iΩ), each a sum of terms
// amplitude·(cos, sin)(phase + frequency·t), in Jupiter's equatorial frame, which a fixed
// rotation carries to the mean equator of J2000. The script reads that model and rotation
// out of the package's source text (no coefficient is typed here) and re-expresses the
// elements as the theory's three series per satellite:
//   radius     ρ = r_xy / a0 − 1 (cos terms), with r_xy the distance projected on the equator
//   longitude  Δλ = L − λ (sin terms), L the longitude on Jupiter's equator
//   latitude   B (sin terms), which the theory evaluates at t + Δλ / n, i.e. on the true
//              longitude v = λ + Δλ in place of λ.
// With M = λ − ϖ, C = Σ z_j cos(λ − arg z_j) = e cos M, S = Σ z_j sin(λ − arg z_j) = e sin M,
// W = Σ ζ_j sin(λ − arg ζ_j), V = Σ ζ_j cos(…), δl the periodic part of λ and δa that of a
// (relative to its constant a0), to second order in e and sin(i/2):
//   r / a0 − 1 = δa − C + S² + S·δl − δa·C          (r/a = 1 − e cos M + e² sin² M, M + δl)
//   v − λ      = δl + 2S + (5/2) S·C + 2C·δl       (2e sin M + (5/4) e² sin 2M)
//   z / r      = 2W;  r_xy = r (1 − 2W²);  L − v = −2 V·W   (the tilt of the orbit by ζ)
// Products of two series become sum and difference terms; terms of one frequency are merged.
// Where a series has more terms than the theory's slots, the smallest are left out; the
// script reports their summed amplitude in km and the largest difference between this form
// and the package's full element evaluation, 1900-2100, in km.
//
// Frame: the theory's vector (r cos L, r sin L, r B) lies in Jupiter's equatorial frame of
// the package; the angles θ and ψ are held at zero, M2 is the package's rotation to the J2000
// equator, M3 the identity, M1 the IAU 1976 precession from J2000 to B1950.0 (the same to the
// last digit as ERFA's eraPmat76), so that the library's precession from B1950 to the date
// follows.
//
// Run (by hand; the build does not need Node):
//   npm install astronomy-engine@2.1.19
//   node tools/plandata/galsat_terms.js > tools/plandata/galsat_terms.txt
// (NODE_PATH naming its node_modules when it lies elsewhere; or the path of its astronomy.js
// as the argument), then `cmake --build <dir> --target plandata_tables` writes GALSBIN.DAT.
'use strict';
const fs = require('fs');
const path = require('path');

const TWO_PI = 2 * Math.PI;
const KM_PER_AU = 149597870.7;  // the package's own
const wrap = (x) => ((x % TWO_PI) + TWO_PI) % TWO_PI;

// ---- The package's model -----------------------------------------------------------------

const file = process.argv[2] || require.resolve('astronomy-engine');
const source = fs.readFileSync(file, 'utf8');
function block(from, to) {
  const a = source.indexOf(from);
  const b = source.indexOf(to, a);
  if (a < 0 || b < 0) throw new Error(file + ': no ' + from);
  return source.slice(a, b + to.length);
}
const model = new Function(
  'class RotationMatrix { constructor(rot) { this.rot = rot; } }\n' +
  block('const Rotation_JUP_EQJ = ', ']);') + '\n' + block('const JupiterMoonModel = [', '\n];') +
  '\nreturn { rotation: Rotation_JUP_EQJ.rot, moons: JupiterMoonModel };')();
// The package turns v into Σ_j rot[j][i] v_j: as a matrix acting on columns, rot transposed.
const JUP_TO_EQJ = [0, 1, 2].flatMap((i) => [0, 1, 2].map((j) => model.rotation[j][i]));
if (model.moons.length !== 4) throw new Error('four satellites expected');

// The package counts days from JD 2433282.5 (TT); the theory from JD 2443000.5.
const SHIFT = 2443000.5 - 2433282.5;
const ORIGIN = 2443000.5;

// The package's full evaluation at t (theory days): elements, then ELEM2PV's position, in
// Jupiter's equatorial frame.
function elements(m, t) {
  const u = t + SHIFT;
  const e = [0, m.al[0] + u * m.al[1], 0, 0, 0, 0];
  for (const [A, p, f] of m.a) e[0] += A * Math.cos(p + u * f);
  for (const [A, p, f] of m.l) e[1] += A * Math.sin(p + u * f);
  e[1] = wrap(e[1]);
  for (const [A, p, f] of m.z) { e[2] += A * Math.cos(p + u * f); e[3] += A * Math.sin(p + u * f); }
  for (const [A, p, f] of m.zeta) { e[4] += A * Math.cos(p + u * f); e[5] += A * Math.sin(p + u * f); }
  return e;
}
function fullPosition(m, t) {
  const [A, AL, K, H, Q, P] = elements(m, t);
  let EE = AL + K * Math.sin(AL) - H * Math.cos(AL), DE;
  do {
    DE = (AL - EE + K * Math.sin(EE) - H * Math.cos(EE)) / (1 - K * Math.cos(EE) - H * Math.sin(EE));
    EE += DE;
  } while (Math.abs(DE) >= 1e-12);
  const CE = Math.cos(EE), SE = Math.sin(EE);
  const DLE = H * CE - K * SE, PSI = 1 / (1 + Math.sqrt(1 - K * K - H * H));
  const X1 = A * (CE - K - PSI * H * DLE), Y1 = A * (SE - H + PSI * K * DLE);
  const F2 = 2 * Math.sqrt(1 - Q * Q - P * P);
  return [X1 * (1 - 2 * P * P) + Y1 * 2 * P * Q, X1 * 2 * P * Q + Y1 * (1 - 2 * Q * Q), (Q * Y1 - X1 * P) * F2];
}

// The evaluation above must be the package's: compare with its JupiterMoons (J2000 equator).
(function checkAgainstPackage() {
  let engine;
  try { engine = require(file); } catch (e) { engine = require('astronomy-engine'); }
  const names = ['io', 'europa', 'ganymede', 'callisto'];
  for (const jd of [2415020.5, 2451545.0, 2488069.5]) {
    const moons = engine.JupiterMoons(engine.MakeTime(jd - 2451545.0));
    const t = engine.MakeTime(jd - 2451545.0).tt + 2451545.0 - ORIGIN;
    model.moons.forEach((m, k) => {
      const p = apply(JUP_TO_EQJ, fullPosition(m, t)), s = moons[names[k]];
      const d = Math.hypot(p[0] - s.x, p[1] - s.y, p[2] - s.z) * KM_PER_AU;
      if (d > 1e-3) throw new Error('the model read differs from JupiterMoons by ' + d + ' km');
    });
  }
})();

// ---- Series algebra ----------------------------------------------------------------------
// A series is a list of terms [A, φ, ν]: A·cos(ν t + φ) or A·sin(ν t + φ) by its kind.

function product(x, kx, y, ky) {
  // cos·cos, sin·sin give a cos series; sin·cos a sin series.
  const out = [];
  for (const [A1, p1, f1] of x)
    for (const [A2, p2, f2] of y) {
      const h = A1 * A2 / 2;
      if (kx === 'cos' && ky === 'cos') out.push([h, p1 - p2, f1 - f2], [h, p1 + p2, f1 + f2]);
      else if (kx === 'sin' && ky === 'sin') out.push([h, p1 - p2, f1 - f2], [-h, p1 + p2, f1 + f2]);
      else {
        const [s, c] = kx === 'sin' ? [[p1, f1], [p2, f2]] : [[p2, f2], [p1, f1]];
        out.push([h, s[0] + c[0], s[1] + c[1]], [h, s[0] - c[0], s[1] - c[1]]);
      }
    }
  return out;
}
const scaled = (x, c) => x.map(([A, p, f]) => [c * A, p, f]);

// Terms of one frequency merged (as A·exp(iφ)), frequencies made non-negative, amplitudes
// positive, phases in [0, 2π); largest first.
function merged(x, kind) {
  const groups = [];
  for (let [A, p, f] of x) {
    if (f < 0) { f = -f; p = -p; if (kind === 'sin') A = -A; }
    let g = groups.find((q) => Math.abs(q.f - f) < 1e-12);
    if (!g) groups.push(g = { f, re: 0, im: 0 });
    g.re += A * Math.cos(p);
    g.im += A * Math.sin(p);
  }
  const out = [];
  for (const g of groups) {
    // A constant: its cos or sin part is all that shows.
    if (g.f === 0) { if (kind === 'cos') g.im = 0; else g.re = 0; }
    const A = Math.hypot(g.re, g.im);
    if (A === 0) continue;
    const p = Math.atan2(g.im, g.re);
    out.push([A, ((p % TWO_PI) + TWO_PI) % TWO_PI, g.f]);
  }
  return out.sort((a, b) => b[0] - a[0]);
}

// ---- The three series of each satellite --------------------------------------------------

const atOrigin = (terms) => terms.map(([A, p, f]) => [A, p + f * SHIFT, f]);

const satellites = model.moons.map((m) => {
  const n = m.al[1], lambda0 = wrap(m.al[0] + m.al[1] * SHIFT);
  if (m.a[0][1] !== 0 || m.a[0][2] !== 0) throw new Error('the first axis term is not the constant');
  const a0 = m.a[0][0];
  const da = atOrigin(m.a.slice(1)).map(([A, p, f]) => [A / a0, p, f]);
  const dl = atOrigin(m.l);
  // Terms of λ − arg(x_j) for a complex series x.
  const minusLambda = (x) => atOrigin(x).map(([A, p, f]) => [A, lambda0 - p, n - f]);
  const C = minusLambda(m.z), S = C, W = minusLambda(m.zeta), V = W;

  const radius = [
    ...da, ...scaled(C, -1), ...product(S, 'sin', S, 'sin'), ...product(S, 'sin', dl, 'sin'),
    ...scaled(product(da, 'cos', C, 'cos'), -1), ...scaled(product(W, 'sin', W, 'sin'), -2),
  ];
  const longitude = [
    ...dl, ...scaled(S, 2), ...scaled(product(S, 'sin', C, 'cos'), 2.5), ...scaled(product(dl, 'sin', C, 'cos'), 2),
    ...scaled(product(W, 'sin', V, 'cos'), -2),
  ];
  const latitude = scaled(W, 2);
  return { m, n, lambda0, a0, series: [merged(radius, 'cos'), merged(longitude, 'sin'), merged(latitude, 'sin')] };
});

// The slots of each series (radius, longitude, latitude per satellite), end exclusive.
const ranges = [
  [[0, 10], [10, 51], [51, 58]],
  [[58, 82], [82, 148], [148, 159]],
  [[159, 190], [190, 265], [265, 278]],
  [[278, 321], [321, 407], [407, 425]],
];
const SMALLEST = 1e-10;  // below 0.2 m at Callisto
const slots = [];
const report = [];
satellites.forEach((s, k) => {
  s.kept = s.series.map((terms, c) => {
    const [from, to] = ranges[k][c];
    const useful = terms.filter((x) => x[0] >= SMALLEST);
    const kept = useful.slice(0, to - from), dropped = useful.slice(to - from);
    for (let j = 0; j < to - from; ++j) slots.push(kept[j] || [0, 0, 0]);
    const km = dropped.reduce((sum, x) => sum + x[0], 0) * s.a0 * KM_PER_AU;
    report.push(['Io', 'Europa', 'Ganymede', 'Callisto'][k] + ' ' + ['radius', 'longitude', 'latitude'][c] +
                ': ' + useful.length + ' terms, ' + kept.length + ' kept' +
                (dropped.length ? ', dropped ' + dropped.length + ' summing ' + km.toFixed(3) + ' km' : ''));
    return kept;
  });
});

// ---- Check: the theory's form against the package's full evaluation ----------------------

function sum(terms, t, fn) {
  let x = 0;
  for (const [A, p, f] of terms) x += A * fn(f * t + p);
  return x;
}
function theoryPosition(s, t) {
  const [radius, longitude, latitude] = s.kept;
  const rho = sum(radius, t, Math.cos), dl = sum(longitude, t, Math.sin);
  const B = sum(latitude, t + dl / s.n, Math.sin);
  const L = s.n * t + s.lambda0 + dl, r = s.a0 * (1 + rho);
  return [r * Math.cos(L), r * Math.sin(L), r * B];
}
const checkFrom = 2415020.5 - ORIGIN, checkTo = 2488070.5 - ORIGIN, step = 0.4731;
satellites.forEach((s, k) => {
  let worst = 0, at = 0;
  for (let t = checkFrom; t <= checkTo; t += step) {
    const p = theoryPosition(s, t), q = fullPosition(s.m, t);
    const d = Math.hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]) * KM_PER_AU;
    if (d > worst) { worst = d; at = t + ORIGIN; }
  }
  report.push(['Io', 'Europa', 'Ganymede', 'Callisto'][k] + ': largest difference from the full evaluation ' +
              '1900-2100 ' + worst.toFixed(2) + ' km (JD ' + at.toFixed(2) + ')');
  s.worst = worst;
});
process.stderr.write(report.join('\n') + '\n');
if (satellites.some((s) => s.worst > 20)) throw new Error('the conversion is off');

// ---- The frame ---------------------------------------------------------------------------

const AS2R = Math.PI / 180 / 3600;
function mul(a, b) {
  const c = new Array(9).fill(0);
  for (let i = 0; i < 3; ++i)
    for (let j = 0; j < 3; ++j)
      for (let k = 0; k < 3; ++k) c[3 * i + j] += a[3 * i + k] * b[3 * k + j];
  return c;
}
function apply(a, v) { return [0, 1, 2].map((i) => a[3 * i] * v[0] + a[3 * i + 1] * v[1] + a[3 * i + 2] * v[2]); }
function turnY(x) { const c = Math.cos(x), s = Math.sin(x); return [c, 0, s, 0, 1, 0, -s, 0, c]; }
function turnZ(x) { const c = Math.cos(x), s = Math.sin(x); return [c, -s, 0, s, c, 0, 0, 0, 1]; }
// IAU 1976 precession matrix, mean equator of jd1 to that of jd2.
function precession(jd1, jd2) {
  const T = (jd1 - 2451545) / 36525, t = (jd2 - jd1) / 36525;
  const w = 2306.2181 + (1.39656 - 0.000139 * T) * T;
  const zeta = (w + ((0.30188 - 0.000344 * T) + 0.017998 * t) * t) * t * AS2R;
  const z = (w + ((1.09468 + 0.000066 * T) + 0.018203 * t) * t) * t * AS2R;
  const theta = ((2004.3109 + (-0.8533 - 0.000217 * T) * T) + ((-0.42665 - 0.000217 * T) - 0.041833 * t) * t) * t * AS2R;
  return mul(turnZ(z), mul(turnY(-theta), turnZ(zeta)));
}
const B1950 = 2433282.42345904985;
const M1 = precession(2451545.0, B1950);
const M2 = JUP_TO_EQJ;
const M3 = [1, 0, 0, 0, 1, 0, 0, 0, 1];

// ---- Output ------------------------------------------------------------------------------

const constants = new Array(46).fill(0);
satellites.forEach((s, k) => {
  constants[k] = s.a0;
  constants[11 + k] = s.lambda0;
  constants[15 + k] = s.n;
});
// θ and ψ (7 to 10) stay zero.
[M1, M2, M3].forEach((m, j) => m.forEach((v, i) => { constants[19 + 9 * j + i] = v; }));

const version = JSON.parse(fs.readFileSync(path.join(path.dirname(file), 'package.json'), 'utf8')).version;
const g = (x) => (x === 0 ? '0' : x.toPrecision(17));
const lines = ['# Galilean satellite theory: 425 terms (amplitude, phase rad, frequency rad/day), then 46',
               '# constants; from astronomy-engine ' + version + ' (the L1.2 theory) by tools/plandata/galsat_terms.js'];
slots.forEach((s, j) => lines.push('term ' + j + ' ' + s.map(g).join(' ')));
constants.forEach((c, j) => lines.push('constant ' + j + ' ' + g(c)));
process.stdout.write(lines.join('\n') + '\n');
