// The paragraph commands: alignment, indents, spacing, flags, borders, styles and lists, applied
// to the paragraphs of the selection in one undoable operation, or to the Format Brush while the
// brush takes the command.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "commands/Captions.h"
#include "commands/Command.h"
#include "commands/FormatCommands.h"
#include "commands/StandIns.h"
#include "dialogs/Borders.h"
#include "dialogs/ListForm.h"
#include "dialogs/ListGallery.h"
#include "dialogs/ParFormat.h"
#include "document/Document.h"
#include "document/FormatBrush.h"
#include "document/CommandLinks.h"
#include "document/Fragment.h"
#include "document/InlineCodes.h"
#include "document/Lists.h"
#include "document/Objects.h"
#include "document/Operations.h"
#include "document/ParFormat.h"
#include "document/StandIns.h"
#include "document/Styles.h"
#include "files/NewDocs.h"
#include "foundation/BandServices.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/InterfaceLink.h"
#include "foundation/Messages.h"
#include "foundation/Sounds.h"
#include "platform/rtl/Strings.h"

namespace {

// Each paragraph command starts from the common format c of its target and builds a sparse change
// p, in which kUndef stands for an attribute that is left alone. A case of the switch either fills
// p and raises apply, or runs its own operation through one of the helpers here and leaves apply
// false. At the end p becomes the brush's format, or loses what already equals c and goes to the
// document as a single operation. The list helpers compare lists by pointer, so two lists with
// equal definitions still count as different lists. A list that a dialog edits in place is put
// back to its saved definition before an operation records the change.
constexpr int32_t kUndef = kUndefined32;
using PF = TParFormat;

// Operation arguments are plain numbers, so a pointer travels as its bit value. What it points to,
// often a local of the caller, must live until the operation call returns.
TOpArg Arg(const void* p) { return reinterpret_cast<TOpArg>(p); }

// The paragraphs of a range list, each once, in order.
std::vector<int32_t> ParsOf(const TCompoundFragment& ranges) {
  // Both ends of a range are inclusive, so ranges that meet in one paragraph list it twice: 4-6
  // and 6-7 give 4, 5, 6, 6, 7, and after sorting and unique 4, 5, 6, 7.
  std::vector<int32_t> pars;
  for (int32_t i = 0; i < ranges.Count(); ++i) {
    const TTextRange& r = *ranges.Ranges(i);
    for (int32_t p = r.Start.Pos.Par; p <= r.End.Pos.Par; ++p) pars.push_back(p);
  }
  std::sort(pars.begin(), pars.end());
  pars.erase(std::unique(pars.begin(), pars.end()), pars.end());
  return pars;
}

// The list check of the commands that format a list directly: a style-controlled list is
// answered with the message that points to the style's list settings, and the command does not
// run (false).
bool ListCheck(TDoc& d, TCommandId id, const PF& c) {
  // A format without a list passes the check, so a caller that needs a list must still test for
  // null itself, as the symbol and picture commands do.
  TAutoList* list = ListOfFormat(c);
  if (!list || !d.StyleUsesList(list)) return true;
  // The style of the first selected paragraph is preferred when its list is this one. Otherwise
  // the loop below takes the lowest style index that carries the list, and -1 remains when there
  // is none.
  int32_t style = -1;
  if (TPar* first = d.GetSelStartPar()) {
    const int32_t own = first->Format.Get(PF::Style);
    if (const TStyle* s = d.Styles->StyleAt(own); s && ListOfFormat(s->ParFormat) == list) style = own;
  }
  for (int32_t i = 0; style < 0 && i < d.Styles->StyleCount(); ++i)
    if (ListOfFormat(d.Styles->StyleAt(i)->ParFormat) == list) style = i;
  const std::string caption = WideToUtf8(GetCommandCaption(id));
  const std::string name = style >= 0 ? WideToUtf8(d.Styles->StyleAt(style)->DisplayName) : std::string();
  // Yes opens the style's list settings, but only if a style was found. Either answer ends in
  // false, so the calling command does not go on to format the list directly.
  if (ShowMessageDlg(FormatMsg(STheCommandFormatsListsDirectly, {caption, name}), mkConfirmation, mbYes | mbNo) ==
          mrYes &&
      style >= 0)
    d.EditStyleListFormat(style);
  return false;
}

// The level's indents become those that every paragraph of the ranges with the list (and, in a
// multi-level list, the level) shares; a level without such paragraphs keeps its own.
void TakeCommonIndents(TDoc& d, TAutoList& list, const std::vector<int32_t>& pars) {
  // Writes straight into the list, outside any operation. Callers therefore clone the list first
  // and assign the clone back once the dialog has closed.
  for (int32_t level = 0; level < list.UsedLevelCount(); ++level) {
    bool seen = false, same = true;
    int32_t first = 0, left = 0;
    // One differing paragraph is enough to keep the level as it is: left indents 720 and 720 set
    // the level to 720, while 720 and 1080 clear same and change nothing.
    for (int32_t p : pars) {
      const PF& f = d.Par(p)->Format;
      if (ListOfFormat(f) != &list || ListLevelOfFormat(list, f) != level) continue;
      if (!seen) {
        seen = true;
        first = f.Get(PF::FirstIndent);
        left = f.Get(PF::LeftIndent);
      } else if (f.Get(PF::FirstIndent) != first || f.Get(PF::LeftIndent) != left) {
        same = false;
      }
    }
    if (seen && same) {
      list.Levels[level].ParFormat.Set(PF::FirstIndent, first);
      list.Levels[level].ParFormat.Set(PF::LeftIndent, left);
    }
  }
}

// Gives the whole document in the form ParsOf returns, so TakeCommonIndents can work on either.
std::vector<int32_t> AllPars(TDoc& d) {
  std::vector<int32_t> pars(static_cast<size_t>(d.ParCount()));
  for (int32_t p = 0; p < d.ParCount(); ++p) pars[static_cast<size_t>(p)] = p;
  return pars;
}

// Applies a list that is not yet the document's: an equal list of the document, or the list
// itself added to the document's lists.
void ApplyNewList(TDoc& d, TAutoList* chosen) {
  // Takes over the chosen list: it is deleted when the document has an equal one, else handed to
  // the document. The caller must not use its pointer afterwards.
  if (TAutoList* equal = d.FindEqualList(*chosen)) {
    delete chosen;
    chosen = equal;
  } else {
    d.AddList(chosen);
  }
  d.DoOperation1(okApplyList, Arg(chosen));
}

// The list dialog (9315) on the current list.
void RunListDialog(TDoc& d, const PF& c, const TCompoundFragment& ranges) {
  // Differing lists in the selection show up as an undefined list attribute. There is then no list
  // to edit, and the dialog starts from kMixedListMarker, which is only compared here and never
  // dereferenced as a list.
  const bool mixed = c.Get(PF::List) == kUndef;
  TAutoList* list = mixed ? nullptr : ListOfFormat(c);
  std::unique_ptr<TAutoList> saved;
  if (list) {
    // The clone must be taken before TakeCommonIndents writes to the list, or the restore further
    // down would bring back the changed indents.
    saved.reset(CloneAutoList(*list));
    TakeCommonIndents(d, *list, d.HasSelection() ? ParsOf(ranges) : AllPars(d));
  }
  bool ok = false;
  TAutoList* chosen = mixed ? kMixedListMarker : list;
  uint8_t level = 0;
  uint8_t scope = 0;
  // When the override is refused, ok stays false and the code still runs on to the restore, which
  // is needed because the indents have already been changed.
  if (d.ConfirmStyleListOverride()) {
    TGenerateListPreviewOptions options;
    options.List = list;
    ok = ExecuteListForm(MsgW(SList1913), chosen, level, &d, 11, &options, nullptr, &scope);
  }
  // A mixed selection left as it was changes nothing.
  if (chosen == kMixedListMarker) return;
  // The whole list in scope: the list's definition changes in place.
  if (ok && list && chosen && chosen != list && scope == 1) {
    // The dialog returned a separate list that is needed only as the new definition, so it is
    // freed on leaving this block. The old definition goes back first, so that the operation
    // starts from the state before the dialog.
    std::unique_ptr<TAutoList> result(chosen);
    list->Assign(*saved);
    if (!list->SameAs(*result, 0)) d.DoOperation2(okChangeListDefinition, Arg(list), Arg(result.get()));
    return;
  }
  // The dialog edits the list in place; the document's list keeps its definition until an
  // operation changes it, so that the change can be undone.
  std::unique_ptr<TAutoList> edited;
  // The comparison and the clone must come before the restore below, which overwrites the edits
  // held in the list itself.
  const bool inPlace = ok && list && chosen == list && !list->SameAs(*saved, 0);
  if (inPlace) edited.reset(CloneAutoList(*list));
  if (list) list->Assign(*saved);
  if (!ok) return;
  // A null choice means no list. When the choice is the same list and nothing in it changed, none
  // of the branches runs and no operation is made.
  if (!chosen) {
    d.DoOperation0(okRemoveListFormat);
  } else if (inPlace) {
    d.DoOperation2(okChangeListDefinition, Arg(list), Arg(edited.get()));
  } else if (chosen != list) {
    ApplyNewList(d, chosen);
  }
}

// The bullet, numbering and outline toggles (k 0, 1, 2).
void ToggleList(TDoc& d, int k, const PF& c) {
  if (!d.ConfirmStyleListOverride()) return;
  LoadListGallery(0);
  std::vector<TAutoList*> kind;
  // Empty gallery slots are skipped, so an index into kind counts only the lists of this kind and
  // is not a gallery position.
  for (TAutoList* g : ListGalleryLists())
    if (g && g->GetListKind() == k) kind.push_back(g);
  const int32_t entry = ListGalleryDefault(k);
  // A negative default entry, or a gallery without lists of this kind, turns the command into
  // removing the list format.
  if (entry < 0 || kind.empty()) {
    d.DoOperation0(okRemoveListFormat);
    return;
  }
  // The entry is limited to the last list of its kind: entry 7 with five lists takes index 4.
  TAutoList* template_ = kind[static_cast<size_t>(std::min<int32_t>(entry, static_cast<int32_t>(kind.size()) - 1))];
  // With this flag set the test for switching off is skipped, so the list is applied even where
  // the paragraphs already have one of the same kind.
  if (!(CommandStateFlags() & 0x100)) {
    bool remove;
    TAutoList* current = ListOfFormat(c);
    // A selection with differing lists loses them on the first use of the command; a second use
    // then finds no list and applies one.
    if (c.Get(PF::List) == kUndef) {
      remove = true;
    } else if (!current) {
      remove = false;
    } else {
      // Paragraphs on different levels of a multi-level list give kUndef, which counts as a reason
      // to remove for bullets and numbering. A single-level list has no such doubt, so its level
      // is always looked up.
      const int32_t lv = c.Get(PF::ListLevel) == kUndef && !current->SingleLevel ? kUndef : ListLevelOfFormat(*current, c);
      switch (k) {
        case 0: remove = lv == kUndef || current->IsLevelBullet(lv); break;
        case 1: remove = lv == kUndef || current->IsLevelNumbered(lv); break;
        default: remove = !current->SingleLevel; break;
      }
    }
    if (remove) {
      d.DoOperation0(okRemoveListFormat);
      return;
    }
  }
  // An equal list already in the document is reused, so switching the same format on again does
  // not add another copy to the document's lists.
  TAutoList* list = d.FindEqualList(*template_);
  if (!list) {
    list = CreateAutoList();
    list->AssignMapped(*template_, &d);
    d.AddList(list);
  }
  d.DoOperation1(okApplyList, Arg(list));
  if (k == 0) PlayEventSound(4100);
}

// Start new list (9350) and resume previous list (9351).
void StartOrResumeList(TDoc& d, bool resume, const PF& c, const TCompoundFragment& ranges) {
  TAutoList* current = ListOfFormat(c);
  if (!current) return;
  TTextRange scope;
  d.GetEditScope(scope);
  const std::vector<int32_t> pars = ParsOf(ranges);
  // ParsOf returns sorted paragraphs, so the front is the topmost one even if the ranges were
  // selected in another order.
  const int32_t first = pars.empty() ? d.Caret.Pos.Par : pars.front();
  TAutoList* target = nullptr;
  if (resume) {
    // Walks up from just above the selection to the start of the edit scope and stops at the
    // nearest list that is a different object with the same definition. Without one, resuming does
    // nothing.
    for (int32_t p = first - 1; p >= scope.Start.Pos.Par && !target; --p) {
      TAutoList* l = ListOfFormat(d.Par(p)->Format);
      if (l && l != current && l->SameAs(*current, 0)) target = l;
    }
    if (!target) return;
  } else {
    target = d.AddList(CloneAutoList(*current));
  }
  // Only the list attribute is set, so the paragraphs keep their levels and indents when they move
  // to the other list.
  PF p = UndefinedParFormat;
  p.Set(PF::List, static_cast<int32_t>(target->Handle));
  // Several selected paragraphs are taken literally: just these change lists, and the rest of the
  // old list stays where it was.
  if (d.HasSelection() && pars.size() > 1) {
    d.DoOperation3(okFormatParagraphs, Arg(d.Selection), 0, Arg(&p));
    return;
  }
  TPooledFragment runs;
  // With one paragraph, starting a new list takes the rest of the list along, while resuming moves
  // all of it within the scope. For a list on paragraphs 3 to 8 and the caret in 6, a new list
  // takes 6 to 8 and leaves 3 to 5 on the old one.
  for (int32_t q = resume ? scope.Start.Pos.Par : first; q <= scope.End.Pos.Par && q < d.ParCount(); ++q) {
    if (ListOfFormat(d.Par(q)->Format) != current) continue;
    TTextRange r;
    d.SetRangeToPar(q, r);
    runs->AddRangeRec(r);
  }
  d.MergeAdjacentRanges(*runs);
  ClearEqualParAttrs(p, c);
  d.DoOperation3(okFormatParagraphs, Arg(runs.Get()), 0, Arg(&p));
}

// Select list (9562, 9563) and select list level (9564, 9565).
void SelectList(TDoc& d, bool sameLevel, const PF& c) {
  TAutoList* list = ListOfFormat(c);
  if (!list) return;
  const int32_t level = ListLevelOfFormat(*list, c);
  auto matches = [&](int32_t p) {
    const PF& f = d.Par(p)->Format;
    return ListOfFormat(f) == list && (!sameLevel || ListLevelOfFormat(*list, f) == level);
  };
  TTextRange scope;
  d.GetEditScope(scope);
  TPooledFragment found;
  for (int32_t p = scope.Start.Pos.Par; p <= scope.End.Pos.Par && p < d.ParCount(); ++p) {
    if (!matches(p)) continue;
    TTextRange r;
    d.SetRangeToPar(p, r);
    if (d.EndsCell(p)) {
      // The cell-end mark only when the whole cell matches.
      int32_t start = p;
      while (start > 0 && d.InSameCell(start - 1, p)) --start;
      // Looks at the paragraphs from the start of the cell to its end. One that does not match
      // takes the last position off the range, and the max keeps the end from falling before the
      // start.
      bool whole = true;
      for (int32_t q = start; q <= p && whole; ++q) whole = matches(q);
      if (!whole) r.End.Pos.Offset = std::max(r.Start.Pos.Offset, r.End.Pos.Offset - 1);
    }
    found->AddRangeRec(r);
  }
  // Without a match the present selection is left untouched.
  if (found->Count() == 0) return;
  d.MergeAdjacentRanges(*found);
  // The ranges are merged before they become the selection, and the selection is unfolded and
  // announced before the repaint, so the screen shows its final state.
  d.Selection->Assign(*found);
  d.UnfoldSelection(*d.Selection);
  d.SelectionChanged();
  d.Paint(0, nullptr);
}

// The level's own indents from the paragraphs of the document that carry the list and level.
void RunEditHighlightedListFormat(TDoc& d) {
  TAutoList* list = FormatNeighbours().HighlightedList;
  if (!list) return;
  // Saved before the common indents of the whole document are written into the list for the dialog
  // to show.
  std::unique_ptr<TAutoList> saved(CloneAutoList(*list));
  TakeCommonIndents(d, *list, AllPars(d));
  uint8_t flags = 1;
  if (ViewOptions.LstManType != 3) flags |= 4;
  TAutoList* chosen = list;
  uint8_t level = 0;
  TGenerateListPreviewOptions options;
  const bool ok = ExecuteListForm(MsgW(SEditListFormat), chosen, level, &d, flags, &options, nullptr);
  std::unique_ptr<TAutoList> edited;
  // The result is cloned even when the dialog edited the list in place, because the restore two
  // lines down would wipe it out. A separate result is freed once it has been cloned.
  if (ok && chosen) edited.reset(CloneAutoList(*chosen));
  if (chosen && chosen != list) delete chosen;
  list->Assign(*saved);
  if (edited) d.DoOperation2(okChangeListDefinition, Arg(list), Arg(edited.get()));
}

// A changed copy of the list: in place when only the selection uses the list, else as a new
// list of the selection.
void ApplyChangedList(TDoc& d, TAutoList& list, TAutoList* copy) {
  // Takes over the copy in both branches: it is freed after serving as the new definition, or it
  // joins the document's lists and must not be deleted here.
  if (d.ListUsedOnlyBySelection(&list)) {
    d.DoOperation2(okChangeListDefinition, Arg(&list), Arg(copy));
    delete copy;
  } else {
    d.AddList(copy);
    d.DoOperation1(okApplyList, Arg(copy));
  }
}

// The caret level's bullet picture alone on the clipboard: a hidden document holds a copy of it,
// selected, and the ordinary Copy writes every clipboard form of a picture from there.
void SendBulletPictureToClipboard(const TAutoList& list, int32_t level) {
  // A level without a picture returns before anything is created, so the clipboard keeps what it
  // had.
  const TShape* picture = list.Level(level).Picture;
  if (!picture) return;
  std::unique_ptr<TDoc> hidden(CreateDocWithWindow());
  InitNewDoc(hidden.get());
  TShape* copy = hidden->CopyShape(picture);
  TPar* par = hidden->Par(0);
  // The picture's inline code goes in at offset 0 of the first paragraph and fills one position,
  // which is why the selection below runs from offset 0 to 1.
  InsertInlineCode(par->Text, 0, icShape, static_cast<int32_t>(copy->Handle));
  par->TextChanged();
  hidden->ResetLayout();
  hidden->SelectRange(0, 0, 0, 1, 0);
  // Makes the hidden document the target of the Copy command. It is declared after hidden, so it
  // is destroyed first and the target is switched back while that document still exists.
  TCommandTargetScope target(hidden.get());
  ExecuteCommand(3340);
}

}  // namespace

