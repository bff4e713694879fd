#!/usr/bin/env python3
"""Writes the asteroid and comet catalogues of the sky library from the JSON exports of the
JPL Small-Body Database that Debian's kstars-data installs (asteroids.dat, comets.dat):

  CATALOGS/AST_SPH.DAT  AST_DESC.DAT  AST_NIDX.DAT
  CATALOGS/COM_SPH.DAT  COM_DESC.DAT  COM_NIDX.DAT  COMNDIDX.DAT  COM_DIDX.DAT
  INDEX/FCOMNAM.IDX

Objects keep the order of the source; an object's index (its number - 1) is its place in each
file. All numbers are big-endian. Elements are osculating at the source's epochs, referred to
the ecliptic and equinox J2000.0; an asteroid without a mean anomaly is left out. Comets take their perihelion passage as the epoch (mean
anomaly 0 there). Mean motions follow the Gaussian constant: n = k a^-1.5 for ellipses and
hyperbolas (a = q / |1 - e|), k (2 q^3)^-1/2 for a parabola.

The source holds one apparition per comet, so each FCOMNAM.IDX record names a single record.

Asteroid groups. From the source's orbit class: AMO Amor, MCA Mars crossers, TJN Trojan. The
others from their published element ranges (JPL SBDB orbit classes for Aten and Apollo;
Warner, Harris, Pravec, Icarus 202 (2009) 134 for Hungaria and Phocaea; the group
definitions of the Minor Planet Center's orbit types for Griqua, Cybele and Hilda):
  Aten      a < 1.0 au, Q > 0.983 au
  Apollo    a > 1.0 au, q < 1.017 au
  Hungaria  1.78 < a < 2.0 au, e < 0.18, 16 < i < 34 deg
  Phocaea   2.25 < a < 2.5 au, e > 0.1, 18 < i < 32 deg
  Griqua    3.1 < a < 3.27 au, e > 0.35
  Cybele    3.27 < a < 3.7 au, e < 0.3, i < 25 deg
  Hilda     3.7 < a < 4.2 au, e < 0.3, i < 20 deg

Elliptic comets whose semi-major axis exceeds the Fixed range of the sphere record (32768 au)
are written there as parabolas through the same perihelion; the hyperbolic eccentricity of one
comet (above 2) is held at the largest Fract. Their description records keep the source's
elements.

Usage: tools/minor_bodies/make_minor_catalogs.py [/usr/share/kstars] [data folder]
Running it again gives the same bytes.
"""
import json
import math
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'catalogs'))
from make_catalogs import catalogue_text  # noqa: E402

K = 0.01720209895
DEG = math.pi / 180.0
FRACT_ONE = 0x3FFFFFFF
GROUPS = {'Aten': 0, 'Apollo': 1, 'Amor': 2, 'Mars crossers': 3, 'Hungaria': 4, 'Phocaea': 5, 'Griqua': 6,
          'Cybele': 7, 'Hilda': 8, 'Trojan': 9}
NO_GROUP = 0xFF
SOURCE = 'JPL Small-Body Database'


def fixed(x):
    v = int(math.floor(x * 65536.0 + 0.5))
    if not -2 ** 31 <= v < 2 ** 31:
        raise ValueError(f'{x} beyond Fixed')
    return v


def fract(x):
    v = int(math.floor(x * 2.0 ** 30 + 0.5))
    return max(-2 ** 31, min(2 ** 31 - 1, v))


def number(text, default=None):
    return default if text is None else float(text)


def orbit_vectors(i, node, peri):
    """P towards the perihelion and Q 90 degrees on in the motion, ecliptic J2000 (radians in)."""
    co, so, cn, sn, ci, si = (math.cos(peri), math.sin(peri), math.cos(node), math.sin(node), math.cos(i),
                              math.sin(i))
    p = (co * cn - so * sn * ci, co * sn + so * cn * ci, so * si)
    q = (-so * cn - co * sn * ci, -so * sn + co * cn * ci, co * si)
    return p, q


