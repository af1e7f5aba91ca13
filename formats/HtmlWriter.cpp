// The HTML writer: one UTF-8 page (or clipboard fragment) of the body and both note stories. The
// most frequent paragraph and character formats become the page's p rule; paragraphs and runs
// carry only their differences from it. Pictures are written as files beside the page through the
// web-page export's names.
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "document/Document.h"
#include "document/FieldCodes.h"
#include "document/Fonts.h"
#include "document/InlineCodes.h"
#include "document/Lists.h"
#include "document/Objects.h"
#include "document/Par.h"
#include "document/Pictures.h"
#include "document/Shapes.h"
#include "document/Tables.h"
#include "files/DocSave.h"
#include "files/RetryWrites.h"
#include "files/forms/WebPage.h"
#include "files/rtf/RtfWriter.h"
#include "formats/HtmlColors.h"
#include "layout/Lines.h"
#include "formats/HtmlWriter.h"
#include "foundation/ColorReduce.h"
#include "foundation/ConfigMan.h"
#include "foundation/Containers.h"
#include "foundation/Dialogs.h"
#include "foundation/Paths.h"
#include "foundation/PngImage.h"
#include "foundation/ShellHelpers.h"
#include "foundation/Utils.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

namespace {

// kAuto is the colour value that ResolveAutoTextColor turns into a concrete one. kUndef marks an
// attribute without a value, which is how an attribute is kept out of the CSS further down.
constexpr int32_t kAuto = kAutoColor;
constexpr int32_t kUndef = kUndefined32;
// The address after the product name in the generator line.
constexpr const char* kGeneratorAddress = "https://zex.example.org/";

// The product name and version the RTF writer names, without its ";".
std::string GeneratorProduct() {
  std::string name = RtfGeneratorName;
  if (!name.empty() && name.back() == ';') name.pop_back();
  return name;
}

// WalkText asks this for the special characters it has no case for: codes 2 to 8 put the text
// after them at the start of a line, so AppendText keeps its leading spaces.
bool IsBreakChar(int32_t special) { return special >= 2 && special <= 8; }

// The CSS list-style-type that draws a level's labels; empty when no CSS keyword draws them (the
// label, a picture bullet too, is then written as text). A bullet's kind follows its character:
// rings as circles, the symbol fonts' small squares as squares, everything else as discs.
const char* ListStyleType(const TAutoList& list, int32_t index) {
  // The number style is tested before the bullet, so a level with one of these six styles gets its
  // keyword whatever its label text holds.
  const TListLevel& level = list.Level(index);
  switch (level.NumberStyle) {
    case 0: return "decimal";
    case 1: return "upper-roman";
    case 2: return "lower-roman";
    case 3: return "upper-alpha";
    case 4: return "lower-alpha";
    case 22: return "decimal-leading-zero";
    default: break;
  }
  // An empty result makes PlaceInLists end the open lists, and the paragraph then carries its
  // label as text. That covers numbered levels in other styles and picture bullets.
  if (!list.IsLevelBullet(index) || level.Picture) return "";
  // A bullet level without label text has no character to look at and falls through to the disc.
  const char16_t c = level.NumberText.empty() ? u'\0' : level.NumberText[0];
  switch (c) {
    case u'o': case 0x00B0: case 0x25CB: case 0x25E6: case 0xF06F: return "circle";
    case 0x00A7: case 0xF0A7: case 0x25A0: case 0x25AA: case 0xF06E: case 0xF0A8: return "square";
    default: return "disc";
  }
}

// Write lays the document out, computes the page defaults, then lets WriteBody move ParIndex
// through the stories. WriteParagraphs and WriteTable share that cursor, and each leaves it behind
// what it has written. Inside a paragraph, WalkText collects escaped text in Pending under the
// format in Current. FlushRun wraps it in run tags and appends it to Out. Code that changes
// Current or writes a tag straight to Out has to flush first, or text lands in the wrong format or
// place.
class THtmlWriter {
 public:
  // Export is null when no web-page export is under way, so uses of it are guarded. Without it the
  // page has no picture files, and symbol characters stay text.
  explicit THtmlWriter(TDocWriteContext& ctx) : Ctx(ctx), Doc(*ctx.Doc), Export(CurrentWebPageExport()) {}
  void Write();

 private:
  TDocWriteContext& Ctx;
  TDoc& Doc;
  TWebPageExport* Export;
  bool Clipboard = false;
  // Finished markup that has not reached the stream yet. Flush empties it between paragraphs and
  // table rows, and Write sends the rest.
  std::string Out;

  // Page defaults.
  TParFormat PagePar{};
  // The formats the p rule stands for. Paragraph and run differences are taken against these two,
  // so they must not change once the first paragraph is written.
  TCharFormat PageChar{};
  std::string PageCss;
  // The index of a field in Doc.Fields, used as its anchor name: the field at index 12 gets the id
  // "_12" and links to it say "#_12".
  std::unordered_map<const TField*, int32_t> Anchor;
  // The running number of each automatically numbered note mark. Footnotes and endnotes are
  // counted apart, both from 1.
  std::unordered_map<const TField*, int32_t> NoteNumber;

  // Paragraph state.
  int32_t ParIndex = 0;
  // The format in force at the point WalkText has reached, with automatic colours already resolved
  // for the paragraph's background.
  TCharFormat Current{};
  // Escaped text of the current run, waiting for FlushRun to put the tags around it.
  std::string Pending;
  // The field whose <a> element is open, or null. Links cannot nest in HTML, so while it is set
  // other fields open no link, and anchors are written as spans. Only the end of this same field,
  // or the end of the paragraph, closes the element.
  TField* OpenLink = nullptr;
  TField* OpenSymbol = nullptr;
  bool InDropCap = false;
  // Set from the start of a table of contents field to the end of that paragraph. StartLink then
  // treats the entry as if it had the link look.
  bool TocSeen = false;
  // While set, text, tabs and special spaces are dropped. It hides the stored number text of a
  // note mark after the computed number has been written in its place.
  bool Suppress = false;
  int32_t LinkColor = 0;
  int32_t AutoColor = 0;
  // True at the start of a line, where a browser would drop plain spaces. AppendText then writes
  // the leading ones as &nbsp; and clears it.
  bool AfterBreak = true;
  // The positions of the current paragraph inside the saved range (a selection cuts the first and
  // the last paragraph).
  int32_t From = 0, To = 0x7FFFFFFF;

  // Sends the buffer on once it holds 64 KB or more, so a long document does not pile up in
  // memory. The markup may be cut anywhere, since the pieces are simply joined in the stream.
  void Flush() {
    if (Out.size() >= 1 << 16) {
      Ctx.WriteBytes(Out.data(), static_cast<int32_t>(Out.size()));
      Out.clear();
    }
  }

  // ----- Value helpers
  int32_t ResolveAutoTextColor(int32_t color, int32_t par);
  void SpacingOf(int32_t par, TParFormat& f);
  // Gives -1 for a field that is not in the index, null included, so a link to it becomes "#_-1".
  int32_t AnchorOf(const TField* f) const {
    auto it = Anchor.find(f);
    return it == Anchor.end() ? -1 : it->second;
  }
  WideString NoteNumberText(const TField* mark);

