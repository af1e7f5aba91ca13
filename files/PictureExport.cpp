/*
 * Writes pictures from a document to files of their own, converting them where the target format
 * differs. ExportSelectedPictures collects the pictures and sends the first through the dialog;
 * LearnPictureNamePattern turns the chosen name into a pattern and a counter, from which
 * ExportPicture names the others. SavePictureToFile encodes a picture completely in memory before
 * it writes anything. Folder, type, counter and number of pictures pass between these steps
 * through PictureExportState, while the pattern and its digit count live in GeneralOptions.
 */
#include "files/PictureExport.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "document/Document.h"
#include "document/Pictures.h"
#include "document/Shapes.h"
#include "document/StandIns.h"
#include "files/ClipLibrary.h"
#include "files/RetryWrites.h"
#include "foundation/ColorReduce.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/GifImage.h"
#include "foundation/JpegImage.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "foundation/Paths.h"
#include "foundation/PendingUIMarks.h"
#include "foundation/PngImage.h"
#include "foundation/ServicesStandIn.h"
#include "platform/gfx/Metafile.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "foundation/Containers.h"

namespace {

// Both tables are indexed by TPictureFileFormat, so their order must follow the enum.
const char* const kExtensions[kPictureFileFormatCount] = {".bmp", ".emf", ".wmf", ".jpg", ".gif", ".png", ".svg"};
const char* const kPatterns[kPictureFileFormatCount] = {"*.bmp", "*.emf", "*.wmf", "*.jpg;*.jpeg", "*.gif", "*.png", "*.svg"};
// Nine digits give at most 999999999, which fits an int, so std::stoi cannot overflow on a learnt
// counter.
constexpr int32_t kMaxNameDigits = 9;  // a longer run of digits forms no counter

// The placeable header a Windows metafile file starts with: its bounding box at 96 units per inch.
std::vector<uint8_t> PlaceableHeader(TPoint size) {
  // The sides are clamped because the header stores them as signed 16-bit numbers, and a side of 0
  // would give an empty box.
  const uint16_t words[10] = {0xCDD7,
                              0x9AC6,
                              0,
                              0,
                              0,
                              static_cast<uint16_t>(std::clamp(size.x, 1, 32767)),
                              static_cast<uint16_t>(std::clamp(size.y, 1, 32767)),
                              96,
                              0,
                              0};
  // The checksum is the XOR of the ten words before it: for 100 by 50 pixels it is 0x5727, stored
  // low byte first as 27 57. The header comes to 22 bytes.
  uint16_t checksum = 0;
  for (uint16_t w : words) checksum ^= w;
  std::vector<uint8_t> out;
  for (uint16_t w : words) {
    out.push_back(static_cast<uint8_t>(w & 0xFF));
    out.push_back(static_cast<uint8_t>(w >> 8));
  }
  out.push_back(static_cast<uint8_t>(checksum & 0xFF));
  out.push_back(static_cast<uint8_t>(checksum >> 8));
  return out;
}

TMetafileKind MetafileKindOf(const std::string& data) {
  return ParseMetafileHeader(reinterpret_cast<const uint8_t*>(data.data()), data.size()).Kind;
}

std::string StreamBytes(TMemoryStream& s) {
  return std::string(reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.GetSize()));
}

// The bytes of the picture in the format; false when the format cannot hold this picture.
bool EncodePicture(TDocGraphic& g, int32_t format, std::string& out) {
  // An unloaded picture has to be brought back before its data is read. SavePictureToFile lets it
  // go again when memory is high.
  if (g.Unloaded) g.SetUnloaded(false);
  const std::string own = g.ReadData();
  // A lambda, so that a picture copied as its own bytes is not rendered for nothing.
  auto bitmap = [&g]() { return g.RenderBitmap(); };  // the picture's pixel size, each side at most 4000
  TMemoryStream s;
  // A case either fills out and returns, or writes to s and breaks to the shared ending that
  // copies the stream into out.
  switch (format) {
    case pffBmp: {
      std::unique_ptr<TBitmap> b = bitmap();
      ReduceBitmapToPalette(*b);
      b->SaveToStream(s);
      break;
    }
    case pffEmf:
      if (g.Kind == pkMetafile && MetafileKindOf(own) == mkEnhanced) {
        out = own;
        return true;
      } else {
        // A Windows metafile picture is drawn and wrapped too: its records are no enhanced ones.
        std::vector<uint8_t> emf = WriteBitmapMetafile(*bitmap());
        out.assign(emf.begin(), emf.end());
        return true;
      }
    case pffWmf: {
      // Any picture that is no metafile gets mkNone and, like an enhanced metafile, is drawn as a
      // bitmap and wrapped.
      const TMetafileKind kind = g.Kind == pkMetafile ? MetafileKindOf(own) : mkNone;
      if (kind == mkWindowsPlaceable) {
        out = own;
      } else if (kind == mkWindows) {
        // The records are already right and just lack the placeable header, so it is put in front
        // of them unchanged.
        std::vector<uint8_t> header = PlaceableHeader(g.NaturalPixelSize());
        out.assign(header.begin(), header.end());
        out += own;
      } else {
        std::vector<uint8_t> wmf = WriteBitmapWindowsMetafile(*bitmap(), true);
        out.assign(wmf.begin(), wmf.end());
      }
      return true;
    }
    case pffJpeg: {
      // Copying the bytes avoids a second lossy compression.
      if (g.Kind == pkJPEG) {
        out = own;
        return true;
      }
      TJPEGImage jpeg;
      jpeg.CompressionQuality = 90;
      jpeg.Assign(*bitmap());
      jpeg.SaveToStream(s);
      break;
    }
    case pffGif: {
      std::unique_ptr<TBitmap> b = bitmap();
      ReduceBitmapToPalette(*b);
      TGIFImage gif;
      gif.Assign(*b);
      gif.SaveToStream(s);
      break;
    }
    case pffPng: {
      if (g.Kind == pkPNG) {
        out = own;
        return true;
      }
      std::unique_ptr<TBitmap> b = bitmap();
      ReduceBitmapToPalette(*b);
      TPNGImage png;
      png.AssignBitmap(*b);
      png.SaveToStream(s);
      break;
    }
    case pffSvg:
      // There is no conversion to SVG: a drawn bitmap could not give back the vector shapes.
      if (g.Kind != pkSVG) return false;
      out = own;
      return true;
    default:
      return false;
  }
  out = StreamBytes(s);
  return true;
}

}  // namespace

