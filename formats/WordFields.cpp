// The Word binary reader's sections, bookmarks, notes, headers and footers and fields: the tables
// that place them in the text as it is read ("events") and the field characters.
#include <algorithm>
#include <set>

#include "document/Document.h"
#include "document/FieldCodes.h"
#include "document/Fonts.h"
#include "document/InlineCodes.h"
#include "document/Objects.h"
#include "document/Par.h"
#include "document/ParList.h"
#include "files/ReadContext.h"
#include "formats/WordBinary.h"
#include "formats/WordStructures.h"
#include "foundation/CodePages.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/CompoundFile.h"

namespace {

// ComputeNextEventCp returns this value when no table that applies has an entry left, so the event
// check in HandleWordEvents stays off for the rest of the story.
constexpr int32_t kNoEvent = 0x1FFFFFFF;
// Fields nested deeper than this still count in FieldDepth but get no entry in Levels, so the two
// agree only up to this depth.
constexpr int32_t kMaxFieldLevels = 20;

// The values index TWordStructures::Tables, and the loops up to 9 run through them in this order.
// At one and the same CP a bookmark start is therefore handled before a bookmark end, which lets
// an empty bookmark open before it closes.
enum : int { evBookmarkStart, evBookmarkEnd, evFootnoteRef, evFootnoteText, evEndnoteRef, evEndnoteText,
             evHeader, evTextBox, evHeaderTextBox };

bool NotBody(const TWordReader& r) { return (r.Doc.PasteTarget & ptOutsideBody) != 0; }

// A PLC of n+1 CPs and n entries of dataSize bytes into an event table.
void ReadPlc(TWordReader& r, uint32_t fc, uint32_t lcb, size_t dataSize, TWordEventTable& t, int32_t story) {
  t = TWordEventTable();
  t.Story = story;
  t.DataSize = dataSize;
  // A table too short for even one CP stays empty, and the look-ups skip a table without CPs.
  if (lcb < 4) return;
  std::string block;
  ReadWordTableBlock(r, fc, lcb, block);
  const auto* b = reinterpret_cast<const uint8_t*>(block.data());
  // There is one CP more than there are entries, hence the 4 bytes taken off first. With 4-byte
  // entries a block of 28 bytes gives (28 - 4) / 8 = 3 entries: four CPs in 16 bytes, then 12
  // bytes of data.
  const size_t n = (block.size() - 4) / (4 + dataSize);
  t.Cps.reserve(n + 1);
  for (size_t i = 0; i <= n; ++i) t.Cps.push_back(GetLE32s(b + 4 * i));
  t.Data.assign(b + 4 * (n + 1), b + 4 * (n + 1) + n * dataSize);
  // The CPs must ascend for the look-ups; a table whose CPs fall back ends there.
  for (size_t i = 1; i < t.Cps.size(); ++i)
    if (t.Cps[i] < t.Cps[i - 1]) {
      // The CPs before the fallen one stay, with data for one entry fewer. CPs 0, 10, 5 stop at i
      // = 2 and leave 0, 10 and a single entry.
      t.Cps.resize(i);
      t.Data.resize(std::min(t.Data.size(), (i > 0 ? i - 1 : 0) * dataSize));
      break;
    }
}

// The entries of a table: a text-box table's entries are met at their end CPs.
size_t EntryCount(const TWordEventTable& t) {
  // In a by-end table n + 1 CPs make n entries. In the others each CP counts, even a closing one,
  // unless the code that loaded the table has cut it off.
  if (t.ByEnd) return t.Cps.empty() ? 0 : t.Cps.size() - 1;
  return t.Cps.size();
}
// Table CPs count from the start of their story, while the reader's cp counts from the start of
// all the text. With a story start of 1000 and CPs 0, 40, 90, entry 0 of a by-end table lies at
// 1040 and entry 1 at 1090.
int32_t EntryCp(const TWordReader& r, const TWordEventTable& t, size_t i) {
  return r.StoryStart[t.Story] + t.Cps[t.ByEnd ? i + 1 : i];
}

// The first entry of a table whose CP is at least cp (binary search: the CPs ascend).
size_t FirstEntryAtOrAfter(const TWordReader& r, const TWordEventTable& t, int32_t cp) {
  const int32_t rel = cp - r.StoryStart[t.Story];
  // Leaving out the first CP of a by-end table makes the distance from begin an entry index in
  // both kinds of table. When no entry is left the result equals EntryCount, which callers test
  // for.
  auto begin = t.Cps.begin() + (t.ByEnd ? 1 : 0);
  auto end = t.ByEnd ? t.Cps.end() : t.Cps.end();
  if (begin > end) return EntryCount(t);
  return static_cast<size_t>(std::lower_bound(begin, end, rel) - begin);
}

// Tells whether a table has events in the story being read. Note references are not looked for
// inside the note texts (stories 1 and 4), and each text table belongs to its own story. The
// bookmark tables fall to the default, because one pair of tables serves all stories with CPs
// counted from the start of story 0.
bool TableApplies(const TWordReader& r, int table) {
  switch (table) {
    case evHeader:
      return r.Story == 2;
    case evTextBox:
      return r.Story == 5;
    case evHeaderTextBox:
      return r.Story == 6;
    case evFootnoteText:
      return r.Story == 1;
    case evEndnoteText:
      return r.Story == 4;
    case evFootnoteRef:
    case evEndnoteRef:
      return r.Story != 1 && r.Story != 4;
    default:
      return true;
  }
}

// Finds the nearest CP, from cp on, at which HandleWordEvents has work: the closing of a pending
// note mark or the first remaining entry of a table that applies. The result is kept in
// NextEventCp so that the characters in between need no table search.
int32_t ComputeNextEventCp(TWordReader& r, int32_t cp) {
  TWordStructures& s = *r.S;
  int32_t next = kNoEvent;
  if (s.PendingNoteMark && s.NoteMarkCloseCp >= cp) next = s.NoteMarkCloseCp;
  for (int k = 0; k < 9; ++k) {
    const TWordEventTable& t = s.Tables[k];
    if (!TableApplies(r, k) || t.Cps.empty()) continue;
    const size_t i = FirstEntryAtOrAfter(r, t, cp);
    if (i < EntryCount(t)) next = std::min(next, EntryCp(r, t, i));
  }
  return next;
}

// The paragraph an end code goes to: the one being built, or the one before it when the one
// being built is still empty.
TPar* EndCodePar(TWordReader& r, const TField* field) {
  TPar* par = r.Ctx.CurPar;
  // If the field's own start code already stands in the paragraph being built, the end code must
  // stay there too; in the paragraph before it would precede its start. Passing null for the field
  // skips this test.
  if (par->Length == 0 && r.Doc.ParCount() > 1 && (!field || !ParStartsWithFieldStart(r.Ctx, field)))
    par = r.Doc.Par(r.Doc.ParCount() - 2);
  return par;
}

// Searches from the end, where the most recently added fields are, and takes out one occurrence at
// most. The field itself is not deleted here.
void RemoveFromList(TList* list, const TField* field) {
  if (!list) return;
  for (int32_t i = list->Count - 1; i >= 0; --i)
    if (list->Get<TField>(i) == field) {
      list->Delete(i);
      return;
    }
}

// ---- Bookmarks

void BookmarkStart(TWordReader& r, size_t i) {
  TWordStructures& s = *r.S;
  if (i >= s.Bookmarks.size() || !s.Bookmarks[i]) return;
  const TWordEventTable& t = s.Tables[evBookmarkStart];
  if (t.Data.size() < (i + 1) * 4) return;
  // Each 4-byte entry begins with the signed index of the matching entry in the end table. A
  // negative index, or one past that table, leaves the bookmark unplaced.
  const int32_t ibkl = static_cast<int16_t>(GetLE16(t.Data.data() + 4 * i));
  if (ibkl < 0 || size_t(ibkl) >= EntryCount(s.Tables[evBookmarkEnd])) return;
  // The place packs the story above bit 16 and the end index below it; 0x01000000 and 0x02000000
  // are added once the start and end codes are written. A bookmark in story 0 with end 3 goes from
  // 3 to 0x01000003 to 0x03000003, and -1 means its start was not met.
  s.BookmarkPlace[i] = (r.Story << 16) | ibkl;
  if (s.BookmarkByEnd.size() <= size_t(ibkl)) s.BookmarkByEnd.resize(size_t(ibkl) + 1, -1);
  // When several starts name the same end, the highest start index wins. The others that wrote a
  // start code stay open until FinishWordStructures closes them.
  s.BookmarkByEnd[size_t(ibkl)] = std::max(s.BookmarkByEnd[size_t(ibkl)], static_cast<int32_t>(i));
  // In headers and footers the place is recorded without the start flag, so no code enters the
  // text and FinishWordStructures later removes the bookmark.
  if (r.Story == 2 || (r.Doc.PasteTarget & ptInHeaderFooter)) return;
  r.Ctx.CurPar->AppendCode(icFieldStart, static_cast<int32_t>(s.Bookmarks[i]->Handle));
  s.BookmarkPlace[i] |= 0x01000000;  // its start code is in the text
}

// k is an index into the end table; BookmarkByEnd, filled by BookmarkStart, leads back to the
// bookmark. An end whose start has not been met does nothing.
void BookmarkEnd(TWordReader& r, size_t k) {
  TWordStructures& s = *r.S;
  if (k >= s.BookmarkByEnd.size() || s.BookmarkByEnd[k] < 0) return;
  const size_t i = static_cast<size_t>(s.BookmarkByEnd[k]);
  const int32_t place = s.BookmarkPlace[i];
  if (place < 0 || !s.Bookmarks[i] || !(place & 0x01000000) || (place & 0x02000000)) return;  // a header's: dropped at the end
  TField* f = s.Bookmarks[i];
  EndCodePar(r, f)->AppendCode(icFieldEnd, static_cast<int32_t>(f->Handle));
  s.BookmarkPlace[i] |= 0x02000000;
}

// ---- Notes

void NoteReference(TWordReader& r, int kind, size_t i, int32_t cp) {
  TWordStructures& s = *r.S;
  if (NotBody(r)) return;
  // The null entry keeps the marks in step with the note texts: NoteText pairs text j with mark j,
  // so a reference left out altogether would shift the later notes onto the wrong marks.
  if (r.CurChar.Extras.Deleted) {
    s.NoteMarks[kind].push_back(nullptr);
    return;
  }
  const TWordEventTable& t = s.Tables[kind == 0 ? evFootnoteRef : evEndnoteRef];
  // The 2-byte entry of a reference is nonzero when the note is numbered automatically; otherwise
  // the text carries a mark of its own.
  const bool automatic = t.Data.size() >= (i + 1) * 2 && GetLE16(t.Data.data() + 2 * i) != 0;
  TField* mark = TField::CreateKind(fkNoteMark);
  if (automatic)
    mark->Flags |= ffAutoNumbered;
  else
    mark->CustomMark = true;
  s.NoteMarks[kind].push_back(mark);
  r.Doc.Fields->Add(mark);
  r.Ctx.CurPar->AppendCode(icFieldStart, static_cast<int32_t>(mark->Handle));
  // The mark stays open over the reference character. A reference at CP 50 is closed when
  // HandleWordEvents is called for 51, unless a field ends in the meantime and FieldEnd moves the
  // closing point.
  s.PendingNoteMark = mark;
  s.NoteMarkCloseCp = cp + 1;
}

void NoteText(TWordReader& r, int kind, size_t j) {
  TWordStructures& s = *r.S;
  const TWordEventTable& t = s.Tables[kind == 0 ? evFootnoteText : evEndnoteText];
  // A boundary both ends text j - 1 and starts text j. The end code is written only if the body of
  // the text before is the one still open, so a text that was skipped closes nothing.
  if (j > 0 && j - 1 < s.NoteBodies[kind].size() && s.NoteBodies[kind][j - 1] == s.OpenNoteBody && s.OpenNoteBody) {
    EndCodePar(r, nullptr)->AppendCode(icFieldEnd, static_cast<int32_t>(s.OpenNoteBody->Handle));
    s.OpenNoteBody = nullptr;
  }
  // The last CP only closes the table; there is no text behind it to start.
  if (j + 1 >= t.Cps.size()) return;
  // The table ends with the end of the last text and a final boundary of its own: a boundary
  // past the note marks starts no text.
  if (j >= s.NoteMarks[kind].size()) return;
  TField* mark = s.NoteMarks[kind][j];
  while (s.NoteBodies[kind].size() < j) s.NoteBodies[kind].push_back(nullptr);
  // The reference was deleted, so its text gets no body field. The null entry keeps NoteBodies
  // aligned with the boundaries for the test at the next one.
  if (!mark) {
    s.NoteBodies[kind].push_back(nullptr);
    return;
  }
  TField* body = TField::CreateKind(fkNoteBody);
  body->NoteFlag = static_cast<uint8_t>(kind);
  // Mark and body point to each other, so either one leads to the other half of the note.
  body->LinkedField = mark;
  mark->LinkedField = body;
  r.Doc.Fields->Add(body);
  r.Ctx.CurPar->AppendCode(icFieldStart, static_cast<int32_t>(body->Handle));
  s.NoteBodies[kind].push_back(body);
  s.OpenNoteBody = body;
}

// ---- Headers and footers

bool HasFieldCode(const TMemory& t) {
  // Inline codes are stepped over whole and other text two bytes at a time. Advancing by two bytes
  // inside a code could take part of its contents for the start of another code.
  for (int32_t at = 0; at + kInlineCodeSize <= t.Size;) {
    if (IsInlineCodeAt(t, at)) {
      if (IsFieldCodeKind(InlineCodeKind(t, at))) return true;
      at += kInlineCodeSize;
    } else {
      at += 2;
    }
  }
  return false;
}

// Ends the open header or footer text, if there is one. HeaderText calls it at every boundary, and
// FinishWordStory calls it for the last text, which may have no later boundary.
void CloseHeader(TWordReader& r) {
  TWordStructures& s = *r.S;
  if (!s.OpenHeader) return;
  TDoc& doc = r.Doc;
  // A header text ends with a paragraph mark of its own: the empty paragraph it ends goes.
  if (doc.ParCount() - s.HeaderStartPar > 2 && r.Ctx.CurPar->Length == 0) {
    // The candidate is the paragraph just before the one being built. With HeaderStartPar 10 and
    // 13 paragraphs that is number 11, so paragraph 10, which holds the start code, is never
    // removed. A paragraph with a field code stays as well, since removing it would leave a field
    // with only one of its codes.
    const TPar& guard = *doc.Par(doc.ParCount() - 2);
    if (guard.Length <= 1 && !HasFieldCode(guard.Text)) doc.Paragraphs->DeleteObjects(doc.ParCount() - 2, 1);
  }
  TPar* last = r.Ctx.CurPar;
  // The count is taken anew because the deletion above may have shortened the list. If the text
  // has only the paragraph being built, its end code goes there, after its start.
  if (last->Length == 0 && doc.ParCount() - s.HeaderStartPar > 1) {
    // The paragraph being built stays for the next text; the end goes to the one before.
    last = doc.Par(doc.ParCount() - 2);
  }
  last->AppendCode(icFieldEnd, static_cast<int32_t>(s.OpenHeader->Handle));
  s.OpenHeader = nullptr;
}

void HeaderText(TWordReader& r, size_t j) {
  TWordStructures& s = *r.S;
  // Closing comes before any of the returns below, because even an empty text or the final
  // boundary ends the text before it.
  CloseHeader(r);
  const std::vector<int32_t>& cps = s.HeaderCps;
  if (j + 1 >= cps.size()) return;
  // An empty text: the section takes the header or footer of the section before.
  if (cps[j + 1] <= cps[j]) return;
  // Six texts belong to each section, in a fixed order. Boundary 14 is section 2, slot 2. This
  // holds only because AttachWordHeaders has already removed the six separator texts from the
  // front.
  const size_t section = j / 6;
  if (section >= size_t(r.Doc.Sections->Count)) return;
  TSection* sec = r.Doc.Sections->Get<TSection>(static_cast<int32_t>(section));
  TField* f = TField::CreateKind(fkHeaderFooter);
  r.Doc.Fields->Add(f);
  sec->HeaderFooter[j % 6] = f;
  r.Ctx.CurPar->AppendCode(icFieldStart, static_cast<int32_t>(f->Handle));
  s.OpenHeader = f;
  // CloseHeader measures the length of the text from this paragraph, the one that took the start
  // code.
  s.HeaderStartPar = r.Doc.ParCount() - 1;
}

// ---- Text boxes

void TextBoxEnd(TWordReader& r, int which) {
  // Moves the paragraphs read since TextBoxParStart out of the document and into TextBoxes[which]:
  // 0 for text boxes of the body, 1 for those of headers. The last paragraph is still being built
  // and stays in the document.
  TWordStructures& s = *r.S;
  TDoc& doc = r.Doc;
  std::vector<TPar*> pars;
  const int32_t keep = doc.ParCount() - 1;
  for (int32_t i = s.TextBoxParStart; i < keep; ++i) pars.push_back(doc.Par(i));
  // The pointers in pars remain in use, so the paragraphs leave the list here without being
  // destroyed. From now on TextBoxes owns them.
  if (keep > s.TextBoxParStart) doc.Paragraphs->DeleteRange(s.TextBoxParStart, keep - s.TextBoxParStart);
  // The empty paragraph of the text's own final mark goes.
  if (pars.size() > 1 && pars.back()->Length <= 1 && !HasFieldCode(pars.back()->Text)) {
    delete pars.back();
    pars.pop_back();
  }
  // An entry is added even when no paragraph was collected, so that positions in the list keep
  // following the order of the text boxes.
  s.TextBoxes[which].push_back(std::move(pars));
}

// ---- Fields

bool EnclosingInCode(const TWordReader& r) {
  const TWordStructures& s = *r.S;
  const size_t top = std::min<size_t>(s.Levels.size(), kMaxFieldLevels);
  // The innermost level is left out on purpose: the question is whether the current field lies
  // within the code of an outer one. Such a field makes no field object of its own.
  for (size_t i = 0; i + 1 < top; ++i)
    if (s.Levels[i].InCode) return true;
  return false;
}

void SyncFieldFlags(TWordReader& r) {
  TWordStructures& s = *r.S;
  TDocReadContext& ctx = r.Ctx;
  const int32_t top = std::min<int32_t>(static_cast<int32_t>(s.Levels.size()), kMaxFieldLevels);
  // All levels are written, including the unused ones, so that flags of fields already ended do
  // not linger. FieldLevelTop is the index of the innermost level and -1 outside fields.
  for (int32_t i = 0; i < kMaxFieldLevels; ++i) {
    const uint8_t v = i < top && s.Levels[size_t(i)].InCode ? 1 : 0;
    r.InFieldCode[i] = v;
    ctx.FieldLevelFlags[i] = v;
  }
  ctx.FieldLevelTop = top - 1;
}

int32_t FieldTypeAt(const TWordReader& r, int32_t cp) {
  const auto& types = r.S->FieldTypes;
  const int32_t rel = cp - r.StoryStart[r.Story];
  // The list is sorted by CP and then type, and a type of 0 is the lowest possible, so the search
  // lands on the first entry at this CP. Without an entry the result is 0xFF.
  auto it = std::lower_bound(types.begin(), types.end(), std::make_pair(rel, uint8_t(0)));
  if (it != types.end() && it->first == rel) return it->second;
  return 0xFF;
}

TField* MakeField(TWordReader& r, TWordFieldLevel& level, int32_t type) {
  // The field may come back null. level.Field is then null too, and FieldEnd tries again with type
  // 0xFF.
  TField* f = BeginFieldFromCode(r.Ctx, level.Code, type, r.Story == 2);
  if (f) {
    EnsureList(r.Ctx.TypedFields);
    r.Ctx.TypedFields->Add(f);
  }
  level.Field = f;
  return f;
}

// Opens a level in its code part. No field is made yet, because its code has still to be collected
// by AddWordFieldCodeChar; the begin CP is kept to look up the type later.
void FieldBegin(TWordReader& r, int32_t cp) {
  TWordStructures& s = *r.S;
  ++r.FieldDepth;
  if (r.FieldDepth <= kMaxFieldLevels) s.Levels.push_back({nullptr, cp, {}, true});
  SyncFieldFlags(r);
}

void FieldSeparator(TWordReader& r) {
  TWordStructures& s = *r.S;
  // The separator of a field nested too deep must be ignored, since Levels.back() is then an outer
  // field.
  if (r.FieldDepth == 0 || r.FieldDepth > kMaxFieldLevels || s.Levels.empty()) return;
  TWordFieldLevel& level = s.Levels.back();
  if (!level.InCode) return;
  level.InCode = false;
  SyncFieldFlags(r);
  // The code is complete here, so the field is made now, before its result is read. The type is
  // stored with the begin character, hence BeginCp.
  if (!EnclosingInCode(r) && !level.Field) MakeField(r, level, FieldTypeAt(r, level.BeginCp));
}

void FieldEnd(TWordReader& r, int32_t cp) {
  TWordStructures& s = *r.S;
  if (r.FieldDepth == 0) return;
  if (r.FieldDepth > kMaxFieldLevels || s.Levels.empty()) {
    // Too deep: counted, but the field makes nothing.
    --r.FieldDepth;
    return;
  }
  TWordFieldLevel& level = s.Levels.back();
  TPar* par = r.Ctx.CurPar;
  // This applies only to an outermost field that ends while still in its code, that is, one
  // without a separator.
  if (r.FieldDepth == 1 && level.InCode && FieldTypeAt(r, level.BeginCp) == ftSymbol) {
    // A SYMBOL field without a result shows its character in its font.
    if (MakeField(r, level, ftSymbol)) {
      WideString fontName;
      int32_t c = ParseSymbolField(level.Code, fontName);
      // A character code outside 0x20 to 0xFFFF is replaced by a space, so the cast below cannot
      // cut it.
      if (c < 0x20 || c > 0xFFFF) c = 0x20;
      TRegFont* font = fontName.empty() ? nullptr : FindInstalledFont(fontName, 1);
      if (font) par->AppendCode(caFont, FontHandle(font));
      par->AppendText(WideString(1, static_cast<char16_t>(c)));
      // Goes back to the font of the running text, which would otherwise continue in the symbol's
      // font.
      if (font) par->AppendCode(caFont, r.CurChar.Char.Font);
    }
  }
  level.InCode = false;
  SyncFieldFlags(r);
  // A field within the code of an outer field only gives up its level. For the others, one that
  // had no separator is made here, at its end.
  if (!EnclosingInCode(r)) {
    if (!level.Field) MakeField(r, level, 0xFF);
    if (TField* f = level.Field) {
      par = r.Ctx.CurPar;
      if (f->Type != ftIndexEntry) {
        // An empty result gets a space, so that the field shows.
        bool empty = f->Range.Start.Pos.Par == r.Doc.ParCount() - 1 && f->Range.Start.Pos.Offset == par->Length;
        if (empty) par->AppendText(u" ");
      }
      // If the field began in this paragraph with an empty result, it was given a space above. An
      // empty paragraph here thus means that the result ended with the paragraph before, and the
      // end code goes there.
      if (par->Length == 0 && r.Doc.ParCount() > 1 && f->Type != ftIndexEntry) par = r.Doc.Par(r.Doc.ParCount() - 2);
      par->AppendCode(icFieldEnd, static_cast<int32_t>(f->Handle));
      RemoveFromList(r.Ctx.OpenFields, f);
      RemoveFromList(r.Ctx.TypedFields, f);
    }
  }
  // Level and depth are taken back together, and the flags are set again afterwards so that they
  // describe the enclosing field.
  s.Levels.pop_back();
  --r.FieldDepth;
  SyncFieldFlags(r);
  // A note mark still open when a field ends is held open past the field's end character, so that
  // its end code does not fall before the field's.
  if (s.PendingNoteMark) s.NoteMarkCloseCp = cp + 1;
}

// A symbol character (sprmCSymbol) as a SYMBOL field around the character in its font.
void SymbolChar(TWordReader& r) {
  // The low 16 bits hold the index into the font map and the high 16 bits the character:
  // 0xF0410002 is character 0xF041 in font 2. An index past the font map leaves the font name
  // empty.
  const int32_t sym = r.CurChar.Extras.Symbol;
  const uint32_t ftc = static_cast<uint32_t>(sym) & 0xFFFF;
  const char16_t c = static_cast<char16_t>(static_cast<uint32_t>(sym) >> 16);
  if (c <= 0x1F) return;
  WideString fontName;
  if (ftc < r.FontMap.size())
    if (const TRegFont* font = HandleTo<TRegFont>(static_cast<THandle32>(r.FontMap[ftc]))) fontName = font->FaceName;
  TField* f = TField::CreateType(ftSymbol);
  f->Code = BuildSymbolField(c, fontName);
  r.Doc.Fields->Add(f);
  TPar* par = r.Ctx.CurPar;
  par->AppendCode(icFieldStart, static_cast<int32_t>(f->Handle));
  par->AppendText(WideString(1, c));
  par->AppendCode(icFieldEnd, static_cast<int32_t>(f->Handle));
}

}  // namespace

