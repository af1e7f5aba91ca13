// The object executor: pictures and their wrapping, drop caps, sections, tables and format
// comparison, each run on the active document as one undoable operation.
#include "commands/ObjectCommands.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "commands/Command.h"
#include "commands/FileCommands.h"
#include "commands/ViewCommands.h"
#include "dialogs/Columns.h"
#include "dialogs/SmallDialogs.h"
#include "document/Document.h"
#include "document/Fragment.h"
#include "document/Objects.h"
#include "document/OpCommit.h"
#include "document/Operations.h"
#include "document/Par.h"
#include "document/Pictures.h"
#include "document/Shapes.h"
#include "document/StandIns.h"
#include "document/Tables.h"
#include "document/ViewState.h"
#include "files/Dispatcher.h"
#include "foundation/ConfigMan.h"
#include "foundation/Containers.h"
#include "foundation/Dialogs.h"
#include "foundation/InterfaceLink.h"
#include "foundation/Messages.h"
#include "foundation/Paths.h"
#include "foundation/Sounds.h"
#include "panels/SectionPanel.h"

namespace {

// Stands for "no operation queued" in ExecuteObjectCommand. Commands that need nothing but an
// operation kind put it in a local there, and one DoOperation0 after the switch runs it, so no
// real kind reached that way may have the value 255.
constexpr uint8_t kNoPendingKind = 255;
constexpr uint32_t kInsertCellsDown = 0x4000;
constexpr uint32_t kDeleteCellsLeft = 0x2000;
constexpr uint32_t kEditWrapPointsAtOnce = 0x08;
// Bounds more than the dialogs: column counts are stored in uint8_t entries of
// GeneralOptions.TblData, where 63 fits. The split-cells command limits its rows with this
// constant too, because they are kept in the same array.
constexpr int32_t kMaxTableColumns = 63;
constexpr int32_t kMaxTableRows = 16384;
constexpr int kFormatBrushSound = 10080;
constexpr int kDeletionSound = 2300;
constexpr int kSectionsPanel = 3;
constexpr int32_t kDeleteTextCaption = 20;
constexpr TStateFlag kFormattingTable = static_cast<TStateFlag>(144);
constexpr TStateFlag kSelectingTable = dsNoRectCells;

// Passes an address through the integer-like argument of an operation. The callers pass locals of
// their own, so those must stay alive until the DoOperation call has returned.
TOpArg Arg(const void* p) { return reinterpret_cast<TOpArg>(p); }

// Document order: the paragraph decides first, and the offset counts only within the same
// paragraph. Equal positions are not before each other, so a caret on the edge of a range counts
// as inside it in SelectObjects.
bool Before(const TTextPos& a, const TTextPos& b) { return a.Par < b.Par || (a.Par == b.Par && a.Offset < b.Offset); }

// The selected objects of a kind (1 pictures, 2 horizontal lines) in a pooled list.
class TSelectedObjects {
 public:
  // The list is borrowed from a pool and goes back in the destructor, so neither it nor the
  // reference from List() may be kept beyond this object. Copying is deleted because two owners
  // would release the same list twice. With ranges given, the collector receives that fragment as
  // well.
  TSelectedObjects(TDoc& doc, uint8_t kinds, TCompoundFragment* ranges = nullptr) : list_(AcquireList()) {
    doc.CollectSelectedObjects(list_, ranges, kinds);
  }
  ~TSelectedObjects() { ReleaseList(list_); }
  TSelectedObjects(const TSelectedObjects&) = delete;
  TSelectedObjects& operator=(const TSelectedObjects&) = delete;
  TList& List() { return *list_; }
  int32_t Count() const { return list_->Count; }
  TShape* At(int32_t i) const { return list_->Get<TShape>(i); }

