// Helpers of the formatting, format-query, selection-query and style tests: operations run
// through the dispatcher on recording documents made by the builder.
#pragma once

#include <string>

#include "document/DocDump.h"
#include "document/Document.h"
#include "document/Operations.h"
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
