// The .docx body: paragraphs with their runs, text and character formats, breaks and symbols,
// complex and simple fields, hyperlinks, bookmarks, footnotes and endnotes, headers and footers,
// text boxes in the flow, section properties and tables.
#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "document/Document.h"
#include "document/FieldCodes.h"
#include "document/Fonts.h"
#include "document/InlineCodes.h"
#include "document/Lists.h"
#include "document/Par.h"
#include "document/Shapes.h"
#include "document/ParList.h"
#include "document/Styles.h"
#include "document/Tables.h"
#include "files/ReadContext.h"
#include "formats/Docx.h"
#include "formats/XML.h"
#include "foundation/Containers.h"
#include "foundation/ServicesStandIn.h"
#include "platform/rtl/Strings.h"

namespace {

// Complex fields nest this deep; deeper ones are counted but make no field.
constexpr int32_t kFieldLevels = 20;
// A table style's based-on chain is followed this far.
constexpr int32_t kMaxTableStyleChain = 32;

// One complex field on the stack. Code gathers the instruction text until the separator or the
// end, and Field stays null until then, because the kind of field can be told only from the
// finished code. A field nested in another field's code keeps Field null to its end.
struct TFieldEntry {
  TField* Field = nullptr;
  WideString Code;
  bool Made = true;  // false past the nesting limit
};

// One open table: its grid, the styles applied to it and the row template.
struct TTableState {
  std::vector<int32_t> Grid;
  // Index into Grid where the next cell starts. ReadRow sets it from w:gridBefore and ReadCell
  // moves it on by the cell's span, so it can run past the end of Grid in an irregular row.
  int32_t GridColumn = 0;
  // In order of application: the default table style first, then a based-on chain from its base to
  // the style the table names. The list also tells ApplyDocxTableStyle which styles were already
  // applied, so a style stands here once.
  std::vector<const TXML*> Styles;
  TRowFormat Template;
  // The parts that apply for a cnfStyle string, kept while it stays.
  std::vector<const TXML*> Parts;
  std::string PartsCnf;
  // The size of Styles when Parts was built. Styles only grows while the table is open, so
  // comparing the size is enough to notice a change.
  size_t PartsStyles = 0;
  bool PartsValid = false;
};

struct TBodyState {
  TDocxReader& R;
  TDocReadContext& Ctx;
  TDoc& Doc;
  std::vector<TFieldEntry> Fields;  // the complex-field stack
  // A note mark with custom text whose field end is still owed. The mark's text comes after the
  // reference element, so ClosePendingMark writes the end once that text or symbol is in.
  TField* PendingMark = nullptr;
  TTableState* Table = nullptr;
  // Set only while the children of a row are read; ReadRow takes it back before the row is ended.
  // A non-null value makes a w:tr or w:tbl met meanwhile read as plain content.
  std::unique_ptr<TTableRow> Row;  // the row being filled
  bool InCell = false;
  int32_t CellsRead = 0;  // w:tc elements of the row, also those past the row's room
  // Tables open in the present story. TStoryScope sets it to 0 for a story and puts it back, so a
  // text box or note read from a cell does not mark its paragraphs as table paragraphs.
  int32_t OutermostTables = 0;
  const TXML* DefaultTableStyle = nullptr;
  std::unordered_map<std::string, const TXML*> TableStyles;
  bool TableStylesIndexed = false;
  // Notes by id for each notes root, filled by FindNote on the first reference into that root. The
  // elements belong to the parsed parts, so the pointers are borrowed.
  std::unordered_map<const TXML*, std::unordered_map<WideString, const TXML*>> NotesById;
  std::unordered_set<WideString> BookmarkNames;
  std::unordered_map<WideString, TField*> OpenBookmarks;  // by w:id
  int32_t Depth = 0;  // nesting of element reads

  TBodyState(TDocxReader& r) : R(r), Ctx(r.Ctx), Doc(r.Doc) {}
  TSection& CurSection() const { return *Doc.Sections->Get<TSection>(Doc.Sections->Count - 1); }
  TPar& Par() const { return *Ctx.CurPar; }
  bool ReadingMain() const { return R.CurrentRoot == R.MainRoot; }
  bool InStory() const { return (DocxReadFlags & (drfHeaderFooter | drfNote)) != 0; }
};

// Shared by the functions below. It is set by the outermost ReadDocxBlock and null outside it;
// apart from EmitDocxRunFormat and ReadDocxBlock, the functions here use it without a check.
TBodyState* body = nullptr;

// The block state of one ReadDocxBlock.
struct TBlock {
  // 0 or 1: ReadTable does not count a table inside a table, whose content becomes plain
  // paragraphs of the outer cell.
  int32_t TableDepth = 0;
  // Base is the paragraph's character format with the defaults filled in. Wanted is what the run
  // asks for, where an undefined attribute means "inherit". Emitted is the format that the codes
  // already in the paragraph's text have set; it must follow each code appended, or the next
  // format change starts from a wrong state.
  TCharFormat Base = DefaultCharFormat;
  TCharFormat Wanted = DefaultCharFormat;
  TCharFormat Emitted = DefaultCharFormat;
};

TBlock* block = nullptr;

// For these attributes a character style that says "on" does not set the value but flips what lies
// beneath it, so bold in a style on top of a bold paragraph gives normal text.
constexpr int kToggleCharAttrs[] = {caBold,    caItalic, caStrike,  caDoubleStrike, caSmallCaps,
                                    caCaps,    caShadow, caOutline, caEmboss,       caEngrave};

bool IsToggle(int a) {
  for (int t : kToggleCharAttrs)
    if (t == a) return true;
  return false;
}

void ReadDocxElement(const TXML& e);
void ReadDocxChildren(const TXML& e) {
  for (int32_t i = 0; i < e.Count; i++) ReadDocxElement(*e.Child(i));
}

// ---- Run formats

}  // namespace

// Settles each attribute from three layers: the run's own value, then its character style, then
// the paragraph's Base. The result goes out as codes relative to Emitted, which then becomes the
// result. Pictures and text boxes can call it too, so it returns quietly when no body is being
// read.
void EmitDocxRunFormat() {
  if (!body || !block) return;
  TBodyState& b = *body;
  TBlock& k = *block;
  TCharFormat target = k.Wanted;
  const int32_t charStyle = k.Wanted.Get(caCharStyle);
  const TStyle* style = nullptr;
  const TCharFormat* styleFormat = nullptr;
  if (charStyle != kUndefined32 && charStyle >= 0 && static_cast<size_t>(charStyle) < b.R.CharStyles.size() &&
      b.Ctx.CharStyles) {
    style = b.Ctx.CharStyles->StyleAt(charStyle);
    styleFormat = &b.R.CharStyles[static_cast<size_t>(charStyle)].ResolvedChar;
  }
  // Inside a table of contents the Hyperlink style gives neither its underline nor its colour;
  // both then fall through to Base, so the entries look like the text around them.
  const bool plainLinks = style && style->Name == u"Hyperlink" && InsideTocField(b.Ctx);
  for (int a = kCharAttrCount - 1; a >= 0; a--) {
    int32_t v = target.Get(a);
    if (v == kUndefined32 && styleFormat && a != caCharStyle) {
      const int32_t s = styleFormat->Get(a);
      if (IsToggle(a) && s != kUndefined32) {
        // Example: the style gives 129, the toggle mark. With Base bold at 1 the result is 1 ^ 1 =
        // 0, with Base at 0 it is 1. A plain 0 or 1 from the style is taken as it is, and 0
        // overrides a bold Base.
        const int32_t under = k.Base.Get(a) == kUndefined32 ? 0 : k.Base.Get(a) & 1;
        v = s == 129 ? under ^ 1 : (s & 1);
      } else if (!(plainLinks && (a == caUnderline || a == caColor))) {
        v = s;
      }
    }
    if (v == kUndefined32) v = k.Base.Get(a);
    target.Set(a, v);
  }
  AppendCharFormatCodes(b.Par().Text, target, &k.Emitted);
  k.Emitted = target;
}

