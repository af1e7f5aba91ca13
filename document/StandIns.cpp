// The stand-ins of document/StandIns.h, in one place. Each does the least that keeps the
// document model correct; the subsystem named in the header replaces it.
#include "document/StandIns.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "document/CharFormat.h"
#include "document/Document.h"
#include "document/Fonts.h"
#include "document/Lists.h"
#include "document/Managers.h"
#include "document/Operations.h"
#include "document/Pictures.h"
#include "document/Shapes.h"
#include "document/SharedObjects.h"
#include "document/Styles.h"
#include "document/ViewState.h"
#include "document/Words.h"
#include "foundation/CaptionLink.h"
#include "foundation/ConfigMan.h"
#include "platform/rtl/DateNames.h"
#include "platform/ui/Application.h"
#include "platform/ui/Forms.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/SystemMetrics.h"

// ----- Layout ----------------------------------------------------------------------------------

void TDoc::SetLayout(std::unique_ptr<TLayoutServices> layout) {
  // The lines may sit in boxes of the old layout: they leave them before it goes.
  FreePages();
  for (int32_t i = 0; i < ParCount(); ++i) Par(i)->ClearLines(0, 0);
  Layout = layout ? std::move(layout) : CreateLayout();
}

void TDoc::FormatAllPages() { Layout->FormatAllPages(*this); }
int32_t TDoc::PageCount() { return Layout->PageCount(*this); }


// ----- Document window --------------------------------------------------------------------------

int32_t SystemWindowTextColor() { return 0x000000; }
int32_t SystemWindowColor() { return 0xFFFFFF; }

// ----- Shell and document dispatcher ------------------------------------------------------------

bool& FullScreenMode() {
  static bool fullScreen = false;
  return fullScreen;
}
namespace {
std::function<TRect()>& DocumentAreaSource() {
  static std::function<TRect()> area;
  return area;
}
}  // namespace

TRect MainClientRect() {
  if (DocumentAreaSource()) return DocumentAreaSource()();
  const TRect screen = PrimaryScreenRect();
  return TRect{0, 0, screen.Width(), screen.Height()};
}
void SetMainDocumentArea(std::function<TRect()> area) { DocumentAreaSource() = std::move(area); }

// ----- Side panels, dialogs and keys ------------------------------------------------------------


// ----- Language tools and typing ----------------------------------------------------------------


TDateTimeFormatInfo TDateTimeFormatInfo::GetLangInfo(int32_t language) {
  const auto lang = static_cast<uint16_t>(language);
  TDateTimeFormatInfo info;
  info.DateFormats = {{0, ShortDatePatternOfLang(lang)}, {1, LongDatePatternOfLang(lang)}};
  info.TimeFormats = {{2, ShortTimePatternOfLang(lang)}, {3, LongTimePatternOfLang(lang)}};
  info.FirstTimeFormat = info.DefaultTime = 2;
  return info;
}

const TDateTimeFormat* TDateTimeFormatInfo::Find(int32_t id) const {
  for (const auto* list : {&DateFormats, &TimeFormats})
    for (const TDateTimeFormat& f : *list)
      if (f.Id == id) return &f;
  return nullptr;
}

std::vector<int32_t>& NonBreakingSpaceLanguages() {
  static std::vector<int32_t> languages;
  return languages;
}

bool LanguageWantsNonBreakingSpaces(int32_t language) {
  const auto& l = NonBreakingSpaceLanguages();
  return std::find(l.begin(), l.end(), language) != l.end();
}

bool InsertDocumentFile(TDoc&, const WideString&, uint8_t) { return false; }

// Stand-in for the typing feedback's animation (the enlarged character shrinking into place,
// frame by frame from a timer): it goes to the last frame at once, which paints the character's
// area from the document, so the typed character is never left undrawn.
void TDoc::AnimateTypingFeedback() {
  if (TypingFeedbackState < 3) return;
  TypingFeedbackState = 14;
  EraseTypingFeedback();
}

WideString& ClipLibraryCurrentFile() { return ClipLibraryOptions.RecentClip; }

// ----- Layout services the views call ------------------------------------------------------------


// ----- Views: shell, dispatcher, panels, dialogs and keyboard ------------------------------------

namespace {
TChooseKeyLayoutHook chooseHook = nullptr;
}  // namespace


TFindPanelState& FindPanelState() {
  static TFindPanelState s;
  return s;
}

