// The stand-ins of document/StandIns.h, in one place. Each does the least that keeps the
// document model correct; the subsystem named in the header replaces it.
#include "document/StandIns.h"

#include <algorithm>
#include <vector>

#include "document/CharFormat.h"
#include "document/Document.h"
#include "platform/rtl/Strings.h"

// ----- Layout: the line pool --------------------------------------------------------------------

namespace {
struct LinePoolState {
  std::vector<TLine*> idle;
  LinePoolState() { idle.reserve(32768); }
};
LinePoolState& LinePool() {
  static LinePoolState* pool = new LinePoolState();  // lives to the end of the process
  return *pool;
}
}  // namespace

TLine* AcquireLine() {
  LinePoolState& p = LinePool();
  if (p.idle.empty()) return new TLine();
  TLine* l = p.idle.back();
  p.idle.pop_back();
  *l = TLine();
  return l;
}

void ReleaseLine(TLine* line) {
  if (line) LinePool().idle.push_back(line);
}

int32_t LinePoolCount() { return static_cast<int32_t>(LinePool().idle.size()); }

void TrimLayoutPools() {
  LinePoolState& p = LinePool();
  for (TLine* l : p.idle) delete l;
  p.idle.clear();
  p.idle.shrink_to_fit();
}

void TPar::ClearLines(uint8_t relayout, int32_t width) {
  (void)relayout;
  (void)width;
  if (!Lines) return;
  for (int32_t i = 0; i < Lines->Count; ++i) ReleaseLine(Lines->Get<TLine>(i));
  Lines->Clear();
  Flags &= static_cast<uint16_t>(~pfLaidOut);
}

void TDoc::FreePages() {
  // No pages are laid out before layout exists; the list is only emptied.
  if (Pages) Pages->Clear();
}

void TDoc::SetZoom(int32_t zoom) {
  Zoom = std::clamp(zoom, 10, 500);
  Zoom2 = Zoom;
  PixelsPerInchX = PixelsPerInchY = 96 * Zoom / 100;
}

void TDoc::ResetSearchStart() {
  EnsureFragment(SearchStart);
  SearchStart->Reset();
  SearchStart->Ranges(0)->Start.Pos.Par = INT32_MIN;
}

// ----- Document window --------------------------------------------------------------------------

TDocForm* CreateDocForm(TDoc* doc) { return new TDocForm(doc); }

void ReleaseDocForm(TDocForm* form, bool destroyNow) {
  // Without a window layer nobody closes a detached window later, so it is destroyed either way.
  (void)destroyNow;
  delete form;
}

void RefreshAllDocWindows() {}

int32_t SystemWindowTextColor() { return 0x000000; }
int32_t SystemWindowColor() { return 0xFFFFFF; }

// ----- Shell and document dispatcher ------------------------------------------------------------

namespace {
bool programEnding = false;
}  // namespace

bool ProgramEnding() { return programEnding; }
void SetProgramEnding(bool ending) { programEnding = ending; }
void ForgetActiveDocument(TDoc*) {}
bool IsDocumentOpen(TDoc*) { return false; }

// ----- Side panels, dialogs and keys ------------------------------------------------------------

WideString DescribeFormat(const TCharFormat* cf, const TParFormat* pf, WideStringView separator, int options) {
  // The names of the attributes that are set, in index order.
  WideString s;
  auto add = [&](const char* name, int32_t value) {
    if (!s.empty()) s += separator;
    s += AsciiToWide(name) + u" " + IntToStrW(value);
  };
  if (cf)
    for (int i = 0; i < kCharAttrCount; ++i)
      if (cf->Get(i) != kUndefined32) add(CharAttrNames[i], cf->Get(i));
  if (pf)
    for (int i = 0; i < kParAttrCount; ++i)
      if (i != TParFormat::Style && pf->Get(i) != kUndefined32) add(ParAttrNames[i], pf->Get(i));
  return s;
}

WideString ShortcutToText(uint32_t key) { return u"#" + IntToStrW(key); }

// ----- Drawing layer ----------------------------------------------------------------------------

bool AddPrivateFontFile(const std::string&) { return false; }
void RemovePrivateFontFile(const std::string&) {}

// ----- Language tools and typing ----------------------------------------------------------------

bool SpellCheckerExists(int32_t) { return false; }
int32_t DrawSharedGlyph(TCanvas&, int32_t, int32_t, int32_t) { return 16; }
void RaiseMessageSuppression() {}
void LowerMessageSuppression() {}
void AddSpellCheckerLanguages(TList&) {}
