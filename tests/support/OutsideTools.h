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

#include <vector>

// Runs a program (no shell: the arguments go as they are) with its standard output and error
// collected into output when given. False when it cannot start, exits with another status than 0
// or outlives the time limit (it is then killed).
bool RunTool(const std::vector<std::string>& argv, int timeLimitSeconds, std::string* output = nullptr);

// LibreOffice without a window converts files into outDir: filter is what --convert-to takes
// ("docx", "odt", "txt:Text (encoded):UTF8", "txt:Text (encoded):MS_1250"). Every call starts a
// profile of its own in $TMPDIR (lo-NAME-...), removed afterwards, so that calls never share one.
bool ConvertWithLibreOffice(const std::string& name, const std::vector<std::string>& files, const std::string& filter,
                            const std::string& outDir, int timeLimitSeconds = 240);

// pandoc converts input to output (formats as pandoc names them, "markdown", "docx", "odt").
bool ConvertWithPandoc(const std::string& input, const std::string& from, const std::string& output,
                       const std::string& to, int timeLimitSeconds = 60);
