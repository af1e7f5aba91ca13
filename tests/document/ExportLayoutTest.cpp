// The layout an export lays a document out in: the view kind, zoom and position are kept and put
// back, only once however often the switch is asked for.
#include <gtest/gtest.h>

#include "document/Document.h"
#include "tests/support/DocBuilder.h"

TEST(ExportLayout, PagedAndContinuousSwitchesPutTheViewBack) {
  struct TCase {
    uint8_t ViewKind;
    bool Continuous;
    uint8_t During;
  };
  const TCase cases[] = {{1, false, 0}, {2, false, 0}, {0, true, 1}, {2, true, 2}, {0, false, 0}};
  for (const TCase& c : cases) {
    const std::string when = "view " + std::to_string(c.ViewKind) + (c.Continuous ? " continuous" : " paged");
    auto doc = BuildPars({R"("one")", R"("two")"});
    doc->ViewKind = c.ViewKind;
    doc->SetZoom(150);
    doc->ScrollX = 12;
    doc->ScrollY = 345;
    doc->FormatAllPages();

    doc->BeginExportLayout(c.Continuous);
    EXPECT_EQ(doc->ExportLayoutEntered, 1) << when;
    EXPECT_EQ(doc->ViewKind, c.During) << when;
    // A second switch inside the first changes nothing and keeps the first's memory.
    doc->SetZoom(500);
    doc->BeginExportLayout(!c.Continuous);
    EXPECT_EQ(doc->ViewKind, c.During) << when;
    doc->FormatAllPages();
    EXPECT_GT(doc->PageCount(), 0) << when;

    doc->EndExportLayout(true);
    EXPECT_EQ(doc->ExportLayoutEntered, 0) << when;
    EXPECT_EQ(doc->ViewKind, c.ViewKind) << when;
    EXPECT_EQ(doc->Zoom, 150) << when;
    EXPECT_EQ(doc->ScrollX, 12) << when;
    EXPECT_EQ(doc->ScrollY, 345) << when;
    EXPECT_GT(doc->PageCount(), 0) << when << ": laid out again";

    // An end without a beginning leaves the view alone.
    doc->ViewKind = 1;
    doc->EndExportLayout(false);
    EXPECT_EQ(doc->ViewKind, 1) << when;
  }
}
