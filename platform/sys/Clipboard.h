// The clipboard and dropped files. Clipboard formats are MIME types; the content is a set of
// representations of one piece of data, replaced as a whole. Without a display the clipboard
// lives in the process; the GTK host installs a backend that talks to the desktop's clipboard.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/Types.h"

inline constexpr char kMimeText[] = "text/plain;charset=utf-8";
inline constexpr char kMimeRtf[] = "text/rtf";
inline constexpr char kMimeHtml[] = "text/html";
inline constexpr char kMimePng[] = "image/png";
inline constexpr char kMimeUriList[] = "text/uri-list";
inline constexpr char kMimeZex[] = "application/x-zex-clip";  // our own type

using TClipItems = std::vector<std::pair<std::string, std::string>>;  // MIME type, bytes

class TClipboardBackend {
 public:
  virtual ~TClipboardBackend() = default;
  virtual void SetData(const TClipItems& items) = 0;
  virtual bool GetData(const std::string& mime, std::string& data) = 0;
  virtual std::vector<std::string> Formats() = 0;
  // Changes whenever the content changes (also by other programs, where the backend can tell).
  virtual uint32_t SequenceNumber() = 0;
  // Hands the program's content to the desktop's clipboard manager, so that it outlives the
  // program (nothing to do in the process).
  virtual void Store() {}
  // Whether the last SetData of content took hold (a desktop clipboard can refuse to take it).
  virtual bool LastSetAccepted() { return true; }
};
// nullptr restores the in-process clipboard.
void SetClipboardBackend(TClipboardBackend* backend);

// True when the backend took the content.
bool ClipboardSetData(const TClipItems& items);
bool ClipboardGetData(const std::string& mime, std::string& data);
bool ClipboardHasFormat(const std::string& mime);
std::vector<std::string> ClipboardFormats();
uint32_t ClipboardSequenceNumber();
void ClipboardClear();
void ClipboardStore();
// Plain text as UTF-8 (line breaks as given).
void ClipboardSetText(const WideString& text);
WideString ClipboardGetText();

// A movable memory block for clipboard data.
using TGlobalBlock = std::vector<uint8_t>;

// Dropped files: the host registers a drop and posts WM_DROPFILES with its handle in wParam to a
// window that accepts files; the window reads the names and finishes the drop.
void DragAcceptFiles(uint32_t windowHandle, bool accept);
bool AcceptsFiles(uint32_t windowHandle);
uint32_t RegisterDrop(std::vector<WideString> files, int x, int y);
std::vector<WideString> DroppedFiles(uint32_t drop);
bool DropPoint(uint32_t drop, int& x, int& y);
void DragFinish(uint32_t drop);
// The local paths of a text/uri-list (file: addresses only, percent-decoded).
std::vector<std::string> ParseUriList(const std::string& list);