def asteroid_group(source_class, a, e, i_deg):
    named = {'AMO': 'Amor', 'MCA': 'Mars crossers', 'TJN': 'Trojan'}
    if source_class in named:
        return GROUPS[named[source_class]]
    q, big_q = a * (1 - e), a * (1 + e)
    if a < 1.0 and big_q > 0.983:
        return GROUPS['Aten']
    if a > 1.0 and q < 1.017:
        return GROUPS['Apollo']
    if 1.78 < a < 2.0 and e < 0.18 and 16 < i_deg < 34:
        return GROUPS['Hungaria']
    if 2.25 < a < 2.5 and e > 0.1 and 18 < i_deg < 32:
        return GROUPS['Phocaea']
    if 3.1 < a < 3.27 and e > 0.35:
        return GROUPS['Griqua']
    if 3.27 < a < 3.7 and e < 0.3 and i_deg < 25:
        return GROUPS['Cybele']
    if 3.7 < a < 4.2 and e < 0.3 and i_deg < 20:
        return GROUPS['Hilda']
    return NO_GROUP


def split_jd(jd):
    day = math.floor(jd)
    return int(day), jd - day


def sphere_record(index, byte2, axis, e, p, q, motion, anomaly, size, day, fraction, floats):
    head = struct.pack('>hBB', index, byte2, 0)
    if floats:
        e_raw = FRACT_ONE if e <= 1.0 else fract(e)
        tail = struct.pack('>ff', motion, anomaly)
    else:
        e_raw = fract(e)
        tail = struct.pack('>ii', fixed(motion * 3652500.0 / (2 * math.pi)), fixed(anomaly))
    body = struct.pack('>ii3i3i', fixed(axis), e_raw, *[fract(c) for c in p], *[fract(c) for c in q])
    return head + body + tail + struct.pack('>iid', fixed(size), day, fraction)


def elements_part(m0, axis, i, e, peri, node, n, day, fraction):
    return struct.pack('>7fid', m0, axis, i, e, peri, node, n, day, fraction)


def asteroids(rows, fields):
    f = {name: k for k, name in enumerate(fields)}
    sph, desc, names = bytearray(), bytearray(), bytearray()
    # One object of the source has no mean anomaly: it cannot be placed and is left out.
    rows = [r for r in rows if r[f['ma']] is not None]
    for index, row in enumerate(rows):
        g = lambda key, d=None: number(row[f[key]], d)
        full = row[f['full_name']].strip()
        # "1 Ceres (A801 AA)", "(2022 OU15)": the name is the part between number and designation.
        name = full
        if full[0].isdigit():
            name = full.split(' ', 1)[1]
        if name.endswith(')') and '(' in name and not name.startswith('('):
            name = name[:name.rindex('(')].strip()
        name = name.strip('()')
        a, e, i_deg = g('a'), g('e'), g('i')
        i, node, peri, m0 = i_deg * DEG, g('om') * DEG, g('w') * DEG, g('ma') * DEG
        n = K / a ** 1.5
        day, fraction = split_jd(g('epoch_mjd') + 2400000.5)
        albedo = g('albedo', 0.15) or 0.15
        diameter = g('diameter') or 1329.0 / math.sqrt(albedo) * 10 ** (-g('H') / 5)
        p, q = orbit_vectors(i, node, peri)
        group = asteroid_group(row[f['class']], a, e, i_deg)
        sph += sphere_record(index, group, a, e, p, q, n, m0, diameter, day, fraction, False)
        rec = elements_part(m0, a, i, e, peri, node, n, day, fraction)
        rec += struct.pack('>hfff', index + 1, g('H'), g('G', 0.15), g('diameter', 0.0))
        rec += bytes(86 - len(rec))
        rec += catalogue_text(name, 16) + bytes(12) + catalogue_text(full, 32)
        rec += catalogue_text(f"{row[f['class']]} {SOURCE}", 18)
        assert len(rec) == 164
        desc += rec
        names += catalogue_text(name, 16)
    return sph, desc, names


