#!/usr/bin/env python3
"""Fails when a source of a build does not compile with clang.

The test build compiles with gcc, which accepts some code that clang refuses (the fuzz build is
clang's). This runs `clang++ -fsyntax-only` over every entry of the build's
compile_commands.json, several at once, with the entry's own definitions, include folders and
language standard but without its sanitizers, warnings, debug information and optimisation:
only whether clang takes the code is checked. Prints each refused file with clang's errors.

Usage: clang-syntax-check.py COMPILE_COMMANDS [--jobs N] [--compiler CLANG++] [--launcher CCACHE]
                              [--skip FOLDER ...]
With a launcher (ccache) a source that passed once and has not changed since, nor any header it
reads, is not parsed again. --skip leaves out the sources under a folder (the suite leaves out the
tests and benchmarks, which only gcc builds). The last line gives the time taken and the
processor time clang used, the cost of the check on a machine with fewer cores.
Exit status: 0 all compile, 1 some do not, 77 no clang here (a failure under CI=true, where
scripts/install-deps.sh installs it).
"""
import argparse
import concurrent.futures
import json
import os
import resource
import shlex
import shutil
import subprocess
import sys
import time

SKIPPED = 77

# Options that take their value as the next argument and are dropped with it.
DROP_WITH_VALUE = {"-o", "-MF", "-MT", "-MQ"}
# Options dropped alone: output, dependency files, debug information, optimisation, warnings.
DROP = {"-c", "-MD", "-MMD", "-g", "-pipe"}
DROP_PREFIXES = ("-fsanitize", "-fno-sanitize", "-W", "-O", "-g", "-fdiagnostics-color")


def syntax_command(entry, cxx, cc):
    """The clang command that checks one entry's source, or None for a language it does not take."""
    args = entry.get("arguments") or shlex.split(entry["command"])
    source = entry["file"]
    is_c = source.endswith(".c")
    if not (is_c or source.endswith((".cpp", ".cc", ".cxx"))):
        return None
    out = [cc if is_c else cxx]

    def here(path):
        return os.path.normpath(os.path.join(entry["directory"], path))

    skip = False
    for a in args[1:]:
        if skip:
            skip = False
            continue
        if a in DROP_WITH_VALUE:
            skip = True
            continue
        if a in DROP or a.startswith(DROP_PREFIXES) or here(a) == here(source):
            continue
        out.append(a)
    return out + ["-fsyntax-only", "-w", "-fno-color-diagnostics", source]


def find_compiler(name):
    for candidate in (name, name + "-14", name + "-15", name + "-16"):
        path = shutil.which(candidate)
        if path:
            return path
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("compile_commands")
    parser.add_argument("--jobs", type=int, default=len(os.sched_getaffinity(0)))
    parser.add_argument("--compiler", default="clang++")
    parser.add_argument("--launcher", default="", help="a compiler cache to run clang through")
    parser.add_argument("--skip", action="append", default=[], help="a folder whose sources are left out")
    args = parser.parse_args()
    skipped = tuple(os.path.join(os.path.abspath(folder), "") for folder in args.skip)

    cxx = find_compiler(args.compiler)
    cc = find_compiler("clang") if args.compiler == "clang++" else cxx
    if not cxx or not cc:
        print(f"{args.compiler} is missing (scripts/install-deps.sh installs clang)", file=sys.stderr)
        return 1 if os.environ.get("CI") == "true" else SKIPPED
    with open(args.compile_commands, encoding="utf-8") as f:
        entries = json.load(f)
    # One check per source, though a source may be compiled into several targets.
    commands, seen = [], set()
    for entry in entries:
        command = syntax_command(entry, cxx, cc)
        if command and args.launcher:
            command.insert(0, args.launcher)
        source = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
        if command and entry["file"] not in seen and not source.startswith(skipped):
            seen.add(entry["file"])
            commands.append((entry["file"], entry["directory"], command))

    def check(item):
        source, directory, command = item
        r = subprocess.run(command, cwd=directory, capture_output=True, text=True)
        return source, r.returncode, r.stderr

    started = time.monotonic()
    refused = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        for source, rc, errors in pool.map(check, commands):
            if rc != 0:
                refused.append(source)
                print(f"{source}: clang refuses it\n{errors}", flush=True)
    seconds = time.monotonic() - started
    used = resource.getrusage(resource.RUSAGE_CHILDREN)
    print(f"{len(commands) - len(refused)} of {len(commands)} sources compile with {os.path.basename(cxx)} "
          f"({seconds:.0f} s, {args.jobs} at once; {used.ru_utime + used.ru_stime:.0f} s of processor time)")
    return 1 if refused else 0


if __name__ == "__main__":
    sys.exit(main())