 private:
  TList* list_;
};

// Refreshes the section ranges first, since FirstPar and LastPar are read right after. A paragraph
// outside every range gets the last section, and null comes back only when the document has no
// sections.
TSection* SectionOfPar(TDoc& d, int32_t par) {
  d.UpdateSectionRanges();
  for (int32_t i = 0; i < d.Sections->Count; ++i) {
    TSection* s = d.Sections->Get<TSection>(i);
    if (par >= s->FirstPar && par <= s->LastPar) return s;
  }
  return d.Sections->Count ? d.Sections->Get<TSection>(d.Sections->Count - 1) : nullptr;
}

// The rows the selection covers (the caret's row without one), each with its range refreshed.
std::vector<TTableRow*> SelectedRows(TDoc& d) {
  std::vector<TTableRow*> rows = d.GetSelectedRows();
  // Sorted by first paragraph, because the callers rely on document order: RunFormatRows takes the
  // table's paragraph from the front row, and ToggleHeaderRows compares each row with the one
  // before it.
  std::sort(rows.begin(), rows.end(), [](const TTableRow* a, const TTableRow* b) {
    return a->RowRange.Start.Pos.Par < b->RowRange.Start.Pos.Par;
  });
  return rows;
}

// Shared last step of the cell alignment and header row commands. The caller fills Rows and
// Formats in parallel; only TablePar is set here, from the first row, so rows must be sorted and
// must be the same rows the request holds.
void RunFormatRows(TDoc& d, TFormatRowsArgs& request, const std::vector<TTableRow*>& rows) {
  if (rows.empty()) return;
  request.TablePar = rows.front()->RowRange.Start.Pos.Par;
  d.DoOperation1(okFormatRows, Arg(&request));
}

// Opens the format dialog for the selected objects of one kind and commits what changed. Props
// runs parallel to the object list throughout, so any reordering or removal must be done to both.
// A missing host dialog counts as a cancel.
void FormatSelectedObjects(TDoc& d, uint8_t kind) {
  TObjectCommandHost& h = ObjectCommandHost();
  TSelectedObjects objects(d, kind);
  if (objects.Count() == 0) return;
  // The object at the caret goes first.
  for (int32_t i = 1; i < objects.Count(); ++i) {
    TShape* s = objects.At(i);
    if (s->Par == d.Par(d.Caret.Pos.Par) && s->Pos == d.Caret.Pos.Offset) {
      objects.List().Delete(i);
      objects.List().Insert(0, reinterpret_cast<TListItem>(s));
      break;
    }
  }
  TFormatShapesRequest request;
  for (int32_t i = 0; i < objects.Count(); ++i) request.Props.push_back(objects.At(i)->Props);
  if (kind == 2) {
    int32_t width = 0;
    TPageParams page{};
    d.GetCaretPageParams(page);
    width = page.Width - page.MarginLeft - page.MarginRight;
    if (!h.HorizontalLineFormat || !h.HorizontalLineFormat(request.Props[0], width)) return;
    // Only the first line's properties are edited. If they come back unchanged nothing is
    // committed, even when the other lines differ from it; otherwise they are copied to all the
    // selected lines.
    if (request.Props[0].IsEqual(objects.At(0)->Props)) return;
    for (size_t i = 1; i < request.Props.size(); ++i) request.Props[i] = request.Props[0];
    d.DoOperation3(okFormatShapes, Arg(&objects.List()), 0, Arg(&request));
    return;
  }
  if (!h.PictureFormat || !h.PictureFormat(d, objects.List(), request.Props)) return;
  // Drops the pictures whose properties came back as they were, so the operation gets just the
  // changed ones. Going from the end keeps the lower indexes valid while entries are removed from
  // both lists.
  for (int32_t i = objects.Count() - 1; i >= 0; --i) {
    if (!request.Props[static_cast<size_t>(i)].IsEqual(objects.At(i)->Props)) continue;
    objects.List().Delete(i);
    request.Props.erase(request.Props.begin() + i);
  }
  if (objects.Count()) d.DoOperation3(okFormatShapes, Arg(&objects.List()), 0, Arg(&request));
}

// Narrows the selection to the objects of one kind inside it. Inline objects and drop caps become
// text ranges in the selection, while floating pictures are held separately in SelectedObjects.
// The flag scope spans the whole function, so it also covers the caret moves and selection updates
// below.
void SelectObjects(TDoc& d, TCommandId id) {
  TFlagScope keepShapes(d, dsKeepSelectedShapes);
  d.FormatAllPages();
  TPooledFragment ranges;
  if (id == 15045 || id == 15115) {
    const uint8_t kind = id == 15045 ? 1 : 2;
    TSelectedObjects objects(d, kind, ranges.Get());
    d.SelectedObjects->Clear();
    if (kind == 1)
      for (int32_t i = 0; i < objects.Count(); ++i)
        if (objects.At(i)->IsFloating()) d.SelectedObjects->Add(reinterpret_cast<TListItem>(objects.At(i)));
  } else {
    // The drop caps: the whole field of each.
    d.RefreshSelectionObjectLists(255);
    if (const TList* caps = d.SelectionObjects[solDropCaps])
      for (int32_t i = 0; i < caps->Count; ++i) {
        TTextRange r;
        if (d.CopyFieldRange(caps->Get<TField>(i), r)) ranges->AddRangeRec(r);
      }
  }
  if (ranges->Count() > 0) {
    d.Selection->Assign(*ranges.Get());
    d.SelectionChanged();
    const TTextRange& first = *ranges->Ranges(0);
    // The caret is left alone while it lies within the first range, edges included. Otherwise it
    // moves to that range's end, so that it belongs to the new selection.
    if (Before(d.Caret.Pos, first.Start.Pos) || Before(first.End.Pos, d.Caret.Pos)) {
      TFlagScope quiet(d, dsScrollWithoutPaint);
      d.SetCaret(first.End.Pos.Par, first.End.Pos.Offset, 0, -1);
    }
  } else if (d.SelectedObjects->Count > 0) {
    // Only floating pictures: the caret goes to the paragraph the last of them is anchored in.
    d.SelectionChanged();
    const auto* last = reinterpret_cast<const TShape*>(d.SelectedObjects->Items[d.SelectedObjects->Count - 1]);
    int32_t par = -1, offset = 0;
    // Moves the caret only when the anchor is known, lies in another paragraph and is a valid
    // index. A picture without an anchor position leaves the caret where it was.
    if (last->AnchorPos(par, offset) && par != d.Caret.Pos.Par && par >= 0 && par < d.ParCount()) {
      TFlagScope quiet(d, dsScrollWithoutPaint);
      d.SetCaret(par, 0, 0, -1);
    }
  } else {
    // Nothing of this kind was found, so the text selection stays as it is and neither scrolling
    // nor repainting is needed.
    return;
  }
  if (!d.AllSelectedItemsVisible()) d.ScrollToNextSelectedItem();
  d.Repaint();
}

// Shows one dialog for all selected drop caps. It starts from the first one's values, and a value
// the others do not share becomes a "keep" mark: kDropCapKeep for position and lines, -1 for
// distance. With line counts 3, 3 and 2, for example, Lines turns into kDropCapKeep.
void FormatDropCap(TDoc& d) {
  d.RefreshSelectionObjectLists(255);
  TList* caps = d.SelectionObjects[solDropCaps];
  if (!caps || caps->Count == 0) return;
  const TField* first = caps->Get<TField>(0);
  TDropCapOptions options;
  if (first->DropCap) {
    options.Position = first->DropCap->Position;
    options.Lines = first->DropCap->Lines;
    options.Distance = first->DropCap->Distance;
  }
  for (int32_t i = caps->Count - 1; i >= 1; --i) {
    const TField* f = caps->Get<TField>(i);
    if (!f->DropCap) continue;
    if (f->DropCap->Position != options.Position) options.Position = kDropCapKeep;
    if (f->DropCap->Lines != options.Lines) options.Lines = kDropCapKeep;
    if (f->DropCap->Distance != options.Distance) options.Distance = -1;
  }
  if (!ExecuteDropCapForm(options)) return;
  // Position 0 is handed to command 15132, which runs the same operation kind without any options.
  // The keep mark differs from 0, so a mixed selection does not end up here unless the user picks
  // that position.
  if (options.Position == 0) {
    ExecuteCommand(15132);
    return;
  }
  d.DoOperation3(okFormatDropCaps, Arg(caps), 1, Arg(&options));
}

// The section break commands act on the caret's section; the Control Board's Sections panel
// shows it.
void ShowCaretSection(TDoc& d) {
  ShowSectionInPanel(d, SectionOfPar(d, d.Caret.Pos.Par));
}

// Removes the break between two sections, given as the one that goes and the one that stays. Doing
// nothing for null or equal sections lets callers pass a neighbour that may not exist, or two
// paragraphs that turned out to lie in one section.
void MergeSections(TDoc& d, TSection* merged, TSection* kept) {
  if (!merged || !kept || merged == kept) return;
  d.DoOperation2(okRemoveSectionBreak, Arg(merged), Arg(kept));
}


void GoToHighlightedSection(TDoc& d, TCommandId id) {
  TSection* s = HighlightedSection(d, 0);
  if (!s) return;
  LeaveHeaderFooter();
  d.UpdateSectionRanges();
  const bool inside = d.Caret.Pos.Par >= s->FirstPar && d.Caret.Pos.Par <= s->LastPar;
  // 15660 leaves a caret that is already inside the section where it is, whereas 15675 always puts
  // it at the section's start. Both then bring the caret into view.
  if (id != 15660 || !inside) {
    TFlagScope keep(d, dsKeepView);
    d.SetCaret(s->FirstPar, 0, 0, -1);
  }
  d.EnsureCaretVisible(0);
  if (d.Form) d.Form->SetFocus();
}

void SelectHighlightedSection(TDoc& d) {
  TSection* s = HighlightedSection(d, 0);
  if (!s) return;
  LeaveHeaderFooter();
  d.UpdateSectionRanges();
  // Runs from the start of the first paragraph to the full length of the last one, so the
  // section's closing mark is selected too.
  d.SelectRange(s->FirstPar, 0, s->LastPar, d.ParLength(s->LastPar), 0);
  d.Repaint();
  if (d.Form) d.Form->SetFocus();
}

// The highlighted section goes with its text; the last section hands its settings to the section
// before it, whose break ends the text then.
void DeleteHighlightedSection(TDoc& d) {
  TSection* s = HighlightedSection(d, 0);
  if (!s) return;
  LeaveHeaderFooter();
  d.UpdateSectionRanges();
  const int32_t index = d.Sections->IndexOf(s);
  // Guards against a highlighted section that is no longer in the document's list and against an
  // empty range. The check needs the ranges refreshed just above.
  if (index < 0 || s->FirstPar > s->LastPar) return;
  const bool last = index == d.Sections->Count - 1;
  // The only section of a document cannot be deleted, since there is no section before it to take
  // over.
  if (last && index == 0) return;
  BeginDocBusy(&d);
  // Ends the busy state on every way out. It is declared before the operation guard, so it is
  // destroyed after it and the document still counts as busy while the guard cleans up.
  struct TBusyEnd {
    ~TBusyEnd() { EndDocBusy(); }
  } busyEnd;
  TOperationGuard guard(d);
  TOperation* op = d.BeginOperation(kDeleteTextCaption);
  guard.Hold(op);
  TTextPos start{s->FirstPar, 0};
  TTextPos end{s->LastPar, d.ParLength(s->LastPar)};
  if (last) {
    // The paragraph mark inserted below pushes the section down by one. Say the last section
    // covers paragraphs 5 to 9: the caret goes before the last character of paragraph 4, the new
    // mark splits it, and that last character becomes paragraph 5 with the section's text now in 6
    // to 10. Deleting from 5 to 10 therefore removes the old break along with the text, so start
    // stays put and only end moves.
    end.Par += 1;
    TLinePos before{};
    // The maximum with 0 keeps the offset valid should the previous paragraph have length 0.
    before.Pos = TTextPos{s->FirstPar - 1, std::max(0, d.ParLength(s->FirstPar - 1) - 1)};
    d.SetCaret(before.Pos.Par, before.Pos.Offset, 0, -1);
    d.UpdateInsertionFormat(d.Caret, 0);
    const WideString mark(1, u'\r');
    d.InsertStringOp(&mark, 0);
    auto* exchange = new TExchSectFmtOp();
    exchange->Doc = &d;
    exchange->A = s;
    exchange->B = d.Sections->Get<TSection>(index - 1);
    exchange->Execute();
  }
  end.Offset = d.ParLength(end.Par) > 0 && end.Par < d.ParCount() ? d.ParLength(end.Par) : 0;
  d.ReplaceText(nullptr, &start, &end, 0x1100);
  d.PopOperation();
  d.StoreSelectionInPostActions();
  // The guard lets go of the operation before it is passed on, so that only FinishCommitOrDrop
  // deals with it from here. Leaving earlier would have left it to the guard.
  guard.Release();
  FinishCommitOrDrop(d, op);
  PlayEventSound(kDeletionSound);
  if (d.Form) d.Form->SetFocus();
}

// Works on the section where the selection starts, or the caret's section when there is no start
// paragraph. A cancelled dialog or unchanged values commit nothing, which avoids an empty undo
// step.
void FormatPageNumbering(TDoc& d) {
  TPar* start = d.GetSelStartPar();
  TSection* s = SectionOfPar(d, start ? d.Paragraphs->IndexOf(start) : d.Caret.Pos.Par);
  if (!s) return;
  int32_t format = s->PageNumFormat, first = s->PageNumStart;
  if (!ExecutePgnFmtForm(format, first) || (format == s->PageNumFormat && first == s->PageNumStart)) return;
  TPageNumbering numbering{static_cast<uint8_t>(format), first};
  d.DoOperation1(okSetPageNumbering, Arg(&numbering));
}

// The page-number dialog on the last choice; on OK the numbers go into the headers or footers.
void InsertPageNumbersFromDialog(TDoc& d) {
  TPageNumChoice choice{GeneralOptions.InsPgNum[0], GeneralOptions.InsPgNum[1], GeneralOptions.InsPgNum[2]};
  if (!ExecutePageNumForm(choice)) return;
  GeneralOptions.InsPgNum[0] = choice.Position;
  GeneralOptions.InsPgNum[1] = choice.Alignment;
  GeneralOptions.InsPgNum[2] = choice.FirstPage;
  d.InsertPageNumbers(choice.Position, choice.Alignment, choice.FirstPage != 0);
}

// Brings up the document that holds the default table, creating what is missing: an open document
// with that path is used first, then the file on disk, then a new document given that path. It
// makes sure there is a table, selects the first one and tells the user to format it.
void EditDefaultTable() {
  const WideString path = GetDefaultTablePath();
  TDoc* table = nullptr;
  for (TDoc* doc : OpenDocumentList())
    if (doc->FileName == path) table = doc;
  if (!table) {
    if (FileExists(path)) {
      GetDocDispatcher().OpenDocument(path, 7, 4);
    } else {
      table = NewEmptyDocument();
      if (table) table->FileName = path;
    }
    // The list of open documents is searched again because the result of OpenDocument is not used
    // here; a file that failed to open leaves table null and ends the function.
    for (TDoc* doc : OpenDocumentList())
      if (doc->FileName == path) table = doc;
  }
  if (!table) return;
  table->Activate();
  bool hasTable = false;
  // Only the first story is searched, so a table in another story does not count. Without one, a
  // table of 10 by 10 is inserted at the start.
  for (int32_t p = 0; p < table->StoryCounts[0] && !hasTable; ++p) hasTable = table->IsTablePar(p);
  if (!hasTable) {
    table->SetCaret(0, 0, 0, -1);
    table->DoOperation3(okInsertTable, 10, 10, 0);
  }
  for (int32_t p = 0; p < table->StoryCounts[0]; ++p)
    if (table->IsTablePar(p)) {
      TTextRange r;
      table->GetTableRange(p, r);
      table->SelectRangeRec(r, 0);
      break;
    }
  table->SetModified(false);
  table->ClearUndoHistory();
  ShowInfo(Msg(SApplyTheDesiredDefaultFormatting));
}

// Steps the comparison by its mode. From mode 0 or 3, two selected ranges fill A and B at once and
// give mode 3, while a single range fills only A and gives mode 2. Any other case, such as no
// selection, three ranges or a call in mode 2, sets mode 1 and leaves A and B as they are. The
// host display is called each time.
void CompareFormatting(TDoc& d) {
  TCompareFormatting& c = CompareFormattingOf(d);
  const int32_t ranges = d.HasSelection() ? d.Selection->Count() : 0;
  if ((c.Mode == 0 || c.Mode == 3) && ranges >= 1 && ranges <= 2) {
    if (ranges == 2) {
      c.A->SetRange(*d.Selection->Ranges(0));
      c.B->SetRange(*d.Selection->Ranges(1));
      c.Mode = 3;
    } else {
      c.A->Assign(*d.Selection);
      c.Mode = 2;
      const TTextPos end = d.Selection->Ranges(0)->End.Pos;
      // Moves the caret to the end of the range just stored in A. The position is copied out
      // beforehand because SetCaret may change the selection it was read from.
      d.SetCaret(end.Par, end.Offset, 0, -1);
    }
  } else {
    c.Mode = 1;
  }
  if (ObjectCommandHost().ShowComparison) ObjectCommandHost().ShowComparison(d);
}

// Kept by the documents' serial numbers, which are never reused: the state of a closed document
// can never be taken for another's.
std::map<int32_t, std::unique_ptr<TCompareFormatting>>& CompareStates() {
  static std::map<int32_t, std::unique_ptr<TCompareFormatting>> states;
  return states;
}

}  // namespace

