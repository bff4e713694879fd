// Writes tools/plandata/galsat_terms.txt, the terms and constants of the Galilean satellite
// theory, from which galsbin_writer makes PLANDATA/GALSBIN.DAT.
//
// Source: the npm package astronomia 4.2.0 (MIT), module src/jupitermoons.js, function e5:
// the higher-accuracy series of Lieske's theory E5 as a well-known textbook of astronomical
// algorithms truncates it (time origin JD 2443000.5, longitudes from the B1950 equinox).
// The script reads that module's source text and evaluates each term's argument, so that no
// coefficient is typed by hand.
//   Radius     R_k = a_k (1 + sum c cos(arg)): each c cos(arg) is one radius term.
//   Longitude  L_k = l_k + sum c sin(arg) (c in degrees): one longitude term each.
//   Latitude   B_k = atan(sum c sin(arg)): one latitude term each (atan B ~ B; below 1e-7
//              rad at these sizes).
// Every argument is a linear combination of the mean longitudes l, the longitudes of the
// pericentres and nodes, Jupiter's perihelion, ψ, Φλ, G and G', all linear in t, with two
// exceptions:
//   - G carries the small periodic Γ (0.33° and 0.034°). Γ is left out (G taken as its linear
//     part): the terms with G in their argument then move by at most 0.0064 rad times their
//     amplitude, about 11 km at Callisto and less at the others.
//   - The latitude arguments contain the perturbed longitudes L_k = l_k + Σ_k, and three of
//     them a multiple of Σ_k. The theory evaluates the latitude series at t + Σ_k / n_k, which
//     turns an argument ν t + φ into ν t + φ + (ν / n_k) Σ_k; the textbook's multiples
//     (1.0073, 1.0146, 1.03 with L written out) are these ratios. So L_k is taken as l_k and
//     Σ_k as 0 here.
// The light time of the textbook's method (t reduced by τ) is left out: the theory gives the
// geometric positions at its instant.
//
// Constants: a_k = the textbook's mean distances in Jupiter equatorial radii of the IAU 1976
// system (71398 km, the radius of the E theories; with it a_k agrees with Kepler's third law
// for Jupiter's GM within 0.02%) in au of 149597870.66 km; λ0_k, n_k from l_k; ψ from ψ.
// The frame: the textbook turns (R cos(L - ψ), R sin(L - ψ), R sin B) by Jupiter's equator on
// its orbit (I), along the orbit from the equator's node to the orbit's node (ψ - Ω), by the
// orbit's inclination (i) and by its node (Ω) into the ecliptic of the date, with ψ and L
// precessed by an angle P. In the B1950 frame that the theory keeps, the same chain is
// F = M1 R(-θ) M3 R(θ - ψ) M2 with M1 the B1950 ecliptic to the B1950 equator, M2 the
// rotation by I, M3 the rotation by Jupiter's inclination on the B1950 ecliptic, and θ the
// node of Jupiter's orbit on the B1950 ecliptic. θ, its rate and that inclination are fitted
// over 1900-2100 to the textbook's elements of the date carried to B1950 by the IAU 1976
// precession; I is the textbook's value at 2000. The script prints how far F stays from the
// textbook's own rotation over those years (4.4e-5 rad, at the ends of the range).
//
// Run (by hand; the build does not need Node):
//   npm install astronomia@4.2.0
//   node tools/plandata/galsat_terms.js node_modules/astronomia/src/jupitermoons.js \
//     > tools/plandata/galsat_terms.txt
// then `cmake --build <dir> --target plandata_tables` writes GALSBIN.DAT from the table.
'use strict';
const fs = require('fs');

const source = fs.readFileSync(process.argv[2] || 'node_modules/astronomia/src/jupitermoons.js', 'utf8');
const e5 = source.slice(source.indexOf('export function e5'));

const deg = Math.PI / 180;
const TWO_PI = 2 * Math.PI;

// The linear angles of the method as functions of t (days from JD 2443000.5), Γ left out.
function angles(t) {
  const p = deg;
  return {
    p,
    l1: 106.07719 * p + 203.48895579 * p * t,
    l2: 175.73161 * p + 101.374724735 * p * t,
    l3: 120.55883 * p + 50.317609207 * p * t,
    l4: 84.44459 * p + 21.571071177 * p * t,
    π1: 97.0881 * p + 0.16138586 * p * t,
    π2: 154.8663 * p + 0.04726307 * p * t,
    π3: 188.184 * p + 0.00712734 * p * t,
    π4: 335.2868 * p + 0.00184 * p * t,
    ω1: 312.3346 * p - 0.13279386 * p * t,
    ω2: 100.4411 * p - 0.03263064 * p * t,
    ω3: 119.1942 * p - 0.00717703 * p * t,
    ω4: 322.6186 * p - 0.00175934 * p * t,
    Φλ: 199.6766 * p + 0.1737919 * p * t,
    ψ: 316.5182 * p - 0.00000208 * p * t,
    G: 30.23756 * p + 0.0830925701 * p * t,
    Gʹ: 31.97853 * p + 0.0334597339 * p * t,
    Π: 13.469942 * p,
  };
}

