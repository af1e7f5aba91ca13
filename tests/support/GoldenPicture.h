// Pictures compared with golden PNG files under tests/data. The picture drawn is always written to
// the build folder (under its golden's file name) for a look; ZEX_UPDATE_GOLDEN=1 writes it over
// the golden instead of comparing. A missing golden fails with where to look.
#pragma once

#include <gtest/gtest.h>

#include <string>

class TBitmap;

// The share of pixels whose colour differs from the PNG file's by more than a small step in some
// channel; -1 when the file cannot be read or has another size.
double ShareDifferingFrom(TBitmap& image, const std::string& path);

// image against tests/data/<golden> (a path such as "dialogs/font-page-1.png"): at most
// maxShare of the pixels may differ.
::testing::AssertionResult MatchesGoldenPicture(TBitmap& image, const std::string& golden, double maxShare = 0.005);
