// The selection holder (one copy or print job) and the collector (one per run): a hidden
// document into which selections are copied through RTF, so that tables, lists, styles and
// shapes come along as the RTF writer and reader carry them.
#include <algorithm>
#include <set>
#include <utility>

#include "docwindow/Clipboard.h"
#include "document/Document.h"
#include "document/InlineCodes.h"
#include "document/Fragment.h"
#include "document/OpCommit.h"
#include "document/Operations.h"
#include "document/Par.h"
#include "document/Objects.h"
#include "document/StandIns.h"
#include "document/Styles.h"
#include "files/Dispatcher.h"
#include "files/DocLoad.h"
#include "files/NewDocs.h"
#include "files/DocSave.h"
#include "files/SaveStandIns.h"
#include "files/StandIns.h"
#include "files/Templates.h"
#include "foundation/Containers.h"
#include "platform/rtl/Exceptions.h"
#include "platform/sys/Files.h"
#include "platform/rtl/Strings.h"

namespace {

constexpr uint8_t kCaptionDeleteText = 20;

struct TDepth {
  TDepth() { ++InternalTransferDepth; }
  ~TDepth() { --InternalTransferDepth; }
};


// Pastes RTF at the document's caret as an internal paste (one operation).
void PasteRtf(TDoc& doc, const std::string& rtf) {
  TPasteRequest request;
  request.Source = 2;
  request.Extra = 1;
  request.Mode = kStandardPasteMode;
  request.Memory = &rtf;
  doc.DoOperation1(okPaste, reinterpret_cast<TOpArg>(static_cast<TObject*>(&request)));
}

// Loads RTF bytes into a document; false when the reader refused them.
bool LoadRtf(TDoc& doc, const std::string& rtf) {
  std::string bytes = rtf;
  const size_t length = bytes.size();
  bytes.append(4, '\0');
  TDocOpeningOptions options;
  InitMemorySource(options, bytes.data(), static_cast<int32_t>(length));
  try {
    return doc.Load(options);
  } catch (const EAbort&) {
    return false;
  }
}

// The whole main story less the final paragraph mark (and an empty last paragraph).
TTextRange ContentRange(TDoc& doc, bool excludeMark) {
  TTextRange r{};
  doc.SetRangeToMainPart(r);
  if (!excludeMark) return r;
  const int32_t last = r.End.Pos.Par;
  if (last > 0 || r.End.Pos.Offset > 1) {
    r.End.Pos.Offset = std::max(0, doc.ParLength(last) - 1);
    if (r.End.Pos.Offset == 0 && last > 0) {
      r.End.Pos = TTextPos{last - 1, doc.ParLength(last - 1)};
      doc.FinalMarkExcluded = 1;
    }
  }
  return r;
}

// A new hidden document whose one paragraph holds its mark.
TDoc* NewHolderDoc(bool window = false) {
  TDoc* doc = window ? CreateDocWithWindow() : CreateDocWithoutWindow();
  if (doc->ParCount() > 0 && doc->ParLength(0) == 0) doc->Par(0)->AppendCode(icSpecialChar, scContainerBreak);
  return doc;
}

}  // namespace

bool WriteRangeRtf(TDoc& doc, const TTextRange& range, std::string& out) {
  TMemory m;
  TDocSavingOptions o;
  o.ToMemory = 1;
  o.Target = &m;
  o.Format = dfRtf;
  o.Flags = sfNoRowParEnd;
  o.Range = range;
  if (doc.WriteFile(o)) return false;
  out.assign(reinterpret_cast<const char*>(m.Data), static_cast<size_t>(m.Size));
  return true;
}

TClippyBank::TClippyBank(TDoc* source) : Source(source) {
  // The collector's document records its changes for undo, as the user edits it in its window.
  std::unique_ptr<TDoc> doc(NewHolderDoc(source == nullptr));
  if (!source) {
    // The collector starts from its template.
    // Without its file the collector starts from the built-in template (no error box).
    const WideString file = GetClippyBankFileName();
    if (TDoc* t = LoadTemplateDoc(SysPathExists(WideToUtf8(file)) ? file : WideString())) {
      std::string rtf;
      TTextRange all{};
      t->SetRangeToMainPart(all);
      const bool written = WriteRangeRtf(*t, all, rtf);
      TDoc::FreeIfNotOpen(t);
      if (written) {
        std::unique_ptr<TDoc> loaded(CreateDocWithWindow());
        if (LoadRtf(*loaded, rtf)) doc = std::move(loaded);
      }
    }
  } else if (source->Selection && source->Selection->Count() > 0) {
    const int32_t par = std::clamp(source->Selection->Ranges(0)->Start.Pos.Par, 0, std::max(0, source->ParCount() - 1));
    doc->Sections->Get<TSection>(0)->Page = source->GetPageSetupSection(par)->Page;
  }
  doc->SpecialDoc = 1;
  Doc = doc.release();
}