  // ----- The page
  void ComputePageDefaults();
  void WriteBody();
  void WriteParagraphs(int32_t last);
  void WriteParagraph();
  // Lists: numbered paragraphs are written as the items of nested <ol> and <ul> elements (one
  // for each level, outermost first), so that readers see lists and not labelled text.
  struct TOpenList {
    const TAutoList* List;
    int32_t Level;
    bool Ordered;
    bool ItemOpen;
    int32_t Next;  // the number the next item shows without a value of its own
  };
  // The open lists from the outermost to the innermost. Levels rise strictly from one entry to the
  // next, because PlaceInLists opens a list only below a shallower one.
  std::vector<TOpenList> OpenLists;
  bool ListItem = false;  // the paragraph being written is a list item: the list draws its label
  void PlaceInLists();
  void OpenList(const TAutoList& list, int32_t level, int32_t start);
  void CloseLists(size_t keep);
  void WalkText(const TPar& par, bool label);
  void FlushRun();
  void AppendText(WideStringView text);
  void FieldStart(TField* f, const TMemory& t, int32_t& b);
  void FieldEnd(TField* f);
  void StartLink(TField* f);
  void WriteTab(int32_t value, int32_t pos);
  // Measured widths of tab fill characters, kept for the whole page so that each font, size and
  // leader is measured once.
  std::unordered_map<uint64_t, int32_t> FillWidths;
  void WriteSymbolGlyph(char16_t c, TRegFont& font);
  struct TSymbolGlyph {
    char16_t Char;
    TCharFormat Format;
    WideString Name;
  };
  // The symbol pictures made so far. A character that comes again in the same format reuses the
  // file.
  std::vector<TSymbolGlyph> Glyphs;
  void WritePicture(const TShape* shape);
  bool WritePictureFile(int32_t index, const std::string& bytes);
  void WriteTable(int32_t last);
  std::string CellWidthCss(int32_t width, int32_t tableWidth, bool percent);
};

// ---------------------------------------------------------------------------------------------
// Values

int32_t THtmlWriter::ResolveAutoTextColor(int32_t color, int32_t par) {
  // An explicit colour passes through. An automatic one depends on what lies behind the text,
  // looked for from the inside out: the paragraph's shading, the cell's, the row's, then the page
  // background.
  if (color != kAuto) return color;
  int32_t background = kUndef;
  if (par >= 0 && par < Doc.ParCount()) {
    const TPar& p = *Doc.Par(par);
    const int32_t shading = p.Format.Get(TParFormat::Shading);
    if (shading != kUndef && shading != kAuto) {
      background = shading;
    } else if (Doc.IsTablePar(par)) {
      TTextRange row;
      // A row's record hangs on its last paragraph, the row end, so the row's range has to be
      // found before the record can be fetched.
      Doc.GetRowRange(par, row);
      const int32_t cell = Doc.GetCellIndex(par);
      if (const TTableRow* r = Doc.GetTableRow(row.End.Pos.Par)) {
        // 0xFF000000 marks a cell or row without shading. An index outside the row's cells is
        // treated the same way, so the row's own shading decides.
        uint32_t s = cell >= 0 && cell < r->Format.CellCount ? r->Format.Cells[cell].Shading : 0xFF000000u;
        if (s == 0xFF000000u) s = r->Format.Shading;
        if (s != 0xFF000000u) background = static_cast<int32_t>(s);
      }
    }
  }
  if (background == kUndef && Export && Export->BackgroundColor != kNoWebBackground)
    background = static_cast<int32_t>(Export->BackgroundColor);
  // Nothing coloured lies behind the text: black. Otherwise black is the starting colour and is
  // adjusted to stand out from the background.
  if (background == kUndef) return 0;
  return static_cast<int32_t>(EnsureColorContrast(0, static_cast<TColor>(background), 255));
}

// The space before and after as the layout resolved them; an automatic space before at the start
// of a story is none.
void THtmlWriter::SpacingOf(int32_t par, TParFormat& f) {
  // The layout stores the spacing it worked out, and a side it left unresolved keeps the value in
  // f. A negative value means automatic, so an automatic space before in a story's first paragraph
  // ends up as 0.
  const TPar& p = *Doc.Par(par);
  if (p.ResolvedSpaceBefore != TPar::kSpaceUnresolved) f.Set(TParFormat::SpaceBefore, p.ResolvedSpaceBefore);
  if (p.ResolvedSpaceAfter != TPar::kSpaceUnresolved) f.Set(TParFormat::SpaceAfter, p.ResolvedSpaceAfter);
  const int32_t story = Doc.GetStoryOfPar(par);
  if (f.Get(TParFormat::SpaceBefore) < 0 && par == Doc.GetStoryFirstPar(story)) f.Set(TParFormat::SpaceBefore, 0);
}

WideString THtmlWriter::NoteNumberText(const TField* mark) {
  // A mark that ComputePageDefaults did not count shows as number 1.
  auto it = NoteNumber.find(mark);
  const int32_t n = it == NoteNumber.end() ? 1 : it->second;
  const bool endnote = mark->LinkedField && mark->LinkedField->NoteFlag == 1;
  TNoteOptions options = endnote ? DefaultEndnoteOptions : DefaultFootnoteOptions;
  // The first section's note options set the number format for the whole page. The built-in
  // options serve only a document without sections.
  if (Doc.Sections && Doc.Sections->Count > 0) {
    const TSection* s = reinterpret_cast<const TSection*>(Doc.Sections->Items[0]);
    options = endnote ? s->EndnoteOptions : s->FootnoteOptions;
  }
  return FormatNumberByStyle(n, static_cast<uint8_t>(options.NumberFormat));
}

// ---------------------------------------------------------------------------------------------
// Page defaults

void THtmlWriter::ComputePageDefaults() {
  // The field index must be current before the positions are taken as anchor names, since the same
  // numbers are written both as ids and as link targets.
  Doc.UpdateFieldIndex();
  if (Doc.Fields)
    for (int32_t i = 0; i < Doc.Fields->Count; ++i) Anchor[reinterpret_cast<const TField*>(Doc.Fields->Items[i])] = i;

  // Each paragraph format counts once, but each character format counts by the characters it
  // covers. With 80 characters in one font and 15 in another, the first becomes the page's font,
  // however many runs the second is split into.
  TFrequencyMemList pars(kParFormatSize), chars(kCharFormatSize);
  int32_t counts[2] = {0, 0};
  for (int32_t story = 0; story < 3; ++story) {
    const int32_t first = Doc.GetStoryFirstPar(story), last = Doc.GetStoryLastPar(story);
    for (int32_t p = std::max(first, 0); p <= last && p < Doc.ParCount(); ++p) {
      TPar& par = *Doc.Par(p);
      // Spacing is resolved before counting, so that the p rule and the paragraph differences in
      // WriteParagraph compare the same kind of values.
      TParFormat pf = par.Format;
      SpacingOf(p, pf);
      pars.Add(&pf, 1);
      TCharFormat running;
      {
        TFlagScope raw(Doc, dsRawCharFormat);
        Doc.GetCharFormat(p, 0, running);
      }
      running.Color = ResolveAutoTextColor(running.Color, p);
      // Characters seen since the last format change. They belong to the format in running and are
      // added before it changes.
      int32_t since = 0;
      const TMemory& t = par.Text;
      for (int32_t b = 0; b < t.Size;) {
        // The text mixes two-byte characters with inline codes of kInlineCodeSize bytes. Stepping
        // by the wrong amount would read the middle of a code as text.
        if (!IsInlineCodeAt(t, b)) {
          ++since;
          b += 2;
          continue;
        }
        const uint8_t kind = InlineCodeKind(t, b);
        const int32_t value = InlineCodeValue(t, b);
        b += kInlineCodeSize;
        if (IsFormatCodeKind(kind)) {
          if (since > 0) chars.Add(&running, since);
          since = 0;
          running.Set(kind, kind == caColor ? ResolveAutoTextColor(value, p) : value);
        } else if (IsObjectCodeKind(kind)) {
          // An object takes up one character position and weighs as much as a letter.
          ++since;
        } else if (kind == icFieldStart) {
          TField* f = HandleTo<TField>(static_cast<THandle32>(value));
          if (f && f->Kind == fkNoteMark && (f->Flags & ffAutoNumbered)) {
            // Index 1 counts endnotes and index 0 footnotes. The count runs over the whole
            // document even when only a selection is saved, so the third footnote still shows 3
            // when it is copied alone.
            const int k = f->LinkedField && f->LinkedField->NoteFlag == 1 ? 1 : 0;
            NoteNumber[f] = ++counts[k];
          }
        }
      }
      // The last run has no format code after it and is added here.
      if (since > 0) chars.Add(&running, since);
    }
  }

  if (pars.Count() > 0) memcpy(&PagePar, pars.Item(pars.MaxIndex), kParFormatSize);
  else SetDefaultParFormat(PagePar);
  // Automatic spacing has no length to put into the rule, so the page default takes it as 0.
  if (PagePar.Get(TParFormat::SpaceBefore) < 0) PagePar.Set(TParFormat::SpaceBefore, 0);
  if (PagePar.Get(TParFormat::SpaceAfter) < 0) PagePar.Set(TParFormat::SpaceAfter, 0);
  TParFormat parCss = PagePar;
  TParFormat builtIn;
  SetDefaultParFormat(builtIn);
  // Only what differs from the built-in format goes into the rule. The two spaces are put back
  // even when equal, because browsers give p elements margins of their own.
  ClearEqualParAttrs(parCss, builtIn);
  CopyParAttr(parCss, TParFormat::SpaceBefore, PagePar);
  CopyParAttr(parCss, TParFormat::SpaceAfter, PagePar);

  if (chars.Count() > 0) memcpy(&PageChar, chars.Item(chars.MaxIndex), kCharFormatSize);
  else SetDefaultCharFormat(PageChar);
  // Lines through or under the text and the background colour never go into the rule. A decoration
  // set on a paragraph is drawn through its runs, and a run could not switch it off again.
  PageChar.Strike = PageChar.DoubleStrike = PageChar.Underline = 0;
  PageChar.BackColor = kAuto;
  TCharFormat charCss = PageChar, builtInChar;
  SetDefaultCharFormat(builtInChar);
  ClearEqualCharAttrs(charCss, builtInChar);
  // Font and size are named even when they equal the built-in ones, since a browser's default font
  // need not match them.
  charCss.Font = PageChar.Font;
  charCss.Size = PageChar.Size;

  const std::string a = ParFormatToCss(parCss), c = CharFormatToPageCss(charCss);
  // The semicolon is needed only when both halves have content.
  PageCss = a + (!a.empty() && !c.empty() ? ";" : "") + c;
}

// ---------------------------------------------------------------------------------------------
// The page

void THtmlWriter::Write() {
  Clipboard = ClipboardCopyMode() || (Export && Export->ClipboardMode);
  // The export layout is begun only if the view needs it and no caller has done so. The guard
  // below ends it only in that case, on every way out, a cancelled save included.
  const bool entered = Doc.ViewKind != 0 && !Doc.ExportLayoutEntered;
  if (entered) Doc.BeginExportLayout(false);
  struct TLayoutBack {
    TDoc& Doc;
    bool Entered;
    ~TLayoutBack() {
      if (!Entered) return;
      // A destructor that runs while another exception is passing must not throw, or the program
      // ends. Failures are therefore swallowed here.
      try {
        Doc.EndExportLayout(Doc.Form != nullptr);
      } catch (...) {
        // The layout is made again on the next paint.
      }
    }
  } back{Doc, entered};
  // The pages have to be laid out before the paragraphs are read: SpacingOf uses the resolved
  // spacing and WriteTab the character positions of the lines.
  Doc.FormatAllPages();

  Doc.RenumberLists();  // the list labels as the text shows them
  // Must run before the head is written, which holds the finished p rule, and before the body,
  // which needs the note numbers and anchors.
  ComputePageDefaults();
  if (!Clipboard) Out += "<!DOCTYPE html>\r\n";
  Out += "<html>\r\n<head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\r\n";
  Out += std::string("<meta name=Generator content=\"") + GeneratorProduct() + ", " + kGeneratorAddress + "\">\r\n";
  const TDoc::TSaveAsWeb_Info& info = Doc.SaveAsWeb_Info;
  WideString title = info.Title;
  // A title equal to the one a fresh info record starts with counts as not set and is left out.
  if (title == TDoc::TSaveAsWeb_Info().Title) title.clear();
  if (!title.empty()) Out += "<title>" + HtmlEscapeText(title) + "</title>\r\n";
  if (!info.Author.empty()) Out += "<meta name=\"Author\" content=\"" + HtmlEscapeAttribute(info.Author) + "\">\r\n";
  if (!info.Keywords.empty())
    Out += "<meta name=\"keywords\" content=\"" + HtmlEscapeAttribute(info.Keywords) + "\">\r\n";
  if (!PageCss.empty()) Out += "<style>p{" + PageCss + "}</style>\r\n";
  Out += "</head>\r\n<body";
  if (Export && Export->BackgroundColor != kNoWebBackground)
    Out += " bgcolor=" + ColorToHtml(Export->BackgroundColor);
  if (Export && Export->BackgroundIndex >= 0) {
    std::string bytes;
    try {
      bytes = ReadFileToString(WideToUtf8(Export->BackgroundPicture));
    } catch (const EInOutError&) {
      bytes.clear();  // gone since it was named: the page has no background picture
    }
    // Empty bytes make this return false, and the body tag then has no background attribute.
    if (WritePictureFile(Export->BackgroundIndex, bytes))
      Out += " background=\"" +
             HtmlUrlFromPath(Export->ExportPictureFolder +
                             Export->ExportPictureNames[static_cast<size_t>(Export->BackgroundIndex)]) +
             "\"";
  }
  Out += ">\r\n";
  // The clipboard's HTML format marks the pasted part with these two comments, so their text has
  // to stay exactly as it is.
  if (Clipboard) Out += "<!--StartFragment-->\r\n\r\n";
  WriteBody();
  if (Clipboard) Out += "\r\n<!--EndFragment-->\r\n";
  Out += "</body>\r\n</html>";
  // What is left since the last Flush. For a short page this is the only write.
  Ctx.WriteBytes(Out.data(), static_cast<int32_t>(Out.size()));
  Out.clear();
}

void THtmlWriter::WriteBody() {
  const TTextRange& range = Ctx.Options.Range;
  TTextRange main;
  Doc.SetRangeToMainPart(main);
  // Only a save of the entire main text carries the notes along.
  const bool whole = SameTextRange(range, main);
  for (int32_t story = 0; story < 3; ++story) {
    int32_t first = Doc.GetStoryFirstPar(story), last = Doc.GetStoryLastPar(story);
    if (story == 0) {
      first = std::max(first, range.Start.Pos.Par);
      last = std::min(last, range.End.Pos.Par);
    } else if (!whole) {
      break;  // a part of the text carries no notes
    }
    // A story without paragraphs, or one outside the range, writes nothing, not even the
    // separating rule.
    if (first < 0 || last < first || first >= Doc.ParCount()) continue;
    last = std::min(last, Doc.ParCount() - 1);
    if (story > 0) Out += "<p>&nbsp;</p>\r\n<hr align=\"left\" size=\"1\" width=\"33%\">\r\n";
    ParIndex = first;
    // Both branches must move ParIndex forward, or this loop would not end. WriteTable makes sure
    // of it in its last line.
    while (ParIndex <= last) {
      if (Doc.IsTablePar(ParIndex)) {
        WriteTable(last);
        continue;
      }
      // Neighbouring paragraphs outside tables are handed over together. WriteParagraphs closes
      // its lists at the end, so handing them over singly would restart a list at each item.
      int32_t end = ParIndex;
      while (end < last && !Doc.IsTablePar(end + 1)) ++end;
      WriteParagraphs(end);
    }
  }
}

// Writes from ParIndex through last and leaves ParIndex behind it. Table cells use it too, so a
// list never reaches across a cell's edge.
void THtmlWriter::WriteParagraphs(int32_t last) {
  const TTextRange& range = Ctx.Options.Range;
  while (ParIndex <= last && ParIndex < Doc.ParCount()) {
    // Only the first and last paragraph of the range are cut. The others run from 0 to the largest
    // position, which stands for the paragraph's end.
    From = ParIndex == range.Start.Pos.Par ? range.Start.Pos.Offset : 0;
    To = ParIndex == range.End.Pos.Par ? range.End.Pos.Offset : 0x7FFFFFFF;
    // Comes before WriteParagraph, which reads ListItem to decide whether to write the label and
    // the indents.
    PlaceInLists();
    WriteParagraph();
    ++ParIndex;
    Ctx.ParCounter++;
    Ctx.UpdateSaveProgress();
    Flush();
  }
  // Nothing may stay open here, since the caller's next tag can be a table or the end of a cell.
  CloseLists(0);
  ListItem = false;
}

// Closes from the innermost list outwards until keep of them are left. The item that held a closed
// list stays open, because its text may be followed by a sibling's tag or another list.
void THtmlWriter::CloseLists(size_t keep) {
  while (OpenLists.size() > keep) {
    const TOpenList& open = OpenLists.back();
    if (open.ItemOpen) Out += "</li>\r\n";
    Out += open.Ordered ? "</ol>\r\n" : "</ul>\r\n";
    OpenLists.pop_back();
  }
}

void THtmlWriter::OpenList(const TAutoList& list, int32_t level, int32_t start) {
  const bool ordered = !list.IsLevelBullet(level);
  const char* type = ListStyleType(list, level);
  Out += ordered ? "<ol" : "<ul";
  // A numbered list that begins at 1 needs no start attribute. The same number is stored as Next,
  // so the first item gets no value attribute either.
  if (ordered && start != 1) Out += " start=\"" + std::to_string(start) + "\"";
  if (*type) Out += std::string(" style=\"list-style-type:") + type + "\"";
  Out += ">\r\n";
  OpenLists.push_back({&list, level, ordered, false, start});
}

// Ends the lists the paragraph does not continue and, for a list item, opens the lists down to
// its level and starts its item. Levels without items of their own between an item and the list
// around it get an item that holds only the deeper list.
void THtmlWriter::PlaceInLists() {
  TPar& par = *Doc.Par(ParIndex);
  ListItem = false;
  // A paragraph whose beginning is cut off by the selection does not show its label, so it is not
  // an item.
  const TAutoList* list = par.IsNumbered() && From == 0 ? ListOfFormat(par.Format) : nullptr;
  const int32_t level = list ? ListLevelOfFormat(*list, par.Format) : 0;
  // A border group's division may hold several paragraphs: its items keep their labels as text.
  const int32_t borders = par.Format.Get(TParFormat::Borders);
  if (!list || !*ListStyleType(*list, level) || (borders > 0 && borders != kUndef)) {
    CloseLists(0);
    return;
  }
  const bool ordered = !list->IsLevelBullet(level);
  // Deeper lists are dropped until one is shallower than the item or is its own list. With levels
  // 0, 1 and 2 open and an item on level 1 of the same list, keep ends at 2. With another list on
  // level 1 it ends at 1, and a new list opens inside the item of level 0.
  size_t keep = OpenLists.size();
  while (keep > 0) {
    const TOpenList& open = OpenLists[keep - 1];
    if (open.Level < level || (open.Level == level && open.List == list && open.Ordered == ordered)) break;
    --keep;
  }
  CloseLists(keep);
  if (OpenLists.empty() || OpenLists.back().Level < level) {
    // An item on level 2 with nothing open first gets lists for levels 0 and 1, each with one item
    // around the next list, since a list may stand only inside an item.
    for (int32_t between = OpenLists.empty() ? 0 : OpenLists.back().Level + 1; between < level; ++between) {
      OpenList(*list, between, 1);
      Out += "<li>\r\n";
      OpenLists.back().ItemOpen = true;
    }
    OpenList(*list, level, par.ListNumber);
  }
  // Taken after the last OpenList, because adding to the vector can move its entries.
  TOpenList& open = OpenLists.back();
  // The item before on this level is still open, as it may have held deeper lists, and ends only
  // now.
  if (open.ItemOpen) Out += "</li>\r\n";
  // The value is written only where the browser would count differently. After item 3, Next is 4:
  // a paragraph numbered 4 gets a plain item and one numbered 7 gets value="7".
  Out += open.Ordered && par.ListNumber != open.Next ? "<li value=\"" + std::to_string(par.ListNumber) + "\">" : "<li>";
  open.ItemOpen = true;
  open.Next = par.ListNumber + 1;
  ListItem = true;
}

void THtmlWriter::WriteParagraph() {
  const int32_t index = ParIndex;
  TPar& par = *Doc.Par(index);
  // State left over from the paragraph before must not leak into this one, as the elements it
  // stands for ended with that paragraph.
  TocSeen = false;
  Suppress = false;
  OpenLink = nullptr;
  OpenSymbol = nullptr;
  InDropCap = false;
  par.NormalizeCodes();
  // Both colours depend on this paragraph's background, so they are worked out again for each
  // paragraph and later compared with the resolved colours of its runs.
  AutoColor = ResolveAutoTextColor(kAuto, index);
  LinkColor = ResolveAutoTextColor(static_cast<int32_t>(EditOptions.HLinkColor), index);

  // Border group.
  const int32_t bordersIndex = par.Format.Get(TParFormat::Borders);
  bool groupLast = false;
  if (bordersIndex > 0 && bordersIndex != kUndef) {
    int32_t gFirst = index, gLast = index;
    Doc.GetBorderGroupRange(index, gFirst, gLast);
    const TBorders b = GetBorders(bordersIndex);
    // The group's first paragraph opens a division with the frame, and the last one closes it. In
    // between, an empty division draws the line between two paragraphs if that side has a style;
    // 255 stands for none.
    if (gFirst == index) {
      Out += "<div style=\"" +
             BordersToCss(b.Sides[bsLeft], b.Sides[bsRight], b.Sides[bsTop], b.Sides[bsBottom]) +
             PaddingToCss(b.Sides[bsLeft].Spacing, b.Sides[bsRight].Spacing, b.Sides[bsTop].Spacing,
                          b.Sides[bsBottom].Spacing) +
             "\">\r\n";
    } else if (b.Sides[bsBetween].Style != 255) {
      Out += "<div style=\"" + BorderSideToCss(b.Sides[bsBetween], "-top") +
             "padding-bottom:" + TwipsToCssPoints(b.Sides[bsBetween].Spacing) + "\"></div>\r\n";
    }
    groupLast = gLast == index;
  }
  const int32_t shading = par.Format.Get(TParFormat::Shading);
  const bool shaded = shading != kUndef && shading != kAuto;
  // Opened inside the border division and therefore closed before it at the end.
  if (shaded) Out += "<div style=\"background:" + ColorToHtml(static_cast<uint32_t>(shading)) + "\">\r\n";

  TParFormat local = par.Format;
  SpacingOf(index, local);

  // A horizontal rule at the paragraph's first position replaces the whole paragraph; other text
  // in it is not written.
  const TShape* rule = Doc.GetInlineObjectAt(index, 0);
  if (rule && rule->IsHorizontalRule()) {
    const TShapeProps& p = rule->Props;
    std::string width = "100%";
    const int32_t pct = p.GetProp(spPctHR), twips = p.GetProp(spWidthHR);
    // The relative width is in tenths of a percent and wins over the fixed one: 505 gives 50%.
    // Outside 10 to 1000 the width in twips is used, and without that the rule stays at 100%.
    if (pct >= 10 && pct <= 1000) width = std::to_string(pct / 10) + "%";
    else if (twips > 0 && twips != kShapeNone) width = TwipsToCssPoints(twips);
    int32_t height = p.GetProp(spHeightHR);
    // A height outside 2 to 31680 twips becomes 30 twips, which is 1.5 points.
    if (height < 2 || height > 31680) height = 30;
    const int32_t align = p.GetProp(spAlignHR);
    std::string margin;
    // Alignment 1 leaves the margins alone. Alignment 2 sets the right margin to 0 and the others
    // set the left one, which pushes the rule to that side.
    if (align != 1) margin = std::string(";margin-") + (align == 2 ? "right" : "left") + ":0";
    const int32_t sb = local.Get(TParFormat::SpaceBefore), sa = local.Get(TParFormat::SpaceAfter);
    Out += "<hr style=\"width:" + width + ";height:" + TwipsToCssPoints(height) +
           ";background:" + ColorToHtml(static_cast<uint32_t>(p.GetProp(spFillColor))) + ";border:0" + margin +
           ";margin-top:" + TwipsToCssPoints(sb == kUndef ? 0 : std::max(sb, 0)) +
           ";margin-bottom:" + TwipsToCssPoints(sa == kUndef ? 0 : std::max(sa, 0)) + "\">\r\n";
  } else {
    TParFormat diff = local;
    // What the p rule already says is removed, so most ordinary paragraphs come out as a bare <p>.
    ClearEqualParAttrs(diff, PagePar);
    if (ListItem) {
      // The list places its items; the level's indents would indent them twice.
      diff.Set(TParFormat::LeftIndent, kUndef);
      diff.Set(TParFormat::FirstIndent, kUndef);
    }
    const std::string css = ParFormatToCss(diff);
    Out += css.empty() ? "<p>" : "<p style=\"" + css + "\">";

    {
      TFlagScope raw(Doc, dsRawCharFormat);
      Doc.GetCharFormat(index, 0, Current);
    }
    // Kept with its colour unresolved, because the label's codes overwrite Current and the
    // paragraph's text must begin in its own format again.
    const TCharFormat start = Current;
    Current.Color = ResolveAutoTextColor(Current.Color, index);
    AfterBreak = true;
    // The list number, as text in its own format.
    if (par.Label && From == 0 && !ListItem) {
      // The label's codes are its differences from the built-in default.
      Current = DefaultCharFormat;
      Current.Color = ResolveAutoTextColor(Current.Color, index);
      WalkText(*par.Label, true);
      // The label's run has to leave Pending before Current goes back, or it would be written in
      // the paragraph's format.
      FlushRun();
      Current = start;
      Current.Color = ResolveAutoTextColor(Current.Color, index);
      AfterBreak = false;
    }
    if (TField* cap = Doc.GetParDropCap(index); cap && cap->DropCap)
      Out += "<span style=\"float:left;margin-right:" + TwipsToCssPoints(cap->DropCap->Distance) + "\">";
    // The drop cap's span, if one was opened above, is closed by WalkText at the end of the drop
    // cap field.
    WalkText(par, false);
    FlushRun();
    // A link whose field runs on into a later paragraph ends here, because an <a> element must not
    // cross the </p>.
    if (OpenLink) Out += "</a>";
    OpenLink = nullptr;

    // An empty paragraph keeps its height.
    if (par.Length <= 1 && !par.Label && From == 0) {
      TCharFormat mark;
      {
        TFlagScope raw(Doc, dsRawCharFormat);
        // A position past the end gives the format of the paragraph mark, whose size sets the
        // height of the empty line.
        Doc.GetCharFormat(index, 0x7FFFFFFF, mark);
      }
      mark.Color = ResolveAutoTextColor(mark.Color, index);
      ClearEqualCharAttrs(mark, PageChar);
      // Only the size and shape matter for a blank; an underline would draw a visible stroke under
      // it.
      mark.Color = kUndef;
      mark.Underline = kUndef;
      const THtmlRunTags tags = CharFormatToRunTags(mark, PageChar, AutoColor);
      Out += tags.Open + "&nbsp;" + tags.Close;
    }
    Out += "</p>\r\n";
  }
  if (shaded) Out += "</div>\r\n";
  if (groupLast) Out += "</div>\r\n";
}

void THtmlWriter::AppendText(WideStringView text) {
  if (Suppress || text.empty()) return;
  // Browsers drop spaces at the start of a line. Two spaces and "a" become two &nbsp; and "a". If
  // the text is all spaces, nothing is left to write after that.
  if (AfterBreak) {
    size_t n = 0;
    while (n < text.size() && text[n] == u' ') {
      Pending += "&nbsp;";
      ++n;
    }
    text.remove_prefix(n);
    AfterBreak = false;
    if (text.empty()) return;
  }
  TRegFont* font = FontOfHandle(Current.Font);
  // Without an export there is nowhere to put the picture files, so the characters are written as
  // text.
  if (font && font->IsSymbol() && Export) {
    // A symbol font's code points mean nothing outside it: each character becomes a picture.
    for (char16_t c : text) WriteSymbolGlyph(c, *font);
    return;
  }
  WideString symbolFont;
  // Inside a symbol field the font comes from the field's code and not from Current.
  if (OpenSymbol) ParseSymbolField(OpenSymbol->Code, symbolFont);
  if (!symbolFont.empty())
    Pending += "<span style=\"font-family:" + CssFontName(symbolFont) + "\">" + HtmlEscapeText(text) + "</span>";
  else
    Pending += HtmlEscapeText(text);
}

void THtmlWriter::FlushRun() {
  if (Pending.empty()) return;
  // Works on a copy, since Current must keep its full format for the text that follows.
  TCharFormat f = Current;
  ClearEqualCharAttrs(f, PageChar);
  if (OpenLink) {
    // The <a> element already shows the link's colour and underline. Repeating them on the run
    // would only add tags.
    if (f.Color == LinkColor) f.Color = kUndef;
    if (f.Underline == EditOptions.HLinkULine) f.Underline = kUndef;
  }
  // The floated span positions a drop cap, so the raising that the document uses for it is left
  // out.
  if (InDropCap) f.Raise = kUndef;
  const THtmlRunTags tags = CharFormatToRunTags(f, PageChar, AutoColor);
  Out += tags.Open;
  Out += Pending;
  Out += tags.Close;
  Pending.clear();
}

void THtmlWriter::WalkText(const TPar& par, bool label) {
  const TMemory& t = par.Text;
  // A label belongs to no position in the paragraph and is written in full.
  const int32_t from = label ? 0 : From, to = label ? 0x7FFFFFFF : To;
  // Counts characters and objects but not format or field codes, which matches the offsets of the
  // saved range and of the laid-out lines. Format and field codes ahead of From still take effect,
  // so a cut paragraph begins in the right format.
  int32_t pos = 0;
  WideString run;
  auto text = [&] {
    AppendText(run);
    run.clear();
  };
  for (int32_t b = 0; b < t.Size;) {
    if (!IsInlineCodeAt(t, b)) {
      const char16_t c = static_cast<char16_t>(GetLE16(t.Data + b));
      b += 2;
      const bool inside = pos >= from && pos < to;
      ++pos;
      if (!inside || c == kParBreakMark || c == kParFormatMark || c == u'\r') continue;
      run += c;
      continue;
    }
    // Characters read so far belong before this code and go to Pending first.
    text();
    const uint8_t kind = InlineCodeKind(t, b);
    const int32_t value = InlineCodeValue(t, b);
    b += kInlineCodeSize;
    if (IsFormatCodeKind(kind)) {
      // The run ends in the old format before Current takes the new value.
      FlushRun();
      Current.Set(kind, kind == caColor ? ResolveAutoTextColor(value, ParIndex) : value);
      continue;
    }
    if (IsObjectCodeKind(kind)) {
      const bool inside = pos >= from && pos < to;
      ++pos;
      if (!inside) continue;
    }
    switch (kind) {
      case icSpecialChar: {
        const int32_t v = value & 0xFF;
        switch (v) {
          case scColumnBreak:
          case scLineBreak:
          case scPageBreak: {
            Pending += "<br>";
            bool nextBreak = false;
            // Two breaks in a row would leave a line with nothing in it, so a &nbsp; is put
            // between them to give it height.
            if (b < t.Size && IsInlineCodeAt(t, b) && InlineCodeKind(t, b) == icSpecialChar) {
              const int32_t n = InlineCodeValue(t, b) & 0xFF;
              nextBreak = n == scColumnBreak || n == scLineBreak || n == scPageBreak;
            }
            if (nextBreak) Pending += "&nbsp;";
            AfterBreak = true;
            break;
          }
          case scTab:
            // pos has already moved past the tab, hence the 1 taken off. In a label there is no
            // layout position, and -1 makes WriteTab use a single space.
            WriteTab(value, label ? -1 : pos - 1);
            break;
          case scNoBreakSpace:
            if (!Suppress) Pending += "&nbsp;";
            break;
          case scNoBreakHyphen:
            if (!Suppress) Pending += "\xE2\x80\x91";
            break;
          case scOptionalHyphen:
            if (!Suppress) Pending += "&shy;";
            break;
          default:
            if (IsBreakChar(v)) AfterBreak = true;
            break;
        }
        break;
      }
      case icShape:
        WritePicture(HandleTo<TShape>(static_cast<THandle32>(value)));
        break;
      case icSectionBreak:
      case icCellEnd:
      case icRowEnd:
        AfterBreak = true;
        break;
      case icFieldStart:
      case icFieldEnd: {
        FlushRun();
        TField* f = HandleTo<TField>(static_cast<THandle32>(value));
        // The format codes right after a field code are the format of what follows.
        while (b < t.Size && IsInlineCodeAt(t, b) && IsFormatCodeKind(InlineCodeKind(t, b))) {
          // These are applied before FieldStart runs, because StartLink compares Current with the
          // link's look to decide on a style.
          const uint8_t k = InlineCodeKind(t, b);
          const int32_t v = InlineCodeValue(t, b);
          Current.Set(k, k == caColor ? ResolveAutoTextColor(v, ParIndex) : v);
          b += kInlineCodeSize;
        }
        // Fields inside a label, and handles that lead to no field, change only the format.
        if (!f || label) break;
        if (f->Kind == fkDropCap) {
          if (kind == icFieldStart) {
            // The span was opened by WriteParagraph before the text, so the start needs only the
            // flag.
            InDropCap = true;
          } else {
            FlushRun();
            if (InDropCap) Out += "</span>";
            InDropCap = false;
          }
          break;
        }
        if (kind == icFieldStart)
          FieldStart(f, t, b);
        else
          FieldEnd(f);
        break;
      }
      default:
        break;
    }
  }
  text();
}

// HTML text has no tab stops, so a tab is written as a row of fill characters about as wide as the
// laid-out tab.
void THtmlWriter::WriteTab(int32_t value, int32_t pos) {
  if (Suppress) return;
  static const char* const kLeaders[5] = {"&nbsp;", ".", "-", "_", "."};
  static const char16_t kLeaderChars[5] = {u' ', u'.', u'-', u'_', u'.'};
  // The leader is held in bits 12 to 15 of the code's value. Numbers from 5 up are drawn as
  // blanks.
  const int32_t leader = (value >> 12) & 0xF;
  const int32_t li = leader >= 0 && leader < 5 ? leader : 0;
  // The tab's laid-out width (layout units: sixteenths of a pixel at 100 %).
  int32_t width = -1;
  if (pos >= 0) {
    const TPar& par = *Doc.Par(ParIndex);
    for (int32_t i = 0; i < par.LineCount() && width < 0; ++i) {
      const TLine* line = par.GetLine(i);
      // Only the line that holds the position knows the width: the distance from the tab's left
      // edge to that of the next character.
      if (line && line->Positions && pos >= line->PosStart && pos < line->PosStart + line->PosCount)
        width = line->X(pos - line->PosStart + 1) - line->X(pos - line->PosStart);
    }
  }
  // No line with positions was found, so one blank stands in.
  if (width < 0) {
    Pending += "&nbsp;";
    return;
  }
  // One fill character in the current font at the current size, in the same units.
  const int32_t size = Current.Size > 0 && Current.Size != kUndef ? Current.Size : 24;
  // The leader takes the low 8 bits, the size the next 16 and the font handle the bits from 24 up,
  // so the parts do not overlap.
  const uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(Current.Font)) << 24) |
                       (static_cast<uint64_t>(size & 0xFFFF) << 8) | static_cast<uint64_t>(li);
  auto it = FillWidths.find(key);
  if (it == FillWidths.end()) {
    TBitmap bitmap(1, 1);
    TCanvas& canvas = bitmap.Canvas();
    if (TRegFont* font = FontOfHandle(Current.Font)) canvas.Font.FaceName = font->FaceName;
    // The size is in half points, so at 96 pixels to the inch 24 gives 2376 / 144 = 16 pixels. The
    // minus sign asks for the height of the characters and not of the line.
    canvas.Font.Height = -(size * 96 + 72) / 144;
    const int32_t w = canvas.TextExtent(WideString(1, kLeaderChars[li])).x * 16;
    // At least one pixel, or 16 units, so the division below cannot be by zero.
    it = FillWidths.emplace(key, std::max(w, 16)).first;
  }
  // A tab of 960 units with a fill character of 64 gets 15 of them. The result is held between 1
  // and 200.
  const int32_t count = std::clamp(width / it->second, 1, 200);
  for (int32_t i = 0; i < count; ++i) Pending += kLeaders[li];
}

