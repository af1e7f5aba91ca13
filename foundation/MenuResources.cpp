/*
 * Builds menus from a compact byte stream, looks up texts by numeric id, and loads pictures and
 * shared toolbar glyphs from resources. Menus and id texts follow one path: a file of the language
 * pack is tried first, and the built-in resource data serves when the pack has nothing usable.
 * Menu loading is recursive, because certain command ids pull in further named menus, and a depth
 * counter bounds it. Parsed pack tables stay cached until they are reset. Glyph drawing works only
 * between creating and freeing the shared objects; the service bitmap has a fallback outside that
 * span.
 */
#include "foundation/MenuResources.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "foundation/CharSets.h"
#include "foundation/LangPacks.h"
#include "foundation/Messages.h"
#include "foundation/PngImage.h"
#include "foundation/Resample.h"
#include "foundation/ResourceFormats.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/Resources.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Menus.h"
#include "foundation/FormBase.h"
#include "platform/ui/SystemMetrics.h"

namespace {

bool ReadWholeFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  // An empty file counts as success with empty text; only a failure of the file stream itself
  // gives false.
  return static_cast<bool>(in) || in.eof();
}

// The pack's menu file translated into a stream, when the pack has a good one.
bool PackMenuStream(const std::string& name, std::string& stream) {
  std::string path, text;
  if (!ExtractPackFile("Menus\\" + name + ".txt", path) || !ReadWholeFile(path, text)) return false;
  return MenuTextToStream(text, stream);
}

// A missing or rejected pack file falls through silently to the "_MENU" resource; only when that
// is absent too does it throw EResNotFound.
std::string MenuStream(const std::string& name) {
  std::string stream;
  if (PackMenuStream(name, stream)) return stream;
  TResource r = FindResource("_MENU", name);
  if (!r) throw EResNotFound("Menu resource " + name + " not found");
  return std::string(r.Text());
}

// Nesting of named menus inside named menus stops here (a menu that names itself).
int gMenuDepth = 0;

// An item is a length byte, that many bytes of UTF-8 caption, then a little-endian 32-bit command
// id, so a 5-byte caption takes 10 bytes. Two marker values in the length position open and close
// a level instead. New items are appended to root. Malformed data throws EAbort and leaves the
// items added so far in place.
void BuildItems(TMenuItem* root, std::string_view stream) {
  // The back of this stack is the item that receives new entries; root stays at the bottom and is
  // not popped.
  std::vector<TMenuItem*> levels{root};
  // Items that receive a named menu, with the number of sub-items it gave them.
  std::vector<std::pair<TMenuItem*, int>> named;
  TMenuItem* last = nullptr;
  size_t p = 0;
  while (p < stream.size()) {
    uint8_t b = static_cast<uint8_t>(stream[p]);
    if (b == kMenuSubItems) {
      // A level can open only right after an item, since that item becomes its parent. Clearing
      // the pointer below makes two opening markers in a row an error too.
      if (!last) throw EAbort();
      levels.push_back(last);
      last = nullptr;
      ++p;
      continue;
    }
    if (b == kMenuEndLevel) {
      ++p;
      if (levels.size() == 1) break;  // the end of the top level ends the stream
      levels.pop_back();
      last = nullptr;
      continue;
    }
    // The whole record must fit before anything is read from it, so a truncated stream stops here.
    if (p + 1 + b + 4 > stream.size()) throw EAbort();
    std::string_view caption = stream.substr(p + 1, b);
    uint32_t id = GetLE32(reinterpret_cast<const uint8_t*>(stream.data()) + p + 1 + b);
    p += 1 + b + 4;
    last = levels.back()->Add(Utf8ToWide(caption), static_cast<int>(id));
    const char* sub = id == kPasteOptionsCommand ? "PASTEOPTIONS" : id == kCellAlignmentCommand ? "CELLALIGN" : nullptr;
    // The depth is 1 inside an outermost LoadCustomMenu, so three further nested menus load. At
    // depth 4 the command stays a plain item with the caption from the stream.
    if (sub && gMenuDepth < 4) {
      last->Caption = MsgW(id == kPasteOptionsCommand ? SPasteOptionsMenu : SCellAlignmentMenu);
      LoadSubMenuFromResource(last, sub);
      // The count is taken before the stream can open a level on this item. Sub-items from the
      // stream then land behind the named ones, and trimming from the end removes just those.
      // Trimming waits until the stream is read because the level stack still points at these
      // items.
      named.emplace_back(last, last->Count());
    }
  }
  // The named menus replace whatever the stream gave those items. Inner items first: an item
  // nested under another named item is deleted with the outer one's extra sub-items.
  for (auto it = named.rbegin(); it != named.rend(); ++it)
    while (it->first->Count() > it->second) it->first->Delete(it->first->Count() - 1);
}

