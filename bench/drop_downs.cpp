// The toolbar drop-downs: opening the table gallery over 20 templates, first (previews made) and
// again (cached), and filling the menu of each command with a named menu, the format brush's over
// 40 Format Palette entries and the list galleries over 12 lists of each kind: medians in ms.
// Figures only; never fails.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commands/Command.h"
#include "commands/StandIns.h"
#include "document/Lists.h"
#include "document/Objects.h"
#include "files/ClipLibrary.h"
#include "foundation/MenuResources.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Forms.h"
#include "shell/DropDowns.h"

namespace {

using Clock = std::chrono::steady_clock;

// Sorts a copy, so the caller's samples keep their order. The sample counts here are odd (5, 25
// and 21), so the element at half the size is the exact middle one.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

template <class F>
double TimeMs(F&& f) {
  const auto t0 = Clock::now();
  f();
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// A template of a table of rows x 3 cells.
std::string TableRtf(int rows) {
  std::string s = "{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Sans;}}\\f0\\fs20 ";
  for (int r = 0; r < rows; ++r) {
    // Each cellx gives a cell's right edge in twips, so the three cells are equally wide.
    s += "\\trowd\\cellx2000\\cellx4000\\cellx6000 ";
    for (int c = 0; c < 3; ++c) s += "\\intbl Cell " + std::to_string(r) + "." + std::to_string(c) + "\\cell ";
    s += "\\row ";
  }
  return s + "\\pard\\par}";
}

}  // namespace

int main() {
  THeadlessDriver driver;
  InstallCommandLayer();
  char name[] = "/tmp/zex-bench-tables-XXXXXX";
  if (!mkdtemp(name)) return 0;
  const std::string folder = name;
  std::filesystem::create_directories(folder + "/Tables");
  // Row counts cycle from 3 to 7, four files of each. Numbering from 100 to 119 keeps every name
  // the same length, so sorting by name is also sorting by number. Each temporary stream closes
  // its file at the end of the statement, before anything reads it.
  for (int i = 0; i < 20; ++i) std::ofstream(folder + "/Tables/Table " + std::to_string(100 + i) + ".rtf") << TableRtf(3 + i % 5);
  SetClipLibraryFolderForTest(Utf8ToWide(folder + "/"));
  TForm form(nullptr);
  form.SetBounds(0, 0, 1200, 900);
  form.Show();
  CreateSharedPopupMenus(&form);
  TDropDownMenus& m = *DropDownMenus();
  CommandNeighbours().FormatPaletteEntries = 40;
  CommandNeighbours().FormatPaletteEntryName = [](int32_t n) { return u"Format " + IntToStrW(n); };
  // Sized once and not grown afterwards: the gallery receives pointers to these elements, which a
  // reallocation would leave dangling. 36 lists over three kinds give 12 of each.
  std::vector<TAutoList> lists(36);
  for (size_t i = 0; i < lists.size(); ++i) {
    TAutoList& l = lists[i];
    const int kind = static_cast<int>(i % 3);
    l.SingleLevel = kind == 2 ? 0 : 1;
    for (int level = 0; level < 9; ++level) {
      l.Levels[level].NumberStyle = kind == 0 ? 23 : static_cast<int32_t>(i % 5);
      // Kind 0 gets a bullet; the others get a character whose code is the level itself, then a
      // full stop. Level 0 therefore starts with U+0000, which the count-and-character constructor
      // keeps.
      l.Levels[level].NumberText = kind == 0 ? WideString(u"\u2022") : WideString(1, static_cast<char16_t>(level)) + u".";
    }
    ListGalleryLists().push_back(&l);
  }
  m.FillingCommand = 15900;
  std::vector<double> first, cached;
  for (int run = 0; run < 5; ++run) {
    // Emptying the templates makes the next fill build the previews again; the five fills after it
    // find them cached. Five rounds give 5 first and 25 cached samples.
    m.TableTemplates.clear();
    first.push_back(TimeMs([&] { m.FillDropDown(m.InsertTableMenu); }));
    for (int again = 0; again < 5; ++again) cached.push_back(TimeMs([&] { m.FillDropDown(m.InsertTableMenu); }));
  }
  std::printf("%-34s median %8.2f ms\n", "table gallery, 20 templates, first", Median(first));
  std::printf("%-34s median %8.2f ms\n", "table gallery, 20 templates, cached", Median(cached));
  const int32_t commands[] = {100,   120,   200,   300,   640,   702,   850,   1260,  3360,  3485,   3540,
                              3560,  3580,  3600,  3620,  3740,  4040,  8127,  9235,  9320,  9321,   9322,
                              12160, 12440, 15001, 15049, 15600, 15640, 15670, 15810, 15940, 15950, 16170,
                              100000, 101120};
  for (int32_t id : commands) {
    m.FillingCommand = id;
    std::vector<double> times;
    // MenuOf is called inside the timed function, so finding the menu counts towards the figure.
    for (int run = 0; run < 21; ++run) times.push_back(TimeMs([&] { m.FillDropDown(m.MenuOf(id)); }));
    std::printf("FillDropDown %-21d median %8.3f ms\n", id, Median(times));
  }
  FreeSharedPopupMenus();
  // The gallery holds plain pointers into lists, so it is emptied before that vector goes out of
  // scope.
  ListGalleryLists().clear();
  ResetCommandNeighbours();
  SetClipLibraryFolderForTest(u"");
  std::filesystem::remove_all(folder);
  return 0;
}
