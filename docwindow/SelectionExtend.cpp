// Extending the selection with the mouse and moving the caret into view.
#include <algorithm>
#include <set>

#include "docwindow/DocForm.h"
#include "document/Document.h"
#include "document/Fragment.h"
#include "document/Lists.h"
#include "document/Par.h"
#include "document/StateFlags.h"
#include "foundation/ConfigMan.h"
#include "foundation/InterfaceLink.h"
#include "foundation/ShellHelpers.h"
#include "platform/ui/UiConsts.h"

namespace {

// The option that makes drag and Shift+click extension go by whole words.
constexpr uint32_t kExtendByWords = 0x10;

TTextRange WordRange(TDoc& doc, const TLinePos& pos) {
  TFoundWord w;
  doc.GetWordAt(pos, w);
  if (w.Length <= 0) return TTextRange{pos, pos};
  TTextRange r{pos, pos};
  r.Start.Pos = TTextPos{w.Par, w.Offset};
  r.End.Pos = TTextPos{w.Par, w.Offset + w.Length};
  return r;
}

bool IsTablePar(TDoc& doc, int32_t par) { return par >= 0 && par < doc.ParCount() && doc.IsTablePar(par); }

// Word-wise ends: an earlier end at a paragraph's end moves to the next paragraph's start, a
// later end at a paragraph's start moves to the previous paragraph's end.
void NormalizeExtendEnds(TDoc& doc, TLinePos& early, TLinePos& late) {
  if (!IsTablePar(doc, early.Pos.Par) && early.Pos.Par < late.Pos.Par &&
      early.Pos.Offset == doc.ParLength(early.Pos.Par)) {
    early.Pos = TTextPos{early.Pos.Par + 1, 0};
  }
  if (!IsTablePar(doc, late.Pos.Par) && late.Pos.Offset == 0 && CompareTextPos(late.Pos, early.Pos) > 0 &&
      late.Pos.Par > 0) {
    doc.SetPosAtParEnd(late.Pos.Par - 1, late.Pos);
  }
}

}  // namespace

void TDocForm::MoveCaretVisibly(TLinePos pos) {
  if (!Doc) return;
  TDoc& d = *Doc;
  while (pos.Pos.Par > 0 && d.IsParHidden(pos.Pos.Par)) d.SetPosAtParEnd(pos.Pos.Par - 1, pos.Pos);
  d.PushFlag(dsKeepView);
  d.MakeVisible(pos, 0);
  if (CompareTextPos(pos.Pos, d.Caret.Pos) != 0) d.MoveCaretTo(pos, 0);
  d.PopFlag();
}

void TDocForm::ExtendSelectionTo(const TLinePos& p) {
  if (!Doc) return;
  TDoc& d = *Doc;
  uint8_t options = 0;
  if (IsKeyDown(VK_CONTROL)) {
    // The ranges before the extension began are saved once: saving at every step would keep each
    // step's range, so that the extension could never shrink.
    if (IsFragmentEmpty(d.SavedSelections[0])) d.SaveSelectionBase();
    options = 4;
  }
  TLinePos& a = d.Anchor;
  if (!(EditOptions.Flags & kExtendByWords) && SelectUnit != 4) {
    d.SelectRange(a.Pos.Par, a.Pos.Offset, p.Pos.Par, p.Pos.Offset, options);
    MoveCaretVisibly(d.HasSelection() ? p : a);
    return;
  }

  const TLinePos savedAnchor = a;
  TLinePos pointer = p;
  if (CompareTextPos(a.Pos, pointer.Pos) < 0)
    NormalizeExtendEnds(d, a, pointer);
  else if (CompareTextPos(a.Pos, pointer.Pos) > 0)
    NormalizeExtendEnds(d, pointer, a);
  const int32_t c = CompareTextPos(a.Pos, pointer.Pos);

  // The anchor's word, unless it only touches the anchor on the side away from the extension.
  TTextRange aw;
  if (SelectUnit == 4) {
    aw = DoubleClickWord;
  } else {
    aw = WordRange(d, a);
    if ((c > 0 && CompareTextPos(aw.Start.Pos, a.Pos) >= 0) || (c < 0 && CompareTextPos(aw.End.Pos, a.Pos) <= 0))
      aw = TTextRange{a, a};
  }
  TTextRange pw = WordRange(d, pointer);
  if ((c < 0 && CompareTextPos(pw.Start.Pos, pointer.Pos) >= 0) ||
      (c > 0 && CompareTextPos(pw.End.Pos, pointer.Pos) <= 0))
    pw = TTextRange{pointer, pointer};

  TTextRange r = CompareTextPos(aw.Start.Pos, pw.Start.Pos) < 0 ? TTextRange{aw.Start, pw.End}
                                                                  : TTextRange{pw.Start, aw.End};
  if (SelectUnit != 4) {
    if (CompareTextPos(aw.Start.Pos, pw.Start.Pos) == 0 && CompareTextPos(aw.End.Pos, pw.End.Pos) == 0) {
      r = c <= 0 ? TTextRange{a, pointer} : TTextRange{pointer, a};
    } else if (d.HasSelection() && CompareTextPos(pw.Start.Pos, pw.End.Pos) != 0 &&
               WordExtendPar.Pos.Par == pointer.Pos.Par) {
      // While the pointer stays in the word of the previous extension, the moving end follows it
      // character by character.
      const TTextRange prevWord = WordRange(d, WordExtendPar);
      if (CompareTextPos(prevWord.Start.Pos, pw.Start.Pos) == 0) {
        TCompoundFragment& sel = *d.Selection;
        int32_t k = sel.Count() - 1;
        while (k > 0 && !IsPosInRangeInclusive(WordExtendPar.Pos, *sel.Ranges(k))) --k;
        const TTextRange& held = *sel.Ranges(std::max(k, 0));
        int32_t dd = CompareTextPos(pointer.Pos, WordExtendPar.Pos);
        TLinePos* moving = &r.Start;
        TTextPos edge = held.Start.Pos;
        if (c < 0) {
          dd = -dd;
          moving = &r.End;
          edge = held.End.Pos;
        }
        if (dd > 0 || (dd == 0 && CompareTextPos(edge, WordExtendPar.Pos) == 0) ||
            (dd < 0 && CompareTextPos(edge, pw.Start.Pos) > 0 && CompareTextPos(edge, pw.End.Pos) < 0))
          moving->Pos = pointer.Pos;
      }
    }
    WordExtendPar = pointer;
  }

  const bool unchanged = d.Selection->Count() <= 1 && options == 0 && SameTextRange(r, *d.Selection->Ranges(0));
  if (!unchanged) {
    d.SelectRangeRec(r, options);
    if (d.HasSelection())
      MoveCaretVisibly(c <= 0 ? r.End : r.Start);
    else
      MoveCaretVisibly(savedAnchor);
  }
  a = savedAnchor;
}

