// Outside programs that judge our output (LibreOffice, pandoc, poppler, qpdf, ...). A test whose
// tool is missing skips on a developer's machine and fails on CI, where install-deps puts every
// tool in place.

#pragma once

#include <string>

#include <gtest/gtest.h>

// True when the CI variable is "true".
bool RunningUnderCI();
// True when `name` is a program on the PATH.
bool HaveTool(const char* name);

#define REQUIRE_TOOL(name)                                   \
  do {                                                       \
    if (!HaveTool(name)) {                                   \
      if (RunningUnderCI()) FAIL() << (name) << " is missing"; \
      GTEST_SKIP() << (name) << " is missing";               \
    }                                                        \
  } while (0)
