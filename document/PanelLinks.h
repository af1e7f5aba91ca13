// What the document model tells the side panels above it; the side panels set the hooks at
// start-up (InstallPanelHooks).
// Definitions: document/PanelLinks.cpp.
#pragma once

#include <functional>

#include "platform/rtl/Types.h"

class TDoc;

struct TPanelLinks {
  // Something the Control Board shows changed in a document: an operation finished (operation
  // true) or its folds were rebuilt.
  std::function<void(const TDoc& doc, bool operation)> DocumentChanged;
  // A document is being freed: the panels forget what they keep of it.
  std::function<void(const TDoc& doc)> DocumentClosing;
  // The bookmark picker (the hyperlink and table-of-contents dialogs choose a target with it): true
  // when a bookmark of the document was chosen, its name in name.
  std::function<bool(TDoc& doc, WideString& name)> BookmarkPicker;
  // Whether the find panel shows a document's search results (painted as a highlight layer).
  // Unset: never.
  std::function<bool(const TDoc& doc)> FindResultsShown;
};
TPanelLinks& PanelLinks();