// ---------------------------------------------------------------------------------------------
// Fields

void THtmlWriter::StartLink(TField* f) {
  // Works out the target by field type, then writes the opening tag straight to Out. The text
  // before the link must have been flushed, which WalkText does ahead of each field code.
  WideString target, tooltip;
  bool autoNote = false;
  const TField* noteMark = nullptr;
  if (f->Type == ftHyperlink) {
    WideString address, location;
    ParseHyperlinkField(f->Code, address, location, &tooltip);
    if (address.size() >= 4 && (address.compare(0, 4, u"www.") == 0 || address.compare(0, 4, u"WWW.") == 0))
      address = u"http://" + address;
    AppendBookmarkToAddress(address, location);
    target = address;
  } else if (f->Type == ftPageRef) {
    bool h = false, pos = false;
    WideString bookmark;
    ParsePageRefField(f->Code, &h, &pos, bookmark);
    if (!bookmark.empty()) target = u"#" + bookmark;
  } else {
    // A note reference leads to the text of the note, so the anchor is that of the field linked to
    // the mark.
    noteMark = f->FindNoteRefTarget(Doc);
    if (noteMark && noteMark->LinkedField) {
      target = u"#_" + Utf8ToWide(std::to_string(AnchorOf(noteMark->LinkedField)));
      autoNote = (noteMark->Flags & ffAutoNumbered) != 0;
    }
  }
  // Leaves OpenLink unset: the field's text is then written without a link, and FieldEnd finds
  // nothing to close.
  if (target.empty() || !IsSafeLinkTarget(target)) return;
  OpenLink = f;
  // Current is changed below only to pick the tag's style and is put back at the end. Entries of a
  // table of contents count as having the link look, so their own colour and underline add no
  // style.
  const TCharFormat saved = Current;
  if (TocSeen) {
    Current.Color = LinkColor;
    Current.Underline = EditOptions.HLinkULine;
  }
  // A bare link text gets its scheme; a file path is written relative to the page.
  if (target[0] != u'#') {
    const bool hasScheme = !IsSafeLinkTarget(u"zz-none:" + target) || target.find(u"://") != WideString::npos ||
                           target.compare(0, 7, u"mailto:") == 0;
    if (!hasScheme && IsLinkText(target) && target.find(u"://") == WideString::npos && target.find(u'@') == WideString::npos)
      target = u"http://" + target;
    else if (!hasScheme && Export && !Export->PageFolder.empty() &&
             target.compare(0, Export->PageFolder.size(), Export->PageFolder) == 0)
      target = target.substr(Export->PageFolder.size());
  }
  Out += "<a href=\"" + HtmlUrlFromPath(target) + "\"";
  if (!tooltip.empty()) Out += " title=\"" + HtmlEscapeAttribute(tooltip) + "\"";
  const int32_t uline = EditOptions.HLinkULine;
  const bool strike = (Current.Strike > 0 && Current.Strike != kUndef) ||
                      (Current.DoubleStrike > 0 && Current.DoubleStrike != kUndef);
  const bool colourSame = Current.Color == LinkColor;
  const bool decoSame = Current.Underline == uline && !strike;
  // A link in the standard look needs no style. Otherwise only the property that differs is
  // written.
  if (!colourSame || !decoSame) {
    Out += " style=\"";
    if (!colourSame) Out += "color:" + ColorToHtml(static_cast<uint32_t>(Current.Color)) + ";";
    if (!decoSame) {
      const int32_t u = Current.Underline == kUndef ? 0 : Current.Underline;
      // Without underline or strike the value must be "none", because browsers underline links by
      // themselves. Underline style 1 with a strike gives both words.
      const char* deco = u == 0 && !strike ? "none" : u == 0 ? "line-through" : u == 1 && !strike ? "underline" : "underline line-through";
      Out += std::string("text-decoration:") + deco;
    }
    Out += "\"";
  }
  Out += ">";
  // The number is computed afresh, and the text stored in the field is dropped until FieldEnd
  // clears Suppress.
  if (f->Type == ftNoteRef && autoNote && noteMark) {
    Pending += HtmlEscapeText(NoteNumberText(noteMark));
    Suppress = true;
  }
  Current = saved;
}