def comet_kind(designation):
    prefix = designation.split('/')[0]
    if prefix[-1:] in ('P', 'D') and prefix[:-1].isdigit():
        return 0
    if prefix in ('P', 'D'):
        return 1
    return 2


def comets(rows, fields):
    f = {name: k for k, name in enumerate(fields)}
    sph, desc, nidx, ndidx, didx, fcom = (bytearray() for _ in range(6))
    for index, row in enumerate(rows):
        g = lambda key, d=None: number(row[f[key]], d)
        full = row[f['full_name']].strip()
        # "1P/Halley", "C/1995 O1 (Hale-Bopp)", "P/2021 U1 (Wierzchos)".
        if full.endswith(')') and '(' in full:
            designation, name = full[:full.rindex('(')].strip(), full[full.rindex('(') + 1:-1]
        elif '/' in full and full.split('/')[0][:-1].isdigit():
            designation, name = full.split('/', 1)
        else:
            designation, name = full, full
        q_dist, e = g('q'), g('e')
        i, node, peri = g('i') * DEG, g('om') * DEG, g('w') * DEG
        day, fraction = split_jd(g('tp'))
        if e < 1:
            a = q_dist / (1 - e)
            n = K / a ** 1.5
            axis = a
        elif e == 1:
            axis, n = q_dist, K / math.sqrt(2 * q_dist ** 3)
        else:
            axis, n = q_dist, K / (q_dist / (e - 1)) ** 1.5
        p, qv = orbit_vectors(i, node, peri)
        parabola = abs(fract(e) - FRACT_ONE) <= 10 or (e < 1 and axis >= 32768.0)
        if parabola:
            sph += sphere_record(index, comet_kind(full), q_dist, 1.0, p, qv, K / math.sqrt(2 * q_dist ** 3), 0.0,
                                 0.0, day, fraction, True)
        else:
            sph += sphere_record(index, comet_kind(full), axis, e, p, qv, n, 0.0, 0.0, day, fraction, e > 1)
        rec = elements_part(0.0, axis, i, e, peri, node, n, day, fraction)
        rec += catalogue_text(name, 30) + bytes(4) + catalogue_text(full, 40)
        rec += catalogue_text(f"{row[f['class']]} {SOURCE}, orbit {row[f['orbit_id']]}", 83)
        rec += catalogue_text(designation, 16) + bytes(9)
        assert len(rec) == 222
        desc += rec
        nidx += catalogue_text(name, 30)
        ndidx += catalogue_text(full, 50)
        didx += catalogue_text(designation, 16)
        fcom += catalogue_text(name, 30) + struct.pack('>HH', index + 1, index + 1)
    return sph, desc, nidx, ndidx, didx, fcom


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as out:
        out.write(bytes(data))


def main():
    source = sys.argv[1] if len(sys.argv) > 1 else '/usr/share/kstars'
    target = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                                '..', '..', 'data')
    ast = json.load(open(os.path.join(source, 'asteroids.dat')))
    com = json.load(open(os.path.join(source, 'comets.dat')))
    sph, desc, names = asteroids(ast['data'], ast['fields'])
    cat = os.path.join(target, 'CATALOGS')
    write(os.path.join(cat, 'AST_SPH.DAT'), sph)
    write(os.path.join(cat, 'AST_DESC.DAT'), desc)
    write(os.path.join(cat, 'AST_NIDX.DAT'), names)
    sph, desc, nidx, ndidx, didx, fcom = comets(com['data'], com['fields'])
    write(os.path.join(cat, 'COM_SPH.DAT'), sph)
    write(os.path.join(cat, 'COM_DESC.DAT'), desc)
    write(os.path.join(cat, 'COM_NIDX.DAT'), nidx)
    write(os.path.join(cat, 'COMNDIDX.DAT'), ndidx)
    write(os.path.join(cat, 'COM_DIDX.DAT'), didx)
    write(os.path.join(target, 'INDEX', 'FCOMNAM.IDX'), fcom)


if __name__ == '__main__':
    main()
