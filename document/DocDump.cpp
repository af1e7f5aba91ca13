/*
 * Writes a document's content and settings as plain text, mostly leaving out values that equal a
 * default so that lines stay short. DumpDocument first brings the field index up to date, then
 * prints the counts, sections, lists, styles and paragraphs in that order. Paragraph text is
 * decoded unit by unit, with quoted runs of characters between inline codes in braces. Objects
 * reached through handles are shown by name, number or properties where they can be found.
 * DumpDocSettings is separate and gives a single line.
 */
#include "document/DocDump.h"
#include "document/Pictures.h"
#include "document/Shapes.h"

#include <algorithm>
#include <unordered_map>

#include "document/Document.h"
#include "document/Fonts.h"
#include "document/Styles.h"
#include "document/Tables.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/WorkCount.h"

namespace {

std::string Hex(int32_t v) { return "0x" + IntToHex(static_cast<uint32_t>(v), 8); }

// The undefined value is tested first, so it is never looked up as a font handle or printed as a
// colour. A font is shown by its face name, and by the bare handle number only when no font is
// found for it.
std::string CharAttrValue(int index, int32_t v) {
  if (v == kUndefined32) return "?";
  if (index == caFont) {
    TRegFont* f = FontOfHandle(v);
    return f ? "\"" + WideToUtf8(f->FaceName) + "\"" : std::to_string(v);
  }
  if (index == caColor || index == caBackColor || index == caUnderlineColor) return v == kAutoColor ? "auto" : Hex(v);
  return std::to_string(v);
}

// Returns null for a value without a name; the caller then prints the number itself.
const char* SpecialName(int32_t v) {
  switch (v) {
    case scContainerBreak:
      return "containerbreak";
    case scColumnBreak:
      return "columnbreak";
    case scLineBreak:
      return "linebreak";
    case scPageBreak:
      return "pagebreak";
    case scTab:
      return "tab";
    case scNoBreakSpace:
      return "nbsp";
    case scNoBreakHyphen:
      return "nbhyphen";
    case scOptionalHyphen:
      return "opthyphen";
    case scNoteMark:
      return "notemark";
    default:
      return nullptr;
  }
}

// Quotes and backslashes are escaped so that the end of a quoted run stays recognisable. Control
// characters become two hex digits: a unit of 1 is written as \x01.
void AppendChar(std::string& out, char16_t c) {
  if (c == u'"' || c == u'\\') {
    out += '\\';
    out += static_cast<char>(c);
  } else if (c < 32) {
    out += Format("\\x%.2x", {static_cast<int>(c)});
  } else {
    out += WideToUtf8(WideString(1, c));
  }
}

// A field's number in the order of the start codes pairs its two codes ("#?" for a field whose
// start code is missing).
// What a shape holds beyond a new shape's defaults: " rule", the picture's kind and natural size
// in pixels, scales, wrapping, layer, z-order, the stored rectangle and further drawing
// properties as id:value.
std::string ShapeText(const TShape* shape) {
  // Each part starts with a space, so the caller can append the result directly to the word before
  // it.
  if (!shape) return " ?";
  const TShapeProps& p = shape->Props;
  std::string s;
  if (shape->IsHorizontalRule()) s += " rule";
  static const char* const kinds[4] = {"emf", "png", "jpeg", "svg"};
  // The test against 4 keeps the index inside the kinds table. Dividing by 15 turns twips into
  // pixels at 96 per inch: 1500 gives 100.
  if (shape->Picture && shape->Picture->Kind < 4)
    s += std::string(" ") + kinds[shape->Picture->Kind] + " " + std::to_string(p.NaturalWidth / 15) + "x" +
         std::to_string(p.NaturalHeight / 15);
  if (p.ScaleX != 100 || p.ScaleY != 100) s += " scale=" + std::to_string(p.ScaleX) + "," + std::to_string(p.ScaleY);
  if (p.WrapType) s += " wrap=" + std::to_string(p.WrapType) + " z=" + std::to_string(p.ZOrder);
  if (p.WrapSide) s += " side=" + std::to_string(p.WrapSide);
  if (shape->Layer) s += " layer=" + std::to_string(shape->Layer);
  if (p.HasRect())
    s += " rect=" + std::to_string(p.Rect.left) + "," + std::to_string(p.Rect.top) + "," + std::to_string(p.Rect.right) +
         "," + std::to_string(p.Rect.bottom);
  std::string props;
  for (const auto& [id, value] : p.Pairs) {
    // The picture frame type and a rule flag of 1 are the ordinary values of these two ids, so
    // they are skipped; other values of the same ids are still printed.
    if ((id == spShapeType && value == kPictureFrameShapeType) || (id == spHorizRule && value == 1)) continue;
    props += (props.empty() ? "" : ",") + std::to_string(id) + ":" + std::to_string(value);
  }
  if (!props.empty()) s += " props=" + props;
  return s;
}

// The fields' numbers, made once for a dump of the whole document.
using TFieldNumbers = std::unordered_map<const TField*, int32_t>;

// A field's number in the document's field list, -1 when it is not there.
int32_t FieldNumber(const TDoc& doc, const TField* f, const TFieldNumbers* numbers) {
  // With the prepared map a field costs one lookup, and a field missing from the map gives -1,
  // just as the list search below does.
  if (numbers) {
    CountWork(TWork::FieldNumberSteps);
    const auto at = numbers->find(f);
    return at == numbers->end() ? -1 : at->second;
  }
  if (!doc.IsFieldInDocument(f)) return -1;
  const int32_t number = doc.FieldList->IndexOf(f);
  // Counts the entries the search passed: a field found at position 4 counts 5 steps, one not
  // found (-1) counts 0.
  CountWork(TWork::FieldNumberSteps, static_cast<uint64_t>(number + 1));
  return number;
}

// Describes the field a start or end code refers to. Both codes of a field hold the same handle
// and therefore print the same number, which lets a reader pair them.
std::string FieldText(const TPar& par, int32_t handle, const TFieldNumbers* numbers) {
  TField* f = HandleTo<TField>(static_cast<THandle32>(handle));
  // A handle that leads to no field is printed as it stands, after a question mark.
  if (!f) return "? " + std::to_string(handle);
  const int32_t number = par.Doc ? FieldNumber(*par.Doc, f, numbers) : -1;
  std::string s = (number >= 0 ? "#" + std::to_string(number) : std::string("#?")) + " kind " + std::to_string(f->Kind);
  if (f->Kind == fkField) s += " type " + std::to_string(f->Type);
  if (f->Flags) s += " flags=" + std::to_string(f->Flags);
  if (f->Kind == fkNoteBody && f->NoteFlag) s += " endnote";
  if ((f->Kind == fkNoteBody || f->Kind == fkNoteMark) && f->LinkedField && par.Doc) {
    // A note's mark and its body each print the number of the field they link to, so a broken
    // pairing shows up in the text.
    const int32_t linked = FieldNumber(*par.Doc, f->LinkedField, numbers);
    s += linked >= 0 ? " link=#" + std::to_string(linked) : std::string(" link=#?");
  }
  if (f->DropCap)
    s += " dropcap=" + std::to_string(f->DropCap->Position) + "," + std::to_string(f->DropCap->Lines) + "," +
         std::to_string(f->DropCap->Distance) + "," + std::to_string(f->DropCap->Raise);
  if (f->Kind == fkAnchoredObject && f->Object) s += " shape" + ShapeText(f->Object);
  if (!f->Code.empty()) {
    s += " \"";
    for (char16_t c : f->Code) AppendChar(s, c);
    s += '"';
  }
  return s;
}

// What a row record holds beyond the builder's defaults (cells 1440 twips wide from the left
// edge, none merged, no header row).
std::string RowText(const TTableRow* row) {
  // Without a row record the result is empty and the caller's line shows just the word row.
  if (!row) return {};
  const TRowFormat& f = row->Format;
  // The count is limited before it is used as an index, so a damaged CellCount cannot take the
  // loop beyond kMaxRowCells.
  const int32_t count = std::clamp(f.CellCount, 0, kMaxRowCells);
  std::string s, edges, merges;
  bool plainEdges = true, merged = false;
  for (int32_t i = 0; i < count; ++i) {
    const TTableCell& c = f.Cells[i];
    // With a left edge of 100 the plain right edges are 1540, 2980 and so on. One cell that
    // departs from this makes the edges of all cells appear.
    plainEdges = plainEdges && c.RightEdge == f.LeftEdge + 1440 * (i + 1);
    // 1 marks the first cell of a merge, 2 a continuing one and 0 neither; the first flag wins if
    // both are set.
    int m = c.MergeFirst ? 1 : c.MergeContinue ? 2 : 0;
    merged = merged || m != 0;
    // Both lists are built for every cell because only after the last one is it known whether they
    // have to be printed.
    edges += (i ? "," : "") + std::to_string(c.RightEdge);
    merges += (i ? "," : "") + std::to_string(m);
  }
  if (f.LeftEdge != 0) s += " left=" + std::to_string(f.LeftEdge);
  if (!plainEdges) s += " edges=" + edges;
  if (merged) s += " merge=" + merges;
  if (f.HeaderRow) s += " header";
  return s;
}

}  // namespace