void THtmlWriter::FieldStart(TField* f, const TMemory& t, int32_t& b) {
  (void)t;
  (void)b;
  switch (f->Kind) {
    case fkField:
      if (f->Type == ftSymbol) {
        OpenSymbol = f;
      } else if (f->Type == ftTableOfContents) {
        TocSeen = true;
      } else if (!OpenLink && (f->Type == ftHyperlink ||
                               ((f->Type == ftPageRef || f->Type == ftNoteRef) &&
                                (f->Code.find(u"\\h") != WideString::npos || f->Code.find(u"\\H") != WideString::npos)))) {
        // Reached only when no link is open. Page and note references count as links only if their
        // code has the \h switch.
        StartLink(f);
      }
      break;
    case fkBookmark:
      if (!(f->Flags & ffHiddenBookmark)) {
        const std::string id = HtmlEscapeAttribute(f->Code);
        // Inside an open link the anchor has to be a span, because an <a> element may not hold
        // another.
        Out += OpenLink ? "<span id=\"" + id + "\"></span>" : "<a id=\"" + id + "\"></a>";
      }
      break;
    case fkNoteBody: {
      const std::string id = std::to_string(AnchorOf(f));
      Out += OpenLink ? "<span id=\"_" + id + "\"></span>" : "<a id=\"_" + id + "\"></a>";
      break;
    }
    case fkNoteMark: {
      const std::string id = std::to_string(AnchorOf(f));
      if (OpenLink) {
        Out += "<span id=\"_" + id + "\"></span>";
      } else {
        // Mark and note text point at each other. With the mark at index 4 and the note at 5, the
        // mark has the id "_4" and links to "#_5", and the number in the note links back to "#_4".
        Out += "<a id=\"_" + id + "\"></a><a href=\"#_" + std::to_string(AnchorOf(f->LinkedField)) + "\">";
        OpenLink = f;
      }
      if (f->Flags & ffAutoNumbered) {
        Pending += HtmlEscapeText(NoteNumberText(f));
        AfterBreak = false;
        // The number has to be in Out before the closing tag is. A mark that is not numbered
        // automatically keeps its link open, and its own text is written up to FieldEnd.
        FlushRun();
        if (OpenLink == f) {
          Out += "</a>";
          OpenLink = nullptr;
        }
        Suppress = true;  // the mark's own number text
      }
      break;
    }
    case fkNoteNumberMark: {
      // In the main text there is no surrounding note to link back to.
      if (Doc.GetStoryOfPar(ParIndex) == 0) break;
      // The note whose text holds this paragraph.
      const TField* mark = nullptr;
      if (Doc.Fields)
        for (int32_t i = 0; i < Doc.Fields->Count; ++i) {
          const TField* body = reinterpret_cast<const TField*>(Doc.Fields->Items[i]);
          // Several paragraphs can belong to one note, so the note is found by whether its range
          // covers ParIndex.
          if (body->Kind == fkNoteBody && body->Range.Start.Pos.Par <= ParIndex && body->Range.End.Pos.Par >= ParIndex) {
            mark = body->LinkedField;
            break;
          }
        }
      // Without a mark, or inside another link, the number's stored text is written as it stands.
      if (!mark || OpenLink) break;
      Out += "<a href=\"#_" + std::to_string(AnchorOf(mark)) + "\">";
      OpenLink = f;
      if (mark->Flags & ffAutoNumbered) {
        Pending += HtmlEscapeText(NoteNumberText(mark));
        AfterBreak = false;
        FlushRun();
        Out += "</a>";
        OpenLink = nullptr;
        Suppress = true;
      }
      break;
    }
    case fkAnchoredObject:
      if (f->Object) WritePicture(f->Object);
      break;
    default:
      break;
  }
}