// Lowers the depth again even when building throws, so one bad menu does not reduce the nesting
// allowed to later ones.
struct TDepthGuard {
  TDepthGuard() { ++gMenuDepth; }
  ~TDepthGuard() { --gMenuDepth; }
};

// Searches depth first from the last item to the first and tests an item's descendants before the
// item itself. With duplicate commands the later or deeper one wins. The starting item itself is
// not tested.
TMenuItem* FindInItem(TMenuItem* item, int command) {
  for (int i = item->Count() - 1; i >= 0; --i) {
    TMenuItem* it = item->Items(i);
    if (TMenuItem* f = FindInItem(it, command)) return f;
    if (it->Command() == command) return it;
  }
  return nullptr;
}

}  // namespace

void BuildMenuFromStream(TMenuItem* parent, std::string_view stream) { BuildItems(parent, stream); }

void LoadCustomMenu(TMenuItem* item, const std::string& name) {
  // Fetched before Clear, so a menu that cannot be found throws and leaves the existing items
  // untouched.
  std::string stream = MenuStream(name);
  TDepthGuard guard;
  item->Clear();
  BuildItems(item, stream);
}

void LoadCustomMenu(TMenu* menu, const std::string& name) {
  LoadCustomMenu(menu->Items(), name);
  if (auto* m = dynamic_cast<TMainMenu*>(menu)) m->Changed();
}

// Unlike LoadCustomMenu this appends without clearing. BuildItems calls it for nested named menus,
// which makes the two mutually recursive.
void LoadSubMenuFromResource(TMenuItem* item, const std::string& name) {
  std::string stream = MenuStream(name);
  TDepthGuard guard;
  BuildItems(item, stream);
}

TMenuItem* FindMenuItemByCommand(TMenuItem* menu, int command) { return menu ? FindInItem(menu, command) : nullptr; }
TMenuItem* FindMenuItemByCommand(TMenu* menu, int command) {
  return menu ? FindInItem(menu->Items(), command) : nullptr;
}

// ---- Id-string tables

namespace {

// A view over a table laid out as a count n, n ids, then n packed entries, all little-endian
// 32-bit. With n = 3 the ids start at byte 4, the entries at 16 and the header ends at 28. It does
// not own the bytes, so the data must outlive it.
struct TIdTableView {
  const uint8_t* Base = nullptr;
  uint32_t Count = 0;
  size_t Size = 0;
  explicit TIdTableView(std::string_view data) {
    Base = reinterpret_cast<const uint8_t*>(data.data());
    Size = data.size();
    if (Size < 4) return;
    uint32_t n = GetLE32(Base);
    // A count that does not fit the data is treated as an empty table.
    if (static_cast<uint64_t>(n) * 8 + 4 <= Size) Count = n;
  }
  uint32_t Id(uint32_t i) const { return GetLE32(Base + 4 + 4 * static_cast<size_t>(i)); }
  std::string_view Text(uint32_t i) const {
    // The upper 22 bits are the offset from the start of the data, the lower 10 the length: 28677
    // is 28 x 1024 + 5, five bytes at offset 28. A text is thus at most 1023 bytes, and a range
    // outside the data reads as empty.
    uint32_t e = GetLE32(Base + 4 + 4 * static_cast<size_t>(Count) + 4 * static_cast<size_t>(i));
    size_t off = e >> 10, len = e & 1023;
    if (off > Size || len > Size - off) return {};
    return {reinterpret_cast<const char*>(Base) + off, len};
  }
};

const char* const kPackTableNames[] = {"Commands.txt", "CommandHints.txt", "Events.txt"};
std::map<uint8_t, TPackIdTable>& PackTables() {
  static std::map<uint8_t, TPackIdTable> tables;
  return tables;
}

}  // namespace

