// Another X client dragging data over points of the screen by the drag-and-drop protocol of X
// (version 5), as a file manager or a text editor does: it finds the aware window under each
// point, enters, moves there, drops at the last point and hands over the data when asked.
#pragma once

#include <string>
#include <utility>
#include <vector>

// One place of a drag: the pointer at a screen point, held there for a time.
struct TXDndStop {
  int X = 0, Y = 0;
  int HoldMs = 0;
};

// What a drag met: at each stop whether the window there would take the drop, and at the end
// whether the drop was sent and taken (the finish message said so).
struct TXDndOutcome {
  std::vector<bool> Accepted;
  bool Dropped = false;
  bool Taken = false;
};

class TXDndSource {
 public:
  explicit TXDndSource(const std::string& display);
  ~TXDndSource();
  TXDndSource(const TXDndSource&) = delete;
  TXDndSource& operator=(const TXDndSource&) = delete;
  bool Ok() const { return x_ != nullptr; }
  // Drops "text/uri-list" data at a screen point; true when the target took it. What went wrong
  // is in Error.
  bool DropUriList(int rootX, int rootY, const std::string& uris, int seconds = 20);
  // Drags items (at most three of type and data) over the stops with the button held; lets go at
  // the last one, dropping there when drop is set and the window took the last motion. False
  // (with Error) when no window there answered.
  bool Drag(const std::vector<TXDndStop>& stops, const std::vector<std::pair<std::string, std::string>>& items,
            bool drop, TXDndOutcome& outcome, int seconds = 20);
  std::string Error;

 private:
  void* x_;
  unsigned long window_ = 0;
};

// Another X client taking drops by the same protocol in a window of its own at a screen
// rectangle, as a small editor does: it takes every drag over it as a copy and, on the drop,
// fetches the data of the types it reads.
class TXDndTarget {
 public:
  TXDndTarget(const std::string& display, int x, int y, int width, int height);
  ~TXDndTarget();
  TXDndTarget(const TXDndTarget&) = delete;
  TXDndTarget& operator=(const TXDndTarget&) = delete;
  bool Ok() const { return x_ != nullptr; }
  // Answers the protocol until a drop came or the time is up; on the drop, fetches the data of
  // each of these types that the source offers (Data, in the order given) and tells the source
  // the drop was taken. False (with Error) when no drop came.
  bool AwaitDrop(const std::vector<std::string>& types, int seconds);
  std::vector<std::string> Offered;  // the types the source offered
  std::vector<std::pair<std::string, std::string>> Data;
  std::string Error;

 private:
  void* x_;
  unsigned long window_ = 0;
};