namespace {

// The paragraph and run properties of the conditional table-style parts that apply here.
const std::vector<const TXML*>& CollectDocxConditionalStyles();

void ReadWantedFromConditional() {
  const std::vector<const TXML*>& parts = CollectDocxConditionalStyles();
  // Read from the back of the list to the front: whole styles from base to derived come first and
  // the conditional parts after them. ReadParagraph walks the same list forwards because its merge
  // only fills gaps, so in both cases the front of the list has the last word.
  for (size_t i = parts.size(); i-- > 0;) {
    const TXML& rPr = parts[i]->FindWChild("rPr");
    if (!rPr.IsNone()) ReadDocxRunProps(block->Wanted, rPr);
  }
}

// ---- Text

void ClosePendingMark() {
  TBodyState& b = *body;
  if (!b.PendingMark) return;
  b.Par().AppendCode(icFieldEnd, static_cast<int32_t>(b.PendingMark->Handle));
  b.PendingMark = nullptr;
}

bool InFieldCode() { return AnyFieldLevelFlagSet(body->Ctx); }

// The innermost complex field whose code is being collected.
TFieldEntry* CollectingField() {
  // Example: an outer field still collects its code while a field nested in it is past its
  // separator. The inner level's flag is off and the outer one's is on, so the search from the top
  // passes the inner entry and returns the outer. Levels beyond kFieldLevels have no flag and are
  // passed over.
  TBodyState& b = *body;
  for (size_t i = b.Fields.size(); i-- > 0;) {
    const int32_t level = static_cast<int32_t>(i);
    if (level < kFieldLevels && b.Ctx.FieldLevelFlags[level]) return &b.Fields[i];
  }
  return nullptr;
}

void AppendText(const WideString& text) {
  TBodyState& b = *body;
  if (InFieldCode()) {
    // The result of a field nested in a code belongs to the code.
    if (TFieldEntry* f = CollectingField()) f->Code += text;
    return;
  }
  TPar& par = b.Par();
  // Ordinary characters go out in stretches from "from" up to the character that interrupts them.
  // A special character becomes a code in its place; a control character below 32 without a
  // special kind is dropped. For "ab", a control character and "c", "ab" is appended at i = 2 and
  // "c" after the loop.
  size_t from = 0;
  for (size_t i = 0; i < text.size(); i++) {
    const char16_t c = text[i];
    const int special = DocxSpecialCharKind(c);
    if (!special && c >= 32) continue;
    if (i > from) par.AppendText(WideStringView(text).substr(from, i - from));
    if (special) par.AppendCode(icSpecialChar, special);
    from = i + 1;
  }
  if (from < text.size()) par.AppendText(WideStringView(text).substr(from));
  ClosePendingMark();
}

void AppendSpecial(int32_t kind) {
  if (InFieldCode()) return;
  body->Par().AppendCode(icSpecialChar, kind);
}

// ---- Fields

void RemoveFromList(TList* list, TField* f) {
  if (!list) return;
  for (int32_t i = list->Count - 1; i >= 0; i--)
    if (list->Get<TField>(i) == f) {
      list->Delete(i);
      return;
    }
}

// The result can be null, and callers must check it: the field's result text then enters the
// paragraph without a field around it. TypedFields and OpenFields must both give the field up when
// it ends, which EndField does.
TField* BeginTypedField(const WideString& code) {
  TBodyState& b = *body;
  TField* f = BeginFieldFromCode(b.Ctx, code, 0xFF, (DocxReadFlags & drfHeaderFooter) != 0);
  if (f) {
    EnsureList(b.Ctx.TypedFields);
    b.Ctx.TypedFields->Add(f);
  }
  return f;
}

// Ends a field begun in this read: a space stands for an empty result, the end code follows.
void EndField(TField* f, int32_t startPar, int32_t startLength, bool allowEarlier) {
  TBodyState& b = *body;
  const int32_t cur = b.Doc.ParCount() - 1;
  // A complex field often ends at the very beginning of the paragraph after its result. Then the
  // end code goes to the paragraph before, so the field does not reach into the new one. Example:
  // a field started in paragraph 3 whose end comes first in the still empty paragraph 5 is closed
  // in paragraph 4.
  if (allowEarlier && b.Par().Length == 0 && startPar < cur && cur > 0) {
    b.Doc.Par(cur - 1)->AppendCode(icFieldEnd, static_cast<int32_t>(f->Handle));
  } else {
    // Nothing was added since NoteStart, so the result is empty and a space takes its place. Index
    // entries are left without one.
    if (f->Type != ftIndexEntry && startPar == cur && b.Par().Length == startLength) b.Par().AppendText(u" ");
    b.Par().AppendCode(icFieldEnd, static_cast<int32_t>(f->Handle));
  }
  RemoveFromList(b.Ctx.OpenFields, f);
  RemoveFromList(b.Ctx.TypedFields, f);
}

struct TFieldStart {
  int32_t Par = 0, Length = 0;
};
// Where each open field's result begins, taken just after its start code. The keys are bare
// pointers, so the outermost ReadDocxBlock clears the map before and after a read; a stale entry
// could otherwise match a new field at the same address.
std::unordered_map<const TField*, TFieldStart> fieldStarts;

void NoteStart(TField* f) { fieldStarts[f] = TFieldStart{body->Doc.ParCount() - 1, body->Par().Length}; }

// Belongs to a NoteStart for the same field. Without one the lookup would create a start at
// paragraph 0, length 0, and the test for an empty result would compare against that.
void EndNotedField(TField* f, bool allowEarlier) {
  const TFieldStart s = fieldStarts[f];
  fieldStarts.erase(f);
  EndField(f, s.Par, s.Length, allowEarlier);
}

void SetLevelFlag(size_t level, uint8_t on) {
  if (level < static_cast<size_t>(kFieldLevels)) body->Ctx.FieldLevelFlags[level] = on;
}

bool EnclosingInCode(size_t level) {
  for (size_t i = 0; i < level && i < static_cast<size_t>(kFieldLevels); i++)
    if (body->Ctx.FieldLevelFlags[i]) return true;
  return false;
}

// A begin pushes an entry and opens code collection; a separator ends the code and begins the real
// field; an end closes the field and pops the entry. Separators and ends without a begin are
// ignored. Begins past the nesting limit are still pushed, so that each end pops the entry of its
// own begin.
void ReadFldChar(const TXML& e) {
  TBodyState& b = *body;
  std::string type;
  e.GetWAttr("fldCharType", type);
  const int32_t kind = DocxValueKeyword(type);
  if (kind == dvBegin) {
    TFieldEntry entry;
    entry.Made = b.Fields.size() < static_cast<size_t>(kFieldLevels);
    b.Fields.push_back(entry);
    SetLevelFlag(b.Fields.size() - 1, 1);
    // The index of the innermost level that has a flag, -1 for none. Three open fields give 2; 25
    // open fields give min(25, 20) - 1 = 19.
    b.Ctx.FieldLevelTop = static_cast<int32_t>(std::min<size_t>(b.Fields.size(), kFieldLevels)) - 1;
    return;
  }
  if (b.Fields.empty()) return;
  const size_t level = b.Fields.size() - 1;
  TFieldEntry& top = b.Fields.back();
  if (kind == dvSeparate) {
    SetLevelFlag(level, 0);
    // A field nested in the code of another makes no field of its own: its instruction text is
    // discarded with its entry, while its result text goes to the enclosing code through
    // AppendText. The test on Field keeps a second separator from beginning the field twice.
    if (!EnclosingInCode(level) && top.Made && !top.Field) {
      top.Field = BeginTypedField(top.Code);
      if (top.Field) NoteStart(top.Field);
    }
    return;
  }
  if (kind != dvEnd) return;
  SetLevelFlag(level, 0);
  if (!EnclosingInCode(level) && top.Made) {
    // A field without a separator has no result part, so it is begun here and ended at once, which
    // gives it the space for an empty result.
    if (!top.Field) {
      top.Field = BeginTypedField(top.Code);
      if (top.Field) NoteStart(top.Field);
    }
    if (top.Field) EndNotedField(top.Field, true);
  }
  b.Fields.pop_back();
  b.Ctx.FieldLevelTop = static_cast<int32_t>(std::min<size_t>(b.Fields.size(), kFieldLevels)) - 1;
}

void ReadSimpleField(const TXML& e) {
  WideString code;
  e.GetWAttrW("instr", code);
  // Within another field's code the element gives no field; its children are still read, so their
  // text becomes part of that code.
  if (InFieldCode()) {
    ReadDocxChildren(e);
    return;
  }
  TField* f = BeginTypedField(code);
  if (f) NoteStart(f);
  ReadDocxChildren(e);
  if (f) EndNotedField(f, false);
}

// Builds the field by hand instead of through BeginTypedField, because the parts of the link are
// known without parsing a code. The target comes from the relationship of r:id in the part being
// read; when that is missing it stays empty and the anchor alone may give the destination. The
// children are then read as the field's result.
void ReadHyperlink(const TXML& e) {
  TBodyState& b = *body;
  if (InFieldCode()) {
    ReadDocxChildren(e);
    return;
  }
  WideString id, target, anchor, tooltip;
  if (e.GetAttrW("r:id", id) && !id.empty())
    if (const TXML* rel = FindRelationship(body->R, id)) rel->GetAttrW("Target", target);
  e.GetWAttrW("anchor", anchor);
  e.GetWAttrW("tooltip", tooltip);
  TField* f = TField::CreateType(ftHyperlink);
  f->Code = BuildHyperlinkField(target, anchor, tooltip);
  // The range start is taken before the start code is appended, while NoteStart below records the
  // position after it.
  f->Range.Start.Pos.Par = b.Doc.ParCount() - 1;
  f->Range.Start.Pos.Offset = b.Par().Length;
  b.Doc.Fields->Add(f);
  EnsureList(b.Ctx.OpenFields);
  b.Ctx.OpenFields->Add(f);
  EnsureList(b.Ctx.TypedFields);
  b.Ctx.TypedFields->Add(f);
  b.Par().AppendCode(icFieldStart, static_cast<int32_t>(f->Handle));
  NoteStart(f);
  ReadDocxChildren(e);
  EndNotedField(f, false);
}

void ReadBookmarkStart(const TXML& e) {
  TBodyState& b = *body;
  if ((DocxReadFlags & drfHeaderFooter) || (b.Doc.PasteTarget & ptInHeaderFooter)) return;
  WideString name, id;
  if (!e.GetWAttrW("name", name)) return;
  e.GetWAttrW("id", id);
  // The first bookmark of a name wins. A repeated one is not entered in OpenBookmarks, so its end
  // element finds nothing unless another open bookmark has the same id.
  if (!b.BookmarkNames.insert(name).second) return;
  TField* f = TField::CreateWithCode(name);
  f->Kind = fkBookmark;
  b.Doc.Fields->Add(f);
  EnsureList(b.Ctx.OpenFields);
  b.Ctx.OpenFields->Add(f);
  b.Par().AppendCode(icFieldStart, static_cast<int32_t>(f->Handle));
  b.OpenBookmarks[id] = f;
}

void ReadBookmarkEnd(const TXML& e) {
  TBodyState& b = *body;
  if (DocxReadFlags & drfHeaderFooter) return;
  WideString id;
  e.GetWAttrW("id", id);
  auto it = b.OpenBookmarks.find(id);
  if (it == b.OpenBookmarks.end()) return;
  TField* f = it->second;
  b.OpenBookmarks.erase(it);
  TPar* par = &b.Par();
  const int32_t cur = b.Doc.ParCount() - 1;
  // As with fields, an end met in a still empty paragraph moves back to the paragraph before. The
  // exception is a bookmark whose own start stands in this paragraph: moving its end back would
  // put the end ahead of the start.
  if (par->Length == 0 && cur > 0 && !ParStartsWithFieldStart(b.Ctx, f)) par = b.Doc.Par(cur - 1);
  par->AppendCode(icFieldEnd, static_cast<int32_t>(f->Handle));
  RemoveFromList(b.Ctx.OpenFields, f);
}

// ---- Stories: notes, headers and footers, text boxes

// Makes a paragraph list of a story the document's for the time being; Finish hands its
// paragraphs over (or frees them) and gives the document's list back, as does an exception.
class TStoryList {
 public:
  // The document's list is moved away and a fresh one with a single paragraph takes its place, so
  // the ordinary paragraph code can fill a story without knowing it. CurPar must move along, since
  // it still points into the saved list.
  explicit TStoryList(TDocReadContext& ctx) : ctx_(ctx), saved_(std::move(ctx.Doc->Paragraphs)), savedPar_(ctx.CurPar) {
    ctx.Doc->Paragraphs = std::make_unique<TParList>();
    TPar* first = CreatePar(ctx.Doc);
    ctx.Doc->Paragraphs->Add(first);
    ctx.CurPar = first;
  }
  ~TStoryList() {
    // GiveBack empties saved_, so a non-null value means that neither Finish nor Take ran, as on
    // an exception or an early return. The story's paragraphs are freed then and the document's
    // list comes back.
    if (!saved_) return;
    ctx_.Doc->Paragraphs->FreeObjects();
    GiveBack();
  }
  TStoryList(const TStoryList&) = delete;
  TStoryList& operator=(const TStoryList&) = delete;
  TParList& Pars() { return *ctx_.Doc->Paragraphs; }
  // Deletes the empty paragraph after the last one read; the last paragraph becomes current.
  // One after a table stays (a story cannot end in a row) and is closed instead.
  void DropLastEmpty() {
    // EndParagraphWith opens a new paragraph after each one it closes, so a story normally ends
    // with an empty paragraph too many. The first paragraph is kept in any case, because callers
    // rely on there being one.
    TParList& pars = Pars();
    if (pars.Count > 1 && pars.Get(pars.Count - 1)->Length == 0 &&
        !pars.Get(pars.Count - 2)->Format.Get(TParFormat::InTable)) {
      pars.DeleteObjects(pars.Count - 1, 1);
      ctx_.CurPar = pars.Get(pars.Count - 1);
    }
  }
  // Whether nothing was read: one paragraph holding no text and no end.
  bool Empty() {
    TParList& pars = Pars();
    return pars.Count == 1 && pars.Get(0)->Length == 0;
  }
  // With a target the paragraphs change owner: they are added there and then only taken out of the
  // story's list, not destroyed. With null they are freed. Either way the story's list is gone
  // afterwards, so references into it must not be used.
  void Finish(TList** out) {
    TParList& pars = Pars();
    if (out) {
      EnsureList(*out);
      for (int32_t i = 0; i < pars.Count; i++) (*out)->Add(pars.Get(i));
      pars.DeleteRange(0, pars.Count);
    } else {
      pars.FreeObjects();
    }
    GiveBack();
  }
  // Gives the document's list back and returns the story's paragraphs.
  std::unique_ptr<TParList> Take() {
    // The story's list must be moved out before GiveBack, which assigns the document's list over
    // the same pointer.
    std::unique_ptr<TParList> pars = std::move(ctx_.Doc->Paragraphs);
    GiveBack();
    return pars;
  }