std::string_view IdStringResource(std::string_view name) {
  TResource r = FindResource(name, name);
  if (!r) throw EResNotFound("Id-string table " + std::string(name) + " not found");
  return r.Text();
}

// Reads lines of the form "id ~ text ; remark": "120 ~ Open ; note" gives id 120 with "Open".
// Lines without a tilde are skipped, but one bad id or empty text discards the whole table, so the
// built-in texts apply throughout.
TPackIdTable ParsePackIdTable(std::string_view text) {
  TPackIdTable t;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    size_t semi = line.find(';');
    if (semi != std::string_view::npos) line = line.substr(0, semi);
    size_t tilde = line.find('~');
    if (tilde == std::string_view::npos) continue;
    std::string left = Trim(line.substr(0, tilde)), right = Trim(line.substr(tilde + 1));
    // Ten digits at most keep stoull from overflowing; a ten-digit value such as 4294967296 is
    // still refused by the 32-bit check below.
    bool digits = !left.empty() && left.size() <= 10 &&
                  std::all_of(left.begin(), left.end(), [](char c) { return c >= '0' && c <= '9'; });
    uint64_t id = digits ? std::stoull(left) : 0;
    if (!digits || id > UINT32_MAX || right.empty()) return {};
    t.Ids.push_back(static_cast<uint32_t>(id));
    t.Texts.push_back(Utf8ToWide(right));
  }
  return t;
}

// A failed load is cached as an empty table, so the pack is not asked again until
// ResetPackIdTables. The returned reference holds until that reset, because map nodes do not move
// on insertion.
const TPackIdTable& LoadPackIdTable(uint8_t table) {
  auto& tables = PackTables();
  auto it = tables.find(table);
  if (it != tables.end()) return it->second;
  TPackIdTable t;
  std::string path, text;
  if (table < 3 && ExtractPackFile(kPackTableNames[table], path) && ReadWholeFile(path, text))
    t = ParsePackIdTable(text);
  return tables.emplace(table, std::move(t)).first->second;
}

void ResetPackIdTables() { PackTables().clear(); }

// The pack is scanned linearly since its ids may come in any order, and the first duplicate wins.
// The built-in table is searched by halving, so its ids must be ascending. An id found in neither
// gives an empty string.
WideString GetIdString(std::string_view data, uint32_t id, uint8_t table) {
  if (table != idtNone) {
    const TPackIdTable& pack = LoadPackIdTable(table);
    for (size_t i = 0; i < pack.Ids.size(); ++i)
      if (pack.Ids[i] == id) return pack.Texts[i];
  }
  TIdTableView v(data);
  uint32_t lo = 0, hi = v.Count;
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    uint32_t m = v.Id(mid);
    if (m == id) return Utf8ToWide(v.Text(mid));
    if (m < id)
      lo = mid + 1;
    else
      hi = mid;
  }
  return {};
}

