#!/usr/bin/env python3
"""Tests of scripts/check-layers.py on small trees made here: a clean tree passes, and each kind
of fault fails with the file and line named."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-layers.py")

LAYERS = """\
layer platform
layer foundation
layer document
layer layout
top tests
apart setup platform
strict platform foundation
"""

CLEAN = {
    "platform/rtl/Strings.h": "#pragma once\n",
    "foundation/Utils.h": '#pragma once\n#include "platform/rtl/Strings.h"\n',
    "document/Document.h": '#pragma once\n#include "foundation/Utils.h"\n#include <vector>\n',
    "layout/Lines.cpp": '#include "document/Document.h"\n#include "layout/Lines.h"\n',
    "layout/Lines.h": "#pragma once\n",
    "setup/Setup.cpp": '#include "platform/rtl/Strings.h"\n',
    "tests/layout/LinesTest.cpp": '#include "layout/Lines.h"\n#include "tests/support/Builder.h"\n',
}


class CheckLayersTest(unittest.TestCase):
    def run_check(self, files, layers=LAYERS):
        with tempfile.TemporaryDirectory() as root:
            for rel, text in {**files, "scripts/layers.txt": layers}.items():
                path = os.path.join(root, rel)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w", encoding="utf-8") as f:
                    f.write(text)
            r = subprocess.run([sys.executable, SCRIPT, "--root", root], capture_output=True, text=True)
            return r.returncode, r.stdout + r.stderr

    def test_a_clean_tree_passes(self):
        rc, out = self.run_check(CLEAN)
        self.assertEqual(rc, 0, out)

    def test_upward_includes_fail_naming_file_and_line(self):
        cases = [
            ("document/Document.cpp", '#include <string>\n\n#include "layout/Lines.h"\n', "document/Document.cpp:3:"),
            ("foundation/Utils.cpp", '  #  include "document/Document.h"\n', "foundation/Utils.cpp:1:"),
            ("platform/rtl/Strings.cpp", '#include "foundation/Utils.h"\n', "platform/rtl/Strings.cpp:1:"),
            ("layout/Boxes.cpp", '#include "tests/support/Builder.h"\n', "layout/Boxes.cpp:1:"),
            ("document/Setup.cpp", '#include "setup/Setup.h"\n', "document/Setup.cpp:1:"),
            ("setup/Pages.cpp", '#include "foundation/Utils.h"\n', "setup/Pages.cpp:1:"),
        ]
        for rel, text, where in cases:
            with self.subTest(rel=rel):
                rc, out = self.run_check({**CLEAN, rel: text})
                self.assertEqual(rc, 1, out)
                self.assertIn(where, out)
                self.assertIn("1 upward include", out)

    def test_a_listed_exception_passes_and_a_stale_one_fails(self):
        planted = {**CLEAN, "document/Document.cpp": '#include "layout/Lines.h"\n'}
        listed = LAYERS + "except document/Document.cpp layout/Lines.h: a stand-in, goes with the layout issue\n"
        rc, out = self.run_check(planted, listed)
        self.assertEqual(rc, 0, out)
        rc, out = self.run_check(CLEAN, listed)
        self.assertEqual(rc, 1, out)
        self.assertIn("matches no include", out)

    def test_exceptions_need_a_reason_and_none_sit_in_strict_folders(self):
        planted = {**CLEAN, "foundation/Utils.cpp": '#include "layout/Lines.h"\n'}
        rc, out = self.run_check(planted, LAYERS + "except foundation/Utils.cpp layout/Lines.h: no\n")
        self.assertNotEqual(rc, 0, out)
        self.assertIn("keeps no exceptions", out)
        rc, out = self.run_check(planted, LAYERS + "except document/Document.cpp layout/Lines.h\n")
        self.assertNotEqual(rc, 0, out)


if __name__ == "__main__":
    unittest.main()
