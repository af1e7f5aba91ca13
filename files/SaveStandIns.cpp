#include "files/SaveStandIns.h"

#include <cstdio>
#include <utility>

#include "document/Document.h"
#include "document/InlineCodes.h"
#include "document/Lists.h"
#include "document/Objects.h"
#include "document/Par.h"
#include "document/Pictures.h"
#include "document/Shapes.h"
#include "files/DocFormat.h"
#include "files/DocSave.h"
#include "files/RetryWrites.h"
#include "files/forms/WebPage.h"
#include "foundation/Dialogs.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "foundation/Paths.h"
#include "foundation/PngImage.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

void FlagClipLibraryRefresh() { ++ClipLibraryRefreshRequests(); }
int32_t& ClipLibraryRefreshRequests() {
  static int32_t count = 0;
  return count;
}

uint8_t& ClipboardTableSelectionKind() {
  static uint8_t kind = 0;
  return kind;
}

// ----- The HTML writer ---------------------------------------------------------------------------
// Writes what a web page needs to be read: the title, keywords and author, the page background,
// each paragraph's text as an escaped paragraph, and each picture the web-page export named as an
// img element whose file it writes (through safe saving) into the export's picture folder.
// Formatting, list labels, tables, fields and note placement are not written.

namespace {

void AppendEscaped(std::string& out, WideStringView text) {
  for (char c : WideToUtf8(text)) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        // Control characters have no place in HTML text.
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') out += c;
    }
  }
}

// A relative address of a picture: its path with every byte outside the unreserved set encoded.
std::string PictureAddress(const TWebPageExport& e, int32_t index) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : WideToUtf8(e.ExportPictureFolder + e.ExportPictureNames[static_cast<size_t>(index)])) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~' || c == '/') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Writes a picture's file once; false when there is nothing to write.
bool WritePictureFile(TWebPageExport& e, int32_t index, const std::string& bytes) {
  if (bytes.empty()) return false;
  if (e.Written.size() < e.ExportPictureNames.size()) e.Written.resize(e.ExportPictureNames.size(), 0);
  if (e.Written[static_cast<size_t>(index)]) return true;
  // A folder or file that cannot be written asks Retry or Cancel; Cancel ends the save.
  const WideString folder = e.PageFolder + e.ExportPictureFolder;
  while (!e.ExportPictureFolder.empty() && !ForceDirectories(folder))
    if (ShowFileError(folder, 2) != mrRetry) throw EAbort();
  const WideString path = folder + e.ExportPictureNames[static_cast<size_t>(index)];
  if (!WriteFileOrAsk(path, bytes)) throw EAbort();
  e.Written[static_cast<size_t>(index)] = 1;
  return true;
}

// The bytes of a shape's picture in the kind its name's extension says (converted to PNG when
// the picture is of another kind); empty when it cannot be had.
std::string ShapePictureBytes(const TShape& shape, const WideString& name) {
  TDocGraphic& g = *shape.Picture;
  const bool png = name.size() >= 4 && name.compare(name.size() - 4, 4, u".png") == 0;
  try {
    if (!png || g.Kind == pkPNG) return g.ReadData();
    std::unique_ptr<TBitmap> bmp = g.RenderBitmap();
    if (!bmp || bmp->GetEmpty()) return {};
    TPNGImage image;
    image.AssignBitmap(*bmp);
    TMemoryStream out;
    image.SaveToStream(out);
    return std::string(reinterpret_cast<const char*>(out.Memory()), static_cast<size_t>(out.GetSize()));
  } catch (const EAbort&) {
    return {};
  }
}

void AppendPicture(std::string& out, TWebPageExport* e, const TShape* shape) {
  if (!e || !shape || !shape->Picture) return;
  auto it = e->PictureIndex.find(shape);
  if (it == e->PictureIndex.end()) return;
  const std::string bytes = ShapePictureBytes(*shape, e->ExportPictureNames[static_cast<size_t>(it->second)]);
  if (!WritePictureFile(*e, it->second, bytes)) return;
  out += "<img src=\"" + PictureAddress(*e, it->second) + "\" alt=\"\">";
}

