/*
 * Turns the document's selection into the flags that bring contextual toolbars up and into the
 * numbers their captions show. Both entry points bring the selection's object lists up to date
 * before Listed reads a count from them, while pictures and lines are counted by a collecting call
 * that is given no output lists.
 */
#include "shell/BarContext.h"

#include <algorithm>

#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/Lists.h"
#include "document/Par.h"
#include "files/Dispatcher.h"
#include "shell/CommandBarBand.h"
#include "shell/MainLayout.h"

namespace {

// A list slot can be null, which counts as zero here so that callers need no check.
int32_t Listed(TDoc& doc, int list) { return doc.SelectionObjects[list] ? doc.SelectionObjects[list]->Count : 0; }

// The paragraph the selection starts in (the caret's without a selection).
int32_t StartPar(const TDoc& doc) {
  int32_t par = doc.Caret.Pos.Par;
  if (doc.HasSelection()) {
    TTextRange extent;
    doc.Selection->GetExtent(extent);
    par = extent.Start.Pos.Par;
  }
  // In an empty document the upper bound is max(0, -1) = 0, which keeps the clamp range valid. The
  // result 0 then names no paragraph, so the caller tests ParCount first.
  return std::clamp(par, 0, std::max(0, doc.ParCount() - 1));
}

}  // namespace

void ReadDocumentBarContext(TDoc& doc, TBarContext& c) {
  c.Split = doc.SplitOn != 0;
  c.PrintPreview = doc.PreviewMode != 0;
  c.HeaderFooter = doc.ActiveHeaderFooter != nullptr;
  c.Spotlight = doc.IsSpotlightOn();
  c.SideBySide = SideBySide().Shown;
  if (doc.ParCount() > 0) {
    const TParFormat& format = doc.Par(StartPar(doc))->Format;
    // Outside a list ListKind keeps the value the context came with.
    if (const TAutoList* list = ListOfFormat(format))
      c.ListKind = list->IsLevelBullet(ListLevelOfFormat(*list, format)) ? 1 : 2;
  }
  c.InTable = doc.SelectionWithinOneTable();
  c.Pictures = doc.CollectSelectedObjects(nullptr, nullptr, 1) > 0;
  c.HorizontalLines = doc.CollectSelectedObjects(nullptr, nullptr, 2) > 0;
  // The lists hold while the selection stays, so a refresh after every key costs nothing more.
  doc.RefreshSelectionObjectLists(255);
  c.Footnotes = Listed(doc, solFootnotes) > 0;
  c.Endnotes = Listed(doc, solEndnotes) > 0;
  c.DropCap = Listed(doc, solDropCaps) > 0;
  c.Hyperlinks = Listed(doc, solHyperlinks) > 0;
  c.Tocs = Listed(doc, solTocFields) > 0;
  c.IndexEntries = Listed(doc, solIndexFields) > 0;
  c.SectionBreakCommand = IsCommandEnabled(15640);
  c.BackOrForward = IsCommandEnabled(4546) || IsCommandEnabled(4547);
}

TToolbarCounts DocumentToolbarCounts(TDoc& doc, int32_t id) {
  TToolbarCounts n;
  switch (id) {
    case 11:
    case 22:
    case 23:
    case 24:
    case 28:
      doc.RefreshSelectionObjectLists(255);
      n.Hyperlinks = Listed(doc, solHyperlinks);
      n.Footnotes = Listed(doc, solFootnotes);
      n.Endnotes = Listed(doc, solEndnotes);
      // Tells a real count of zero from the default zeros that other toolbar ids return.
      n.NotesCounted = true;
      n.DropCaps = Listed(doc, solDropCaps);
      break;
    case 20: n.Pictures = doc.CollectSelectedObjects(nullptr, nullptr, 1); break;
    case 21: n.Lines = doc.CollectSelectedObjects(nullptr, nullptr, 2); break;
    case 16:
    case 17:
      if (const TAutoList* list = doc.CurrentList()) n.MultiLevel = list->SingleLevel == 0;
      break;
    default: break;
  }
  return n;
}