// Lists the defined attributes in index order, for example Size=24 Bold=1. A wholly undefined
// format gives an empty string, which callers test to leave out the braces.
std::string DumpCharFormat(const TCharFormat& f) {
  std::string s;
  for (int i = 0; i < kCharAttrCount; ++i) {
    if (f.Get(i) == kUndefined32) continue;
    if (!s.empty()) s += ' ';
    s += std::string(CharAttrNames[i]) + "=" + CharAttrValue(i, f.Get(i));
  }
  return s;
}

std::string DumpParFormat(const TParFormat& f, const TParFormat* base, const TList* lists) {
  std::string s;
  for (int i = 0; i < kParAttrCount; ++i) {
    int32_t v = f.Get(i);
    // With a base, whatever differs from it is printed, including an undefined value as a question
    // mark. Without one, undefined attributes are skipped.
    if (base ? v == base->Get(i) : v == kUndefined32) continue;
    if (!s.empty()) s += ' ';
    std::string value = v == kUndefined32 ? "?" : i == TParFormat::Shading ? Hex(v) : std::to_string(v);
    // A list handle is replaced by the list's position, which matches the numbers of the list
    // lines in the dump. A handle not in the list of lists keeps its raw number.
    if (i == TParFormat::List && lists && v != 0 && v != kUndefined32) {
      int32_t index = lists->IndexOf(HandleTo<TAutoList>(static_cast<THandle32>(v)));
      if (index >= 0) value = "#" + std::to_string(index);
    }
    s += std::string(ParAttrNames[i]) + "=" + value;
  }
  return s;
}

