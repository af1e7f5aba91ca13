#!/usr/bin/env python3
"""Writes the sRGB colour profile (IEC 61966-2-1) that PDF/A export names as its output intent.

The profile is an ICC version 2 display profile built from the standard's own numbers: the
primaries and white point adapted to the D50 connection space (Bradford) and the sRGB tone curve
sampled at 1024 points. It is stored zlib-compressed as resources/dat/SRGB2014.bin.

    python3 scripts/make-srgb-profile.py [output]
"""
import os
import struct
import sys
import zlib


def s15f16(v):
    return struct.pack(">i", int(round(v * 65536)))


def xyz(x, y, z):
    return b"XYZ " + b"\0" * 4 + s15f16(x) + s15f16(y) + s15f16(z)


def text_description(s):
    a = s.encode("ascii") + b"\0"
    return (b"desc" + b"\0" * 4 + struct.pack(">I", len(a)) + a + struct.pack(">II", 0, 0) +
            struct.pack(">HB", 0, 0) + b"\0" * 67)


def curve():
    points = []
    for i in range(1024):
        v = i / 1023
        lin = v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4
        points.append(int(round(lin * 65535)))
    return b"curv" + b"\0" * 4 + struct.pack(">I", len(points)) + struct.pack(">%dH" % len(points), *points)


def profile():
    d50 = (0.9642, 1.0, 0.8249)
    trc = curve()
    tags = [
        (b"desc", text_description("sRGB IEC61966-2.1")),
        (b"cprt", b"text" + b"\0" * 4 + b"No copyright, use freely\0"),
        (b"wtpt", xyz(*d50)),
        (b"rXYZ", xyz(0.4360747, 0.2225045, 0.0139322)),
        (b"gXYZ", xyz(0.3850649, 0.7168786, 0.0971045)),
        (b"bXYZ", xyz(0.1430804, 0.0606169, 0.7141733)),
        (b"rTRC", trc),
        (b"gTRC", trc),
        (b"bTRC", trc),
    ]
    table = struct.pack(">I", len(tags))
    data = b""
    offset = 128 + 4 + 12 * len(tags)
    placed = {}
    for sig, body in tags:
        if body in placed:  # the three tone curves share one copy
            at = placed[body]
        else:
            at = offset + len(data)
            placed[body] = at
            data += body
            data += b"\0" * (-len(data) % 4)
        table += sig + struct.pack(">II", at, len(body))
    size = 128 + len(table) + len(data)
    header = (struct.pack(">I", size) + b"\0" * 4 + struct.pack(">I", 0x02100000) + b"mntrRGB XYZ " +
              struct.pack(">6H", 2014, 1, 1, 0, 0, 0) + b"acsp" + b"\0" * 4 + struct.pack(">I", 0) +
              b"\0" * 4 + b"\0" * 4 + b"\0" * 8 + struct.pack(">I", 0) +
              s15f16(d50[0]) + s15f16(d50[1]) + s15f16(d50[2]) + b"\0" * 4 + b"\0" * 16 + b"\0" * 28)
    assert len(header) == 128
    return header + table + data


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "resources", "dat",
                                                             "SRGB2014.bin")
    with open(out, "wb") as f:
        f.write(zlib.compress(profile(), 9))


if __name__ == "__main__":
    main()
