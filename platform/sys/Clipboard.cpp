/*
 * Sends clipboard calls to the installed backend or, without one, to a store in the process, and
 * keeps the tables of clipboard viewers and pending drops. A change in the local store replaces
 * the items, advances the sequence number and then posts a message to the joined windows. A drop
 * is registered under a handle, read through it and kept until DragFinish. The state is plain
 * globals without a lock, so callers must keep to one thread.
 */
#include "platform/sys/Clipboard.h"

#include <algorithm>
#include <map>
#include <set>

#include "platform/rtl/Strings.h"
#include "platform/sys/ClipboardViewers.h"
#include "platform/ui/Application.h"
#include "platform/ui/UiConsts.h"
#include "platform/ui/Window.h"

namespace {

class TLocalClipboard : public TClipboardBackend {
 public:
  void SetData(const TClipItems& items) override {
    items_ = items;
    // Advances on a clear or an identical set too: the number counts sets, not differences in
    // content.
    ++seq_;
    NotifyClipboardViewers();
  }
  bool GetData(const std::string& mime, std::string& data) override {
    for (const auto& [m, d] : items_)
      if (m == mime) return data = d, true;
    return false;
  }
  std::vector<std::string> Formats() override {
    std::vector<std::string> v;
    for (const auto& item : items_) v.push_back(item.first);
    return v;
  }
  uint32_t SequenceNumber() override { return seq_; }

 private:
  TClipItems items_;
  uint32_t seq_ = 1;
};

std::vector<TWindow*>& Viewers() {
  // Built on the first call, so a window that joins during another file's static initialization
  // finds a constructed list.
  static std::vector<TWindow*> viewers;
  return viewers;
}

TLocalClipboard gLocal;
TClipboardBackend* gBackend = nullptr;
// Looked up per call, so a new backend takes effect at once; gBackend is not owned and must
// outlive its use.
TClipboardBackend& Backend() { return gBackend ? *gBackend : gLocal; }

struct TDrop {
  std::vector<WideString> Files;
  int X, Y;
};
std::map<uint32_t, TDrop> gDrops;
uint32_t gNextDrop = 1;
std::set<uint32_t> gAccepting;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void SetClipboardBackend(TClipboardBackend* backend) { gBackend = backend; }

void JoinClipboardViewers(TWindow* window) {
  // The search keeps a window that joins twice from getting two messages per change.
  if (window && std::find(Viewers().begin(), Viewers().end(), window) == Viewers().end()) Viewers().push_back(window);
}
// The list holds raw pointers, so a window has to leave before it is destroyed.
void LeaveClipboardViewers(TWindow* window) { std::erase(Viewers(), window); }
void NotifyClipboardViewers() {
  // Posted: a viewer reads the clipboard after the change is complete.
  for (TWindow* w : Viewers()) Application().PostMessage(w, WM_DRAWCLIPBOARD);
}
bool ClipboardSetData(const TClipItems& items) {
  Backend().SetData(items);
  return Backend().LastSetAccepted();
}
bool ClipboardGetData(const std::string& mime, std::string& data) { return Backend().GetData(mime, data); }
bool ClipboardHasFormat(const std::string& mime) {
  for (const std::string& f : Backend().Formats())
    if (f == mime) return true;
  return false;
}
std::vector<std::string> ClipboardFormats() { return Backend().Formats(); }
uint32_t ClipboardSequenceNumber() { return Backend().SequenceNumber(); }
// Clearing is a set of no items, so in the local store it also advances the sequence number and
// notifies the viewers.
void ClipboardClear() { Backend().SetData({}); }
void ClipboardStore() { Backend().Store(); }
void ClipboardSetText(const WideString& text) { Backend().SetData({{kMimeText, WideToUtf8(text)}}); }
WideString ClipboardGetText() {
  std::string s;
  if (!Backend().GetData(kMimeText, s)) return {};
  return Utf8ToWide(s);
}

void DragAcceptFiles(uint32_t windowHandle, bool accept) {
  if (accept)
    gAccepting.insert(windowHandle);
  else
    gAccepting.erase(windowHandle);
}
bool AcceptsFiles(uint32_t windowHandle) { return gAccepting.count(windowHandle) != 0; }

uint32_t RegisterDrop(std::vector<WideString> files, int x, int y) {
  uint32_t h = gNextDrop++;
  // After handle 0xFFFFFFFF the counter wraps to 0 and is moved on to 1, so 0 is never handed out.
  if (gNextDrop == 0) gNextDrop = 1;
  gDrops[h] = {std::move(files), x, y};
  return h;
}

std::vector<WideString> DroppedFiles(uint32_t drop) {
  auto it = gDrops.find(drop);
  // Returns a copy, which stays valid after DragFinish; an unknown handle gives an empty list.
  return it == gDrops.end() ? std::vector<WideString>{} : it->second.Files;
}

bool DropPoint(uint32_t drop, int& x, int& y) {
  auto it = gDrops.find(drop);
  if (it == gDrops.end()) return false;
  x = it->second.X;
  y = it->second.Y;
  return true;
}

void DragFinish(uint32_t drop) { gDrops.erase(drop); }

std::vector<std::string> ParseUriList(const std::string& list) {
  std::vector<std::string> paths;
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find('\n', start);
    if (end == std::string::npos) end = list.size();
    std::string line = list.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line.compare(0, 7, "file://") != 0) continue;
    std::string rest = line.substr(7);
    // "file://host/path": only the local host is ours.
    size_t slash = rest.find('/');
    if (slash == std::string::npos) continue;
    std::string host = rest.substr(0, slash);
    if (!host.empty() && host != "localhost") continue;
    std::string path;
    bool ok = true;
    for (size_t i = slash; i < rest.size(); ++i) {
      if (rest[i] == '%') {
        int hi = i + 2 < rest.size() + 0 ? HexValue(rest[i + 1]) : -1;
        int lo = i + 2 < rest.size() ? HexValue(rest[i + 2]) : -1;
        // A cut-off or non-hex escape drops the whole line, and so does %00, which would end the
        // path early in C file calls.
        if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) {
          ok = false;
          break;
        }
        path += static_cast<char>(hi * 16 + lo);
        i += 2;
      } else {
        path += rest[i];
      }
    }
    if (ok) paths.push_back(path);
  }
  return paths;
}
