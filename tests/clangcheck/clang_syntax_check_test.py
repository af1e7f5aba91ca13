#!/usr/bin/env python3
"""Tests of scripts/clang-syntax-check.py on small compilation databases made here: code gcc takes
and clang refuses fails with the file named, code clang takes passes whatever the build's own
warnings, sanitizers and output options."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "clang-syntax-check.py")

# A lambda that captures a structured binding: gcc takes it, clang 14 does not.
REFUSED = """\
#include <utility>
int Sum() {
  static const std::pair<int, int> kItems[] = {{1, 2}, {3, 4}};
  int total = 0;
  for (auto [id, other] : kItems) total += [id] { return id; }();
  return total;
}
"""
# The same with the value captured by name, and a warning clang would give (an unused variable).
TAKEN = """\
#include <utility>
int Sum() {
  static const std::pair<int, int> kItems[] = {{1, 2}, {3, 4}};
  int total = 0, unused;
  for (auto [id, other] : kItems) total += [id = id] { return id; }();
  return total;
}
"""
# What the test build gives each command: its warnings as errors, sanitizers, an object and its
# dependency file.
BUILD_FLAGS = ("-std=c++20 -Wall -Wextra -Werror -fsanitize=address,undefined -fno-sanitize-recover=undefined "
               "-g -O1 -MD -MT x.o -MF x.o.d -o x.o -c")


def have_clang():
    return any(shutil.which(n) for n in ("clang++", "clang++-14", "clang++-15", "clang++-16"))


class ClangSyntaxCheckTest(unittest.TestCase):
    def run_check(self, sources, skip=()):
        with tempfile.TemporaryDirectory() as root:
            entries = []
            for name, text in sources.items():
                path = os.path.join(root, name)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w", encoding="utf-8") as f:
                    f.write(text)
                entries.append({"directory": root, "file": path, "command": f"/usr/bin/c++ {BUILD_FLAGS} {path}"})
            database = os.path.join(root, "compile_commands.json")
            with open(database, "w", encoding="utf-8") as f:
                json.dump(entries, f)
            options = [a for folder in skip for a in ("--skip", os.path.join(root, folder))]
            r = subprocess.run([sys.executable, SCRIPT, database, "--jobs", "2", *options], capture_output=True,
                               text=True)
            return r.returncode, r.stdout + r.stderr

    def setUp(self):
        if not have_clang():
            if os.environ.get("CI") == "true":
                self.fail("clang is missing (scripts/install-deps.sh installs it)")
            self.skipTest("no clang here")

    def test_code_clang_takes_passes(self):
        rc, out = self.run_check({"taken.cpp": TAKEN, "other.cpp": "int Other() { return 1; }\n"})
        self.assertEqual(rc, 0, out)
        self.assertIn("2 of 2 sources compile", out)

    def test_code_clang_refuses_fails_naming_the_file(self):
        rc, out = self.run_check({"taken.cpp": TAKEN, "refused.cpp": REFUSED})
        self.assertEqual(rc, 1, out)
        self.assertIn("refused.cpp: clang refuses it", out)
        self.assertNotIn("taken.cpp: clang refuses it", out)
        self.assertIn("1 of 2 sources compile", out)

    def test_sources_under_a_skipped_folder_are_left_out(self):
        rc, out = self.run_check({"taken.cpp": TAKEN, "tests/refused.cpp": REFUSED, "testsuite/refused.cpp": REFUSED},
                                 skip=("tests",))
        self.assertEqual(rc, 1, out)
        self.assertNotIn("tests/refused.cpp: clang refuses it", out)
        self.assertIn("testsuite/refused.cpp: clang refuses it", out)
        self.assertIn("1 of 2 sources compile", out)


if __name__ == "__main__":
    unittest.main()