TClippyBank::~TClippyBank() {
  SetScratchDoc(Doc, false);
  delete Doc;
}

bool TClippyBank::IsEmpty() const { return Doc->ParCount() == 1 && Doc->ParLength(0) == 1; }

bool TClippyBank::HasContent() const {
  if (!IsEmpty()) return true;
  if (Doc->Par(0)->Format.Get(TParFormat::List) > 0) return true;
  for (int32_t s = 1; s < 4; ++s)
    if (Doc->StoryCounts[s] > 0) return true;
  return Doc->Graphics && Doc->Graphics->Count > 0;
}

void TClippyBank::AddSelection(TDoc& s) { AddRanges(s, s.Selection); }

namespace {

// The row of a table paragraph, counted from the table's first row.
int32_t RowIndex(const TDoc& d, int32_t tableFirst, int32_t par) {
  int32_t row = 0;
  for (int32_t p = tableFirst; p < par; ++p)
    if (d.IsRowEndPar(p)) ++row;
  return row;
}

}  // namespace

// The whole table goes to the scratch document, which then loses every cell that was not
// selected.
void TClippyBank::AddCellBlock(TDoc& s, const TCompoundFragment& sel, TDoc& scratch) {
  const int32_t anchor = sel.Ranges(0)->Start.Pos.Par;
  TTextRange table{};
  s.GetTableRows(anchor, table, nullptr);
  std::set<std::pair<int32_t, int32_t>> chosen;
  TPooledFragment cells(s.SplitRangesByRows(sel));
  s.SplitRangesByCells(*cells);
  for (int32_t i = 0; i < cells->Count(); ++i) {
    const int32_t p = cells->Ranges(i)->Start.Pos.Par;
    if (!s.IsTablePar(p) || s.IsRowEndPar(p)) continue;
    chosen.insert({RowIndex(s, table.Start.Pos.Par, p), s.GetCellIndex(s.GetCellFirstPar(p))});
  }
  std::string b;
  TTextRange whole = table;
  whole.End.Pos.Offset = s.ParLength(whole.End.Pos.Par);
  if (chosen.empty() || !WriteRangeRtf(s, whole, b)) return;
  scratch.Caret.Pos = TTextPos{0, 0};
  scratch.Selection->Reset();
  PasteRtf(scratch, b);
  if (!scratch.IsTablePar(0)) return;
  scratch.NormalizeTable(0);
  if (!scratch.GetTableRow(0)) return;
  TPooledFragment drop;
  drop->SetCount(0);
  for (int32_t p = 0; p < scratch.ParCount() && scratch.IsTablePar(p) && scratch.InSameTable(p, 0); ++p) {
    if (scratch.IsRowEndPar(p) || scratch.GetCellFirstPar(p) != p) continue;
    if (chosen.count({RowIndex(scratch, 0, p), scratch.GetCellIndex(p)})) continue;
    const int32_t last = scratch.GetCellLastPar(p);
    drop->InsertRange(drop->Count(), TextRange(p, 0, last, scratch.ParLength(last)));
  }
  if (drop->Count() == 0) return;
  scratch.Selection->Assign(*drop);
  scratch.DeleteCells(1);
  scratch.Selection->Reset();
}

bool TClippyBank::WriteContent(std::string& rtf) { return WriteRangeRtf(*Doc, ContentRange(*Doc, true), rtf); }

void TClippyBank::AddRanges(TDoc& s, const TCompoundFragment* sel) {
  TDepth depth;
  std::unique_ptr<TDoc> scratch(NewHolderDoc());
  SetScratchDoc(scratch.get(), true);
  struct TForget {
    TDoc* d;
    ~TForget() { SetScratchDoc(d, false); }
  } forget{scratch.get()};
  std::string b;
  const int32_t count = sel ? sel->Count() : 0;
  // A block of cells: the table of the selected cells only.
  const bool cellBlock = sel && sel == s.Selection && s.RangesCoverTableCells(*sel) && s.GetTableSelectionKind() == 1;
  if (cellBlock) AddCellBlock(s, *sel, *scratch);
  for (int32_t i = 0; i < count && !cellBlock; ++i) {
    const TTextRange range = *sel->Ranges(i);
    if (IsTextRangeEmpty(range)) continue;
    // A range that is only a row's end contributes nothing.
    if (range.Start.Pos.Par == range.End.Pos.Par && s.IsRowEndPar(range.Start.Pos.Par)) continue;
    // Each piece goes to the end of what came before it, the second and later in a paragraph of
    // their own.
    auto toEnd = [&] {
      const int32_t last = scratch->StoryCounts[0] - 1;
      scratch->Caret.Pos = TTextPos{last, std::max(0, scratch->ParLength(last) - 1)};
      scratch->Selection->Reset();
    };
    toEnd();
    if (count > 1 && scratch->Caret.Pos.Offset > 0) {
      const WideString brk = u"\r";
      scratch->DoOperation2(okInsertString, reinterpret_cast<TOpArg>(&brk), 0);
      toEnd();
    }
    if (!WriteRangeRtf(s, range, b)) continue;
    PasteRtf(*scratch, b);
  }
  // The scratch document's content, less its final mark, once more through RTF into the holder.
  TTextRange r = ContentRange(*scratch, true);
  const uint8_t oldKind = ClipboardTableSelectionKind();
  ClipboardTableSelectionKind() = sel && s.RangesCoverTableCells(*sel) ? s.GetTableSelectionKind() : 0;
  const bool written = WriteRangeRtf(*scratch, r, b);
  ClipboardTableSelectionKind() = oldKind;
  if (!written) return;
  PasteRtf(*Doc, b);
}