namespace {
// The bytes of an 8-bit string as units, so that the dump escapes all but printable ASCII.
WideString Latin1ToWide(const std::string& s) {
  WideString w;
  // The step through uint8_t prevents sign extension: the byte 0xE9 becomes 0x00E9, not 0xFFE9,
  // where char is signed.
  for (char c : s) w += static_cast<char16_t>(static_cast<uint8_t>(c));
  return w;
}
}  // namespace

// Writes one line for the list and one for each level that differs from a new level. Since
// unchanged levels are left out, each level line carries its own index.
std::string DumpList(const TAutoList& list, int32_t index) {
  std::string out = Format("list %d single=%d id=%d", {index, list.SingleLevel, list.ListId});
  if (list.Spare && list.Spare->Count > 0) {
    out += " ls=";
    for (int32_t i = 0; i < list.Spare->Count; ++i) out += (i ? "," : "") + std::to_string((*list.Spare)[i]);
  }
  out += '\n';
  // Supplies the start number and number style of an untouched level; the other fields are
  // compared with zero, empty or undefined.
  const TListLevel fresh;
  auto quoted = [](const WideString& text) {
    std::string q = "\"";
    for (char16_t c : text) AppendChar(q, c);
    return q + "\"";
  };
  for (int i = 0; i < 9; ++i) {
    const TListLevel& l = list.Levels[i];
    // Every field printed below has to be tested here as well, or a level that differs only in
    // that field would vanish from the dump.
    if (l.Start == fresh.Start && l.NumberStyle == fresh.NumberStyle && !l.Picture && l.Alignment == 0 &&
        l.Follow == 0 && l.NoRestart == 0 && l.Legal == 0 && l.NumberText.empty() && l.Strings[0].empty() &&
        l.Strings[1].empty() && IsParFormatUndefined(l.ParFormat) && IsCharFormatUndefined(l.CharFormat) &&
        !l.PicturePending && !l.ShowPrevious)
      continue;
    out += Format("level %d start=%d style=%d text=%s align=%d follow=%d norestart=%d legal=%d",
                  {i, l.Start, l.NumberStyle, quoted(l.NumberText), l.Alignment, l.Follow, l.NoRestart, l.Legal});
    if (l.Picture) {
      out += " picture";
      // The size is added only for a PNG whose data is present; otherwise the word picture stands
      // alone.
      if (l.Picture->Picture && l.Picture->Picture->Kind == pkPNG)
        out += " png " + std::to_string(l.Picture->Props.NaturalWidth / 15) + "x" +
               std::to_string(l.Picture->Props.NaturalHeight / 15);
    }
    if (l.PicturePending) out += " pending=" + std::to_string(l.PictureIndex);
    if (l.ShowPrevious) out += " prev=1";
    std::string pf = DumpParFormat(l.ParFormat, nullptr);
    std::string cf = DumpCharFormat(l.CharFormat);
    if (!pf.empty()) out += " par{" + pf + "}";
    if (!cf.empty()) out += " char{" + cf + "}";
    if (!l.Strings[0].empty() || !l.Strings[1].empty())
      out += " strings=" + quoted(Latin1ToWide(l.Strings[0])) + "," + quoted(Latin1ToWide(l.Strings[1]));
    out += '\n';
  }
  return out;
}

