// Another X client owning the clipboard with data of several types at once, as an editor or an
// image viewer does when the user copies: it answers TARGETS and each of its types until
// another client takes the clipboard or it is stopped. xclip offers one type at a time only.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

class TXClipboardOwner {
 public:
  TXClipboardOwner() = default;
  ~TXClipboardOwner() { Stop(); }
  TXClipboardOwner(const TXClipboardOwner&) = delete;
  TXClipboardOwner& operator=(const TXClipboardOwner&) = delete;
  // Takes the clipboard of the display with the items (type, bytes) in a process of its own;
  // true once it owns it.
  bool Take(const std::string& display, const std::vector<std::pair<std::string, std::string>>& items);
  void Stop();

 private:
  pid_t pid_ = -1;
};
