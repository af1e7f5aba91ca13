#include "document/ConfigApply.h"

#include <algorithm>
#include <memory>
#include <string>

#include "document/Document.h"
#include "document/Managers.h"
#include "document/StandIns.h"
#include "document/Styles.h"
#include "files/ReadContext.h"
#include "foundation/ColorModes.h"
#include "foundation/ConfigLinks.h"
#include "foundation/ConfigMan.h"
#include "platform/rtl/Resources.h"

namespace {

// The built-in ids of the two envelope styles.
constexpr int32_t kEnvelopeAddressStyle = 36;
constexpr int32_t kEnvelopeReturnStyle = 37;

// The setting holds one whole RTF document: a text cut short or not RTF at all is damaged, even
// where the reader could make something of it.
bool IsWholeRtfText(const std::string& rtf) {
  if (rtf.compare(0, 5, "{\\rtf") != 0) return false;
  int64_t depth = 0;
  for (size_t i = 0; i < rtf.size(); ++i) {
    if (rtf[i] == '\\')
      ++i;
    else if (rtf[i] == '{')
      ++depth;
    else if (rtf[i] == '}' && --depth == 0)
      return true;
  }
  return false;
}

bool LoadEnvelopeStyles(TDoc* doc, const std::string& rtf) {
  if (!IsWholeRtfText(rtf) || rtf.size() > INT32_MAX) return false;
  TDocOpeningOptions options;
  InitMemorySource(options, rtf.data(), static_cast<int32_t>(rtf.size()));
  if (!doc->Load(options)) return false;
  // The envelope styles are found by their built-in ids.
  doc->Styles->EnsureDefaultStyle();
  StyleManager()->IdentifyBuiltinStyles(*doc->Styles);
  return doc->Styles->IndexOfBuiltinId(kEnvelopeAddressStyle) >= 0 &&
         doc->Styles->IndexOfBuiltinId(kEnvelopeReturnStyle) >= 0;
}

void CallIfSet(const std::function<void()>& f) {
  if (f) f();
}

}  // namespace

const uint8_t* ViewModeRecordFor(const TDoc* doc) {
  TConfigMan* c = ConfigMan();
  return doc && doc->PreviewMode ? c->PreviewViewRecord : c->ViewRecord;
}

namespace {

// The settings (a lower layer) reach the views through these two hooks.
const bool kSettingsStepsInstalled = [] {
  ApplyViewRecordStep = ApplyViewRecord;
  TakeViewFlagStep = TakeViewFlagFromActiveDocument;
  return true;
}();

}  // namespace

void ApplyDocViewMode(const TDoc* doc) {
  // The mouse tool of the record is chosen for this document, whatever window is active.
  TCommandTargetScope target(const_cast<TDoc*>(doc));
  ApplyViewRecord(ViewModeRecordFor(doc));
}

void SelectPaletteForDocument(const TDoc* doc) {
  if (doc && doc->PreviewMode)
    UsePrintPalette();
  else
    UseScreenPalette();
}

void ApplyViewRecord(const uint8_t* record) {
  std::copy(record, record + 4, ViewSwitches());
  if (record[4] != MouseToolMode()) ExecuteCommand(700 + record[4]);
}

void ApplyChangedSettings() {
  TConfigLinks& l = ConfigLinks();
  ApplyGuiColors();
  TrimRecentLists();
  CallIfSet(l.RefreshMainWindow);
  CallIfSet(l.RefreshDocCaptions);
  CallIfSet(l.RefreshToolbars);
  size_t keep = static_cast<size_t>(std::max(0, GeneralOptions.Histories));
  if (l.FindHistory.size() > keep) l.FindHistory.resize(keep);
  if (l.ReplaceHistory.size() > keep) l.ReplaceHistory.resize(keep);
  CallIfSet(l.SpellcheckerTakeSettings);
}

std::unique_ptr<TDoc> EnvelopeAddressFont() {
  std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
  if (LoadEnvelopeStyles(doc.get(), EnvelopeOptions.AddrFont)) return doc;
  // A failed or partial load may have left styles behind: the built-in text goes into a fresh one.
  doc.reset(CreateDocWithoutWindow());
  TResource r = FindResource("RTF", "ENVADDRFNT");
  std::string text = r ? std::string(r.Text()) : std::string();
  // The value is kept on one line of the settings file.
  std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
  LoadEnvelopeStyles(doc.get(), text);
  EnvelopeOptions.AddrFont = text;
  return doc;
}

void TakeViewFlagFromActiveDocument() {
  TDoc* doc = GetActiveDoc();
  if (!doc || doc->SplitOrientation < 0) return;  // a document never split holds no orientation of its own
  if (doc->SplitOrientation)
    ViewOptions.Flags |= 1u << 12;
  else
    ViewOptions.Flags &= ~(1u << 12);
}