namespace {

// Walks the text in 16-bit units. A nonzero unit is a character; a zero unit opens an inline code,
// with its kind in the byte at offset 2 and a 32-bit value at offset 3. The letter A, a bold code
// and the letter B come out as "A"{Bold=1}"B".
std::string ParText(const TPar& par, const TFieldNumbers* numbers) {
  std::string out;
  bool inRun = false;
  // A copy: numbering a field may bring the field index up to date, which normalises the codes of
  // every paragraph, this one included.
  TMemory t;
  t.Assign(par.Text);
  // Needs two whole bytes for a unit, so a single odd byte at the end is not read.
  for (int32_t b = 0; b + 2 <= t.Size;) {
    uint16_t u = GetLE16(t.Data + b);
    if (u != 0) {
      if (!inRun) out += '"';
      inRun = true;
      AppendChar(out, u);
      b += 2;
      continue;
    }
    if (inRun) out += '"';
    inRun = false;
    // A code cut off by the end of the text cannot be decoded without reading past the buffer, so
    // the dump marks the place and stops there.
    if (b + kInlineCodeSize > t.Size) {
      out += "{damaged}";
      break;
    }
    uint8_t kind = t.Data[b + 2];
    int32_t v = GetLE32s(t.Data + b + 3);
    out += '{';
    if (IsFormatCodeKind(kind)) {
      // Format code kinds share their numbers with the character attributes, so the kind serves
      // directly as index for the name and the value.
      out += std::string(CharAttrNames[kind]) + "=" + CharAttrValue(kind, v);
    } else if (kind == icSpecialChar) {
      const char* name = SpecialName(v);
      out += name ? name : "special " + std::to_string(v);
    } else if (kind == icSectionBreak) {
      out += "section";
    } else if (kind == icCellEnd) {
      out += "cell";
    } else if (kind == icRowEnd) {
      out += "row" + RowText(HandleTo<TTableRow>(static_cast<THandle32>(v)));
    } else if (kind == icShape) {
      const TShape* shape = HandleTo<TShape>(static_cast<THandle32>(v));
      out += "shape" + ShapeText(shape);
    } else if (kind == icFieldStart) {
      out += "field< " + FieldText(par, v, numbers);
    } else if (kind == icFieldEnd) {
      out += "field> " + FieldText(par, v, numbers);
    } else {
      // A kind without a branch of its own is still shown by its numbers, so no code drops
      // silently out of the dump.
      out += "code " + std::to_string(kind) + " " + std::to_string(v);
    }
    out += '}';
    b += kInlineCodeSize;
  }
  // Closes a run that reaches the end of the text; after a damaged code the run has already been
  // closed.
  if (inRun) out += '"';
  return out;
}

}  // namespace

// Without a prepared map each field is searched for in the document's list, which suits a single
// paragraph but is slow for many.
std::string DumpParText(const TPar& par) { return ParText(par, nullptr); }

// Writes one line per style, starting with its index. The display name and the shortcut appear
// only when they add something to the name and numbers before them.
std::string DumpStyles(const TStyleList& styles, const TList* lists) {
  std::string out;
  for (int32_t i = 0; i < styles.Count; ++i) {
    const TStyle* s = styles.StyleAt(i);
    out += Format("style %d \"%s\" id=%d base=%d next=%d",
                  {i, WideToUtf8(s->Name), s->BuiltinId, s->BasedOn, s->NextStyle});
    if (s->DisplayName != s->Name) out += " display=\"" + WideToUtf8(s->DisplayName) + "\"";
    if (s->Shortcut) out += " key=" + std::to_string(s->Shortcut);
    std::string cf = DumpCharFormat(s->CharFormat);
    // A copy, because the next line removes an attribute and the style itself must not change.
    TParFormat pf = s->ParFormat;
    pf.Set(TParFormat::Style, kUndefined32);  // always its own index
    std::string pfs = DumpParFormat(pf, nullptr, lists);
    if (!cf.empty()) out += " char{" + cf + "}";
    if (!pfs.empty()) out += " par{" + pfs + "}";
    out += '\n';
  }
  return out;
}

