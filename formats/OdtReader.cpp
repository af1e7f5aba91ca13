// The .odt reader's entry and the walk over the text: paragraphs and lists, runs, fields,
// hyperlinks, bookmarks, notes, sections with master pages, headers and footers, pictures,
// tables, the table of contents and the document properties.
#include <algorithm>
#include <set>
#include <unordered_set>

#include "document/Document.h"
#include "document/FieldCodes.h"
#include "document/InlineCodes.h"
#include "document/Managers.h"
#include "document/Objects.h"
#include "document/Par.h"
#include "document/ParList.h"
#include "document/Shapes.h"
#include "document/Styles.h"
#include "document/Tables.h"
#include "files/ReadContext.h"
#include "files/Readers.h"
#include "formats/Odt.h"
#include "formats/XML.h"
#include "platform/rtl/MathUtil.h"
#include "foundation/ConfigMan.h"
#include "foundation/Languages.h"
#include "foundation/ServicesStandIn.h"
#include "foundation/Zip.h"
#include "platform/rtl/Strings.h"

namespace {

// More spaces than this from the text:s elements of one read come one each.
constexpr int64_t kMaxGivenSpaces = 4000000;
// A table's columns past this many are not placed: their cells join the last cell placed.
constexpr int32_t kMaxTableColumns = 1024;
// Repeated rows and cells are read again for each repeat; the repeats of one read may walk this
// many elements and characters in all (a few bytes of markup may not make millions of
// paragraphs), and further repeats are left out.
constexpr int64_t kMaxRepeatWeight = 200000;

// One table being read: its column grid and the vertical spans reaching into the rows below.
struct TOdtTable {
  std::vector<int32_t> Edges;  // Edges[c]: the left edge of column c; one more than the columns
  int32_t ExtraWidth = 1440;   // the width of a column past the grid
  TRowFormat Template;
  // Counts the rows TableRow reads, including one left out for having no cells, because Until
  // holds row numbers on this same count.
  int32_t RowIndex = 0;
  // The column of the row's next cell element, and the column after the last cell placed.
  int32_t Column = 0, Reach = 0;
  TTableRow* Row = nullptr;
  // The cell whose end waits for the row's end (the row's last room), with the paragraph count
  // before it; -1 for none.
  int32_t DeferredPars = -1;
  bool PaddingsTaken = false;
  // Per column: the last row a vertical span covers, and at the span's first column its width in
  // columns and its first cell.
  std::vector<int32_t> Until, SpanWidth;
  // These pointers, like those in Firsts and Continued, go into the Cells of a row's format. A row
  // must therefore keep its address after EndTableRow takes it, until Table has gone over Firsts
  // at its end.
  std::vector<TTableCell*> Owner;
  // The first cells of vertical spans, and those a cell below continued.
  std::vector<TTableCell*> Firsts;
  // Filled by TableCell when a covered cell continues a span. Table takes the merge marks off
  // every cell of Firsts that is not in here.
  std::unordered_set<const TTableCell*> Continued;
  // Past the grid each further column adds ExtraWidth: with edges 0, 1000, 2000 and an ExtraWidth
  // of 1000, column 4 gives 2000 + 2 * 1000 = 4000, capped at 126720. Edges needs at least one
  // entry, which Table pushes before it reads a row.
  int32_t EdgeAt(int32_t column) const {
    const int32_t last = static_cast<int32_t>(Edges.size()) - 1;
    if (column <= last) return Edges[static_cast<size_t>(column)];
    const int64_t edge = int64_t{Edges.back()} + int64_t{column - last} * ExtraWidth;
    return static_cast<int32_t>(std::min<int64_t>(edge, 31680 * 4));
  }
};

std::string Attr(const TXML& n, std::string_view name) {
  std::string v;
  n.GetAttr(name, v);
  return v;
}

// Walks the element tree and appends to the document's last paragraph, Ctx.CurPar. Elements hands
// each child to Dispatch, which calls the method for that element, and that method calls Elements
// again for the content. Between paragraphs an empty one stands open at the end of the list:
// Paragraph fills it, ends it and makes the next, so code that looks for finished text starts at
// the paragraph before the last.
class TOdtWalker {
 public:
  explicit TOdtWalker(TOdtReadState& st) : St(st), Ctx(st.Ctx), Doc(st.Doc) {}

  void Elements(const TXML& node);
  void Paragraph(const TXML& node);
  void List(const TXML& node);
  void Finish();

  TOdtReadState& St;
  TDocReadContext& Ctx;
  TDoc& Doc;
  // The outline limit in force when each hyperlink field was read; LinkOdtTocEntries uses it to
  // decide which paragraphs an entry may lead to.
  std::unordered_map<const TField*, int32_t> TocLevels;
  // The paragraph that holds a tab already (a justified line break then needs none).
  const TPar* TabPar = nullptr;
  // The master page each section was given.
  std::unordered_map<const TSection*, std::string> MasterNames;
  // The table being read as one (a table inside it is read as its paragraphs).
  TOdtTable* OpenTable = nullptr;
  // What the repeats have spent so far. It grows over the whole read and is not set back between
  // tables.
  int64_t RepeatWeight = 0;

 private:
  TPar* Cur() { return Ctx.CurPar; }
  void Dispatch(const TXML& e);
  void AppendText(const WideString& text);
  void EmitRunFormat();
  void Span(const TXML& node);
  void LineBreak();
  void ListItem(const TXML& node);
  void Note(const TXML& node, int noteClass);
  void Citation(const TXML& node, const TField& mark);
  void Hyperlink(const TXML& node);
  void Bookmark(const TXML& node, int32_t kind);
  TField* BeginField(int32_t type);
  void FieldResult(const TXML& node, TField& field);
  void NumberField(const TXML& node, int32_t type);
  void DateField(const TXML& node, int32_t type);
  void Section(const TXML& node);
  void ApplyMasterPage(const std::string& name, TSection& section);
  void HeaderFooter(const TXML& node, int slot, TSection& section, const TSection* previous);
  void Frame(const TXML& node);
  void TableBreak(const TXML& node);
  bool ReadsTables() const;
  void StartPendingMasterPage();
  // The paragraph before the one at index, which is to end a section: after a table, an empty
  // paragraph made for it.
  int32_t SectionEndBefore(int32_t index);
  void Table(const TXML& node);
  void TableColumns(const TXML& node, std::vector<std::pair<int32_t, int32_t>>& columns);
  void TableRows(const TXML& node, bool header);
  void TableRow(const TXML& node, bool header);
  void TableCell(const TXML& node, bool covered);
  void PlaceCell(TTableCell cell, int32_t c, int32_t span, const TXML* content);
  void EndCell(int32_t parsBefore);
  bool SpendRepeat(const TXML& node);
  void Property(const TXML& e, int32_t kind);
  static bool IsShownComputedField(std::string_view name);
  static bool IsIndexOfParagraphs(std::string_view name);
  void ComputedField(const TXML& e);
  TSection* LastSection() { return Doc.Sections->Get<TSection>(Doc.Sections->Count - 1); }
  void EndWithSectionCode(TPar& par, TSection& section);
  void NewPar();
};

// Swaps the document's paragraph list for a story's for a scope; the body's list and paragraph
// come back however the scope ends (a story's paragraphs are freed unless taken).
class TStorySwap {
 public:
  // The story starts with one empty open paragraph, as the walk expects of a paragraph list. Body
  // stays set until the body is given back, and the destructor goes by that.
  explicit TStorySwap(TDocReadContext& ctx) : Ctx(ctx), Body(std::move(ctx.Doc->Paragraphs)), BodyPar(ctx.CurPar) {
    ctx.Doc->Paragraphs = std::make_unique<TParList>();
    TPar* par = CreatePar(ctx.Doc);
    ctx.Doc->Paragraphs->Add(par);
    ctx.CurPar = par;
  }
  ~TStorySwap() {
    // Body is empty once Finish has run, and then the paragraphs must not be freed, as they are in
    // the story list. When a throw skipped Finish, the story's paragraphs are freed here and the
    // body's list returns.
    if (Body) {
      Ctx.Doc->Paragraphs->FreeObjects();
      Ctx.Doc->Paragraphs = std::move(Body);
    }
    Ctx.CurPar = BodyPar;
  }
  TStorySwap(const TStorySwap&) = delete;
  TStorySwap& operator=(const TStorySwap&) = delete;
  TParList& Story() { return *Ctx.Doc->Paragraphs; }
  // Hands the story's paragraphs to a story list (none: frees them) and gives the body back.
  void Finish(TList** out) {
    TParList& story = Story();
    if (out) {
      if (!*out) *out = new TList();
      for (int32_t i = 0; i < story.Count; ++i) (*out)->Add(story.Get(i));
      // The entries are taken out of this list because it is destroyed below, while the story list
      // in out now holds the paragraphs.
      story.DeleteRange(0, story.Count);
    } else {
      story.FreeObjects();
    }
    // This destroys the story's list, so a reference got from Story() must not be used after
    // Finish.
    Ctx.Doc->Paragraphs = std::move(Body);
    Ctx.CurPar = BodyPar;
  }

 private:
  TDocReadContext& Ctx;
  std::unique_ptr<TParList> Body;
  TPar* BodyPar;
};

// Saves values for a scope and puts them back however it ends.
template <class T>
class TKeep {
 public:
  // Keeps a full copy of the value. Several of these in one scope restore in the reverse order of
  // their declaration, and code that depends on the old values, such as the EmitRunFormat after a
  // span, has to stand after the scope.
  explicit TKeep(T& v) : Ref(v), Saved(v) {}
  ~TKeep() { Ref = Saved; }
  TKeep(const TKeep&) = delete;
  TKeep& operator=(const TKeep&) = delete;