void THtmlWriter::FieldEnd(TField* f) {
  switch (f->Kind) {
    case fkNoteMark:
    case fkNoteNumberMark:
      if (Suppress) Suppress = false;
      // Only the field that opened the link may close it; one nested inside leaves it alone. The
      // flush puts the link's last text inside the element.
      if (OpenLink == f) {
        FlushRun();
        Out += "</a>";
        OpenLink = nullptr;
      }
      break;
    case fkField:
      if (f->Type == ftSymbol && OpenSymbol == f) OpenSymbol = nullptr;
      if (OpenLink == f) {
        FlushRun();
        Out += "</a>";
        OpenLink = nullptr;
        // A note reference may have hidden its stored text, and what follows the field has to show
        // again.
        Suppress = false;
      }
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------------------------
// Pictures

// The bytes of a shape's picture in the kind its name's extension says (a metafile or another kind
// rendered to PNG when the name is a PNG's); empty when it cannot be had.
std::string ShapePictureBytes(const TShape& shape, const WideString& name) {
  // The caller must have checked that the shape has a picture.
  TDocGraphic& g = *shape.Picture;
  const bool png = name.size() >= 4 && name.compare(name.size() - 4, 4, u".png") == 0;
  try {
    // The stored bytes are used as they are unless the name says PNG and the picture is of another
    // kind.
    if (!png || g.Kind == pkPNG) return g.ReadData();
    std::unique_ptr<TBitmap> bmp = g.RenderBitmap();
    if (!bmp || bmp->GetEmpty()) return {};
    TPNGImage image;
    image.AssignBitmap(*bmp);
    TMemoryStream out;
    image.SaveToStream(out);
    return std::string(reinterpret_cast<const char*>(out.Memory()), static_cast<size_t>(out.GetSize()));
  } catch (const EAbort&) {
    // A cancel has to reach the save. Other failures give empty bytes, and the picture is left out
    // of the page.
    throw;
  } catch (const std::exception&) {
    return {};
  }
}

// Needs Export, and index must be a valid place in ExportPictureNames. True means that the file
// exists and may be named in a tag.
bool THtmlWriter::WritePictureFile(int32_t index, const std::string& bytes) {
  TWebPageExport& e = *Export;
  if (bytes.empty()) return false;
  // Symbol pictures add names while the page is written, so the list of flags grows to match.
  if (e.Written.size() < e.ExportPictureNames.size()) e.Written.resize(e.ExportPictureNames.size(), 0);
  // A picture used in several places is written once, and later calls only confirm it.
  if (e.Written[static_cast<size_t>(index)]) return true;
  const WideString folder = e.PageFolder + e.ExportPictureFolder;
  const WideString path = folder + e.ExportPictureNames[static_cast<size_t>(index)];
  if (Clipboard) {
    // A copy leaves out a picture it cannot write, without asking.
    if (!e.ExportPictureFolder.empty() && !ForceDirectories(folder)) return false;
    try {
      // Commit is reached only after all bytes have been written.
      TAtomicFileStream file(WideToUtf8(path));
      if (!file.WriteAll(bytes.data(), bytes.size())) return false;
      file.Commit();
    } catch (const std::exception&) {
      return false;
    }
  } else {
    // A folder or file that cannot be written asks Retry or Cancel; Cancel ends the save and
    // keeps the old page.
    while (!e.ExportPictureFolder.empty() && !ForceDirectories(folder))
      if (ShowFileError(folder, 2) != mrRetry) throw EAbort();
    if (!WriteFileOrAsk(path, bytes)) throw EAbort();
  }
  e.Written[static_cast<size_t>(index)] = 1;
  return true;
}

void THtmlWriter::WritePicture(const TShape* shape) {
  if (!Export || !shape || !shape->Picture) return;
  auto it = Export->PictureIndex.find(shape);
  // Shapes without a name in the export are skipped without a trace in the page.
  if (it == Export->PictureIndex.end()) return;
  const WideString& name = Export->ExportPictureNames[static_cast<size_t>(it->second)];
  // The file comes before the tag, so a picture that could not be written leaves no broken image.
  if (!WritePictureFile(it->second, ShapePictureBytes(*shape, name))) return;
  FlushRun();
  const TShapeProps& p = shape->Props;
  const WideString relative = Export->ExportPictureFolder + name;
  // Pasted text has no page to be relative to, so the clipboard gets the full path.
  const WideString source = Clipboard ? u"file://" + Export->PageFolder + relative : relative;
  Out += "<img alt=\"" + HtmlEscapeAttribute(p.Description) + "\" src=\"" + HtmlUrlFromPath(source) + "\"";
  int32_t width = 0, height = 0;
  // A picture in the line of text needs only its size. The others also get a style that places
  // them.
  if (p.WrapType == 0) {
    width = shape->ScaledWidth();
    height = shape->ScaledHeight();
  } else {
    auto dist = [&](int32_t id) {
      const int32_t v = p.GetProp(id);
      // The distances are divided by 635 to give twips: 114300 gives 180 twips, or 9 points.
      // Missing or negative ones count as 0.
      return v == kShapeNone || v <= 0 ? std::string("0") : TwipsToCssPoints(v / 635);
    };
    const int32_t align = p.GetProp(spPosH);
    std::string left, right;
    // This wrap type keeps text off both sides. Automatic margins centre the block, alignment 1
    // fixes its left side and alignment 3 its right. Other wrap types float, to the right for
    // alignment 3 and to the left otherwise.
    if (p.WrapType == 1) {
      Out += " style=\"display:block";
      left = align == 1 ? "0" : "auto";
      right = align == 3 ? "0" : "auto";
    } else {
      const bool toRight = align == 3;
      Out += std::string(" style=\"float:") + (toRight ? "right" : "left");
      left = toRight ? dist(spWrapDistLeft) : "0";
      right = toRight ? "0" : dist(spWrapDistRight);
    }
    // CSS takes the margins in the order top, right, bottom, left.
    Out += ";margin:" + dist(spWrapDistTop) + " " + right + " " + dist(spWrapDistBottom) + " " + left + "\"";
    if (p.HasRect() && p.Rect.right > p.Rect.left) {
      width = p.Rect.right - p.Rect.left;
      height = p.Rect.bottom - p.Rect.top;
    } else {
      width = shape->ScaledWidth();
      height = shape->ScaledHeight();
    }
  }
  // 1440 twips are 96 pixels, and half the divisor is added to round. The product is made in 64
  // bits so that large sizes do not overflow.
  auto px = [](int32_t twips) { return static_cast<int32_t>((static_cast<int64_t>(twips) * 96 + 720) / 1440); };
  Out += " width=\"" + std::to_string(px(width)) + "\" height=\"" + std::to_string(px(height)) + "\">";
}

void THtmlWriter::WriteSymbolGlyph(char16_t c, TRegFont& font) {
  TCharFormat f;
  // Only the five attributes set below affect the picture. The rest stay cleared, so the
  // comparison finds a match even when, say, the underline differs.
  ClearCharFormat(f);
  f.Font = Current.Font;
  f.Size = Current.Size;
  f.Bold = Current.Bold;
  f.Italic = Current.Italic;
  f.Color = Current.Color;
  const TSymbolGlyph* glyph = nullptr;
  // Searched from the newest, since a symbol often comes again soon after its last use.
  for (auto it = Glyphs.rbegin(); it != Glyphs.rend() && !glyph; ++it)
    if (it->Char == c && SameCharFormat(it->Format, f)) glyph = &*it;
  if (!glyph) {
    // Drawn in its font and colour on white at the size the screen shows it.
    const int32_t points = std::max(f.Size > 0 && f.Size != kUndef ? f.Size / 2 : 12, 1);
    TBitmap bitmap(1, 1);
    TCanvas& canvas = bitmap.Canvas();
    canvas.Font.FaceName = font.FaceName;
    canvas.Font.Height = -(points * 96 + 36) / 72;
    canvas.Font.Weight = f.Bold > 0 && f.Bold != kUndef ? 700 : 400;
    canvas.Font.Italic = f.Italic > 0 && f.Italic != kUndef;
    const WideString one(1, c);
    const TPoint size = canvas.TextExtent(one);
    // The bitmap starts at one pixel only to measure the character, then takes its size, with at
    // least one pixel each way.
    bitmap.SetSize(std::max(size.x, 1), std::max(size.y, 1));
    TCanvas& drawn = bitmap.Canvas();
    drawn.Font = canvas.Font;
    drawn.FillRectColor(TRect{0, 0, bitmap.Width(), bitmap.Height()}, clWhite);
    drawn.BkMode = bkTransparent;
    // A colour that is unset or automatic is drawn black, as is one equal to the paragraph's
    // resolved automatic colour.
    drawn.FontColor = f.Color != kUndef && f.Color != kAuto && f.Color != AutoColor ? static_cast<TColor>(f.Color) : clBlack;
    drawn.TextOut(0, 0, one);
    ReduceBitmapToPalette(bitmap);
    TPNGImage image;
    image.AssignBitmap(bitmap);
    TMemoryStream out;
    image.SaveToStream(out);
    const std::string bytes(reinterpret_cast<const char*>(out.Memory()), static_cast<size_t>(out.GetSize()));
    const WideString png = u"glyph.png";
    const WideString name = NameExportPicture(nullptr, &png);
    // WritePictureFile finds the name by its index, so it has to be in the list before the call.
    Export->ExportPictureNames.push_back(name);
    // The character is left out if its file cannot be written, and it is not remembered as a
    // glyph.
    if (!WritePictureFile(static_cast<int32_t>(Export->ExportPictureNames.size()) - 1, bytes)) return;
    Glyphs.push_back({c, f, name});
    // This pointer holds only until the next glyph is added, which can move the vector's entries.
    glyph = &Glyphs.back();
  }
  // Text ahead of the symbol may still be in Pending and must come before the image.
  FlushRun();
  const WideString relative = Export->ExportPictureFolder + glyph->Name;
  const WideString source = Clipboard ? u"file://" + Export->PageFolder + relative : relative;
  Out += "<img alt=\"\" src=\"" + HtmlUrlFromPath(source) + "\">";
}

// ---------------------------------------------------------------------------------------------
// Tables

std::string THtmlWriter::CellWidthCss(int32_t width, int32_t tableWidth, bool percent) {
  if (percent && tableWidth > 0) {
    char buf[32];
    const double v = width * 100.0 / tableWidth;
    // Always two decimals and a point, whatever the system's locale. Zeros at the end and a bare
    // point are then cut: 2500 of 10000 gives 25.00 and becomes 25, and a third stays 33.33.
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
    std::string s(buf, r.ptr);
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return "width:" + s + "%;";
  }
  return "width:" + TwipsToCssPoints(width) + ";";
}

// Rows are written from column edges, not cell counts, because rows of one table can have
// differently placed cells. On return ParIndex is past the table.
void THtmlWriter::WriteTable(int32_t last) {
  TTextRange range;
  std::vector<TTableRow*> rows;
  Doc.GetTableRows(ParIndex, range, &rows);
  const int32_t tableLast = std::min(range.End.Pos.Par, Doc.ParCount() - 1);
  if (rows.empty() || tableLast < ParIndex) {
    // Table paragraphs without a row record: written as paragraphs.
    WriteParagraphs(std::max(ParIndex, tableLast));
    return;
  }
  const std::vector<int32_t> edges = Doc.GetTableColumnEdges(ParIndex, &rows, false);
  const int32_t columns = std::max<int32_t>(static_cast<int32_t>(edges.size()) - 1, 0);
  const int32_t tableWidth = edges.empty() ? 0 : edges.back() - edges.front();
  // Finds the column whose edge lies within 4 twips of the given one, as edges of different rows
  // may be slightly off; -1 if there is none.
  auto column = [&](int32_t edge) {
    for (int32_t i = static_cast<int32_t>(edges.size()) - 1; i >= 0; --i)
      if (std::abs(edges[static_cast<size_t>(i)] - edge) < 4) return i;
    return -1;
  };
  const TRowFormat& first = rows[0]->Format;
  const bool percent = first.PreferredWidth > 0;

  // Vertical merges: the rows each first cell spans.
  std::vector<std::vector<int32_t>> spans(rows.size());
  bool spacers = false;
  // A merged cell reaches down as long as the next row has a continuation cell with the same right
  // edge. With two such rows below, the first cell gets a rowspan of 3.
  for (size_t r = 0; r < rows.size(); ++r) {
    const TRowFormat& f = rows[r]->Format;
    spans[r].assign(static_cast<size_t>(std::max(f.CellCount, 0)), 1);
    for (int32_t c = 0; c < f.CellCount; ++c) {
      if (!f.Cells[c].MergeFirst) continue;
      int32_t n = 1;
      for (size_t below = r + 1; below < rows.size(); ++below) {
        const TRowFormat& g = rows[below]->Format;
        bool found = false;
        for (int32_t k = 0; k < g.CellCount; ++k)
          if (std::abs(g.Cells[k].RightEdge - f.Cells[c].RightEdge) < 4 && g.Cells[k].IsContinuation()) found = true;
        if (!found) break;
        ++n;
      }
      spans[r][static_cast<size_t>(c)] = n;
      // A row with a set height and a cell spanning several rows gives the table an extra
      // zero-width cell per row, which holds that height.
      if (n > 1 && f.Height != 0) spacers = true;
    }
  }
  // Column widths are written once, in the first row that has a cell for every column; a row with
  // merged columns could not give them all.
  int32_t widthRow = -1;
  for (size_t r = 0; r < rows.size() && widthRow < 0; ++r)
    if (rows[r]->Format.CellCount == columns) widthRow = static_cast<int32_t>(r);

  Out += "<table style=\"border-spacing:0;border-collapse:collapse;";
  if (first.Alignment == 0 && !edges.empty() && edges.front() != 0)
    Out += "margin-left:" + TwipsToCssPoints(edges.front()) + ";";
  // The preferred width is in fiftieths of a percent, so 5000 gives 100%.
  Out += "width:" + (percent ? std::to_string(first.PreferredWidth / 50) + "%" : TwipsToCssPoints(tableWidth));
  if (first.Alignment == 1 || first.Alignment == 2)
    Out += std::string(";margin-left:auto;margin-right:") + (first.Alignment == 1 ? "auto" : "0");
  Out += "\">\r\n";

  // A saved range may start inside the table: from the row that holds its first paragraph, and
  // up to the range's last paragraph.
  size_t firstRow = 0;
  {
    TTextRange rowRange;
    Doc.GetRowRange(ParIndex, rowRange);
    const TTableRow* holder = Doc.GetTableRow(rowRange.End.Pos.Par);
    for (size_t r = 0; r < rows.size(); ++r)
      if (rows[r] == holder) firstRow = r;
    // Moves back to the start of the row, because the cells and the paragraphs below are stepped
    // through together.
    ParIndex = rowRange.Start.Pos.Par;
  }
  for (size_t r = firstRow; r < rows.size() && ParIndex <= last && ParIndex <= tableLast; ++r) {
    const TRowFormat& f = rows[r]->Format;
    Out += f.Height != 0 ? "<tr style=\"height:" + TwipsToCssPoints(std::abs(f.Height)) + "\">\r\n" : "<tr>\r\n";
    const int32_t leftColumn = column(f.LeftEdge);
    // The row begins to the right of the table's left edge, so a borderless empty cell fills the
    // columns before it.
    if (leftColumn > 0)
      Out += "<td colspan=\"" + std::to_string(leftColumn) + "\" style=\"" +
             CellWidthCss(f.LeftEdge - edges.front(), tableWidth, percent) + "border:none\"></td>\r\n";
    int32_t previousColumn = leftColumn;
    for (int32_t c = 0; c < f.CellCount && ParIndex <= tableLast && !Doc.IsRowEndPar(ParIndex); ++c) {
      const TTableCell& cell = f.Cells[c];
      const int32_t cellColumn = column(cell.RightEdge);
      // The columns between the cell's right edge and that of the cell before: from column 1 to
      // column 3 the cell gets a colspan of 2.
      const int32_t span = cellColumn - previousColumn;
      const int32_t cellLeft = c == 0 ? f.LeftEdge : f.Cells[c - 1].RightEdge;
      previousColumn = cellColumn;
      const int32_t cellLast = Doc.GetCellLastPar(ParIndex);
      // The rowspan of the cell above already covers this place, so no cell is written and its
      // paragraphs are passed over. previousColumn has moved on by now, which keeps the next
      // cell's colspan right.
      if (cell.IsContinuation()) {
        ParIndex = cellLast + 1;
        continue;
      }
      static const char* const kVAlign[3] = {"top", "middle", "bottom"};
      Out += std::string("<td valign=\"") + kVAlign[cell.VertAlign < 3 ? cell.VertAlign : 0] + "\"";
      if (cell.MergeFirst && spans[r][static_cast<size_t>(c)] > 1)
        Out += " rowspan=\"" + std::to_string(spans[r][static_cast<size_t>(c)]) + "\"";
      if (span > 1) Out += " colspan=\"" + std::to_string(span) + "\"";
      Out += " style=\"";
      if (static_cast<int32_t>(r) == widthRow) Out += CellWidthCss(cell.RightEdge - cellLeft, tableWidth, percent);
      // A cell without padding of its own takes the row's.
      auto pad = [](int32_t own, int32_t row) { return own == kNotPlaced || own == kUndef ? row : own; };
      Out += PaddingToCss(pad(cell.LeftPadding, f.LeftPadding), pad(cell.RightPadding, f.RightPadding),
                          pad(cell.TopPadding, f.TopPadding), pad(cell.BottomPadding, f.BottomPadding));
      if (cell.Shading != 0xFF000000u) Out += "background:" + ColorToHtml(cell.Shading) + ";";
      // The cell keeps its borders as left, top, right, bottom, while the call takes left, right,
      // top, bottom.
      Out += BordersToCss(cell.Borders[0], cell.Borders[2], cell.Borders[1], cell.Borders[3]);
      Out += "\">\r\n";
      // The range can end inside the cell. The rest of the cell is then not written, but its tag
      // is still closed.
      WriteParagraphs(std::min(cellLast, last));
      Out += "</td>\r\n";
    }
    const int32_t lastEdge = f.CellCount > 0 ? f.Cells[f.CellCount - 1].RightEdge : f.LeftEdge;
    const int32_t lastColumn = column(lastEdge);
    // A row that ends before the table's right edge is filled up in the same way as at its left.
    if (!edges.empty() && lastColumn >= 0 && lastColumn < columns)
      Out += "<td colspan=\"" + std::to_string(columns - lastColumn) + "\" style=\"" +
             CellWidthCss(edges.back() - lastEdge, tableWidth, percent) + "border:none\"></td>\r\n";
    if (spacers) Out += "<td style=\"width:0;height:" + TwipsToCssPoints(std::abs(f.Height)) + ";border:none\"></td>\r\n";
    Out += "</tr>\r\n";
    // Past the row-end paragraph.
    if (ParIndex <= tableLast && Doc.IsRowEndPar(ParIndex)) ++ParIndex;
    Flush();
  }
  // No row had a cell for every column, so a last row of zero height states the widths.
  if (widthRow < 0 && columns > 0) {
    Out += "<tr style=\"height:0;border:none\">\r\n";
    for (int32_t i = 0; i < columns; ++i)
      Out += "<td style=\"" +
             CellWidthCss(edges[static_cast<size_t>(i) + 1] - edges[static_cast<size_t>(i)], tableWidth, percent) +
             "border:none\"></td>\r\n";
    if (spacers) Out += "<td style=\"width:0;border:none\"></td>\r\n";
    Out += "</tr>\r\n";
  }
  Out += "</table>\r\n";
  // Sets the cursor behind the table even when the range ended within it, so that the caller's
  // loop goes on after the table.
  ParIndex = std::max(ParIndex, tableLast + 1);
}

}  // namespace

// Returns true whenever it returns; a failed or cancelled write leaves as an exception.
bool WriteHtml(TDocWriteContext& ctx) {
  THtmlWriter writer(ctx);
  writer.Write();
  return true;
}