std::string DumpSectionSettings(const TDoc& doc, const TSection& s) {
  // What differs from a new section, so that a plain section line stays short.
  std::string out;
  const TColumnSettings& c = s.Columns;
  if (s.BreakKind != 1) out += " break=" + std::to_string(s.BreakKind);
  if (c.Spacing != 720) out += " spacing=" + std::to_string(c.Spacing);
  if (c.LineBetween) out += " line=" + std::to_string(c.LineBetween);
  if (c.EqualWidths != 1) {
    out += " equal=" + std::to_string(c.EqualWidths) + " widths=";
    // The count is limited to 1..kMaxColumns, so even a count of 0 prints one column. Each entry
    // is width/space after: 3000/720,3000/0 for two columns.
    for (int32_t k = 0; k < std::clamp(c.Count, 1, kMaxColumns); ++k)
      out += (k ? "," : "") + std::to_string(c.Columns[k].Width) + "/" + std::to_string(c.Columns[k].SpacingAfter);
  }
  if (s.Page.TitlePage) out += " titlepage=" + std::to_string(s.Page.TitlePage);
  // Format and start are printed as a pair as soon as either departs from its default, so the
  // reader never has to guess the other.
  if (s.PageNumFormat != 0 || s.PageNumStart != -1)
    out += Format(" pagenum=%d,%d", {static_cast<int>(s.PageNumFormat), s.PageNumStart});
  // Prints all four note options when any part of the record differs from the default; the
  // comparison covers the whole record.
  auto notes = [&](const char* name, const TNoteOptions& o, const TNoteOptions& def) {
    if (!(o == def))
      out += Format(" %s=%d,%d,%d,%d", {std::string(name), o.Location, o.NumberFormat, o.StartAt, static_cast<int>(o.Restart)});
  };
  notes("footnotes", s.FootnoteOptions, DefaultFootnoteOptions);
  notes("endnotes", s.EndnoteOptions, DefaultEndnoteOptions);
  bool anySlot = false;
  for (const TField* f : s.HeaderFooter) anySlot |= f != nullptr;
  if (anySlot) {
    out += " slots=";
    // All six slots are written in their fixed order once one is used, since only the position
    // tells which slot a field fills. An empty slot is a dash, and a field without a number is #?.
    for (int k = 0; k < 6; ++k) {
      const TField* f = s.HeaderFooter[k];
      int32_t number = f && doc.IsFieldInDocument(f) ? doc.FieldList->IndexOf(f) : -1;
      out += (k ? "," : "") + (f ? (number >= 0 ? "#" + std::to_string(number) : std::string("#?")) : std::string("-"));
    }
  }
  return out;
}

// The document is taken as const, yet updating the field index can rewrite the inline codes of its
// paragraphs. A caller must not hold pointers into paragraph text across this call.
std::string DumpDocument(const TDoc& doc) {
  // Field numbers come from the field index, whose update normalises the paragraphs' codes: done
  // first, every paragraph is shown alike.
  if (doc.Fields->Count > 0) const_cast<TDoc&>(doc).UpdateFieldIndex();
  std::string out;
  out += Format("document stories=%d,%d,%d,%d paragraphs=%d sections=%d fields=%d tabinterval=%d\n",
                {doc.StoryCounts[0], doc.StoryCounts[1], doc.StoryCounts[2], doc.StoryCounts[3], doc.ParCount(),
                 doc.Sections->Count, doc.Fields->Count, doc.DefaultTabInterval});
  for (int32_t i = 0; i < doc.Sections->Count; ++i) {
    const TSection* s = doc.Sections->Get<TSection>(i);
    const TPageParams& p = s->Page;
    out += Format("section %d page=%dx%d margins=%d,%d,%d,%d columns=%d",
                  {i, p.Width, p.Height, p.MarginLeft, p.MarginTop, p.MarginRight, p.MarginBottom, s->Columns.Count});
    out += DumpSectionSettings(doc, *s);
    out += '\n';
  }
  for (int32_t i = 0; i < doc.ListOfLists->Count; ++i) out += DumpList(*doc.ListOfLists->Get<TAutoList>(i), i);
  out += DumpStyles(*doc.Styles, doc.ListOfLists);
  // Numbered once (the index is up to date): looking each field up in the list would cost the
  // square of the fields.
  TFieldNumbers numbers;
  // Stays null in a document without fields, which makes FieldNumber fall back to searching the
  // list.
  const TFieldNumbers* known = nullptr;
  if (doc.Fields->Count > 0) {
    numbers.reserve(static_cast<size_t>(doc.FieldList->Count));
    for (int32_t i = 0; i < doc.FieldList->Count; ++i) numbers.emplace(doc.FieldList->Get<TField>(i), i);
    known = &numbers;
  }
  // The paragraphs of the four stories follow one another, and storyEnd is the index just past the
  // current story. With counts 5,0,2,1 paragraph 5 skips the empty story 1 and belongs to story 2,
  // whose end is 7.
  int32_t story = 0, storyEnd = doc.StoryCounts[0];
  for (int32_t i = 0; i < doc.ParCount(); ++i) {
    while (story < 3 && i >= storyEnd) storyEnd += doc.StoryCounts[++story];
    const TPar* par = doc.Par(i);
    out += Format("par %d story=%d length=%d", {i, story, par->Length});
    // Only departures from the default paragraph format are shown, so a plain paragraph has no
    // format part.
    std::string pf = DumpParFormat(par->Format, &DefaultParFormat, doc.ListOfLists);
    if (!pf.empty()) out += " format{" + pf + "}";
    out += ' ' + ParText(*par, known) + '\n';
  }
  return out;
}