 private:
  T& Ref;
  T Saved;
};

void TOdtWalker::NewPar() {
  TPar* par = CreatePar(&Doc);
  Doc.Paragraphs->Add(par);
  Ctx.CurPar = par;
}

// Turns the end of a paragraph into the end of a section. The paragraph mark takes kInlineCodeSize
// bytes of Text but one of Length, so both are taken back before the section's code is appended; a
// paragraph without a mark at its end just gets the code. The code carries the handle of the
// section that ends here, not of the one that follows.
void TOdtWalker::EndWithSectionCode(TPar& par, TSection& section) {
  TMemory& text = par.Text;
  if (text.Size >= kInlineCodeSize && IsInlineCodeAt(text, text.Size - kInlineCodeSize) &&
      InlineCodeKind(text, text.Size - kInlineCodeSize) == icSpecialChar &&
      InlineCodeValue(text, text.Size - kInlineCodeSize) == scContainerBreak) {
    text.SetSize(text.Size - kInlineCodeSize);
    --par.Length;
  }
  par.AppendCode(icSectionBreak, static_cast<int32_t>(section.Handle));
}

// ---- The walk

void TOdtWalker::Elements(const TXML& node) {
  St.Depth++;
  // The top level of the body drives the load's progress, which runs over the file's size.
  const bool progress = St.Depth == 1 && Ctx.Progress && node.Count > 0;
  for (int32_t i = 0; i < node.Count; i++) {
    Dispatch(*node.Child(i));
    if (progress) SetProgress(Ctx.FileSize * (i + 1) / node.Count);
  }
  St.Depth--;
}

// Maps an element to its method by keyword. The long group of names near the end makes no field of
// its own and shows just the content. An element that is neither in the switch nor in the two name
// sets of the default case is dropped with everything in it.
void TOdtWalker::Dispatch(const TXML& e) {
  const int32_t k = OdtKeyword(e.Name);
  switch (k) {
    // Text between the tags comes as child nodes of this name, in order with the elements, which
    // is why the text can be appended while walking.
    case okContentZex:
      AppendText(e.Text);
      break;
    case okTextP:
    case okTextH:
      Paragraph(e);
      break;
    case okTextSpan:
      Span(e);
      break;
    // Without text:c the element is one space. A count that is no number, is zero or negative, or
    // is 65536 or more gives none.
    case okTextS: {
      std::string c;
      int64_t n = 1;
      if (e.GetAttr("text:c", c)) {
        n = OdtInt(c, 0);
        if (n <= 0 || n >= 65536) n = 0;
      }
      // A few bytes of markup may not grow into gigabytes of spaces.
      if (St.SpacesGiven + n > kMaxGivenSpaces) n = std::min<int64_t>(n, 1);
      St.SpacesGiven += n;
      if (n > 0) Cur()->AppendText(WideString(static_cast<size_t>(n), u' '));
      break;
    }
    case okTextTab:
      AppendSpecialChar(Ctx, scTab);
      TabPar = Cur();
      break;
    case okTextLineBreak:
      LineBreak();
      break;
    case okTextList:
      List(e);
      break;
    case okTextListItem:
      ListItem(e);
      break;
    case okTextListHeader:
      // While this is set, Paragraph gives no number to what it reads, though it still applies the
      // indents of the list level.
      St.Flags |= ofInListHeader;
      Elements(e);
      St.Flags &= static_cast<uint8_t>(~ofInListHeader);
      break;
    case okTextNote: {
      std::string cls;
      // Any class but "footnote" is read as an endnote; a note without a class is left out.
      if (e.GetAttr("text:note-class", cls)) Note(e, cls == "footnote" ? 1 : 2);
      break;
    }
    case okTextA:
    case okDrawA:
      Hyperlink(e);
      break;
    case okTextBookmark:
    case okTextBookmarkStart:
    case okTextBookmarkEnd:
      Bookmark(e, k);
      break;
    case okTextSection:
      Section(e);
      break;
    case okDrawFrame:
      Frame(e);
      break;
    case okTableTable:
      if (ReadsTables()) {
        Table(e);
        break;
      }
      [[fallthrough]];
    case okTableTableRow:
    case okTableTableCell:
    case okTableTableColumn:
    case okTableTableHeaderRows:
      // Read as its paragraphs: nested in a cell, in a note, header or footer, or pasted.
      if (!OpenTable) TableBreak(e);
      Elements(e);
      break;
    case okTextTableOfContent: {
      // The field must be opened before its switches are added and its content read, because
      // BeginField writes the start code at the present place in the text.
      TField* f = BeginField(13);
      f->Code += u" \\h \\o \"1-9\"";
      std::string level;
      // The limit is capped at 9, which is also what a level that is no number gives. Hyperlinks
      // read inside the table remember it through TocLevels.
      if (e.FindChild("text:table-of-content-source").GetAttr("text:outline-level", level))
        St.TocLevelLimit = std::min(9, OdtInt(level, 9));
      // Tells Hyperlink to leave the colour and underline of links off the entries.
      St.Flags |= ofInTableOfContents;
      FieldResult(e, *f);
      St.Flags &= static_cast<uint8_t>(~ofInTableOfContents);
      break;
    }
    // The style name is provisional. RetargetOdtChapterFields runs after the text when the flag
    // set here is there, reads the level from the last digit of the name and puts in the heading
    // style the document uses most at that level.
    case okTextChapter: {
      TField* f = BeginField(10);
      std::string level = "1";
      e.GetAttr("text:outline-level", level);
      f->Code += u" \"Heading " + Utf8ToWide(level) + u"\"";
      FieldResult(e, *f);
      St.Flags |= ofChapterFieldsSeen;
      break;
    }
    case okTextPageNumber:
      NumberField(e, 33);
      break;
    case okTextPageCount:
      NumberField(e, 26);
      break;
    case okTextWordCount:
      NumberField(e, 27);
      break;
    case okTextCharacterCount:
      NumberField(e, 28);
      break;
    case okTextTitle:
      FieldResult(e, *BeginField(15));
      break;
    case okTextSubject:
      FieldResult(e, *BeginField(16));
      break;
    case okTextInitialCreator:
      FieldResult(e, *BeginField(17));
      break;
    case okTextKeywords:
      FieldResult(e, *BeginField(18));
      break;
    case okTextDescription:
      FieldResult(e, *BeginField(19));
      break;
    case okTextCreator:
      FieldResult(e, *BeginField(20));
      break;
    case okTextCreationDate:
    case okTextCreationTime:
      DateField(e, 21);
      break;
    case okTextModificationDate:
    case okTextModificationTime:
      DateField(e, 22);
      break;
    case okTextPrintDate:
    case okTextPrintTime:
      DateField(e, 23);
      break;
    case okTextDate:
      DateField(e, 31);
      break;
    case okTextTime:
      DateField(e, 32);
      break;
    case okTextFileName: {
      TField* f = BeginField(29);
      if (e.AttrIs("text:display", "full")) f->Code += u" \\p";
      FieldResult(e, *f);
      break;
    }
    case okDcTitle:
    case okDcSubject:
    case okDcDescription:
    case okDcCreator:
    case okMetaInitialCreator:
    case okMetaKeyword:
    case okMetaCreationDate:
    case okDcDate:
    case okMetaPrintDate:
      Property(e, k);
      break;
    case okDrawG:
    case okTextAuthorInitials:
    case okTextAuthorName:
    case okTextBibliographyMark:
    case okTextBookmarkRef:
    case okTextConditionalText:
    case okTextDropDown:
    case okTextEditingCycles:
    case okTextEditingDuration:
    case okTextImageCount:
    case okTextIndexBody:
    case okTextIndexTitle:
    case okTextNoteRef:
    case okTextNumberedParagraph:
    case okTextObjectCount:
    case okTextPageContinuation:
    case okTextParagraphCount:
    case okTextPrintedBy:
    case okTextReferenceRef:
    case okTextSenderCity:
    case okTextSenderCompany:
    case okTextSenderCountry:
    case okTextSenderEmail:
    case okTextSenderFax:
    case okTextSenderFirstname:
    case okTextSenderInitials:
    case okTextSenderLastname:
    case okTextSenderPhonePrivate:
    case okTextSenderPhoneWork:
    case okTextSenderPosition:
    case okTextSenderPostalCode:
    case okTextSenderStateOrProvince:
    case okTextSenderStreet:
    case okTextSenderTitle:
    case okTextSequence:
    case okTextSequenceRef:
    case okTextTableCount:
    case okTextTableIndex:
    case okTextTemplateName:
    case okTextTextInput:
    case okTextUserDefined:
    case okTextUserFieldGet:
      Elements(e);
      break;
    default:
      if (IsShownComputedField(e.Name))
        ComputedField(e);
      else if (IsIndexOfParagraphs(e.Name))
        Elements(e);
      break;
  }
}

// Fields whose result the file keeps as their text (unless they are hidden), which is shown as it
// stands: the model has no way to compute them again.
bool TOdtWalker::IsShownComputedField(std::string_view name) {
  static const std::set<std::string_view> kNames = {
      "text:expression",        "text:variable-get",      "text:variable-set",     "text:variable-input",
      "text:user-field-input",  "text:table-formula",     "text:page-variable-get", "text:database-display",
      "text:database-name",     "text:database-row-number", "text:sheet-name",     "text:placeholder",
      "text:execute-macro",     "text:dde-connection",    "text:measure",          "text:meta-field",
      "text:meta",
  };
  return kNames.count(name) > 0;
}

// Indexes other than the table of contents: their title and entries are ordinary paragraphs
// (in "text:index-body"); their source (the templates of their entries) shows nothing.
bool TOdtWalker::IsIndexOfParagraphs(std::string_view name) {
  static const std::set<std::string_view> kNames = {"text:illustration-index", "text:object-index",
                                                    "text:user-index", "text:alphabetical-index", "text:bibliography"};
  return kNames.count(name) > 0;
}

void TOdtWalker::ComputedField(const TXML& e) {
  if (!e.AttrIs("text:display", "none")) Elements(e);
}

// ---- Text and runs

void TOdtWalker::AppendText(const WideString& text) {
  size_t from = 0;
  for (size_t i = 0; i < text.size(); i++) {
    const int kind = OdtSpecialCharKind(text[i]);
    if (!kind) continue;
    if (i > from) Cur()->AppendText(WideStringView(text).substr(from, i - from));
    AppendSpecialChar(Ctx, kind);
    if (kind == scTab) TabPar = Cur();
    from = i + 1;
  }
  if (from < text.size()) Cur()->AppendText(WideStringView(text).substr(from));
}

// Brings the codes in the text up to St.RunFormat. Each attribute is taken from the run, else from
// its character style, else from the paragraph's base format. The result is written back to
// RunFormat, and a code is appended just where it differs from Ctx.CharFormat, which records what
// the text has at this point. Calling it twice in a row therefore adds nothing the second time.
void TOdtWalker::EmitRunFormat() {
  TCharFormat& run = St.RunFormat;
  const TStyle* cs = nullptr;
  // Read before the loop, because the loop writes resolved values back into the run, its character
  // style among them.
  const int32_t csIndex = run.CharStyle;
  if (csIndex != kUndefined32 && csIndex >= 0) cs = St.TextStyles.List->StyleAt(csIndex);
  for (int a = kCharAttrCount - 1; a >= 0; a--) {
    int32_t v = run.Get(a);
    if (v == kUndefined32 && a != caCharStyle && cs && cs->CharFormat.Get(a) != kUndefined32) {
      v = cs->CharFormat.Get(a);
      // On and off attributes are brought to 1 and 0, so that a style's other non-zero value does
      // not count as a change against a 1 already emitted.
      if ((a >= caBold && a <= caDoubleStrike) || (a >= caSmallCaps && a <= caEngrave)) v = v ? 1 : 0;
    }
    if (v == kUndefined32) v = St.ParagraphBaseFormat.Get(a);
    // A percentage left over is taken of the paragraph's size: no negative size reaches the text.
    if (a == caSize && v < 0 && v != kUndefined32) {
      const int32_t base = St.ParagraphBaseFormat.Size > 0 ? St.ParagraphBaseFormat.Size : DefaultCharFormat.Size;
      v = std::clamp(MulDiv(base, -v, 100), 1, 3276);
    }
    run.Set(a, v);
    if (v != Ctx.CharFormat.Get(a)) {
      Cur()->AppendCode(static_cast<uint8_t>(a), v);
      Ctx.CharFormat.Set(a, v);
    }
  }
}

// Automatic styles are looked for before the named ones, so an automatic style wins when both have
// the name. A span whose style is in neither list is read as plain content with the format
// unchanged.
void TOdtWalker::Span(const TXML& node) {
  const std::string name = Attr(node, "text:style-name");
  TOdtStyles* list = &St.AutoTextStyles;
  int32_t s = FindOdtStyle(St, *list, true, name);
  if (s < 0) {
    list = &St.TextStyles;
    s = FindOdtStyle(St, *list, false, name);
  }
  if (s < 0) {
    Elements(node);
    return;
  }
  {
    TKeep<TCharFormat> run(St.RunFormat), base(St.ParagraphBaseFormat);
    OverlayCharFormat(St.RunFormat, list->List->StyleAt(s)->CharFormat);
    // The percentage is taken of the paragraph's size, not of the size an enclosing span set: 50
    // percent in a paragraph of size 24 gives 12 at any depth of nesting.
    if (const int32_t pct = list->At(s).OwnPercent) {
      const int32_t b = St.ParagraphBaseFormat.Size > 0 ? St.ParagraphBaseFormat.Size : DefaultCharFormat.Size;
      St.RunFormat.Size = std::clamp(MulDiv(b, pct, 100), 1, 3276);
    }
    EmitRunFormat();
    Elements(node);
  }
  // The kept formats are back by now, so this writes the codes that return the text to the format
  // before the span. Inside the scope it would find nothing to change.
  EmitRunFormat();
}

// In a justified paragraph without tab stops of its own, a tab goes in before the first line
// break. TabPar then names the paragraph, so its further breaks add none, and neither does a break
// in a paragraph that had a tab from its text.
void TOdtWalker::LineBreak() {
  TPar& par = *Cur();
  const int32_t tabs = par.Format.Get(TParFormat::TabTable);
  // Whether the paragraph holds a tab is kept as tabs are appended: a scan of its text at every
  // line break would cost the square of its length.
  if (par.Format.Get(TParFormat::Alignment) == 3 && (tabs == 0 || tabs == kUndefined32) && TabPar != &par) {
    AppendSpecialChar(Ctx, scTab);
    TabPar = &par;
  }
  AppendSpecialChar(Ctx, scLineBreak);
}

// ---- Paragraphs

void TOdtWalker::Paragraph(const TXML& node) {
  // A paragraph cannot open within another, as happens with a text box in a frame, so the node is
  // queued and read after the outer one. The queue holds pointers into the XML trees, which live
  // as long as the read state.
  if (St.Flags & ofInParagraph) {
    St.DeferredNodes.push_back(&node);
    St.Flags &= static_cast<uint8_t>(~ofFirstParagraphOfItem);
    return;
  }
  TPar& par = *Cur();
  TabPar = nullptr;
  ClearParFormat(par.Format);
  const bool heading = node.Name == "text:h";
  std::string levelText;
  int32_t outline = heading ? 0 : 9;
  // The file counts levels from 1 and the model from 0, with 9 for body text: "2" gives 1, and a
  // text that is no number gives 9. Without the attribute a heading is level 0 and other
  // paragraphs are 9.
  if (node.GetAttr("text:outline-level", levelText)) outline = std::min(9, std::max(0, OdtInt(levelText, 10) - 1));
  std::string name = Attr(node, "text:style-name");
  // A heading without a style name is looked up by its level, so level 0 asks for "Heading 1".
  if (name.empty() && heading && outline < 9) name = "Heading " + std::to_string(outline + 1);
  TOdtStyles* list = &St.DocumentStyles;
  // Named styles come first here, the reverse of the order in Span. A name in neither list falls
  // back to style 0 of the document.
  int32_t s = FindOdtStyle(St, *list, false, name);
  if (s < 0) {
    list = &St.AutoParagraphStyles;
    s = FindOdtStyle(St, *list, true, name);
  }
  if (s < 0) {
    list = &St.DocumentStyles;
    s = 0;
  }
  TOdtStyleInfo& info = list->At(s);
  const TStyle& style = *list->List->StyleAt(s);
  // EffPar is the resolved format, while style.ParFormat has just what the style sets itself. The
  // indent rules below need both: the first to add to, the second to see whether the style gives
  // an indent of its own.
  par.Format = info.EffPar;
  par.Format.Set(TParFormat::OutlineLevel, outline);
  const bool inTable = OpenTable && St.Mode == 0;
  if (inTable) par.Format.Set(TParFormat::InTable, 1);
  St.ParagraphBaseFormat = info.EffChar;
  // List membership and indents.
  if (St.CurrentList) {
    // Set by ListItem and cleared further down, so one paragraph of an item gets the number and
    // the others just the indent.
    const bool first = St.Flags & ofFirstParagraphOfItem;
    const int32_t lvl = std::min(8, std::max(0, St.ListLevel));
    if (first && !(St.Flags & ofInListHeader)) {
      // Items nested deeper than the nine levels show no number of their own.
      if (St.ListLevel <= 8) {
        par.Format.Set(TParFormat::List, static_cast<int32_t>(St.CurrentList->Handle));
        par.Format.Set(TParFormat::ListLevel, lvl);
      }
    }
    const TListLevel& L = St.CurrentList->Levels[lvl];
    const bool relative = St.Lists[St.CurrentList].RelativeIndent[lvl];
    const bool hasLeft = !IsParAttrUndefined(L.ParFormat, TParFormat::LeftIndent);
    // A relative level adds its indent to the paragraph's: 720 from the style and 360 from the
    // level give 1080. Otherwise the level's indent replaces the inherited one, but a left indent
    // the style sets itself wins over the level.
    if (relative) {
      if (hasLeft)
        par.Format.Set(TParFormat::LeftIndent, par.Format.Get(TParFormat::LeftIndent) + L.ParFormat.Get(TParFormat::LeftIndent));
    } else if (IsParAttrUndefined(style.ParFormat, TParFormat::LeftIndent)) {
      if (hasLeft) par.Format.Set(TParFormat::LeftIndent, L.ParFormat.Get(TParFormat::LeftIndent));
      // The first-line indent makes room for the number, so it goes to the item's first paragraph
      // alone.
      if (first && !IsParAttrUndefined(L.ParFormat, TParFormat::FirstIndent))
        par.Format.Set(TParFormat::FirstIndent, L.ParFormat.Get(TParFormat::FirstIndent));
    }
    St.Flags &= static_cast<uint8_t>(~ofFirstParagraphOfItem);
  }
  // The paragraph's codes of its style's character format.
  Ctx.CharFormat = DefaultCharFormat;
  // With the emitted format set back to the defaults, EmitRunFormat writes all that differs from
  // them, so the paragraph's codes do not depend on the paragraph before it.
  St.RunFormat = St.ParagraphBaseFormat;
  EmitRunFormat();
  // Note built the number marks before the body's first paragraph had a format; they go in here,
  // behind the format codes. The bytes are copied raw, so Length is raised by hand and TextChanged
  // is called. The stash is emptied so that the note's second paragraph does not get the marks
  // again.
  if (St.NoteStash) {
    par.Text.Append(St.NoteStash->Data, St.NoteStash->Size);
    par.Length += St.NoteStashLength;
    par.TextChanged();
    if (par.Format.Get(TParFormat::FirstIndent) != 0 && par.Format.Get(TParFormat::FirstIndent) != kUndefined32) {
      AppendSpecialChar(Ctx, scTab);
      TabPar = &par;
    }
    St.NoteStash.reset();
  }
  // Master pages (a cell's paragraphs start none: the table's style did before its first row).
  if (St.Mode == 0 && !(Doc.PasteTarget & ptOutsideBody) && !inTable) {
    // The paragraph being read is already in the list, so a count of 1 means that nothing stands
    // before it.
    const bool firstPar = Doc.ParCount() == 1;
    // A name already waiting, left by a table's style, comes before the one of this paragraph's
    // style.
    if (St.PendingMasterPage.empty()) {
      if (!info.MasterPage.empty())
        St.PendingMasterPage = info.MasterPage;
      else if (firstPar)
        St.PendingMasterPage = "Standard";
      else if (par.Format.Get(TParFormat::PageBreakBefore) == 1) {
        // A page break under another master page starts the standard one again; under the
        // standard one it is a plain page break, not a new section.
        auto it = MasterNames.find(LastSection());
        if (it != MasterNames.end() && !it->second.empty() && it->second != "Standard")
          St.PendingMasterPage = "Standard";
      }
    }
    StartPendingMasterPage();
  }
  // While this is set, nested paragraphs and lists are queued. It must come off on a throw too, or
  // every later paragraph would be queued instead of read.
  St.Flags |= ofInParagraph;
  try {
    Elements(node);
  } catch (...) {
    St.Flags &= static_cast<uint8_t>(~ofInParagraph);
    throw;
  }
  St.Flags &= static_cast<uint8_t>(~ofInParagraph);
  AppendSpecialChar(Ctx, scContainerBreak);
  NewPar();
  // Only the outermost paragraph empties the queue; the flag keeps the paragraphs read from it
  // from starting a pass of their own.
  if (!St.DeferredNodes.empty() && !(St.Flags & ofFlushingDeferred)) {
    St.Flags |= ofFlushingDeferred;
    TKeep<TAutoList*> current(St.CurrentList);
    // Queued nodes stood in a frame and not in the list item around it, so they are read without
    // the current list.
    St.CurrentList = nullptr;
    // A copy, because Paragraph and List may add to DeferredNodes while the loop runs.
    const std::vector<const TXML*> nodes = St.DeferredNodes;
    St.DeferredNodes.clear();
    for (const TXML* n : nodes) {
      if (n->Name == "text:list")
        List(*n);
      else
        Paragraph(*n);
      // Nodes deferred during this pass are dropped.
      St.DeferredNodes.clear();
    }
    St.Flags &= static_cast<uint8_t>(~ofFlushingDeferred);
  }
}

// Returns the index of the paragraph that is to end the section; index must be at least 1. Where
// it inserts a paragraph, everything from index on moves up by one: with a table ending at 3 and
// an index of 4, the new paragraph becomes 4 and the old one 5. Indexes taken earlier are then out
// of date.
int32_t TOdtWalker::SectionEndBefore(int32_t index) {
  if (Doc.Par(index - 1)->Format.Get(TParFormat::InTable) != 1) return index - 1;
  // A row end holds nothing else: an empty paragraph after the table ends the section.
  TPar* par = CreatePar(&Doc);
  par->Format = St.DocumentStyles.At(0).EffPar;
  par->AppendCode(icSpecialChar, scContainerBreak);
  Doc.Paragraphs->Insert(index, par);
  return index;
}

// Starts the waiting master page at the open paragraph. If there is text before it that does not
// end a section yet, the present section is closed and a new one added; otherwise the last section
// is used as it is and takes the master page.
void TOdtWalker::StartPendingMasterPage() {
  if (St.PendingMasterPage.empty()) return;
  const int32_t index = Doc.ParCount() - 1;
  if (index > 0 && Doc.Par(index - 1)->GetLastChar() != 3) {
    // LastSection must be asked before the new section is added, since the code has to name the
    // section that ends.
    EndWithSectionCode(*Doc.Par(SectionEndBefore(index)), *LastSection());
    auto* next = new TSection(&Doc);
    next->SetDefaults();
    next->BreakKind = 1;
    Doc.Sections->Add(next);
  }
  MasterNames[LastSection()] = St.PendingMasterPage;
  {
    // Reading headers and footers runs Paragraph, which changes the run formats, the record of
    // emitted codes and the list. The paragraph that waits for its content needs them as they
    // were.
    TKeep<TCharFormat> run(St.RunFormat), emitted(Ctx.CharFormat), base(St.ParagraphBaseFormat);
    TKeep<TAutoList*> current(St.CurrentList);
    St.CurrentList = nullptr;
    ApplyMasterPage(St.PendingMasterPage, *LastSection());
  }
  // Cleared after the call, since ApplyMasterPage takes the name as a reference to this very
  // string.
  St.PendingMasterPage.clear();
}

// ---- Lists

void TOdtWalker::List(const TXML& node) {
  if (St.Flags & ofInParagraph) {
    St.DeferredNodes.push_back(&node);
    St.Flags &= static_cast<uint8_t>(~ofFirstParagraphOfItem);
    return;
  }
  TKeep<TAutoList*> saved(St.CurrentList);
  St.ListLevel++;
  const std::string styleName = Attr(node, "text:style-name");
  if (St.ListLevel == 0) {
    St.CurrentList = nullptr;
    if (Doc.ListOfLists->Count > 0 && node.AttrIs("text:continue-numbering", "true")) {
      // Looks back from the last finished paragraph for the nearest one in a list of the same
      // style, or in any list when this element names no style. Without a match a new list is made
      // below, unless the element names a list to continue.
      for (int32_t p = Doc.ParCount() - 2; p >= 0; p--) {
        const int32_t handle = Doc.Par(p)->Format.Get(TParFormat::List);
        if (handle == 0 || handle == kUndefined32) continue;
        TAutoList* l = HandleTo<TAutoList>(static_cast<THandle32>(handle));
        if (!l) continue;
        auto it = St.Lists.find(l);
        if (styleName.empty() || (it != St.Lists.end() && it->second.StyleName == styleName)) {
          St.CurrentList = it != St.Lists.end() && it->second.Outer ? it->second.Outer : l;
          break;
        }
      }
    }
  }
  std::string cont;
  node.GetAttr("text:continue-list", cont);
  std::string id;
  node.GetAttr("xml:id", id);
  if (!St.CurrentList && cont.empty()) {
    TAutoList* l = CreateAutoList();
    Doc.ListOfLists->Add(l);
    TOdtListInfo& info = St.Lists[l];
    info.Id = id;
    info.StyleName = styleName;
    const TXML* style = &XMLNone;
    const TXML& contentAutos = St.ContentRoot->FindChild("office:automatic-styles");
    const TXML& officeStyles = St.StylesRoot->FindChild("office:styles");
    // The automatic styles of content.xml win over the named styles of styles.xml, and in each a
    // list style wins over an outline style of the same name.
    for (const TXML* container : {&contentAutos, &officeStyles}) {
      style = &FindOdtNamed(St, *container, "text:list-style", styleName);
      if (style->IsNone()) style = &FindOdtNamed(St, *container, "text:outline-style", styleName);
      if (!style->IsNone()) break;
    }
    for (int32_t i = 0; i < style->Count; i++) {
      const int32_t k = OdtKeyword(style->Child(i)->Name);
      if (k == okTextListLevelStyleBullet || k == okTextListLevelStyleImage || k == okTextListLevelStyleNumber ||
          k == okTextOutlineLevelStyle)
        ReadOdtListLevel(St, *style->Child(i), *l, false);
    }
    St.CurrentList = l;
  } else if (!St.CurrentList) {
    // Goes from the newest list to the oldest, so a list restarted at its outermost level is met
    // before the one it was copied from. Copies made on nested levels have Outer set and are
    // passed over. If no list has the id, CurrentList stays null and the items are read as plain
    // paragraphs.
    for (int32_t i = Doc.ListOfLists->Count - 1; i >= 0; i--) {
      TAutoList* l = Doc.ListOfLists->Get<TAutoList>(i);
      auto it = St.Lists.find(l);
      if (it != St.Lists.end() && it->second.Id == cont && !it->second.Outer) {
        St.CurrentList = l;
        // The list takes the new id, so chains hold: when the list of "a" is continued by "b", and
        // a third element continues "b", it finds that same list.
        if (!id.empty()) it->second.Id = id;
        break;
      }
    }
  }
  try {
    Elements(node);
  } catch (...) {
    St.ListLevel--;
    throw;
  }
  St.ListLevel--;
}

// Marks the next paragraph as the one that gets the item's number. Items deeper than the nine
// levels skip this and are just read.
void TOdtWalker::ListItem(const TXML& node) {
  if (St.CurrentList && St.ListLevel < 9) {
    std::string start;
    if (node.GetAttr("text:start-value", start)) {
      // The item numbers from its value on: the rest of the list counts in a list of its own.
      TAutoList* restarted = CloneAutoList(*St.CurrentList);
      Doc.ListOfLists->Add(restarted);
      // The copy keeps the id, style name and indent rules of its source, so later elements can
      // continue it by either name.
      TOdtListInfo info = St.Lists[St.CurrentList];
      // A copy of a copy keeps the first source: if list A is restarted on level 1 as B and B
      // again as C, the Outer of both is A.
      if (St.ListLevel > 0 && !info.Outer) info.Outer = St.CurrentList;
      St.Lists[restarted] = info;
      restarted->Level(St.ListLevel).Start = OdtInt(start, 1);
      // Stays in force for the items after this one, until List puts back the list it saved.
      St.CurrentList = restarted;
    }
    St.Flags |= ofFirstParagraphOfItem;
    Elements(node);
    // Cleared here for an item that held no paragraph, so that its number does not go to a
    // paragraph after the item.
    St.Flags &= static_cast<uint8_t>(~ofFirstParagraphOfItem);
  } else {
    Elements(node);
  }
}

// ---- Hyperlinks and bookmarks

void TOdtWalker::Hyperlink(const TXML& node) {
  WideString href;
  if (!node.GetAttrW("xlink:href", href)) {
    Elements(node);
    return;
  }
  TField* f = TField::CreateType(ftHyperlink);
  // The address is split at the first "#": "a.odt#part" gives the target "a.odt" and the location
  // "part", while "#part" gives an empty target.
  const size_t hash = href.find(u'#');
  const WideString target = hash == WideString::npos ? href : href.substr(0, hash);
  const WideString location = hash == WideString::npos ? WideString() : href.substr(hash + 1);
  f->Code = BuildHyperlinkField(target, location, WideString());
  TocLevels[f] = St.TocLevelLimit;
  Doc.Fields->Add(f);
  Cur()->AppendCode(icFieldStart, static_cast<int32_t>(f->Handle));
  {
    TKeep<TCharFormat> run(St.RunFormat), base(St.ParagraphBaseFormat);
    if (!(St.Flags & ofInTableOfContents)) {
      TCharFormat look = UndefinedCharFormat;
      look.Underline = EditOptions.HLinkULine;
      look.Color = static_cast<int32_t>(EditOptions.HLinkColor);
      OverlayCharFormat(St.RunFormat, look);
    }
    EmitRunFormat();
    TPar* par = Cur();
    // Taken after the codes of the link's look, so these do not count as content. If nothing was
    // added after them in the same paragraph, a space gives the field a result.
    const int32_t size = par->Text.Size;
    Elements(node);
    if (Cur() == par && par->Text.Size == size) Cur()->AppendText(u" ");
  }
  EmitRunFormat();
  Cur()->AppendCode(icFieldEnd, static_cast<int32_t>(f->Handle));
}

// A point bookmark gets its start and end codes at once. For a range, the start puts the field
// into OpenFields and the end looks it up by name; an end without an open start is ignored.
// Headers and footers get no bookmarks.
void TOdtWalker::Bookmark(const TXML& node, int32_t kind) {
  if (St.Mode == 3) return;
  WideString name;
  if (!node.GetAttrW("text:name", name)) return;
  if (kind == okTextBookmark) {
    TField* f = TField::CreateKind(fkBookmark);
    f->Code = name;
    Cur()->AppendFieldCodes(f, fkBookmark);
  } else if (kind == okTextBookmarkStart) {
    TField* f = TField::CreateKind(fkBookmark);
    f->Code = name;
    Doc.Fields->Add(f);
    Ctx.OpenFields->Add(f);
    Cur()->AppendCode(icFieldStart, static_cast<int32_t>(f->Handle));
  } else {
    // The latest open bookmark of the name is closed first.
    for (int32_t i = Ctx.OpenFields->Count - 1; i >= 0; i--) {
      TField* f = Ctx.OpenFields->Get<TField>(i);
      if (f->Kind != fkBookmark || f->Code != name) continue;
      TPar* par = Cur();
      const int32_t index = Doc.ParCount() - 1;
      // An end that comes when the open paragraph is still empty belongs to the text before it, so
      // the code goes into the paragraph before.
      if (par->Length == 0 && index > 0 && Doc.Par(index) == par && !ParStartsWithFieldStart(Ctx, f))
        par = Doc.Par(index - 1);
      par->AppendCode(icFieldEnd, static_cast<int32_t>(f->Handle));
      Ctx.OpenFields->Delete(i);
      break;
    }
  }
}

// ---- Fields

TField* TOdtWalker::BeginField(int32_t type) {
  // Writes the start code at the present place. The caller may then add switches to Code, and has
  // to call FieldResult, which writes the matching end.
  TField* f = TField::CreateType(type);
  f->Code = Utf8ToWide(OdtFieldTypeName(type));
  Doc.Fields->Add(f);
  Cur()->AppendCode(icFieldStart, static_cast<int32_t>(f->Handle));
  return f;
}

// Reads the element's content as the field's result and closes the field. A result that added
// nothing becomes one space.
void TOdtWalker::FieldResult(const TXML& node, TField& field) {
  TPar* par = Cur();
  const int32_t size = par->Text.Size;
  Elements(node);
  if (Cur() == par && par->Text.Size == size) Cur()->AppendText(u" ");
  TPar* end = Cur();
  const int32_t index = Doc.ParCount() - 1;
  // After a result of whole paragraphs, such as a table of contents, the current paragraph is the
  // new empty one. The end code goes to the last paragraph read, so the field does not reach into
  // the text that follows.
  if (end->Length == 0 && index > 0 && Doc.Par(index) == end) end = Doc.Par(index - 1);
  end->AppendCode(icFieldEnd, static_cast<int32_t>(field.Handle));
}

void TOdtWalker::NumberField(const TXML& node, int32_t type) {
  TField* f = BeginField(type);
  std::string format;
  if (node.GetAttr("style:num-format", format)) {
    static const char16_t* const kSwitch[5] = {u"Arabic", u"alphabetic", u"ALPHABETIC", u"roman", u"ROMAN"};
    f->Code += u" \\* ";
    // The number of the format letter is the index here: "i" is 3 and gives "roman", while "1" or
    // an unknown letter is 0 and gives "Arabic".
    f->Code += kSwitch[OdtNumFormatLetter(format)];
  }
  FieldResult(node, *f);
}

void TOdtWalker::DateField(const TXML& node, int32_t type) {
  TField* f = BeginField(type);
  std::string style;
  if (node.GetAttr("style:data-style-name", style))
    f->Code += u" \\@ \"" + Utf8ToWide(BuildOdtDatePicture(St, style)) + u"\"";
  FieldResult(node, *f);
}

// ---- Notes

void TOdtWalker::Citation(const TXML& node, const TField& mark) {
  if (mark.Flags & ffAutoNumbered) {
    AppendSpecialChar(Ctx, scNoteMark);
    return;
  }
  TPar* par = Cur();
  const int32_t size = par->Text.Size;
  Elements(node.FindChild("text:note-citation"));
  if (Cur() == par && par->Text.Size == size) Cur()->AppendText(u"?");
}

// Puts a mark into the text and reads the note's body into a story of its own, the two fields
// linked to each other. A note outside the body's text, for instance in another note or a header,
// is left out.
void TOdtWalker::Note(const TXML& node, int noteClass) {
  if (St.Mode != 0 || (Doc.PasteTarget & ptOutsideBody)) return;
  const uint8_t inParagraph = St.Flags & ofInParagraph;
  // The note stands in a paragraph, and with the flag on, its own paragraphs would be queued as
  // nested ones. The old bit is put back at both ways out.
  St.Flags &= static_cast<uint8_t>(~ofInParagraph);
  TField* mark = TField::CreateKind(fkNoteMark);
  std::string label;
  if (!node.FindChild("text:note-citation").GetAttr("text:label", label)) mark->Flags |= ffAutoNumbered;
  Doc.Fields->Add(mark);
  Cur()->AppendCode(icFieldStart, static_cast<int32_t>(mark->Handle));
  if (Ctx.CharFormat.VertPos == 1) {
    Citation(node, *mark);
  } else {
    // These codes go round EmitRunFormat, so Ctx.CharFormat does not know of them; the second one
    // has to take the position back.
    Cur()->AppendCode(caVertPos, 1);
    Citation(node, *mark);
    Cur()->AppendCode(caVertPos, 0);
  }
  Cur()->AppendCode(icFieldEnd, static_cast<int32_t>(mark->Handle));

  St.Mode = static_cast<uint8_t>(noteClass);
  TKeep<const TPar*> tabPar(TabPar);
  TField* body = TField::CreateKind(fkNoteBody);
  try {
    TStorySwap story(Ctx);
    body->LinkedField = mark;
    mark->LinkedField = body;
    Doc.Fields->Add(body);
    Cur()->AppendCode(icFieldStart, static_cast<int32_t>(body->Handle));
    TField* inner = TField::CreateKind(fkNoteNumberMark);
    Doc.Fields->Add(inner);
    Cur()->AppendCode(icFieldStart, static_cast<int32_t>(inner->Handle));
    Cur()->AppendCode(caVertPos, 1);
    Citation(node, *mark);
    Cur()->AppendCode(caVertPos, 0);
    Cur()->AppendCode(icFieldEnd, static_cast<int32_t>(inner->Handle));
    TPar& first = *Cur();
    // The marks were built in the story's first paragraph, but Paragraph is to place them behind
    // its format codes. They are moved to the stash and the paragraph is emptied for the note's
    // first text.
    St.NoteStash = std::make_unique<TMemory>();
    St.NoteStash->Append(first.Text.Data, first.Text.Size);
    St.NoteStashLength = first.Length;
    first.Text.SetSize(0);
    first.Length = 0;
    first.TextChanged();
    {
      TKeep<TCharFormat> run(St.RunFormat), emitted(Ctx.CharFormat), base(St.ParagraphBaseFormat);
      TKeep<TAutoList*> current(St.CurrentList);
      TKeep<int32_t> level(St.ListLevel);
      St.CurrentList = nullptr;
      // The note's lists start from the outermost level, whatever list the mark stands in.
      St.ListLevel = -1;
      Elements(node.FindChild("text:note-body"));
    }
    TParList& pars = story.Story();
    // The last paragraph is the open one that NewPar made after the note's text; it is no part of
    // the note.
    pars.DeleteObjects(pars.Count - 1, 1);
    if (pars.Count == 0) {
      // An empty note still holds its number marks, a space and a paragraph mark.
      NewPar();
      Cur()->Format = St.DocumentStyles.At(0).EffPar;
      if (St.NoteStash) {
        Cur()->Text.Append(St.NoteStash->Data, St.NoteStash->Size);
        Cur()->Length += St.NoteStashLength;
      }
      Cur()->AppendText(u" ");
      AppendSpecialChar(Ctx, scContainerBreak);
    }
    St.NoteStash.reset();
    // The body's end code goes behind the paragraph mark of the note's last paragraph, so the
    // current paragraph is moved back to it.
    Ctx.CurPar = pars.Get(pars.Count - 1);
    Cur()->AppendCode(icFieldEnd, static_cast<int32_t>(body->Handle));
    if (noteClass == 2) body->NoteFlag = 1;
    // Story list 0 takes the footnotes and 1 the endnotes; list 2 is for headers and footers.
    story.Finish(&Ctx.StoryPars[noteClass == 2 ? 1 : 0]);
  } catch (...) {
    // The story swap was destroyed before this point, so the body's list is back already. Mode was
    // 0 on entry, as the first test demands.
    St.Mode = 0;
    St.Flags |= inParagraph;
    throw;
  }
  St.Mode = 0;
  St.Flags |= inParagraph;
}

// ---- Sections, master pages, headers and footers

void TOdtWalker::Section(const TXML& node) {
  if ((St.Flags & ofInSection) || St.Mode != 0 || (Doc.PasteTarget & ptOutsideBody) || OpenTable) {
    Elements(node);
    return;
  }
  St.Flags |= ofInSection;
  // The open paragraph is counted, so the element's text begins at index n - 1 and the text before
  // it ends at n - 2. With n = 5 these are 4 and 3.
  const int32_t n = Doc.ParCount();
  try {
    Elements(node);
  } catch (...) {
    St.Flags &= static_cast<uint8_t>(~ofInSection);
    throw;
  }
  // An element that ended no paragraph gets no section.
  if (Doc.ParCount() > n) {
    TSection* p = LastSection();
    if (n > 1 && Doc.Par(n - 2)->GetLastChar() != 3) {
      EndWithSectionCode(*Doc.Par(SectionEndBefore(n - 1)), *p);
      p->BreakKind = 0;
      auto* copy = new TSection(&Doc);
      copy->Assign(*p);
      Doc.Sections->Add(copy);
      MasterNames[copy] = MasterNames[p];
    }
    TSection* source = LastSection();
    auto* after = new TSection(&Doc);
    // Copied before the columns are read into source, so that the text after the element goes on
    // with the layout from before it.
    after->Assign(*source);
    after->BreakKind = 0;
    const TXML& style = FindOdtNamed(St, St.ContentRoot->FindChild("office:automatic-styles"), "style:style",
                                     Attr(node, "text:style-name"));
    ReadOdtColumns(St, style.FindChild("style:section-properties"), *source);
    TPar& last = *Doc.Par(SectionEndBefore(Doc.ParCount() - 1));
    EndWithSectionCode(last, *source);
    Doc.Sections->Add(after);
    MasterNames[after] = MasterNames[source];
  }
  St.Flags &= static_cast<uint8_t>(~ofInSection);
}

// Gives the section the headers, footers and page layout of a master page. The master page whose
// headers show on the pages after the first may be another one, named as the next; the page layout
// is taken from the named master page in either case.
void TOdtWalker::ApplyMasterPage(const std::string& name, TSection& section) {
  const int32_t count = Doc.Sections->Count;
  const int32_t index = Doc.Sections->IndexOf(&section);
  const TSection* previous = nullptr;
  if (index > 0) previous = index == count - 1 ? Doc.Sections->Get<TSection>(index - 1) : LastSection();
  const TXML& masters = St.StylesRoot->FindChild("office:master-styles");
  const TXML& master = FindOdtNamed(St, masters, "style:master-page", name);
  // A master page whose next one differs (LibreOffice's "First Page") shows its headers on the
  // first page only; the pages after it take the next one's. A master page of its own may give
  // its first page other headers too.
  const TXML* rest = &master;
  std::string next;
  if (master.GetAttr("style:next-style-name", next) && !next.empty() && next != name) {
    const TXML& nextMaster = FindOdtNamed(St, masters, "style:master-page", next);
    if (!nextMaster.IsNone()) rest = &nextMaster;
  }
  const TXML* firstHeader = &master.FindChild2("style:header-first", "loext:header-first");
  const TXML* firstFooter = &master.FindChild2("style:footer-first", "loext:footer-first");
  // When another master page follows, this one's ordinary header and footer are those of the first
  // page, and its own first-page variants are not used.
  if (rest != &master) {
    firstHeader = &master.FindChild("style:header");
    firstFooter = &master.FindChild("style:footer");
  }
  if (!(Doc.PasteTarget & ptOutsideBody)) {
    // Where left pages differ, a left header or footer the master page leaves out is its right one.
    const TXML& header = rest->FindChild("style:header");
    const TXML& footer = rest->FindChild("style:footer");
    const TXML* headerLeft = &rest->FindChild("style:header-left");
    const TXML* footerLeft = &rest->FindChild("style:footer-left");
    if (!headerLeft->IsNone() || !footerLeft->IsNone()) {
      if (headerLeft->IsNone()) headerLeft = &header;
      if (footerLeft->IsNone()) footerLeft = &footer;
    }
    HeaderFooter(header, hfOddHeader, section, previous);
    HeaderFooter(*headerLeft, hfEvenHeader, section, previous);
    HeaderFooter(footer, hfOddFooter, section, previous);
    HeaderFooter(*footerLeft, hfEvenFooter, section, previous);
    section.Page.TitlePage = rest != &master || !firstHeader->IsNone() || !firstFooter->IsNone() ? 1 : 0;
    if (section.Page.TitlePage) {
      HeaderFooter(*firstHeader, hfFirstHeader, section, previous);
      HeaderFooter(*firstFooter, hfFirstFooter, section, previous);
    }
    // Decided by the first section alone, from whether it got a header or footer for even pages.
    if (index == 0)
      section.Page.FacingPages = section.HeaderFooter[hfEvenHeader] || section.HeaderFooter[hfEvenFooter] ? 1 : 0;
  }
  std::string layout;
  if (master.GetAttr("style:page-layout-name", layout)) ReadOdtPageLayout(St, layout, section, previous);
}

// Reads a header or footer into story list 2 and hooks its field to the slot. An absent one leaves
// the slot null if the section before has none there either.
void TOdtWalker::HeaderFooter(const TXML& node, int slot, TSection& section, const TSection* previous) {
  section.HeaderFooter[slot] = nullptr;
  if (node.IsNone()) {
    if (!previous || !previous->HeaderFooter[slot]) return;
    // An empty one, so that the previous section's does not continue here.
    TField* f = TField::CreateKind(fkHeaderFooter);
    Doc.Fields->Add(f);
    TPar* par = CreatePar(&Doc);
    try {
      par->Format = St.DocumentStyles.At(0).EffPar;
      par->AppendCode(icFieldStart, static_cast<int32_t>(f->Handle));
      par->AppendCode(icSpecialChar, scContainerBreak);
      par->AppendCode(icFieldEnd, static_cast<int32_t>(f->Handle));
      if (!Ctx.StoryPars[2]) Ctx.StoryPars[2] = new TList();
      Ctx.StoryPars[2]->Add(par);
    } catch (...) {
      delete par;
      throw;
    }
    section.HeaderFooter[slot] = f;
    return;
  }
  const uint8_t inParagraph = St.Flags & ofInParagraph;
  St.Flags &= static_cast<uint8_t>(~ofInParagraph);
  // In this mode notes and bookmarks are left out, and paragraphs start no master page.
  St.Mode = 3;
  TKeep<const TPar*> tabPar(TabPar);
  // Held here until the content is known to have a paragraph. Without one the field is freed,
  // together with the story's paragraphs that name its handle.
  auto field = std::unique_ptr<TField>(TField::CreateKind(fkHeaderFooter));
  try {
    TStorySwap story(Ctx);
    Cur()->AppendCode(icFieldStart, static_cast<int32_t>(field->Handle));
    Elements(node);
    TParList& pars = story.Story();
    pars.DeleteObjects(pars.Count - 1, 1);
    if (pars.Count > 0) {
      Ctx.CurPar = pars.Get(pars.Count - 1);
      TField* f = field.release();
      Doc.Fields->Add(f);
      Cur()->AppendCode(icFieldEnd, static_cast<int32_t>(f->Handle));
      section.HeaderFooter[slot] = f;
      story.Finish(&Ctx.StoryPars[2]);
    } else {
      story.Finish(nullptr);
    }
  } catch (...) {
    St.Mode = 0;
    St.Flags |= inParagraph;
    throw;
  }
  St.Mode = 0;
  St.Flags |= inParagraph;
}

// ---- Pictures and tables

void TOdtWalker::Frame(const TXML& node) {
  std::string w, h;
  WideString href;
  const TXML& image = node.FindChild("draw:image");
  if (node.GetAttr("svg:width", w) && node.GetAttr("svg:height", h) && image.GetAttrW("xlink:href", href)) {
    TShape* shape = OdtShapeFromFile(St, ExtractOdtPicture(St, href));
    if (shape) {
      const int32_t width = OdtLengthToTwips(w), height = OdtLengthToTwips(h);
      // The scale is a percentage of the picture's natural size: 1440 twips wanted of 2880 gives
      // 50. It is held between 1 and 1000.
      shape->Props.ScaleX = std::max(1, std::min(1000, MulDiv(width, 100, shape->Props.NaturalWidth)));
      shape->Props.ScaleY = std::max(1, std::min(1000, MulDiv(height, 100, shape->Props.NaturalHeight)));
      Cur()->AppendCode(icShape, static_cast<int32_t>(shape->Handle));
    }
  }
  Elements(node.FindChild("draw:text-box"));
}

// Notes the page break or master page of a table's style as the waiting master page; a named
// master page wins over a plain break. Table starts it at once, and for a table read as text the
// next body paragraph does.
void TOdtWalker::TableBreak(const TXML& node) {
  std::string name;
  if (!node.GetAttr("table:style-name", name)) return;
  const TXML& style = FindOdtNamed(St, St.ContentRoot->FindChild("office:automatic-styles"), "style:style", name);
  std::string master;
  if (style.GetAttr("style:master-page-name", master))
    St.PendingMasterPage = master;
  else if (style.FindChild("style:table-properties").AttrIs("fo:break-before", "page"))
    St.PendingMasterPage = "Standard";
}

// True when a table becomes rows and cells: in the body, not inside a paragraph or another table,
// not where the paste target rules it out, and while rows are left to make.
bool TOdtWalker::ReadsTables() const {
  return !OpenTable && St.Mode == 0 && !(St.Flags & ofInParagraph) && !(Doc.PasteTarget & (ptOutsideBody | ptInTable)) &&
         !PasteReadsTablesAsText(Doc.PasteTarget) && Doc.TableRowList && Doc.TableRowList->Count < kMaxReadRows;
}

// Whether one more repeat of a row or cell may be read: the weight of the element (its elements
// and characters) is spent from the read's allowance.
bool TOdtWalker::SpendRepeat(const TXML& node) {
  std::vector<const TXML*> stack{&node};
  while (!stack.empty()) {
    const TXML* n = stack.back();
    stack.pop_back();
    RepeatWeight += 1 + static_cast<int64_t>(n->Text.size());
    if (RepeatWeight > kMaxRepeatWeight) return false;
    for (int32_t i = 0; i < n->Count; i++) stack.push_back(n->Child(i));
  }
  return true;
}

// A missing attribute, a text that is no number, and anything below 1 all count as 1; larger
// counts are cut to the limit.
int32_t RepeatCount(const TXML& node, std::string_view attr, int32_t limit) {
  std::string v;
  if (!node.GetAttr(attr, v)) return 1;
  return std::clamp(OdtInt(v, 1), 1, limit);
}

// The columns of a table, each as its absolute width and relative share.
void TOdtWalker::TableColumns(const TXML& node, std::vector<std::pair<int32_t, int32_t>>& columns) {
  for (int32_t i = 0; i < node.Count; i++) {
    const TXML& e = *node.Child(i);
    if (e.Name == "table:table-column") {
      int32_t width = 0, relative = 0;
      ReadOdtColumnStyle(St, Attr(e, "table:style-name"), width, relative);
      const int32_t room = kMaxTableColumns - static_cast<int32_t>(columns.size());
      // Cut to the room left, so no more than kMaxTableColumns columns are collected, however the
      // repeats and groups add up.
      const int32_t n = std::min(RepeatCount(e, "table:number-columns-repeated", kMaxTableColumns), room);
      for (int32_t k = 0; k < n; k++) columns.emplace_back(width, relative);
    } else if (e.Name == "table:table-columns" || e.Name == "table:table-header-columns" ||
               e.Name == "table:table-column-group") {
      TableColumns(e, columns);
    }
  }
}

// The most columns a row's cells take (a grid without columns takes its width from these).
int32_t RowColumns(const TXML& node) {
  int32_t most = 0;
  for (int32_t i = 0; i < node.Count; i++) {
    const TXML& e = *node.Child(i);
    if (e.Name == "table:table-row") {
      int32_t column = 0, reach = 0;
      for (int32_t c = 0; c < e.Count && column < kMaxTableColumns; c++) {
        const TXML& cell = *e.Child(c);
        const bool covered = cell.Name == "table:covered-table-cell";
        if (!covered && cell.Name != "table:table-cell") continue;
        const int32_t n = RepeatCount(cell, "table:number-columns-repeated", kMaxTableColumns);
        const int32_t span = covered ? 1 : RepeatCount(cell, "table:number-columns-spanned", kMaxTableColumns);
        for (int32_t k = 0; k < n && column < kMaxTableColumns; k++) {
          const int32_t at = covered ? column : std::max(column, reach);
          column = at + 1;
          if (!covered) reach = std::min(at + span, kMaxTableColumns);
        }
      }
      most = std::max({most, column, reach});
    } else if (e.Name == "table:table-header-rows" || e.Name == "table:table-rows" || e.Name == "table:table-row-group") {
      most = std::max(most, RowColumns(e));
    }
  }
  return std::min(most, kMaxTableColumns);
}

// Builds the column grid, reads the rows against it and checks the vertical spans at the end. The
// rows find the table's state through OpenTable, which also makes tables inside its cells read as
// paragraphs.
void TOdtWalker::Table(const TXML& node) {
  TableBreak(node);
  if (St.PendingMasterPage.empty() && Doc.ParCount() == 1 && !(Doc.PasteTarget & ptOutsideBody))
    St.PendingMasterPage = "Standard";
  // Has to come before the grid, because the text width is taken from the page of the section the
  // table will stand in.
  StartPendingMasterPage();
  TOdtTable t;
  TRowFormat& f = t.Template;
  f.CellCount = 0;
  f.PreferredWidth = 0;
  f.LeftPadding = f.TopPadding = f.RightPadding = f.BottomPadding = 0;
  TOdtTableLook look;
  ReadOdtTableStyle(St, Attr(node, "table:style-name"), look, f);
  // The grid: the columns' widths, shares of the table's width where only shares are given.
  std::vector<std::pair<int32_t, int32_t>> columns;
  TableColumns(node, columns);
  const int32_t used = RowColumns(node);
  // Columns added here have neither a width nor a share, so they count as open ones below.
  if (static_cast<int32_t>(columns.size()) < used) columns.resize(static_cast<size_t>(used));
  const TPageParams& page = LastSection()->Page;
  const int32_t textWidth = std::max(1440, page.Width - page.MarginLeft - page.MarginRight);
  int64_t known = 0, shares = 0;
  int32_t open = 0;
  for (const auto& [width, relative] : columns) {
    known += width;
    shares += width > 0 ? 0 : relative;
    open += width > 0 || relative > 0 ? 0 : 1;
  }
  int64_t width = look.Width;
  // The width comes from the first of these that gives one: the style's width, its percentage (50
  // of a text width of 9000 gives 4500), the space between the margins for that alignment, the sum
  // of the columns when each has a width, and last the text width.
  if (width <= 0 && look.RelWidth > 0) width = int64_t{textWidth} * look.RelWidth / 100;
  if (width <= 0 && look.Align == 3) width = textWidth - look.MarginLeft - look.MarginRight;
  if (width <= 0) width = shares == 0 && open == 0 && known > 0 ? known : textWidth;
  const int64_t rest = std::max<int64_t>(0, width - known);
  int64_t edge = look.Align == 0 || look.Align == 3 ? look.MarginLeft : 0;
  f.LeftEdge = static_cast<int32_t>(edge);
  f.Alignment = look.Align == 3 ? 0 : look.Align;
  t.Edges.push_back(f.LeftEdge);
  for (const auto& [w, relative] : columns) {
    int64_t cw = w;
    // Shares divide what the fixed columns leave. In a table of 9000 with columns of width 3000,
    // share 1 and share 2, the rest is 6000 and the shares total 3, so the last two get 2000 and
    // 4000 and the edges are 0, 3000, 5000 and 9000.
    if (cw <= 0 && relative > 0) cw = rest * relative / shares;
    // Columns without width or share split the rest evenly, but only where no column has a share;
    // beside shares they get 0 here and so the least width of 180.
    if (cw <= 0) cw = open > 0 && shares == 0 ? rest / open : 0;
    edge = std::min<int64_t>(edge + std::max<int64_t>(cw, 180), 31680 * 4);
    t.Edges.push_back(static_cast<int32_t>(edge));
  }
  // A column past the grid is as wide as the average column, but at least 180.
  if (!columns.empty()) t.ExtraWidth = std::max(180, (t.Edges.back() - t.Edges.front()) / static_cast<int32_t>(columns.size()));
  t.Until.assign(kMaxTableColumns + 1, -1);
  t.SpanWidth.assign(kMaxTableColumns + 1, 0);
  t.Owner.assign(kMaxTableColumns + 1, nullptr);
  // A table in a list item stands outside the list.
  TKeep<TAutoList*> list(St.CurrentList);
  TKeep<int32_t> level(St.ListLevel);
  St.CurrentList = nullptr;
  St.ListLevel = -1;
  Ctx.SawTable = true;
  // Points to a local, so it has to be cleared on every way out.
  OpenTable = &t;
  try {
    TableRows(node, false);
  } catch (...) {
    OpenTable = nullptr;
    throw;
  }
  OpenTable = nullptr;
  // A span whose covered cells never came (cut short by the table's end or by damage) is no merge.
  for (TTableCell* first : t.Firsts)
    if (!t.Continued.count(first)) first->MergeFirst = first->MergeContinue = 0;
  // The open paragraph after the table is not part of it. SectionEndBefore goes by this attribute
  // when it looks for a place to end a section.
  Cur()->Format.Set(TParFormat::InTable, 0);
}

void TOdtWalker::TableRows(const TXML& node, bool header) {
  for (int32_t i = 0; i < node.Count; i++) {
    const TXML& e = *node.Child(i);
    if (e.Name == "table:table-row") {
      const int32_t n = RepeatCount(e, "table:number-rows-repeated", kMaxReadRows);
      for (int32_t k = 0; k < n; k++) {
        // The first reading of a row is free; each repeat is paid for from the read's allowance.
        if (k > 0 && !SpendRepeat(e)) break;
        if (Doc.TableRowList->Count >= kMaxReadRows) {
          // Past the rows one read makes, the rest of the table reads as paragraphs.
          TKeep<TOdtTable*> open(OpenTable);
          // With no table open, the cells of this row go through Dispatch and give ordinary
          // paragraphs. TKeep brings the table back for the next row.
          OpenTable = nullptr;
          Cur()->Format.Set(TParFormat::InTable, 0);
          Elements(e);
        } else {
          TableRow(e, header);
        }
      }
    } else if (e.Name == "table:table-header-rows") {
      TableRows(e, true);
    } else if (e.Name == "table:table-rows" || e.Name == "table:table-row-group") {
      TableRows(e, header);
    }
  }
}

void TOdtWalker::TableRow(const TXML& node, bool header) {
  TOdtTable& t = *OpenTable;
  auto row = std::make_unique<TTableRow>();
  TRowFormat& f = row->Format;
  // The row starts from the table's format, and its own style is applied over that, so what the
  // row sets wins.
  f = t.Template;
  f.HeaderRow = header ? 1 : 0;
  ReadOdtRowStyle(St, Attr(node, "table:style-name"), f);
  t.Row = row.get();
  t.Column = t.Reach = 0;
  // Set by PlaceCell when the cell that fills the row's room is placed.
  t.DeferredPars = -1;
  t.PaddingsTaken = false;
  TabPar = nullptr;
  for (int32_t i = 0; i < node.Count; i++) {
    const TXML& e = *node.Child(i);
    const bool covered = e.Name == "table:covered-table-cell";
    if (!covered && e.Name != "table:table-cell") continue;
    const int32_t n = RepeatCount(e, "table:number-columns-repeated", kMaxTableColumns);
    for (int32_t k = 0; k < n && t.Column < kMaxTableColumns; k++) {
      if (k > 0 && !SpendRepeat(e)) break;
      TableCell(e, covered);
    }
  }
  // Content of cells past the row's room has joined the last cell by now, so that cell can be
  // ended.
  if (t.DeferredPars >= 0) EndCell(t.DeferredPars);
  t.Row = nullptr;
  // Goes up for a row without cells too, so the rows a vertical span covers are counted as the
  // file has them.
  t.RowIndex++;
  // A row without cells is left out.
  if (f.CellCount == 0) return;
  EndTableRow(Ctx, std::move(row));
}

// Each cell element, covered or not, stands in one column; a cell spanning columns reaches over
// the covered cells after it.
void TOdtWalker::TableCell(const TXML& node, bool covered) {
  TOdtTable& t = *OpenTable;
  if (covered) {
    const int32_t c = t.Column++;
    const auto at = static_cast<size_t>(c);
    // Covered by a cell to the left: nothing of its own. The first column a span from above
    // covers is a cell continuing the span; what a covered cell holds is not shown.
    if (c < t.Reach || t.Until[at] < t.RowIndex || t.SpanWidth[at] == 0) return;
    // The continuing cell is a copy of the span's first cell, so it has the same look; just the
    // merge marks and the right edge differ.
    TTableCell cell = *t.Owner[at];
    cell.MergeFirst = 0;
    cell.MergeContinue = 1;
    if (t.Row->Format.CellCount < kMaxRowCells) t.Continued.insert(t.Owner[at]);
    PlaceCell(cell, c, t.SpanWidth[at], nullptr);
    return;
  }
  // A file that leaves out the covered cells of a span starts the next cell after the span.
  const int32_t c = std::min(std::max(t.Column, t.Reach), kMaxTableColumns - 1);
  const auto at = static_cast<size_t>(c);
  t.Column = c + 1;
  TTableCell cell;
  InitTableCell(cell);
  cell.LeftPadding = cell.TopPadding = cell.RightPadding = cell.BottomPadding = 0;
  ReadOdtCellStyle(St, Attr(node, "table:style-name"), cell);
  const int32_t span = std::min(RepeatCount(node, "table:number-columns-spanned", kMaxTableColumns), kMaxTableColumns - c);
  const int32_t down = RepeatCount(node, "table:number-rows-spanned", kMaxReadRows);
  if (down > 1) cell.MergeFirst = cell.MergeContinue = 1;
  // A real cell where a span from above was to go ends that span.
  for (int32_t k = c; k < c + span; k++) {
    t.Until[static_cast<size_t>(k)] = -1;
    t.SpanWidth[static_cast<size_t>(k)] = 0;
    t.Owner[static_cast<size_t>(k)] = nullptr;
  }
  TRowFormat& f = t.Row->Format;
  // Taken before PlaceCell, which raises the count. A cell that found no room has no entry in
  // Cells and cannot own a span.
  const bool placed = f.CellCount < kMaxRowCells;
  if (placed && !t.PaddingsTaken) {
    // The row's paddings are its first cell's (rows added later take them).
    f.LeftPadding = cell.LeftPadding;
    f.TopPadding = cell.TopPadding;
    f.RightPadding = cell.RightPadding;
    f.BottomPadding = cell.BottomPadding;
    t.PaddingsTaken = true;
  }
  PlaceCell(cell, c, span, &node);
  if (down > 1 && placed) {
    // The last row covered, this one included: a cell in row 4 that is 3 rows high reaches to row
    // 6.
    for (int32_t k = c; k < c + span; k++) t.Until[static_cast<size_t>(k)] = t.RowIndex + down - 1;
    t.SpanWidth[at] = span;
    t.Owner[at] = &f.Cells[f.CellCount - 1];
    t.Firsts.push_back(t.Owner[at]);
  }
}

// A cell of span columns from column c, with the paragraphs of its content (none: an empty
// paragraph); past the row's room the content joins the last cell.
void TOdtWalker::PlaceCell(TTableCell cell, int32_t c, int32_t span, const TXML* content) {
  TOdtTable& t = *OpenTable;
  TRowFormat& f = t.Row->Format;
  t.Reach = std::min(c + std::max(span, 1), kMaxTableColumns);
  cell.RightEdge = t.EdgeAt(t.Reach);
  // In a full row the content is read without a cell of its own, and the last cell is widened to
  // cover the column.
  if (f.CellCount >= kMaxRowCells) {
    if (content) Elements(*content);
    f.Cells[kMaxRowCells - 1].RightEdge = cell.RightEdge;
    return;
  }
  const int32_t before = Doc.ParCount();
  if (content) Elements(*content);
  (void)f.AddCell(cell);
  // The cell that fills the row is left open, because content of further cells may still join it;
  // TableRow ends it.
  if (f.CellCount == kMaxRowCells)
    t.DeferredPars = before;
  else
    EndCell(before);
}

// Ends the cell whose paragraphs began after parsBefore paragraphs: its last paragraph's end
// becomes the cell end, or an empty paragraph (or what stands outside a paragraph) ends it.
void TOdtWalker::EndCell(int32_t parsBefore) {
  if (Cur()->Length == 0 && Doc.ParCount() > parsBefore && EndCellAtLastPar(Ctx)) return;
  TPar& par = *Cur();
  // An empty paragraph takes the format of style 0; text that stood outside a paragraph keeps the
  // format it has.
  if (par.Length == 0) par.Format = St.DocumentStyles.At(0).EffPar;
  par.Format.Set(TParFormat::InTable, 1);
  par.AppendCode(icCellEnd, 0);
  NewPar();
}

// ---- Document properties

void TOdtWalker::Property(const TXML& e, int32_t kind) {
  TDocProps& props = Doc.DocProps;
  const WideString& text = e.Text;
  switch (kind) {
    case okDcTitle:
      props.Title = text;
      break;
    case okDcSubject:
      props.Subject = text;
      break;
    case okDcDescription:
      props.Comments = text;
      break;
    case okDcCreator:
      props.Auto.First = text;
      break;
    case okMetaInitialCreator:
      props.Author = text;
      break;
    case okMetaKeyword:
      if (!props.Keywords.empty()) props.Keywords += u", ";
      props.Keywords += text;
      break;
    case okMetaCreationDate:
      ParseISO8601(WideToUtf8(text), props.Auto.Created);
      // A date that does not give a value leaves the document's creation time as it was.
      if (props.Auto.Created != 0) Doc.CreatedAt = props.Auto.Created;
      break;
    case okDcDate:
      ParseISO8601(WideToUtf8(text), props.Auto.Revised);
      break;
    case okMetaPrintDate:
      ParseISO8601(WideToUtf8(text), props.Auto.Printed);
      break;
    default:
      break;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// After the text

namespace {

// A body that ends with a section end and an empty paragraph loses the empty last section.
void UndoFinalSectionBreak(TOdtWalker& w) {
  TDoc& doc = w.Doc;
  TDocReadContext& ctx = w.Ctx;
  const int32_t count = doc.ParCount();
  if (count <= 1 || ctx.CurPar->Length != 0 || doc.Par(count - 2)->GetLastChar() != 3) return;
  TPar& prev = *doc.Par(count - 2);
  TMemory& text = prev.Text;
  const int32_t byte = text.Size - kInlineCodeSize;
  if (byte < 0 || !IsInlineCodeAt(text, byte) || InlineCodeKind(text, byte) != icSectionBreak) return;
  // Read before the code is cut off below, since the handle of the section that ended stands in
  // it.
  TSection* ended = HandleTo<TSection>(static_cast<THandle32>(InlineCodeValue(text, byte)));
  doc.Paragraphs->DeleteObjects(count - 1, 1);
  ctx.CurPar = &prev;
  // The section after the break had just the empty paragraph, so it goes together with it.
  if (doc.Sections->Count > 1) {
    delete doc.Sections->Get<TSection>(doc.Sections->Count - 1);
    doc.Sections->Delete(doc.Sections->Count - 1);
  }
  if (ended) {
    const int32_t at = doc.Sections->IndexOf(ended);
    // The section that ended at the break now runs to the end of the document, so it is moved to
    // the last place in the list.
    if (at >= 0 && at != doc.Sections->Count - 1) {
      doc.Sections->Delete(at);
      doc.Sections->Add(ended);
    }
  }
  text.SetSize(byte);
  --prev.Length;
  prev.AppendCode(icSpecialChar, scContainerBreak);
}

// The outline level of a paragraph, 9 (body text) when it has none.
int32_t OutlineOf(const TPar& par) {
  const int32_t level = par.Format.Get(TParFormat::OutlineLevel);
  return level == kUndefined32 || level < 0 ? 9 : level;
}

// Gives outline links a real target. Hyperlinks whose location ends in "|outline" and names no
// bookmark are matched by order: the first link goes to the first paragraph within its outline
// limit, the second to the next, and so on. Each such paragraph gets a new bookmark and the link's
// code is rebuilt to name it. Links left over when the paragraphs run out keep their code.
void LinkOdtTocEntries(TOdtWalker& w) {
  TDoc& doc = w.Doc;
  std::set<WideString> names;
  for (int32_t i = 0; i < doc.Fields->Count; i++) {
    const TField* f = doc.Fields->Get<TField>(i);
    if (f && f->Kind == fkBookmark) names.insert(f->Code);
  }
  std::vector<TField*> pending;
  WideString target, location, tooltip;
  // Collected from the last field to the first, so that back() is the earliest link and can be
  // popped cheaply.
  for (int32_t i = doc.Fields->Count - 1; i >= 0; i--) {
    TField* f = doc.Fields->Get<TField>(i);
    if (!f || f->Kind != fkField || f->Type != ftHyperlink) continue;
    ParseHyperlinkField(f->Code, target, location, &tooltip);
    static const WideString kOutline = u"|outline";
    // The size test keeps the position for the comparison from going below zero, as "|outline" has
    // 8 characters; a location of just that suffix is skipped too.
    if (location.empty() || names.count(location) || location.size() <= 8 ||
        location.compare(location.size() - kOutline.size(), kOutline.size(), kOutline) != 0)
      continue;
    pending.push_back(f);
  }
  int32_t n = 1;
  const int32_t bodyCount = doc.ParCount();
  for (int32_t p = 0; p < bodyCount && !pending.empty(); p++) {
    TPar& par = *doc.Par(p);
    TField* f = pending.back();
    auto level = w.TocLevels.find(f);
    const int32_t limit = level == w.TocLevels.end() ? 9 : level->second;
    // Limits count from 1 and outline levels from 0, so a limit of 3 lets levels 0, 1 and 2
    // through. Body text is 9 and never passes.
    if (limit <= OutlineOf(par)) continue;
    WideString name;
    do name = u"h" + Utf8ToWide(std::to_string(n++));
    while (names.count(name));
    names.insert(name);
    TField* mark = TField::CreateKind(fkBookmark);
    mark->Code = name;
    doc.Fields->Add(mark);
    // Both codes go in at the front, so the end is inserted first and the start then lands before
    // it.
    InsertInlineCode(par.Text, 0, icFieldEnd, static_cast<int32_t>(mark->Handle));
    InsertInlineCode(par.Text, 0, icFieldStart, static_cast<int32_t>(mark->Handle));
    par.TextChanged();
    ParseHyperlinkField(f->Code, target, location, &tooltip);
    f->Code = BuildHyperlinkField(target, name, tooltip);
    pending.pop_back();
  }
}

// Counts how many paragraphs use each heading style, picks the most used one for each level, and
// rewrites the chapter fields to name it.
void RetargetOdtChapterFields(TOdtWalker& w) {
  TDoc& doc = w.Doc;
  TOdtStyles& styles = w.St.DocumentStyles;
  for (TOdtStyleInfo& info : styles.Info) info.Usage = 0;
  for (int32_t p = 0; p < doc.ParCount(); p++) {
    const int32_t s = doc.Par(p)->Format.Get(TParFormat::Style);
    if (s < 0 || s >= static_cast<int32_t>(styles.Info.size())) continue;
    const int32_t level = styles.At(s).EffPar.Get(TParFormat::OutlineLevel);
    if (level != 9 && level != kUndefined32) styles.At(s).Usage++;
  }
  int32_t chosen[9];
  for (int32_t l = 0; l < 9; l++) {
    chosen[l] = -1;
    int32_t best = 0;
    for (int32_t s = static_cast<int32_t>(styles.Info.size()) - 1; s >= 0; s--)
      if (styles.At(s).EffPar.Get(TParFormat::OutlineLevel) == l && styles.At(s).Usage > best) {
        chosen[l] = s;
        best = styles.At(s).Usage;
      }
  }
  for (int32_t i = 0; i < doc.Fields->Count; i++) {
    TField* f = doc.Fields->Get<TField>(i);
    if (!f || f->Kind != fkField || f->Type != 10) continue;
    int32_t index = -1;
    bool number = false;
    WideString name;
    ParseStyleRefField(doc.Styles.get(), f->Code, index, number, name);
    const TStyle* s = doc.Styles->StyleAt(index);
    const WideString display = s ? s->Name : name;
    if (display.empty()) continue;
    const char16_t d = display.back();
    if (d < u'1' || d > u'9') continue;
    // The last digit of the name is the level: "Heading 2" ends in 2 and takes chosen[1]. Fields
    // whose name does not end in 1 to 9 were passed over above.
    const int32_t target = chosen[d - u'1'];
    if (target < 0 || !doc.Styles->StyleAt(target)) continue;
    f->Code = u"STYLEREF \"" + doc.Styles->StyleAt(target)->Name + u"\"";
  }
}

// Takes the zoom and the rule for tab positions from settings.xml. Settings that are absent leave
// defaults: no fit mode, 100 percent, and tabs relative to the indent.
void ReadViewSettings(TOdtReadState& st, const TXML& root) {
  const TXML& settings = root.FindChild("office:settings");
  const TXML& view = settings.FindChildByAttr("config:config-item-set", "config:name", std::string_view("ooo:view-settings"));
  const TXML& views = view.FindChildByAttr("config:config-item-map-indexed", "config:name", std::string_view("Views"));
  const TXML& entry = views.FindChild("config:config-item-map-entry");
  auto item = [](const TXML& set, std::string_view name) -> const TXML& {
    return set.FindChildByAttr("config:config-item", "config:name", name);
  };
  st.Doc.FitMode = 0;
  const TXML& zoomType = item(entry, "ZoomType");
  switch (OdtInt(WideToUtf8(zoomType.Text), 0)) {
    case 1:
      st.Doc.FitMode = 2;
      break;
    case 2:
      st.Doc.FitMode = 3;
      break;
    case 3:
      st.Doc.FitMode = 1;
      break;
    default:
      break;
  }
  const TXML& factor = item(entry, "ZoomFactor");
  st.Doc.Zoom = factor.IsNone() ? 100 : OdtInt(WideToUtf8(factor.Text), 100);
  if (st.Doc.Zoom <= 0) st.Doc.Zoom = 100;
  const TXML& config =
      settings.FindChildByAttr("config:config-item-set", "config:name", std::string_view("ooo:configuration-settings"));
  const TXML& relative = item(config, "TabsRelativeToIndent");
  // On unless the file says "false". It has to be known before the styles are read, so the
  // settings are read first.
  if (relative.IsNone() || relative.Text != u"false") st.Flags |= ofTabsRelativeToIndent;
}

// Parses a part of the package into the read's root list.
TXML& ParseOdtEntry(TOdtReadState& st, const char16_t* name) {
  if (!st.Ctx.Zip) return XMLNone;
  return ParseEntry(*st.Ctx.Zip, WideString(name), st.RootList);
}

// Sets a parser switch for a scope.
class TSwitch {
 public:
  // Saved is initialised from the flag before the body sets the new value.
  TSwitch(uint8_t& flag, uint8_t value) : Flag(flag), Saved(flag) { flag = value; }
  ~TSwitch() { Flag = Saved; }
  TSwitch(const TSwitch&) = delete;
  TSwitch& operator=(const TSwitch&) = delete;

 private:
  uint8_t& Flag;
  uint8_t Saved;
};

}  // namespace

// Needs a context with a document; ReadOpenDocument tests for one before it gets here.
TOdtReadState::TOdtReadState(TDocReadContext& ctx)
    : Ctx(ctx), Doc(*ctx.Doc), ContentRoot(&XMLNone), StylesRoot(&XMLNone) {
  RunFormat = DefaultCharFormat;
  ParagraphBaseFormat = DefaultCharFormat;
}

TOdtReadState::~TOdtReadState() {
  // The queued nodes, the roots and the look-up cache all point into these trees, so they are
  // released with the state and not earlier.
  for (int32_t i = 0; i < RootList.Count; i++) ReleaseXMLTree(RootList.Get<TXML>(i));
  RootList.Clear();
}

// Reads a package in a fixed order: the parts are parsed, then settings, styles and text are read,
// then the document properties, and last come the passes that need the finished text. It returns
// false without a document or a package, and true once the read has run through.
bool ReadOpenDocument(TDocReadContext& ctx) {
  if (!ctx.Doc) return false;
  // A memory load brings the package as its block; a file load finds it opened by the format test.
  if (!ctx.Zip && ctx.Options && ctx.Options->Kind == 1 && ctx.Options->Address && ctx.Options->Length > 0)
    ctx.Zip = std::make_unique<TUnpackedZip>(ctx.Options->Address, static_cast<size_t>(ctx.Options->Length), WideString());
  if (!ctx.Zip) return false;
  if (!ctx.Tabs) ctx.Tabs = std::make_unique<TTabTable>();
  OdtKeyword("");
  TXMLWork work;
  TSwitch odf(XMLOpenDocumentMode, 1);
  TOdtReadState st(ctx);
  TDoc& doc = *ctx.Doc;
  // Styles hold what they set themselves, not whole formats.
  ctx.Flags &= static_cast<uint8_t>(~rcfNormaliseStyles);
  st.DocumentStyles.List = doc.Styles.get();
  st.TextStyles.List = ctx.CharStyles.get();
  st.OwnAutoPar = std::make_unique<TStyleList>();
  st.OwnAutoPar->OwnerDoc = &doc;
  st.OwnAutoText = std::make_unique<TStyleList>();
  st.OwnAutoText->OwnerDoc = &doc;
  st.AutoParagraphStyles.List = st.OwnAutoPar.get();
  st.AutoTextStyles.List = st.OwnAutoText.get();
  if (!st.TextStyles.List) {
    ctx.CharStyles = std::make_unique<TStyleList>();
    ctx.CharStyles->OwnerDoc = &doc;
    st.TextStyles.List = ctx.CharStyles.get();
  }
  // Info runs parallel to the style list, entry i beside style i, so the styles the document has
  // already need their records before new ones are added.
  for (TOdtStyles* l : {&st.DocumentStyles, &st.TextStyles})
    for (int32_t i = 0; i < l->List->Count; i++) {
      l->Info.emplace_back();
      l->Info.back().EffPar = l->List->StyleAt(i)->ParFormat;
      l->Info.back().EffChar = l->List->StyleAt(i)->CharFormat;
    }
  {
    // Text between elements is wanted as nodes in these two parts alone. The settings and
    // properties are parsed without it, and their readers take an element's text from Text.
    TSwitch mixed(XMLMixedContent, 1);
    st.ContentRoot = &ParseOdtEntry(st, u"content.xml");
    st.StylesRoot = &ParseOdtEntry(st, u"styles.xml");
  }
  ReadViewSettings(st, ParseOdtEntry(st, u"settings.xml"));
  TOdtWalker w(st);
  // Makes an empty entry for the section the read starts in; Paragraph takes an empty name as no
  // master page known.
  if (ctx.FirstSection) w.MasterNames[ctx.FirstSection];
  ReadOdtStyles(st);
  st.RunFormat = DefaultCharFormat;
  w.Elements(st.ContentRoot->FindChild("office:body").FindChild("office:text"));
  // The automatic styles serve the reading of the text alone. The pointers are cleared before the
  // lists they point to are freed.
  st.AutoParagraphStyles.List = nullptr;
  st.AutoTextStyles.List = nullptr;
  st.OwnAutoPar.reset();
  st.OwnAutoText.reset();
  // Elements drives the progress at depth 1; from this value the depth cannot reach it, so the
  // properties do not start the progress again.
  st.Depth = INT32_MIN;
  w.Elements(ParseOdtEntry(st, u"meta.xml").FindChild("office:meta"));
  st.DeferredNodes.clear();
  // A bookmark whose end never came ends with the body, so that no record is half anchored.
  CloseOpenFields(ctx);
  UndoFinalSectionBreak(w);
  LinkOdtTocEntries(w);
  if (st.Flags & ofChapterFieldsSeen) RetargetOdtChapterFields(w);
  return true;
}