// ---------------------------------------------------------------------------------------------

void ReadWordBookmarks(TWordReader& r) {
  TWordStructures& s = *r.S;
  // FibU32 takes two offsets, the first for the Word 6 header and the second for Word 97.
  ReadPlc(r, FibU32(r, 0x108, 0x14A), FibU32(r, 0x10C, 0x14E), 4, s.Tables[evBookmarkStart], 0);
  ReadPlc(r, FibU32(r, 0x110, 0x152), FibU32(r, 0x114, 0x156), 0, s.Tables[evBookmarkEnd], 0);
  // Names.
  const std::vector<WideString> names = ReadWordStringTable(r, FibU32(r, 0x100, 0x142), FibU32(r, 0x104, 0x146));
  // The last CP closes the table and is no bookmark. The test keeps an empty table at 0 instead of
  // letting the unsigned subtraction wrap.
  const size_t bookmarks = EntryCount(s.Tables[evBookmarkEnd]) > 0 ? EntryCount(s.Tables[evBookmarkEnd]) - 1 : 0;
  // Ends are entries of the end table less its final CP.
  s.Tables[evBookmarkEnd].Cps.resize(bookmarks);
  const size_t starts = EntryCount(s.Tables[evBookmarkStart]) > 0 ? EntryCount(s.Tables[evBookmarkStart]) - 1 : 0;
  s.Tables[evBookmarkStart].Cps.resize(starts);
  // One field is made for each bookmark before any text is read, so that the events need only an
  // index. Fields, places and names share the index of the start table; a place of -1 stands until
  // the start is met.
  for (size_t i = 0; i < bookmarks; ++i) {
    TField* f = TField::CreateKind(fkBookmark);
    if (i < names.size()) f->Code = names[i];
    r.Doc.Fields->Add(f);
    s.Bookmarks.push_back(f);
    s.BookmarkPlace.push_back(-1);
  }
}