// Builds one line without a line break at its end, beginning with the word settings. Each value
// that equals the default given beside it is left out.
std::string DumpDocSettings(const TDoc& doc) {
  std::string out = "settings";
  auto text = [&](const char* name, const WideString& v) {
    if (!v.empty()) out += Format(" %s=\"%s\"", {std::string(name), WideToUtf8(v)});
  };
  auto number = [&](const char* name, int64_t v, int64_t fresh) {
    // The last argument is the value that counts as unset, which is not always 0: the zoom uses
    // 100 and the language INT32_MIN.
    if (v != fresh) out += Format(" %s=%s", {std::string(name), std::to_string(v)});
  };
  auto date = [&](const char* name, TDateTime v) {
    // A date of 0 means that none was recorded, so it is not decoded.
    if (v == 0) return;
    const TSystemTime t = DecodeDateTime(v);
    out += Format(" %s=%.4d-%.2d-%.2d %.2d:%.2d:%.2d", {std::string(name), t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second});
  };
  const TDocProps& p = doc.DocProps;
  text("title", p.Title);
  text("subject", p.Subject);
  text("author", p.Author);
  text("manager", p.Manager);
  text("company", p.Company);
  text("category", p.Category);
  text("keywords", p.Keywords);
  text("comments", p.Comments);
  text("operator", p.Auto.First);
  date("created", p.Auto.Created);
  date("revised", p.Auto.Revised);
  date("printed", p.Auto.Printed);
  number("chars", p.Auto.Chars, 0);
  number("charsws", p.Auto.CharsWithSpaces, 0);
  number("words", p.Auto.Words, 0);
  number("pages", p.Auto.Pages, 0);
  number("version", p.Auto.Version, 0);
  text("origname", doc.AutosavedOrigName);
  number("tabinterval", doc.DefaultTabInterval, 720);
  number("language", doc.DefaultLanguage, INT32_MIN);
  number("langcoding", doc.DefaultLangCoding, 0);
  const uint32_t* h = doc.HyphenationOptions;
  // The first word packs two settings in its low two bytes, printed separately: 0x0301 gives 1,3.
  // The other two words follow whole, and nothing is printed when all three are 0.
  if (h[0] || h[1] || h[2])
    out += Format(" hyph=%d,%d,%d,%d", {static_cast<int>(h[0] & 0xFF), static_cast<int>((h[0] >> 8) & 0xFF),
                                          static_cast<int>(h[1]), static_cast<int>(h[2])});
  number("widowcontrol", doc.WidowControl, 0);
  number("zoom", doc.Zoom, 100);
  number("zoommode", doc.FitMode, 0);
  number("target", doc.WritingTarget, 0);
  number("targetref", doc.WritingTargetRef, 0x7FFFFFFF);
  number("targetkind", doc.WritingTargetKind, 0);
  number("tablesel", doc.TableSelectionMode, 0);
  number("clippybank", doc.ClippyBank, 0);
  number("separators", doc.NoteSeparators, 3);
  return out;
}