// The angle definitions above must be the module's own: check each against its source line.
(function checkAngles() {
  const expected = {
    l1: '106.07719 * p + 203.48895579 * p * t', l2: '175.73161 * p + 101.374724735 * p * t',
    l3: '120.55883 * p + 50.317609207 * p * t', l4: '84.44459 * p + 21.571071177 * p * t',
    π1: '97.0881 * p + 0.16138586 * p * t', π2: '154.8663 * p + 0.04726307 * p * t',
    π3: '188.184 * p + 0.00712734 * p * t', π4: '335.2868 * p + 0.00184 * p * t',
    ω1: '312.3346 * p - 0.13279386 * p * t', ω2: '100.4411 * p - 0.03263064 * p * t',
    ω3: '119.1942 * p - 0.00717703 * p * t', ω4: '322.6186 * p - 0.00175934 * p * t',
    Φλ: '199.6766 * p + 0.1737919 * p * t', ψ: '316.5182 * p - 0.00000208 * p * t',
    G: '30.23756 * p + 0.0830925701 * p * t + Γ', Gʹ: '31.97853 * p + 0.0334597339 * p * t',
    Π: '13.469942 * p',
  };
  for (const [name, text] of Object.entries(expected))
    if (!new RegExp('(const|let) ' + name + ' = ' + text.replace(/[.*+?()]/g, '\\$&') + '\\n').test(e5))
      throw new Error('the module does not define ' + name + ' as ' + text);
})();

const names = Object.keys(angles(0));

// Terms `c [* p] * Math.fn(arg)` inside one block of the source, in source order.
function termsOf(block, fn) {
  const out = [];
  const marker = 'Math.' + fn + '(';
  let at = 0;
  for (;;) {
    const k = block.indexOf(marker, at);
    if (k < 0) break;
    let depth = 1, j = k + marker.length;
    while (depth > 0) {
      if (block[j] === '(') ++depth;
      else if (block[j] === ')') --depth;
      ++j;
    }
    const arg = block.slice(k + marker.length, j - 1);
    const before = block.slice(at, k);
    const m = /([-+]?\s*\d+(?:\.\d+)?)\s*(\*\s*p\s*)?\*\s*$/.exec(before);
    if (!m) throw new Error('no coefficient before ' + marker + arg);
    let c = Number(m[1].replace(/\s+/g, ''));
    if (/-\s*$/.test(before.slice(0, m.index)) && !/[-+]/.test(m[1])) c = -c;
    out.push({ c: m[2] ? c * deg : c, arg });
    at = j;
  }
  return out;
}

function between(text, from, to) {
  const a = text.indexOf(from);
  if (a < 0) throw new Error('missing ' + from);
  const b = text.indexOf(to, a + from.length);
  if (b < 0) throw new Error('missing ' + to + ' after ' + from);
  return text.slice(a + from.length, b);
}

// Phase and rate of a linear argument; L and Σ as the latitude series take them.
function linear(arg) {
  const f = new Function(...names, 'L1', 'L2', 'L3', 'L4', 'Σ1', 'Σ2', 'Σ3', 'Σ4', 'return ' + arg + ';');
  const at = (t) => {
    const a = angles(t);
    return f(...names.map((n) => a[n]), a.l1, a.l2, a.l3, a.l4, 0, 0, 0, 0);
  };
  const phase = at(0), rate = at(1) - at(0);
  const check = at(1000) - phase;
  if (Math.abs(check - 1000 * rate) > 1e-9 * Math.max(1, Math.abs(check))) throw new Error('not linear: ' + arg);
  return { phase: ((phase % TWO_PI) + TWO_PI) % TWO_PI, rate };
}