TObjectCommandHost& ObjectCommandHost() {
  static TObjectCommandHost host;
  return host;
}

TCompareFormatting::TCompareFormatting()
    : A(std::make_unique<TCompoundFragment>()), B(std::make_unique<TCompoundFragment>()) {}
TCompareFormatting::~TCompareFormatting() = default;

// Creates the state on first use, so the caller always gets a valid reference. It stays valid
// until ForgetCompareFormatting is called for the document, because a map does not move its
// entries and the state itself is on the heap.
TCompareFormatting& CompareFormattingOf(TDoc& doc) {
  auto& slot = CompareStates()[doc.Serial];
  if (!slot) slot = std::make_unique<TCompareFormatting>();
  return *slot;
}
void ForgetCompareFormatting(const TDoc& doc) { CompareStates().erase(doc.Serial); }

// Applies one layout command to every selected picture. Each picture's properties are changed in a
// copy, compared with the original, and only the differing ones go to a single okFormatShapes
// operation, so repeating a layout that is already set commits nothing.
void SetPictureLayout(TDoc& d, TCommandId id) {
  TSelectedObjects pictures(d, 1);
  if (pictures.Count() == 0) return;
  TFormatShapesRequest request;
  request.Props.resize(static_cast<size_t>(pictures.Count()));
  std::vector<bool> changed(static_cast<size_t>(pictures.Count()), false);
  bool editWrapPoints = false;
  for (int32_t i = pictures.Count() - 1; i >= 0; --i) {
    TShape* shape = pictures.At(i);
    TShapeProps copy = shape->Props;
    int32_t w = copy.WrapType;
    // Supplies a wrap outline for a picture about to get wrap type 4 or 5: the contour of its
    // bitmap, or the default polygon when there is no bitmap. A custom outline is kept. It reads w
    // by reference and does nothing once w is 4 or 5, so it must be called before w is changed.
    auto buildPolygon = [&] {
      if (copy.HasCustomWrapPolygon() || w == 4 || w == 5) return;
      TBitmap* bitmap = shape->Picture ? shape->Picture->GetBitmap() : nullptr;
      copy.WrapPolygon = bitmap ? TDocGraphic::ComputeWrapContour(*bitmap) : DefaultWrapPolygon();
    };
    switch (id) {
      case 15081:
      case 15082:
      case 15083:
      case 15085:
        w = id == 15081 ? 0 : id == 15082 ? 2 : id == 15083 ? 1 : 3;
        // Types 0, 1, 2 and 3 are set here with the behind-document property removed. Command
        // 15084 also uses type 3 but sets that property, which is all that tells it apart from
        // 15085.
        copy.RemoveProp(spBehindDocument);
        break;
      case 15084:
        w = 3;
        copy.SetProp(spBehindDocument, 1);
        break;
      case 15086:
      case 15087:
        buildPolygon();
        w = id == 15086 ? 4 : 5;
        copy.SetProp(spBehindDocument, 1);
        // Going straight on to the wrap points needs both the user option and exactly one selected
        // picture; 15088 asks for it regardless of the option.
        editWrapPoints = pictures.Count() == 1 && (GeneralOptions.FlagsDOff & kEditWrapPointsAtOnce);
        break;
      case 15088:
        // A picture that already has type 4 or 5 keeps it, so 15088 changes the layout only when
        // there is no outline wrapping yet.
        if (w != 4 && w != 5) {
          buildPolygon();
          w = 4;
          copy.SetProp(spBehindDocument, 1);
        }
        editWrapPoints = true;
        break;
      case 15089:
        if (copy.HasCustomWrapPolygon()) copy.WrapPolygon = DefaultWrapPolygon();
        break;
      case 15095:
      case 15096: {
        const int32_t rel = copy.GetProp(spPosRelV);
        const bool movesWithText = rel == 2 || rel == 3;
        // Skips pictures with wrap type 0, those already in the wanted state and those without a
        // rectangle. For 15095, a vertical reference of 2 or 3 already counts as moving with the
        // text, so a 3 is not rewritten to 2.
        if (w == 0 || movesWithText == (id == 15095) || !copy.HasRect()) break;
        TShapePageBox box;
        TRect onPage;
        // Order matters: the page position is worked out with the old vertical reference, then the
        // reference changes, then the offsets are computed anew from that same position. Changing
        // the reference first would read the old offsets against the wrong base and shift the
        // picture.
        shape->GetPageRect(copy.Rect, box, onPage, &copy);
        copy.SetProp(spPosRelV, id == 15095 ? 2 : 0);
        shape->PageRectToOffsets(onPage, box, copy.Rect, &copy);
        break;
      }
      default:
        if (id >= 15097 && id <= 15105) {
          // Nine presets from one number: the quotient by 3 gives the horizontal position and the
          // remainder the vertical one, each from 1 to 3. For 15102 the preset is 5, so spPosH is
          // 2 and spPosV is 3. Pictures of wrap type 4 or 5 keep their wrapping, all others get
          // type 2.
          const int32_t preset = static_cast<int32_t>(id - 15097);
          if (w != 4 && w != 5) {
            w = 2;
            copy.RemoveProp(spBehindDocument);
          }
          copy.SetProp(spPosH, 1 + preset / 3);
          copy.SetProp(spPosV, 1 + preset % 3);
          copy.SetProp(spPosRelH, 0);
          copy.SetProp(spPosRelV, 0);
        }
        break;
    }
    copy.WrapType = w;
    changed[static_cast<size_t>(i)] = !copy.IsEqual(shape->Props);
    request.Props[static_cast<size_t>(i)] = std::move(copy);
  }
  for (int32_t i = pictures.Count() - 1; i >= 0; --i) {
    if (changed[static_cast<size_t>(i)]) continue;
    pictures.List().Delete(i);
    request.Props.erase(request.Props.begin() + i);
  }
  if (pictures.Count()) d.DoOperation3(okFormatShapes, Arg(&pictures.List()), 0, Arg(&request));
  if (editWrapPoints && d.SelectedObjects) {
    // Editing the wrap points starts on the one selected picture (the dialog of the points is the
    // document window's).
    ExecuteCommand(15045);
  }
}

