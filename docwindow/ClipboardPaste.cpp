// The paste road (TDoc::Paste): the source (the clipboard or a dropped data object, a history
// item, a file, RTF in memory, one character) is read into a hidden pasted document with the
// program's loaders, or made into an inline picture, and inserted at the caret or over the
// selection.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "docwindow/Clipboard.h"
#include "docwindow/PasteModes.h"
#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/FieldCodes.h"
#include "document/Fonts.h"
#include "document/Fragment.h"
#include "document/Objects.h"
#include "document/Operations.h"
#include "document/Par.h"
#include "document/Shapes.h"
#include "document/Words.h"
#include "files/Dispatcher.h"
#include "files/DocLoad.h"
#include "files/DocSave.h"
#include "files/ReadContext.h"
#include "formats/HtmlReader.h"
#include "foundation/ConfigMan.h"
#include "foundation/Containers.h"
#include "foundation/Dialogs.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "foundation/Paths.h"
#include "foundation/ShellHelpers.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

namespace {

constexpr int32_t kPasteAsEnvironment = 3380;
constexpr int32_t kPasteAsNewRows = 3381;
constexpr int32_t kPasteAsNewColumns = 3382;
constexpr int32_t kPasteCells = 3383;
constexpr int32_t kPasteAsCellContents = 3384;
constexpr int32_t kPasteBlock = 3399;

std::set<const TDoc*>& ScratchDocs() {
  static std::set<const TDoc*> docs;
  return docs;
}

// What reading the source gave.
struct TPasteReadResult {
  bool Failed = false;
  bool IsPicture = false;
  int32_t ParCount = 0;
  uint32_t Format = 0;
  TShape* Picture = nullptr;  // a picture made in the target
};

struct TDepth {
  TDepth() { ++InternalTransferDepth; }
  ~TDepth() { --InternalTransferDepth; }
};

// UTF-8 text as the UTF-16 bytes the text reader takes from the clipboard.
std::string Utf16Bytes(const std::string& utf8) {
  const WideString w = Utf8ToWide(utf8);
  std::string out(w.size() * 2, '\0');
  for (size_t i = 0; i < w.size(); ++i) {
    out[2 * i] = static_cast<char>(w[i] & 0xFF);
    out[2 * i + 1] = static_cast<char>(w[i] >> 8);
  }
  return out;
}

// The address of a dragged link (text/x-moz-url: UTF-16 address and title on two lines;
// _NETSCAPE_URL: the same in UTF-8).
WideString LinkAddress(const std::string& data) {
  WideString w;
  if (data.size() >= 2 && data[1] == '\0') {
    for (size_t i = 0; i + 1 < data.size(); i += 2)
      w += static_cast<char16_t>(static_cast<uint8_t>(data[i]) | (static_cast<uint8_t>(data[i + 1]) << 8));
  } else {
    w = Utf8ToWide(data);
  }
  const size_t end = w.find_first_of(u"\r\n");
  if (end != WideString::npos) w.resize(end);
  while (!w.empty() && (w.back() == u' ' || w.back() == 0)) w.pop_back();
  return w;
}

// A fragment's last paragraph comes without its mark (the count of whole paragraphs leaves it
// out); it gets one, so that the merge takes all of its text.
void CloseLastParagraph(TDoc& p) {
  const int32_t last = p.StoryCounts[0] - 1;
  if (last < 0) return;
  TPar* par = p.Par(last);
  const char16_t c = par->GetLastChar();
  if (c == 2 || c == 3 || c == 4 || c == 5) return;
  par->AppendCode(icSpecialChar, scContainerBreak);
}

class TPaste {
 public:
  TPaste(TDoc& t, TPasteRequest& d) : T(t), D(d), M(ClipboardManager()) {}
  void Run();

 private:
  TDoc& T;
  TPasteRequest& D;
  TClipboardManager& M;
  bool Plain = false;
  bool FlattenTables = false;  // the next read makes tables into text
  bool TextIntoCells = false;  // the next read is for text going into table cells
  uint32_t ClipFormat = 0;
  std::unique_ptr<TDoc> P;
  TPasteReadResult R;
  TFieldTypeSet PastedFieldTypes;
  bool HasPastedFieldTypes = false;
  void RemoveCaretMarker(const TTextPos& from, const TTextPos& to);
  void FormatInsertedRange(const TTextPos& s, const TTextPos& e, const TParFormat& savedPar, const TCharFormat& savedChar);
  void FormatInsertedClip(const TTextPos& s, TTextPos e, const TParFormat& savedPar, const TCharFormat& savedChar);
  void UpdatePastedFields(uint32_t stampBefore);

