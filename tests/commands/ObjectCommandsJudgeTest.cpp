// A document changed by the table and picture commands, saved as RTF and judged by LibreOffice:
// its flat OpenDocument (tests/files/check_fodt.py) shows the same table, merged cells and wrapping.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "commands/Command.h"
#include "commands/ObjectCommands.h"
#include "commands/StandIns.h"
#include "document/Document.h"
#include "files/DocSave.h"
#include "foundation/ConfigMan.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/LibreOfficeBatch.h"
#include "tests/support/OutsideTools.h"

namespace {

namespace fs = std::filesystem;

TEST(ObjectCommandsJudge, LibreOfficeFindsTheTableAndTheWrapping) {
  REQUIRE_TOOL("soffice");
  REQUIRE_TOOL("python3");
  const TGeneralOptions general = GeneralOptions;
  ResetCommandNeighbours();
  std::unique_ptr<TDoc> doc =
      BuildPars({R"("Square "{shape png 40x20}" wrapped")", R"("Behind "{shape png 40x20}" text")", R"("end")"}, true);
  TDoc* d = doc.get();
  PushActiveDocument(d);
  SetInsTableFormHook([](TInsertTableChoice& c) {
    c.Columns = 5;
    c.Rows = 5;
    return true;
  });
  // One picture wrapped square, the other behind the text.
  d->SelectRange(0, 7, 0, 8, 0);
  ExecuteCommand(15082);
  d->DropSelection(0);
  d->SelectedObjects->Clear();
  d->SelectRange(1, 7, 1, 8, 0);
  ExecuteCommand(15084);
  d->DropSelection(0);
  d->SelectedObjects->Clear();
  d->SetCaret(2, 0, 0, -1);
  ExecuteCommand(15900);
  // The table's paragraphs: five rows of five cells and a row end each.
  int32_t first = -1;
  for (int32_t p = 0; p < d->ParCount() && first < 0; ++p)
    if (d->IsTablePar(p)) first = p;
  ASSERT_GE(first, 0);
  // The first two cells of the first row merged, and the first row repeated as a header (which
  // LibreOffice's RTF import drops; the RTF tests check the row's keyword).
  d->SelectRange(first, 0, first + 1, 0, 0);
  ExecuteCommand(16110);
  d->DropSelection(0);
  d->SetCaret(first, 0, 0, -1);
  ExecuteCommand(16190);
  ObjectCommandHost() = TObjectCommandHost{};
  SetInsTableFormHook(nullptr);
  PopActiveDocument();
  GeneralOptions = general;

  const std::string dir = (fs::temp_directory_path() / ("zex-objcmd-" + std::to_string(getpid()))).string();
  fs::remove_all(dir);
  fs::create_directories(dir);
  TMemory out;
  TDocSavingOptions o;
  o.ToMemory = 1;
  o.Target = &out;
  o.Format = dfRtf;
  d->SetRangeToMainPart(o.Range);
  ASSERT_FALSE(d->WriteFile(o));
  std::ofstream(dir + "/objects.rtf", std::ios::binary) << out.AsStringView();
  ASSERT_TRUE(RunLibreOfficeBatch(dir + "/lo-profile",
                                  {{dir + "/objects.rtf", dir + "/objects.fodt", "OpenDocument Text Flat XML", ""}}));
  ASSERT_TRUE(fs::exists(dir + "/objects.fodt"));
  std::vector<std::string> checker = {"python3",
                                      std::string(ZEX_SOURCE_DIR) + "/tests/files/check_fodt.py",
                                      dir + "/objects.fodt",
                                      "table|5|5",
                                      "spanned",
                                      "wrap|parallel",
                                      "wrap|run-through|style:run-through=background"};
  std::string report;
  EXPECT_TRUE(RunTool(checker, 60, &report)) << report;
  fs::remove_all(dir);
}

}  // namespace
