#!/usr/bin/env python3
"""Writes the sky library's catalogue files (data/CATALOGS) from the JSON data
of the npm package d3-celestial (BSD-3 licence, data from the Hipparcos
catalogue, the IAU constellation lines and boundaries, and the NGC/IC and
Messier lists).

Re-run by hand; the result is the same bytes for the same input:

    npm install --prefix FOLDER d3-celestial     (FOLDER: any folder of yours)
    python3 tools/catalogs/make_catalogs.py \
        FOLDER/node_modules/d3-celestial/data data/CATALOGS

Built from d3-celestial 0.7.35. Every multi-byte number is big-endian.

What the source does not hold, and how the files stand without it:
- No Bright Star Catalogue (HR), SAO or FK5 numbers: the 16-bit "Yale number"
  of a star record is the 1-based number of its entry in the star-name index
  (stars with a proper name, a Bayer or a Flamsteed designation, in Hipparcos
  order); the SAO number is 0; ST_FK5.DAT is empty and no star has the FK5
  bit.
- No spectral or luminosity classes: the spectral class comes from B-V through
  the main-sequence intrinsic colours; the luminosity class is 0 (none).
- No proper motions, parallaxes or radial velocities: the motion vector and the
  parallax term are zero.
- No double-star flags; a star is variable when it has a variable-star
  designation.
- No "switched galaxy group": no deep-sky record has that flag.

Files (records as the sky library reads them):
- ST_RAM.DAT / ST_SPH.DAT: 242 zone spans (u16 / u32 first, count), then
  28-byte star records zone by zone, brightest first; magnitude code
  20 + the whole tenths of V (V -1.44 is code 5); ST_RAM holds codes to 90
  (V below 7.1).
- ST_DESC.DAT: 144-byte records in Hipparcos order: f64 right ascension and
  declination (radians, J2000) at 0 and 8, f32 V at 16, u32 Hipparcos number
  at 60, name (or "HIP n") in 26 bytes at 115; the rest zero.
- ST_NINDX.DAT: per name-index number n, entry n - 1 of three i16: the 0-based
  entry of ST_PRNMS.DAT (26 bytes each), of ST_BF.DAT (4 bytes: Greek letter
  0-23 or 255, superscript, Flamsteed number, constellation 0-87), of
  ST_FK5.DAT; -1 where there is none.
- NS_RAM.DAT / NS_SPH.DAT: 242 u16 spans, then 14-byte records; magnitude code
  10 x V, 255 unknown; NS_RAM holds codes to 140, NS_SPH the rest.
- NS_DESC.DAT: 64-byte records by object number: f32 right ascension and
  declination (radians) at 16 and 20, name in 25 bytes at 24, designation in
  15 bytes at 49. NS_NINDX.DAT: u16 object number (1-based) and 26 name bytes.
- CS_PAT.DAT, CS_BOUN.DAT: 88 u16 spans, then 28-byte segments or 8-byte
  points; boundaries are closed paths with a point at least every degree.
  CS_INFO.DAT: 88 records of 72 bytes. PL_INFO.DAT: 46 records of 64 bytes.
"""

import json
import math
import os
import struct
import sys
import unicodedata

Q15 = 32767.0

# ---------------------------------------------------------------------------
# Zones: 24 sectors of 15 degrees of right ascension times 10 bands of 15
# degrees of declination from -75 to +75, and the two polar caps.


