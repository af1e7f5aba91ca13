// Helpers of the formatting, format-query, selection-query and style tests: operations run
// through the dispatcher on recording documents made by the builder.
#pragma once

#include <string>
#include <vector>

#include "document/DocDump.h"
#include "document/Document.h"
#include "document/Operations.h"
#include "document/Styles.h"
#include "foundation/ConfigMan.h"
#include "tests/support/DocBuilder.h"

inline TOpArg Arg(const void* p) { return reinterpret_cast<TOpArg>(p); }

inline std::string ParText(const TDoc& doc, int32_t par) { return DumpParText(*doc.Par(par)); }

// The format the text gives the character at a position (the format at the offset after it,
// without the adjustments around fields).
inline TCharFormat CharFormatOf(TDoc& doc, int32_t par, int32_t offset) {
  TFlagScope raw(doc, dsRawCharFormat);
  TCharFormat f;
  doc.GetCharFormat(par, offset + 1, f);
  return f;
}

inline TCharFormat CharChange(int attr, int32_t value) {
  TCharFormat f = UndefinedCharFormat;
  f.Set(attr, value);
  return f;
}

inline TParFormat ParChange(int attr, int32_t value) {
  TParFormat f = UndefinedParFormat;
  f.Set(attr, value);
  return f;
}

inline void Select(TDoc& doc, int32_t sp, int32_t so, int32_t ep, int32_t eo) { doc.SelectRange(sp, so, ep, eo, 0); }

inline void PlaceCaret(TDoc& doc, int32_t par, int32_t offset) {
  doc.Selection->Reset();
  doc.Caret = TLinePos{};
  doc.Caret.Pos = TTextPos{par, offset};
  doc.SelectionChanged();
}

// Kind 2 over the selection (or with nothing selected, at the caret).
inline void FormatSelection(TDoc& doc, const TCharFormat& f) {
  doc.DoOperation4(okFormatFont, Arg(doc.Selection), 0, Arg(&f), 0);
}

inline void FormatRange(TDoc& doc, const TTextRange& r, const TCharFormat& f) {
  doc.DoOperation4(okFormatFont, 0, Arg(&r), Arg(&f), 0);
}

inline void FormatPars(TDoc& doc, const TTextRange& r, const TParFormat& f) {
  doc.DoOperation3(okFormatParagraphs, 0, Arg(&r), Arg(&f));
}

inline void TypeString(TDoc& doc, const char16_t* text) {
  WideString s = text;
  doc.DoOperation1(okInsertString, Arg(&s));
}

// Everything an edit may touch, as bytes: the paragraphs (text with its codes, length and
// format), the sections, the styles, the tab interval and, when given, a list's levels.
inline std::string ModelState(TDoc& doc, const TAutoList* list = nullptr) {
  std::string s = DumpDocument(doc) + DumpStyles(*doc.Styles);
  auto bytes = [&](const void* p, size_t n) { s.append(static_cast<const char*>(p), n); };
  bytes(&doc.DefaultTabInterval, sizeof doc.DefaultTabInterval);
  for (int i = 0; i < doc.ParCount(); ++i) {
    const TPar& p = *doc.Par(i);
    bytes(p.Format.Bytes, kParFormatSize);
    bytes(&p.Length, sizeof p.Length);
    bytes(p.Text.Data, static_cast<size_t>(p.Text.Size));
  }
  for (int i = 0; i < doc.Sections->Count; ++i) {
    const TSection* sec = doc.Sections->Get<TSection>(i);
    bytes(&sec->Columns, sizeof sec->Columns);
    bytes(&sec->BreakKind, 1);
    bytes(&sec->Page, sizeof sec->Page);
    bytes(sec->HeaderFooter, sizeof sec->HeaderFooter);
  }
  for (int i = 0; i < doc.Styles->StyleCount(); ++i) {
    const TStyle* st = doc.Styles->StyleAt(i);
    bytes(st->ParFormat.Bytes, kParFormatSize);
    bytes(&st->CharFormat, sizeof st->CharFormat);
  }
  if (list) s += DumpList(*list, -1);
  return s;
}

// Restores the editing flags and the font-size list when a test is done with them.
class TSettingsScope {
 public:
  TSettingsScope() : flags_(EditOptions.Flags), sizes_(GeneralOptions.FontSizes) {}
  ~TSettingsScope() {
    EditOptions.Flags = flags_;
    GeneralOptions.FontSizes = sizes_;
  }
  TSettingsScope(const TSettingsScope&) = delete;
  TSettingsScope& operator=(const TSettingsScope&) = delete;

 private:
  uint32_t flags_;
  std::vector<int32_t> sizes_;
};
