#include "document/ConfigApply.h"

#include <algorithm>
#include <memory>
#include <string>

#include "document/Document.h"
#include "document/Managers.h"
#include "document/StandIns.h"
#include "document/Styles.h"
#include "foundation/ColorModes.h"
#include "foundation/ConfigLinks.h"
#include "foundation/ConfigMan.h"
#include "platform/rtl/Resources.h"

namespace {

// The built-in ids of the two envelope styles.
constexpr int32_t kEnvelopeAddressStyle = 36;
constexpr int32_t kEnvelopeReturnStyle = 37;

bool LoadEnvelopeStyles(TDoc* doc, const std::string& rtf) {
  if (rtf.empty() || !ReadRtfFontsAndStyles(doc, rtf.data(), rtf.size())) return false;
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

void ApplyDocViewMode(const TDoc* doc) { ApplyViewRecord(ViewModeRecordFor(doc)); }

void SelectPaletteForDocument(const TDoc* doc) {
  if (doc && doc->PreviewMode)
    UsePrintPalette();
  else
    UseScreenPalette();
}

void ApplyViewRecord(const uint8_t* record) {
  std::copy(record, record + 4, ViewSwitches());
  if (record[4] != CurrentMouseMode()) ExecuteCommand(700 + record[4]);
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
  ReadRtfFontsAndStyles(doc.get(), text.data(), text.size());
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