 private:
  void GiveBack() {
    ctx_.Doc->Paragraphs = std::move(saved_);
    ctx_.CurPar = savedPar_;
  }
  TDocReadContext& ctx_;
  std::unique_ptr<TParList> saved_;
  TPar* savedPar_;
};

// Saves and restores what a story read changes in the reader.
struct TStoryScope {
  // Must be declared before the TStoryList of the same story, so that the paragraphs are given
  // back first and the rest of the state after them. The outer row and field stack are moved in
  // here, which leaves the story with none, and moved back at the end, also on an exception.
  TBodyState& B;
  uint32_t Flags = DocxReadFlags;
  uint8_t Paste;
  TXML* Root;
  std::unique_ptr<TTableRow> Row;
  TTableState* Table;
  bool InCell;
  int32_t CellsRead;
  int32_t OutermostTables;
  std::vector<TFieldEntry> Fields;
  uint8_t Levels[kFieldLevels];
  int32_t LevelTop;
  TStoryScope(TBodyState& b, bool noTables)
      : B(b),
        Paste(b.Doc.PasteTarget),
        Root(b.R.CurrentRoot),
        Row(std::move(b.Row)),
        Table(b.Table),
        InCell(b.InCell),
        CellsRead(b.CellsRead),
        OutermostTables(b.OutermostTables),
        Fields(std::move(b.Fields)),
        LevelTop(b.Ctx.FieldLevelTop) {
    std::memcpy(Levels, b.Ctx.FieldLevelFlags, sizeof Levels);
    // A story can be read while an outer field is open. With the outer flags left on, the story's
    // text would be taken for field code.
    std::memset(b.Ctx.FieldLevelFlags, 0, sizeof Levels);
    b.Ctx.FieldLevelTop = -1;
    b.Fields.clear();
    b.Table = nullptr;
    b.InCell = false;
    b.CellsRead = 0;
    // A story read from inside a table is not in it.
    b.OutermostTables = 0;
    // A text box is read with tables turned off, because its paragraphs join the surrounding text.
    // Notes, headers and footers allow tables even if the place that refers to them does not.
    b.Doc.PasteTarget = noTables ? (Paste | ptNoTables) : (Paste & ~ptNoTables);
  }
  ~TStoryScope() {
    // Flags set during the story are dropped, drfTableStyleSought among them, so a later table in
    // the body may look for the default style again.
    DocxReadFlags = Flags;
    B.Doc.PasteTarget = Paste;
    B.R.CurrentRoot = Root;
    B.Row = std::move(Row);
    B.Table = Table;
    B.InCell = InCell;
    B.CellsRead = CellsRead;
    B.OutermostTables = OutermostTables;
    B.Fields = std::move(Fields);
    std::memcpy(B.Ctx.FieldLevelFlags, Levels, sizeof Levels);
    B.Ctx.FieldLevelTop = LevelTop;
  }
};

const TXML& FindNote(TBodyState& b, const TXML& root, const char* name, const WideString& id) {
  auto [entry, fresh] = b.NotesById.try_emplace(&root);
  // The index is built once per notes root. If an id occurs twice the first note is kept, and an
  // id that is not found gives XMLNone.
  if (fresh) {
    WideString noteId;
    for (int32_t i = 0; i < root.Count; i++) {
      const TXML& n = *root.Child(i);
      if (n.Name == name && n.GetWAttrW("id", noteId)) entry->second.try_emplace(noteId, &n);
    }
  }
  auto it = entry->second.find(id);
  return it == entry->second.end() ? XMLNone : *it->second;
}

// Makes two linked fields: a mark in the body text and a note body around the note's paragraphs,
// which go to a story list of their own. kind is 1 for a footnote and 2 for an endnote. References
// outside the main part, inside another note or in a field code are ignored, so notes do not nest.
void ReadDocxNoteReference(const TXML& e, int kind) {
  TBodyState& b = *body;
  if (!b.ReadingMain() || (b.Doc.PasteTarget & ptOutsideBody) || (DocxReadFlags & drfNote) || InFieldCode()) return;
  TPar& bodyPar = b.Par();
  TField* mark = TField::CreateKind(fkNoteMark);
  b.Doc.Fields->Add(mark);
  bodyPar.AppendCode(icFieldStart, static_cast<int32_t>(mark->Handle));
  uint8_t customOn = 0;
  const bool customGiven = DocxWBoolAttr(e, "customMarkFollows", customOn) && customOn;
  if (!customGiven) {
    mark->Flags |= ffAutoNumbered;
    bodyPar.AppendCode(icSpecialChar, scNoteMark);
    bodyPar.AppendCode(icFieldEnd, static_cast<int32_t>(mark->Handle));
  } else {
    mark->CustomMark = true;
  }
  TField* note = TField::CreateKind(fkNoteBody);
  note->LinkedField = mark;
  mark->LinkedField = note;
  b.Doc.Fields->Add(note);
  if (kind == 2) note->NoteFlag = 1;
  {
    TStoryScope scope(b, false);
    DocxReadFlags = (DocxReadFlags | drfNote) & ~drfInParagraph;
    const TXML& root = kind == 1 ? *b.R.FootnotesRoot : *b.R.EndnotesRoot;
    b.R.CurrentRoot = kind == 1 ? b.R.FootnotesRoot : b.R.EndnotesRoot;
    TStoryList story(b.Ctx);
    b.Par().AppendCode(icFieldStart, static_cast<int32_t>(note->Handle));
    WideString id;
    e.GetWAttrW("id", id);
    const TXML& text = FindNote(b, root, kind == 1 ? "w:footnote" : "w:endnote", id);
    ReadDocxBlock(text);
    story.DropLastEmpty();
    TParList& pars = story.Pars();
    TPar& last = *pars.Get(pars.Count - 1);
    // A note that is not found or is empty still gets a space, the closing break and the field
    // end, so the mark in the body does not point to an unfinished note. The field end must follow
    // the break, because the field encloses the whole last paragraph.
    if (story.Empty()) last.AppendText(u" ");
    if (last.Length == 0 || last.GetLastChar() != scContainerBreak) last.AppendCode(icSpecialChar, scContainerBreak);
    last.Format.Set(TParFormat::InTable, 0);
    last.AppendCode(icFieldEnd, static_cast<int32_t>(note->Handle));
    story.Finish(&b.Ctx.StoryPars[kind == 1 ? 0 : 1]);
  }
  // Set only after the note has been read: the note's own text also passes through AppendText,
  // which would close the mark inside the note instead of after its custom text in the body.
  if (customGiven) b.PendingMark = mark;
}

void ReadDocxHeaderFooter(int slot, const WideString& relId) {
  TBodyState& b = *body;
  // The relationship must be resolved before CurrentRoot changes, because ids are looked up in the
  // part being read, here the one that holds the section properties.
  TXML& part = FindPartByRelId(TrimW(relId), true);
  TStoryScope scope(b, false);
  DocxReadFlags = (DocxReadFlags | drfHeaderFooter) & ~drfInParagraph;
  b.R.CurrentRoot = &part;
  // The field is owned here until the part turns out to have content. Its handle is needed earlier
  // for the start code, so on an empty part both the field and the paragraph with that code are
  // thrown away.
  auto container = std::unique_ptr<TField>(TField::CreateKind(fkHeaderFooter));
  TStoryList story(b.Ctx);
  b.Par().AppendCode(icFieldStart, static_cast<int32_t>(container->Handle));
  ReadDocxBlock(part);
  story.DropLastEmpty();
  if (story.Empty()) {
    // No paragraph was read: the slot stays empty.
    story.Finish(nullptr);
    return;
  }
  TParList& pars = story.Pars();
  TPar& last = *pars.Get(pars.Count - 1);
  TField* field = container.release();
  b.Doc.Fields->Add(field);
  if (last.Length == 0 || last.GetLastChar() != scContainerBreak) last.AppendCode(icSpecialChar, scContainerBreak);
  last.Format.Set(TParFormat::InTable, 0);
  last.AppendCode(icFieldEnd, static_cast<int32_t>(field->Handle));
  TSection& section = b.CurSection();
  section.HeaderFooter[slot] = field;
  story.Finish(&b.Ctx.StoryPars[2]);
}

// Puts a text box into the flow: its first paragraph is joined to the host paragraph and the
// others follow it in the document. Only text boxes whose story held something change the host;
// the early return leaves clean-up to the two scope objects.
void ReadDocxTextBox(const TXML& content) {
  TBodyState& b = *body;
  if (InFieldCode()) return;
  TPar& host = b.Par();
  // Copied because the host takes over the first box paragraph's format below, while a paragraph
  // that continues the host's text must look as the host did before.
  const TParFormat hostFormat = host.Format;
  std::unique_ptr<TParList> pars;
  {
    TStoryScope scope(b, true);
    DocxReadFlags &= ~drfInParagraph;
    TStoryList story(b.Ctx);
    ReadDocxBlock(content);
    story.DropLastEmpty();
    if (story.Empty()) return;
    pars = story.Take();
  }
  const int32_t inTable = hostFormat.Get(TParFormat::InTable);
  // Back to the default format, then the first paragraph's text joins the host.
  AppendCharFormatCodes(host.Text, DefaultCharFormat, &block->Emitted);
  TPar& first = *pars->Get(0);
  // The text is inserted with its codes, which assume a start from the default format; hence the
  // step back to the default just before. The host keeps its own in-table state, since the box was
  // read as if outside any table.
  host.Text.Insert(host.Text.Size, first.Text.Data, first.Text.Size);
  host.Length += first.Length;
  host.Format = first.Format;
  host.Format.Set(TParFormat::InTable, inTable);
  host.TextChanged();
  pars->DeleteObjects(0, 1);
  for (int32_t i = 0; i < pars->Count; i++) {
    TPar* p = pars->Get(i);
    p->Format.Set(TParFormat::InTable, inTable);
    b.Doc.Paragraphs->Add(p);
  }
  // The paragraphs now belong to the document or were merged, so the temporary list must let go of
  // them without destroying them.
  pars->DeleteRange(0, pars->Count);
  TPar& last = *b.Doc.Paragraphs->Get(b.Doc.Paragraphs->Count - 1);
  if (last.Length > 0 && last.GetLastChar() == scContainerBreak) {
    // A new paragraph with the host's format continues the text.
    TPar* next = CreatePar(&b.Doc);
    next->Format = hostFormat;
    b.Doc.Paragraphs->Add(next);
    b.Ctx.CurPar = next;
    block->Emitted = DefaultCharFormat;
  } else {
    b.Ctx.CurPar = &last;
    // The current paragraph is now a box paragraph, and the codes in it decide which format is in
    // force at its end. EmitDocxRunFormat below then returns to the format of the run that held
    // the box.
    block->Emitted = last.FormatBefore(last.Text.Size);
  }
  EmitDocxRunFormat();
}

// ---- Sections

int32_t WNum(const TXML& e, const char* name, int32_t def) { return DocxWNumber(e, name, def); }

// Fills the last section of the document, so it must run before EndParagraphWith appends the next
// one. The note options start from the document's settings, and the section's own w:footnotePr and
// w:endnotePr then change what they name.
void ReadDocxSectionProps(const TXML& sectPr) {
  TBodyState& b = *body;
  TSection& s = b.CurSection();
  s.FootnoteOptions = b.R.FootnoteSettings;
  s.EndnoteOptions = b.R.EndnoteSettings;
  std::string v;
  for (int32_t i = 0; i < sectPr.Count; i++) {
    const TXML& e = *sectPr.Child(i);
    switch (DocxElementKeyword(e)) {
      case dkPgSz:
        // Sizes are in twentieths of a point, so the defaults for absent attributes are 8.5 by 11
        // inches with margins of one inch.
        s.Page.Width = WNum(e, "w", 12240);
        s.Page.Height = WNum(e, "h", 15840);
        s.Page.Landscape = e.WAttrIs("orient", "landscape") ? 1 : 0;
        break;
      case dkPgMar:
        // The top and bottom margins lose their sign here; the left and right ones may stay
        // negative.
        s.Page.MarginTop = std::abs(WNum(e, "top", 1440));
        s.Page.MarginBottom = std::abs(WNum(e, "bottom", 1440));
        s.Page.MarginLeft = WNum(e, "left", 1440);
        s.Page.MarginRight = WNum(e, "right", 1440);
        s.Page.HeaderDistance = WNum(e, "header", 720);
        s.Page.FooterDistance = WNum(e, "footer", 720);
        break;
      case dkPgNumType: {
        v.clear();
        e.GetWAttr("fmt", v);
        const int32_t k = DocxValueKeyword(v);
        s.PageNumFormat = k == dvLowerLetter ? 1 : k == dvUpperLetter ? 2 : k == dvLowerRoman ? 3 : k == dvUpperRoman ? 4 : 0;
        s.PageNumStart = WNum(e, "start", -1);
        break;
      }
      case dkCols: {
        uint8_t on = 0;
        const bool equalGiven = DocxWBoolAttr(e, "equalWidth", on);
        s.Columns.EqualWidths = equalGiven ? on : 1;
        s.Columns.Count = std::clamp(WNum(e, "num", 1), 1, kMaxColumns);
        uint8_t sep = 0;
        DocxWBoolAttr(e, "sep", sep);
        s.Columns.LineBetween = sep;
        s.Columns.Spacing = WNum(e, "space", 720);
        // Columns without a width are skipped and the count follows those kept, whatever w:num
        // says. Widths 4000, 0 and 3000 give two columns; no usable w:col gives one column.
        if (!s.Columns.EqualWidths) {
          int32_t n = 0;
          for (int32_t c = 0; c < e.Count && n < kMaxColumns; c++) {
            const TXML& col = *e.Child(c);
            if (DocxElementKeyword(col) != dkCol) continue;
            const int32_t w = WNum(col, "w", 0);
            if (w == 0) continue;
            s.Columns.Columns[n].Width = w;
            s.Columns.Columns[n].SpacingAfter = WNum(col, "space", 720);
            n++;
          }
          s.Columns.Count = std::max(n, 1);
        }
        break;
      }
      case dkTitlePg:
        s.Page.TitlePage = static_cast<uint8_t>(DocxOnOff(e) & 1);
        break;
      case dkNoEndnote:
        s.Page.EndnotesAtDocEnd = static_cast<uint8_t>(DocxOnOff(e) & 1);
        break;
      case dkFootnotePr:
        ReadDocxNoteProps(e, s.FootnoteOptions);
        break;
      case dkEndnotePr:
        ReadDocxNoteProps(e, s.EndnoteOptions);
        break;
      case dkLnNumType: {
        // The stored start is one more than the attribute: absent or 0 gives 1, and 4 gives 5.
        // Values out of range fall back to 0 for the interval and distance and to 1 for the start.
        const int32_t countBy = WNum(e, "countBy", 0), distance = WNum(e, "distance", 0),
                      start = WNum(e, "start", 0) + 1;
        s.Page.LineNumberInterval = countBy >= 0 && countBy <= 100 ? countBy : 0;
        s.Page.LineNumberDistance = distance >= 0 && distance <= 31680 ? distance : 0;
        s.Page.LineNumberStart = start >= 1 && start <= 32767 ? start : 1;
        v.clear();
        e.GetWAttr("restart", v);
        s.Page.SetLineNumberRestartKind(v == "newSection" ? 1 : v == "continuous" ? 2 : 0);
        break;
      }
      case dkType:
        // The kind of break says how a section follows the one before it, so it is not read for
        // the first section. An unknown or missing value counts as a new page, kind 1.
        if (b.Doc.Sections->Count > 1) {
          v.clear();
          e.GetWAttr("val", v);
          const int32_t k = DocxValueKeyword(v);
          s.BreakKind = k == dvContinuous ? 0 : k == dvEvenPage ? 2 : k == dvOddPage ? 3 : 1;
        }
        break;
      case dkHeaderReference:
      case dkFooterReference: {
        if (!b.ReadingMain() || (b.Doc.PasteTarget & (ptOutsideBody | ptInTable)) || b.InStory()) break;
        std::string type;
        WideString id;
        if (!e.GetWAttr("type", type) || !e.GetAttrW("r:id", id)) break;
        const bool header = DocxElementKeyword(e) == dkHeaderReference;
        const int32_t k = DocxValueKeyword(type);
        // Headers use slot 0 for even, 1 for default and 4 for first pages; footers use 2, 3 and
        // 5. A type that is neither "even" nor "first" goes to the default slot.
        const int slot = k == dvEven ? (header ? 0 : 2) : k == dvFirst ? (header ? 4 : 5) : (header ? 1 : 3);
        ReadDocxHeaderFooter(slot, id);
        break;
      }
      default:
        break;
    }
  }
}

// ---- Tables

const TXML& TableStyleById(const std::string& id) {
  TBodyState& b = *body;
  if (!b.TableStylesIndexed) {
    b.TableStylesIndexed = true;
    const TXML& styles = *b.R.StylesRoot;
    std::string styleId;
    for (int32_t i = 0; i < styles.Count; i++) {
      const TXML& s = *styles.Child(i);
      if (s.Name == "w:style" && s.WAttrIs("type", "table") && s.GetWAttr("styleId", styleId))
        b.TableStyles.try_emplace(styleId, &s);
    }
  }
  auto it = b.TableStyles.find(id);
  return it == b.TableStyles.end() ? XMLNone : *it->second;
}

// Gives a side usable values before its attributes are read. ReadDocxBorder leaves absent
// attributes alone, so a border that states only its style gets this width and the automatic
// colour.
void InitDocxBorderSide(TBorderSide& side) {
  side = TBorderSide();
  side.Width = 10;
  side.Color = kAutoColor;
}

void ReadDocxTableWidth(const TXML& e, int32_t& out) {
  if (e.IsNone()) return;
  std::string type;
  e.GetWAttr("type", type);
  // Only absolute widths and "nil" are taken. Another type, such as a percentage, leaves the value
  // inherited from the style or the defaults.
  if (type == "dxa")
    out = WNum(e, "w", out);
  else if (type == "nil")
    out = 0;
}

void ReadDocxRowProps(TRowFormat& f, const TXML& trPr);
void ReadDocxTableProps(TRowFormat& f, const TXML& tblPr);

// Applies the base style before the style itself, so that the derived one overrides it. Styles
// that were applied already are skipped, which also covers a table that names the default table
// style.
void ApplyDocxTableStyle(TRowFormat& f, const std::string& id, int32_t chain) {
  if (chain >= kMaxTableStyleChain) return;
  TBodyState& b = *body;
  const TXML& style = TableStyleById(id);
  if (style.IsNone() || !b.Table) return;
  for (const TXML* s : b.Table->Styles)
    if (s == &style) return;  // already on the chain
  std::string based;
  if (style.FindWChild("basedOn").GetWAttr("val", based)) ApplyDocxTableStyle(f, based, chain + 1);
  // Needed for styles based on each other. With A on B and B on A the calls go down to the chain
  // limit; while they return, the innermost two apply A and B once, and each outer call finds its
  // style here and stops.
  for (const TXML* s : b.Table->Styles)
    if (s == &style) return;
  ReadDocxTableProps(f, style.FindWChild("tblPr"));
  ReadDocxRowProps(f, style.FindWChild("trPr"));
  b.Table->Styles.push_back(&style);
}

void ReadDocxTableProps(TRowFormat& f, const TXML& tblPr) {
  std::string v;
  for (int32_t i = 0; i < tblPr.Count; i++) {
    const TXML& e = *tblPr.Child(i);
    const std::string& n = e.Name;
    if (n == "w:tblStyle") {
      if (e.GetWAttr("val", v)) ApplyDocxTableStyle(f, v, 0);
    } else if (n == "w:tblBorders") {
      const TXML& left = e.FindWChild("left");
      ReadDocxBorder(left.IsNone() ? e.FindWChild("start") : left, f.RowBorders[0]);
      ReadDocxBorder(e.FindWChild("top"), f.RowBorders[1]);
      const TXML& right = e.FindWChild("right");
      ReadDocxBorder(right.IsNone() ? e.FindWChild("end") : right, f.RowBorders[2]);
      ReadDocxBorder(e.FindWChild("bottom"), f.RowBorders[3]);
      ReadDocxBorder(e.FindWChild("insideH"), f.RowBorders[4]);
      ReadDocxBorder(e.FindWChild("insideV"), f.RowBorders[5]);
    } else if (n == "w:tblCellMar") {
      const TXML& left = e.FindWChild("left");
      ReadDocxTableWidth(left.IsNone() ? e.FindWChild("start") : left, f.LeftPadding);
      ReadDocxTableWidth(e.FindWChild("top"), f.TopPadding);
      const TXML& right = e.FindWChild("right");
      ReadDocxTableWidth(right.IsNone() ? e.FindWChild("end") : right, f.RightPadding);
      ReadDocxTableWidth(e.FindWChild("bottom"), f.BottomPadding);
    } else if (n == "w:jc" || n == "w:tblpPr") {
      v.clear();
      // w:jc gives the alignment in w:val, a floating table in the w:tblpXSpec of w:tblpPr. If
      // both are present the later element decides; an unknown value changes nothing.
      if (n == "w:jc" ? e.GetWAttr("val", v) : e.GetWAttr("tblpXSpec", v)) {
        if (v == "center")
          f.Alignment = 1;
        else if (v == "right" || v == "end")
          f.Alignment = 2;
        else if (v == "left" || v == "start")
          f.Alignment = 0;
      }
    } else if (n == "w:tblW") {
      if (e.GetWAttr("type", v)) f.PreferredWidth = v == "pct" ? WNum(e, "w", 0) : 0;
    } else if (n == "w:shd") {
      int32_t color = static_cast<int32_t>(f.Shading);
      ReadDocxShading(e, color);
      f.Shading = static_cast<uint32_t>(color);
    }
  }
  // The indent counts with left alignment only.
  const TXML& ind = tblPr.FindWChild("tblInd");
  // Read after the loop, so the alignment is settled even when it stands after the indent or comes
  // from a style.
  if (f.Alignment == 0 && !ind.IsNone()) {
    int32_t indent = f.LeftEdge;
    ReadDocxTableWidth(ind, indent);
    f.LeftEdge = indent;
  }
}

void ReadDocxRowProps(TRowFormat& f, const TXML& trPr) {
  for (int32_t i = 0; i < trPr.Count; i++) {
    const TXML& e = *trPr.Child(i);
    const std::string& n = e.Name;
    if (n == "w:trHeight") {
      const int32_t h = WNum(e, "val", 0);
      // The sign carries the rule: an exact height of 400 is stored as -400, any other rule as
      // 400.
      f.Height = e.WAttrIs("hRule", "exact") ? -h : h;
    } else if (n == "w:cantSplit") {
      f.KeepTogether = static_cast<uint8_t>(DocxOnOff(e) & 1);
    } else if (n == "w:tblHeader") {
      f.HeaderRow = static_cast<uint8_t>(DocxOnOff(e) & 1);
    }
  }
}

void ReadDocxCellProps(TTableCell& c, int32_t& span, const TXML& tcPr) {
  for (int32_t i = 0; i < tcPr.Count; i++) {
    const TXML& e = *tcPr.Child(i);
    const std::string& n = e.Name;
    if (n == "w:tcMar") {
      const TXML& left = e.FindWChild("left");
      ReadDocxTableWidth(left.IsNone() ? e.FindWChild("start") : left, c.LeftPadding);
      ReadDocxTableWidth(e.FindWChild("top"), c.TopPadding);
      const TXML& right = e.FindWChild("right");
      ReadDocxTableWidth(right.IsNone() ? e.FindWChild("end") : right, c.RightPadding);
      ReadDocxTableWidth(e.FindWChild("bottom"), c.BottomPadding);
    } else if (n == "zex:tcRelativeWidth") {
      c.RelativeWidth = 1;
    } else if (n == "w:vMerge") {
      // A w:vMerge without a value continues the cell above. "restart" sets MergeFirst as well, so
      // the first cell of a merge carries both marks.
      c.MergeContinue = 1;
      if (e.WAttrIs("val", "restart")) c.MergeFirst = 1;
    } else if (n == "w:vAlign") {
      c.VertAlign = e.WAttrIs("val", "center") ? 1 : e.WAttrIs("val", "bottom") ? 2 : 0;
    } else if (n == "w:tcBorders") {
      const TXML& left = e.FindWChild("left");
      ReadDocxBorder(left.IsNone() ? e.FindWChild("start") : left, c.Borders[0]);
      ReadDocxBorder(e.FindWChild("top"), c.Borders[1]);
      const TXML& right = e.FindWChild("right");
      ReadDocxBorder(right.IsNone() ? e.FindWChild("end") : right, c.Borders[2]);
      ReadDocxBorder(e.FindWChild("bottom"), c.Borders[3]);
    } else if (n == "w:shd") {
      int32_t color = static_cast<int32_t>(c.Shading);
      ReadDocxShading(e, color);
      c.Shading = static_cast<uint32_t>(color);
    } else if (n == "w:gridSpan") {
      span = std::max(WNum(e, "val", 1), 1);
    }
  }
}

// The condition names in the order of the twelve cnfStyle positions.
const char* const kCnfConditions[12] = {"firstRow",  "lastRow",   "firstCol",  "lastCol", "band1Vert", "band2Vert",
                                        "band1Horz", "band2Horz", "nwCell",    "neCell",  "swCell",    "seCell"};

void MergeDocxCnfStyle(const TXML& cnf) {
  std::string v;
  if (cnf.IsNone() || !cnf.GetWAttr("val", v)) return;
  std::string& s = body->R.CnfStyle;
  // Unites the marks instead of replacing them, so a cell keeps those of its row: "100000000000"
  // with "001000000000" gives "101000000000". Callers save CnfStyle before and put it back after
  // their element.
  if (s.size() < v.size()) s.resize(v.size(), '0');
  for (size_t i = 0; i < v.size(); i++)
    if (v[i] == '1') s[i] = '1';
}

// Gives the conditional parts that match the present marks, then the whole styles from the most
// derived to the base. A whole w:style can stand in the same list because its w:pPr, w:rPr, w:trPr
// and w:tcPr are found in the same way. The result refers to the table's cache and changes when a
// later call rebuilds it.
const std::vector<const TXML*>& CollectDocxConditionalStyles() {
  TBodyState& b = *body;
  static const std::vector<const TXML*> none;
  if (!b.Table || block->TableDepth == 0) return none;
  TTableState& t = *b.Table;
  const std::string& cnf = b.R.CnfStyle;
  if (t.PartsValid && t.PartsCnf == cnf && t.PartsStyles == t.Styles.size()) return t.Parts;
  t.PartsValid = true;
  t.PartsCnf = cnf;
  t.PartsStyles = t.Styles.size();
  t.Parts.clear();
  bool any = false;
  for (char c : cnf) any |= c == '1';
  if (any)
    for (const TXML* style : t.Styles)
      for (int32_t i = 0; i < style->Count; i++) {
        const TXML& part = *style->Child(i);
        std::string type;
        if (part.Name != "w:tblStylePr" || !part.GetWAttr("type", type)) continue;
        for (size_t k = 0; k < 12 && k < cnf.size(); k++)
          if (cnf[k] == '1' && type == kCnfConditions[k]) {
            t.Parts.push_back(&part);
            break;
          }
      }
  for (size_t i = t.Styles.size(); i-- > 0;) t.Parts.push_back(t.Styles[i]);
  return t.Parts;
}

// When tables are off, or the row limit is reached during a read, the rest of a table comes in as
// ordinary paragraphs, because ReadTable, ReadRow and ReadCell then just read their children.
bool TablesOff() {
  return PasteReadsTablesAsText(body->Doc.PasteTarget) || !body->Doc.TableRowList ||
         body->Doc.TableRowList->Count >= kMaxReadRows;
}

void ReadTable(const TXML& tbl) {
  TBodyState& b = *body;
  TBlock& k = *block;
  // A table inside a cell is flattened: its rows and cells fall through in the same way, and their
  // paragraphs become paragraphs of the outer cell.
  if (TablesOff() || k.TableDepth > 0 || b.Row || b.InCell) {
    ReadDocxChildren(tbl);
    return;
  }
  TTableState state;
  TTableState* const outer = b.Table;
  const std::string outerCnf = b.R.CnfStyle;
  b.Table = &state;
  k.TableDepth++;
  const bool outermost = b.OutermostTables++ == 0;
  struct TRestore {
    TBodyState& B;
    TTableState* Outer;
    TBlock& K;
    // Runs on exceptions too. body and block outlive this call, so without it Table would keep
    // pointing at the local state.
    ~TRestore() {
      B.Table = Outer;
      K.TableDepth--;
      B.OutermostTables--;
    }
  } restore{b, outer, k};
  const TXML& grid = tbl.FindWChild("tblGrid");
  for (int32_t i = 0; i < grid.Count; i++) {
    const TXML& col = *grid.Child(i);
    if (col.Name == "w:gridCol") state.Grid.push_back(std::max(WNum(col, "w", 0), 0));
  }
  TRowFormat& t = state.Template;
  t.PreferredWidth = 0;
  for (TBorderSide& side : t.RowBorders) InitDocxBorderSide(side);
  t.Shading = static_cast<uint32_t>(kAutoColor);
  if (!(DocxReadFlags & drfTableStyleSought)) {
    DocxReadFlags |= drfTableStyleSought;
    const TXML& styles = *b.R.StylesRoot;
    // Searched from the end, so the last default table style wins. The flag records that the
    // search was made even if it found nothing.
    for (int32_t i = styles.Count - 1; i >= 0; i--) {
      const TXML& s = *styles.Child(i);
      if (s.Name == "w:style" && s.WAttrIs("type", "table") && s.WAttrIs("default", "1")) {
        b.DefaultTableStyle = &s;
        break;
      }
    }
  }
  if (b.DefaultTableStyle) {
    state.Styles.push_back(b.DefaultTableStyle);
    ReadDocxTableProps(t, b.DefaultTableStyle->FindWChild("tblPr"));
  }
  // The table's own properties go over those of the default style and first apply the style the
  // table names. Template then holds the result, and each row starts from a copy of it.
  ReadDocxTableProps(t, tbl.FindWChild("tblPr"));
  if (outermost) b.Ctx.SawTable = true;
  ReadDocxChildren(tbl);
  // The paragraph opened after the last row was made while the table was still counted, so it is
  // marked as in the table and has to be taken out of it.
  if (outermost) b.Par().Format.Set(TParFormat::InTable, 0);
  b.R.CnfStyle = outerCnf;
}

void ReadRow(const TXML& tr) {
  TBodyState& b = *body;
  if (!b.Table || block->TableDepth != 1 || b.Row || b.InCell || TablesOff()) {
    ReadDocxChildren(tr);
    return;
  }
  TTableState& t = *b.Table;
  const std::string outerCnf = b.R.CnfStyle;
  b.Row = std::make_unique<TTableRow>();
  TRowFormat& f = b.Row->Format;
  f = t.Template;
  f.CellCount = 0;
  ReadDocxTableProps(f, tr.FindWChild("tblPrEx"));
  const TXML& trPr = tr.FindWChild("trPr");
  MergeDocxCnfStyle(trPr.FindWChild("cnfStyle"));
  for (const TXML* part : CollectDocxConditionalStyles()) ReadDocxRowProps(f, part->FindWChild("trPr"));
  ReadDocxRowProps(f, trPr);
  const int32_t before = std::max(WNum(trPr.FindWChild("gridBefore"), "val", 0), 0);
  int32_t left = f.LeftEdge;
  // Skipped grid columns move the row's left edge. With a grid of 1000 and 1500, w:gridBefore 1
  // and a left edge of 0, the row starts at 1000 and its first cell takes column 1, ending at
  // 2500.
  for (int32_t i = 0; i < before && static_cast<size_t>(i) < t.Grid.size(); i++) left += t.Grid[static_cast<size_t>(i)];
  f.LeftEdge = left;
  t.GridColumn = before;
  b.CellsRead = 0;
  for (int32_t i = 0; i < tr.Count; i++) ReadDocxElement(*tr.Child(i));
  std::unique_ptr<TTableRow> row = std::move(b.Row);
  b.R.CnfStyle = outerCnf;
  // In a full row ReadCell leaves the last cell open, so that the paragraphs of surplus cells can
  // join it. It is closed here, before the row ends.
  if (row->Format.CellCount == kMaxRowCells) EndCellAtLastPar(b.Ctx);
  if (row->Format.CellCount == 0) return;
  EndTableRow(b.Ctx, std::move(row));
  block->Emitted = DefaultCharFormat;
}

void ReadCell(const TXML& tc) {
  TBodyState& b = *body;
  if (!b.Row || b.InCell || block->TableDepth != 1) {
    ReadDocxChildren(tc);
    return;
  }
  TTableState& t = *b.Table;
  TRowFormat& f = b.Row->Format;
  const bool hasRoom = f.CellCount < kMaxRowCells;
  b.CellsRead++;
  const std::string outerCnf = b.R.CnfStyle;
  TTableCell cell;
  InitTableCell(cell);
  int32_t span = 1;
  const TXML& tcPr = tc.FindWChild("tcPr");
  MergeDocxCnfStyle(tcPr.FindWChild("cnfStyle"));
  for (const TXML* part : CollectDocxConditionalStyles()) ReadDocxCellProps(cell, span, part->FindWChild("tcPr"));
  ReadDocxCellProps(cell, span, tcPr);
  // Edges add up from the previous cell, or from the row's left edge for the first one. A span of
  // 2 over columns of 1000 and 1500 from 0 ends at 2500. A column that is missing from the grid or
  // has no width counts as 180, so a cell does not come out with zero width.
  int32_t right = f.CellCount == 0 ? f.LeftEdge : f.Cells[f.CellCount - 1].RightEdge;
  for (int32_t i = 0; i < span; i++, t.GridColumn++) {
    if (t.GridColumn >= 0 && static_cast<size_t>(t.GridColumn) < t.Grid.size() && t.Grid[static_cast<size_t>(t.GridColumn)] > 0)
      right += t.Grid[static_cast<size_t>(t.GridColumn)];
    else
      right += 180;
  }
  // Without a grid the widths are only placeholders, so the table asks for the full width: 5000 in
  // fiftieths of a percent is 100 percent.
  if (t.Grid.empty()) f.PreferredWidth = 5000;
  cell.RightEdge = right;
  const int32_t parsBefore = b.Doc.ParCount();
  b.InCell = true;
  try {
    ReadDocxChildren(tc);
  } catch (...) {
    b.InCell = false;
    throw;
  }
  b.InCell = false;
  b.R.CnfStyle = outerCnf;
  // ReadParagraph adds a paragraph each time it ends one, so an unchanged count means that nothing
  // was closed in this cell and there is no paragraph to end it with.
  if (!hasRoom || b.Doc.ParCount() == parsBefore) return;  // joins the last cell, or no paragraph
  (void)f.AddCell(cell);
  // The last cell with room ends at the row's end: the paragraphs of further w:tc join it.
  if (f.CellCount < kMaxRowCells) EndCellAtLastPar(b.Ctx);
}

// ---- Paragraphs and runs

void EndParagraphWith(bool sectionBreak) {
  // Closes the current paragraph and opens the next, so there is a current paragraph to write to
  // at all times. A section break carries the handle of the section that ends here, and the
  // section added after it becomes the one CurSection returns.
  TBodyState& b = *body;
  TPar& par = b.Par();
  if (sectionBreak) {
    TSection& s = b.CurSection();
    par.AppendCode(icSectionBreak, static_cast<int32_t>(s.Handle));
    auto* next = new TSection(&b.Doc);
    next->SetDefaults();
    b.Doc.Sections->Add(next);
  } else {
    par.AppendCode(icSpecialChar, scContainerBreak);
  }
  par.TextChanged();
  TPar* next = CreatePar(&b.Doc);
  next->Format.Set(TParFormat::InTable, b.OutermostTables > 0 ? 1 : 0);
  b.Doc.Paragraphs->Add(next);
  b.Ctx.CurPar = next;
}

void ReadParagraph(const TXML& p) {
  TBodyState& b = *body;
  TBlock& k = *block;
  // A paragraph inside a paragraph is skipped. Notes, headers, footers and text boxes clear the
  // flag for their story, so their paragraphs are read although a body paragraph is open.
  if (DocxReadFlags & drfInParagraph) return;
  DocxReadFlags |= drfInParagraph;
  const std::string outerCnf = b.R.CnfStyle;
  TPar& par = b.Par();
  int32_t keptBreak = kUndefined32;
  // The current paragraph already holds text when a drop cap was read into it, since that leaves
  // the paragraph open. Its page break setting must survive the format of the w:p that continues
  // it.
  if (par.Length > 0) keptBreak = par.Format.Get(TParFormat::PageBreakBefore);
  b.R.DropCap = TDocxDropCap();
  TParFormat pf = UndefinedParFormat;
  const TXML& pPr = p.FindWChild("pPr");
  DocxReadFlags |= drfBodyParProps;
  ReadDocxParProps(pf, pPr, true);
  DocxReadFlags &= ~drfBodyParProps;
  int32_t style = pf.Get(TParFormat::Style);
  if (style == kUndefined32 || style < 0 || style >= b.Doc.Styles->Count) style = 0;
  pf.Set(TParFormat::Style, style);
  if (static_cast<size_t>(style) < b.R.ParStyles.size()) {
    const TParFormat& stylePar = b.R.ParStyles[static_cast<size_t>(style)].ResolvedPar;
    // The merges fill only what is still undefined, so the order is the precedence: the
    // paragraph's own properties, its style, the style's list level, table style parts, document
    // defaults, then the built-in defaults.
    MergeParFormatWithTabs(pf, stylePar);
    // The indents of the style's list at the paragraph's level, unless the paragraph took
    // another list or none.
    const TAutoList* list = ListOfFormat(stylePar);
    int32_t level = pf.Get(TParFormat::ListLevel);
    if (level == kUndefined32) level = 0;
    if (list && ListOfFormat(pf) == list && level >= 0 && level < 9)
      MergeParFormatWithTabs(pf, list->Level(level).ParFormat);
  }
  static const std::vector<const TXML*> noParts;
  const std::vector<const TXML*>* partsOf = &noParts;
  if (k.TableDepth == 1) {
    MergeDocxCnfStyle(pPr.FindWChild("cnfStyle"));
    partsOf = &CollectDocxConditionalStyles();
    for (const TXML* part : *partsOf) {
      const TXML& partPPr = part->FindWChild("pPr");
      if (partPPr.IsNone()) continue;
      TParFormat cond = UndefinedParFormat;
      ReadDocxParProps(cond, partPPr, false);
      MergeParFormatWithTabs(pf, cond);
    }
  }
  MergeParFormatWithTabs(pf, b.Ctx.DefParFormat);
  // Must come after the merges. A "clear" stop has to beat the inherited stop at the same position
  // first; removed earlier, it would let that stop back in.
  DropClearedTabs(pf);
  FillUndefinedParAttrs(pf, DefaultParFormat);
  if (pf.Get(TParFormat::List) == kUndefined32) pf.Set(TParFormat::List, 0);
  if (keptBreak != kUndefined32) pf.Set(TParFormat::PageBreakBefore, keptBreak);
  pf.Set(TParFormat::InTable, b.OutermostTables > 0 ? 1 : 0);
  par.Format = pf;

  k.Base = UndefinedCharFormat;
  if (static_cast<size_t>(style) < b.R.ParStyles.size()) k.Base = b.R.ParStyles[static_cast<size_t>(style)].ResolvedChar;
  FillUndefinedCharAttrs(k.Base, b.Ctx.DefCharFormat);
  FillUndefinedCharAttrs(k.Base, DefaultCharFormat);
  k.Emitted = DefaultCharFormat;
  // Text left by a drop cap or put in before has codes of its own, and the format at its end is
  // where this paragraph's codes go on from.
  if (par.Length > 0) k.Emitted = par.FormatBefore(par.Text.Size);
  k.Wanted = k.Base;
  EmitDocxRunFormat();

  // Copied now, because paragraphs of a text box read among the children reset the reader's drop
  // cap.
  const TDocxDropCap dropCap = b.R.DropCap;
  for (int32_t i = 0; i < p.Count; i++)
    if (p.Child(i) != &pPr) ReadDocxElement(*p.Child(i));  // its section properties count once, below

  // Fetched again: a text box among the children may have made another paragraph the current one,
  // so "par" need not be the last any more.
  TPar& cur = b.Par();
  const bool restricted = (b.Doc.PasteTarget & (ptOutsideBody | ptInTable)) != 0;
  // Such a paragraph becomes a drop cap field around its text and is not ended, so the next w:p
  // writes its text into the same paragraph and gives it its format. This holds only in the body,
  // outside tables and stories.
  if ((dropCap.Kind == 1 || dropCap.Kind == 2) && cur.Length > 0 && k.TableDepth == 0 && b.OutermostTables == 0 &&
      !b.InStory() && !restricted) {
    TDocxDropCap record = dropCap;
    const int32_t spacing = cur.Format.Get(TParFormat::LineSpacing);
    // A negative line spacing gives the height of the drop cap's line: -480 is stored as 480.
    // Otherwise the height read with the properties stays.
    if (spacing != kUndefined32 && spacing < 0) record.LineHeight = -spacing;
    TField* f = TField::CreateKind(fkDropCap);
    f->DropCap = std::make_unique<TDropCap>();
    f->DropCap->Position = record.Kind;
    f->DropCap->Lines = record.Lines;
    f->DropCap->Distance = static_cast<uint16_t>(record.HSpace);
    f->DropCap->Raise = record.LineHeight;
    b.Doc.Fields->Add(f);
    InsertInlineCode(cur.Text, 0, icFieldStart, static_cast<int32_t>(f->Handle));
    cur.AppendCode(icFieldEnd, static_cast<int32_t>(f->Handle));
    AppendCharFormatCodes(cur.Text, DefaultCharFormat, &k.Emitted);
    k.Emitted = DefaultCharFormat;
    cur.TextChanged();
    b.R.CnfStyle = outerCnf;
    DocxReadFlags &= ~drfInParagraph;
    return;
  }
  // The paragraph mark's format.
  k.Wanted = UndefinedCharFormat;
  // The mark starts from undefined attributes, so it does not take over the last run's format.
  // Table style parts are read first and the w:rPr of the paragraph properties after them.
  const std::vector<const TXML*>& parts = k.TableDepth == 1 ? CollectDocxConditionalStyles() : noParts;
  for (size_t i = parts.size(); i-- > 0;) {
    const TXML& rPr = parts[i]->FindWChild("rPr");
    if (!rPr.IsNone()) ReadDocxRunProps(k.Wanted, rPr);
  }
  const TXML& markRPr = pPr.FindWChild("rPr");
  if (!markRPr.IsNone()) ReadDocxRunProps(k.Wanted, markRPr);
  EmitDocxRunFormat();

  const TXML& sectPr = pPr.FindWChild("sectPr");
  const bool breaks = !sectPr.IsNone() && b.ReadingMain() && !b.InStory() && !restricted && k.TableDepth == 0 &&
                      b.OutermostTables == 0;
  // The properties describe the section that ends with this paragraph, so they are read while it
  // is still the last one.
  if (breaks) ReadDocxSectionProps(sectPr);
  EndParagraphWith(breaks);
  b.R.CnfStyle = outerCnf;
  DocxReadFlags &= ~drfInParagraph;
}

bool ChainEndsInTextBox(const TXML& alt, const TXML*& content) {
  const TXML& c = alt.FindChild("mc:Fallback")
                      .FindChild("w:pict")
                      .FindChild("v:shape")
                      .FindChild("v:textbox")
                      .FindChild("w:txbxContent");
  content = &c;
  return !c.IsNone();
}

void ReadBreak(const TXML& e) {
  TBodyState& b = *body;
  std::string type;
  e.GetWAttr("type", type);
  int32_t kind = type == "column" ? scColumnBreak : type == "page" ? scPageBreak : scLineBreak;
  // Page and column breaks work only in the body text of the main part. In stories, tables and
  // restricted paste targets they turn into line breaks, so the words on both sides stay apart.
  if (kind != scLineBreak && (b.InStory() || (b.Doc.PasteTarget & (ptOutsideBody | ptInTable)) ||
                              block->TableDepth > 0 || b.OutermostTables > 0 || !b.ReadingMain()))
    kind = scLineBreak;
  AppendSpecial(kind);
}

void ReadSymbol(const TXML& e) {
  TBodyState& b = *body;
  WideString font;
  std::string ch;
  if (!e.GetWAttrW("font", font)) return;
  if (!InFieldCode()) {
    TPar& par = b.Par();
    const int32_t handle = FontHandle(FindInstalledFont(font, 0));
    par.AppendCode(caFont, handle);
    if (e.GetWAttr("char", ch)) {
      char* end = nullptr;
      const unsigned long c = std::strtoul(ch.c_str(), &end, 16);
      // The whole value must be hexadecimal and name one printable UTF-16 unit: "F0B7" is taken,
      // while "F0B7x", control codes and surrogates are not. The font codes are written even then.
      if (end && *end == 0 && !ch.empty() && c >= 32 && c <= 0xFFFF && (c < 0xD800 || c > 0xDFFF)) {
        // Symbol fonts put their glyphs at F0xx.
        const char16_t unit = static_cast<char16_t>(c);
        par.AppendText(WideStringView(&unit, 1));
      }
    }
    // Returns to the font that Emitted records, so the record stays right without being changed.
    par.AppendCode(caFont, block->Emitted.Get(caFont));
  }
  ClosePendingMark();
}

void ReadRunChildren(const TXML& r);

// One form of content that comes in two: the DrawingML picture of the choice, else the VML
// picture of the fallback, read as the children of a run (read as plain elements, both forms
// would give nothing, and reading both would give the picture twice).
void ReadAlternateContent(const TXML& alt) {
  const TXML& choice = alt.FindChild("mc:Choice");
  const TXML& drawing = choice.FindChild("w:drawing");
  const TXML* picture = &drawing.FindChild("wp:inline");
  if (picture->IsNone()) picture = &drawing.FindChild("wp:anchor");
  // The choice counts only if it leads to an a:blip. Charts or drawn shapes therefore use the
  // fallback, and when that is missing too the element's children are read as plain content.
  const bool choiceHasPicture = !picture->FindChild("a:graphic")
                                     .FindChild("a:graphicData")
                                     .FindChild("pic:pic")
                                     .FindChild("pic:blipFill")
                                     .FindChild("a:blip")
                                     .IsNone();
  const TXML& branch = choiceHasPicture ? choice : alt.FindChild("mc:Fallback");
  if (branch.IsNone()) {
    ReadDocxChildren(alt);
    return;
  }
  ReadRunChildren(branch);
}

// Sets the format for a run without w:rPr. If a w:rPr follows, ReadRunChildren starts over, so the
// order of the run's children decides which text it covers.
void ReadRun(const TXML& r) {
  TBlock& k = *block;
  k.Wanted = k.Base;
  if (k.TableDepth > 0) ReadWantedFromConditional();
  EmitDocxRunFormat();
  ReadRunChildren(r);
}

void ReadRunChildren(const TXML& r) {
  TBodyState& b = *body;
  TBlock& k = *block;
  for (int32_t i = 0; i < r.Count; i++) {
    const TXML& e = *r.Child(i);
    switch (DocxElementKeyword(e)) {
      case dkRPr:
        // Starts from undefined, not from Base: a value defined here counts as the run's own and
        // would hide what the character style says.
        k.Wanted = UndefinedCharFormat;
        if (k.TableDepth > 0) ReadWantedFromConditional();
        ReadDocxRunProps(k.Wanted, e);
        EmitDocxRunFormat();
        break;
      case dkT:
        AppendText(e.Text);
        break;
      case dkTab:
      case dkPtab:
        AppendSpecial(scTab);
        break;
      case dkBr:
        ReadBreak(e);
        break;
      case dkNoBreakHyphen:
        AppendSpecial(scNoBreakHyphen);
        break;
      case dkSoftHyphen:
        AppendSpecial(scOptionalHyphen);
        break;
      case dkSym:
        ReadSymbol(e);
        break;
      case dkFootnoteReference:
        ReadDocxNoteReference(e, 1);
        break;
      case dkEndnoteReference:
        ReadDocxNoteReference(e, 2);
        break;
      case dkFootnoteRef:
      case dkEndnoteRef:
        AppendSpecial(scNoteMark);
        break;
      case dkFldChar:
        ReadFldChar(e);
        break;
      case dkInstrText:
        // Instruction text outside a field that is collecting its code is dropped, as it is after
        // the separator.
        if (TFieldEntry* f = CollectingField()) f->Code += e.Text;
        break;
      case dkPgNum:
        if (!InFieldCode()) {
          // Makes a complete PAGE field with "1" as its result for the time being. It ends at
          // once, so it must leave OpenFields, or CloseOpenFields would close it again at the end
          // of the read.
          if (TField* f = BeginField(b.Ctx, 33, u"PAGE", false)) {
            b.Par().AppendText(u"1");
            b.Par().AppendCode(icFieldEnd, static_cast<int32_t>(f->Handle));
            RemoveFromList(b.Ctx.OpenFields, f);
          }
        }
        break;
      case dkDrawing:
        if (!InFieldCode()) ReadDocxDrawing(e);
        break;
      case dkPict:
      case dkObject:
        if (!InFieldCode())
          if (TShape* s = ReadVmlPicture(e)) b.Par().AppendCode(icShape, static_cast<int32_t>(s->Handle));
        break;
      default: {
        const TXML* content = nullptr;
        if (e.Name == "mc:AlternateContent" && ChainEndsInTextBox(e, content))
          ReadDocxTextBox(*content);
        else if (e.Name == "mc:AlternateContent")
          ReadAlternateContent(e);
        else if (e.Name == "w:cr")
          AppendSpecial(scLineBreak);
        else
          ReadDocxElement(e);
        break;
      }
    }
  }
}

// Dispatches block and run content alike. Elements it does not know are entered, so text inside
// wrappers is kept, while deleted text is left out. The depth limit bounds the recursion; deeper
// elements are skipped.
void ReadDocxElement(const TXML& e) {
  TBodyState& b = *body;
  if (b.Depth >= kMaxXMLDepth) return;
  b.Depth++;
  struct TLeave {
    int32_t& D;
    ~TLeave() { D--; }
  } leave{b.Depth};
  switch (DocxElementKeyword(e)) {
    case dkP:
      ReadParagraph(e);
      return;
    case dkR:
      ReadRun(e);
      return;
    case dkT:
      AppendText(e.Text);
      return;
    case dkFldSimple:
      ReadSimpleField(e);
      return;
    case dkHyperlink:
      ReadHyperlink(e);
      return;
    case dkBookmarkStart:
      ReadBookmarkStart(e);
      return;
    case dkBookmarkEnd:
      ReadBookmarkEnd(e);
      return;
    case dkSectPr:
      // This is the section element standing directly in the body, which describes the last
      // section. One in a paragraph's properties does not come this way, as ReadParagraph leaves
      // out w:pPr when it reads the children.
      if (b.ReadingMain() && !b.InStory() && block->TableDepth == 0 && b.OutermostTables == 0) ReadDocxSectionProps(e);
      return;
    case dkTbl:
      ReadTable(e);
      return;
    case dkTr:
      ReadRow(e);
      return;
    case dkTc:
      ReadCell(e);
      return;
    default:
      if (e.Name == "w:del" || e.Name == "w:delText") return;
      ReadDocxChildren(e);
      return;
  }
}

}  // namespace

