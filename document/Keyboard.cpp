// The keyboard-layout manager over the desktop's configured layouts, and character conversion
// between two layouts.
#include <algorithm>
#include <string>
#include <vector>

#include "document/Managers.h"
#include "document/SharedObjects.h"
#include "document/StandIns.h"
#include "foundation/Languages.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Keymaps.h"

namespace {

struct TLayoutTableEntry {
  const char* Name;
  int32_t Language;
};

// XKB layout names and the language ids of their main locale.
constexpr TLayoutTableEntry kLayoutLanguages[] = {
    {"us", 0x0409}, {"gb", 0x0809}, {"de", 0x0407},    {"fr", 0x040C}, {"es", 0x0C0A}, {"it", 0x0410}, {"pt", 0x0816},
    {"br", 0x0416}, {"nl", 0x0413}, {"be", 0x080C},    {"ch", 0x0807}, {"at", 0x0C07}, {"ru", 0x0419}, {"ua", 0x0422},
    {"by", 0x0423}, {"pl", 0x0415}, {"cz", 0x0405},    {"sk", 0x041B}, {"hu", 0x040E}, {"ro", 0x0418}, {"bg", 0x0402},
    {"gr", 0x0408}, {"tr", 0x041F}, {"se", 0x041D},    {"no", 0x0414}, {"dk", 0x0406}, {"fi", 0x040B}, {"ee", 0x0425},
    {"lv", 0x0426}, {"lt", 0x0427}, {"si", 0x0424},    {"hr", 0x041A}, {"rs", 0x0C1A}, {"il", 0x040D}, {"ara", 0x0401},
    {"ir", 0x0429}, {"jp", 0x0411}, {"kr", 0x0412},    {"cn", 0x0804}, {"tw", 0x0404}, {"th", 0x041E}, {"vn", 0x042A},
    {"in", 0x0439}, {"ca", 0x0C0C}, {"latam", 0x080A}, {"is", 0x040F}, {"ie", 0x1809}, {"mk", 0x042F}, {"al", 0x041C},
    {"ge", 0x0437}, {"am", 0x042B}, {"kz", 0x043F},    {"uz", 0x0443}, {"az", 0x042C},
};

// Finds the configured name behind a handle through the index that Names and the item list share,
// as Refresh adds one item per name in the same order. The pointer leads into Names, so the next
// Refresh invalidates it; an unknown handle gives null.
const std::string* NameOfLayout(uint32_t handle) {
  TLayoutManager* m = LayoutManager();
  for (int32_t i = 0; i < m->Count; ++i)
    if (m->Layout(i) == handle) return &m->Names[i];
  return nullptr;
}

}  // namespace

// The match is exact, and a name missing from the table gives 0, which Refresh stores as a zero
// low word.
int32_t LanguageOfXkbLayout(std::string_view name) {
  for (const auto& e : kLayoutLanguages)
    if (name == e.Name) return e.Language;
  return 0;
}

int KeyboardCodePage() {
  TLayoutManager* m = LayoutManager();
  if (!m || m->Count == 0) return 1252;
  // The clamp keeps an out-of-range CurrentIndex from reading past the items; the low word left by
  // the mask is the language.
  uint32_t language = m->Layout(std::clamp(m->CurrentIndex, 0, m->Count - 1)) & 0xFFFF;
  return language == 0 ? 1252 : LanguageAnsiCodePage(language);
}

TLayoutManager::TLayoutManager() { Refresh(); }

TLayoutManager::~TLayoutManager() = default;

void TLayoutManager::Refresh() {
  Clear();
  Names = ConfiguredKeyboardLayouts();
  // With "us" and "de" configured the handles are 0x00010409 and 0x00020407. Counting from i + 1
  // keeps a handle nonzero even when the language is 0.
  for (size_t i = 0; i < Names.size(); ++i) {
    int32_t lang = LanguageOfXkbLayout(Names[i]);
    // The low 16 bits name the language, the high 16 bits tell layouts of one language apart.
    Add(static_cast<TListItem>((static_cast<uint32_t>(i + 1) << 16) | static_cast<uint32_t>(lang & 0xFFFF)));
  }
  CurrentIndex = 0;
}

// Searches from the end, so the last of several layouts of one language wins. A miss gives
// CurrentIndex, which a caller can't tell from a hit.
int32_t TLayoutManager::IndexOfLanguage(int32_t language) const {
  for (int32_t i = Count - 1; i >= 0; --i)
    if (static_cast<int32_t>(Layout(i) & 0xFFFF) == language) return i;
  return CurrentIndex;
}

char16_t CharInOtherLayout(char16_t ch, uint32_t source, uint32_t target) {
  const std::string* from = NameOfLayout(source);
  const std::string* to = NameOfLayout(target);
  if (!from || !to) return ch;
  char32_t out = MapCharBetweenLayouts(ch, *from, *to);
  // No counterpart, or one that a single UTF-16 unit can't hold, leaves the character as it was.
  if (out == 0 || out > 0xFFFF) return ch;
  return static_cast<char16_t>(out);
}
