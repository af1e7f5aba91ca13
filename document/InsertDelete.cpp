// Insert and delete core: text blocks made from strings, their insertion as recorded changes,
// and smart spacing around insertions and deletions.
#include <algorithm>
#include <utility>
#include <vector>

#include "document/Fonts.h"
#include "document/InsertDelete.h"
#include "document/Operations.h"
#include "document/StandIns.h"
#include "foundation/CharSets.h"
#include "platform/rtl/Bytes.h"

namespace {

bool IsSpaceChar(char16_t c) {
  switch (c) {
    case 0x0009:
    case 0x0020:
    case 0x00A0:
    case 0x1680:
    case 0x2000:
    case 0x2001:
    case 0x2002:
    case 0x2003:
    case 0x2004:
    case 0x2005:
    case 0x2006:
    case 0x2007:
    case 0x2008:
    case 0x2009:
    case 0x200A:
    case 0x200B:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
      return true;
    default:
      return false;
  }
}

// The opening and closing punctuation of the language options. Until the AutoCorrect manager
// gives them per language, the sets of quote style 0 serve every language.
bool IsOpeningPunct(char16_t c) {
  return c == u'(' || c == u'[' || c == u'{' || c == 0x201C || c == 0x00AB || c == 0x00BF || c == 0x00A1;
}
bool IsClosingPunct(char16_t c) {
  return c == u')' || c == u']' || c == u'}' || c == 0x201D || c == 0x00BB || c == u'.' || c == u',' || c == u';' ||
         c == u':' || c == u'!' || c == u'?' || c == 0x2026;
}
bool IsWordCharacter(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c >= 0x00C0;
}

char16_t ResolveQuote(char16_t c, char16_t before, bool hasBefore) {
  if (c == 0x2018) return 0x201C;
  if (c == 0x2019) return 0x201D;
  if (c != u'"' && c != u'\'') return c;
  if (hasBefore &&
      ((!IsSpaceChar(before) && !IsOpeningPunct(before)) || before == u'"' || before == u'\'' || before == 0x2018))
    return 0x201D;
  return 0x201C;
}

int ClassOf(char16_t c) {
  if (IsOpeningPunct(c)) return 1;
  if (IsClosingPunct(c)) return 2;
  if (!IsWordCharacter(c)) return IsPunctuationChar(c) ? 4 : 3;
  return 4;
}

bool FormatCodeAtGap(const TPar& p, int32_t offset) {
  int32_t g = GapByteOfPos(p, offset), b = ByteOfPos(p, offset);
  for (int32_t i = g; i + kInlineCodeSize <= b; i += kInlineCodeSize)
    if (GetLE16(p.Text.Data + i) == 0 && IsFormatCodeKind(p.Text.Data[i + 2])) return true;
  return false;
}

}  // namespace

int32_t FindFallbackFont(TDoc* doc, char16_t& c, int32_t font, bool searchDocumentFonts) {
  TRegFont* f = FontOfHandle(font);
  if (f && FontHasGlyph(f, c)) return font;
  if (f && f->IsSymbol() && c >= 0xF000 && FontHasGlyph(f, static_cast<char16_t>(c - 0xF000))) {
    c = static_cast<char16_t>(c - 0xF000);
    return font;
  }
  return ChooseFallbackFont(searchDocumentFonts ? doc : nullptr, font, c);
}

int32_t TDoc::StoryOfPar(int32_t par) const {
  int32_t start = 0;
  for (int s = 0; s < 4; ++s) {
    if (par < start + StoryCounts[s]) return s;
    start += StoryCounts[s];
  }
  return 0;
}