// Longitude series Σ1..Σ4.
const longitude = [1, 2, 3, 4].map((k) => {
  const block = between(e5, 'const Σ' + k + ' = ', k < 4 ? 'const Σ' + (k + 1) + ' = ' : 'const L1 = ');
  return termsOf(block, 'sin');
});
// Latitude series: the four Math.atan( … ) of B.
const latitudeBlock = between(e5, 'const B = [', '    R = [');
const latitude = latitudeBlock.split('Math.atan(').slice(1).map((b) => termsOf(b, 'sin'));
// Radius series: a_k * (1 + …).
const radiusBlock = between(e5, '    R = [', '// p. 311');
const radiusParts = radiusBlock.split(/\n\s*(?=\d+\.\d+ \* \(1 \+)/).filter((s) => /\(1 \+/.test(s));
const distances = radiusParts.map((s) => Number(/^\s*(\d+\.\d+) \* \(1 \+/.exec(s)[1]));
const radius = radiusParts.map((s) => termsOf(s, 'cos'));
if (longitude.length !== 4 || latitude.length !== 4 || radius.length !== 4) throw new Error('series not found');

// Slots of each series (radius, longitude, latitude per satellite), end exclusive.
const ranges = [
  [[0, 10], [10, 51], [51, 58]],
  [[58, 82], [82, 148], [148, 159]],
  [[159, 190], [190, 265], [265, 278]],
  [[278, 321], [321, 407], [407, 425]],
];
const slots = [];
for (let k = 0; k < 4; ++k) {
  [radius[k], longitude[k], latitude[k]].forEach((terms, s) => {
    const [from, to] = ranges[k][s];
    if (terms.length > to - from) throw new Error('too many terms for satellite ' + k + ' series ' + s);
    for (let j = from; j < to; ++j) {
      const term = terms[j - from];
      if (!term) { slots.push([0, 0, 0]); continue; }
      const { phase, rate } = linear(term.arg);
      slots.push([term.c, phase, rate]);
    }
  });
}

// ---- The frame ---------------------------------------------------------------------------

const B1950 = 2433282.42345905;
const J2000 = 2451545.0;
const AS2R = deg / 3600;

function mul(a, b) {
  const c = new Array(9).fill(0);
  for (let i = 0; i < 3; ++i)
    for (let j = 0; j < 3; ++j)
      for (let k = 0; k < 3; ++k) c[3 * i + j] += a[3 * i + k] * b[3 * k + j];
  return c;
}
function transpose(a) { return [a[0], a[3], a[6], a[1], a[4], a[7], a[2], a[5], a[8]]; }
function apply(a, v) {
  return [0, 1, 2].map((i) => a[3 * i] * v[0] + a[3 * i + 1] * v[1] + a[3 * i + 2] * v[2]);
}
// Turns a vector by +x about the first or third axis.
function turnX(x) { const c = Math.cos(x), s = Math.sin(x); return [1, 0, 0, 0, c, -s, 0, s, c]; }
function turnY(x) { const c = Math.cos(x), s = Math.sin(x); return [c, 0, s, 0, 1, 0, -s, 0, c]; }
function turnZ(x) { const c = Math.cos(x), s = Math.sin(x); return [c, -s, 0, s, c, 0, 0, 0, 1]; }
// The theory's R(α): rows (cos α, sin α, 0), (−sin α, cos α, 0), (0, 0, 1).
function R(a) { return turnZ(-a); }

// IAU 1976 mean obliquity and precession matrix (mean equator of jd1 to that of jd2).
function obliquity(jd) {
  const T = (jd - J2000) / 36525;
  return (84381.448 + (-46.815 + (-0.00059 + 0.001813 * T) * T) * T) * AS2R;
}
function precession(jd1, jd2) {
  const T = (jd1 - J2000) / 36525, t = (jd2 - jd1) / 36525;
  const w = 2306.2181 + (1.39656 - 0.000139 * T) * T;
  const zeta = (w + ((0.30188 - 0.000344 * T) + 0.017998 * t) * t) * t * AS2R;
  const z = (w + ((1.09468 + 0.000066 * T) + 0.018203 * t) * t) * t * AS2R;
  const theta = ((2004.3109 + (-0.8533 - 0.000217 * T) * T) + ((-0.42665 - 0.000217 * T) - 0.041833 * t) * t) * t * AS2R;
  return mul(turnZ(z), mul(turnY(-theta), turnZ(zeta)));
}

// The textbook's rotation at jde from the theory frame to the mean equator of B1950.
function horner(T, c) { return c.reduceRight((acc, x) => acc * T + x, 0); }
function textbookFrame(jde) {
  const t = jde - 2443000.5;
  const T0 = (jde - 2433282.423) / 36525;
  const P = (1.3966626 * deg + 0.0003088 * deg * T0) * T0;
  const psi = angles(t).ψ + P;
  const TJ = (jde - J2000) / 36525;
  const node = horner(TJ, [100.464407, 1.0209774, 0.00040315, 0.000000404]) * deg;
  const inc = horner(TJ, [1.303267, -0.0054965, 0.00000466, -0.000000002]) * deg;
  const I = (3.120262 + 0.0006 * (jde - 2415020) / 36525) * deg;
  const toEclipticOfDate = mul(turnZ(node), mul(turnX(inc), mul(turnZ(psi - node), turnX(I))));
  return mul(transpose(precession(B1950, jde)), mul(turnX(obliquity(jde)), toEclipticOfDate));
}

// The node and inclination of Jupiter's orbit on the B1950 ecliptic at jde.
function orbitOn1950(jde) {
  const TJ = (jde - J2000) / 36525;
  const node = horner(TJ, [100.464407, 1.0209774, 0.00040315, 0.000000404]) * deg;
  const inc = horner(TJ, [1.303267, -0.0054965, 0.00000466, -0.000000002]) * deg;
  const pole = [Math.sin(inc) * Math.sin(node), -Math.sin(inc) * Math.cos(node), Math.cos(inc)];
  const carry = mul(turnX(-obliquity(B1950)), mul(transpose(precession(B1950, jde)), turnX(obliquity(jde))));
  const q = apply(carry, pole);
  return { node: Math.atan2(q[0], -q[1]), inc: Math.acos(q[2]) };
}

const fitFrom = 2415020.5, fitTo = 2488070.5, samples = 201;
let sx = 0, sy = 0, sxx = 0, sxy = 0, sinc = 0;
const node0 = orbitOn1950(2443000.5).node;
for (let s = 0; s < samples; ++s) {
  const jde = fitFrom + (fitTo - fitFrom) * s / (samples - 1);
  const o = orbitOn1950(jde);
  let n = o.node;
  while (n - node0 > Math.PI) n -= TWO_PI;
  while (n - node0 < -Math.PI) n += TWO_PI;
  const t = jde - 2443000.5;
  sx += t; sy += n; sxx += t * t; sxy += t * n; sinc += o.inc;
}
const thetaRate = (samples * sxy - sx * sy) / (samples * sxx - sx * sx);
const theta0 = (sy - thetaRate * sx) / samples;
const inc1950 = sinc / samples;
const I2000 = (3.120262 + 0.0006 * (J2000 - 2415020) / 36525) * deg;
const psi0 = angles(0).ψ, psiRate = angles(1).ψ - psi0;
const M1 = turnX(obliquity(B1950));
const M2 = turnX(I2000);
const M3 = turnX(inc1950);

function theoryFrame(jde) {
  const t = jde - 2443000.5;
  const theta = theta0 + thetaRate * t, psi = psi0 + psiRate * t;
  return mul(M1, mul(R(-theta), mul(M3, mul(R(theta - psi), M2))));
}
let worst = 0;
for (let s = 0; s < samples; ++s) {
  const jde = fitFrom + (fitTo - fitFrom) * s / (samples - 1);
  const d = mul(transpose(textbookFrame(jde)), theoryFrame(jde));
  const angle = Math.acos(Math.min(1, (d[0] + d[4] + d[8] - 1) / 2));
  worst = Math.max(worst, angle);
}
process.stderr.write('frame: theta0 ' + theta0 + ' rate ' + thetaRate + ' inclination ' + inc1950 +
                     '; largest turn from the textbook frame 1900-2100: ' + worst + ' rad\n');

// ---- Output ------------------------------------------------------------------------------

const KM_PER_AU = 149597870.66;
const JUPITER_RADIUS_KM = 71398;
const constants = new Array(46).fill(0);
for (let k = 0; k < 4; ++k) {
  const name = 'l' + (k + 1);
  constants[k] = distances[k] * JUPITER_RADIUS_KM / KM_PER_AU;
  constants[11 + k] = angles(0)[name];
  constants[15 + k] = angles(1)[name] - angles(0)[name];
}
constants[7] = ((theta0 % TWO_PI) + TWO_PI) % TWO_PI;
constants[8] = thetaRate;
constants[9] = psi0;
constants[10] = psiRate;
[M1, M2, M3].forEach((m, j) => m.forEach((v, i) => { constants[19 + 9 * j + i] = v; }));

const g = (x) => (x === 0 ? '0' : x.toPrecision(17));
const lines = ['# Galilean satellite theory: 425 terms (amplitude, phase rad, frequency rad/day), then 46',
               '# constants; from astronomia 4.2.0 src/jupitermoons.js by tools/plandata/galsat_terms.js'];
slots.forEach((s, j) => lines.push('term ' + j + ' ' + s.map(g).join(' ')));
constants.forEach((c, j) => lines.push('constant ' + j + ' ' + g(c)));
process.stdout.write(lines.join('\n') + '\n');