// Inserts an empty table at the caret or, with a selection, offers to convert the text. Selections
// the operation cannot handle are refused with a message before the dialog opens.
void InsertTable(TDoc& d) {
  if (d.HasSelection() && d.Selection->Count() > 1 && !GetSelectionState(6)) {
    ShowInfo(Msg(SCurrentlyANumberOfNon));
    return;
  }
  if (d.HasSelection() && GetSelectionState(0)) {
    ShowInfo(Msg(SThisOperationCannotBeApplied));
    return;
  }
  TInsertTableChoice choice;
  choice.Mode = d.HasSelection() ? 1 : 0;
  // Stored sizes are clamped before the dialog shows them and the answer is clamped again after
  // it, so neither a bad setting nor a bad entry reaches the operation.
  choice.Columns = std::clamp<int32_t>(GeneralOptions.TblData[0], 1, kMaxTableColumns);
  choice.Rows = std::clamp<int32_t>(GeneralOptions.InsTableRows, 1, kMaxTableRows);
  const WideString defaultPath = GetDefaultTablePath();
  // Turned off while the default table's own document is the active one, where editing or
  // replacing the default from within itself would make no sense.
  choice.DefaultMenuEnabled = d.FileName != defaultPath;
  choice.RestoreAvailable = FileExists(defaultPath);
  const bool ok = ExecuteInsTableForm(d, choice);
  if (ok) {
    const int32_t columns = std::clamp<int32_t>(choice.Columns, 1, kMaxTableColumns);
    const int32_t rows = std::clamp<int32_t>(choice.Rows, 1, kMaxTableRows);
    if (choice.Mode == 0) {
      GeneralOptions.TblData[0] = static_cast<uint8_t>(columns);
      GeneralOptions.InsTableRows = rows;
      d.DoOperation3(okInsertTable, rows, columns, 0);
    } else {
      // Separator codes are character values: 9 is the tab and 44 the comma. A custom choice
      // counts only when its first character is 32 or above; an empty or control character falls
      // back to 2.
      int32_t separator = 2;
      if (choice.Separator == 1) separator = 9;
      if (choice.Separator == 2) separator = 44;
      if (choice.Separator == 3 && !choice.Other.empty() && choice.Other[0] >= 32) separator = choice.Other[0];
      d.DoOperation3(okConvertTextToTable, columns, rows, separator);
    }
  }
  // Checked outside the OK branch, so the request to edit the default table is honoured even when
  // the dialog did not return OK.
  if (choice.EditDefault) EditDefaultTable();
}