void TDoc::InsertString(WideStringView text, const TTextPos& pos, uint32_t flags) {
  TPooledMemory block;
  TCharFormat cur = TypingFormat;
  int32_t startFont = cur.Font != kUndefined32 ? cur.Font : 0;
  bool inTable = !(flags & 0x4000) && IsTablePar(pos.Par);
  // Section breaks divide the body only; elsewhere they stay page breaks.
  const bool inBody = pos.Par >= 0 && pos.Par < StoryCounts[0] && pos.Offset >= 0;
  std::vector<TSection*> newSections;
  AppendCharFormatCodes(*block, cur, nullptr);
  int32_t breaks = 0, counted = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (SpecialCharKind(c) == scPageBreak && i + 2 < text.size() && text[i + 1] == 0) {
      // A page break, a NUL and the break kind: a section break. A new section ends with it, with
      // the settings of the section it is cut from; a kind that is none of the four is a
      // next-page break.
      char16_t kind = text[i + 2];
      i += 2;
      if (!inTable && inBody) {
        auto* section = new TSection(this);
        section->Assign(*GetParSection(pos.Par));
        section->BreakKind = kind <= 3 ? static_cast<uint8_t>(kind) : 1;
        newSections.push_back(section);
        AppendInlineCode(*block, icSectionBreak, static_cast<int32_t>(section->Handle));
        block->AppendWord(kParBreakMark);
        ++breaks;
        ++counted;
        AppendCharFormatCodes(*block, cur, &DefaultCharFormat);
        continue;
      }
      AppendInlineCode(*block, icSpecialChar, inTable ? scLineBreak : scPageBreak);
      ++counted;
      continue;
    }
    if (c == 13 || c == 10) {
      AppendInlineCode(*block, icSpecialChar, scContainerBreak);
      block->AppendWord(kParBreakMark);
      ++breaks;
      ++counted;
      if (i + 1 < text.size() && text[i + 1] != c && (text[i + 1] == 13 || text[i + 1] == 10)) ++i;
      AppendCharFormatCodes(*block, cur, &DefaultCharFormat);
      continue;
    }
    int sc = SpecialCharKind(c);
    if (sc) {
      // A page or column break in a table becomes a line break.
      if (inTable && (sc == scPageBreak || sc == scColumnBreak)) sc = scLineBreak;
      AppendInlineCode(*block, icSpecialChar, sc);
      ++counted;
      continue;
    }
    if (c < 0x20) continue;
    if (!(flags & 0x10000) && startFont) {
      if (cur.Font != startFont && FontHasGlyph(FontOfHandle(startFont), c)) {
        // Back to the starting font once it has the character again.
        cur.Font = startFont;
        AppendInlineCode(*block, caFont, startFont);
      } else if (TRegFont* f = FontOfHandle(cur.Font); f && !f->IsSymbol() && !FontHasGlyph(f, c)) {
        if (int32_t fallback = FindFallbackFont(this, c, cur.Font, true)) {
          cur.Font = fallback;
          AppendInlineCode(*block, caFont, fallback);
        }
      }
    }
    block->AppendWord(c);
    ++counted;
  }
  if (counted) {
    TSection* old = newSections.empty() ? nullptr : GetParSection(pos.Par);
    try {
      InsertTextBlock(*block, pos, static_cast<uint8_t>(flags & 0xFF), static_cast<uint8_t>(StoryOfPar(pos.Par)), breaks);
    } catch (...) {
      for (TSection* s : newSections)
        if (Sections->IndexOf(s) < 0) delete s;
      throw;
    }
    // The first new section ends where the old one did begin: it takes over the old section's
    // headers and footers, and the old one shows them as the section before it.
    if (!newSections.empty() && Sections->IndexOf(newSections.front()) >= 0 && old && Sections->IndexOf(old) >= 0) {
      TField* none[6] = {};
      TField* slots[6];
      std::copy(std::begin(old->HeaderFooter), std::end(old->HeaderFooter), slots);
      TLinePos keep = GetPostActions().Caret;
      ChangeSectionHeaders(newSections.front(), slots);
      ChangeSectionHeaders(old, none);
      GetPostActions().Caret = keep;
    }
  } else {
    TPostActions& pa = GetPostActions();
    pa.Caret = Caret;
    pa.Caret.Line = 0;
  }
}

