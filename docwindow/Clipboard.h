// The clipboard manager: the one object through which zex reads and writes the clipboard (or a
// dropped data object through the same calls). It knows the formats on offer, what kind of
// content is there and which format a paste takes, detects changes, keeps the clipboard history,
// owns the collector document and renders a selection into the clipboard formats (Copy).
// Formats are numbers; each stands for one or more MIME types of platform/sys/Clipboard.
// Definitions: docwindow/Clipboard.cpp, ClipboardCopy.cpp, ClippyBank.cpp; the paste road
// (TDoc::Paste) is docwindow/ClipboardPaste.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Types.h"
#include "platform/sys/Clipboard.h"

class TCompoundFragment;
class TDoc;
class TField;

// ----- Formats ------------------------------------------------------------------------------------

// The standard formats the program reads or writes (8-bit text never).
constexpr uint32_t CF_BITMAP = 2;        // written as image/png; read from image/png
constexpr uint32_t CF_METAFILEPICT = 3;
constexpr uint32_t CF_DIB = 8;           // read from image/bmp and image/jpeg
constexpr uint32_t CF_UNICODETEXT = 13;  // text/plain;charset=utf-8 (read also UTF8_STRING, text/plain)
constexpr uint32_t CF_ENHMETAFILE = 14;  // not on the desktop's clipboard: metafiles go as PNG
constexpr uint32_t CF_HDROP = 15;        // text/uri-list (read also x-special/gnome-copied-files)
constexpr uint32_t CF_LOCALE = 16;       // application/x-zex-locale, 4 bytes
// The program's named formats.
constexpr uint32_t ClipFmtRtf = 0xC001;                  // text/rtf (read also application/rtf)
constexpr uint32_t ClipFmtFileGroupDescriptor = 0xC002;  // a dragged link: text/x-moz-url, _NETSCAPE_URL
constexpr uint32_t ClipFmtFileContents = 0xC003;
constexpr uint32_t ClipFmtHtml = 0xC004;                 // text/html
constexpr uint32_t ClipFmtClipLibrary = 0xC005;          // application/x-zex-cliplib-<process id>
constexpr uint32_t ClipFmtPrivate = 0xC006;              // application/x-zex-clip: TClipTransferInfo
// Marks a history item that could not be made.
constexpr uint32_t kClipFormatFailed = 0x80000000u;

inline constexpr char kMimeLocale[] = "application/x-zex-locale";
inline constexpr char kMimeMozUrl[] = "text/x-moz-url";
inline constexpr char kMimeMozUrlPriv[] = "text/x-moz-url-priv";

// The MIME type a format is written as ("" for formats never written).
std::string ClipFormatMime(uint32_t format);
// The format a MIME type is read as (0: none of ours). Links count only for a dropped data
// object; HTML only while HTML can be read.
uint32_t ClipFormatOfMime(const std::string& mime, bool dataObject);

// Whether HTML goes on and comes off the clipboard (on; tests switch it off to see the other
// formats alone).
bool& ClipboardHtmlEnabled();

// The content class of the clipboard.
enum TClipContentClass : uint8_t { ccNone = 0, ccText = 1, ccRtf = 2, ccHtml = 3, ccPicture = 4, ccFiles = 5 };

// The 2 bytes of "ZEX Data": bit 0 a vertical block was copied, bit 1 table cells with RTF,
// bit 2 not whole words; TableKind the source's table selection kind with bit 1.
struct TClipTransferInfo {
  uint8_t Flags = 0;
  uint8_t TableKind = 0;
};

// The folder of the clipboard history's files: "QvlClip/" in the private temporary folder (with
// "/"), made 0700 by the first item. The page of an HTML copy has a folder of its own, emptied
// for every copy (ResetClipboardWorkingFolder, files/ClipboardFolder.h).
WideString ClipboardTempFolder();
// The collector takes every clipboard change while set (command 3485; not kept in the settings).
extern uint8_t ClippyBankCollects;
// Raised for the length of AddSelection, PasteInto and TDoc::Paste.
extern int32_t InternalTransferDepth;

// A scratch document (the holder's): the paste road skips its interactive steps there.
bool IsScratchDoc(const TDoc* doc);
void SetScratchDoc(const TDoc* doc, bool scratch);

// ----- The clipboard history ------------------------------------------------------------------------

class TClipHistoryItem {
 public:
  // Made from the open clipboard for a format; Format is kClipFormatFailed when no data came.
  explicit TClipHistoryItem(uint32_t format);
  // Wipes and deletes the item's file.
  ~TClipHistoryItem();
  TClipHistoryItem(const TClipHistoryItem&) = delete;
  TClipHistoryItem& operator=(const TClipHistoryItem&) = delete;
  WideString FileName;  // 0600, in ClipboardTempFolder
  uint32_t Format = 0;
  WideString Caption;
  std::string HtmlText;
  WideString SourceUrl;
  // The stored bytes (text cut at its terminator).
  std::string GetData() const;
};

class TClippyBank;

bool OfferIsSecret(const TClipItems* dataObject);

// ----- The manager ----------------------------------------------------------------------------------

class TClipboardManager {
 public:
  TClipboardManager();
  ~TClipboardManager();
  TClipboardManager(const TClipboardManager&) = delete;
  TClipboardManager& operator=(const TClipboardManager&) = delete;
  // The command layer's name for the singleton.
  static TClipboardManager& Instance();

