// What the document model tells the side panels above it; the side panels set the hooks at
// start-up (InstallPanelHooks).
// Definitions: document/PanelLinks.cpp.
#pragma once

#include <functional>

class TDoc;

struct TPanelLinks {
  // Something the Control Board shows changed in a document: an operation finished (operation
  // true) or its folds were rebuilt.
  std::function<void(const TDoc& doc, bool operation)> DocumentChanged;
  // Whether the find panel shows a document's search results (painted as a highlight layer).
  // Unset: never.
  std::function<bool(const TDoc& doc)> FindResultsShown;
  // A document is being destroyed: the panels forget what they keep of it.
  std::function<void(const TDoc& doc)> DocumentGone;
};
TPanelLinks& PanelLinks();
