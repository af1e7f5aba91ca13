#!/usr/bin/env python3
"""Fails on every include that points up the layer order.

Reads the order and the exceptions from scripts/layers.txt, then looks at each
`#include "X/..."` in the source folders: X must not stand above the folder of the
including file. Prints file:line for each upward include that is not an exception.

Usage: check-layers.py [--root DIR] [--layers FILE]
Without arguments it checks the tree this script belongs to.
"""
import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"/]+)/[^"]*"')


def read_layers(path):
    """Returns (order, top, apart, exceptions) from the layer file."""
    order, top, apart, exceptions, strict = [], set(), {}, {}, set()
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            word, _, rest = line.partition(" ")
            rest = rest.strip()
            if word == "layer":
                order.append(rest)
            elif word == "strict":
                strict.update(rest.split())
            elif word == "top":
                top.update(rest.split())
            elif word == "apart":
                name, _, below = rest.partition(" ")
                apart[name] = set(below.split())
            elif word == "except":
                # except FILE INCLUDED-PATH: why
                what, sep, why = rest.partition(":")
                parts = what.split()
                if len(parts) != 2 or not sep or not why.strip():
                    sys.exit(f"{path}:{number}: an exception reads 'except FILE INCLUDE: why'")
                if parts[0].split("/", 1)[0] in strict:
                    sys.exit(f"{path}:{number}: {parts[0]} is in a folder that keeps no exceptions")
                exceptions[(parts[0], parts[1])] = number
            else:
                sys.exit(f"{path}:{number}: unknown word '{word}'")
    return order, top, apart, exceptions


def sources(root, folders):
    for folder in folders:
        top = os.path.join(root, folder)
        for base, dirs, files in os.walk(top):
            dirs.sort()
            for name in sorted(files):
                if name.endswith((".h", ".hpp", ".cpp", ".cc", ".c", ".inc")):
                    yield os.path.join(base, name)


def check(root, layers_path):
    order, top, apart, exceptions = read_layers(layers_path)
    rank = {name: i for i, name in enumerate(order)}
    used = set()
    faults = []
    for path in sources(root, list(order) + sorted(apart)):
        rel = os.path.relpath(path, root).replace(os.sep, "/")
        folder = rel.split("/", 1)[0]
        with open(path, encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                target = m.group(1)
                if target == folder:
                    continue
                if folder in apart:
                    bad = (target in rank or target in top) and target not in apart[folder]
                else:
                    bad = target in apart or target in top or (
                        target in rank and rank[target] > rank[folder])
                if not bad:
                    continue
                included = line.split('"')[1]
                key = (rel, included)
                if key in exceptions:
                    used.add(key)
                    continue
                faults.append(f"{rel}:{number}: {folder}/ includes \"{included}\" from a higher layer")
    stale = [f"{layers_path}:{n}: exception '{k[0]} {k[1]}' matches no include"
             for k, n in sorted(exceptions.items(), key=lambda e: e[1]) if k not in used]
    return faults, stale


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.dirname(here))
    parser.add_argument("--layers", default=None)
    args = parser.parse_args()
    layers = args.layers or os.path.join(args.root, "scripts", "layers.txt")
    faults, stale = check(args.root, layers)
    for line in faults + stale:
        print(line)
    if faults or stale:
        print(f"{len(faults)} upward include(s), {len(stale)} stale exception(s); "
              f"the order and the exceptions are in {os.path.relpath(layers, args.root)}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