void AppendParagraph(std::string& out, TDoc& doc, TWebPageExport* e, int32_t p, int32_t start, int32_t end) {
  TPar& par = *doc.Par(p);
  out += "<p>";
  if (start <= 0)
    if (TAutoList* list = ListOfFormat(par.Format)) AppendPicture(out, e, list->Level(ListLevelOfFormat(*list, par.Format)).Picture);
  const TMemory& text = par.Text;
  const int32_t first = start <= 0 ? 0 : par.PosToByte(start);
  const int32_t last = end >= par.Length ? text.Size : par.PosToByte(end);
  WideString run;
  auto flush = [&] {
    AppendEscaped(out, run);
    run.clear();
  };
  for (int32_t b = first; b < last;) {
    if (!IsInlineCodeAt(text, b)) {
      run += static_cast<char16_t>(GetLE16(text.Data + b));
      b += 2;
      continue;
    }
    const uint8_t kind = InlineCodeKind(text, b);
    const int32_t value = InlineCodeValue(text, b);
    b += kInlineCodeSize;
    if (kind == icShape || kind == icFieldStart) {
      const TShape* shape = nullptr;
      if (kind == icShape) {
        shape = HandleTo<TShape>(static_cast<THandle32>(value));
      } else if (const TField* f = HandleTo<TField>(static_cast<THandle32>(value)); f && f->Kind == fkAnchoredObject) {
        shape = f->Object;
      }
      if (shape) {
        flush();
        AppendPicture(out, e, shape);
      }
    } else if (kind == icSpecialChar) {
      switch (value & 0xFF) {
        case scLineBreak:
          flush();
          out += "<br>";
          break;
        case scTab:
          run += u'\t';
          break;
        case scNoBreakSpace:
          run += u'\u00A0';
          break;
        case scNoBreakHyphen:
          run += u'\u2011';
          break;
        default:
          break;
      }
    } else if (kind == icCellEnd) {
      run += u' ';
    }
  }
  flush();
  out += "</p>\n";
}

}  // namespace

bool WriteHtml(TDocWriteContext& ctx) {
  TDoc& doc = *ctx.Doc;
  TWebPageExport* e = CurrentWebPageExport();
  const TDoc::TSaveAsWeb_Info& info = doc.SaveAsWeb_Info;
  std::string out = "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>";
  if (info.Title != TDoc::TSaveAsWeb_Info().Title) AppendEscaped(out, info.Title);
  out += "</title>\n";
  const std::pair<const char*, const WideString*> metas[] = {{"keywords", &info.Keywords}, {"author", &info.Author}};
  for (const auto& [name, value] : metas) {
    if (value->empty()) continue;
    out += std::string("<meta name=\"") + name + "\" content=\"";
    AppendEscaped(out, *value);
    out += "\">\n";
  }
  out += "</head>\n<body";
  std::string style;
  if (e && e->BackgroundColor != kNoWebBackground) {
    char color[16];
    snprintf(color, sizeof color, "#%02X%02X%02X", e->BackgroundColor & 0xFF, (e->BackgroundColor >> 8) & 0xFF,
             (e->BackgroundColor >> 16) & 0xFF);
    style += std::string("background-color:") + color + ";";
  }
  if (e && e->BackgroundIndex >= 0) {
    std::string bytes;
    try {
      bytes = ReadFileToString(WideToUtf8(e->BackgroundPicture));
    } catch (const EInOutError&) {
      bytes.clear();  // gone since it was named: the page has no background picture
    }
    if (WritePictureFile(*e, e->BackgroundIndex, bytes))
      style += "background-image:url('" + PictureAddress(*e, e->BackgroundIndex) + "');";
  }
  if (!style.empty()) out += " style=\"" + style + "\"";
  out += ">\n";
  ctx.WriteBytes(out.data(), static_cast<int32_t>(out.size()));

  // The range's paragraphs; a whole document also its notes, after the body.
  const TTextRange& r = ctx.Options.Range;
  TTextRange main;
  doc.SetRangeToMainPart(main);
  std::vector<std::pair<int32_t, int32_t>> spans = {{r.Start.Pos.Par, r.End.Pos.Par}};
  if (SameTextRange(r, main)) spans.push_back({doc.GetStoryFirstPar(1), doc.GetStoryLastPar(2)});
  for (const auto& [from, to] : spans) {
    for (int32_t p = std::max(from, 0); p <= to && p < doc.ParCount(); ++p) {
      int32_t start, end;
      doc.RangeSpanInPar(r, p, start, end);
      if (p > r.End.Pos.Par || p < r.Start.Pos.Par) start = 0, end = doc.Par(p)->Length;
      out.clear();
      AppendParagraph(out, doc, e, p, start, end);
      ctx.WriteBytes(out.data(), static_cast<int32_t>(out.size()));
      ctx.UpdateSaveProgress();
    }
  }
  static const char kEnd[] = "</body>\n</html>\n";
  ctx.WriteBytes(kEnd, static_cast<int32_t>(sizeof kEnd - 1));
  return true;
}