// Edits all rows of the table at the selection's start, or at the caret. Formats is filled with
// one copy per row in the same order as Rows, and the dialog works on these copies, so cancelling
// leaves the table as it was.
void ExecuteTableProperties(TDoc& d) {
  const int32_t par = d.HasSelection() ? d.Selection->Ranges(0)->Start.Pos.Par : d.Caret.Pos.Par;
  TFormatRowsArgs request;
  TTextRange table;
  d.GetTableRows(par, table, &request.Rows);
  if (request.Rows.empty()) return;
  d.ShowParEnd(std::min(table.End.Pos.Par + 1, d.ParCount() - 1));
  for (TTableRow* row : request.Rows) request.Formats.push_back(row->Format);
  if (!ExecuteTablePropsForm(d, request)) return;
  request.TablePar = d.GetTableFirstPar(par);
  request.ParAlignment = -1;
  TFlagScope formatting(d, kFormattingTable);
  d.DoOperation1(okFormatRows, Arg(&request));
}

// Splits the nine ids into two alignments: the quotient by 3 is the cell's vertical one, the
// remainder the paragraph one. For 16125, i is 5, giving vertical 1 and paragraph 2. The vertical
// value is written only to the selected cells, in copies of their rows' formats.
void SetCellAlignment(TDoc& d, TCommandId id) {
  const int32_t i = static_cast<int32_t>(id - 16120);
  const std::vector<TTableRow*> rows = SelectedRows(d);
  if (rows.empty()) return;
  TFormatRowsArgs request;
  request.Rows = rows;
  for (TTableRow* row : rows) request.Formats.push_back(row->Format);
  for (int32_t start : d.GetSelectedCellStarts()) {
    TTableRow* row = d.GetTableRow(d.GetRowEndPar(start));
    const auto it = std::find(rows.begin(), rows.end(), row);
    const int32_t cell = d.GetCellIndex(start);
    // Cells whose row is not among the collected ones, or that have no cell index, are passed
    // over; the iterator doubles as the index into Formats, which is parallel to rows.
    if (it == rows.end() || cell < 0) continue;
    TRowFormat& f = request.Formats[static_cast<size_t>(it - rows.begin())];
    if (cell < f.CellCount) f.Cells[cell].VertAlign = static_cast<uint8_t>(i / 3);
  }
  request.ParAlignment = i % 3;
  RunFormatRows(d, request, rows);
}