void TDoc::InsertTextBlock(TMemory& block, const TTextPos& pos, uint8_t flags, uint8_t story, int32_t breaks) {
  // A position outside the document inserts nothing (one past the last paragraph appends).
  if (pos.Par < 0 || pos.Par > ParCount() || pos.Offset < 0) return;
  // Hyperlinks whose text is their address follow an edit of that text.
  std::vector<std::pair<TField*, WideString>> links;
  if (breaks == 0 && pos.Par < ParCount()) CollectAddressLinks(TextRange(pos.Par, pos.Offset, pos.Par, pos.Offset + 1), links);
  if (TypingFeedbackState == 1) {
    TypingFeedbackPos = pos;
    TypingFeedbackState = 2;
  }
  // Field codes at the place that must stay after the new text are taken out meanwhile.
  const bool moveCodes = !Flag(dsNoFieldCodeHandling) && pos.Par < ParCount();
  if (moveCodes) {
    TFlagScope group(*this, dsInsertingGroup, breaks > 0 || Flag(dsInsertingGroup));
    DetachFieldCodes(pos, pos, true);
  }
  if (!(flags & 1)) AppendCharFormatCodes(block, PositionFormat, nullptr);
  auto* op = new TInsDelOp();
  op->Doc = this;
  if (!(flags & 4)) op->Flags |= idRegisters;
  if (TextInput && !Flag(dsSmartSpacing)) op->Flags |= idUserInput;
  op->Story = story;
  op->Text = &block;  // not owned: the insertion takes its bytes and drops the reference
  op->Breaks = breaks;
  op->Start = pos;
  try {
    op->ExecuteFirst();
  } catch (...) {
    // An insertion that took place is handed over, so that a rollback can take it out again.
    if (op->Steps > 0)
      AddSubOp(op);
    else
      delete op;
    if (moveCodes) PendingFieldCodes.pop_back();
    throw;
  }
  TTextPos start = op->Start, end = op->End;
  TPostActions& pa = GetPostActions();
  pa.Selection->Reset();
  AddSubOp(op);
  if (moveCodes) ReattachFieldCodes(end, end);
  TTextPos caret = end;
  if (flags & 0x40) {
    TSpacingResult r1, r2;
    FixSpacingAt(end, r1);
    bool separate = !(end.Par == start.Par && end.Offset - r1.Left <= start.Offset);
    if (separate) FixSpacingAt(start, r2);
    caret.Offset = end.Offset - r1.Left + (r1.Inserted ? 1 : 0);
    if (end.Par == start.Par) caret.Offset += -r2.Left - r2.Right + (r2.Inserted ? 1 : 0);
    if ((flags & 2) && separate) {
      TTextRange r = TextRange(start.Par, start.Offset - r2.Left + (r2.Inserted ? 1 : 0), caret.Par,
                               caret.Offset - (r1.Inserted ? 1 : 0));
      pa.Selection->SetRange(r);
    }
  } else if (flags & 2) {
    pa.Selection->SetRange(TextRange(start.Par, start.Offset, end.Par, end.Offset));
  }
  pa.Caret.Pos = caret;
  pa.Caret.Line = 0;
  pa.Caret.Page = 0;
  if (!links.empty()) UpdateAddressLinks(links);
  if (start.Par < ParCount() && (Par(start.Par)->Flags & pfDropCap)) RemoveInvalidDropCaps(start.Par);
}