// Loads the note tables and, for Word 97, the text-box tables. References lie in the main text, so
// their CPs count from story 0, while the texts count from stories 1 and 4. The text tables keep
// all their CPs, because NoteText needs the boundary that ends the last text.
void ReadWordNoteTables(TWordReader& r) {
  TWordStructures& s = *r.S;
  ReadPlc(r, FibU32(r, 0x68, 0xAA), FibU32(r, 0x6C, 0xAE), 2, s.Tables[evFootnoteRef], 0);
  ReadPlc(r, FibU32(r, 0x70, 0xB2), FibU32(r, 0x74, 0xB6), 0, s.Tables[evFootnoteText], 1);
  ReadPlc(r, FibU32(r, 0x1D2, 0x20A), FibU32(r, 0x1D6, 0x20E), 2, s.Tables[evEndnoteRef], 0);
  ReadPlc(r, FibU32(r, 0x1DA, 0x212), FibU32(r, 0x1DE, 0x216), 0, s.Tables[evEndnoteText], 4);
  // The reference tables: n CPs of references (the last CP closes the table).
  for (int k : {evFootnoteRef, evEndnoteRef})
    if (!s.Tables[k].Cps.empty()) s.Tables[k].Cps.pop_back();
  if (r.Word97) {
    ReadPlc(r, FibU32(r, 0, 0x25A), FibU32(r, 0, 0x25E), 22, s.Tables[evTextBox], 5);
    ReadPlc(r, FibU32(r, 0, 0x26A), FibU32(r, 0, 0x26E), 22, s.Tables[evHeaderTextBox], 6);
    // ByEnd is set after the loading because ReadPlc starts by resetting the table. A text box is
    // complete, and can be taken out, only at the end of its text.
    s.Tables[evTextBox].ByEnd = s.Tables[evHeaderTextBox].ByEnd = true;
  }
}