bool TDocForm::BlockSelectionApplies(int32_t par) const {
  if (!Doc) return false;
  const int32_t start = BlockSel.Start.Pos.Par;
  const bool startInTable = IsTablePar(*Doc, start), inTable = IsTablePar(*Doc, par);
  if (startInTable != inTable) return false;
  return !inTable || Doc->InSameCell(start, par);
}

void TDocForm::SelectListItems(const TLinePos& at, uint8_t mode, int32_t ctrlPar) {
  TDoc& d = *Doc;
  if (at.Pos.Par < 0 || at.Pos.Par >= d.ParCount()) return;
  const auto listOf = [&](int32_t par) -> TAutoList* {
    return par >= 0 && par < d.ParCount() ? ListOfFormat(d.Par(par)->Format) : nullptr;
  };
  std::set<int32_t> items;
  d.ListSelectBusy = 1;
  if (d.HasSelection() && !(ctrlPar < 0 && d.ListNumberSelection)) {
    // The list paragraphs selected so far stay, unless a plain click lands outside them.
    bool keep = ctrlPar >= 0;
    for (int32_t i = 0; i < d.Selection->Count() && !keep; ++i) {
      const TTextRange& r = *d.Selection->Ranges(i);
      keep = at.Pos.Par >= r.Start.Pos.Par && at.Pos.Par <= r.End.Pos.Par;
    }
    for (int32_t i = 0; keep && i < d.Selection->Count(); ++i) {
      const TTextRange& r = *d.Selection->Ranges(i);
      for (int32_t par = r.Start.Pos.Par; par <= r.End.Pos.Par && par < d.ParCount(); ++par)
        if (listOf(par)) items.insert(par);
    }
  }
  d.MoveCaretTo(at, 0);
  if (ctrlPar >= 0) {
    if (!items.erase(ctrlPar)) items.insert(ctrlPar);
    d.MoveCaretTo(at, 0);
  } else if (mode == 2 || mode == 3) {
    // The list's items in the text being edited: the header or footer, or every story before
    // the headers and footers.
    int32_t first = 0, last = d.GetStoryFirstPar(3) - 1;
    if (d.ActiveHeaderFooter) {
      TTextRange scope{};
      d.GetActiveFieldRange(scope);
      first = scope.Start.Pos.Par;
      last = scope.End.Pos.Par;
    }
    TAutoList* list = listOf(at.Pos.Par);
    if (list) {
      const int32_t level = ListLevelOfFormat(*list, d.Par(at.Pos.Par)->Format);
      for (int32_t par = std::max(first, 0); par <= last && par < d.ParCount(); ++par)
        if (listOf(par) == list &&
            (mode == 3 || list->SingleLevel || ListLevelOfFormat(*list, d.Par(par)->Format) == level))
          items.insert(par);
    }
    if (!items.empty()) {
      // Items inside folded headings come into view.
      TPooledFragment hidden;
      for (int32_t par : items) hidden->AddRange(TTextPos{par, 0}, TTextPos{par, 1});
      d.UnfoldSelection(*hidden);
    }
  } else if (d.ListNumberSelection || items.empty()) {
    items.insert(at.Pos.Par);
  }
  if (!items.empty()) {
    TPooledFragment chosen;
    for (int32_t par : items) {
      TTextRange r{};
      d.SetRangeToPar(par, r);
      chosen->AddRangeRec(r);
    }
    d.MergeAdjacentRanges(*chosen);
    d.Selection->Assign(*chosen);
    d.ListNumberSelection = 1;
    d.Anchor = d.Selection->Active()->Start;
  } else {
    d.Selection->SetRange(TTextRange{d.Caret, d.Caret});
    d.ListNumberSelection = 0;
    d.Anchor = d.Caret;
  }
  d.SelectionChanged();
  RequestUIUpdate();
  d.Paint(0, nullptr);
  d.ListSelectBusy = 0;
}