void SetChooseKeyLayoutHook(TChooseKeyLayoutHook hook) { chooseHook = hook; }
bool ChooseKeyLayouts(int32_t& from, int32_t& to) { return chooseHook ? chooseHook(from, to) : true; }

namespace {
uint32_t activeLayout = 0;
}  // namespace

uint32_t ActiveKeyboardLayout() { return activeLayout; }

void ActivateKeyboardLayout(uint32_t layout) {
  activeLayout = layout;
  TLayoutManager* m = LayoutManager();
  for (int32_t i = 0; i < m->Count; ++i)
    if (m->Layout(i) == layout) m->CurrentIndex = i;
}

TStringList& AutocorrectSentenceExceptions(int32_t language) {
  static std::vector<std::pair<int32_t, std::unique_ptr<TStringList>>> lists;
  int32_t primary = language & 0x3FF;
  for (auto& [lang, list] : lists)
    if (lang == primary) return *list;
  lists.emplace_back(primary, std::make_unique<TStringList>());
  return *lists.back().second;
}

bool RememberViewKind = true;

// ----- Operations: layout, view and shell calls -------------------------------------------------
// Pagination goes to the document's layout services; the view's calls of the finishing step
// only count, the caret is placed as given, and the typing format is the format at the caret.


void TDoc::Paginate(int32_t firstPage, int32_t lastPage) { Layout->Paginate(*this, firstPage, lastPage); }

// ----- Document dispatcher: fast-navigation slots ---------------------------------------------


// ----- Settings: view record, command layer, split view and document loading -----------------

namespace {
uint8_t viewSwitches[4] = {0, 0, 3, 1};
}  // namespace

uint8_t* ViewSwitches() { return viewSwitches; }

void ResetViewSwitches() {
  const uint8_t defaults[4] = {0, 0, 3, 1};
  std::copy(std::begin(defaults), std::end(defaults), viewSwitches);
}

// ----- Manual hyphenation: the prompt ----------------------------------------------------------

namespace {
TAskHyphenationBreakHook askHyphenationBreakHook;
}  // namespace

void SetAskHyphenationBreakHook(TAskHyphenationBreakHook hook) { askHyphenationBreakHook = std::move(hook); }

bool AskHyphenationBreak(const WideString& word, int32_t, const void*, int32_t& chosen, int32_t length,
                         int32_t proposed) {
  chosen = -1;
  if (!askHyphenationBreakHook) return false;  // no prompt to answer: cancelled
  return askHyphenationBreakHook(word, length, proposed, chosen);
}

// ----- Printing a selection: the holder document ------------------------------------------------

namespace {
TDoc* (*printHolderHook)(TDoc&) = nullptr;
}
void SetPrintHolderHook(TDoc* (*hook)(TDoc& doc)) { printHolderHook = hook; }

TDoc* MakePrintHolder(TDoc& doc) {
  if (printHolderHook) {
    std::unique_ptr<TDoc> held(printHolderHook(doc));
    if (!held) return nullptr;
    held->SetFlag(dsSectionRangesStale, true);
    held->RecalcPageMetrics();
    held->FreePages();
    held->FormatAllPages();
    return held.release();
  }
  std::unique_ptr<TDoc> holder(CreateDocWithoutWindow());
  TTextRange first{};
  if (doc.Selection && doc.Selection->Count() > 0) first = *doc.Selection->Ranges(0);
  const int32_t startPar = std::clamp(first.Start.Pos.Par, 0, std::max(0, doc.ParCount() - 1));
  holder->Sections->Get<TSection>(0)->Page = doc.GetPageSetupSection(startPar)->Page;
  WideString text;
  for (int32_t r = 0; doc.Selection && r < doc.Selection->Count(); ++r) {
    const TTextRange& range = *doc.Selection->Ranges(r);
    for (int32_t p = std::max(0, range.Start.Pos.Par); p <= range.End.Pos.Par && p < doc.ParCount(); ++p) {
      int32_t a = 0, b = 0;
      doc.RangeSpanInPar(range, p, a, b);
      WideString part;
      doc.GetSpanText(TTextSpan{b - a, 0, p, a}, tcPlain, part);
      if (!text.empty()) text += u'\r';
      text += part;
    }
  }
  holder->InsertString(text, TTextPos{0, 0}, 0);
  holder->SetFlag(dsSectionRangesStale, true);
  holder->RecalcPageMetrics();
  holder->FreePages();
  holder->FormatAllPages();
  return holder.release();
}

void FreePrintHolder(TDoc* holder) { delete holder; }
