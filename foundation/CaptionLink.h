// The caption of a document's window, which the shell builds (the file name marked as a copy,
// read-only or restored). The shell installs it; until then a window names its file.
#pragma once

#include <functional>

class TDoc;

// Sets the caption of the document's window; false when nothing is installed.
std::function<void(TDoc*)>& DocCaptionLink();
inline bool RefreshDocCaption(TDoc* doc) {
  if (!DocCaptionLink()) return false;
  DocCaptionLink()(doc);
  return true;
}
