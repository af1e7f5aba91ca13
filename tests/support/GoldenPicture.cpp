/*
 * Compares a drawn bitmap with a stored PNG pixel by pixel and turns the share of differing pixels
 * into a test result. The drawn picture is saved before anything is compared, so that a failed
 * comparison leaves something to look at. A negative share stands for a comparison that could not
 * be made and is reported apart from a picture that differs.
 */
#include "tests/support/GoldenPicture.h"

#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"

double ShareDifferingFrom(TBitmap& image, const std::string& path) {
  cairo_surface_t* golden = cairo_image_surface_create_from_png(path.c_str());
  // Stays -1 unless the file loads and has the image's exact size.
  double result = -1;
  if (cairo_surface_status(golden) == CAIRO_STATUS_SUCCESS && cairo_image_surface_get_width(golden) == image.Width() &&
      cairo_image_surface_get_height(golden) == image.Height()) {
    cairo_surface_flush(golden);
    int64_t differing = 0;
    for (int32_t y = 0; y < image.Height(); ++y) {
      // Cairo's rows hold blue, green, red, alpha; the canvas answers red in the low byte.
      const uint8_t* row = cairo_image_surface_get_data(golden) + y * cairo_image_surface_get_stride(golden);
      for (int32_t x = 0; x < image.Width(); ++x) {
        const TColor a = image.Canvas().GetPixel(x, y);
        // The largest difference of the three colour channels decides; alpha is not compared.
        const int worst = std::max({std::abs(static_cast<int>(a & 0xFF) - row[4 * x + 2]),
                                    std::abs(static_cast<int>((a >> 8) & 0xFF) - row[4 * x + 1]),
                                    std::abs(static_cast<int>((a >> 16) & 0xFF) - row[4 * x])});
        // A difference of 48 still passes: 200 against 248 is equal enough, 200 against 249
        // counts.
        differing += worst > 48;
      }
    }
    result = static_cast<double>(differing) / (static_cast<double>(image.Width()) * image.Height());
  }
  cairo_surface_destroy(golden);
  return result;
}

::testing::AssertionResult MatchesGoldenPicture(TBitmap& image, const std::string& golden, double maxShare) {
  const std::string path = std::string(ZEX_TEST_DATA) + "/" + golden;
  // The folder part is dropped, so goldens of the same file name in different folders write to the
  // same place here.
  const std::string drawn = std::string(ZEX_BINARY_DIR) + "/" + golden.substr(golden.find_last_of('/') + 1);
  if (!image.Canvas().SaveToPngFile(drawn)) return ::testing::AssertionFailure() << "cannot write " << drawn;
  // Being set is what counts, whatever the value.
  if (std::getenv("ZEX_UPDATE_GOLDEN")) {
    if (!image.Canvas().SaveToPngFile(path)) return ::testing::AssertionFailure() << "cannot write " << path;
    return ::testing::AssertionSuccess();
  }
  if (!std::ifstream(path).good())
    return ::testing::AssertionFailure() << "no golden picture " << path << ": look at " << drawn
                                         << " and, when it is right, write it with ZEX_UPDATE_GOLDEN=1";
  const double share = ShareDifferingFrom(image, path);
  if (share < 0) return ::testing::AssertionFailure() << "cannot compare with " << path << " (unreadable or resized)";
  // At a limit of 0.005 a picture of 200x100 may have 100 differing pixels.
  if (share > maxShare)
    return ::testing::AssertionFailure() << share * 100 << "% of the pixels differ from " << path << ": see " << drawn;
  return ::testing::AssertionSuccess();
}