// Replaces FieldTypes with the table of one story. FieldTypeAt counts from the start of the story
// being read, so this table must belong to that story.
void ReadWordFieldTable(TWordReader& r, int32_t story) {
  TWordStructures& s = *r.S;
  s.FieldTypes.clear();
  static const uint32_t kW6[7] = {0xD8, 0xE8, 0xE0, 0, 0x1E2, 0, 0};
  static const uint32_t kW97[7] = {0x11A, 0x12A, 0x122, 0x132, 0x21A, 0x262, 0x272};
  const uint32_t offset = r.Word97 ? kW97[story] : kW6[story];
  // An offset of 0 stands for a story without a field table in this format; its fields then find
  // no type and get 0xFF.
  if (offset == 0) return;
  TWordEventTable t;
  ReadPlc(r, FibU32(r, offset, offset), FibU32(r, offset + 4, offset + 4), 2, t, story);
  // Only entries for begin characters (0x13 in the low five bits) are kept, with the type from the
  // second byte. Separators and ends are recognized in the text itself.
  for (size_t i = 0; i + 1 < t.Cps.size() && (i + 1) * 2 <= t.Data.size(); ++i)
    if ((t.Data[2 * i] & 0x1F) == 0x13) s.FieldTypes.emplace_back(t.Cps[i], t.Data[2 * i + 1]);
  // FieldTypeAt relies on this order for its binary search.
  std::sort(s.FieldTypes.begin(), s.FieldTypes.end());
}

