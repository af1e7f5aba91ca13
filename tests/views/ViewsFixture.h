// Small documents for the view and text tests: each paragraph from a string, with its
// paragraph mark; tab, line break, page break, no-break space and hyphen, optional hyphen and
// "\x0A" (a picture) become their codes.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>

#include "document/Document.h"
#include "document/Words.h"
#include "platform/rtl/Strings.h"

inline void AppendMarkedText(TPar* p, std::u16string_view text) {
  for (char16_t c : text) {
    switch (c) {
      case u'\t':
        p->AppendCode(icSpecialChar, scTab);
        break;
      case u'\v':
        p->AppendCode(icSpecialChar, scLineBreak);
        break;
      case u'\f':
        p->AppendCode(icSpecialChar, scPageBreak);
        break;
      case u'\u00A0':
        p->AppendCode(icSpecialChar, scNoBreakSpace);
        break;
      case u'\u2011':
        p->AppendCode(icSpecialChar, scNoBreakHyphen);
        break;
      case u'\u00AD':
        p->AppendCode(icSpecialChar, scOptionalHyphen);
        break;
      case u'\x0A':
        p->AppendCode(icShape, 0);
        break;
      default:
        p->AppendText(std::u16string_view(&c, 1));
    }
  }
}

// The body holds the given paragraphs; the other stories are empty.
inline std::unique_ptr<TDoc> MakeDoc(std::initializer_list<std::u16string_view> pars, bool withWindow = false) {
  EnsureCharClasses();
  std::unique_ptr<TDoc> doc(withWindow ? CreateDocWithWindow() : CreateDocWithoutWindow());
  int i = 0;
  for (std::u16string_view text : pars) {
    TPar* p = i == 0 ? doc->Par(0) : CreatePar(doc.get());
    AppendMarkedText(p, text);
    p->AppendCode(icSpecialChar, 2);  // the paragraph mark
    if (i > 0) doc->Paragraphs->Add(p);
    ++i;
  }
  doc->StoryCounts[0] = doc->ParCount();
  return doc;
}

inline TLinePos At(int32_t par, int32_t offset) {
  TLinePos p{};
  p.Pos = TTextPos{par, offset};
  return p;
}

inline std::string Utf8(const WideString& s) { return WideToUtf8(s); }
