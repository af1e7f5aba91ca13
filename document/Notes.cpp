// Footnotes and endnotes: a note is a mark in the text (kind 3) linked to a body (kind 2) in
// story 1 (footnotes) or story 2 (endnotes); the body starts with a body mark (kind 4) that
// repeats the note's number or custom mark.
#include <algorithm>
#include <vector>

#include "document/FieldCodes.h"
#include "document/Fonts.h"
#include "document/Operations.h"
#include "document/Styles.h"

namespace {

constexpr int32_t kFootnoteTextStyleId = 29;
constexpr int32_t kEndnoteTextStyleId = 43;

// The mark's text: the custom text (in its font, the insertion font back after it) or the
// automatic number code; its length in positions.
int32_t AppendMarkText(TMemory& block, const TInsertNote_Options& o, const TCharFormat& around) {
  if (o.MarkText.empty()) {
    AppendInlineCode(block, icSpecialChar, scNoteMark);
    return 1;
  }
  const bool symbol = !o.MarkFont.empty();
  if (symbol)
    if (TRegFont* font = FindInstalledFont(o.MarkFont, 0)) AppendInlineCode(block, caFont, FontHandle(font));
  for (char16_t c : o.MarkText) block.AppendWord(c);
  if (symbol && around.Get(caFont) != kUndefined32) AppendInlineCode(block, caFont, around.Get(caFont));
  return static_cast<int32_t>(o.MarkText.size());
}

// Puts the codes of a mark around its text (a SYMBOL field inside for a custom mark with a font),
// each record recorded on its own, so that undo takes exactly them out.
void WrapMark(TDoc& d, TField* mark, const TInsertNote_Options& o, const TTextPos& at, int32_t length) {
  const TTextPos end{at.Par, at.Offset + length};
  if (!o.MarkText.empty() && !o.MarkFont.empty()) {
    TField* symbol = TField::CreateType(ftSymbol);
    symbol->Code = BuildSymbolField(o.MarkText[0], o.MarkFont);
    d.InsertFieldCodes(symbol, at, end);
  }
  d.InsertFieldCodes(mark, at, end);
}

// The note's mark: the body's link back, or a search of the field list for an unlinked body.
TField* MarkOfBody(const TField* body) {
  return body && body->LinkedField && body->LinkedField->Kind == fkNoteMark ? body->LinkedField : nullptr;
}

}  // namespace

bool TField::SetNoteNumber(const TSection* section, int32_t number) {
  NoteNumber = number;
  const bool endnote = LinkedField && LinkedField->NoteFlag == 1;
  const TNoteOptions& options =
      section ? (endnote ? section->EndnoteOptions : section->FootnoteOptions) : (endnote ? DefaultEndnoteOptions : DefaultFootnoteOptions);
  WideString text = FormatNumberByStyle(number, static_cast<uint8_t>(options.NumberFormat));
  if (text == NoteNumberText) return false;
  NoteNumberText = std::move(text);
  return true;
}

TField* TField::FindNoteRefTarget(TDoc& doc) const {
  doc.UpdateFieldIndex();
  WideString name;
  ParseNoteRefField(Code, nullptr, nullptr, name);
  TField* bookmark = doc.FindBookmark(name);
  TTextRange r;
  if (!bookmark || !doc.CopyFieldRange(bookmark, r)) return nullptr;
  if (TField* mark = doc.FindFieldOfKindAt(r.Start.Pos, fkNoteMark, nullptr)) return mark;
  // A bookmark that ends just after the mark.
  if (!IsTextRangeEmpty(r) && r.End.Pos.Offset >= 1)
    return doc.FindFieldOfKindAt({r.End.Pos.Par, r.End.Pos.Offset - 1}, fkNoteMark, nullptr);
  return nullptr;
}