// Story 3 is not read at all. The text-box stories are read only for Word 97, the only format for
// which their tables are loaded.
bool WordStoryRead(TWordReader& r, int32_t story) {
  if (story == 3) return false;
  if (story == 5 || story == 6) return r.Word97;
  (void)r;
  return true;
}

// Runs the events at cp, before which their codes are placed. A negative cp announces the start of
// a story and only sets up the first event. Entries run only when their CP equals cp, so a
// position that is passed over loses its events.
void HandleWordEvents(TWordReader& r, int32_t cp) {
  TWordStructures& s = *r.S;
  if (cp < 0) {
    if (r.Story == 5 || r.Story == 6) s.TextBoxParStart = r.Doc.ParCount() - 1;
    r.NextEventCp = ComputeNextEventCp(r, r.StoryStart[r.Story]);
    return;
  }
  // The old mark is closed before the tables are looked at. With references at 50 and 51, the
  // first must end before NoteReference replaces PendingNoteMark with the second.
  if (s.PendingNoteMark && cp >= s.NoteMarkCloseCp) {
    if (!NotBody(r)) r.Ctx.CurPar->AppendCode(icFieldEnd, static_cast<int32_t>(s.PendingNoteMark->Handle));
    s.PendingNoteMark = nullptr;
  }
  if (cp >= r.NextEventCp) {
    for (int k = 0; k < 9; ++k) {
      const TWordEventTable& t = s.Tables[k];
      if (!TableApplies(r, k) || t.Cps.empty()) continue;
      // Several entries may share one CP, such as nested bookmarks starting together; they run in
      // table order.
      for (size_t i = FirstEntryAtOrAfter(r, t, cp); i < EntryCount(t) && EntryCp(r, t, i) == cp; ++i) {
        switch (k) {
          case evBookmarkStart:
            BookmarkStart(r, i);
            break;
          case evBookmarkEnd:
            if (r.Story != 2) BookmarkEnd(r, i);
            break;
          case evFootnoteRef:
          case evEndnoteRef:
            NoteReference(r, k == evFootnoteRef ? 0 : 1, i, cp);
            break;
          case evFootnoteText:
          case evEndnoteText:
            NoteText(r, k == evFootnoteText ? 0 : 1, i);
            break;
          case evHeader:
            HeaderText(r, i);
            break;
          case evTextBox:
          case evHeaderTextBox:
            TextBoxEnd(r, k == evTextBox ? 0 : 1);
            // The next text box starts with the paragraph now being built.
            s.TextBoxParStart = r.Doc.ParCount() - 1;
            break;
          default:
            break;
        }
      }
    }
  }
  // Searching from cp + 1 keeps the entries just handled from running again.
  r.NextEventCp = ComputeNextEventCp(r, cp + 1);
}