// The built-in table decides which ids are listed, and the pack only replaces their texts; an id
// present only in the pack does not appear. Each id travels as the entry's object value.
void GetAllIdStrings(std::string_view data, TStringList& list, uint8_t table) {
  list.Clear();
  TIdTableView v(data);
  for (uint32_t i = 0; i < v.Count; ++i) {
    uint32_t id = v.Id(i);
    list.AddObject(table == idtNone ? Utf8ToWide(v.Text(i)) : GetIdString(data, id, table), static_cast<intptr_t>(id));
  }
}

// ---- Other resources

void EnsureTxtResourceList(std::unique_ptr<TStringList>& list, std::string_view name, uint32_t options) {
  // Loads once; later calls keep the existing list whatever their options. Bit 1 asks for sorting
  // and bit 2 for case sensitivity, which is set first so that the sort uses it. The list is
  // handed over only when complete, so a throw lets the next call try again.
  if (list) return;
  auto l = std::make_unique<TStringList>();
  l->SetCaseSensitive((options & 2) != 0);
  l->Duplicates = dupAccept;
  for (const std::string& w : LoadWordListStrings(name)) l->Add(Utf8ToWide(w));
  if (options & 1) l->SetSorted(true);
  list = std::move(l);
}

void LoadGraphicResource(std::string_view name, std::string_view type, TGraphic& picture) {
  TResource r = FindResource(type, name);
  if (!r) throw EResNotFound("Picture resource " + std::string(name) + " not found");
  TMemoryStream stream;
  stream.WriteBuffer(r.Data, r.Size);
  // Writing leaves the position at the end, so it must be rewound before the picture reads.
  stream.SetPosition(0);
  picture.LoadFromStream(stream);
}

void LoadPNGResource(std::string_view name, TGraphic& picture) { LoadGraphicResource(name, "PNG", picture); }
void LoadJPEGResource(std::string_view name, TGraphic& picture) { LoadGraphicResource(name, "JPEG", picture); }

// Gives up quietly where LoadPNGResource would throw. The image is changed only after decoding
// succeeds, so a bad resource leaves the old picture.
void LoadImageResource(TImage* image, std::string_view name) {
  const TResource res = FindResource("PNG", std::string(name));
  if (!image || !res) return;
  auto png = CreatePNGImage();
  try {
    png->LoadFromBytes(reinterpret_cast<const uint8_t*>(res.Data), res.Size);
  } catch (const std::exception&) {
    return;
  }
  if (png->GetEmpty()) return;
  image->PictureWidth = png->Width();
  image->PictureHeight = png->Height();
  image->Pixels.resize(static_cast<size_t>(png->Width()) * png->Height());
  for (int y = 0; y < png->Height(); ++y)
    for (int x = 0; x < png->Width(); ++x) image->Pixels[static_cast<size_t>(y) * png->Width() + x] = png->GetPixel(x, y);
}

// ---- Shared glyphs

std::unique_ptr<TBitmap> CutSharedGlyph(TBitmap& strip, int index, uint32_t color, int pixelsPerInch) {
  if (index < 0) return nullptr;
  int w = index < 23 ? 16 : 21;
  // The strip holds 23 glyphs 16 pixels wide, then glyphs 21 wide, from 23 x 16 = 368 on. Index 25
  // starts at 368 + 42 = 410.
  int x0 = index < 23 ? 16 * index : 368 + 21 * (index - 23);
  if (x0 + w > strip.Width() || strip.Height() < 16) return nullptr;
  auto glyph = std::make_unique<TBitmap>(w, 16);
  constexpr uint32_t kOlive = 0x008080;  // red 128, green 128, blue 0
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < w; ++x) {
      TColor c = strip.GetPixel(x0 + x, y);
      // Olive marks the pixels that take the caller's colour. This happens before scaling, because
      // resampling could blend the marker and the exact comparison would miss it.
      glyph->SetPixel(x, y, c == kOlive ? color : c);
    }
  if (pixelsPerInch == 96 || pixelsPerInch <= 0) return glyph;
  // The sizes round down: at 144 pixels per inch a 21 x 16 glyph becomes 31 x 24.
  auto scaled = std::make_unique<TBitmap>(std::max(1, w * pixelsPerInch / 96), std::max(1, 16 * pixelsPerInch / 96));
  ResampleBitmap(*glyph, *scaled, true);
  return scaled;
}

