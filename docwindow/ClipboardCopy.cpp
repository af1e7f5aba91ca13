// Copy: the selection goes into a holder document first, and every clipboard format is rendered
// from that document.
#include <cstdio>
#include <cstring>

#include "docwindow/Clipboard.h"
#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/FieldCodes.h"
#include "document/Objects.h"
#include "document/Fragment.h"
#include "document/Pictures.h"
#include "document/Shapes.h"
#include "files/DocSave.h"
#include "files/SaveStandIns.h"
#include "files/forms/WebPage.h"
#include "foundation/ConfigMan.h"
#include "foundation/Containers.h"
#include "foundation/Paths.h"
#include "foundation/PngImage.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

namespace {

// Writes a range of a document into bytes (false when the writer failed).
bool WriteRangeBytes(TDoc& doc, const TTextRange& range, int32_t format, uint8_t flags, std::string& out) {
  TMemory m;
  TDocSavingOptions o;
  o.ToMemory = 1;
  o.Target = &m;
  o.Format = format;
  o.Flags = flags;
  o.Range = range;
  o.TextEncoding = 0;  // UTF-8: the desktop's clipboard text
  o.LineBreaks = 2;    // LF
  // WriteFile gives a non-zero result on failure. The output string is then left as it was, so a
  // caller that passes an empty one can tell failure by its still being empty.
  if (doc.WriteFile(o)) return false;
  out.assign(reinterpret_cast<const char*>(m.Data), static_cast<size_t>(m.Size));
  return true;
}

// A picture as PNG bytes: a PNG picture's own data, anything else drawn into a bitmap.
std::string PictureAsPng(TDocGraphic& g) {
  if (g.Kind == pkPNG) {
    std::string data = g.ReadData();
    // A PNG picture whose stored data is empty falls through and is drawn like the other kinds.
    if (!data.empty()) return data;
  }
  std::unique_ptr<TBitmap> bitmap = g.RenderBitmap();
  if (!bitmap) return {};
  std::unique_ptr<TPNGImage> png = CreatePNGImage();
  png->Assign(*bitmap);
  TMemoryStream stream;
  png->SaveToStream(stream);
  return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.GetSize()));
}

// Whether the Copy command's flag asks for no HTML and no RTF (a picture or text clip).
constexpr uint32_t kCommandPlainClip = 8;

}  // namespace

std::string BuildHtmlClipboardBlock(const std::string& page) {
  // Only the first characters of each marker comment are searched for. Without both markers the
  // result is empty, and Copy leaves the format out.
  const size_t s = page.find("<!--S");
  const size_t e = page.find("<!--E");
  if (page.empty() || s == std::string::npos || e == std::string::npos) return {};
  char header[128];
  // The header is exactly 105 bytes because each number is padded to ten digits, so any change to
  // its text must change the 105 as well. For a page of 200 bytes with markers at 40 and 150 it
  // gives StartHTML 105, EndHTML 305, StartFragment 167 and EndFragment 253.
  const int n = std::snprintf(header, sizeof header,
                              "Version:0.9\r\nStartHTML:%.10d\r\nEndHTML:%.10d\r\nStartFragment:%.10d\r\nEndFragment:%.10d\r\n",
                              105, static_cast<int>(105 + page.size()), static_cast<int>(s + 105 + 22),
                              static_cast<int>(e + 105 - 2));
  return std::string(header, static_cast<size_t>(n)) + page;
}

std::string HtmlPageOfClipboardBlock(const std::string& block) {
  if (block.rfind("Version:", 0) != 0) return block;
  const size_t at = block.find("StartHTML:");
  if (at == std::string::npos) return block;
  // The 10 skips "StartHTML:" itself. Base 10 is given outright so that the leading zeros are not
  // taken for octal: 0000000105 reads as 105.
  const long start = std::strtol(block.c_str() + at + 10, nullptr, 10);
  if (start <= 0 || static_cast<size_t>(start) > block.size()) return block;
  return block.substr(static_cast<size_t>(start));
}