// A nonzero selection kind is passed on as it is, without asking. For kind 0 a dialog decides
// between 1 (left) and 0, and the answer is remembered only once confirmed.
void DeleteCells(TDoc& d) {
  const uint8_t kind = d.GetTableSelectionKind();
  if (kind != 0) {
    d.DoOperation1(okDeleteCells, kind);
    return;
  }
  bool left = (GeneralOptions.Flags & kDeleteCellsLeft) != 0;
  if (!ExecuteDelCellsForm(left)) return;
  GeneralOptions.Flags = left ? (GeneralOptions.Flags | kDeleteCellsLeft) : (GeneralOptions.Flags & ~kDeleteCellsLeft);
  d.DoOperation1(okDeleteCells, left ? 1 : 0);
}

// Turns the stored separator into a dialog button and back: 2 is button 0, 44 is button 2, any
// other value from 32 up is button 3 with that character, and the rest is button 1, the tab. An
// unusable custom character ends as the tab, 9.
void ConvertTableToText(TDoc& d) {
  TTableToTextChoice choice;
  const int32_t stored = GeneralOptions.TableToText_CellSep;
  if (stored == 2) {
    choice.Button = 0;
  } else if (stored == 44) {
    choice.Button = 2;
  } else if (stored >= 32) {
    choice.Button = 3;
    choice.Other = WideString(1, static_cast<char16_t>(stored));
  } else {
    choice.Button = 1;
  }
  if (!ExecuteTableToTextForm(choice)) return;
  int32_t separator = 9;
  if (choice.Button == 0) separator = 2;
  if (choice.Button == 2) separator = 44;
  if (choice.Button == 3 && !choice.Other.empty() && choice.Other[0] >= 32) separator = choice.Other[0];
  // Stored before the operation runs, because the operation is started without arguments and so is
  // not handed the separator directly.
  GeneralOptions.TableToText_CellSep = separator;
  d.DoOperation0(okConvertTableToText);
}