// ---- Shared objects

namespace {
// Owned as one set, so pointers handed out by the accessors end with FreeSharedDrawingObjects.
// Glyphs stays null when the strip resource is absent.
struct TSharedObjects {
  std::unique_ptr<TServiceBitmap> Service;
  std::unique_ptr<TBitmap> Scratch;
  std::unique_ptr<TPNGImage> Glyphs;
  int CharSetIndex = 6;
};
std::unique_ptr<TSharedObjects>& Shared() {
  static std::unique_ptr<TSharedObjects> s;
  return s;
}
}  // namespace

int SharedCharSetIndex() {
  // The program's 8-bit texts use Windows-1252 here, so the index is that of the western set;
  // a code page 1250-1257 would give 4 + (code page - 1250).
  constexpr int kAnsiCodePage = 1252;
  return kAnsiCodePage >= 1250 && kAnsiCodePage <= 1257 ? 4 + (kAnsiCodePage - 1250) : 6;
}

TBitmap* SharedScratchBitmap() { return Shared() ? Shared()->Scratch.get() : nullptr; }
TServiceBitmap* SharedServiceBitmap() { return Shared() ? Shared()->Service.get() : nullptr; }

// The same bitmap is resized and reset on every call, so a caller must finish with it before the
// next call.
TServiceBitmap& ServiceBitmapForControl(int32_t width, int32_t height, int32_t deviceScale) {
  TServiceBitmap* sb = SharedServiceBitmap();
  if (!sb) {
    // Serves while no shared set exists; it is created once and kept for the life of the program.
    static TServiceBitmap* own = new TServiceBitmap();
    sb = own;
  }
  sb->SetDeviceScale(deviceScale);
  sb->FitWindow(width, height);
  sb->SetOrigin(0, 0);
  sb->SetClipRect(TRect{0, 0, width, height});
  return *sb;
}
bool SharedDrawingObjectsCreated() { return Shared() != nullptr; }

void CreateSharedDrawingObjects() {
  if (Shared()) return;
  auto s = std::make_unique<TSharedObjects>();
  s->Service = std::make_unique<TServiceBitmap>();
  s->CharSetIndex = SharedCharSetIndex();
  s->Scratch = std::make_unique<TBitmap>(1, 1, pf32bit);
  if (FindResource("PNG", "SHAREDGLYPHS")) {
    s->Glyphs = std::make_unique<TPNGImage>();
    LoadPNGResource("SHAREDGLYPHS", *s->Glyphs);
  }
  // Published last, so a throw while loading the glyphs leaves no half-built set and creation can
  // be repeated.
  Shared() = std::move(s);
}

void FreeSharedDrawingObjects() {
  Shared().reset();
}

std::unique_ptr<TBitmap> GetSharedGlyph(int index, uint32_t color) {
  if (!Shared() || !Shared()->Glyphs) return nullptr;
  return CutSharedGlyph(*Shared()->Glyphs, index, color, ScreenPixelsPerInch());
}

int32_t DrawSharedGlyph(TCanvas& canvas, int32_t index, int32_t x, int32_t y) {
  std::unique_ptr<TBitmap> glyph = GetSharedGlyph(index, canvas.Brush.Color & 0xFFFFFF);
  // Without a glyph nothing is drawn, yet the scaled width is still returned so that the caller's
  // layout keeps its spacing: 24 for index 0 at 144 pixels per inch.
  if (!glyph) return (index < 23 ? 16 : 21) * ScreenPixelsPerInch() / 96;
  canvas.Draw(x, y, *glyph);
  return glyph->Width();
}