void TDoc::ClassifySpacingAt(int32_t par, int32_t offset, const char16_t* text, uint8_t r[5]) {
  int32_t len = ParLength(par);
  bool hasBefore = offset > 0;
  char16_t before = hasBefore ? text[offset - 1] : 0;
  char16_t beforeBefore = offset > 1 ? text[offset - 2] : 0;
  auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
  if (!hasBefore)
    r[0] = 1;
  else if (IsSpaceChar(before))
    r[0] = 0;
  else if (digit(before) ||
           (before == u':' && offset >= 2 && offset <= len - 1 && digit(beforeBefore) && digit(text[offset])))
    r[0] = 1;
  else
    r[0] = static_cast<uint8_t>(ClassOf(ResolveQuote(before, beforeBefore, offset > 1)));
  char16_t at = offset < len ? text[offset] : 0;
  char16_t resolved = ResolveQuote(at, before, hasBefore);
  if (offset >= len || at == 0xFFFF || (offset == len - 1 && PlainCharOfCode(icSpecialChar, scContainerBreak) == at))
    r[1] = 2;
  else if (IsSpaceChar(at))
    r[1] = 0;
  else if (at == u':' && hasBefore && digit(before) && offset + 1 < len && digit(text[offset + 1]))
    r[1] = 2;
  else
    r[1] = static_cast<uint8_t>(ClassOf(resolved));
  r[2] = IsOpeningPunct(resolved);
  r[3] = IsClosingPunct(resolved) || offset >= len;
  r[4] = !r[2] && !r[3];
}

void TDoc::FixSpacingAt(const TTextPos& pos, TSpacingResult& result) {
  TFlagScope flag(*this, dsSmartSpacing);
  result = TSpacingResult{};
  TPostActions& pa = GetPostActions();
  pa.Caret.Pos = pos;
  pa.Caret.Line = 0;
  if (pos.Par < 0 || pos.Par >= ParCount()) return;
  TPar& p = *Par(pos.Par);
  WideString text;
  {
    TPlainText plain(p);
    text.assign(plain.Text, static_cast<size_t>(p.Length));
  }
  uint8_t r[5];
  ClassifySpacingAt(pos.Par, pos.Offset, text.c_str(), r);
  if ((r[0] == 2 || r[0] == 4) && (r[1] == 1 || r[1] == 4) && !FormatCodeAtGap(p, pos.Offset)) {
    TLinePos at{};
    at.Pos = pos;
    UpdateInsertionFormat(at, 0);
    InsertString(u" ", pos, 0x10001);
    result.Inserted = true;
    return;
  }
  int32_t left = 0, right = 0;
  while (pos.Offset - left > 0 && IsSpaceChar(text[pos.Offset - left - 1])) ++left;
  while (pos.Offset + right < p.Length && IsSpaceChar(text[pos.Offset + right])) ++right;
  if (left + right == 0) return;
  uint8_t rb[5], ra[5];
  ClassifySpacingAt(pos.Par, pos.Offset - left, text.c_str(), rb);
  ClassifySpacingAt(pos.Par, pos.Offset + right, text.c_str(), ra);
  if ((rb[0] == 2 || rb[0] == 4) && (ra[1] == 1 || ra[1] == 4)) {
    if (left > 0) {
      char16_t c = pos.Offset - left > 0 ? text[pos.Offset - left - 1] : 0;
      bool sentenceEnd = c == u'!' || c == u'.' || c == u'?';
      if (left == 2 && right == 0 && sentenceEnd)
        left = 0;  // two spaces after a sentence end may stay (the language options allow it)
      else
        --left;
    } else {
      --right;
    }
  }
  if (left + right > 0 && !FormatCodeAtGap(p, pos.Offset - left) && !FormatCodeAtGap(p, pos.Offset + right)) {
    TTextPos s{pos.Par, pos.Offset - left}, e{pos.Par, pos.Offset + right};
    ReplaceText(nullptr, &s, &e, 0x200);
    result.Left = left;
    result.Right = right;
  } else {
    result.Left = result.Right = 0;
  }
}

TInsDelOp* RecordRemoval(TDoc* doc, const TTextPos& start, const TTextPos& end, uint8_t flags, bool codesDetached) {
  auto* op = new TInsDelOp();
  op->Doc = doc;
  op->Flags = static_cast<uint8_t>(idInDocument | flags);
  op->Story = static_cast<uint8_t>(doc->StoryOfPar(start.Par));
  op->Start = start;
  op->End = end;
  op->Breaks = end.Par - start.Par;
  try {
    op->Execute();
  } catch (...) {
    if (codesDetached) doc->PendingFieldCodes.pop_back();
    throw;
  }
  return op;
}
