// The fix-ups that finish a loaded document; see files/PostLoadFixups.h.
#include "files/PostLoadFixups.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "document/Document.h"
#include "document/FieldCodes.h"
#include "document/InsertDelete.h"
#include "document/Lists.h"
#include "document/Operations.h"
#include "document/Shapes.h"
#include "document/StandIns.h"
#include "document/Styles.h"
#include "document/Tables.h"
#include "files/DocFormat.h"
#include "files/PictureLinks.h"
#include "files/ReadContext.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/Strings.h"

namespace {

// Must equal the field type that ResolvePictureLinks looks for: RunPostLoadFixups calls that pass
// only when it finds a field of this type.
constexpr int32_t kIncludePictureFieldType = 67;

// ---------------------------------------------------------------------------------------------
// A paragraph's text as a sequence of characters and codes, for edits that insert, move and
// delete codes.

struct TUnit {
  // Tells the two forms of a unit apart: when false only Char counts, when true only Kind and
  // Value.
  bool Code = false;
  char16_t Char = 0;
  uint8_t Kind = 0;
  int32_t Value = 0;
};

TUnit CodeUnit(uint8_t kind, int32_t value) { return TUnit{true, 0, kind, value}; }

// Flattens a paragraph so that edits can insert and erase by index instead of by byte offset. The
// result is a copy: the paragraph changes only when the units go back through WriteUnits.
std::vector<TUnit> ReadUnits(const TPar& par) {
  std::vector<TUnit> units;
  ForEachTextUnit(
      par.Text, [&](char16_t c) { units.push_back(TUnit{false, c, 0, 0}); },
      [&](uint8_t kind, int32_t value) { units.push_back(CodeUnit(kind, value)); });
  return units;
}

// The inverse of ReadUnits: rebuilds the text and its Length together, as one without the other
// would break position arithmetic. Length counts characters and object codes; other codes take no
// position. Two characters, one object code and one style code give a Length of 3.
void WriteUnits(TPar& par, const std::vector<TUnit>& units) {
  TMemory text;
  int32_t length = 0;
  for (const TUnit& u : units) {
    if (u.Code) {
      AppendInlineCode(text, u.Kind, u.Value);
      if (IsObjectCodeKind(u.Kind)) ++length;
    } else {
      text.AppendWord(u.Char);
      ++length;
    }
  }
  par.Text.SetData(text.Data, text.Size);
  par.Length = length;
  par.TextChanged();
}

// For a field code, Value holds the field's handle, which is resolved here. Characters and codes
// of other kinds give null, so callers can pass a unit without testing it first.
TField* FieldOfUnit(const TUnit& u) {
  return u.Code && IsFieldCodeKind(u.Kind) ? HandleTo<TField>(static_cast<THandle32>(u.Value)) : nullptr;
}

// Compares handles without resolving the one in the text, so f must not be null.
bool IsFieldUnit(const TUnit& u, uint8_t kind, const TField* f) {
  return u.Code && u.Kind == kind && static_cast<THandle32>(u.Value) == f->Handle;
}

// A reverse search limited to position 0 tests only the start of the string instead of scanning
// all of it.
bool StartsWith(const WideString& s, const char16_t* prefix) { return s.rfind(prefix, 0) == 0; }

// The record's codes, start and end, as positions; false when they are not both in the text.
bool FieldRange(TDoc& doc, const TField* f, TTextRange& r) { return doc.CopyFieldRange(f, r); }

// The document's bookmarks, in the order of their records.
std::vector<TField*> Bookmarks(const TDoc& doc) {
  std::vector<TField*> out;
  for (int32_t i = 0; i < doc.Fields->Count; ++i)
    if (TField* f = doc.Fields->Get<TField>(i); f->Kind == fkBookmark) out.push_back(f);
  return out;
}

// ---------------------------------------------------------------------------------------------
// Marker bookmarks

// The first bookmark in text order whose name begins with the prefix.
TField* FirstBookmarkWithPrefix(TDoc& doc, const char16_t* prefix) {
  const std::vector<TField*> all = Bookmarks(doc);
  // The records alone show whether any name matches, so a document without such a bookmark is not
  // indexed for nothing.
  if (std::none_of(all.begin(), all.end(), [&](const TField* f) { return StartsWith(f->Code, prefix); })) return nullptr;
  // FieldList gives the text order only once the index is current; the records searched above are
  // not in that order.
  doc.UpdateFieldIndex();
  for (int32_t i = 0; i < doc.FieldList->Count; ++i) {
    TField* f = doc.FieldList->Get<TField>(i);
    if (f->Kind == fkBookmark && StartsWith(f->Code, prefix)) return f;
  }
  return nullptr;
}

// Adjoining underscores give empty parts, and an empty string gives one empty part. "_x_12_40"
// splits into "", "x", "12" and "40", so with a prefix of that form the numbers start at index 2,
// where ReadMarkerBookmarks reads them.
std::vector<WideString> SplitAtUnderscores(const WideString& s) {
  std::vector<WideString> parts(1);
  for (char16_t c : s) {
    if (c == u'_')
      parts.emplace_back();
    else
      parts.back() += c;
  }
  return parts;
}

// The index is refreshed first because earlier removals may have changed it. A field the document
// no longer lists is left alone, which matters to FixPictureBullets, where several fields are
// removed in a row.
void RemoveFieldIfPresent(TDoc& doc, TField* f) {
  doc.UpdateFieldIndex();
  if (doc.IsFieldInDocument(f)) doc.RemoveField(f);
}

// ---------------------------------------------------------------------------------------------
// Bookmark names

struct TRename {
  // Old stays the name that field codes in the text still use, even when the bookmark is renamed
  // twice; New is always the final name.
  WideString Old, New;
};

// Where the field code names the bookmark, after a space or else after a double quote, as a
// whole word; npos when it does not.
size_t FindNameInCode(const WideString& code, const WideString& name) {
  // The whole code is searched for the name after a space before quotes are tried. In "PAGEREF
  // Note \h" the key " Note" is found at 7 and the result is 8, the name without its lead.
  for (char16_t lead : {u' ', u'"'}) {
    const WideString key = WideString(1, lead) + name;
    for (size_t at = code.find(key); at != WideString::npos; at = code.find(key, at + 1)) {
      const size_t end = at + key.size();
      // The character after the match must end the word: looking for "Note" passes over "Note1"
      // and the search goes on one position later.
      if (end == code.size() || code[end] == u' ' || code[end] == u'"' || code[end] == u'\\') return at + 1;
    }
  }
  return WideString::npos;
}

// Null means that the bookmark kept its name. The comparison is the one FixBookmarkNames uses for
// clashes, so a reference is matched by the same rule as the names themselves.
const TRename* FindRename(const std::vector<TRename>& renames, const WideString& name) {
  for (const TRename& r : renames)
    if (SameTextW(r.Old, name)) return &r;
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Lists

// A level the reader left as a new list has it.
bool IsEmptyLevel(const TListLevel& l) { return l.NumberText.empty() && l.Strings[0].empty() && l.Strings[1].empty(); }

// Style 255 passes this test too; code that must treat it differently checks for it separately, as
// RebuildNumberText and MergeLists do.
bool IsBulletLevel(const TListLevel& l) { return l.NumberStyle >= 23; }

// Old-style prefixes and suffixes keep their bytes: each becomes the unit of the same value.
WideString WidenBytes(const std::string& s) {
  WideString w;
  // Going through uint8_t prevents sign extension where char is signed: byte 0xE9 becomes U+00E9,
  // not U+FFE9.
  for (char c : s) w += static_cast<char16_t>(static_cast<uint8_t>(c));
  return w;
}

// The number text of an old-style numbered level: the previous level's when it shows it, its
// prefix, the placeholder of its own number and its suffix.
void RebuildNumberText(TAutoList& list, int32_t level) {
  TListLevel& l = list.Levels[level];
  // Styles 23 to 254 keep the text they have; 255 goes on and is rebuilt like a number.
  if (l.NumberStyle >= 23 && l.NumberStyle != 255) return;
  // A numbered level with neither prefix nor suffix gets a full stop. It is stored in the level
  // itself, so a second rebuild gives the same text.
  if (l.Strings[0].empty() && l.Strings[1].empty() && l.NumberStyle != 255) l.Strings[1] = ".";
  // This reads the finished text of the level above, so levels must be rebuilt from 0 upwards.
  // With "." as suffix at level 0 and ")" at level 1, a level 1 that shows the previous one
  // becomes placeholder 0, ".", placeholder 1, ")".
  WideString text = level > 0 && l.ShowPrevious ? list.Levels[level - 1].NumberText : WideString();
  text += WidenBytes(l.Strings[0]);
  // The placeholder is the character whose value is the level itself, 0 to 8, not a digit.
  text += static_cast<char16_t>(level);
  text += WidenBytes(l.Strings[1]);
  l.NumberText = text.substr(0, 255);
}

int32_t ParListLevel(const TParFormat& f) {
  // An undefined level counts as 0 and others are forced into 0 to 8, so the result can index the
  // nine Levels directly: 12 gives 8.
  const int32_t v = f.Get(TParFormat::ListLevel);
  return v == kUndefined32 ? 0 : std::clamp(v, 0, 8);
}

// ---------------------------------------------------------------------------------------------
// Note references

constexpr int32_t kNoStyle = INT32_MIN;

bool IsStyleCode(const TUnit& u) { return u.Code && u.Kind == caCharStyle; }
// True for the code that ends superscript as well as the one that starts it; callers tell them
// apart by Value, where 1 starts it and other values end it.
bool IsSuperscriptCode(const TUnit& u) { return u.Code && u.Kind == caVertPos; }

// Wraps the note marks of a note paragraph in the reference style; false when it changed nothing.
bool WrapNoteMarks(TPar& par, int32_t style) {
  // Two ways are tried. Note-mark characters are each put between a code for the style and a code
  // with -1 that ends it; only when there is none is a superscript run in the note's body wrapped
  // instead.
  std::vector<TUnit> units = ReadUnits(par);
  bool changed = false;
  for (size_t i = 0; i < units.size(); ++i) {
    if (!(units[i].Code && units[i].Kind == icSpecialChar && units[i].Value == scNoteMark)) continue;
    // The closing code goes in first so that i still points at the mark. For X M Y with the mark
    // at 1 the result is X S M E Y, and i moves on to 3, the closing code, so the same mark is not
    // met again.
    units.insert(units.begin() + static_cast<std::ptrdiff_t>(i) + 1, CodeUnit(caCharStyle, -1));
    units.insert(units.begin() + static_cast<std::ptrdiff_t>(i), CodeUnit(caCharStyle, style));
    i += 2;
    changed = true;
  }
  if (!changed) {
    // A mark written as superscript text at the start of the note's body.
    size_t firstSuper = SIZE_MAX;
    bool bodyStart = false;
    for (size_t i = 0; i < units.size(); ++i) {
      const TUnit& u = units[i];
      // The first code that ends superscript settles the matter: the run is wrapped if superscript
      // was on and the note body had started, and the search stops either way. Later superscript
      // in the note is ordinary text.
      if (IsSuperscriptCode(u) && u.Value != 1) {
        if (firstSuper != SIZE_MAX && bodyStart) {
          // Again the later insertion comes first, as inserting at firstSuper would shift i.
          units.insert(units.begin() + static_cast<std::ptrdiff_t>(i), CodeUnit(caCharStyle, -1));
          units.insert(units.begin() + static_cast<std::ptrdiff_t>(firstSuper), CodeUnit(caCharStyle, style));
          changed = true;
        }
        break;
      }
      if (IsSuperscriptCode(u) && firstSuper == SIZE_MAX) firstSuper = i;
      if (u.Code && u.Kind == icFieldStart)
        if (TField* f = FieldOfUnit(u); f && f->Kind == fkNoteBody) bodyStart = true;
    }
  }
  if (changed) WriteUnits(par, units);
  return changed;
}

// Puts every run in a reference style inside a note-mark field: the note's mark (kind 3) found
// just before the run, or a new mark of the note's own (kind 4). True when it changed anything.
bool WrapStyledRuns(TDoc& doc, TPar& par, int32_t footStyle, int32_t endStyle) {
  // Works on each code that switches to one of the two styles: finds or creates the mark field,
  // then sets its end code where the run ends. The paragraph is written back once, after all runs.
  std::vector<TUnit> units = ReadUnits(par);
  bool changed = false;
  for (size_t i = 0; i < units.size(); ++i) {
    if (!IsStyleCode(units[i]) || (units[i].Value != footStyle && units[i].Value != endStyle)) continue;
    const int32_t style = units[i].Value;
    // The mark's start code among the codes just before the style code.
    TField* mark = nullptr;
    size_t markAt = 0;
    // Only codes that directly precede the style code are searched; the first character met going
    // backwards ends the search, so a mark further away is not taken for this run's.
    for (size_t j = i; j-- > 0 && units[j].Code;) {
      TField* f = units[j].Kind == icFieldStart ? FieldOfUnit(units[j]) : nullptr;
      if (f && f->Kind == fkNoteMark) {
        mark = f;
        markAt = j;
        break;
      }
    }
    if (!mark) {
      // A run without a character (a style the reader carried into a note and reset at once) marks
      // nothing: an empty mark of its own would come back one more with every save and load.
      size_t end = i + 1;
      // Looks past format codes, repeats of the same style among them, for something the run
      // really contains. Reaching the end of the text, another style or a field code means that
      // the run is empty.
      while (end < units.size() && units[end].Code && IsFormatCodeKind(units[end].Kind) &&
             !(IsStyleCode(units[end]) && units[end].Value != style))
        ++end;
      if (end >= units.size() || (units[end].Code && (IsStyleCode(units[end]) || IsFieldCodeKind(units[end].Kind))))
        continue;
    }
    size_t styleAt = i;
    if (mark) {
      // An existing mark already has an end code, which is taken out because a new one is set at
      // the end of the run below; leaving it would give the field two ends.
      for (size_t k = markAt + 1; k < units.size(); ++k)
        if (IsFieldUnit(units[k], icFieldEnd, mark)) {
          units.erase(units.begin() + static_cast<std::ptrdiff_t>(k));
          break;
        }
    } else {
      mark = TField::CreateKind(fkNoteNumberMark);
      // The record has to be in the document's list as well as in the text: the two codes carry
      // only its handle.
      doc.Fields->Add(mark);
      units.insert(units.begin() + static_cast<std::ptrdiff_t>(i), CodeUnit(icFieldStart, static_cast<int32_t>(mark->Handle)));
      markAt = i;
      // The inserted start code has pushed the style code one place on.
      styleAt = i + 1;
    }
    // The run ends at another style, at a field code or at the paragraph's end.
    size_t end = styleAt + 1;
    while (end < units.size()) {
      const TUnit& u = units[end];
      // A repeated code for the same style does not end the run; only a different style does.
      if (IsStyleCode(u) && u.Value != style) break;
      if (u.Code && IsFieldCodeKind(u.Kind)) break;
      ++end;
    }
    // Inserted after the run's last unit, so the text of the mark lies between its start and end
    // codes.
    units.insert(units.begin() + static_cast<std::ptrdiff_t>(end), CodeUnit(icFieldEnd, static_cast<int32_t>(mark->Handle)));
    // A mark with a text of its own starts where its superscript starts.
    if (mark->Kind == fkNoteMark && !(mark->Flags & ffAutoNumbered)) {
      // Walks back to the nearest superscript code and remembers the field code nearest to the
      // mark on the way. That one bounds the move, so the start code never crosses another field's
      // code.
      size_t superAt = SIZE_MAX, lastFieldCode = SIZE_MAX;
      for (size_t j = markAt; j-- > 0;) {
        if (units[j].Code && IsFieldCodeKind(units[j].Kind) && lastFieldCode == SIZE_MAX) lastFieldCode = j;
        if (IsSuperscriptCode(units[j])) {
          superAt = j;
          break;
        }
      }
      // A value other than 1 means that superscript had already ended before the mark, so the
      // start stays where it is.
      if (superAt != SIZE_MAX && units[superAt].Value == 1) {
        // With superscript starting at 2 and the mark at 4, the start code moves to 2; if a field
        // code stands at 3, the target is 4 and nothing moves.
        const size_t to = lastFieldCode != SIZE_MAX ? lastFieldCode + 1 : superAt;
        if (to < markAt) {
          const TUnit start = units[markAt];
          // The target lies before markAt, so erasing first does not shift it. The number of units
          // stays the same and the end code keeps its index.
          units.erase(units.begin() + static_cast<std::ptrdiff_t>(markAt));
          units.insert(units.begin() + static_cast<std::ptrdiff_t>(to), start);
        }
      }
    }
    changed = true;
    i = end + 1;
  }
  if (changed) WriteUnits(par, units);
  return changed;
}

// ---------------------------------------------------------------------------------------------
// Tables

int32_t SnapToEdge(int32_t value, const std::vector<int32_t>& edges) {
  // An unplaced value is a marker, not a distance, and must not be snapped. Edges are tried from
  // the last to the first, so of two close ones the later wins; without a near edge the value is
  // returned unchanged.
  if (value == kNotPlaced) return value;
  for (size_t i = edges.size(); i-- > 0;)
    if (TwipsNearlyEqual(edges[i], value)) return edges[i];
  return value;
}

// Format codes do not count in Length, so such a paragraph may still hold some; FixStyles strips
// those before the row end.
bool IsPlainRowEndPar(const TPar& par) { return par.Length == 1 && par.GetLastChar() == 5; }

int32_t RowWidth(const TRowFormat& f) {
  // Right edges are positions, not widths: a left edge of -100 and a last right edge of 9000 give
  // 9100. A row without cells has width 0.
  return f.CellCount > 0 ? f.Cells[f.CellCount - 1].RightEdge - f.LeftEdge : 0;
}

void NormalizeTableRows(TDoc& doc, const std::vector<TTableRow*>& rows, const std::vector<int32_t>& edges) {
  const TRowFormat& first = rows.front()->Format;
  // Paddings belong to the table as a whole, so the first row's are given to all rows.
  const int32_t paddings[4] = {first.LeftPadding, first.TopPadding, first.RightPadding, first.BottomPadding};
  // The first row's edges are snapped first: the others compare their width with it.
  TRowFormat& head = rows.front()->Format;
  head.LeftEdge = SnapToEdge(head.LeftEdge, edges);
  for (int32_t c = 0; c < std::clamp(head.CellCount, 0, kMaxRowCells); ++c)
    head.Cells[c].RightEdge = SnapToEdge(head.Cells[c].RightEdge, edges);
  // Taken after the first row is snapped and before the loop, where each snapped row is compared
  // with it.
  const int32_t firstWidth = RowWidth(first);
  const int32_t firstPreferred = first.PreferredWidth, firstWidthType = first.WidthType;
  for (size_t r = 0; r < rows.size(); ++r) {
    TRowFormat& f = rows[r]->Format;
    const int32_t cells = std::clamp(f.CellCount, 0, kMaxRowCells);
    f.LeftPadding = paddings[0];
    f.TopPadding = paddings[1];
    f.RightPadding = paddings[2];
    f.BottomPadding = paddings[3];
    f.LeftEdge = SnapToEdge(f.LeftEdge, edges);
    for (int32_t c = 0; c < cells; ++c) f.Cells[c].RightEdge = SnapToEdge(f.Cells[c].RightEdge, edges);
    // The test for cells comes first because all_of is true for an empty range: a row without
    // cells would otherwise get this height too.
    if (f.Height == 0 && cells > 0 &&
        std::all_of(f.Cells, f.Cells + cells, [](const TTableCell& c) { return c.IsContinuation(); }))
      f.Height = 180;
    if (r > 0) {
      // Rows are handled from the top, so the flag above is already settled and header rows stay
      // one unbroken block. Flags 1, 0, 1 become 1, 0, 0; if the second row continues a merged
      // cell from the header, they become 1, 1, 1.
      const bool afterHeader = rows[r - 1]->Format.HeaderRow != 0;
      if (!afterHeader)
        f.HeaderRow = 0;
      else if (std::any_of(f.Cells, f.Cells + cells, [](const TTableCell& c) { return c.IsContinuation(); }))
        f.HeaderRow = 1;
    }
    if (f.ShadingPercent == 10000 && f.PatternColor != 0x80000000u) f.Shading = f.PatternColor;
    // No default is passed, so a side without a style becomes an explicit style 255 of width 0
    // instead of staying unset.
    for (TBorderSide& side : f.RowBorders) NormalizeBorder(side, nullptr);
    for (int32_t c = 0; c < cells; ++c) {
      TTableCell& cell = f.Cells[c];
      if (cell.ShadingPercent == 10000 && cell.PatternColor != 0x80000000u) cell.Shading = cell.PatternColor;
      for (TBorderSide& side : cell.Borders) NormalizeBorder(side, nullptr);
    }
    // The widths must be equal exactly. Snapping to shared edges has made rows that differed by a
    // few twips equal, so this must come after it.
    if (r > 0 && RowWidth(f) == firstWidth) {
      f.PreferredWidth = firstPreferred;
      f.WidthType = firstWidthType;
    }
  }
  // Vertically merged cells: the first cell takes the bottom border of the last one, and the
  // cells below it are drawn as the first cell is.
  for (size_t r = 0; r < rows.size(); ++r) {
    TRowFormat& f = rows[r]->Format;
    for (int32_t c = 0; c < std::clamp(f.CellCount, 0, kMaxRowCells); ++c) {
      TTableCell& start = f.Cells[c];
      // Only the top cell of a merge starts a search; the cells under it are collected row by row.
      if (!start.MergeFirst) continue;
      std::vector<TTableCell*> below;
      for (size_t k = r + 1; k < rows.size(); ++k) {
        TRowFormat& g = rows[k]->Format;
        TTableCell* match = nullptr;
        // Cells are matched by their right edge and not by index, since rows may have different
        // cell counts.
        for (int32_t d = 0; d < std::clamp(g.CellCount, 0, kMaxRowCells); ++d)
          if (g.Cells[d].IsContinuation() && TwipsNearlyEqual(g.Cells[d].RightEdge, start.RightEdge)) {
            match = &g.Cells[d];
            break;
          }
        // The merge ends at the first row without a matching continuation, even if a later row has
        // one at the same edge.
        if (!match) break;
        below.push_back(match);
      }
      if (below.empty()) continue;
      // The last cell's bottom border must be saved in the first cell before the copy below, which
      // overwrites the borders of the cells beneath, the last one included.
      start.Borders[bsBottom] = below.back()->Borders[bsBottom];
      for (TTableCell* cell : below) cell->CopyCellBorders(start);
    }
  }
  doc.ClearTableCaches();
}

// A table that stops without a row end (a template's, a damaged file's): the paragraphs after its
// last row end leave the table, and that row end is made clean.
void RepairOpenTables(TDoc& doc) {
  for (int32_t p = 0; p < doc.ParCount(); ++p) {
    if (!doc.IsTablePar(p)) continue;
    // Extends to the last of the adjoining table paragraphs in the same story; a story's end also
    // ends the run.
    int32_t last = p;
    const int32_t story = doc.GetStoryOfPar(p);
    while (last + 1 < doc.ParCount() && doc.IsTablePar(last + 1) && doc.GetStoryOfPar(last + 1) == story) ++last;
    // A run that ends in a plain row end is closed and needs no repair.
    if (!IsPlainRowEndPar(*doc.Par(last))) {
      int32_t rowEnd = -1;
      for (int32_t q = last; q >= p && rowEnd < 0; --q)
        if (HasInlineCode(doc.Par(q)->Text, icRowEnd)) rowEnd = q;
      // Without a row end in the run, all its paragraphs leave the table; otherwise only those
      // behind the last row end do.
      for (int32_t q = rowEnd < 0 ? p : rowEnd + 1; q <= last; ++q) doc.Par(q)->Format.Set(TParFormat::InTable, 0);
      if (rowEnd >= 0) {
        // RepairRowEnd may insert a paragraph, and last must follow so that the scan resumes
        // behind the run. For a run from 4 to 9 with its row end at 7, one insertion makes last
        // 10.
        const int32_t before = doc.ParCount();
        RepairRowEnd(doc, rowEnd);
        last += doc.ParCount() - before;
      }
    }
    p = last;
  }
  doc.ClearTableCaches();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Picture bullets

void FixPictureBullets(TDocReadContext& ctx) {
  // The pictures of list bullets lie in the text under one bookmark, and levels name them by their
  // index in it. This gives the pictures to the levels, then removes the bookmark and, where
  // possible, its text.
  TDoc& doc = *ctx.Doc;
  TField* mark = nullptr;
  for (TField* f : Bookmarks(doc))
    if (f->Code == kPictureBulletsBookmark) {
      mark = f;
      break;
    }
  TTextRange range;
  // The field index is brought up to date only for a document that has the bookmark.
  if (!mark || !FieldRange(doc, mark, range)) return;
  const TTextPos start = range.Start.Pos, end = range.End.Pos;

  // The inline pictures of the range in text order; what else it holds.
  std::vector<TShape*> shapes;
  bool structure = false;
  for (int32_t p = start.Par; p <= end.Par; ++p) {
    const TPar& par = *doc.Par(p);
    // The range is half open and is cut paragraph by paragraph. From paragraph 3 offset 5 to
    // paragraph 5 offset 2 it covers 3 from 5 on, all of 4, and offsets 0 and 1 of 5.
    const int32_t from = p == start.Par ? start.Offset : 0;
    const int32_t to = p == end.Par ? end.Offset : 0x7FFFFFFF;
    ForEachInlineCode(par.Text, 0, 0, [&](uint8_t kind, int32_t value, int32_t pos) {
      if (pos < from || pos >= to) return;
      if (kind == icShape) {
        if (TShape* s = HandleTo<TShape>(static_cast<THandle32>(value))) shapes.push_back(s);
      } else if (kind == icSectionBreak || kind == icCellEnd || kind == icRowEnd) {
        structure = true;
      }
    });
  }

  std::set<TShape*> used;
  for (int32_t i = 0; i < doc.ListOfLists->Count; ++i) {
    TAutoList& list = *doc.ListOfLists->Get<TAutoList>(i);
    for (int32_t level = 0; level < list.UsedLevelCount(); ++level) {
      TListLevel& l = list.Levels[level];
      // A level whose index has no picture in the range stays pending and keeps its other
      // settings.
      if (!l.PicturePending || l.PictureIndex < 0 || l.PictureIndex >= static_cast<int32_t>(shapes.size())) continue;
      l.Picture = shapes[static_cast<size_t>(l.PictureIndex)];
      l.PicturePending = 0;
      // Several levels may share a picture; the set records that at least one needs it, which
      // decides below whether the shape is removed.
      used.insert(l.Picture);
    }
  }

  // The bookmark goes; so does its text, unless it holds more than pictures and text (a section,
  // a cell or a row end must stay where it is).
  std::vector<TField*> inside;
  // The fields lying wholly inside are collected while the index and its ranges are still those of
  // the unchanged text; removing the bookmark comes after.
  if (!IsTextRangeEmpty(range) && !structure)
    for (int32_t i = 0; i < doc.FieldList->Count; ++i) {
      TField* f = doc.FieldList->Get<TField>(i);
      if (f != mark && CompareTextPos(f->Range.Start.Pos, start) >= 0 && CompareTextPos(f->Range.End.Pos, end) <= 0)
        inside.push_back(f);
    }
  doc.RemoveField(mark);
  if (IsTextRangeEmpty(range) || structure) return;
  // Removed from last to first, each only if the document still lists it.
  for (auto it = inside.rbegin(); it != inside.rend(); ++it) RemoveFieldIfPresent(doc, *it);
  // The pictures are kept by the list levels (or freed below), so the removal does not take them.
  // Outside an operation the record is dropped once it has run.
  RecordRemoval(&doc, start, end, 0, false);
  for (TShape* s : shapes) {
    // The shapes are no longer in the text, so their link to a paragraph and position is cut
    // before the unused ones are removed; those in use live on through their list level.
    s->Par = nullptr;
    s->Pos = -1;
    if (!used.count(s)) doc.RemoveShape(s);
  }
  doc.FieldsChanged();
}

// ---------------------------------------------------------------------------------------------
// Marker bookmarks (Word binary)

void ReadMarkerBookmarks(TDocReadContext& ctx) {
  // Some bookmarks carry state in their names instead of marking text. Their values go to the
  // context, the document or a paragraph, and the bookmarks are removed so that they do not show
  // up as the user's own.
  TDoc& doc = *ctx.Doc;
  if (TField* caret = FirstBookmarkWithPrefix(doc, kCaretBookmarkPrefix)) {
    const std::vector<WideString> parts = SplitAtUnderscores(caret->Code);
    // A name with another number of parts is not read, but the bookmark is removed all the same.
    // For parts "", "x", "12", "40" the caret paragraph is 12 and the offset 40; a part that is no
    // number counts as 0.
    if (parts.size() == 4) {
      ctx.CaretPar = StrToIntDefW(parts[2], 0);
      ctx.CaretOffset = StrToIntDefW(parts[3], 0);
    }
    RemoveFieldIfPresent(doc, caret);
  }
  if (TField* target = FirstBookmarkWithPrefix(doc, kWritingTargetBookmarkPrefix)) {
    const std::vector<WideString> parts = SplitAtUnderscores(target->Code);
    if (parts.size() == 5) {
      doc.WritingTarget = StrToIntDefW(parts[2], 0);
      doc.WritingTargetRef = StrToIntDefW(parts[3], 0);
      doc.WritingTargetKind = static_cast<uint8_t>(StrToIntDefW(parts[4], 0));
    }
    RemoveFieldIfPresent(doc, target);
  }
  bool folded = false;
  // The search starts afresh each time because the removal has changed the index; it ends because
  // each turn removes the bookmark it found.
  for (TField* f = FirstBookmarkWithPrefix(doc, kFoldedHeadingBookmarkPrefix); f;
       f = FirstBookmarkWithPrefix(doc, kFoldedHeadingBookmarkPrefix)) {
    const int32_t par = f->Range.Start.Pos.Par;
    // The position comes from the file's bookmark, so it is checked against the paragraphs that
    // exist.
    if (par >= 0 && par < doc.ParCount()) doc.Par(par)->Format.Set(TParFormat::Collapsed, 1);
    folded = true;
    doc.RemoveField(f);
  }
  if (folded) doc.HasFoldedHeadings = 1;
}

// ---------------------------------------------------------------------------------------------
// Bookmark names

void FixBookmarkNames(TDocReadContext& ctx) {
  // Names are changed in two rounds, first to make them valid and then, for a paste, to keep them
  // apart from the target's. Both fill renames, from which the fields that refer to the bookmarks
  // are corrected at the end.
  TDoc& doc = *ctx.Doc;
  std::vector<TRename> renames;
  const std::vector<TField*> bookmarks = Bookmarks(doc);
  for (TField* f : bookmarks) {
    WideString name = f->Code;
    // False means that the name was valid as it stood, so no rename is recorded.
    if (!MakeValidBookmarkName(name)) continue;
    renames.push_back({f->Code, name});
    f->Code = name;
  }
  if (!renames.empty()) doc.FieldsChanged();

  if (const TStringList* target = doc.PasteTargetBookmarks.get()) {
    auto inTarget = [&](const WideString& name) {
      for (int i = 0; i < target->Count(); ++i)
        if (SameTextW(target->Get(i), name)) return true;
      return false;
    };
    auto inDocument = [&](const WideString& name) {
      for (TField* f : bookmarks)
        if (SameTextW(f->Code, name)) return true;
      return false;
    };
    // Runs on across all clashing bookmarks, so a number is not tried twice in one load.
    int32_t counter = 0;
    for (TField* f : bookmarks) {
      if (!inTarget(f->Code)) continue;
      // A name that is already a renamed one starts again from its base.
      WideString base = f->Code;
      const size_t zex = base.rfind(u"_zex");
      // The name must have at least one character before "_zex" and one after it, so cutting the
      // suffix never leaves an empty base.
      if (zex != WideString::npos && zex + 4 < base.size() && zex + 4 >= 5) {
        const WideString digits = base.substr(zex + 4);
        // Only digits with a value above 0 count as such a suffix: "Intro_zex3" goes back to
        // "Intro", while "Intro_zexA" and "Intro_zex0" are kept whole as the base.
        if (std::all_of(digits.begin(), digits.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; }) &&
            StrToIntDefW(digits, 0) > 0)
          base.resize(zex);
      }
      WideString name;
      do {
        const WideString suffix = u"_zex" + Utf8ToWide(std::to_string(++counter));
        // The base is shortened, not the suffix: cutting the number off could bring back the same
        // clash with each try.
        const size_t room = suffix.size() < kMaxBookmarkNameLength ? kMaxBookmarkNameLength - suffix.size() : 0;
        name = base.substr(0, std::min(base.size(), room)) + suffix;
      } while (inDocument(name) || inTarget(name));
      bool chained = false;
      // A bookmark already renamed in the first round keeps one entry, from its name in the file
      // to its last name. If "a b" became "a_b" and then "a_b_zex1", fields that still say "a b"
      // must find "a_b_zex1".
      for (TRename& r : renames)
        if (r.New == f->Code) {
          r.New = name;
          chained = true;
        }
      if (!chained) renames.push_back({f->Code, name});
      f->Code = name;
    }
  }
  if (renames.empty()) return;
  doc.FieldsChanged();

  // The fields that lead to a renamed bookmark follow it.
  for (int32_t i = doc.Fields->Count - 1; i >= 0; --i) {
    TField* f = doc.Fields->Get<TField>(i);
    if (f->Kind != fkField) continue;
    if (f->Type == ftHyperlink) {
      WideString target, location, tooltip;
      ParseHyperlinkField(f->Code, target, location, &tooltip);
      // A link with a target of its own leads out of this document, so its location is not one of
      // these bookmarks.
      if (!target.empty()) continue;
      if (const TRename* r = FindRename(renames, location)) f->Code = BuildHyperlinkField(target, r->New, tooltip);
    } else if (f->Type == ftPageRef || f->Type == ftNoteRef) {
      WideString bookmark;
      if (f->Type == ftPageRef)
        ParsePageRefField(f->Code, nullptr, nullptr, bookmark);
      else
        ParseNoteRefField(f->Code, nullptr, nullptr, bookmark);
      const TRename* r = FindRename(renames, bookmark);
      if (!r) continue;
      // The name is replaced where it stands, so that switches and spacing in the rest of the code
      // are kept.
      const size_t at = FindNameInCode(f->Code, bookmark);
      if (at != WideString::npos) f->Code.replace(at, bookmark.size(), r->New);
    }
  }
  doc.FieldsChanged();
}

// ---------------------------------------------------------------------------------------------
// Fields to remove

// The collected fields leave the text in one pass over the paragraphs: their start and end codes
// go (the text between them stays), then the document's list and the records. Fields whose
// codes are not in the body text (dropped with their text) are left alone.
void RemoveCollectedFields(TDocReadContext& ctx) {
  TDoc& doc = *ctx.Doc;
  TList* fields = ctx.FieldsToRemove;
  if (!fields || fields->Count == 0) return;
  // Codes in the text hold only handles, so this map lets one pass over the paragraphs recognise
  // all the fields at once instead of one pass for each field.
  std::unordered_map<THandle32, TField*> byHandle;
  for (int32_t i = 0; i < fields->Count; ++i) {
    TField* f = fields->Get<TField>(i);
    byHandle.emplace(f->Handle, f);
  }
  std::unordered_set<TField*> removed;
  int32_t firstChanged = -1;
  for (int32_t p = 0; p < doc.ParCount(); ++p) {
    TMemory& text = doc.Par(p)->Text;
    // The text is compacted in place: b reads, to writes and never overtakes b. After a code at
    // offset 10 is dropped, to stays at 10 while b moves behind the code, and what follows shifts
    // down by its size.
    int32_t to = 0;
    for (int32_t b = 0; b < text.Size;) {
      int32_t size = 2;
      // A zero word starts an inline code, provided a whole one still fits. The kind is at byte 2
      // and the value at bytes 3 to 6.
      if (b + kInlineCodeSize <= text.Size && GetLE16(text.Data + b) == 0) {
        size = kInlineCodeSize;
        const uint8_t kind = text.Data[b + 2];
        if (kind == icFieldStart || kind == icFieldEnd) {
          auto it = byHandle.find(static_cast<THandle32>(GetLE32s(text.Data + b + 3)));
          if (it != byHandle.end()) {
            // Only a start code that is really met marks the record for deletion; a field whose
            // codes are not in the text keeps its record.
            if (kind == icFieldStart) removed.insert(it->second);
            b += size;
            continue;
          }
        }
      }
      // Keeps the last step within the text should a single odd byte remain.
      size = std::min(size, text.Size - b);
      // Source and destination can overlap, so this has to be memmove.
      if (to != b) memmove(text.Data + to, text.Data + b, static_cast<size_t>(size));
      to += size;
      b += size;
    }
    // Nothing was dropped, so the paragraph is not marked as changed.
    if (to == text.Size) continue;
    text.SetSize(to);
    TPar& par = *doc.Par(p);
    par.TextChanged();
    CanonicalizePar(par);
    if (firstChanged < 0) firstChanged = p;
  }
  // Emptied before the records are deleted, so that the context keeps no pointers to freed fields.
  fields->Clear();
  if (removed.empty()) return;
  TList& list = *doc.Fields;
  int32_t kept = 0;
  // The kept records close up in their old order; the deletion follows only when the list no
  // longer holds the removed ones.
  for (int32_t i = 0; i < list.Count; ++i)
    if (!removed.count(list.Get<TField>(i))) list[kept++] = list[i];
  list.SetCountInPlace(kept);
  for (TField* f : removed) delete f;
  if (firstChanged >= 0) doc.InvalidateFrom(firstChanged);
  doc.FieldsChanged();
}

// ---------------------------------------------------------------------------------------------
// Styles

void FixStyles(TDocReadContext& ctx) {
  TDoc& doc = *ctx.Doc;
  TStyleList& styles = *doc.Styles;
  styles.EnsureDefaultStyle();
  // Normal must be style 0. Moving it shifts the styles that stood before it, so the paragraphs'
  // numbers are corrected: with Normal at 3, 3 becomes 0, 0 to 2 become 1 to 3, and 4 and up stay.
  const int32_t normal = styles.IndexOfStyleName(u"Normal");
  if (normal > 0) {
    styles.MoveStyleToFront(normal);
    for (int32_t p = 0; p < doc.ParCount(); ++p) {
      TParFormat& f = doc.Par(p)->Format;
      const int32_t s = f.Get(TParFormat::Style);
      if (s == normal)
        f.Set(TParFormat::Style, 0);
      else if (s >= 0 && s < normal)
        f.Set(TParFormat::Style, s + 1);
    }
  }

  if ((ctx.Flags & rcfNormaliseStyles) && !(DocOpenFlags() & kDocOpenKeepStyleOwnFormats)) {
    // The full formats of all styles are worked out before a style is changed, because the loop
    // below removes attributes and a based style would then be compared with a reduced base.
    std::vector<TCharFormat> cfs(static_cast<size_t>(styles.Count));
    std::vector<TParFormat> pfs(static_cast<size_t>(styles.Count));
    for (int32_t i = 0; i < styles.Count; ++i) styles.StyleAt(i)->GetFormats(&cfs[i], &pfs[i], 0);
    for (int32_t i = 0; i < styles.Count; ++i) {
      TStyle& s = *styles.StyleAt(i);
      const bool based = s.BasedOn >= 0 && s.BasedOn < styles.Count;
      const TParFormat& basePf = based ? pfs[static_cast<size_t>(s.BasedOn)] : DefaultParFormat;
      const TCharFormat& baseCf = based ? cfs[static_cast<size_t>(s.BasedOn)] : DefaultCharFormat;
      const TParFormat own = s.ParFormat;
      // A style keeps only what differs from its base: a left indent of 720 in both is cleared
      // here and comes from the base from then on.
      ClearEqualParAttrs(s.ParFormat, basePf);
      // These three are put back from the copy even when they equal the base's, as the code below
      // reads them from the style itself.
      for (int attr : {TParFormat::Style, TParFormat::List, TParFormat::ListLevel}) CopyParAttr(s.ParFormat, attr, own);
      ClearEqualCharAttrs(s.CharFormat, baseCf);
    }
  }

  const bool keepLanguage = DocOpenFlags() & kDocOpenKeepStyleLanguage;
  const bool ownLists = (doc.Format == dfRtf || doc.Format == dfCod) && (ctx.Flags & rcfListsResolved);
  // A list reference counts as resolved only if its handle leads to a list that this document
  // owns.
  auto isDocList = [&](int32_t handle) {
    TAutoList* l = HandleTo<TAutoList>(static_cast<THandle32>(handle));
    return l && doc.ListOfLists->IndexOf(l) >= 0;
  };
  for (int32_t i = 0; i < styles.Count; ++i) {
    TStyle& s = *styles.StyleAt(i);
    if (!keepLanguage) s.CharFormat.Language = kUndefined32;
    if (s.IsHeading()) s.ParFormat.Set(TParFormat::OutlineLevel, s.BuiltinId - 1);
    int32_t list = s.ParFormat.Get(TParFormat::List);
    if (list == kUndefined32) list = 0;
    if (ownLists && list != 0 && !isDocList(list)) {
      // The file names a style's list by its override number.
      int32_t found = 0;
      // Searched from the last list to the first, so the last one that has the number wins. If
      // none has it, the style ends up without a list.
      for (int32_t k = doc.ListOfLists->Count - 1; k >= 0 && !found; --k) {
        TAutoList* l = doc.ListOfLists->Get<TAutoList>(k);
        if (l->Spare && l->Spare->Contains(static_cast<TListItem>(list))) found = static_cast<int32_t>(l->Handle);
      }
      list = found;
    }
    s.ParFormat.Set(TParFormat::List, list);
    const int32_t level = s.ParFormat.Get(TParFormat::ListLevel);
    // List and level are kept consistent: no list means no level, and a list means a level from 0
    // to 8.
    if (list == 0)
      s.ParFormat.Set(TParFormat::ListLevel, kUndefined32);
    else if (level < 0 || level > 8)
      s.ParFormat.Set(TParFormat::ListLevel, 0);
  }

  // The Office Open XML and Word binary readers give each paragraph its list themselves (its
  // style's unless it names another or none): one that switches its style's numbering off keeps
  // none, and the references to one list definition share a count.
  const bool ownParLists = doc.Format == dfDocx || doc.Format == dfDoc;
  for (int32_t p = doc.ParCount() - 1; p >= 0; --p) {
    TPar& par = *doc.Par(p);
    const TStyle* s = styles.StyleAt(par.Format.Get(TParFormat::Style));
    // Outside those two formats a style's list replaces whatever list the paragraph had.
    if (s && !ownParLists && s->ParFormat.Get(TParFormat::List) != 0) {
      par.Format.Set(TParFormat::List, s->ParFormat.Get(TParFormat::List));
      par.Format.Set(TParFormat::ListLevel, s->ParFormat.Get(TParFormat::ListLevel));
    }
    if (s && s->IsHeading()) par.Format.Set(TParFormat::OutlineLevel, s->ParFormat.Get(TParFormat::OutlineLevel));
    // A row end carries no text of its own, so it gets the standard table format and loses the
    // format codes before its row-end code.
    if (IsPlainRowEndPar(par)) {
      par.Format = TableParFormat;
      std::vector<TUnit> units = ReadUnits(par);
      const size_t before = units.size();
      // The index advances only when nothing was erased, as erasing brings the next unit to the
      // same place.
      for (size_t i = 0; i < units.size() && !(units[i].Code && units[i].Kind == icRowEnd);)
        if (units[i].Code && IsFormatCodeKind(units[i].Kind))
          units.erase(units.begin() + static_cast<std::ptrdiff_t>(i));
        else
          ++i;
      if (units.size() != before) WriteUnits(par, units);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Lists

void MergeLists(TDocReadContext& ctx) {
  // Joins lists in three steps: lists used in turn in a story become levels of one list, then
  // equal single-level bullet lists become one, and last the references are moved and the joined
  // lists deleted.
  TDoc& doc = *ctx.Doc;
  TList& lists = *doc.ListOfLists;
  // The levels the reader filled, as the joins fill more.
  std::map<TAutoList*, uint16_t> filled;
  // Maps a list to the one that replaces it. The replaced list stays in the document until the
  // references have been moved.
  std::map<TAutoList*, TAutoList*> joined;
  std::set<TAutoList*> multi;
  for (int32_t i = 0; i < lists.Count; ++i) {
    TAutoList& list = *lists.Get<TAutoList>(i);
    uint16_t mask = 0;
    for (int32_t level = 0; level < 9; ++level)
      if (!IsEmptyLevel(list.Levels[level])) mask |= static_cast<uint16_t>(1u << level);
    filled[&list] = mask;
    // Each list starts as single-level; the flag is taken back below for lists that turn out to be
    // used on deeper levels.
    list.SingleLevel = 1;
    for (int32_t level = 0; level < 9; ++level)
      if (mask & (1u << level)) RebuildNumberText(list, level);
  }

  for (int story = 0; story < 4; ++story) {
    const int32_t first = doc.GetStoryFirstPar(story);
    const int32_t last = std::min(doc.ParCount(), first + doc.StoryCounts[story]);
    // Starts empty in each story, so a list of the body text is not continued in another story.
    TAutoList* current = nullptr;
    for (int32_t p = first; p < last; ++p) {
      TParFormat& f = doc.Par(p)->Format;
      TAutoList* list = ListOfFormat(f);
      // A paragraph without a list ends the group: the next numbered one starts a new one.
      if (!list || !filled.count(list)) {
        current = nullptr;
        continue;
      }
      const int32_t level = ParListLevel(f);
      // A bullet at level 0 is passed over without ending the group, so numbering can go on after
      // it.
      if (level == 0 && IsBulletLevel(list->Levels[0])) continue;
      if (joined.count(list)) continue;
      if (!current) {
        current = list;
      } else if (list != current) {
        // Paragraphs with lists A at level 0, B at level 1 and C at level 2 leave A with B's level
        // 1 and C's level 2, and both B and C replaced by A.
        current->Levels[level] = list->Levels[level];
        filled[current] |= static_cast<uint16_t>(1u << level);
        joined[list] = current;
        f.Set(TParFormat::List, static_cast<int32_t>(current->Handle));
      }
      if (level > 0) multi.insert(current);
    }
  }

  for (int32_t i = 0; i < lists.Count; ++i) {
    TAutoList* list = lists.Get<TAutoList>(i);
    if (joined.count(list)) continue;
    if (multi.count(list)) {
      list->SingleLevel = 0;
      for (int32_t level = 1; level < 9; ++level) {
        // Levels the file or a join filled are kept; only the gaps are made up from the level
        // above.
        if (filled[list] & (1u << level)) continue;
        TListLevel& l = list->Levels[level];
        l = list->Levels[level - 1];
        const int32_t indent = l.ParFormat.Get(TParFormat::LeftIndent);
        // Going upwards, each made-up level builds on the one before: a left indent of 360 at
        // level 0 gives 1080 at level 1 and 1800 at level 2. An undefined indent stays undefined
        // here.
        if (indent != kUndefined32) l.ParFormat.Set(TParFormat::LeftIndent, indent + 720);
        l.Generated = 1;
      }
    }
    // Levels taken from other lists or copied from the level above still carry the old number
    // text, so it is built again for their new place.
    for (int32_t level = 0; level < 9; ++level) RebuildNumberText(*list, level);
    if (list->SingleLevel && IsBulletLevel(list->Levels[0]) && list->Levels[0].NumberStyle != 255)
      for (int32_t k = 0; k < i; ++k) {
        TAutoList* earlier = lists.Get<TAutoList>(k);
        // Lists that were themselves replaced are not compared, so a bullet list joins one that is
        // still standing.
        if (!joined.count(earlier) && earlier->SameAs(*list, 0)) {
          joined[list] = earlier;
          break;
        }
      }
  }

  auto root = [&](TAutoList* list) {
    // Replacements can form a chain, which is followed to the list that remains. The guard limits
    // the steps to the number of lists, so even a circular chain ends.
    for (int guard = 0; guard <= lists.Count && joined.count(list); ++guard) list = joined[list];
    return list;
  };
  auto rejoin = [&](TParFormat& f) {
    TAutoList* list = ListOfFormat(f);
    if (list && joined.count(list)) f.Set(TParFormat::List, static_cast<int32_t>(root(list)->Handle));
  };
  for (int32_t p = 0; p < doc.ParCount(); ++p) rejoin(doc.Par(p)->Format);
  for (int32_t i = 0; i < doc.Styles->Count; ++i) rejoin(doc.Styles->StyleAt(i)->ParFormat);
  // Deleted only after paragraphs and styles have been moved to the remaining lists, and from the
  // end so that the indexes still to come do not shift.
  for (int32_t i = lists.Count - 1; i >= 0; --i)
    if (joined.count(lists.Get<TAutoList>(i))) lists.DeleteAndFree(i);
}

void FixListLevels(TDocReadContext& ctx) {
  // Must run after MergeLists, which adds 720 only to indents that are defined and so needs
  // undefined ones still recognisable.
  TList& lists = *ctx.Doc->ListOfLists;
  for (int32_t i = 0; i < lists.Count; ++i)
    for (TListLevel& l : lists.Get<TAutoList>(i)->Levels)
      for (int attr : {TParFormat::FirstIndent, TParFormat::LeftIndent})
        if (IsParAttrUndefined(l.ParFormat, attr)) l.ParFormat.Set(attr, 0);
}

// ---------------------------------------------------------------------------------------------
// Note references

void FixNoteReferences(TDocReadContext& ctx) {
  TDoc& doc = *ctx.Doc;
  const TStyleList* styles = ctx.CharStyles.get();
  if (!styles) return;
  // For these formats the style codes in the text hold the file's own style numbers; for the
  // others they hold the index in the style list.
  const bool fileNumbers = doc.Format == dfRtf || doc.Format == dfCod || doc.Format == dfDoc;
  auto find = [&](const char16_t* name, TCharFormat& format) {
    for (int32_t i = 0; i < styles->Count; ++i) {
      const TStyle& s = *styles->StyleAt(i);
      if (!SameTextW(s.Name, name)) continue;
      // The lookup also stores the style's format as the document's mark format, so this takes
      // effect even when the document turns out to have no notes.
      format = s.CharFormat;
      return fileNumbers ? s.FileNumber : i;
    }
    return kNoStyle;
  };
  const int32_t foot = find(u"Footnote Reference", doc.FootnoteMarkFormat);
  const int32_t endn = find(u"Endnote Reference", doc.EndnoteMarkFormat);
  if (foot == kNoStyle && endn == kNoStyle) return;
  if (doc.StoryCounts[1] + doc.StoryCounts[2] < 1) return;

  // Story 1 is handled with the footnote style and story 2 with the endnote style.
  for (int story : {1, 2}) {
    const int32_t style = story == 1 ? foot : endn;
    if (style == kNoStyle) continue;
    const int32_t first = doc.GetStoryFirstPar(story);
    for (int32_t p = first; p < first + doc.StoryCounts[story] && p < doc.ParCount(); ++p)
      if (WrapNoteMarks(*doc.Par(p), style)) doc.Par(p)->Flags &= static_cast<uint16_t>(~pfNormalized);
  }
  bool changed = false;
  // Runs over all stories after WrapNoteMarks, because the style codes put in there are what this
  // pass looks for to set the mark fields.
  for (int32_t p = 0; p < doc.ParCount(); ++p)
    if (WrapStyledRuns(doc, *doc.Par(p), foot, endn)) {
      doc.Par(p)->Flags &= static_cast<uint16_t>(~pfNormalized);
      changed = true;
    }
  if (changed) doc.FieldsChanged();
}

// A note's own mark that came without its field (RTF's bare \chftn in the note's text, with no
// reference style to find it by) is put inside one, so that it shows the note's number.
void WrapBareOwnMarks(TDoc& doc) {
  bool changed = false;
  for (int story : {1, 2}) {
    const int32_t first = doc.GetStoryFirstPar(story);
    for (int32_t p = first; p < first + doc.StoryCounts[story] && p < doc.ParCount(); ++p) {
      TPar& par = *doc.Par(p);
      std::vector<TUnit> units = ReadUnits(par);
      bool wrapped = false;
      // Counts how many mark fields are open at the current unit. A mark inside one, such as those
      // FixNoteReferences has just wrapped, needs no second field.
      int inside = 0;
      for (size_t i = 0; i < units.size(); ++i) {
        const TUnit& u = units[i];
        if (TField* f = FieldOfUnit(u); f && (f->Kind == fkNoteNumberMark || f->Kind == fkNoteMark))
          inside += u.Kind == icFieldStart ? 1 : -1;
        if (inside > 0 || !(u.Code && u.Kind == icSpecialChar && u.Value == scNoteMark)) continue;
        TField* mark = TField::CreateKind(fkNoteNumberMark);
        doc.Fields->Add(mark);
        // The end code goes in first so that i still points at the mark; i then moves on by two to
        // the new end code.
        units.insert(units.begin() + static_cast<std::ptrdiff_t>(i) + 1, CodeUnit(icFieldEnd, static_cast<int32_t>(mark->Handle)));
        units.insert(units.begin() + static_cast<std::ptrdiff_t>(i), CodeUnit(icFieldStart, static_cast<int32_t>(mark->Handle)));
        i += 2;
        wrapped = true;
      }
      if (!wrapped) continue;
      WriteUnits(par, units);
      par.Flags &= static_cast<uint16_t>(~pfNormalized);
      changed = true;
    }
  }
  if (changed) doc.FieldsChanged();
}

// ---------------------------------------------------------------------------------------------
// Shapes

void FixShapes(TDocReadContext& ctx) {
  TDoc& doc = *ctx.Doc;
  TList& shapes = *doc.Graphics;
  const bool rtf = doc.Format == dfRtf || doc.Format == dfCod;
  for (int32_t i = shapes.Count - 1; i >= 0; --i) {
    TShape& shape = *shapes.Get<TShape>(i);
    TShapeProps& props = shape.Props;
    // The shape type leads the property list (ids are kept in order, so it is first when there).
    if (!props.HasProp(spShapeType)) props.SetProp(spShapeType, kPictureFrameShapeType);
    // The settings below apply to picture frames only; shapes of other types are left as read.
    if (props.GetProp(spShapeType) != kPictureFrameShapeType) continue;
    if (props.WrapType != 0) {
      const TRect& r = props.Rect;
      // One missing edge makes the whole rectangle unusable, so all four are replaced by the
      // natural size placed at 0, 0.
      if (r.left == kShapeNone || r.top == kShapeNone || r.right == kShapeNone || r.bottom == kShapeNone)
        props.Rect = TRect{0, 0, props.NaturalWidth, props.NaturalHeight};
      if (!props.HasProp(spLayoutInCell)) props.SetProp(spLayoutInCell, 1);
    }
    if (props.WrapType == 4 || props.WrapType == 5) {
      props.SetProp(spBehindDocument, 1);
    } else {
      props.WrapPolygon.clear();
      // WrapType 3 is the one other type that keeps the property as it was read.
      if (props.WrapType != 3) props.RemoveProp(spBehindDocument);
    }
    if (props.HasCustomWrapPolygon()) {
      std::vector<TPoint>& points = props.WrapPolygon;
      // Staying at k after an erasure removes longer runs of equal points as well. A A A B C A
      // becomes A B C A here, and the closing point equal to the first goes below, leaving A B C.
      for (size_t k = 0; k + 1 < points.size();)
        if (points[k] == points[k + 1])
          points.erase(points.begin() + static_cast<std::ptrdiff_t>(k));
        else
          ++k;
      if (points.size() > 1 && points.back() == points.front()) points.pop_back();
    }
    if (rtf && !props.HasProp(spLockAspectRatio)) props.SetProp(spLockAspectRatio, 1);
  }

  // Header and footer shapes first, then by number; each group is numbered from 0.
  std::vector<TShape*> order;
  for (int32_t i = 0; i < shapes.Count; ++i) order.push_back(shapes.Get<TShape>(i));
  // A stable sort keeps shapes with equal numbers in the order of the list.
  std::stable_sort(order.begin(), order.end(), [](const TShape* a, const TShape* b) {
    const bool ha = a->Layer == 3, hb = b->Layer == 3;
    if (ha != hb) return ha;
    return a->Props.ZOrder < b->Props.ZOrder;
  });
  int32_t number = 0;
  for (size_t i = 0; i < order.size(); ++i) {
    TShape* s = order[i];
    shapes[static_cast<int32_t>(i)] = reinterpret_cast<TListItem>(s);
    // Shapes with WrapType 0 or sfNotInZOrder use up no number, so the others are numbered without
    // gaps.
    if (s->Props.WrapType != 0 && !(s->Flags & sfNotInZOrder)) s->Props.ZOrder = number++;
    // After the last shape of layer 3 the count starts over: two of that layer and two others get
    // 0, 1 and 0, 1.
    if (s->Layer == 3 && i + 1 < order.size() && order[i + 1]->Layer != 3) number = 0;
  }
  doc.SetFlag(dsFloatingShapesKnown, false);
}

// ---------------------------------------------------------------------------------------------
// Tables

void NormalizeBorder(TBorderSide& side, const TBorderSide* defaultSide) {
  // The default may itself have style 0; the next test then turns the side into an explicit 255.
  if (side.Style == 0 && defaultSide) side = *defaultSide;
  if (side.Style == 0) {
    side.Style = 255;
    side.Width = 0;
    return;
  }
  if (side.Style == 255) return;
  // What is left is drawn as style 1 with a width from 5 to 120: widths below 5 become 10, so 3
  // gives 10, 7 stays and 300 gives 120.
  if (side.Style > 1) side.Style = 1;
  if (side.Width < 5)
    side.Width = 10;
  else if (side.Width > 120)
    side.Width = 120;
}

void RepairRowEnd(TDoc& doc, int32_t par) {
  // Leaves the row end alone in its paragraph and moves anything else worth keeping into a new
  // paragraph behind it, outside the table. A paragraph without a row-end code is not touched.
  TPar& row = *doc.Par(par);
  std::vector<TUnit> units = ReadUnits(row);
  size_t at = 0;
  while (at < units.size() && !(units[at].Code && units[at].Kind == icRowEnd)) ++at;
  if (at == units.size()) return;
  const TUnit rowEnd = units[at];
  // What is neither the row end nor a format code moves on; the row end stays alone.
  std::vector<TUnit> rest;
  // Format codes before the row end are dropped, while those after it stay with the text they
  // format.
  for (size_t i = 0; i < units.size(); ++i)
    if (i != at && !(units[i].Code && IsFormatCodeKind(units[i].Kind) && i < at)) rest.push_back(units[i]);
  bool containerEnds = false;
  for (size_t i = at + 1; i < units.size() && units[i].Code; ++i)
    if (TField* f = units[i].Kind == icFieldEnd ? FieldOfUnit(units[i]) : nullptr)
      if (f->Kind == fkNoteBody || f->Kind == fkHeaderFooter) containerEnds = true;
  const int32_t story = doc.GetStoryOfPar(par);
  // A story must not end in a row end, so its last paragraph gets one after it even if nothing has
  // to move.
  const bool lastOfStory = par == doc.GetStoryFirstPar(story) + doc.StoryCounts[story] - 1;
  const bool restHasContent = std::any_of(rest.begin(), rest.end(), [](const TUnit& u) { return !u.Code || !IsFormatCodeKind(u.Kind); });
  if (lastOfStory || containerEnds || restHasContent) {
    TPar* next = CreatePar(&doc);
    next->Format = row.Format;
    next->Format.Set(TParFormat::InTable, 0);
    // The paragraph mark goes before the codes that end containers.
    size_t mark = rest.size();
    while (mark > 0 && rest[mark - 1].Code && rest[mark - 1].Kind == icFieldEnd) --mark;
    rest.insert(rest.begin() + static_cast<std::ptrdiff_t>(mark), CodeUnit(icSpecialChar, scContainerBreak));
    WriteUnits(*next, rest);
    doc.Paragraphs->Insert(par + 1, next);
    // The story's range is its first paragraph plus this count; without the step its last
    // paragraph would fall outside.
    ++doc.StoryCounts[story];
  }
  if (units.size() > 1) WriteUnits(row, {rowEnd});
  doc.FieldsChanged();
  doc.ClearTableCaches();
  doc.SetFlag(dsSectionRangesStale, true);
}

void FixTables(TDocReadContext& ctx) {
  TDoc& doc = *ctx.Doc;
  // A Word binary file may be damaged so (cells that no row end closes): what cannot be laid out
  // as a table is read as paragraphs.
  if (doc.IsTemplate() || (DocOpenFlags() & kDocOpenTemplate) || doc.Format == dfDoc) RepairOpenTables(doc);
  for (int32_t p = 0; p < doc.ParCount(); ++p) {
    if (!doc.IsTablePar(p)) continue;
    TTextRange range;
    std::vector<TTableRow*> rows;
    // Finds the whole table that starts at p, with pointers to its rows, so that the rows can be
    // normalised together against shared column edges.
    doc.GetTableRows(p, range, &rows);
    if (!rows.empty()) NormalizeTableRows(doc, rows, doc.GetTableColumnEdges(p, &rows, true));
    // Goes on behind the table so that it is not handled once for each of its paragraphs; max
    // keeps the scan from ever going back.
    p = std::max(p, range.End.Pos.Par);
  }
}

// ---------------------------------------------------------------------------------------------
// All of them

void RunPostLoadFixups(TDocReadContext& ctx) {
  // The order matters: bookmarks that carry data are used up before names are changed, styles get
  // their lists before lists are joined, and undefined list indents are filled in only after that.
  TDoc& doc = *ctx.Doc;
  FixPictureBullets(ctx);
  // Must precede FixBookmarkNames, whose renaming could alter the names from which the values are
  // read.
  if (doc.Format == dfDoc) ReadMarkerBookmarks(ctx);
  FixBookmarkNames(ctx);
  RemoveCollectedFields(ctx);
  FixStyles(ctx);
  if ((doc.Format == dfRtf || doc.Format == dfDoc || doc.Format == dfCod) && doc.ListOfLists->Count > 0 &&
      !(ctx.Flags & rcfListsResolved))
    MergeLists(ctx);
  FixListLevels(ctx);
  // Only a document with linked pictures needs the field index brought up to date for them.
  bool linked = false;
  for (int32_t i = 0; i < doc.Fields->Count && !linked; ++i) {
    const TField* f = doc.Fields->Get<TField>(i);
    linked = f->Kind == fkField && f->Type == kIncludePictureFieldType;
  }
  if (linked) ResolvePictureLinks(ctx);
  // The passes above see the format the file was read as; the ones below already see the override.
  if (doc.UntitledFromFile && ctx.FormatOverride >= 0) doc.Format = ctx.FormatOverride;
  FixNoteReferences(ctx);
  // Comes after FixNoteReferences so that only marks that pass left without a field are wrapped.
  WrapBareOwnMarks(doc);
  FixShapes(ctx);
  if (ctx.SawTable) FixTables(ctx);
}
