#include "files/PlainText.h"

#include <algorithm>
#include <memory>
#include <array>

#include "document/Document.h"
#include "document/InlineCodes.h"
#include "document/Par.h"
#include "document/StateFlags.h"
#include "files/ReadContext.h"
#include "files/StandIns.h"
#include "foundation/CharSets.h"
#include "foundation/ConfigMan.h"
#include "foundation/Containers.h"
#include "foundation/Dialogs.h"
#include "foundation/Messages.h"
#include "platform/rtl/Strings.h"

namespace {

// The settings bit that shows the File Conversion dialog for every plain-text file opened.
constexpr uint32_t kFlagsDOffAlwaysAskEncoding = 0x20;

// One unit of the text at p in the encoding: its code point and its length in bytes. Bytes past
// end count as zero, so a character cut by the end of the data never reads beyond it.
uint32_t DecodeUnit(int32_t code, const uint8_t* p, const uint8_t* end, int& length) {
  auto at = [&](int k) -> uint32_t { return p + k < end ? p[k] : 0; };
  switch (code) {
    case teUtf8:
    case teUtf8Mark: {
      uint32_t c = p[0];
      if (c < 0x80) {
        length = 1;
        return c;
      }
      if ((c & 0xE0) == 0xC0) {
        length = 2;
        return ((c & 0x1F) << 6) | (at(1) & 0x3F);
      }
      if ((c & 0xF0) == 0xE0) {
        length = 3;
        return ((c & 0x0F) << 12) | ((at(1) & 0x3F) << 6) | (at(2) & 0x3F);
      }
      if ((c & 0xF8) == 0xF0) {
        length = 4;
        return ((c & 0x07) << 18) | ((at(1) & 0x3F) << 12) | ((at(2) & 0x3F) << 6) | (at(3) & 0x3F);
      }
      length = 1;  // a stray continuation byte or an invalid lead byte: one unit as it is
      return c;
    }
    case teUtf16LE:
      length = 2;
      return at(0) | (at(1) << 8);
    case teUtf16BE:
      length = 2;
      return (at(0) << 8) | at(1);
    default: {
      length = 1;
      // One byte through the code page's table, built once per code page.
      static std::array<std::array<char16_t, 256>, 8> tables;
      static std::array<bool, 8> made{};
      size_t i = size_t(code - teCp1250);
      if (!made[i]) {
        std::string all(256, '\0');
        for (int b = 0; b < 256; ++b) all[size_t(b)] = char(b);
        WideString wide = CodePageToWide(all, CodePageOfEncoding(code));
        for (size_t b = 0; b < 256; ++b) tables[i][b] = b < wide.size() ? wide[b] : char16_t(b);
        made[i] = true;
      }
      return tables[i][p[0]];
    }
  }
}

TCharFormat FirstCharFormat(TDoc& t) {
  TCharFormat f = DefaultCharFormat;
  if (t.Paragraphs->Count > 0) CharFormatAtParOffset(*t.Paragraphs->Get(0), 0, f);
  return f;
}

// What every paragraph of a text starts with: the template's first character format as codes,
// and its first paragraph format. The template's language becomes the document's.
void TemplateParStart(TDocReadContext& ctx, TMemory& start, TParFormat& parFormat) {
  TDoc* doc = ctx.Doc;
  parFormat = DefaultParFormat;
  TDoc* t = ctx.TemplateDoc;
  if (!t) return;
  TCharFormat first = FirstCharFormat(*t);
  const bool hasLanguage = t->DefaultLanguage != INT32_MIN;
  if (hasLanguage) {
    doc->DefaultLanguage = t->DefaultLanguage;
    ctx.CharFormat.Language = t->DefaultLanguage;
  }
  for (int a = 0; a < kCharAttrCount; ++a) {
    if (a == caLanguage && !hasLanguage) continue;
    if (first.Get(a) != DefaultCharFormat.Get(a)) AppendInlineCode(start, uint8_t(a), first.Get(a));
  }
  if (t->Paragraphs->Count > 0) parFormat = t->Paragraphs->Get(0)->Format;
}

void ShowZeroCharWarning(TDoc* doc, const WideString& path) {
  if (doc->Quiet) return;
  ShowMessageDlg(WideToUtf8(FormatMsgW(SFileHoldsZeroChar, {path})), mkWarning, mbOK);
}

}  // namespace

bool IsValidUtf8(const TDocReadContext& ctx) {
  return IsValidUtf8Bytes(ctx.Pos, ctx.End, ctx.RefillLimit != kNoRefill);
}

int32_t CodePageScore(const TDocReadContext& ctx, int32_t code) { return CodePageScoreBytes(ctx.Pos, ctx.End, code); }