const char* PictureFileExtension(int32_t format) {
  return format >= 0 && format < kPictureFileFormatCount ? kExtensions[format] : "";
}

std::vector<TFileFilter> PictureFileFilters(bool svg) {
  std::vector<TFileFilter> out;
  const std::string names = Msg(SPictureFileTypes);
  size_t start = 0;
  // The type names come from one message, separated by '|', and are matched to the formats by
  // position. If it holds too few, the remaining entries get empty names. SVG is last, so leaving
  // it out can simply end the loop.
  for (int32_t i = 0; i < kPictureFileFormatCount; ++i) {
    const size_t bar = names.find('|', start);
    std::string name = names.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    start = bar == std::string::npos ? names.size() : bar + 1;
    if (i == pffSvg && !svg) break;
    out.push_back({name, kPatterns[i]});
  }
  return out;
}

bool SavePictureToFile(TShape& shape, const WideString& path, int32_t format) {
  TDocGraphic* g = shape.Picture.get();
  if (!g || !g->HasData()) return false;
  std::string bytes;
  try {
    if (!EncodePicture(*g, format, bytes)) return false;
  } catch (const Exception&) {
    // A picture that cannot be decoded or drawn: nothing is written.
    g->UnloadIfMemoryHigh();
    ShowFileError(path, 0);
    return false;
  }
  // The encoded bytes are a copy by now, so the picture may be unloaded before the write, which
  // can wait for the user's answer.
  g->UnloadIfMemoryHigh();
  if (!WriteFileOrAsk(path, bytes)) return false;
  if (IsInClipLibrary(path)) {
    PendingUIMarks().ClipLibraryChanged = 1;
    RequestUIUpdate();
  }
  return true;
}

TPictureExportState& PictureExportState() {
  static TPictureExportState state;
  return state;
}

// With "Img%s%s", "07" and ".png" the result is Img07.png. A doubled percent sign is handled
// first, so "%%s" gives the text "%s" and takes no argument. A third "%s" stays as it is.
WideString FormatPictureName(const std::string& pattern, const std::string& digits, const std::string& ext) {
  std::string out;
  int used = 0;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size()) {
      if (pattern[i + 1] == '%') {
        out += '%';
        ++i;
        continue;
      }
      if (pattern[i + 1] == 's' && used < 2) {
        out += used++ == 0 ? digits : ext;
        ++i;
        continue;
      }
    }
    out += pattern[i];
  }
  return Utf8ToWide(out);
}

// A name ending in digits continues its own numbering: "Trip012" stores "Trip%s%s", a width of 3
// and the counter 12, so the next picture becomes Trip013. Without usable digits, a single picture
// brings back the standard pattern, while several restart at 1 with the name as prefix: with a
// width of 2, "cat" is followed by cat02.
void LearnPictureNamePattern(const WideString& baseName) {
  TPictureExportState& st = PictureExportState();
  const std::string name = WideToUtf8(baseName);
  size_t start = name.size();
  while (start > 0 && std::isdigit(static_cast<unsigned char>(name[start - 1]))) --start;
  const size_t digits = name.size() - start;
  // A percent sign typed by the user is doubled, so that FormatPictureName gives it back as one
  // and does not read it as a placeholder.
  auto escaped = [](const std::string& s) {
    std::string r;
    for (char c : s) r += c == '%' ? std::string("%%") : std::string(1, c);
    return r;
  };
  if (digits > 0 && digits <= static_cast<size_t>(kMaxNameDigits)) {
    GeneralOptions.SavePicTmplt = escaped(name.substr(0, start)) + "%s%s";
    GeneralOptions.OSDlgData[3] = static_cast<uint8_t>(digits);
    st.Counter = std::stoi(name.substr(start));
  } else if (st.Selected <= 1) {
    GeneralOptions.SavePicTmplt = Msg(SImg);
  } else {
    st.Counter = 1;
    GeneralOptions.SavePicTmplt = name.empty() ? std::string(Msg(SImg)) : escaped(name) + "%s%s";
  }
}