void TClippyBank::PasteInto(TDoc& target) {
  TDepth depth;
  std::string rtf;
  // The content without the last paragraph mark, so that each range gets the text only.
  TTextRange all = ContentRange(*Doc, true);
  if (!WriteRangeRtf(*Doc, all, rtf)) return;
  TPooledFragment ranges(CloneFragment(*target.Selection));
  const bool multi = ranges->Count() > 1;
  TPasteRequest request;
  request.Source = 2;
  request.Mode = kStandardPasteMode;
  request.Memory = &rtf;
  if (!multi) {
    target.Paste(reinterpret_cast<TOpArg>(static_cast<TObject*>(&request)));
    return;
  }
  // Each range in turn, the last first, is replaced by the whole content.
  for (int32_t i = ranges->Count() - 1; i >= 0; --i) {
    target.Selection->SetRange(*ranges->Ranges(i));
    target.Paste(reinterpret_cast<TOpArg>(static_cast<TObject*>(&request)));
    target.Selection->Reset();
  }
}

// Operation kind 15: the collector's content over the selection.
void TDoc::PasteClippyBank() { ClipboardManager().GetClippyBank()->PasteInto(*this); }

void TClippyBank::Clear() {
  if (!HasContent()) return;
  TDoc& d = *Doc;
  TOperationGuard guard(d);
  TOperation* op = d.BeginOperation(kCaptionDeleteText);
  guard.Hold(op);
  auto mainRange = [&] {
    TTextRange r{};
    d.SetRangeToMainPart(r);
    return r;
  };
  {
    // Everything up to the last paragraph's mark.
    const int32_t last = d.StoryCounts[0] - 1;
    const TTextPos start{0, 0}, end{last, std::max(0, d.ParLength(last) - 1)};
    TFlagScope whole(d, dsDeleteOnePosition);
    d.ReplaceText(nullptr, &start, &end, 0);
  }
  // The template's page, styles and first formats.
  const WideString file = GetClippyBankFileName();
  if (TDoc* t = LoadTemplateDoc(SysPathExists(WideToUtf8(file)) ? file : WideString())) {
    struct TFree {
      TDoc* t;
      ~TFree() { TDoc::FreeIfNotOpen(t); }
    } freeTemplate{t};
    TTextRange all = mainRange();
    const TPageParams page = t->Sections->Get<TSection>(0)->Page;
    d.ChangePageSettings(&page, &all);
    // Styles, each list a style refers to copied into the collector.
    auto info = std::make_unique<TFormatStyleListInfo>();
    info->Styles->Assign(*t->Styles);
    for (int32_t i = 0; i < info->Styles->StyleCount(); ++i) {
      TStyle* style = info->Styles->StyleAt(i);
      style->IndexScratch = -1;
      const int32_t list = style->ParFormat.Get(TParFormat::List);
      if (list <= 0 || list == kUndefined32) continue;
      TAutoList* from = HandleTo<TAutoList>(static_cast<THandle32>(list));
      if (!from) {
        style->ParFormat.Set(TParFormat::List, kUndefined32);
        continue;
      }
      TAutoList* copy = d.AddList(CloneAutoList(*from));
      style->ParFormat.Set(TParFormat::List, static_cast<int32_t>(copy->Handle));
    }
    d.FormatStyleList(nullptr, nullptr, info.release());
    // The template's first paragraph format; a style the collector names otherwise is Normal.
    if (t->ParCount() > 0) {
      TParFormat pf = t->Par(0)->Format;
      const int32_t style = pf.Get(TParFormat::Style);
      const TStyle* mine = style >= 0 && style != kUndefined32 ? d.Styles->StyleAt(style) : nullptr;
      const TStyle* theirs = style >= 0 && style != kUndefined32 ? t->Styles->StyleAt(style) : nullptr;
      if (!mine || !theirs || mine->Name != theirs->Name) pf.Set(TParFormat::Style, 0);
      ClearParAttr(pf, TParFormat::List);
      all = mainRange();
      d.FormatParagraphs(nullptr, &all, &pf);
      TCharFormat cf;
      t->GetCharFormat(0, 0, cf);
      if (d.DefaultLanguage != INT32_MIN) cf.Language = d.DefaultLanguage;
      all = mainRange();
      d.FormatFont(nullptr, &all, &cf, 0);
    }
  }
  // What the deletion could not take (tables, section breaks) goes with the first section's
  // headers and footers.
  if (d.StoryCounts[0] > 1) {
    TField* none[6] = {};
    d.ChangeSectionHeaders(d.Sections->Get<TSection>(0), none);
    const int32_t last = d.StoryCounts[0] - 1;
    const TTextPos start{0, std::max(0, d.ParLength(0) - 1)}, end{last, d.ParLength(last)};
    d.ReplaceText(nullptr, &start, &end, 0x100);
  }
  // A style with a list keeps its list on the emptied paragraph.
  const int32_t firstStyle = d.Par(0)->Format.Get(TParFormat::Style);
  if (const TStyle* s = firstStyle >= 0 && firstStyle != kUndefined32 ? d.Styles->StyleAt(firstStyle) : nullptr) {
    const int32_t list = s->ParFormat.Get(TParFormat::List);
    if (list > 0 && list != kUndefined32) {
      const TTextRange first = TextRange(0, 0, 0, 0);
      d.ApplyStyle(nullptr, &first, firstStyle, 1, nullptr, nullptr);
    }
  }
  TDocProps props = d.DocProps;
  props.Title.clear();
  props.Subject.clear();
  props.Keywords.clear();
  props.Comments.clear();
  const WideString user = ConfiguredUserName();
  if (!user.empty()) props.Author = user;
  if (!(props == d.DocProps)) d.ChangeDocProps(reinterpret_cast<TOpArg>(&props));
  d.Selection->Reset();
  d.Caret.Pos = TTextPos{0, 0};
  d.GetPostActions().Caret.Pos = TTextPos{0, 0};
  d.PopOperation();
  guard.Release();
  FinishCommitOrDrop(d, op);
}

