#!/usr/bin/env python3
"""Reads the installer's packed resources with Python's own zlib and struct and checks them
against the packer's inputs: every listed file (folders expanded) is one entry, in order, with its
name, its modification time (local days since 30 December 1899), its size and its bytes; the string
table is the source's lines with the build's values put in, CR LF separated.

judge_payload.py FILES STRS LIST STRINGS VERSION_HEADER WEB_HOST PUBLISHER"""
import datetime
import os
import re
import struct
import sys
import zlib


def expected_entries(list_path):
    out = []
    with open(list_path, encoding="utf-8") as f:
        for line in f.read().splitlines():
            if not line:
                continue
            name, path = line.split("\t", 1)
            if not name.endswith("\\"):
                out.append((name, path))
                continue
            files = []
            for folder, _, names in os.walk(path):
                for n in names:
                    if n != "README.md":
                        files.append(os.path.join(folder, n))
            for p in sorted(files):
                out.append((name + os.path.relpath(p, path).replace("/", "\\"), p))
    return out


def local_days(path):
    t = datetime.datetime.fromtimestamp(int(os.stat(path).st_mtime))
    base = datetime.datetime(1899, 12, 30)
    delta = t - base
    return delta.days + delta.seconds / 86400.0


def main():
    files, strs, list_path, strings, header, web, publisher = sys.argv[1:8]
    data = zlib.decompress(open(files, "rb").read())
    entries = []
    at = 0
    while at < len(data):
        n = data[at]
        name = data[at + 1:at + 1 + n].decode("utf-8")
        at += 1 + n
        time, size = struct.unpack_from("<dI", data, at)
        at += 12
        entries.append((name, time, data[at:at + size]))
        at += size
    assert at == len(data), "the container runs past its end"
    expected = expected_entries(list_path)
    names = [e[0] for e in entries]
    assert names == [e[0] for e in expected], f"names differ:\n{names}\n{[e[0] for e in expected]}"
    for (name, time, body), (_, path) in zip(entries, expected):
        assert body == open(path, "rb").read(), f"{name}: bytes differ from {path}"
        assert abs(time - local_days(path)) < 0.5 / 86400, f"{name}: time {time} vs {local_days(path)}"
    for fixed in ("zex", "License.txt", "THIRD-PARTY.md"):
        assert fixed in names, f"{fixed} is not in the payload"
    for prefix in ("Templates\\", "Clip Library\\", "Icons\\"):
        assert any(n.startswith(prefix) for n in names), f"nothing under {prefix}"

    v = int(re.search(r"kProgramVersion = (\d+);", open(header).read()).group(1))
    version = f"{v // 10000000}.{v // 100000 % 100}.{v // 1000 % 100}.{v % 1000}"
    want = []
    for line in open(strings, encoding="utf-8").read().splitlines():
        if not line or line.startswith("#"):
            continue
        if "{web}" in line and not web:
            line = line[:4]
        want.append(line.replace("{version}", version).replace("{web}", web).replace("{publisher}", publisher))
    got = zlib.decompress(open(strs, "rb").read()).decode("utf-8")
    assert got == "".join(l + "\r\n" for l in want), "the string table differs from its source"
    print(f"{len(entries)} entries and {len(want)} strings as packed")


if __name__ == "__main__":
    main()