// Handles the characters marked as special: field characters, note marks, pictures and drawn
// objects. Some others are dropped, and what remains can be a symbol character.
void HandleWordSpecialChar(TWordReader& r, char16_t c, int32_t cp) {
  TPar* par = r.Ctx.CurPar;
  switch (c) {
    case 0x13:
      FieldBegin(r, cp);
      return;
    case 0x14:
      FieldSeparator(r);
      return;
    case 0x15:
      FieldEnd(r, cp);
      return;
    case 2:
      par->AppendCode(icSpecialChar, scNoteMark);
      return;
    case 1:
    case 8:
      // A picture or object inside a field's code is not read. The depth is limited for the index,
      // so at depth 23 the flag of level 20 decides.
      if (r.FieldDepth > 0 && r.InFieldCode[std::min(r.FieldDepth, kMaxFieldLevels) - 1]) return;
      if (c == 1)
        ReadWordPictureChar(r, cp);
      else
        ReadWordDrawnObjectChar(r, cp);
      return;
    case 0: case 3: case 4: case 5: case 6: case 7: case 10: case 11: case 12: case 14: case 15: case 16:
    case 22: case 23: case 24: case 25: case 26: case 27: case 28: case 29: case 30:
    case 33: case 34: case 35: case 36: case 37: case 38: case 39: case 41:
      return;
    default:
      break;
  }
  // Within a field's code a symbol must not turn into a field in the text.
  if (r.FieldDepth > 0 && r.InFieldCode[std::min(r.FieldDepth, kMaxFieldLevels) - 1]) return;
  if (r.CurChar.Extras.Symbol != 0) SymbolChar(r);
}

// Adds a character to the code of the innermost field only; the code of a nested field does not
// enter the outer one. Beyond the maximum depth the characters are dropped, since they would
// otherwise join the code of level 20. Code longer than 32768 characters is cut.
void AddWordFieldCodeChar(TWordReader& r, char16_t c) {
  TWordStructures& s = *r.S;
  if (r.FieldDepth > kMaxFieldLevels || s.Levels.empty()) return;
  TWordFieldLevel& level = s.Levels.back();
  if (level.Code.size() < 32768) level.Code.push_back(c);
}

// ---------------------------------------------------------------------------------------------
// Sections

namespace {

void ApplySepSprm(TWordReader& r, uint16_t code, const uint8_t* op, size_t len, TWordSectionProps& p,
                  std::vector<std::pair<int32_t, int32_t>>& cols, std::vector<bool>& given) {
  // An operand shorter than expected reads as 0 instead of running past the bytes that are there.
  auto u8 = [&] { return len >= 1 ? int32_t(op[0]) : 0; };
  auto u16 = [&] { return len >= 2 ? int32_t(GetLE16(op)) : 0; };
  auto s16 = [&] { return len >= 2 ? int32_t(int16_t(GetLE16(op))) : 0; };
  switch (code) {
    case 0x301D: p.Orientation = u8(); break;
    case 0xB01F: p.PageWidth = u16(); break;
    case 0xB020: p.PageHeight = u16(); break;
    case 0xB021: p.LeftMargin = s16(); break;
    case 0xB022: p.RightMargin = s16(); break;
    case 0x9023: p.TopMargin = s16(); break;
    case 0x9024: p.BottomMargin = s16(); break;
    case 0xB017: p.HeaderDistance = u16(); break;
    case 0xB018: p.FooterDistance = u16(); break;
    case 0x300A: p.TitlePage = u8(); break;
    case 0x3009: p.BreakKind = u8(); break;
    // The file stores the number of columns less one: 2 means three columns.
    case 0x500B: p.ColumnCount = u16() + 1; break;
    case 0x3005: p.EvenlySpaced = u8(); break;
    case 0x900C: p.ColumnSpacing = s16(); break;
    case 0xF203:
    case 0xF204:
      // The first byte is the column index and the next two are its width (0xF203) or the space
      // after it (0xF204). Setting either marks the column as given.
      if (len >= 3 && op[0] < kMaxColumns) {
        auto& c = cols[op[0]];
        (code == 0xF203 ? c.first : c.second) = GetLE16(op + 1);
        given[op[0]] = true;
      }
      break;
    case 0x3019: p.LineBetween = u8(); break;
    case 0x300E: p.PageNumberFormat = u8(); break;
    case 0x501C: p.PageNumberStart = u16(); break;
    case 0x3011: p.PageNumberRestart = u8(); break;
    case 0x3012: p.EndnotesPerSection = u8(); break;
    case 0x3013: p.LineNumberRestart = u8(); break;
    case 0x5015: p.LineNumberIncrement = s16(); break;
    case 0x9016: p.LineNumberDistance = s16(); break;
    case 0x501B: p.LineNumberStart = s16(); break;
    case 0x303B: p.FootnotePosition = u8(); break;
    case 0x5040: p.FootnoteNumberFormat = u16(); break;
    case 0x503F: p.FootnoteStart = u16(); break;
    case 0x303C: p.FootnoteRestart = u8(); break;
    case 0x5042: p.EndnoteNumberFormat = u16(); break;
    case 0x5041: p.EndnoteStart = u16(); break;
    case 0x303E: p.EndnoteRestart = u8(); break;
    case 0x3000 + 153: p.HeaderFooterFlags = u8(); break;  // Word 6 sprmSGrpfIhdt, kept under its own code
    default: break;
  }
  (void)r;
}

// Translates the one-byte Word 6 codes to their Word 97 counterparts so that ApplySepSprm serves
// both formats. A code that is not listed gives 0 and is skipped.
uint16_t Word6SepCode(uint8_t c) {
  switch (c) {
    case 162: return 0x301D;
    case 164: return 0xB01F;
    case 165: return 0xB020;
    case 166: return 0xB021;
    case 167: return 0xB022;
    case 168: return 0x9023;
    case 169: return 0x9024;
    case 156: return 0xB017;
    case 157: return 0xB018;
    case 143: return 0x300A;
    case 142: return 0x3009;
    case 144: return 0x500B;
    case 138: return 0x3005;
    case 145: return 0x900C;
    case 136: return 0xF203;
    case 137: return 0xF204;
    case 158: return 0x3019;
    case 147: return 0x300E;
    case 161: return 0x501C;
    case 150: return 0x3011;
    case 151: return 0x3012;
    case 152: return 0x3013;
    case 154: return 0x5015;
    case 155: return 0x9016;
    case 160: return 0x501B;
    case 153: return 0x3000 + 153;
    default: return 0;
  }
}

}  // namespace