// Rows qualify as header rows when they follow each other without a gap and either begin the table
// or come right below a header row. If they qualify and at least one is plain, all become header
// rows; otherwise all lose the mark. Selecting rows 2 and 3 below a plain row 1 therefore clears
// them.
void ToggleHeaderRows(TDoc& d) {
  const std::vector<TTableRow*> rows = SelectedRows(d);
  if (rows.empty()) return;
  bool qualify = true;
  for (size_t i = 1; i < rows.size(); ++i) qualify &= rows[i]->RowIndex == rows[i - 1]->RowIndex + 1;
  const int32_t first = rows.front()->RowRange.Start.Pos.Par;
  if (qualify && first != d.GetTableFirstPar(first)) {
    const TTableRow* above = first > 0 ? d.GetTableRow(first - 1) : nullptr;
    qualify = above && above->Format.HeaderRow;
  }
  bool anyPlain = false;
  for (const TTableRow* row : rows) anyPlain |= !row->Format.HeaderRow;
  const uint8_t header = qualify && anyPlain ? 1 : 0;
  TFormatRowsArgs request;
  request.Rows = rows;
  for (TTableRow* row : rows) {
    request.Formats.push_back(row->Format);
    request.Formats.back().HeaderRow = header;
  }
  RunFormatRows(d, request, rows);
}