  uint32_t LastFormat = 0;
  std::string LastData;
  std::unique_ptr<TClippyBank> ClippyBank;
  uint32_t LastSequenceNumber = 0;
  // The formats on offer in the order of the offered targets, with the MIME type each was found as.
  std::vector<uint32_t> Formats;
  std::vector<std::string> FormatMimes;
  uint8_t IsOpen = 0;
  // A dropped data object (its representations), or nil for the clipboard.
  const TClipItems* DataObject = nullptr;
  std::string HtmlText;
  WideString SourceUrl;
  // Set while the hyperlink copy runs: the fields whose addresses are the text.
  const std::vector<TField*>* HyperlinkFields = nullptr;
  std::vector<std::unique_ptr<TClipHistoryItem>> History;
  TClipHistoryItem* PastingHistoryItem = nullptr;
  int32_t ClipCounter = 0;
  // Tests: a busy backend refuses the next n attempts; the attempts so far.
  int32_t BusyOpens = 0;
  int32_t OpenCount = 0;

  bool Open(uint32_t timeoutMs);
  void Close();
  bool HasFormat(uint32_t format) const;
  bool GetData(uint32_t format, std::string& data);
  bool GetDataOrAlternative(uint32_t& format, std::string& data);
  TClipContentClass GetContentClass() const;
  bool CanPaste() const { return GetContentClass() != ccNone; }
  bool IsTextOnly() const { return GetContentClass() == ccText; }
  int64_t GetTextFormat();
  uint32_t GetPasteFormat();
  int32_t GetLocale();
  TClipTransferInfo GetTransferInfo();
  bool HasClipboardChanged();
  void ReadHtmlSourceUrl();
  void CopyText(const WideString& text, bool close);
  void AddToHistory();
  // Pastes a history item into the active document through the Paste command.
  void PasteHistoryItem(int32_t index);
  TClippyBank* GetClippyBank();
  bool HasClippyBank() const { return ClippyBank != nullptr; }
  // The collector's document is closed elsewhere (error recovery): the collector lets go of it.
  void ForgetClippyBank();
  // A password manager marked the offer as secret: it enters neither the history nor the collector.
  bool IsSecretOffer() const { return OfferIsSecret(DataObject); }
  // Our offer is still the clipboard's content.
  bool OwnsClipboard() const { return OwnedSequence != 0 && ClipboardSequenceNumber() == OwnedSequence; }
  void Finish();
  // Renders the source's selection: with no medium every enabled format goes on the (open)
  // clipboard; with a medium only the format asked for is put into it.
  void Copy(TDoc& source, uint32_t format = 0, TClipItems* medium = nullptr);

  // Everything the copy collected, for the platform clipboard (kept for tests: the last offer).
  TClipItems LastOffer;
  // The clipboard's sequence number after our last offer (0: none): while it holds, we own it.
  uint32_t OwnedSequence = 0;
  // Whether the last content handed to the clipboard was taken: set when the manager closes,
  // false when nothing was rendered or the backend refused it.
  bool LastFlushAccepted = false;

 private:
  // Items being put on the clipboard between EmptyClipboard and Close.
  TClipItems pending_;
  bool pendingSet_ = false;
  friend void ClipboardEmpty(TClipboardManager& m);
  friend void ClipboardPut(TClipboardManager& m, uint32_t format, std::string data);
  void FlushPending();
};
TClipboardManager& ClipboardManager();
// The manager's EmptyClipboard and SetClipboardData: the items go to the clipboard as a whole
// when the manager closes.
void ClipboardEmpty(TClipboardManager& m);
void ClipboardPut(TClipboardManager& m, uint32_t format, std::string data);

// The HTML clipboard block: the 105-byte "Version:0.9" header before the page; empty when the
// page lacks its fragment marks. Linux readers take the page from StartHTML on.
std::string BuildHtmlClipboardBlock(const std::string& page);
// The page and its source address from a "Version:" block or a plain page.
std::string HtmlPageOfClipboardBlock(const std::string& block);

// ----- The selection holder and the collector -----------------------------------------------------

struct TTextRange;
// Writes a range of a document as RTF in memory, with no paragraph end after a closing table
// row; false when the write failed.
bool WriteRangeRtf(TDoc& doc, const TTextRange& range, std::string& out);

class TClippyBank {
 public:
  // With a source: a holder for one copy or print job; without one: the collector's first form.
  explicit TClippyBank(TDoc* source);
  ~TClippyBank();
  TClippyBank(const TClippyBank&) = delete;
  TClippyBank& operator=(const TClippyBank&) = delete;
  TDoc* Source = nullptr;
  TDoc* Doc = nullptr;  // owned

  bool IsEmpty() const;
  bool HasContent() const;
  void Clear();
  // Appends the source's selection at the holder document's caret as one undo step.
  void AddSelection(TDoc& source);
  // The same for a list of the source's ranges (the selection or a dragged fragment).
  void AddRanges(TDoc& source, const TCompoundFragment* ranges);
  // Before the collector takes a clipboard change: the caret's format becomes the Normal style's
  // of the template for formatted text, or of the plain-text template when only text is offered.
  void ResetCaretFormat(bool plainText);
  // The holder's content, less its final paragraph mark, as RTF (false when the write failed).
  bool WriteContent(std::string& rtf);
  // Replaces the target's selection (each range, the last first) with the whole content.
  void PasteInto(TDoc& target);

 private:
  // A block of table cells as a table of those cells only.
  void AddCellBlock(TDoc& source, const TCompoundFragment& selection, TDoc& scratch);
};

// Installs the clipboard's services for the layers below (the selection holder of the save and
// print code, the clipboard folder).
void InstallClipboard();
