#!/usr/bin/env python3
"""Finds the files a batched build (ZEX_UNITY) must compile on their own and adds them to
cmake/UnityAlone.cmake: each batch is syntax-checked, and every file a compiler error points at is
taken out of its batch, until every batch compiles. Run it when a batched build fails with a
redefinition or an ambiguity that renaming the clash would not cure better.

Usage: scripts/unity-alone.py [build-folder] (default build/unity-check)."""
import json
import os
import re
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, 'build/unity-check'))
listfile = os.path.join(root, 'cmake/UnityAlone.cmake')
jobs = max(1, (os.cpu_count() or 2) // 2)


def read_list():
    text = open(listfile).read()
    head, tail = text.split('set(ZEX_UNITY_ALONE\n')
    return head, [l.strip() for l in tail.split(')')[0].splitlines() if l.strip()]


def write_list(head, files):
    body = ''.join('  %s\n' % f for f in sorted(set(files)))
    open(listfile, 'w').write(head + 'set(ZEX_UNITY_ALONE\n' + body + ')\n')


def check(entry):
    pre, post = entry['command'].replace('ccache ', '').split(' -o ', 1)
    rest = ' '.join(post.split(' ')[1:])
    r = subprocess.run(pre + ' -fsyntax-only ' + rest, shell=True, cwd=entry['directory'],
                       capture_output=True, text=True)
    return r.returncode, r.stderr


def main():
    subprocess.run(['cmake', '-S', root, '-B', build, '-G', 'Ninja', '-DCMAKE_BUILD_TYPE=Debug', '-DZEX_SANITIZE=ON',
                    '-DZEX_TESTS=ON', '-DZEX_BENCH=ON', '-DZEX_UNITY=ON'], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(['ninja', '-C', build, 'generated/foundation/MessageIds.h', 'zex_resources'], check=True,
                   stdout=subprocess.DEVNULL)
    for round_ in range(1, 10):
        subprocess.run(['cmake', '-S', root, '-B', build], check=True, stdout=subprocess.DEVNULL)
        entries = [e for e in json.load(open(os.path.join(build, 'compile_commands.json')))
                   if '/Unity/unity_' in e['file']]
        with ThreadPoolExecutor(jobs) as ex:
            results = list(ex.map(check, entries))
        found = set()
        for rc, err in results:
            for m in re.finditer(r'^(/[^:\s]+\.cpp):\d+:\d+: error:', err, re.M):
                found.add(os.path.relpath(m.group(1), root))
        failing = sum(1 for rc, _ in results if rc)
        print('round %d: %d of %d batches fail, %d files taken out' % (round_, failing, len(entries), len(found)))
        if not failing:
            return 0
        if not found:
            print('errors lie in headers only (a macro of a system header?); see a failing batch by hand')
            return 1
        head, files = read_list()
        write_list(head, files + sorted(found))
    return 1


if __name__ == '__main__':
    sys.exit(main())
