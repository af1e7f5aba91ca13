// The caption of a document's window, which the shell builds (the file name marked as a copy,
// read-only or restored). The shell installs it; until then a window names its file.
#pragma once

#include <functional>

class TDoc;

// Sets the caption of the document's window; false when nothing is installed.
std::function<void(TDoc*)>& DocCaptionLink();
// Sets the icon of the document's window from its file type; the document window installs it.
std::function<void(TDoc*)>& DocIconLink();
inline bool RefreshDocCaption(TDoc* doc) {
  // The icon shows the file's type, so it follows the name wherever the caption does.
  if (DocIconLink()) DocIconLink()(doc);
  if (!DocCaptionLink()) return false;
  DocCaptionLink()(doc);
  return true;
}