bool TDoc::ParsShareContainer(int32_t a, int32_t b) {
  if (a < 0 || b < 0 || a >= ParCount() || b >= ParCount()) return false;
  auto container = [&](int32_t p) -> TField* {
    int32_t story = GetStoryOfPar(p);
    if (story == 1 || story == 2) return OpenFieldOfKind(GetStoryFirstPar(story), p, fkNoteBody, true);
    if (story == 3) return ContainerOfPar(p);
    return nullptr;
  };
  TField* first = container(a);
  return first && first == container(b);
}

void TDoc::InsertNote(TOpArg a1) {
  const auto* given = reinterpret_cast<const TInsertNote_Options*>(a1);
  if (!given) return;
  const TInsertNote_Options& o = *given;
  const bool endnote = o.NoteKind == 2;
  if (HasSelection()) {
    TPooledFragment ranges(CloneFragment(*Selection));
    ReplaceText(ranges.Get(), nullptr, nullptr, 0);
    Caret = GetPostActions().Caret;
    Selection->Reset();
  }
  const TTextPos at = Caret.Pos;
  const uint8_t story = static_cast<uint8_t>(StoryOfPar(at.Par));

  TField* mark = TField::CreateKind(fkNoteMark);
  TField* body = TField::CreateKind(fkNoteBody);
  const bool automatic = o.MarkText.empty();
  if (automatic)
    mark->Flags |= ffAutoNumbered;
  else
    mark->Code = o.MarkText;
  mark->CustomMark = !automatic;
  body->NoteFlag = endnote ? 1 : 0;
  mark->LinkedField = body;
  body->LinkedField = mark;

  const TCharFormat& markFormat = endnote ? EndnoteMarkFormat : FootnoteMarkFormat;
  TLinePos where{};
  where.Pos = at;
  UpdateInsertionFormat(where, 0);
  const TCharFormat insertion = TypingFormat;
  int32_t length;
  {
    TPooledMemory block;
    AppendCharFormatCodes(*block, insertion, nullptr);
    AppendCharFormatCodes(*block, markFormat, nullptr);
    length = AppendMarkText(*block, o, insertion);
    // The insertion puts the format in force at the place back after the mark.
    TFlagScope held(*this, dsNoteOrderHeld);
    InsertTextBlock(*block, at, 0, story, 0);
  }
  WrapMark(*this, mark, o, at, length);

  const int32_t styleId = endnote ? kEndnoteTextStyleId : kFootnoteTextStyleId;
  EnsureBuiltinStyle(styleId);
  const int32_t style = Styles->IndexOfBuiltinId(styleId);
  TCharFormat styleChars = DefaultCharFormat;
  if (TStyle* s = Styles->StyleAt(style)) s->GetFormats(&styleChars, nullptr, 0);
  TypingFormat = styleChars;

  const uint8_t noteStory = endnote ? 2 : 1;
  const TTextPos bodyAt{GetStoryFirstPar(noteStory), 0};
  // The body is a paragraph of its own with all its codes, so that undo takes exactly it out.
  {
    TField* bodyMark = TField::CreateKind(fkNoteNumberMark);
    TField* symbol = nullptr;
    if (!o.MarkText.empty() && !o.MarkFont.empty()) {
      symbol = TField::CreateType(ftSymbol);
      symbol->Code = BuildSymbolField(o.MarkText[0], o.MarkFont);
    }
    TPooledMemory block;
    AppendInlineCode(*block, icFieldStart, static_cast<int32_t>(body->Handle));
    AppendInlineCode(*block, icFieldStart, static_cast<int32_t>(bodyMark->Handle));
    if (symbol) AppendInlineCode(*block, icFieldStart, static_cast<int32_t>(symbol->Handle));
    AppendCharFormatCodes(*block, styleChars, nullptr);
    AppendMarkText(*block, o, styleChars);
    if (symbol) AppendInlineCode(*block, icFieldEnd, static_cast<int32_t>(symbol->Handle));
    AppendInlineCode(*block, icFieldEnd, static_cast<int32_t>(bodyMark->Handle));
    AppendCharFormatCodes(*block, styleChars, nullptr);
    block->AppendWord(u' ');
    AppendInlineCode(*block, icSpecialChar, scContainerBreak);
    AppendInlineCode(*block, icFieldEnd, static_cast<int32_t>(body->Handle));
    AppendParBreakWithFormat(*block, DefaultParFormat);
    // Appended after every paragraph, then moved to the start of its story: no code of another
    // note is carried around the new paragraph.
    TFlagScope making(*this, dsCreatingContainers);
    InsertTextBlock(*block, TTextPos{ParCount(), 0}, 1, noteStory, 1);
    if (ParCount() - 1 != bodyAt.Par) {
      auto* move = new TMoveParsOp();
      move->Doc = this;
      move->Source = ParCount() - 1;
      move->Count = 1;
      move->Dest = bodyAt.Par;
      move->Execute();
    }
  }
  const int32_t notePar = bodyAt.Par;

  TTextRange range;
  if (CopyFieldRange(body, range)) {
    ApplyStyle(nullptr, &range, style, 1, nullptr, nullptr);
    TTextRange first = range;
    first.End.Pos.Offset = std::max(first.Start.Pos.Offset, range.End.Pos.Offset - 2);
    first.End.Pos.Par = range.Start.Pos.Par;
    if (!IsTextRangeEmpty(first)) FormatFont(nullptr, &first, &markFormat, 0);
  }
  // The new text stands first in its story; it moves to the place of its mark.
  OrderNoteTexts();
  TTextRange placed;
  const int32_t bodyPar = CopyFieldRange(body, placed) ? placed.Start.Pos.Par : notePar;
  TPostActions& pa = GetPostActions();
  pa.Selection->Reset();
  pa.Caret = TLinePos{};
  pa.Caret.Pos = TTextPos{bodyPar, std::max(1, length) + 1};
}