  bool Internal() const { return D.Extra & 1; }
  bool Scratch() const { return ScratchDocs().count(&T) != 0; }
  bool PastingHistory() const { return D.Source == 0 && M.PastingHistoryItem; }
  void Read();
  void MakePastedDoc();
  void ReadClipboardSource();
  bool ReadFormattedData(uint32_t format);
  void ReadPictureData(uint32_t format, const std::string* bytes);
  void ReadFileSource(const WideString& path);
  bool PasteFiles();
  void InsertPastedContent(int32_t mode);
  // After the insertion: lists, the table rows or cells went into, a clip's fields.
  void WrapUp(int32_t tableToNormalize, uint32_t stampBefore);
  void InsertPicture();
  void InsertCharacter();
};

void TPaste::MakePastedDoc() {
  P.reset(CreateDocWithoutWindow());
  const int32_t story = T.Caret.Pos.Par >= 0 && T.Caret.Pos.Par < T.ParCount() ? T.StoryOfPar(T.Caret.Pos.Par) : 0;
  uint8_t flags = 0;
  if (story != 0) flags |= ptOutsideBody;
  if (story == 3) flags |= ptInHeaderFooter;
  if (story == 1 || story == 2) flags |= ptInNote;
  if (T.Caret.Pos.Par >= 0 && T.Caret.Pos.Par < T.ParCount() && T.Par(T.Caret.Pos.Par)->Format.Get(TParFormat::InTable) > 0)
    flags |= ptInTable;
  if (FlattenTables) flags |= ptNoTables;
  if (TextIntoCells) flags |= ptTextIntoCells;
  P->PasteTarget = flags;
  // The reader renames pasted bookmarks whose names the target already uses.
  P->PasteTargetBookmarks = std::make_unique<TStringList>();
  for (int32_t i = 0; i < T.Fields->Count; ++i) {
    const TField* f = T.Fields->Get<TField>(i);
    if (f->Kind == fkBookmark) P->PasteTargetBookmarks->Add(f->Code);
  }
}

bool TPaste::ReadFormattedData(uint32_t format) {
  std::string bytes;
  if (format == ClipFmtFileGroupDescriptor) {
    std::string link;
    if (!M.GetData(format, link)) return false;
    bytes = WideToUtf8(LinkAddress(link));
  } else if (PastingHistory()) {
    bytes = M.PastingHistoryItem->GetData();
  } else if (D.Source == 2) {
    if (D.Memory) bytes = *D.Memory;
  } else if (!M.GetDataOrAlternative(format, bytes)) {
    return false;
  }
  R.Format = format;
  if (bytes.empty()) return false;
  TDocOpeningOptions options;
  if (format == ClipFmtRtf) {
    // Only RTF is read as RTF: anything else under its name counts as a failed read.
    if (bytes.compare(0, 5, "{\\rtf") != 0) return false;
    options.Format = dfRtf;
  } else if (format == ClipFmtHtml) {
    // The reader takes the block with its header; a bare page (as Linux programs offer it) gets
    // one. Picture addresses resolve against the address the block came from.
    bytes = HtmlClipboardBlockOf(bytes);
    options.Format = dfHtml;
    if (!PastingHistory() && D.Source != 2) M.ReadHtmlSourceUrl();
  } else {
    bytes = Utf16Bytes(bytes);
    options.Format = dfTxt;
    P->FromUtf16Clipboard = 1;
  }
  const size_t length = bytes.size();
  bytes.append(4, '\0');
  options.Kind = 1;
  options.Address = reinterpret_cast<const uint8_t*>(bytes.data());
  options.Length = static_cast<int32_t>(length);
  T.UpdateFieldIndex();
  bool ok = false;
  HtmlReadSourceUrl() = format == ClipFmtHtml ? M.SourceUrl : WideString();
  THtmlReadTarget& target = HtmlReadTarget();
  target = THtmlReadTarget();
  if (format == ClipFmtHtml && T.Caret.Pos.Par >= 0 && T.Caret.Pos.Par < T.ParCount()) {
    // The pasted text takes the format at the insertion point; percentages its page's text area.
    target.Set = true;
    T.GetCharFormat(T.Caret.Pos.Par, T.Caret.Pos.Offset, target.Base);
    if (const TSection* s = T.GetPageSetupSection(T.Caret.Pos.Par)) {
      target.TextWidth = s->Page.Width - s->Page.MarginLeft - s->Page.MarginRight;
      target.TextHeight = s->Page.Height - s->Page.MarginTop - s->Page.MarginBottom;
    }
  }
  try {
    ok = P->Load(options);
  } catch (const EAbort&) {
    ok = false;
  }
  HtmlReadSourceUrl().clear();
  target = THtmlReadTarget();
  if (!ok) return false;
  R.ParCount = options.ParCount;
  CloseLastParagraph(*P);
  return true;
}

void TPaste::ReadPictureData(uint32_t format, const std::string* given) {
  std::string bytes;
  if (given) {
    bytes = *given;
  } else if (PastingHistory()) {
    bytes = M.PastingHistoryItem->GetData();
  } else if (!M.GetData(format, bytes)) {
    R.Failed = true;
    return;
  }
  R.Format = format;
  // Pictures of other programs are read by our own checked readers only, from a private file.
  const uint8_t kind = DetectPictureKind(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  const bool bmp = bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
  if (kind == pkUnknown && !bmp) {
    R.Failed = true;
    return;
  }
  const WideString path = CreateTempFile(bmp ? u".bmp" : kind == pkJPEG ? u".jpg" : u".png");
  try {
    SaveStringToFile(path, bytes);
    R.Picture = T.ShapeFromPictureFile(path, 7, 1);
  } catch (const Exception&) {
    R.Picture = nullptr;
  }
  WipeAndDeleteFile(path);
  if (!R.Picture) {
    R.Failed = true;
    return;
  }
  R.IsPicture = true;
}

void TPaste::ReadFileSource(const WideString& path) {
  if (IsPictureFileName(path)) {
    R.Format = CF_DIB;
    R.Picture = T.ShapeFromPictureFile(path, 7, 0);
    if (!R.Picture) R.Failed = true;
    R.IsPicture = R.Picture != nullptr;
    return;
  }
  TDocOpeningOptions options;
  options.Path = path;
  bool ok = false;
  try {
    ok = P->Load(options);
  } catch (const EAbort&) {
  }
  if (!ok) {
    R.Failed = true;
    return;
  }
  if (P->Format >= dfTxt) {
    Plain = true;
    R.Format = CF_UNICODETEXT;
  } else {
    R.Format = ClipFmtRtf;
  }
  R.ParCount = options.ParCount;
  CloseLastParagraph(*P);
}

void TPaste::ReadClipboardSource() {
  if (D.Source == 2) {
    if (!ReadFormattedData(ClipFmtRtf)) R.Failed = true;
    return;
  }
  uint32_t format = 0;
  if (PastingHistory()) {
    format = M.PastingHistoryItem->Format;
    M.HtmlText = M.PastingHistoryItem->HtmlText;
    M.SourceUrl = M.PastingHistoryItem->SourceUrl;
  } else if (ClipFormat != 0 && M.HasFormat(ClipFormat)) {
    format = ClipFormat;
  } else if (Plain) {
    const int64_t text = M.GetTextFormat();
    if (text >= 0) {
      format = static_cast<uint32_t>(text);
    } else {
      format = M.HasFormat(ClipFmtHtml) ? ClipFmtHtml : ClipFmtRtf;
    }
  } else {
    format = M.GetPasteFormat();
  }
  if (format == CF_UNICODETEXT || format == ClipFmtRtf || format == ClipFmtHtml || format == ClipFmtFileGroupDescriptor) {
    if (!ReadFormattedData(format)) R.Failed = true;
    // Text that gave nothing while a picture is on offer: the picture.
    if (!PastingHistory() && P->ParCount() > 0 && P->ParLength(0) <= 1 && P->ParCount() == 1 &&
        (M.HasFormat(CF_DIB) || M.HasFormat(CF_BITMAP)) && ClipFormat == 0) {
      R = TPasteReadResult{};
      ReadPictureData(M.HasFormat(CF_BITMAP) ? CF_BITMAP : CF_DIB, nullptr);
    }
  } else {
    ReadPictureData(format, nullptr);
  }
  M.HtmlText.clear();
  M.SourceUrl.clear();
}

void TPaste::Read() {
  R = TPasteReadResult{};
  PastedFieldTypes = TFieldTypeSet{};
  HasPastedFieldTypes = false;
  MakePastedDoc();
  switch (D.Source) {
    case 1: ReadFileSource(D.Text); break;
    case 3: break;
    default: ReadClipboardSource(); break;
  }
  if (R.Failed || R.IsPicture || D.Source == 3) return;
  // One empty paragraph is nothing to paste, unless the reader closed it with a paragraph mark
  // (a copied paragraph break alone).
  if (P->ParCount() == 1 && P->ParLength(0) <= 1 && R.ParCount <= 0 && (!P->Graphics || P->Graphics->Count == 0))
    R.Failed = true;
  if (R.Failed) return;
  // A document with a language of its own gives it to what is pasted.
  if (T.DefaultLanguage != INT32_MIN) {
    TCharFormat language = UndefinedCharFormat;
    language.Language = T.DefaultLanguage;
    TTextRange all{};
    P->SetRangeToMainPart(all);
    P->ApplyCharFormat(all, language);
  }
  // A clip brings fields that describe the document it lands in: they are updated there.
  if (T.Flag(dsInsertingClip)) {
    static constexpr uint8_t kDescriptive[] = {10, 15, 16, 17, 18, 19, 20, 21, 22, 23, 26,
                                               27, 28, 29, 31, 32, 33, 37, 65, 66, 69, 72};
    for (int32_t i = 0; i < P->Fields->Count; ++i) {
      const TField* f = P->Fields->Get<TField>(i);
      if (f->Kind != fkField) continue;
      for (uint8_t type : kDescriptive)
        if (f->Type == type) PastedFieldTypes.Add(type), HasPastedFieldTypes = true;
    }
  }
}

// Inserts each listed file; false when none was inserted.
bool TPaste::PasteFiles() {
  std::string list;
  if (!M.GetData(CF_HDROP, list)) return false;
  const std::vector<std::string> paths = ParseUriList(list);
  const uint32_t before = T.ContentStamp;
  const int32_t shapes = T.Graphics ? T.Graphics->Count : 0;
  for (const std::string& path : paths) {
    TPasteRequest file;
    file.Source = 1;
    file.Mode = kStandardPasteMode;
    file.Extra = paths.size() > 1 ? 1 : 0;
    file.Text = Utf8ToWide(path);
    TPaste(T, file).Run();
  }
  return T.ContentStamp != before || (T.Graphics ? T.Graphics->Count : 0) != shapes;
}

void TPaste::InsertPicture() {
  TShape* shape = R.Picture;
  int32_t width = 0, height = 0;
  T.GetCaretTextArea(width, height);
  // One picture is fitted to the column (never enlarged).
  if (width > 0 && height > 0) shape->FitScale(TPoint{width, height}, false);
  TPooledMemory block;
  AppendCharFormatCodes(*block, T.TypingFormat, nullptr);
  AppendInlineCode(*block, icShape, static_cast<int32_t>(shape->Handle));
  T.InsertTextBlockOp(&*block, 0, 0);
}

void TPaste::InsertCharacter() {
  if (D.Word <= 0 || D.Word > 0xFFFF) return;
  const WideString text(1, static_cast<char16_t>(D.Word));
  T.InsertStringOp(&text, 0);
  const TTextPos end = T.GetPostActions().Caret.Pos;
  if (D.Text.empty() || end.Offset < 1) return;
  TRegFont* installed = FindInstalledFont(D.Text, 1);
  TCharFormat font = UndefinedCharFormat;
  font.Font = FontHandle(installed);
  T.ApplyCharFormat(TextRange(end.Par, end.Offset - 1, end.Par, end.Offset), font);
  // A character of a symbol font is kept as a SYMBOL field, which names its font.
  if (installed && installed->IsSymbol()) {
    TField* field = TField::CreateType(ftSymbol);
    field->Code = BuildSymbolField(D.Word, D.Text);
    T.InsertFieldCodes(field, TTextPos{end.Par, end.Offset - 1}, end);
  }
}

void TPaste::InsertPastedContent(int32_t mode) {
  if (D.Source == 3) return InsertCharacter();
  if (R.IsPicture) return InsertPicture();
  // A dragged link becomes a hyperlink to its address.
  if (R.Format == ClipFmtFileGroupDescriptor) {
    std::string text;
    WideString address;
    for (int32_t p = 0; p < P->ParCount(); ++p) {
      TTextRange r = TextRange(p, 0, p, std::max(0, P->ParLength(p) - 1));
      WideString part;
      P->GetSpanText(TTextSpan{r.End.Pos.Offset, 0, p, 0}, tcPlain, part);
      address += part;
    }
    if (address.empty()) return;
    WideString code = BuildHyperlinkField(address, u"", u"");
    T.InsertHyperlink(reinterpret_cast<TOpArg>(&code), 0);
    return;
  }
  uint32_t options = 0;
  const bool fromOtherOrWhole = D.Source != 0 || PastingHistory() || !(M.GetTransferInfo().Flags & 4);
  if ((EditOptions.Flags & 0x20) && (D.Source != 2 || !(D.Extra & 2)) && (D.Source != 0 || fromOtherOrWhole) &&
      !Scratch() && (mode == kStandardPasteMode || mode == kPasteAsEnvironment))
    options |= 0x40;
  if ((CommandStateFlags() & 2) && (mode == kStandardPasteMode || mode == kPasteAsEnvironment)) options |= 2;
  if (Plain) {
    TMemory m;
    TDocSavingOptions o;
    o.ToMemory = 1;
    o.Target = &m;
    o.Format = dfTxt;
    o.TextEncoding = 0;
    o.LineBreaks = 1;  // CR: a paragraph break when inserted
    P->SetRangeToMainPart(o.Range);
    o.Range.End.Pos.Offset = std::max(0, P->ParLength(o.Range.End.Pos.Par) - 1);
    if (P->WriteFile(o)) return;
    WideString text = Utf8ToWide(std::string_view(reinterpret_cast<const char*>(m.Data), static_cast<size_t>(m.Size)));
    if (text.empty()) return;
    const TTextPos from = IsFragmentEmpty(T.Selection) ? T.Caret.Pos : T.Selection->Ranges(0)->Start.Pos;
    const bool clipboard = D.Source == 0;
    InsertPastedString(T, text, nullptr, options, clipboard, clipboard && !PastingHistory() ? M.GetLocale() : 0);
    // A plain-text clip marks the caret's place too.
    if (T.Flag(dsInsertingClip)) RemoveCaretMarker(from, T.GetPostActions().Caret.Pos);
    return;
  }
  TPooledMemory block;
  int32_t pars = R.ParCount;
  TTextPos start = IsFragmentEmpty(T.Selection) ? T.Caret.Pos : T.Selection->Ranges(0)->Start.Pos;
  // A table never starts inside a paragraph: the paragraph is split first.
  bool startsWithRow = false;  // paragraphs only marked as in a table are no table of their own
  for (int32_t q = 0; q < P->StoryCounts[0] && P->IsTablePar(q) && !startsWithRow; ++q) startsWithRow = P->IsRowEndPar(q);
  const bool splitFirst = startsWithRow && start.Offset > 0;
  if (splitFirst) {
    AppendInlineCode(*block, icSpecialChar, scContainerBreak);
    block->AppendWord(kParBreakMark);
  }
  const int32_t lead = block->Size;
  T.MergeInsertedStyles(*P, pars, *block);
  if (block->Size == lead) return;
  if (splitFirst) ++pars;
  // The formats at the insertion point, for a clip to blend into.
  T.UpdateInsertionFormat(T.Caret, 0);
  const TParFormat savedPar = T.Par(std::clamp(start.Par, 0, T.ParCount() - 1))->Format;
  const TCharFormat savedChar = T.TypingFormat;
  const int32_t firstSubOp = T.CurrentOp() ? T.CurrentOp()->Count : 0;
  T.InsertTextBlockOp(&*block, options, pars);
  // Space adjustment may take out spaces before the start: the inserted text then begins there.
  if (T.CurrentOp()) T.CurrentOp()->ExtendToInsertions(firstSubOp, start);
  const TTextPos end = T.GetPostActions().Caret.Pos;
  FormatInsertedRange(start, end, savedPar, savedChar);
  if (T.Flag(dsInsertingClip)) RemoveCaretMarker(start, end);
}

// What every formatted insertion of the paste gets; only an inserted clip is changed (a picture
// and a character take the insertion format when they are made).
void TPaste::FormatInsertedRange(const TTextPos& s, const TTextPos& e, const TParFormat& savedPar,
                                 const TCharFormat& savedChar) {
  // With Ctrl held the clip keeps its own formats.
  if (T.Flag(dsInsertingClip) && !(DocOpenFlags() & kDispatcherClipCtrl)) FormatInsertedClip(s, e, savedPar, savedChar);
}

// A clip brings fields that describe the document it lands in: after an insertion they are
// updated in the part being edited.
void TPaste::UpdatePastedFields(uint32_t stampBefore) {
  if (!HasPastedFieldTypes || !T.Form || Scratch() || T.ContentStamp == stampBefore) return;
  TTextRange scope{};
  T.GetEditScope(scope);
  TFlagScope noPaint(T, dsPaintingEnabled, false);
  T.UpdateFields(0, reinterpret_cast<TOpArg>(&scope), reinterpret_cast<TOpArg>(&PastedFieldTypes));
}

// An inserted clip takes the formats of the place it lands in wherever its own are the defaults;
// indents and line spacing it sets give way to the place's, and its size and language always do.
void TPaste::FormatInsertedClip(const TTextPos& s, TTextPos e, const TParFormat& savedPar,
                                const TCharFormat& savedChar) {
  if (CompareTextPos(s, e) >= 0) return;
  TPostActions& post = T.GetPostActions();
  const TLinePos caret = post.Caret;
  TPooledFragment selection(CloneFragment(*post.Selection));
  TTextRange body{};
  P->SetRangeToMainPart(body);
  if (e.Par > s.Par) {
    TParFormat clip;
    P->GetRangesParFormat(nullptr, body, clip);
    TParFormat out = UndefinedParFormat;
    for (int a = kParAttrCount - 1; a >= 0; --a) {
      const int32_t v = clip.Get(a);
      if (v == kUndefined32 || a == TParFormat::Style || a == TParFormat::TabTable || a == TParFormat::InTable) continue;
      const bool spacing = a == TParFormat::FirstIndent || a == TParFormat::LeftIndent || a == TParFormat::LineSpacing ||
                           a == TParFormat::LineSpacingRule;
      const bool isDefault = v == DefaultParFormat.Get(a);
      out.Set(a, (spacing ? !isDefault : isDefault) ? savedPar.Get(a) : v);
    }
    const TTextRange r{{s}, {e}};
    T.FormatParagraphs(nullptr, &r, &out);
  }
  TCharFormat clip;
  P->GetRangesCharFormat(nullptr, body, clip);
  TCharFormat out = UndefinedCharFormat;
  for (int a = 0; a < kCharAttrCount; ++a) {
    const int32_t v = clip.Get(a), saved = savedChar.Get(a);
    if (v == kUndefined32 || saved == kUndefined32) continue;
    if (a == caFont) {
      TRegFont* font = FontOfHandle(saved);
      // A clip of tables keeps its font.
      out.Set(a, (DocOpenFlags() & kDispatcherTablesClip) || (font && font->IsSymbol()) ? v : saved);
    } else if (a == caSize || a == caLanguage) {
      out.Set(a, saved);
    } else {
      out.Set(a, v == DefaultCharFormat.Get(a) ? saved : v);
    }
  }
  if (e.Offset == 0 && e.Par > s.Par) e = TTextPos{e.Par - 1, T.ParLength(e.Par - 1)};
  const TTextRange r{{s}, {e}};
  T.FormatFont(nullptr, &r, &out, 0);
  // The selection after the paste stays what the insertion made it.
  post.Caret = caret;
  post.Selection->Assign(*selection);
}

// A clip marks where the caret goes with "*^": the last such pair of the inserted text goes and
// the caret stands in its place.
void TPaste::RemoveCaretMarker(const TTextPos& from, const TTextPos& to) {
  for (int32_t p = std::min(to.Par, T.ParCount() - 1); p >= from.Par && p >= 0; --p) {
    const int32_t length = T.ParLength(p);
    const int32_t first = p == from.Par ? from.Offset : 0;
    const int32_t last = p == to.Par ? std::min(to.Offset, length) : length;
    int32_t found = -1;
    {
      TPlainText plain(*T.Par(p));
      for (int32_t o = last - 2; o >= first && found < 0; --o)
        if (plain.Text[o] == u'*' && plain.Text[o + 1] == u'^') found = o;
    }
    if (found < 0) continue;
    const TTextPos a{p, found}, b{p, found + 2};
    T.ReplaceText(nullptr, &a, &b, 0);
    T.GetPostActions().Caret.Pos = a;
    T.Caret.Pos = a;
    return;
  }
}

void TPaste::Run() {
  TDepth depth;
  if (!Internal() && T.SelectionCoversNoteEnd()) {
    ShowInfo(Msg(SThisOperationIsNotPossible));
    return;
  }
  bool opened = false;
  struct TCloser {
    TClipboardManager& m;
    bool& opened;
    ~TCloser() {
      if (opened) m.Close();
    }
  } closer{M, opened};
  ClipFormat = D.ClipFormat;
  if (D.Source == 0 && !PastingHistory()) {
    if (!M.Open(10000)) return;
    opened = true;
    const bool files = ClipFormat == CF_HDROP || (ClipFormat == 0 && M.GetContentClass() == ccFiles);
    if (files) {
      if (Scratch()) return;
      const bool bitmap = ClipFormat == 0 && (M.HasFormat(CF_BITMAP) || M.HasFormat(CF_DIB));
      CommandStateFlags() &= ~2u;
      if (PasteFiles() || !bitmap) return;
      ClipFormat = M.HasFormat(CF_BITMAP) ? CF_BITMAP : CF_DIB;
    }
  }
  // Plain paste.
  if (PastingHistory()) {
    Plain = M.PastingHistoryItem->Format == CF_UNICODETEXT;
  } else if (D.Source == 0) {
    Plain = (D.Mode == kPasteAsEnvironment &&
             (M.HasFormat(CF_UNICODETEXT) || M.HasFormat(ClipFmtRtf) || M.HasFormat(ClipFmtHtml))) ||
            ClipFormat == CF_UNICODETEXT || (ClipFormat == 0 && M.IsTextOnly());
    if (!M.CanPaste()) return;
  }
  Read();
  if (R.Failed && D.Source == 0 && !PastingHistory() && ClipFormat == 0 &&
      (R.Format == ClipFmtRtf || R.Format == ClipFmtHtml) && M.GetTextFormat() >= 0) {
    // RTF or HTML that does not load is read once more as plain text.
    Plain = true;
    ClipFormat = CF_UNICODETEXT;
    Read();
  }
  if (R.Failed) return;
  const uint32_t stampBefore = T.ContentStamp;
  // Only the lists this paste brings are continued after it.
  T.PastedLists->Clear();
  int32_t mode = D.Mode == kPasteAsEnvironment ? kPasteAsEnvironment : kStandardPasteMode;
  // The first paragraph of a table that rows or cells go into: put in order after the paste.
  int32_t tableToNormalize = -1;
  if (!Scratch() && !Internal() && P && !R.IsPicture && D.Source != 3) {
    const bool carried = D.Source == 0 && !PastingHistory() && (M.GetTransferInfo().Flags & 2);
    const uint8_t pastedKind = carried ? M.GetTransferInfo().TableKind : 255;
    if (HoldsOnlyFloatingShapes(*P)) {
      // Shapes alone go in as they are.
    } else if (D.Source == 0 && !PastingHistory() && T.StoryOfPar(std::clamp(T.Caret.Pos.Par, 0, T.ParCount() - 1)) != 3 && (M.GetTransferInfo().Flags & 1)) {
      mode = kPasteBlock;  // a vertical block copied here
    } else if (D.Mode >= kPasteAsNewRows && D.Mode <= kPasteAsCellContents) {
      mode = D.Mode;
    } else if (D.Mode == kStandardPasteMode && !Plain && !T.HasSelection() && T.IsTablePar(T.Caret.Pos.Par)) {
      TTextRange table{};
      T.GetTableRows(T.Caret.Pos.Par, table, nullptr);  // numbers the rows
      mode = ChooseTablePasteMode(T, *P, pastedKind);
    } else {
      mode = ChooseSelectionPasteMode(T, *P, mode, pastedKind);
      if (mode == kStandardPasteMode && T.HasSelection() && T.IsTablePar(T.Selection->Ranges(0)->Start.Pos.Par)) {
        // Rows replacing selected rows: the last row's end goes with them, else it would stay
        // behind as a row without cells.
        TTextRange& r = *T.Selection->Ranges(0);
        tableToNormalize = T.GetTableFirstPar(r.Start.Pos.Par);
        const int32_t rowEnd = T.GetRowEndPar(r.End.Pos.Par);
        if (rowEnd + 1 < T.ParCount()) r.End.Pos = TTextPos{rowEnd + 1, 0};
      }
    }
    if ((mode == kPasteAsNewRows || mode == kPasteAsNewColumns || mode == kPasteCells) && T.IsTablePar(T.Caret.Pos.Par))
      tableToNormalize = T.GetTableFirstPar(T.Caret.Pos.Par);
  }
  if (mode != kStandardPasteMode && mode != kPasteAsEnvironment) {
    TPasteModeRoad road;
    road.Pasted = [this] { return P.get(); };
    road.Plain = Plain;
    road.ParCount = R.ParCount;
    road.Reread = [this, &road] {
      Read();
      road.ParCount = R.ParCount;
      return !R.Failed && P;
    };
    road.RereadFlat = [this, &road] {
      FlattenTables = true;
      Read();
      FlattenTables = false;
      road.ParCount = R.ParCount;
      return !R.Failed && P;
    };
    road.RereadIntoCells = [this, &road] {
      TextIntoCells = true;
      Read();
      TextIntoCells = false;
      road.ParCount = R.ParCount;
      return !R.Failed && P;
    };
    road.InsertWhole = [this] { InsertPastedContent(kStandardPasteMode); };
    road.FormatInserted = [this](const TTextPos& from, const TTextPos& to, const TParFormat& par,
                                 const TCharFormat& chr) { FormatInsertedRange(from, to, par, chr); };
    road.FromClipboard = D.Source == 0;
    road.ClipboardLanguage = D.Source == 0 && !PastingHistory() ? M.GetLocale() : 0;
    bool ran;
    {
      TFlagScope noOvertype(T, dsNoOvertype);
      ran = RunTablePasteMode(T, mode, road);
    }
    if (ran) return WrapUp(tableToNormalize, stampBefore);
    mode = kStandardPasteMode;
  }
  if (!Scratch() && Internal() && !IsFragmentEmpty(T.Selection)) {
    // An internal paste goes to the caret.
    T.Selection->Reset();
  }
  {
    TFlagScope noOvertype(T, dsNoOvertype);
    InsertPastedContent(mode);
  }
  WrapUp(tableToNormalize, stampBefore);
}

void TPaste::WrapUp(int32_t tableToNormalize, uint32_t stampBefore) {
  T.UpdateInsertedLists();
  if (Scratch()) return;
  if (tableToNormalize >= 0 && tableToNormalize < T.ParCount() && T.IsTablePar(tableToNormalize))
    T.NormalizeTable(tableToNormalize);
  UpdatePastedFields(stampBefore);
}

}  // namespace

bool IsScratchDoc(const TDoc* doc) { return ScratchDocs().count(doc) != 0; }
void SetScratchDoc(const TDoc* doc, bool scratch) {
  if (scratch)
    ScratchDocs().insert(doc);
  else
    ScratchDocs().erase(doc);
}

void TDoc::Paste(TOpArg context) {
  auto* request = dynamic_cast<TPasteRequest*>(reinterpret_cast<TObject*>(context));
  if (!request) return;
  TPaste(*this, *request).Run();
}