void TClipboardManager::Copy(TDoc& source, uint32_t format, TClipItems* medium) {
  const bool hasShapes = source.SelectedObjects && source.SelectedObjects->Count > 0;
  const bool objectsOnly = hasShapes && !source.HasSelection();
  TClippyBank holder(&source);
  {
    const uint32_t flags = EditOptions.Flags;
    // EditOptions is shared, so this bit is off only while the holder is filled. Both the normal
    // way out and the catch put the old flags back.
    EditOptions.Flags &= ~0x20u;
    try {
      holder.AddSelection(source);
    } catch (...) {
      EditOptions.Flags = flags;
      throw;
    }
    EditOptions.Flags = flags;
  }
  TDoc& h = *holder.Doc;
  TTextRange r{};
  h.SetRangeToMainPart(r);
  if (!objectsOnly) {
    const int32_t last = r.End.Pos.Par;
    // The last character of the last paragraph is left out. If nothing remains, the range ends
    // after the full paragraph before it: with paragraph 3 of length 1, the end becomes paragraph
    // 2 at its whole length.
    r.End.Pos.Offset = std::max(0, h.ParLength(last) - 1);
    if (r.End.Pos.Offset == 0 && last > 0) {
      r.End.Pos = TTextPos{last - 1, h.ParLength(last - 1)};
      h.FinalMarkExcluded = 1;
    }
  }

  // Each low bit bars one format: 1 RTF, 2 HTML, 4 text, 8 bitmap. All four set counts as none
  // set, so 0xF bars nothing while 5 bars RTF and text.
  const int32_t clipFmts = (EditOptions.ClipFmts & 0xF) == 0xF ? 0 : EditOptions.ClipFmts;
  TShape* object = nullptr;
  std::vector<uint32_t> list;
  if (!(CommandStateFlags() & kCommandPlainClip)) {
    if (!(clipFmts & 2) && ClipboardHtmlEnabled()) list.push_back(ClipFmtHtml);
    if (!(clipFmts & 1)) list.push_back(ClipFmtRtf);
  }
  const bool singleObject = r.Start.Pos.Par == r.End.Pos.Par && r.End.Pos.Offset - r.Start.Pos.Offset == 1 &&
                            h.GetInlineObjectAt(r.Start.Pos.Par, r.Start.Pos.Offset);
  if (singleObject) {
    object = h.GetInlineObjectAt(r.Start.Pos.Par, r.Start.Pos.Offset);
    // A horizontal rule is offered neither as a bitmap nor as text, since the text branch below is
    // skipped for any single inline object.
    if (object->IsHorizontalRule()) object = nullptr;
  } else if (source.HasSelection()) {
    if (!(clipFmts & 4)) list.push_back(CF_UNICODETEXT);
  } else if (hasShapes) {
    object = source.SelectedObjects->Get<TShape>(0);
  }
  if (object && object->Picture && !(clipFmts & 8)) list.push_back(CF_BITMAP);
  list.push_back(ClipFmtPrivate);
  if (source.DefaultLanguage != INT32_MIN) list.push_back(CF_LOCALE);

  TClipTransferInfo info;
  const TCompoundFragment* sel = source.Selection;
  const bool block = sel && sel->IsBlock;
  if (block) info.Flags |= 1;
  // The order of the tests matters: Ranges(0) is reached only once exactly one range is known to
  // exist.
  const bool wholeWords = !block && !object && sel && sel->Count() == 1 && !IsTextRangeEmpty(*sel->Ranges(0)) &&
                          source.RangesAreWholeWords(*source.Selection);
  if (!wholeWords) info.Flags |= 4;
  const bool rtf = std::find(list.begin(), list.end(), ClipFmtRtf) != list.end();
  if (rtf && sel && source.RangesCoverTableCells(*sel)) {
    // TableKind means something only together with this bit, and the paste side checks the bit
    // before reading it.
    info.Flags |= 2;
    info.TableKind = source.GetTableSelectionKind();
  }

  // Writes for the clipboard are quiet and carry the table selection kind.
  struct TCopyMode {
    // The old values are taken when the object is made, so it must stand before the assignments
    // below. Its destructor restores them even if a render throws.
    bool oldMode = ClipboardCopyMode();
    uint8_t oldKind = ClipboardTableSelectionKind();
    uint32_t oldState = CommandStateFlags();
    ~TCopyMode() {
      ClipboardCopyMode() = oldMode;
      ClipboardTableSelectionKind() = oldKind;
      CommandStateFlags() = oldState;
    }
  } mode;
  ClipboardCopyMode() = true;
  ClipboardTableSelectionKind() = info.Flags & 2 ? info.TableKind : 0;
  CommandStateFlags() |= 0x1000;

  auto render = [&](uint32_t f) -> std::string {
    std::string data;
    switch (f) {
      case CF_BITMAP:
        if (object && object->Picture) {
          object->Picture->SetUnloaded(false);
          data = PictureAsPng(*object->Picture);
          object->Picture->UnloadIfMemoryHigh();
        }
        break;
      case CF_UNICODETEXT:
        if (HyperlinkFields) {
          std::string text;
          for (TField* field : *HyperlinkFields) {
            // The line break goes in only once there is text before it, so the list of addresses
            // does not end with one.
            if (!text.empty()) text += "\r\n";
            text += WideToUtf8(GetHyperlinkAddress(field->Code));
          }
          data = text;
        } else {
          WriteRangeBytes(h, r, dfTxt, objectsOnly ? 0x20 : 0, data);
        }
        break;
      case ClipFmtRtf: WriteRangeBytes(h, r, dfRtf, objectsOnly ? 0x20 : 0, data); break;
      case ClipFmtHtml: {
        std::string page;
        // Building the block and then cutting its header off returns the page unchanged, but a
        // page without both markers comes out empty and is not offered.
        if (WriteRangeBytes(h, r, dfRtf, sfHtml, page)) data = BuildHtmlClipboardBlock(page);
        // Linux readers take an HTML document: the page from StartHTML on.
        data = HtmlPageOfClipboardBlock(data);
        break;
      }
      // These two bytes are what a later paste reads back. The list form keeps zero bytes, so
      // flags of 0 still give a string of length 2 that passes the empty check.
      case ClipFmtPrivate: data.assign({static_cast<char>(info.Flags), static_cast<char>(info.TableKind)}); break;
      case CF_LOCALE: {
        const int32_t lang = source.DefaultLanguage;
        data.assign(reinterpret_cast<const char*>(&lang), 4);
        break;
      }
      default: break;
    }
    return data;
  };

  if (!medium) {
    // Emptying happens once, before the loop, so that the formats add up to one clip. A format
    // that renders to nothing is skipped.
    ClipboardEmpty(*this);
    for (uint32_t f : list) {
      std::string data = render(f);
      if (!data.empty()) ClipboardPut(*this, f, std::move(data));
    }
  } else {
    // With a medium only the requested format is rendered. The list above is not consulted, and
    // the clipboard is not emptied or written here.
    std::string data = render(format);
    if (!data.empty()) medium->emplace_back(ClipFormatMime(format), std::move(data));
  }
}