void TDoc::ConvertNotes(TOpArg a1) {
  const auto* given = reinterpret_cast<const TList*>(a1);
  if (!given || given->Count == 0) return;
  std::vector<TField*> bodies;
  for (int32_t i = 0; i < given->Count; ++i) {
    TField* f = given->Get<TField>(i);
    if (f && f->Kind == fkNoteBody && IsFieldInDocument(f)) bodies.push_back(f);
  }
  if (bodies.empty()) return;
  for (auto it = bodies.rbegin(); it != bodies.rend(); ++it) {
    TField* body = *it;
    const bool toEndnote = body->NoteFlag == 0;
    const int32_t styleId = toEndnote ? kEndnoteTextStyleId : kFootnoteTextStyleId;
    EnsureBuiltinStyle(styleId);
    TTextRange r;
    if (!CopyFieldRange(body, r)) continue;
    ApplyStyle(nullptr, &r, Styles->IndexOfBuiltinId(styleId), 1, nullptr, nullptr);
    if (!CopyFieldRange(body, r)) continue;
    const uint8_t from = toEndnote ? 1 : 2, to = toEndnote ? 2 : 1;
    const int32_t count = r.End.Pos.Par - r.Start.Pos.Par + 1;
    auto* op = new TMoveParsOp();
    op->Doc = this;
    op->Source = r.Start.Pos.Par;
    op->Count = count;
    // The start of the other story, counted in the list without the moved paragraphs.
    op->Dest = toEndnote ? GetStoryFirstPar(2) - count : GetStoryFirstPar(1);
    op->StoryChange = true;
    op->SourceStory = from;
    op->DestStory = to;
    op->Execute();
  }
  auto* op = new TConvertNotesOp();
  op->Doc = this;
  op->Notes = AcquireList();
  for (TField* b : bodies) op->Notes->Add(b);
  op->Execute();
  OrderNoteTexts();
  TTextRange first;
  if (CopyFieldRange(bodies.front(), first)) {
    TPostActions& pa = GetPostActions();
    pa.Selection->Reset();
    pa.Caret = TLinePos{};
    pa.Caret.Pos = first.Start.Pos;
  }
}