void TClippyBank::ResetCaretFormat(bool plainText) {
  TCharFormat cf = DefaultCharFormat;
  if (TDoc* t = LoadTemplateDoc(GetFormatTemplate(plainText ? dfTxt : dfRtf))) {
    if (const TStyle* normal = t->Styles->StyleAt(0)) normal->GetFormats(&cf, nullptr, 0);
    TDoc::FreeIfNotOpen(t);
  }
  FillUndefinedCharAttrs(cf, DefaultCharFormat);
  if (Doc->DefaultLanguage != INT32_MIN) cf.Language = Doc->DefaultLanguage;
  Doc->CurrentCharFormat = cf;
  Doc->TypingFormat = cf;
  Doc->SetFlag(dsExplicitCaretFormat, true);
}

TClippyBank* TClipboardManager::GetClippyBank() {
  if (ClippyBank) return ClippyBank.get();
  ClippyBank = std::make_unique<TClippyBank>(nullptr);
  const WideString file = GetClippyBankFileName();
  if (SysPathExists(WideToUtf8(file))) {
    std::unique_ptr<TDoc> doc(CreateDocWithWindow());
    TDocOpeningOptions options;
    options.Path = file;
    bool ok = false;
    try {
      ok = doc->Load(options);
    } catch (const EAbort&) {
    }
    if (ok) {
      doc->CloseFileHandle();
          doc->Format = dfRtf;
      doc->SpecialDoc = 1;
      delete ClippyBank->Doc;
      ClippyBank->Doc = doc.release();
    }
  }
  ClippyBank->Doc->FileName = file;
  ClippyBank->Doc->Format = dfRtf;
  ClippyBank->Doc->SetFlag(dsClipboardCollector, true);
  return ClippyBank.get();
}

// ----- Services for the layers below -----------------------------------------------------------

namespace {

TDoc* HolderOf(TDoc& doc) {
  TClippyBank bank(&doc);
  bank.AddSelection(doc);
  TDoc* held = bank.Doc;
  bank.Doc = NewHolderDoc();
  held->SpecialDoc = 1;
  return held;
}

}  // namespace

void InstallClipboard() {
  SetSelectionHolderHook(&HolderOf);
  SetClipBankDocumentHook([]() -> TDoc* { return ClipboardManager().GetClippyBank()->Doc; });
  SetPrintHolderHook(&HolderOf);
}
