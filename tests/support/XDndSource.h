// Another X client dropping a list of files on a point of the screen by the drag-and-drop protocol
// of X (version 5): it finds the aware window under the point, enters, moves there, drops and
// hands over the list when asked, as a file manager does.
#pragma once

#include <string>

class TXDndSource {
 public:
  explicit TXDndSource(const std::string& display);
  ~TXDndSource();
  TXDndSource(const TXDndSource&) = delete;
  TXDndSource& operator=(const TXDndSource&) = delete;
  bool Ok() const { return x_ != nullptr; }
  // Drops "text/uri-list" data at a screen point; true when the target took it (its finish
  // message said so). What went wrong is in Error.
  bool DropUriList(int rootX, int rootY, const std::string& uris, int seconds = 20);
  std::string Error;

 private:
  void* x_;
  unsigned long window_ = 0;
};