// A command that serves as a search criterion ends here, before any document is touched.
void TCommandManager::ExecuteParagraphCommand(TCommandId id) {
  if (RunFindCriterionCommand(id)) return;
  TDoc* target = ActiveDocument();
  if (!target) return;
  TDoc& d = *target;
  d.DeactivateOvertypeMulSel();
  const bool brush = IsFormatBrushCommand(id);
  TPooledFragment ranges(d.GetSelOrCaretParRanges());
  TCharFormat unusedChar;
  PF c;
  CommandFormats(id, unusedChar, c);
  if (!brush) d.CurrentParFormat = c;
  // For the brush, p starts from what the brush already holds, so a command changes its own
  // attribute and keeps the others. For the document it starts out empty.
  PF p = brush ? FormatBrush().ParFormat : UndefinedParFormat;
  bool apply = false;
  TFormatNeighbours& n = FormatNeighbours();

  // Raises apply along with the value. Cases that call p.Set directly rely on a set call beside
  // them, for without apply the change would be dropped.
  auto set = [&](int attr, int32_t value) {
    p.Set(attr, value);
    apply = true;
  };
  // Steps run as an operation at once and leave apply false, since the new value depends on each
  // paragraph and cannot be put into one common format.
  auto step = [&](uint8_t kind, int32_t amount) {
    d.DoOperation4(okStepParagraphs, Arg(ranges.Get()), 0, kind, amount);
  };
  auto listCheck = [&]() { return ListCheck(d, id, c); };
  // The level of the selection's first paragraph in its list.
  auto levelIn = [&](const TAutoList& list) {
    return list.SingleLevel ? 0 : std::max(0, d.Par(ParsOf(*ranges).front())->Format.Get(PF::ListLevel));
  };

  switch (id) {
    case 9000: {
      // The dialog opens on the current values and may hand all of them back; those left unchanged
      // are removed from p at the end of the method.
      p = c;
      const int flags = brush ? 3 : d.SelectionHasHeading() ? 2 : 0;
      apply = ExecuteParFormatForm(p, static_cast<uint8_t>(flags), brush ? 10100 : 10000);
      break;
    }
    case 9020:
      SetCopiedParFormat(c, WideString());
      ParFormatCopied() = true;
      ForgetBrushPaletteEntry();
      ++n.FormatCopyRefreshes;
      break;
    case 9040:
      if (const PF* copied = CopiedParFormat()) {
        p = *copied;
        apply = true;
      }
      break;
    case 9060: InvokeBandCommand(209050); break;
    case 9080:
    case 9081:
    case 9082:
    case 9083: {
      // Id 9082 gives alignment 2 and sound 4002. On the brush, choosing the alignment it already
      // has clears the attribute instead.
      const int32_t alignment = id - 9080;
      set(PF::Alignment, brush && c.Get(PF::Alignment) == alignment ? kUndef : alignment);
      PlayEventSound(4000 + alignment);
      break;
    }
    case 9100: step(0, 360); break;
    case 9120: step(0, -360); break;
    case 9140: step(1, 360); break;
    case 9160: step(1, -360); break;
    case 9250: step(2, 0); break;
    case 9251: step(3, 0); break;
    case 9255: step(4, 0); break;
    case 9256: step(5, 0); break;
    case 9340:
    case 9342: step(6, 0); break;
    case 9341:
    case 9343: step(7, 0); break;
    // Zero and hanging indents count as off: both 0 and -360 become 720, and a positive indent
    // becomes 0.
    case 9170: set(PF::FirstIndent, c.Get(PF::FirstIndent) <= 0 ? 720 : 0); break;
    case 9180:
    case 9200:
    case 9220: {
      const int32_t spacing = id == 9180 ? 240 : id == 9200 ? 360 : 480;
      // The spacing value and its rule are set and cleared as a pair, because the value alone does
      // not say how it is to be read.
      if (brush && c.Get(PF::LineSpacing) == spacing) {
        set(PF::LineSpacing, kUndef);
        p.Set(PF::LineSpacingRule, kUndef);
      } else {
        set(PF::LineSpacing, spacing);
        p.Set(PF::LineSpacingRule, 1);
      }
      break;
    }
    case 9235: InvokeBandCommand(9235); break;
    case 9240: set(PF::SpaceBefore, c.Get(PF::SpaceBefore) == 240 ? 0 : 240); break;
    case 9243: set(PF::SpaceAfter, c.Get(PF::SpaceAfter) == 240 ? 0 : 240); break;
    case 9246: {
      // Both sides must be 240 to be cleared. With 240 before and 0 after, the command first makes
      // both 240.
      const int32_t v = c.Get(PF::SpaceBefore) == 240 && c.Get(PF::SpaceAfter) == 240 ? 0 : 240;
      set(PF::SpaceBefore, v);
      p.Set(PF::SpaceAfter, v);
      break;
    }
    case 9260: d.DoOperation3(okReapplyStyles, Arg(ranges.Get()), 0, 0); break;
    case 9270:
    case 9271:
    case 9272:
    case 9273:
    case 9274: {
      static constexpr int kFlags[] = {PF::KeepWithNext, PF::KeepTogether, PF::PageBreakBefore, PF::WidowControl,
                                       PF::ContextualSpacing};
      // The order of the table follows the ids: 9272 gives index 2, PageBreakBefore. A new id in
      // this range needs its attribute at the matching place.
      const int attr = kFlags[id - 9270];
      set(attr, ToggledAttrValue(c.Get(attr), brush));
      break;
    }
    case 9280: {
      // An undefined position opens the tab dialog with no tab preselected; RunStyleCommand reads
      // it through the pointer.
      int32_t none = kUndef;
      ExecuteCommandWithParam(209100, &none);
      break;
    }
    case 9285: {
      const int32_t given = c.Get(PF::Borders);
      // Undefined borders have one marker in the paragraph format and another in the dialog, so
      // the value is translated on the way in and back again on OK.
      int32_t borders = given == kUndef ? kUndefinedBorders : given;
      uint32_t shading = static_cast<uint32_t>(c.Get(PF::Shading));
      if (ExecuteBorderForm(borders, shading, brush)) {
        set(PF::Borders, borders == kUndefinedBorders ? kUndef : borders);
        p.Set(PF::Shading, static_cast<int32_t>(shading));
      }
      break;
    }
    case 9300:
      if (n.StyleForm)
        if (TFormatStyleListInfo* info = n.StyleForm(d)) d.DoOperation1(okFormatStyleList, Arg(info));
      break;
    case 9310: d.DoOperation1(okUpdateStyle, -1); break;
    case 9315:
    case 9560:
    case 9561:
      if (id != 9315 && !listCheck()) break;
      RunListDialog(d, c, *ranges);
      break;
    case 9320:
    case 9321:
    case 9322: ToggleList(d, static_cast<int>(id - 9320), c); break;
    case 9330: ++n.ListSelections; break;
    case 9331:
      // A list that a style uses is refused with a message here, while 9333 below applies the
      // highlighted list as a new one without that test.
      if (!n.HighlightedList || !d.ConfirmStyleListOverride()) break;
      if (d.StyleUsesList(n.HighlightedList))
        ShowInfo(Msg(SSorryButYouCannotInclude));
      else
        d.DoOperation1(okApplyList, Arg(n.HighlightedList));
      break;
    case 9332: {
      if (!d.ConfirmStyleListOverride()) break;
      const int32_t type = ViewOptions.LstManType;
      const int k = type == 3 ? (n.HighlightedList ? n.HighlightedList->GetListKind() : 0) : type;
      LoadListGallery(0);
      TAutoList* source = nullptr;
      int32_t seen = 0;
      // The counter moves only on lists of kind k, because the tests before it fail first for the
      // others. A default of 2 thus picks the third list of the kind; a negative default picks the
      // first.
      for (TAutoList* g : ListGalleryLists())
        if (g && g->GetListKind() == k && seen++ == std::max(0, ListGalleryDefault(std::clamp(k, 0, 2)))) source = g;
      std::unique_ptr<TAutoList> copy(source ? CloneAutoList(*source) : CreateAutoList());
      TAutoList* chosen = copy.get();
      uint8_t level = 0;
      TGenerateListPreviewOptions options;
      if (ExecuteListForm(MsgW(SNewListFormat), chosen, level, &d, type == 3 ? 1 : 5, &options, nullptr) && chosen) {
        // The dialog may return the copy or another list. The copy is released only in the first
        // case, since the document then takes it; otherwise the unique_ptr frees it.
        if (chosen == copy.get()) copy.release();
        d.AddList(chosen);
        d.DoOperation1(okApplyList, Arg(chosen));
      }
      break;
    }
    case 9333:
      if (!n.HighlightedList || !d.ConfirmStyleListOverride()) break;
      d.DoOperation1(okApplyListAsNew, Arg(n.HighlightedList));
      // Until another list is highlighted, the commands that need a highlighted list now do
      // nothing.
      n.HighlightedList = nullptr;
      break;
    case 9334: RunEditHighlightedListFormat(d); break;
    case 9335:
      if (n.HighlightedList) d.DoOperation1(okDeleteList, Arg(n.HighlightedList));
      break;
    case 9350:
    case 9351: StartOrResumeList(d, id == 9351, c, *ranges); break;
    case 9370:
    case 9371:
    case 9372:
    case 9373:
      // The remainder folds the four ids into two choices: 9370 and 9372 give 0, 9371 and 9373
      // give 1.
      if (listCheck()) d.DoOperation1(okChangeListNumberSize, (id - 9370) % 2);
      break;
    case 9530:
    case 9531:
      if (listCheck()) {
        TAutoList* list = ListOfFormat(c);
        if (!list) break;
        TAutoList* copy = CloneAutoList(*list);
        // The level is a reference into the copy, so the document's list stays unchanged while the
        // dialog runs, and cancelling needs nothing but deleting the copy.
        TListLevel& level = copy->Level(levelIn(*list));
        if (id == 9531 ? TListForm::ChoosePicture(level, &d) : TListForm::ChooseSymbol(level))
          ApplyChangedList(d, *list, copy);
        else
          delete copy;
      }
      break;
    case 9532:
      if (listCheck())
        if (const TAutoList* list = ListOfFormat(c))
          SendBulletPictureToClipboard(*list, levelIn(*list));
      break;
    case 9535:
    case 9536:
      if (listCheck()) d.DoOperation0(okRemoveListFormat);
      break;
    case 9380:
    case 9381: d.DoOperation1(okConvertListToText, Arg(ListOfFormat(c))); break;
    case 9562:
    case 9563:
    case 9564:
    case 9565: SelectList(d, id >= 9564, c); break;
    case 9600:
    case 9601:
    case 9610:
    case 9620:
    case 9625: n.StylesPanelAction = static_cast<int32_t>(id); break;
    case 9609:
      if (n.HighlightedStyle >= 0) {
        d.DoOperation1(okUpdateStyle, n.HighlightedStyle);
        CommandStateFlags() |= 1u << 19;
      }
      break;
    case 9615:
      if (const TStyle* s = d.Styles->StyleAt(n.HighlightedStyle)) {
        // The handler of 209050 takes a pointer to a string; a copy of the name does not depend on
        // the style staying in place while the command runs.
        WideString name = s->DisplayName;
        ExecuteCommandWithParam(209050, &name);
      }
      break;
    default: break;
  }

  // A list-number selection whose paragraph lost its list shows the caret again.
  const bool listCommand = (id >= 9370 && id <= 9373) || id == 9530 || id == 9531 || id == 9535 || id == 9536 ||
                           id == 9560 || id == 9561;
  if (listCommand && d.ListNumberSelection && d.Caret.Pos.Par >= 0 && d.Caret.Pos.Par < d.ParCount() &&
      !ListOfFormat(d.Par(d.Caret.Pos.Par)->Format)) {
    const TLinePos caret = d.Caret;
    d.MoveCaretTo(caret, 0);
    d.Paint(0, nullptr);
  }

  if (apply) {
    if (brush) {
      FormatBrush().ParFormat = p;
      ForgetBrushPaletteEntry();
    } else {
      // Attributes that already have the wanted value are removed first. If nothing is left no
      // operation runs, so a command without effect adds no undo step.
      ClearEqualParAttrs(p, c);
      if (!IsParFormatUndefined(p)) d.DoOperation3(okFormatParagraphs, Arg(ranges.Get()), 0, Arg(&p));
    }
  }
  RequestUIUpdate();
}