// Fills a section from the defaults overlaid with the properties stored for the section that
// contains cp. A negative cp selects the last section. If the stored properties are absent or
// cannot be read, the defaults remain.
void ApplyWordSectionProps(TWordReader& r, TSection& section, int32_t cp) {
  TWordSectionProps p = kWordSectionDefaults;
  std::vector<std::pair<int32_t, int32_t>> cols(kMaxColumns, {0, 0});
  std::vector<bool> given(kMaxColumns, false);
  const auto& cps = r.SectionCps;
  const size_t n = r.SectionSepx.size();
  if (n > 0) {
    size_t index = n - 1;
    if (cp >= 0)
      for (size_t i = 0; i < n && i + 1 < cps.size(); ++i)
        if (cps[i + 1] > cp) {
          index = i;
          break;
        }
    const uint32_t fc = r.SectionSepx[index];
    uint8_t head[2];
    // The value 0xFFFFFFFF marks a section without stored properties. The sums are made in 64 bits
    // so that a large offset cannot wrap and pass the size test.
    if (fc != 0xFFFFFFFFu && uint64_t(fc) + 2 <= r.MainSize && r.Storage->ReadStreamRange(r.MainStream, fc, head, 2)) {
      const uint16_t cb = GetLE16(head);
      if (cb > 0 && uint64_t(fc) + 2 + cb <= r.MainSize) {
        std::string sprms(cb, '\0');
        if (r.Storage->ReadStreamRange(r.MainStream, fc + 2, sprms.data(), cb)) {
          const auto* q = reinterpret_cast<const uint8_t*>(sprms.data());
          size_t at = 0;
          const size_t codeSize = r.Word97 ? 2 : 1;
          while (at + codeSize <= cb) {
            const size_t size = SprmSize(r.Word97, q + at, cb - at);
            // A size of 0 would keep the loop in place, and one past the block would read beyond
            // it; what was applied up to here stays.
            if (size == 0 || size > cb - at) break;
            const uint16_t code = r.Word97 ? GetLE16(q + at) : Word6SepCode(q[at]);
            const uint8_t* op = q + at + codeSize;
            size_t len = size - codeSize;
            if (code) ApplySepSprm(r, code, op, len, p, cols, given);
            at += size;
          }
        }
      }
    }
  }
  TPageParams& page = section.Page;
  page.Landscape = p.Orientation != 1;
  page.Width = p.PageWidth;
  page.Height = p.PageHeight;
  page.MarginLeft = p.LeftMargin;
  page.MarginRight = p.RightMargin;
  page.MarginTop = p.TopMargin;
  page.MarginBottom = p.BottomMargin;
  page.HeaderDistance = p.HeaderDistance;
  page.FooterDistance = p.FooterDistance;
  page.TitlePage = static_cast<uint8_t>(p.TitlePage != 0);
  // The sense is reversed: the file says that endnotes come after each section, the page that they
  // come at the end of the document.
  page.EndnotesAtDocEnd = static_cast<uint8_t>(p.EndnotesPerSection == 0);
  TColumnSettings& c = section.Columns;
  c.Count = std::clamp(p.ColumnCount, 1, kMaxColumns);
  c.EqualWidths = p.EvenlySpaced;
  c.Spacing = p.ColumnSpacing;
  c.LineBetween = p.LineBetween;
  for (int i = 0; i < kMaxColumns; ++i)
    if (given[size_t(i)]) {
      c.Columns[i].Width = cols[size_t(i)].first;
      c.Columns[i].SpacingAfter = cols[size_t(i)].second;
    }
  section.PageNumFormat = static_cast<uint8_t>(MapNfcToPageNumberStyle(p.PageNumberFormat));
  // -1 stands for numbering that does not restart in this section.
  section.PageNumStart = p.PageNumberRestart ? p.PageNumberStart : -1;
  if (const TSection* first = r.Ctx.FirstSection) {
    // The note options of the first section are the base; the values given for this section are
    // laid over them below.
    section.FootnoteOptions = first->FootnoteOptions;
    section.EndnoteOptions = first->EndnoteOptions;
  }
  // kUndefined32 marks a property that was not given, and the option inherited above then stays.
  auto take = [](int32_t v, auto& field) {
    if (v != kUndefined32) field = static_cast<std::remove_reference_t<decltype(field)>>(v);
  };
  take(p.FootnotePosition, section.FootnoteOptions.Location);
  take(p.FootnoteNumberFormat, section.FootnoteOptions.NumberFormat);
  take(p.FootnoteStart, section.FootnoteOptions.StartAt);
  take(p.FootnoteRestart, section.FootnoteOptions.Restart);
  take(p.EndnotePosition, section.EndnoteOptions.Location);
  take(p.EndnoteNumberFormat, section.EndnoteOptions.NumberFormat);
  take(p.EndnoteStart, section.EndnoteOptions.StartAt);
  take(p.EndnoteRestart, section.EndnoteOptions.Restart);
  page.LineNumberInterval = p.LineNumberIncrement >= 0 && p.LineNumberIncrement <= 100 ? p.LineNumberIncrement : 0;
  page.SetLineNumberRestartKind(static_cast<uint8_t>(std::min(p.LineNumberRestart, 2)));
  page.LineNumberDistance = p.LineNumberDistance >= 0 && p.LineNumberDistance <= 31680 ? p.LineNumberDistance : 0;
  const int32_t start = p.LineNumberStart + 1;
  page.LineNumberStart = start >= 1 && start <= 32767 ? start : 1;
  // Sections whose flags have not been set yet count as having all six header and footer texts.
  // AttachWordHeaders uses these flags to expand the Word 6 table, so the sections must be done
  // before it.
  r.S->SectionHeaderFlags.resize(size_t(std::max(r.Doc.Sections->Count, 1)), 0x3F);
  const int32_t index = r.Doc.Sections->IndexOf(&section);
  if (index >= 0 && size_t(index) < r.S->SectionHeaderFlags.size()) r.S->SectionHeaderFlags[size_t(index)] = p.HeaderFooterFlags;
}