bool ReadPlainText(TDocReadContext& ctx) {
  TDoc* doc = ctx.Doc;
  if (doc->StaysEmpty) return true;
  const bool fileLoad = ctx.Options && ctx.Options->Kind == 0;

  // The encoding.
  int32_t code, mark = 0;
  if (doc->FromUtf16Clipboard) {
    code = teUtf16LE;
  } else {
    code = DetectTextEncoding(ctx.Pos, ctx.End, ctx.RefillLimit != kNoRefill, DefaultTextEncoding(), mark);
    ctx.Pos += mark;
  }
  const bool alwaysAsk = GeneralOptions.FlagsDOff & kFlagsDOffAlwaysAskEncoding;
  if (fileLoad && (alwaysAsk || code >= teUtf16LE)) {
    TRememberedTextEncoding& memo = RememberedTextEncoding();
    const WideString& path = ctx.Options->Path;
    if (!alwaysAsk && memo.Code >= 0 && memo.Path == path) {
      code = memo.Code;
    } else {
      TTextConvRequest request;
      request.Preview = ctx.Pos;
      request.PreviewLength = size_t(ctx.End - ctx.Pos);
      request.Encoding = code;
      request.Font = ctx.TemplateDoc ? FirstCharFormat(*ctx.TemplateDoc).Font : DefaultCharFormat.Font;
      if (ExecuteTextConvForm(request) && request.Encoding >= teUtf8 && request.Encoding <= teCp1257) {
        code = request.Encoding;
        memo.Path = path;
      } else {
        code = teNone;
      }
    }
    memo.Code = code;
  }
  if (code == teNone) {
    doc->ReaderReportedError = 1;
    return false;
  }
  doc->TextEncoding = code;

  // What every paragraph starts with: the template's first character format, as codes, and its
  // first paragraph format.
  // Pooled for the scope, so that a load that runs out of memory gives it back too.
  TPooledMemory startCodes;
  TMemory* start = startCodes.Get();
  TParFormat parFormat;
  TemplateParStart(ctx, *start, parFormat);
  auto beginPar = [&](TPar* par) {
    par->Text.SetSize(0);
    par->Text.AppendMemory(*start);
    par->Format = parFormat;
  };
  beginPar(ctx.CurPar);

  // The lines.
  // The kinds of line end seen: a CR or LF on its own (also the first of CR CR or LF LF), or a CR
  // LF or LF CR pair. A file whose lines all end one way is saved with that way again.
  bool loneCr = false, loneLf = false, pairCrLf = false, pairLfCr = false, stoppedAtZero = false;
  bool endsWithLineEnd = false;
  while (ctx.Pos < ctx.End) {
    int length;
    uint32_t c = DecodeUnit(code, ctx.Pos, ctx.End, length);
    ctx.Pos += std::min<ptrdiff_t>(length, ctx.End - ctx.Pos);
    if (c == 13 || c == 10) {
      AppendSpecialChar(ctx, scContainerBreak);
      std::unique_ptr<TPar> added(CreatePar(doc));
      doc->Paragraphs->Add(added.get());
      TPar* par = added.release();  // the document's now
      ctx.CurPar = par;
      beginPar(par);
      bool paired = false;
      if (ctx.Pos < ctx.End) {
        int nextLength;
        uint32_t next = DecodeUnit(code, ctx.Pos, ctx.End, nextLength);
        // The same character again is left for the next turn: an empty line.
        if (next != c && (next == 13 || next == 10)) {
          (c == 13 ? pairCrLf : pairLfCr) = true;
          ctx.Pos += std::min<ptrdiff_t>(nextLength, ctx.End - ctx.Pos);
          paired = true;
        }
      }
      if (!paired) (c == 13 ? loneCr : loneLf) = true;
    } else if (c == 0) {
      stoppedAtZero = true;
      break;
    } else if (c <= 0xFFFF && SpecialCharKind(char16_t(c)) != 0) {
      AppendSpecialChar(ctx, SpecialCharKind(char16_t(c)));
    } else if (c < 32) {
      // other control characters are dropped
    } else if (c > 0xFFFF) {
      AppendChar(ctx, char16_t(((c - 0x10000) >> 10) | 0xD800));
      AppendChar(ctx, char16_t(((c - 0x10000) & 0x3FF) | 0xDC00));
    } else {
      AppendChar(ctx, char16_t(c));
    }
    // Dropped control characters leave the text as it was.
    const bool dropped = c < 32 && SpecialCharKind(char16_t(c)) == 0;
    endsWithLineEnd = c == 13 || c == 10 || (endsWithLineEnd && dropped);
    CheckInputWindow(ctx);
  }
  doc->TextEndsWithLineEnd = endsWithLineEnd;

  const int kinds = loneCr + loneLf + pairCrLf + pairLfCr;
  doc->LineBreaks = kinds != 1 ? leCrLf : loneCr ? leCr : loneLf ? leLf : pairLfCr ? leLfCr : leCrLf;

  // A zero character ends the text; what follows it is not read. Saving would replace the file
  // with the fragment, so the document opens read-only, and the user is told.
  if (stoppedAtZero && fileLoad) {
    doc->OpenedReadOnly = 1;
    doc->SetFlag(dsReadOnly, true);
    ShowZeroCharWarning(doc, ctx.Options->Path);
  }
  return true;
}

bool ReadEmptyDocument(TDocReadContext& ctx) {
  TPooledMemory startCodes;
  TParFormat parFormat;
  TemplateParStart(ctx, *startCodes.Get(), parFormat);
  TPar* par = ctx.CurPar;
  par->Text.SetSize(0);
  par->Text.AppendMemory(*startCodes.Get());
  par->Format = parFormat;
  AppendSpecialChar(ctx, scContainerBreak);
  return true;
}