// The outermost call makes the state that the nested ones for stories share; each call has its own
// TBlock, so the run format of the host paragraph is intact when a story returns. An empty
// container changes nothing.
void ReadDocxBlock(const TXML& container) {
  TDocxReader* r = CurrentDocxReader();
  if (!r || container.Count == 0) return;
  std::unique_ptr<TBodyState> own;
  if (!body) {
    own = std::make_unique<TBodyState>(*r);
    body = own.get();
    fieldStarts.clear();
  }
  struct TRelease {
    std::unique_ptr<TBodyState>& Own;
    TBlock* Outer;
    ~TRelease() {
      block = Outer;
      if (Own) {
        body = nullptr;
        fieldStarts.clear();
      }
    }
  } release{own, block};
  TBlock state;
  block = &state;
  TBodyState& b = *body;
  // Nested calls clear the field stack as well, so a caller inside the body must first save it
  // with a TStoryScope or the outer fields are lost.
  b.Fields.clear();
  std::memset(b.Ctx.FieldLevelFlags, 0, sizeof b.Ctx.FieldLevelFlags);
  b.Ctx.FieldLevelTop = -1;
  const bool progress = own && b.Ctx.Progress;
  if (own) {
    // The first section takes the note settings; the last w:sectPr of the body gives it the rest.
    TSection& first = b.CurSection();
    first.FootnoteOptions = r->FootnoteSettings;
    first.EndnoteOptions = r->EndnoteSettings;
  }
  for (int32_t i = 0; i < container.Count; i++) {
    ReadDocxElement(*container.Child(i));
    if (progress) SetProgress(b.Ctx.FileSize * (i + 1) / std::max<int32_t>(container.Count, 1));
  }
  if (own) {
    // Only at the very end: a custom note mark without text after it and fields without an end get
    // their end codes here.
    ClosePendingMark();
    CloseOpenFields(b.Ctx);
  }
}