void TDoc::OrderNoteTexts() {
  if (Flag(dsNoteOrderHeld)) return;
  for (int32_t story = 1; story <= 2; ++story) {
    if (StoryCounts[story] == 0) continue;
    TList list;
    ListNotes(list, story);
    struct TNote {
      TField* Body;
      TTextPos Mark;
    };
    std::vector<TNote> notes;
    for (int32_t i = 0; i < list.Count; ++i) {
      TField* body = list.Get<TField>(i);
      TTextRange mr;
      TField* mark = MarkOfBody(body);
      // A body whose mark is gone keeps its place after the others.
      TTextPos pos = mark && CopyFieldRange(mark, mr) ? mr.Start.Pos : TTextPos{INT32_MAX, i};
      notes.push_back({body, pos});
    }
    std::stable_sort(notes.begin(), notes.end(),
                     [](const TNote& a, const TNote& b) { return CompareTextPos(a.Mark, b.Mark) < 0; });
    int32_t place = GetStoryFirstPar(story);
    for (const TNote& n : notes) {
      TTextRange r;
      if (!CopyFieldRange(n.Body, r)) continue;
      const int32_t count = r.End.Pos.Par - r.Start.Pos.Par + 1;
      if (r.Start.Pos.Par > place) {
        auto* op = new TMoveParsOp();
        op->Doc = this;
        op->Source = r.Start.Pos.Par;
        op->Count = count;
        op->Dest = place;
        op->Execute();
      }
      place += count;
    }
  }
}

void TDoc::DeleteNoteTexts(const std::vector<TField*>& marks) {
  if (marks.empty()) return;
  const TLinePos keep = GetPostActions().Caret;
  for (int32_t story = 2; story >= 1; --story) {
    // The bodies of the story in text order, then runs of adjacent bodies, the last run first.
    std::vector<TTextRange> ranges;
    for (TField* mark : marks) {
      TField* body = mark->LinkedField;
      TTextRange r;
      if (!body || body->Kind != fkNoteBody || body->NoteFlag != story - 1 || !CopyFieldRange(body, r)) continue;
      if (GetStoryOfPar(r.Start.Pos.Par) != story) continue;
      ranges.push_back(r);
    }
    std::sort(ranges.begin(), ranges.end(),
              [](const TTextRange& a, const TTextRange& b) { return a.Start.Pos.Par < b.Start.Pos.Par; });
    std::vector<std::pair<int32_t, int32_t>> runs;
    for (const TTextRange& r : ranges) {
      if (!runs.empty() && runs.back().second + 1 == r.Start.Pos.Par)
        runs.back().second = r.End.Pos.Par;
      else if (runs.empty() || r.Start.Pos.Par > runs.back().second)
        runs.emplace_back(r.Start.Pos.Par, r.End.Pos.Par);
    }
    // Each run goes as whole paragraphs with their codes: moved behind every other paragraph and
    // taken off the end there, so that no paragraph is joined and undo puts back exactly them.
    for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
      const int32_t count = it->second - it->first + 1;
      if (it->second + 1 < ParCount()) {
        auto* move = new TMoveParsOp();
        move->Doc = this;
        move->Source = it->first;
        move->Count = count;
        move->Dest = ParCount() - count;
        move->Execute();
      }
      auto* op = new TInsDelOp();
      op->Doc = this;
      op->Flags = static_cast<uint8_t>(idInDocument | idRegisters);
      op->Story = static_cast<uint8_t>(story);
      op->Start = TTextPos{ParCount() - count, 0};
      op->End = TTextPos{ParCount(), 0};
      op->Breaks = count;
      op->Execute();
    }
  }
  GetPostActions().Caret = keep;
}