bool ExportPicture(TShape& shape, bool askName, bool allSvg) {
  TPictureExportState& st = PictureExportState();
  if (st.Folder.empty()) st.Folder = GetPicturesFolder();
  std::string path;
  int32_t type = 6;
  for (;;) {
    // Raised before use: the counter holds the last number taken, which is why the learnt number
    // is stored as it stands.
    ++st.Counter;
    // The digit count lives in the fourth byte of the file dialogs' settings (1..10).
    const int digitCount = std::clamp<int>(GeneralOptions.OSDlgData[3], 1, 10);
    char digits[32];
    // The digit count is a minimum: with 2, the counter 7 gives "07" and 123 is still written in
    // full.
    snprintf(digits, sizeof digits, "%.*d", digitCount, st.Counter);
    type = std::clamp(st.Type, 1, kPictureFileFormatCount);
    // The remembered type may still be SVG from an earlier export. With other pictures in the
    // selection it falls back to PNG.
    if (!allSvg && type == 7) type = 6;
    const std::string pattern = GeneralOptions.SavePicTmplt.empty() ? std::string(Msg(SImg)) : GeneralOptions.SavePicTmplt;
    const std::string name = WideToUtf8(FormatPictureName(pattern, digits, kExtensions[type - 1]));
    const std::string folder = WideToUtf8(WithTrailingBackslash(st.Folder));
    if (askName) {
      TFileDialogRequest r;
      r.Save = true;
      r.Folder = folder;
      r.FileName = name;
      r.Filters = PictureFileFilters(allSvg);
      r.FilterIndex = type - 1;
      if (!ExecuteFileDialog(r)) return false;
      path = r.Path;
      // The dialog counts types from 0, st.Type from 1. The type picked there decides the
      // encoding, whatever extension the path has.
      type = std::clamp(r.FilterIndex + 1, 1, kPictureFileFormatCount);
      if (!allSvg && type == 7) type = 6;
      st.Type = type;
      // Remembering the folder sends the following pictures of the same command to the place
      // chosen here.
      st.Folder = FolderOfPath(Utf8ToWide(path));
      LearnPictureNamePattern(WithoutExtension(FileNameOfPath(Utf8ToWide(path))));
      break;
    }
    path = folder + name;
    // Without a dialog nobody can agree to an overwrite, so names already on disk are skipped by
    // going round with the next number.
    if (!FileExists(Utf8ToWide(path))) break;
  }
  return SavePictureToFile(shape, Utf8ToWide(path), type - 1);
}

void ExportSelectedPictures(TDoc& doc) {
  TList* list = AcquireList();
  // Gives the list back on every way out, including the early returns and exceptions.
  struct TRelease {
    TList* l;
    ~TRelease() { ReleaseList(l); }
  } release{list};
  const int32_t count = doc.CollectSelectedObjects(list, nullptr, 1);
  std::vector<TShape*> pictures;
  for (int32_t i = 0; i < list->Count; ++i) {
    auto* shape = list->Get<TShape>(i);
    if (shape && shape->Picture) pictures.push_back(shape);
  }
  if (count <= 0 || pictures.empty()) return;
  TPictureExportState& st = PictureExportState();
  // Must be set before the first ExportPicture, since LearnPictureNamePattern reads it to tell one
  // picture from several.
  st.Selected = static_cast<int32_t>(pictures.size());
  const bool progress = pictures.size() > 1;
  if (progress) BeginProgress(static_cast<int64_t>(pictures.size()), MsgW(SSavingPictures));
  struct TEnd {
    bool on;
    ~TEnd() {
      if (on) EndProgress();
    }
  } end{progress};
  // Reads Picture without a test, which relies on the loop above having kept just the shapes that
  // have one.
  const bool allSvg = std::all_of(pictures.begin(), pictures.end(), [](TShape* s) { return s->Picture->Kind == pkSVG; });
  // Cancelling the dialog or failing on the first picture ends the command, as no agreed name
  // exists for the others. A later picture that fails does not stop the rest.
  if (!ExportPicture(*pictures[0], true, allSvg)) return;
  for (size_t i = 1; i < pictures.size(); ++i) {
    ExportPicture(*pictures[i], false, allSvg);
    if (progress) SetProgress(static_cast<int64_t>(i + 1));
  }
}