void TCommandManager::ExecuteObjectCommand(TCommandId id) {
  TObjectCommandHost& h = ObjectCommandHost();
  TDoc* d = ActiveDocument();
  // Done before any command runs, since the commands below read or replace the selection.
  if (d) d->DeactivateOvertypeMulSel();
  uint8_t pending = kNoPendingKind;
  auto dialog = [](const std::function<bool()>& f) { return f && f(); };
  switch (id) {
    case 15000:
      if (d) FormatSelectedObjects(*d, 1);
      break;
    case 15110:
      if (d) FormatSelectedObjects(*d, 2);
      break;
    case 15045:
    case 15115:
    case 15131:
      if (d) SelectObjects(*d, id);
      break;
    case 15046:
      if (d) {
        TFlagScope quiet(*d, dsNoSelectionRepaint);
        TPooledFragment saved(CloneFragment(*d->Selection));
        // Selection and caret are copied first because 15045 replaces both. They are put back
        // after the copy, with the repaint flag held for the whole block so the temporary
        // selection is not shown.
        const TLinePos caret = d->Caret;
        ExecuteCommand(15045);
        ExecuteCommand(3340);
        d->Selection->Assign(*saved.Get());
        d->SetCaret(caret.Pos.Par, caret.Pos.Offset, 0, caret.Line);
        d->SelectionChanged();
      }
      break;
    case 15047:
    case 15120:
      if (d) {
        {
          // The inner block ends the flag before the replacement, so only the narrowing of the
          // selection is covered by it.
          TFlagScope quiet(*d, dsNoSelectionRepaint);
          ExecuteCommand(id == 15047 ? 15045 : 15115);
        }
        d->DoOperation2(okReplaceText, 0, 0x8000);
      }
      break;
    case 15090:
    case 15091:
    case 15092:
    case 15093:
      if (d) {
        TSelectedObjects pictures(*d, 1);
        if (pictures.Count() == 0) break;
        TFormatShapesRequest request;
        // The four ids become 0 to 3 in ZRequest. Props stays empty here, and the 4 passed with
        // the list marks the request as different from the property changes, which pass 0.
        request.ZRequest = static_cast<uint8_t>(id - 15090);
        d->DoOperation3(okFormatShapes, Arg(&pictures.List()), 4, Arg(&request));
      }
      break;
    case 15130:
      if (d) FormatDropCap(*d);
      break;
    case 15132:
      pending = okFormatDropCaps;
      break;
    case 15500:
      dialog(h.ApplyTemplate);
      break;
    case 15550:
      if (d) {
        d->DoOperation0(okApplyFormatBrush);
        if (!(CommandStateFlags() & 0x10000)) d->SetCaret(d->Caret.Pos.Par, d->Caret.Pos.Offset, 0, d->Caret.Line);
        PlayEventSound(kFormatBrushSound);
      }
      break;
    case 15600:
      if (d) ExecuteColumnEditForm(d);
      break;
    case 15640:
    case 15940:
    case 15950:
    case 16170:
      if (h.DropDownButtonMenu) h.DropDownButtonMenu(id);
      break;
    case 15641:
    case 15642:
      if (d) {
        TSection* s0 = SectionOfPar(*d, d->Caret.Pos.Par);
        // The paragraph after the caret, limited to the main story, decides the second section.
        // Only when the caret is in the last paragraph of its section do the two differ; elsewhere
        // both are the same and MergeSections does nothing.
        TSection* s1 = SectionOfPar(*d, std::min(d->Caret.Pos.Par + 1, d->StoryCounts[0] - 1));
        if (id == 15641)
          MergeSections(*d, s1, s0);
        else
          MergeSections(*d, s0, s1);
      }
      break;
    case 15643:
      if (d) {
        // The board is opened first if it is hidden, then the section is set and its panel brought
        // up.
        if (!ViewOptions.ControlBoard[0]) ExecuteCommand(6500);
        ShowCaretSection(*d);
        ShowControlBoardPanel(kSectionsPanel);
      }
      break;
    case 15650:
    case 15651:
    case 15652:
    case 15653:
      if (d) {
        d->DoOperation2(okChangeSectionBreak, d->Caret.Pos.Par, static_cast<TOpArg>(id - 15650));
        ShowCaretSection(*d);
      }
      break;
    case 15660:
    case 15675:
      if (d) GoToHighlightedSection(*d, id);
      break;
    case 15661:
      if (d) SelectHighlightedSection(*d);
      break;
    case 15662:
    case 15663:
      if (d) {
        LeaveHeaderFooter();
        MergeSections(*d, HighlightedSection(*d, 0), HighlightedSection(*d, id == 15662 ? -1 : 1));
      }
      break;
    case 15664:
      if (d) DeleteHighlightedSection(*d);
      break;
    case 15700:
      if (d) FormatPageNumbering(*d);
      break;
    case 15750:
      if (d) InsertPageNumbersFromDialog(*d);
      break;
    case 15800:
    case 15811:
    case 15812:
    case 15813:
    case 15814:
    case 15820:
    case 15825:
    case 15835:
      if (h.FormatPalette) h.FormatPalette(id);
      break;
    case 15830:
      if (MouseToolMode() == 2)
        ExecuteCommand(700);
      else if (h.FormatPalette)
        h.FormatPalette(id);
      break;
    case 15900:
      if (d) InsertTable(*d);
      break;
    case 15910:
      pending = okInsertRowsAbove;
      break;
    case 15911:
      pending = okInsertRowsBelow;
      break;
    case 15920:
      pending = okInsertColumnsLeft;
      break;
    case 15921:
      pending = okInsertColumnsRight;
      break;
    case 15930:
      if (d) {
        bool down = (GeneralOptions.Flags & kInsertCellsDown) != 0;
        if (!ExecuteInsCellsForm(down)) break;
        GeneralOptions.Flags =
            down ? (GeneralOptions.Flags | kInsertCellsDown) : (GeneralOptions.Flags & ~kInsertCellsDown);
        d->DoOperation1(okInsertCells, down ? 1 : 0);
      }
      break;
    case 15951:
    case 15953:
      if (d) {
        TTextRange r;
        if (id == 15951)
          d->GetCellRange(d->Caret.Pos.Par, r);
        else
          d->GetRowRange(d->Caret.Pos.Par, r);
        d->SelectRangeRec(r, 0);
        ApplyMouseToolToSelection();
      }
      break;
    case 15954:
      if (d) {
        TFlagScope selecting(*d, kSelectingTable);
        TTextRange r;
        d->GetTableRange(d->Caret.Pos.Par, r);
        d->SelectRangeRec(r, 0);
        ApplyMouseToolToSelection();
      }
      break;
    case 16000:
      if (d) ExecuteTableProperties(*d);
      break;
    case 16100:
      ViewOptions.Flags ^= kViewGridlines;
      RefreshAllDocWindows();
      break;
    case 16110:
      pending = okMergeCells;
      break;
    case 16111: {
      int32_t columns = std::clamp<int32_t>(GeneralOptions.TblData[1], 1, kMaxTableColumns);
      int32_t rows = std::clamp<int32_t>(GeneralOptions.TblData[2], 1, kMaxTableColumns);
      if (!d || !ExecuteSplitCellsForm(*d, columns, rows)) break;
      columns = std::clamp<int32_t>(columns, 1, kMaxTableColumns);
      rows = std::clamp<int32_t>(rows, 1, kMaxTableColumns);
      GeneralOptions.TblData[1] = static_cast<uint8_t>(columns);
      GeneralOptions.TblData[2] = static_cast<uint8_t>(rows);
      // Splitting into one by one would change nothing, so no operation is queued; the stored
      // column count becomes 2 instead, which the dialog offers next time.
      if (columns == 1 && rows == 1)
        GeneralOptions.TblData[1] = 2;
      else
        pending = okSplitCells;
      break;
    }
    case 16112:
      pending = okSplitTable;
      break;
    case 16113:
      if (d && ExecuteSortRowsForm(*d)) pending = okSortTableRows;
      break;
    case 16120:
    case 16121:
    case 16122:
    case 16123:
    case 16124:
    case 16125:
    case 16126:
    case 16127:
    case 16128:
      if (d) SetCellAlignment(*d, id);
      break;
    case 16150:
      if (d) DeleteCells(*d);
      break;
    case 16155:
      pending = okDistributeRowsEvenly;
      break;
    case 16156:
      pending = okDistributeColumnsEvenly;
      break;
    case 16160:
      if (d) ConvertTableToText(*d);
      break;
    case 16190:
      if (d) ToggleHeaderRows(*d);
      break;
    case 17000:
    case 17001:
    case 17002:
      // The ids switch two flags: 17000 passes true and false, 17001 false and true, 17002 true
      // for both.
      if (d) d->SelectSimilarFormatting(id != 17001, id != 17000);
      break;
    case 17005:
      if (d) CompareFormatting(*d);
      break;
    default:
      // The three tests below stand for ids handled by range or too rare for a label. Their ranges
      // do not overlap, so at most one applies, and an unknown id falls through without effect.
      if (d && id >= 15050 && id <= 15057) d->DoOperation1(okReducePictureColors, static_cast<TOpArg>(id - 15050));
      if (d && ((id >= 15081 && id <= 15089) || (id >= 15095 && id <= 15105))) SetPictureLayout(*d, id);
      if (d && id == 15952) {
        // Selects the cells of the table that lie between the caret cell's left and right bounds.
        // The selection is replaced only when some were found, so an empty result keeps the old
        // one.
        int32_t left = 0, right = 0;
        d->GetCellBounds(d->Caret.Pos.Par, left, right);
        TTextRange table;
        d->GetTableRange(d->Caret.Pos.Par, table);
        TPooledFragment cells(d->GetCellsInColumns(table, kNotPlaced, left, right, kNotPlaced));
        if (cells->Count()) {
          d->Selection->Assign(*cells.Get());
          d->SelectionChanged();
          ApplyMouseToolToSelection();
        }
      }
      break;
  }
  // The queued operation runs here, once, and only with a document. Every case leaves the switch
  // by break, so the interface update below follows even a cancelled dialog.
  if (d && pending != kNoPendingKind) d->DoOperation0(pending);
  RequestUIUpdate();
}
