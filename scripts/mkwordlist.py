#!/usr/bin/python3
"""Writes a built-in word list: the words of a text file (one a line, in the order given) front-coded
and compressed into one zlib stream, the form the program's word-list loader reads.

usage: mkwordlist.py WORDS.txt resources/txt/NAME.z

Front coding: a line that shares its first p bytes (2..18) with the previous line starts with the
byte 13 + p followed by the rest; words must not hold bytes 14..31 or LF.
"""
import sys
import zlib


def front_code(words):
    out = bytearray()
    prev = b""
    for w in words:
        if any(14 <= b <= 31 or b == 10 for b in w):
            raise SystemExit("word holds a reserved byte: %r" % w)
        p = 0
        while p < min(len(prev), len(w), 18) and prev[p] == w[p]:
            p += 1
        if p >= 2:
            out.append(13 + p)
            out += w[p:]
        else:
            out += w
        out.append(10)
        prev = w
    return bytes(out)


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    with open(sys.argv[1], "rb") as f:
        words = [l.rstrip(b"\r\n") for l in f if l.strip()]
    with open(sys.argv[2], "wb") as f:
        f.write(zlib.compress(front_code(words), 9))


if __name__ == "__main__":
    main()
