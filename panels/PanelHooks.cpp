/*
 * Connects the layers below the side panels to the find, bookmark, index, map and board panels
 * through hooks. When a document closes, the panels let go of what they hold of it. When one
 * changes, its find results are searched again and the board is told, but only for the active
 * document.
 */
#include "panels/PanelHooks.h"

#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/PanelLinks.h"
#include "document/Styles.h"
#include "foundation/InterfaceLink.h"
#include "layout/Highlights.h"
#include "panels/BookmarkPanels.h"
#include "panels/ControlBoard.h"
#include "panels/DocMap.h"
#include "panels/FindPanel.h"
#include "panels/FormatDescriptions.h"
#include "panels/SearchEngine.h"
#include "platform/rtl/DateTime.h"

void InstallPanelHooks() {
  SetDescribeFormatHook(DescribeFormat);
  SetOccurrencesHook(HighlightOccurrencesInPar);
  PanelLinks().BookmarkPicker = ExecuteBookmarkForm;
  PanelLinks().DocumentClosing = [](const TDoc& doc) {
    ForgetFindResults(doc);
    // A map that shows another document keeps its items.
    if (TDocMap* map = DocumentMap(); map && map->Doc == &doc) map->DropItems();
    for (TNamesPanel* panel : {static_cast<TNamesPanel*>(BookmarkPanel()), static_cast<TNamesPanel*>(IndexPanel())})
      if (panel) panel->Forget();
  };
  RegisterFindPanel();
  PanelLinks().DocumentChanged = [](const TDoc& doc, bool operation) {
    // Results are places: an edit of a searched document searches it again.
    if (TDoc* d = ActiveDocument(); d == &doc && (FindResults(*d).HasResults || FindResults(*d).ResumePar >= 0) && FindPanel()) {
      RestartFindResults(*d);
      RequestUIUpdate();
    }
    // Changes in background documents end here.
    if (&doc != ActiveDocument()) return;
    NoteBoardChange(GetTickCount());
    if (operation && ControlBoard()) ActiveDocument()->RefreshFindHighlights();
  };
}
