// A document formatted through the font, paragraph and style commands, saved as RTF and judged by
// LibreOffice: its flat OpenDocument (tests/files/check_fodt.py) shows the same formatting.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "document/Lists.h"
#include "files/DocSave.h"
#include "foundation/Dialogs.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/UiConsts.h"
#include "tests/commands/FormatCommandsSupport.h"
#include "tests/support/LibreOfficeBatch.h"
#include "tests/support/OutsideTools.h"

namespace {

namespace fs = std::filesystem;

// Each paragraph is one claim: its text names the formatting it gets, the commands below give it,
// and the checker looks the paragraph up by that text in what LibreOffice made of the saved RTF. A
// command, its paragraph and its checker entry have to be changed together.
TEST_F(FormatCommands, LibreOfficeFindsTheFormattingTheCommandsGave) {
  REQUIRE_TOOL("soffice");
  REQUIRE_TOOL("python3");
  TDoc* d = Target({R"("Boldword here")", R"("Italicword here")", R"("Singleline here")", R"("Doubleline here")",
                    R"("Dottedline here")", R"("Dashline here")", R"("Waveline here")", R"("Centred para")",
                    R"("Right para")", R"("Justified para")", R"("Spaced para")", R"("Bullet item")",
                    R"("Number item")", R"("Styled para")"});
  TAutoList bullets, numbers;
  bullets.SingleLevel = numbers.SingleLevel = 1;
  bullets.Levels[0].NumberStyle = 23;
  bullets.Levels[0].NumberText = u"\x2022";
  // The length is given because the text starts with a zero character; read as a plain C string it
  // would come out empty.
  numbers.Levels[0].NumberText = WideString(u"\x00.", 2);
  // The gallery holds the addresses of these two locals, so it is cleared again below, before they
  // go out of scope.
  ListGalleryLists() = {&numbers, &bullets};
  // Selects the first word of a paragraph (or the paragraph's first character for the
  // paragraph commands) and runs the command.
  auto run = [&](int32_t par, TCommandId id) {
    const std::string text = Text(d, par);
    // For "Boldword here" the dump has its quote at 0 and the space at 9, so word is 8 and the
    // range 0 to 8 covers the eight letters. Without a space find gives npos, which ends up as -2,
    // and one character is selected.
    const int32_t word = static_cast<int32_t>(text.find(' ')) - 1;  // the dump's leading quote
    d->SelectRange(par, 0, par, word > 0 ? word : 1, 0);
    ExecuteCommand(id);
  };
  run(0, 12120);
  run(1, 12140);
  run(2, 12160);
  run(3, 12162);
  run(4, 12163);
  run(5, 12164);
  run(6, 12166);
  run(7, 9081);
  run(8, 9082);
  run(9, 9083);
  run(10, 9246);
  run(11, 9320);
  run(12, 9321);
  // A new style from a centred, indented paragraph.
  run(13, 9081);
  run(13, 9100);
  // Answers Yes to a message box, if the style command opens one, so that the run cannot stop at a
  // question.
  SetMessageDlgHook([](const std::string&, uint8_t, uint16_t) { return static_cast<int>(mrYes); });
  WideString name = u"Boxed";
  ExecuteCommandWithParam(209050, &name);
  SetMessageDlgHook(nullptr);
  ListGalleryLists().clear();

  const std::string dir = (fs::temp_directory_path() / ("zex-fmtcmd-" + std::to_string(getpid()))).string();
  fs::remove_all(dir);
  fs::create_directories(dir);
  TMemory out;
  TDocSavingOptions o;
  o.ToMemory = 1;
  o.Target = &out;
  o.Format = dfRtf;
  d->SetRangeToMainPart(o.Range);
  ASSERT_FALSE(d->WriteFile(o));
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // LibreOffice opens it.
  std::ofstream(dir + "/formatted.rtf", std::ios::binary) << out.AsStringView();
  ASSERT_TRUE(RunLibreOfficeBatch(dir + "/lo-profile",
                                  {{dir + "/formatted.rtf", dir + "/formatted.fodt", "OpenDocument Text Flat XML", ""}}));
  ASSERT_TRUE(fs::exists(dir + "/formatted.fodt"));
  // Each entry gives a kind, the text to find and what is expected of it, parted by bars. The
  // styled paragraph has two entries: one wants the style name Boxed, the other the centring and
  // the left margin of 360 twips.
  std::vector<std::string> checker = {"python3", std::string(ZEX_SOURCE_DIR) + "/tests/files/check_fodt.py",
                                      dir + "/formatted.fodt",
                                      "span|Boldword|fo:font-weight=bold",
                                      "span|Italicword|fo:font-style=italic",
                                      "span|Singleline|style:text-underline-style=solid",
                                      "span|Doubleline|style:text-underline-type=double",
                                      "span|Dottedline|style:text-underline-style=dotted",
                                      "span|Dashline|style:text-underline-style=dash",
                                      "span|Waveline|style:text-underline-style=wave",
                                      "par|Centred para|fo:text-align=center",
                                      "par|Right para|fo:text-align=end",
                                      "par|Justified para|fo:text-align=justify",
                                      "par|Spaced para|fo:margin-top=240tw|fo:margin-bottom=240tw",
                                      "list|Bullet item|1|\xE2\x80\xA2",
                                      "list|Number item|1|.",
                                      "parstyle|Styled para|Boxed",
                                      "par|Styled para|fo:text-align=center|fo:margin-left=360tw"};
  std::string report;
  EXPECT_TRUE(RunTool(checker, 60, &report)) << report;
  fs::remove_all(dir);
}

}  // namespace