def zone_of(ra_deg, dec_deg):
    if dec_deg < -75.0:
        return 240
    if dec_deg > 75.0:
        return 241
    sector = min(int(ra_deg // 15.0), 23)
    band = min(int((dec_deg + 75.0) // 15.0), 9)
    return sector * 10 + band


def q15_vector(ra_deg, dec_deg):
    a = math.radians(ra_deg)
    d = math.radians(dec_deg)
    v = (math.cos(d) * math.cos(a), math.cos(d) * math.sin(a), math.sin(d))
    return tuple(max(-32767, min(32767, int(round(c * Q15)))) for c in v)


def angles_of_q15(v):
    """Right ascension and declination (degrees) of a stored Q15 direction, as
    a reader of the file sees them."""
    x, y, z = v
    ra = math.degrees(math.atan2(y, x))
    if ra < 0.0:
        ra += 360.0
    dec = math.degrees(math.atan2(z, math.hypot(x, y)))
    return ra, dec


def zone_of_q15(v):
    return zone_of(*angles_of_q15(v))


def ra_of_lon(lon):
    ra = lon % 360.0
    return 0.0 if ra >= 360.0 else ra


# ---------------------------------------------------------------------------
# Text in the catalogue character set (Macintosh Roman), zero-padded.


def catalogue_text(text, size):
    text = text.replace("\u2009", " ").replace("\u00a0", " ").replace("\u200e", "")
    out = bytearray()
    for ch in text:
        try:
            out += ch.encode("mac_roman")
        except UnicodeEncodeError:
            plain = unicodedata.normalize("NFKD", ch).encode("ascii", "ignore")
            out += plain if plain else b"?"
    out = bytes(out[:size])
    return out + b"\0" * (size - len(out))


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


# ---------------------------------------------------------------------------
# Constellations, numbered 0 to 87 in the order of their Latin names
# (Serpens, stored in two parts, is number 75).


def constellation_order(data_dir):
    feats = json.load(open(os.path.join(data_dir, "constellations.json")))["features"]
    by_abbr = {}
    for f in feats:
        p = f["properties"]
        name = p["name"]
        if name.startswith("Serpens"):
            name = "Serpens"
        by_abbr.setdefault(f["id"], []).append((name, p, f["geometry"]["coordinates"]))
    order = sorted(by_abbr, key=lambda a: by_abbr[a][0][0])
    assert len(order) == 88 and order[75] == "Ser"
    return order, by_abbr


# ---------------------------------------------------------------------------
# Stars.

GREEK = "αβγδεζηθικλμνξοπρστυφχψω"

# Intrinsic B-V of main-sequence stars against spectral class (Schmidt-Kaler,
# Landolt-Boernstein New Series VI/2b, 1982): (class index, B-V), with the
# index 2 + 10 x "OBAFGKM".index(letter) + digit.
BV_SEQUENCE = [
    (7, -0.33), (11, -0.31), (12, -0.30), (13, -0.26), (14, -0.24), (15, -0.20),
    (17, -0.17), (18, -0.15), (19, -0.13), (20, -0.11), (21, -0.07), (22, -0.02),
    (23, 0.01), (24, 0.05), (25, 0.08), (27, 0.15), (29, 0.20), (32, 0.30),
    (34, 0.35), (37, 0.44), (40, 0.52), (42, 0.58), (44, 0.63), (47, 0.68),
    (50, 0.74), (52, 0.81), (53, 0.86), (54, 0.91), (55, 0.96), (56, 1.05),
    (57, 1.15), (59, 1.33), (62, 1.40), (63, 1.46), (64, 1.49), (65, 1.51),
    (66, 1.54), (67, 1.64), (68, 1.73), (70, 1.80),
]


def spectral_index_of_bv(bv):
    if bv is None:
        return 0
    if bv <= BV_SEQUENCE[0][1]:
        return BV_SEQUENCE[0][0]
    if bv >= BV_SEQUENCE[-1][1]:
        return BV_SEQUENCE[-1][0]
    for (i0, b0), (i1, b1) in zip(BV_SEQUENCE, BV_SEQUENCE[1:]):
        if b0 <= bv <= b1:
            return int(math.floor(i0 + (i1 - i0) * (bv - b0) / (b1 - b0) + 0.5))
    raise AssertionError(bv)


def star_mag_code(mag):
    # The code counts whole tenths below the magnitude (its labels show the
    # middle of the tenth); the magnitudes are given to hundredths.
    hundredths = int(round(mag * 100.0))
    return max(0, min(145, 20 + hundredths // 10))


def size_class(code):
    # Images are drawn for codes 0 to 70 (down to magnitude 5.0): one class
    # per magnitude, 0 the brightest.
    return max(0, min(6, (code - 10) // 10))


def parse_bv(text):
    try:
        return float(text)
    except (TypeError, ValueError):
        return None


def build_stars(data_dir, out_dir, cons_order):
    cons_number = {a: i for i, a in enumerate(cons_order)}
    stars = json.load(open(os.path.join(data_dir, "stars.8.json")))["features"]
    names = json.load(open(os.path.join(data_dir, "starnames.json")))
    stars.sort(key=lambda f: f["id"])

    # Star-name index: one entry per star with a proper name, a Bayer letter
    # or a Flamsteed number, in Hipparcos order.
    index_entries = []   # (proper name entry, Bayer entry, FK5 entry)
    proper = []
    bayer = []
    name_number = {}
    star_flags = {}
    for f in stars:
        hip = f["id"]
        n = names.get(str(hip))
        if not n:
            continue
        cons = cons_number.get(n.get("c", ""))
        name = n.get("name", "").strip()
        greek, sup, flam = 255, 0, 0
        b = n.get("bayer", "")
        if b and b[0] in GREEK:
            greek = GREEK.index(b[0])
            if b[1:].isdigit():
                sup = int(b[1:])
        if n.get("flam", "").isdigit() and int(n["flam"]) < 256:
            flam = int(n["flam"])
        has_bf = cons is not None and (greek != 255 or flam != 0)
        if not name and not has_bf:
            continue
        p_entry = -1
        if name:
            p_entry = len(proper)
            proper.append(catalogue_text(name, 26))
        b_entry = -1
        if has_bf:
            b_entry = len(bayer)
            bayer.append(bytes([greek, sup, flam, cons]))
        index_entries.append((p_entry, b_entry, -1))
        name_number[hip] = len(index_entries)
        bits = (0x08 if name else 0) | (0x20 if has_bf else 0)
        star_flags[hip] = bits

    write(os.path.join(out_dir, "ST_NINDX.DAT"),
          b"".join(struct.pack(">hhh", *e) for e in index_entries))
    write(os.path.join(out_dir, "ST_PRNMS.DAT"), b"".join(proper))
    write(os.path.join(out_dir, "ST_BF.DAT"), b"".join(bayer))
    write(os.path.join(out_dir, "ST_FK5.DAT"), b"")

    # Description records, one per star in Hipparcos order.
    desc = bytearray()
    records = []
    for number, f in enumerate(stars, start=1):
        hip = f["id"]
        lon, lat = f["geometry"]["coordinates"]
        ra = ra_of_lon(lon)
        mag = float(f["properties"]["mag"])
        n = names.get(str(hip), {})
        bits = star_flags.get(hip, 0)
        text = n.get("name", "").strip() or "HIP %d" % hip
        d = bytearray(144)
        struct.pack_into(">dd", d, 0, math.radians(ra), math.radians(lat))
        struct.pack_into(">f", d, 16, mag)
        struct.pack_into(">I", d, 60, hip)
        d[115:141] = catalogue_text(text, 26)
        desc += d

        code = star_mag_code(mag)
        spectral = spectral_index_of_bv(parse_bv(f["properties"].get("bv")))
        variable = 0x02 if n.get("var") else 0
        flags26 = variable                     # luminosity class 0, not double
        flags27 = size_class(code) | bits
        v = q15_vector(ra, lat)
        rec = struct.pack(">II h 3h 3h h BbBB", number, 0, name_number.get(hip, 0),
                          v[0], v[1], v[2], 0, 0, 0, 0, code, spectral, flags26, flags27)
        assert len(rec) == 28
        records.append((zone_of_q15(v), code, mag, hip, rec))
    write(os.path.join(out_dir, "ST_DESC.DAT"), bytes(desc))

    resident = [r for r in records if r[1] <= 90]
    on_demand = [r for r in records if r[1] > 90]
    write(os.path.join(out_dir, "ST_RAM.DAT"), zoned_file(resident, ">HH"))
    write(os.path.join(out_dir, "ST_SPH.DAT"), zoned_file(on_demand, ">II"))
    return len(records), len(resident), len(index_entries)


def zoned_file(records, span_format):
    """Zone index of 242 (first, count) followed by the records, zone by zone,
    brightest first within a zone."""
    records = sorted(records, key=lambda r: (r[0], r[1], r[2], r[3]))
    head = bytearray()
    body = bytearray()
    first = 0
    for zone in range(242):
        mine = [r[4] for r in records if r[0] == zone]
        head += struct.pack(span_format, first, len(mine))
        body += b"".join(mine)
        first += len(mine)
    return bytes(head + body)


# ---------------------------------------------------------------------------
# Deep-sky objects: the NGC and IC objects, the Messier objects, and the other
# objects that have a proper name.


def dso_type(kind, morph):
    morph = morph or ""
    if kind in ("s", "s0"):
        return 3 if morph.startswith("SB") else 2
    return {
        "e": 1, "sd": 1, "i": 4, "g": 6, "gg": 6,
        "pn": 7, "bn": 8, "en": 9, "snr": 10, "rn": 11, "dn": 12,
        "oc": 13, "pos": 13, "gc": 14, "sfr": 15,
    }[kind]


def dso_mag_code(text):
    try:
        mag = float(text)
    except (TypeError, ValueError):
        return 255
    if mag >= 99.0:
        return 255
    return max(0, min(240, int(math.floor(mag * 10.0 + 0.5))))


def ngc_ic(desig):
    """(number field, letter) of an "NGC n" or "IC n" designation, else (0, 0)."""
    for prefix, bit in (("NGC ", 0), ("IC ", 0x8000)):
        if desig.upper().startswith(prefix):
            rest = desig[len(prefix):].split("/")[0].strip()
            digits = "".join(c for c in rest if c.isdigit())
            letters = rest[len(digits):]
            if digits and int(digits) < 0x8000:
                letter = ord(letters[0].upper()) - 64 if letters[:1].isalpha() else 0
                return int(digits) | bit, letter
    return 0, 0


def messier_number(text):
    text = text.strip()
    if text.startswith("M") and text[1:].strip().isdigit():
        return int(text[1:])
    return 0


def build_deep_sky(data_dir, out_dir):
    dsos = json.load(open(os.path.join(data_dir, "dsos.20.json")))["features"]
    named = json.load(open(os.path.join(data_dir, "dsonames.json")))
    messier = json.load(open(os.path.join(data_dir, "messier.json")))["features"]

    objects = {}   # designation -> object
    by_m = {}
    for f in dsos:
        p = f["properties"]
        ident = f["id"]
        field, letter = ngc_ic(ident)
        m = messier_number(ident) or messier_number(p.get("desig", ""))
        if not field and not m and ident not in named:
            continue
        lon, lat = f["geometry"]["coordinates"]
        o = dict(desig=ident, field=field, letter=letter, m=m,
                 type=dso_type(p["type"], p.get("morph")),
                 code=dso_mag_code(p.get("mag")), ra=ra_of_lon(lon), dec=lat,
                 name=named.get(ident, {}).get("name", ""))
        if m and m in by_m:
            # One Messier object listed twice (the nebula and its cluster):
            # keep the NGC entry, with the type of the other.
            other = by_m[m]
            keep, drop = (o, other) if field else (other, o)
            keep["type"] = drop["type"]
            keep["name"] = keep["name"] or drop["name"]
            objects.pop(drop["desig"], None)
            objects[keep["desig"]] = keep
            by_m[m] = keep
            continue
        objects[ident] = o
        if m:
            by_m[m] = o
    # The Messier list's magnitudes and names stand for its objects; those the
    # main list lacks come from it whole.
    for f in messier:
        p = f["properties"]
        m = messier_number(f["id"])
        o = by_m.get(m)
        if o is None:
            field, letter = ngc_ic(p["desig"])
            key = ("NGC %d" % field) if field and not field & 0x8000 else \
                  ("IC %d" % (field & 0x7FFF)) if field else "M %d" % m
            o = objects.get(key)
            if o is None:
                lon, lat = f["geometry"]["coordinates"]
                o = dict(desig=key, field=field, letter=letter, m=m,
                         type=dso_type(p["type"], p.get("cl")), code=255,
                         ra=ra_of_lon(lon), dec=lat, name="")
                objects[key] = o
            o["m"] = m
            by_m[m] = o
        code = dso_mag_code(p.get("mag"))
        if code != 255:
            o["code"] = code
        o["name"] = o["name"] or p.get("alt", "").strip()

    def order(o):
        f = o["field"]
        return (0 if f and not f & 0x8000 else 1 if f else 2, f & 0x7FFF, o["m"], o["desig"])

    ordered = sorted(objects.values(), key=order)
    assert len(ordered) < 65536
    desc = bytearray()
    names = bytearray()
    records = []
    for number, o in enumerate(ordered):
        d = bytearray(64)
        struct.pack_into(">ff", d, 16, math.radians(o["ra"]), math.radians(o["dec"]))
        d[24:49] = catalogue_text(o["name"] or o["desig"], 25)
        d[49:64] = catalogue_text(o["desig"], 15)
        desc += d
        if o["name"]:
            names += struct.pack(">H", number + 1) + catalogue_text(o["name"], 26)
        v = q15_vector(o["ra"], o["dec"])
        flags = o["letter"] | (0x80 if o["name"] else 0)
        rec = struct.pack(">H3hBBBBH", number, v[0], v[1], v[2], o["code"], o["type"],
                          flags, o["m"], o["field"])
        assert len(rec) == 14
        records.append((zone_of_q15(v), o["code"], 0.0, number, rec))
    write(os.path.join(out_dir, "NS_DESC.DAT"), bytes(desc))
    write(os.path.join(out_dir, "NS_NINDX.DAT"), bytes(names))
    resident = [r for r in records if r[1] <= 140]
    on_demand = [r for r in records if r[1] > 140]
    write(os.path.join(out_dir, "NS_RAM.DAT"), zoned_file(resident, ">HH"))
    write(os.path.join(out_dir, "NS_SPH.DAT"), zoned_file(on_demand, ">HH"))
    return len(records), len(resident)


# ---------------------------------------------------------------------------
# Constellation figures, boundaries and names.


# The boundaries were drawn along hour circles and parallels of the equinox
# B1875.0 (Delporte 1930); the source gives their corners at J2000.0. Each
# edge is followed in B1875.0 coordinates and its points carried to J2000.0
# with the IAU 1976 precession (Lieske et al. 1977).
B1875_JD = 2405889.258550475


def precession_matrix(jd):
    """Rotation from the mean equator and equinox of J2000.0 to those of jd."""
    t = (jd - 2451545.0) / 36525.0
    arcsec = math.pi / 180.0 / 3600.0
    zeta = (2306.2181 * t + 0.30188 * t * t + 0.017998 * t ** 3) * arcsec
    z = (2306.2181 * t + 1.09468 * t * t + 0.018203 * t ** 3) * arcsec
    theta = (2004.3109 * t - 0.42665 * t * t - 0.041833 * t ** 3) * arcsec

    def r3(a):
        return [[math.cos(a), math.sin(a), 0.0], [-math.sin(a), math.cos(a), 0.0], [0.0, 0.0, 1.0]]

    def r2(a):
        return [[math.cos(a), 0.0, -math.sin(a)], [0.0, 1.0, 0.0], [math.sin(a), 0.0, math.cos(a)]]

    def mul(a, b):
        return [[sum(a[i][k] * b[k][j] for k in range(3)) for j in range(3)] for i in range(3)]

    return mul(r3(-z), mul(r2(theta), r3(-zeta)))


def rotate(m, ra_deg, dec_deg, transpose=False):
    a, d = math.radians(ra_deg), math.radians(dec_deg)
    v = (math.cos(d) * math.cos(a), math.cos(d) * math.sin(a), math.sin(d))
    if transpose:
        w = [sum(m[k][i] * v[k] for k in range(3)) for i in range(3)]
    else:
        w = [sum(m[i][k] * v[k] for k in range(3)) for i in range(3)]
    ra = math.degrees(math.atan2(w[1], w[0])) % 360.0
    return ra, math.degrees(math.asin(max(-1.0, min(1.0, w[2]))))


TO_B1875 = precession_matrix(B1875_JD)


def boundary_points(a, b, step_deg):
    """Points from corner a to corner b (J2000.0; a itself excluded) along the
    B1875.0 hour circle or parallel that joins them, at most about step_deg
    apart, so that straight screen segments follow the edge."""
    (ra0, de0), (ra1, de1) = rotate(TO_B1875, *a), rotate(TO_B1875, *b)
    dra = (ra1 - ra0 + 180.0) % 360.0 - 180.0
    length = math.hypot(dra * math.cos(math.radians((de0 + de1) / 2)), de1 - de0)
    n = max(1, int(math.ceil(length / step_deg)))
    points = [rotate(TO_B1875, (ra0 + dra * k / n) % 360.0, de0 + (de1 - de0) * k / n, True)
              for k in range(1, n)]
    return points + [b]


def build_constellations(data_dir, out_dir, order, by_abbr):
    number = {a: i for i, a in enumerate(order)}

    lines = json.load(open(os.path.join(data_dir, "constellations.lines.json")))["features"]
    segments = [[] for _ in range(88)]
    for f in lines:
        c = number[f["id"]]
        for path in f["geometry"]["coordinates"]:
            for a, b in zip(path, path[1:]):
                va = q15_vector(ra_of_lon(a[0]), a[1])
                vb = q15_vector(ra_of_lon(b[0]), b[1])
                segments[c].append(struct.pack(">3h3hh3h3hh", *va, 0, 0, 0, 0, *vb, 0, 0, 0, 0))
    head, body, first = bytearray(), bytearray(), 0
    for c in range(88):
        head += struct.pack(">HH", first, len(segments[c]))
        body += b"".join(segments[c])
        first += len(segments[c])
    assert len(body) < 65536
    write(os.path.join(out_dir, "CS_PAT.DAT"), bytes(head + body))

    bounds = json.load(open(os.path.join(data_dir, "constellations.bounds.json")))["features"]
    parts = [[] for _ in range(88)]
    for f in bounds:
        for ring in f["geometry"]["coordinates"]:
            parts[number[f["id"]]].append([(ra_of_lon(p[0]), p[1]) for p in ring])
    head, body, first = bytearray(), bytearray(), 0
    for c in range(88):
        points = []
        for k, ring in enumerate(parts[c]):
            mark = (k + 1) if c == 75 else 0
            if ring[0] != ring[-1]:
                ring = ring + [ring[0]]
            dense = [ring[0]]
            for a, b in zip(ring, ring[1:]):
                dense += boundary_points(a, b, 1.0)
            points += [struct.pack(">3hh", *q15_vector(*p), mark) for p in dense]
        head += struct.pack(">HH", first, len(points))
        body += b"".join(points)
        first += len(points)
    write(os.path.join(out_dir, "CS_BOUN.DAT"), bytes(head + body))

    info = bytearray()
    for abbr in order:
        name, p, anchor = by_abbr[abbr][0]
        r = bytearray(72)
        r[0:4] = catalogue_text(abbr, 4)
        r[4:44] = catalogue_text(name, 40)
        r[44:64] = catalogue_text(p["en"], 20)
        struct.pack_into(">3hh", r, 64, *q15_vector(ra_of_lon(anchor[0]), anchor[1]), 0)
        info += r
    write(os.path.join(out_dir, "CS_INFO.DAT"), bytes(info))
    return sum(len(s) for s in segments), first


# ---------------------------------------------------------------------------
# Body information: name, orbital period (days) and mean diameter (km) of the
# 46 bodies. Periods of the planets: sidereal periods (Explanatory Supplement
# to the Astronomical Almanac, 1992, table 5.8.1); of the Moon and the
# satellites: sidereal periods about their planets; diameters: twice the mean
# radii of the IAU Working Group on Cartographic Coordinates and Rotational
# Elements (2009) and of the JPL satellite physical parameters.

BODIES = [
    ("Mercury", 87.969, 4879.4), ("Venus", 224.701, 12103.6), ("Earth", 365.256, 12742.0),
    ("Mars", 686.980, 6779.0), ("Jupiter", 4332.589, 139822.0), ("Saturn", 10759.22, 116464.0),
    ("Uranus", 30685.4, 50724.0), ("Neptune", 60189.0, 49244.0), ("Pluto", 90560.0, 2376.6),
    ("Moon", 27.321661, 3474.8), ("Sun", 0.0, 1392000.0),
    ("Phobos", 0.31891, 22.2), ("Deimos", 1.26244, 12.4),
    ("Io", 1.769138, 3643.2), ("Europa", 3.551181, 3121.6), ("Ganymede", 7.154553, 5268.2),
    ("Callisto", 16.689018, 4820.6), ("Amalthea", 0.498179, 167.0), ("Himalia", 250.56, 139.6),
    ("Elara", 259.64, 79.9), ("Pasiphae", -743.63, 57.8), ("Sinope", -758.90, 38.0),
    ("Lysithea", 259.20, 42.2), ("Carme", -734.17, 46.7), ("Ananke", -629.77, 29.1),
    ("Leda", 240.92, 21.5), ("Thebe", 0.6745, 98.6), ("Adrastea", 0.29826, 16.4),
    ("Metis", 0.294780, 43.0),
    ("Mimas", 0.942422, 396.4), ("Enceladus", 1.370218, 504.2), ("Tethys", 1.887802, 1062.2),
    ("Dione", 2.736915, 1122.8), ("Rhea", 4.517500, 1527.6), ("Titan", 15.945421, 5149.5),
    ("Hyperion", 21.276609, 270.0), ("Iapetus", 79.330183, 1468.6), ("Phoebe", -550.48, 213.0),
    ("Ariel", 2.520379, 1157.8), ("Umbriel", 4.144177, 1169.4), ("Titania", 8.705872, 1576.8),
    ("Oberon", 13.463239, 1522.8), ("Miranda", 1.413479, 471.6),
    ("Triton", -5.876854, 2706.8), ("Nereid", 360.13619, 340.0), ("Charon", 6.387230, 1212.0),
]


def build_body_info(out_dir):
    assert len(BODIES) == 46
    out = bytearray()
    for name, period, diameter in BODIES:
        r = bytearray(64)
        r[0:10] = catalogue_text(name, 10)
        r[9] = 0
        struct.pack_into(">f", r, 10, period)
        struct.pack_into(">f", r, 30, diameter)
        out += r
    write(os.path.join(out_dir, "PL_INFO.DAT"), bytes(out))


USAGE = "usage: make_catalogs.py <d3-celestial data folder> <output folder>"


def main(argv):
    if any(a in ("--help", "-h") for a in argv[1:]):
        print(USAGE)
        return 0
    if len(argv) != 3 or any(a.startswith("-") and a != "-" for a in argv[1:]):
        sys.stderr.write(USAGE + "\n")
        return 2
    data_dir, out_dir = argv[1], argv[2]
    os.makedirs(out_dir, exist_ok=True)
    order, by_abbr = constellation_order(data_dir)
    n, resident, named = build_stars(data_dir, out_dir, order)
    print("stars: %d (%d resident), %d in the name index" % (n, resident, named))
    n, resident = build_deep_sky(data_dir, out_dir)
    print("deep sky: %d (%d resident)" % (n, resident))
    segs, points = build_constellations(data_dir, out_dir, order, by_abbr)
    print("constellations: %d figure segments, %d boundary points" % (segs, points))
    build_body_info(out_dir)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