// ---------------------------------------------------------------------------------------------
// Headers and footers

void AttachWordHeaders(TWordReader& r) {
  TWordStructures& s = *r.S;
  TWordEventTable t;
  ReadPlc(r, FibU32(r, 0xB0, 0xF2), FibU32(r, 0xB4, 0xF6), 0, t, 2);
  std::vector<int32_t> cps = t.Cps;
  if (!r.Word97 && !cps.empty()) {
    // Word 6 keeps only the texts a section has: each missing one becomes an empty text.
    std::vector<int32_t> expanded;
    size_t at = 0;
    // Writes six boundaries for each group and moves to the next stored one only after a text that
    // exists. Stored CPs 0, 10, 25 with flags 000101 give 0, 10, 10, 25, 25, 25: text 1 is empty,
    // and text 2 runs from 10 to 25.
    auto group = [&](uint32_t flags) {
      for (int bit = 0; bit < 6; ++bit) {
        const int32_t cp = at < cps.size() ? cps[at] : (cps.empty() ? 0 : cps.back());
        expanded.push_back(cp);
        if ((flags >> bit) & 1) ++at;
      }
    };
    std::string dop;
    const uint32_t lcbDop = FibU32(r, 0x154, 0x196);
    uint32_t separators = 0;
    if (lcbDop >= 2) {
      ReadWordTableBlock(r, FibU32(r, 0x150, 0x192), 2, dop);
      separators = static_cast<uint8_t>(dop[1]) & 0xE0;
    }
    group(separators);  // the note separators and their continuations
    for (int32_t i = 0; i < r.Doc.Sections->Count; ++i)
      group(size_t(i) < s.SectionHeaderFlags.size() ? s.SectionHeaderFlags[size_t(i)] : 0);
    expanded.push_back(at < cps.size() ? cps[at] : (cps.empty() ? 0 : cps.back()));
    cps = expanded;
  }
  // The first six texts are the note separators, so at least seven boundaries are needed before a
  // header can follow. Text 0 or text 3 with a length of exactly two characters clears its bit in
  // NoteSeparators.
  if (cps.size() >= 7) {
    if (cps[1] - cps[0] == 2) r.Doc.NoteSeparators &= static_cast<uint8_t>(~1u);
    if (cps[4] - cps[3] == 2) r.Doc.NoteSeparators &= static_cast<uint8_t>(~2u);
    // With the separators gone, boundary j belongs to section j / 6, as HeaderText expects.
    cps.erase(cps.begin(), cps.begin() + 6);
  } else {
    cps.clear();
  }
  s.HeaderCps = cps;
  TWordEventTable& h = s.Tables[evHeader];
  h = TWordEventTable();
  // The event table is filled by hand, because its boundaries may be the expanded ones and not
  // those read from the file.
  h.Story = 2;
  h.Cps = cps;
  r.PlcfHddFirstCp = cps.empty() ? 0 : std::max(cps[0], 0);
}

// Closes what a story leaves open at its end, where no further event would do it: the last header,
// the last note body or a pending note mark.
void FinishWordStory(TWordReader& r, int32_t story) {
  TWordStructures& s = *r.S;
  TDoc& doc = r.Doc;
  if (story == 2) CloseHeader(r);
  if ((story == 1 || story == 4) && s.OpenNoteBody) {
    EndCodePar(r, nullptr)->AppendCode(icFieldEnd, static_cast<int32_t>(s.OpenNoteBody->Handle));
    s.OpenNoteBody = nullptr;
  }
  if (story == 5 || story == 6) {
    // Text after the last text box belongs to none.
    const int32_t keep = doc.ParCount() - 1;
    if (keep > s.TextBoxParStart) doc.Paragraphs->DeleteObjects(s.TextBoxParStart, keep - s.TextBoxParStart);
  }
  if (s.PendingNoteMark && story == 0) {
    r.Ctx.CurPar->AppendCode(icFieldEnd, static_cast<int32_t>(s.PendingNoteMark->Handle));
    s.PendingNoteMark = nullptr;
  }
}

// After the stories: bookmarks that were not placed in the body go, bookmarks left open close.
void FinishWordStructures(TWordReader& r) {
  TWordStructures& s = *r.S;
  std::set<TField*> gone;
  for (size_t i = 0; i < s.Bookmarks.size(); ++i) {
    TField* f = s.Bookmarks[i];
    if (!f) continue;
    const int32_t place = s.BookmarkPlace[i];
    if (place >= 0 && (place & 0x01000000)) {
      // The end of this bookmark was not met, so its end code goes to the paragraph being built,
      // at the end of what was read.
      if (!(place & 0x02000000)) r.Ctx.CurPar->AppendCode(icFieldEnd, static_cast<int32_t>(f->Handle));
      continue;
    }
    gone.insert(f);
    // The entry is cleared because the field itself is deleted below.
    s.Bookmarks[i] = nullptr;
  }
  // One pass over the document's fields takes the bookmarks that were not placed out.
  if (!gone.empty()) {
    TList& fields = *r.Doc.Fields;
    // Running backwards keeps the indexes still to be visited valid when an entry is deleted.
    for (int32_t i = fields.Count - 1; i >= 0; --i) {
      TField* f = fields.Get<TField>(i);
      if (gone.count(f)) {
        fields.Delete(i);
        delete f;
      }
    }
  }
  // TextBoxEnd took these paragraphs out of the document's list, so the ones still held here must
  // be freed separately. Clearing the lists afterwards leaves no pointers to freed paragraphs.
  for (auto& boxes : s.TextBoxes)
    for (auto& pars : boxes)
      for (TPar* p : pars) delete p;
  for (auto& boxes : s.TextBoxes) boxes.clear();
}
