/*
 * Moves the program's settings between a keyed store and the global option records. Most sections
 * have a Load function that reads keys with defaults and limits, and a Save function that leaves
 * out many values equal to those defaults, so the two must change together. OpenSettings opens the
 * store and reads the few keys needed early, TConfigMan::Load fills the records, and SaveSettings
 * writes them through a fresh file object. The order of loading matters, as later sections use the
 * run count and flags of the first one.
 */
#include "foundation/ConfigMan.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>

#include "foundation/ColorModes.h"
#include "foundation/CommandLine.h"
#include "foundation/ConfigLinks.h"
#include "foundation/DefaultFontSizes.h"
#include "foundation/HexText.h"
#include "foundation/ConfigManParts.h"
#include "foundation/FormatNames.h"
#include "foundation/Dialogs.h"
#include "foundation/Messages.h"
#include "foundation/Paths.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Files.h"
#include "platform/ui/SystemMetrics.h"

// Defined here, before the settings object, so that it outlives the object that frees it.
std::unique_ptr<TSettingsStorage> SettingsStore;

const WideString kProgramSymbolFont = u"Wingdings";

TGeneralOptions GeneralOptions;
TViewOptions ViewOptions;
TEditOptions EditOptions;
TLoadSaveOptions LoadSaveOptions;
// ResetSettings points its General, View, Edit and LoadSave members at the global records above,
// so a change made through either path is seen by both. Copies made by CopyDynamicOptions can own
// separate records instead.
TGlobalDynamicOptions DynamicOptions;
TEnvelopeOptions EnvelopeOptions;
TPrintOptions PrintOptions;
std::unique_ptr<TPrintDriverSettings> PrintDriverSettings;
TSaveAsWebOptions SaveAsWebOptions;
TClipLibraryOptions ClipLibraryOptions;
TMainWndPlacement MainWndPlacement;
TDocRecordList EbookMeta, WritingData;
// Null until ResetSettings creates them. The index is shared with kFileListSections, so the order
// of both must agree.
std::unique_ptr<TFileList> RecentLists[6];
std::vector<WideString> AutocorrectFileExts;
uint16_t AutocorrectFlags = 0x1BFF;
uint8_t AutoBulletOptions = 0x1F;
uint8_t DateTimeFlags[2] = {0, 0};
int32_t OverusedFlags = 0x5B, OverusedMinDistance = 15, OverusedSentSize = 25;
std::string OverusedCustomData;
bool SkipSettingsSaveAtExit = false;
std::function<void(TOverusedWordsLanguage&)> InitOverusedWordsLanguage;

// Accepts an https address with a non-empty host and exactly one percent sign, that of "%s". Text
// with "%20" before the "%s" fails, because the first percent sign found is not followed by "s";
// one after it fails at the last test. Blanks, control characters and DEL are refused as well.
bool IsValidFontSearchUrl(const std::string& url) {
  if (url.rfind("https://", 0) != 0 || url.size() <= 8 || url[8] == '/') return false;
  const size_t at = url.find('%');
  if (at == std::string::npos || url.compare(at, 2, "%s") != 0) return false;
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7F) return false;
  return url.find('%', at + 2) == std::string::npos;
}

namespace {

// Ascending and without duplicates, like the list that LoadGeneral builds, so SaveGeneral can
// compare the two directly and leave the key out when they match.
const int32_t kDefaultFontSizes[] = {16, 18, 20, 22, 24, 28, 32, 36, 40, 44, 48, 52, 56, 72, 96, 144};
// Kept in the stored form: "||" stands for a line break, which DecodeLineBreaksW restores before
// SplitLines cuts the text. SaveAutocorrect compares against this same form.
const char* const kDefaultFileExts =
    "avi||bmp||cod||css||dat||dll||doc||docx||emf||exe||gif||htm||html||ini||jpeg||jpg||js||lnk||log||mp3||mpeg||"
    "mpg||pdf||php||png||rtf||tmp||txt||wav||wmf||wmv||wri||xls||xml||zip";
const char* const kDefaultHRProps = "{\\sp{\\sn fillColor}{\\sv 8421504}}{\\sp{\\sn alignHR}{\\sv 1}}";
const char* const kDefaultFavFonts = "Arial||Calibri||Times New Roman||Verdana";
// The section of each entry of RecentLists. An empty name marks a list that is neither read nor
// written. The first two have their own switch-off bit in SaveLoadSave.
const char* const kFileListSections[6] = {"DocPaths", "PicPaths", "RecentDocs", "", "InsertDocs", "InsertPics"};
const char* const kTemplateKeys[5] = {"Template_RTF", "Template_DOC", "Template_DOCX", "Template_COD", "Template_TXT"};
const uint8_t kDropCapDefault[8] = {1, 3, 0, 0, 0, 0, 0, 0};

std::unique_ptr<TConfigMan> TheConfigMan;
// Limits the error message to one for a row of failed saves; the next save that succeeds clears
// it.
bool SaveFailureReported = false;
// Set when a settings file exists but could not be read: saving over it would lose it.
bool SettingsFileUnreadable = false;

// Converts a length meant for 96 pixels per inch to the present screen: 60 becomes 90 at 144
// pixels per inch.
int32_t Scaled(int32_t pixels) { return pixels * ScreenPixelsPerInch() / 96; }

// Cuts at CR LF and keeps empty lines. Empty text gives one empty line, not none, and a break at
// the end gives a last empty line: "a\r\n" yields "a" and "". Callers that need an empty list must
// test for empty text first.
std::vector<WideString> SplitLines(const WideString& text) {
  std::vector<WideString> r;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t next = text.find(u"\r\n", pos);
    if (next == WideString::npos) next = text.size();
    r.push_back(text.substr(pos, next - pos));
    pos = next + 2;
  }
  return r;
}

int32_t DefaultDocBarWidth() { return 2 * Scaled(60); }

// Leaves a sixth of the screen free on each side: on 1920 x 1080 the window is at 320, 180 with a
// size of 1280 x 720. State is not touched.
void DefaultMainPlacement(TMainWndPlacement& p) {
  const TRect screen = PrimaryScreenRect();
  const int32_t w = screen.Width(), h = screen.Height();
  p.X = w / 6;
  p.Y = h / 6;
  p.CX = 4 * w / 6;
  p.CY = 4 * h / 6;
}

}  // namespace

std::vector<int32_t> DefaultFontSizes() { return {std::begin(kDefaultFontSizes), std::end(kDefaultFontSizes)}; }

// compressBound gives room for the worst case, and compress2 then lowers len to the bytes really
// used. An empty result means failure, as even empty input compresses to a few bytes; callers then
// write no key.
std::string ZlibCompress(const std::string& data) {
  uLongf len = compressBound(static_cast<uLong>(data.size()));
  std::string out(len, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(data.data()),
                static_cast<uLong>(data.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
    return std::string();
  out.resize(len);
  return out;
}

// Inflates in pieces of 16 KB and succeeds only when the end of the zlib stream is reached. After
// a failure out may hold part of the data, so callers must use it only when the result is true.
bool ZlibInflate(const std::string& data, std::string& out) {
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return false;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  out.clear();
  char buf[16384];
  int rc;
  do {
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = sizeof buf;
    rc = inflate(&zs, Z_NO_FLUSH);
    // Input that is cut short ends here too: once inflate can make no more progress it returns
    // Z_BUF_ERROR, so the loop cannot spin.
    if (rc != Z_OK && rc != Z_STREAM_END) break;
    out.append(buf, sizeof buf - zs.avail_out);
    if (out.size() > (64u << 20)) break;  // no settings record is that large
  } while (rc != Z_STREAM_END);
  inflateEnd(&zs);
  return rc == Z_STREAM_END;
}

namespace {

// 2147483647 passes through unchanged. Other values are limited to 64 and rounded down to a
// multiple of 4, so 30 becomes 28 and 70 becomes 64. LoadPrint asks for at least 4, so rounding
// does not reach 0 there.
void ClampBookletSize(int32_t& v) {
  if (v == 2147483647) return;
  if (v > 64) {
    v = 64;
  } else {
    v -= v % 4;
  }
}

// A set of settings codes (a bit per code) as a set of panel indexes and back.
uint32_t SetToPanels(uint32_t codes) {
  uint32_t r = 0;
  for (int code = kControlBoardPanels - 1; code >= 0; --code)
    if (codes & (1u << code)) r |= 1u << PanelIndexFromCode(code);
  return r;
}
// The inverse of SetToPanels for the same table: bit 3 goes back to bit 2. SaveView must use it,
// or the next load would convert indexes as if they were codes.
uint32_t PanelsToSet(uint32_t panels) {
  uint32_t r = 0;
  for (int i = 0; i < kControlBoardPanels; ++i)
    if (panels & (1u << i)) r |= 1u << PanelCodeFromIndex(i);
  return r;
}
// An empty set also gives 0, which cannot be told from panel 0. NormalizeControlBoardPanels
// therefore makes sure that a set has a member before it asks.
int HighestPanel(uint32_t set) {
  for (int i = kControlBoardPanels - 1; i >= 0; --i) {
    if (set & (1u << i)) return i;
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Sections

void LoadGeneral(TSettingsStorage& s) {
  // The language, FlagsDOff, the last version and the hot keys of this section are not read here:
  // OpenSettings has already taken them. The section stays open on return, and LoadDocRecords
  // relies on that.
  TGeneralOptions& g = GeneralOptions;
  s.OpenSection("General");
  g.RunCount = s.ReadIntegerOrZero("RunCount");
  // Bit 0 is set whatever the file holds.
  g.Flags = static_cast<uint32_t>(s.ReadInteger("Flags", 0x250139F0)) | 1;
  g.FlagsDOn = static_cast<uint32_t>(s.ReadInteger("FlagsDOn", 0x7FFFFFFF));
  // The last packed constant is the default. WriteBytes4 in SaveGeneral gets the same one and must
  // be changed with it.
  s.ReadBytes4("ODlgData", &g.ODlgData[0], &g.ODlgData[1], &g.ODlgData[2], &g.ODlgData[3], 0x00000000, 0x5F5F0003,
               0x4B4B0001);
  // The second byte is dropped here and written as zero by SaveGeneral, so its value does not last
  // from one run to the next.
  g.ODlgData[1] = 0;
  g.FavSubfolder = s.ReadWideStringOrEmpty("FavSubfolder");
  int32_t fmt = FormatCodeFromName(s.ReadString("SaveSelAsFmt", "RTF"));
  // An unknown name, or a format that can be read but not written, falls back to format 0, so a
  // damaged key cannot select a format that saving does not support.
  g.SaveSelAsFmt = fmt == kUndefined32 || !IsWritableFormat(fmt) ? 0 : fmt;
  s.ReadBytes4("OSDlgData", &g.OSDlgData[0], &g.OSDlgData[1], &g.OSDlgData[2], &g.OSDlgData[3], 0x01010101, 0x0A070909,
               0x03010808);
  g.SavePicTmplt = s.ReadString("SavePicTmplt", Msg(SImg));
  g.DocTemplate = s.ReadWideStringOrEmpty("DocTemplate");
  g.ImportStylesFile = s.ReadPath("ImportStylesFile");
  s.ReadBytes4("CBCats", &g.CBCats[0], &g.CBCats[1], nullptr, nullptr, 0x0000, 0xFFFF, 0xFFFF);
  g.InsSymbol_Font = s.ReadWideString("InsSymbol_Font", kProgramSymbolFont);
  g.InsSymbol_Char = s.ReadIntegerInRange("InsSymbol_Char", 32, 65535, 32);
  g.FntScale = s.ReadIntegerInRange("FntScale", 1, 1000, 200);
  g.HiliteCol = static_cast<uint32_t>(s.ReadInteger("HiliteCol", 0x00FFFF));
  g.FontCol = static_cast<uint32_t>(s.ReadInteger("FontCol", 0x0000FF));
  g.INDEX_Instr = s.ReadWideString("INDEX_Instr", u"INDEX");
  g.DefBulList = s.ReadIntegerInRange("DefBulList", 0, 2147483647, 0);
  g.DefNumList = s.ReadIntegerInRange("DefNumList", 0, 2147483647, 0);
  g.DefOutlList = s.ReadIntegerInRange("DefOutlList", 0, 2147483647, 0);
  g.LastBulPic = s.ReadPath("LastBulPic");
  g.NoteKind = s.ReadBool("NoteKind", false);
  g.Ftn_CustomMarkFont = s.ReadWideString("Ftn_CustomMarkFont", kProgramSymbolFont);
  g.Ftn_CustMarkSymb = s.ReadIntegerInRange("Ftn_CustMarkSymb", 32, 65535, 0xF081);
  g.SideBySide_Zoom = s.ReadIntegerInRange("SideBySide_Zoom", 10, 500, 100);
  g.SideBySide_ZoomKind = s.ReadIntegerInRange("SideBySide_ZoomKind", 0, 4, 2);
  g.NavObjType = s.ReadIntegerInRange("NavObjType", 0, 12, 4);
  s.ReadBytes4("TblData", &g.TblData[0], &g.TblData[1], &g.TblData[2], nullptr, 0x010101, 0x3F3F3F, 0x010205);
  g.InsTableRows = s.ReadIntegerInRange("InsTableRows", 1, 16384, 5);
  g.TableToText_CellSep = s.ReadIntegerInRange("TableToText_CellSep", 0, 65535, 2);
  g.WritingTarget = s.ReadIntegerInRange("WritingTarget", 10, 1000000, 500);
  g.WritingTargetType = s.ReadIntegerInRange("WritingTargetType", 0, 2, 2);
  g.HRProps = s.ReadString("HRProps", kDefaultHRProps);
  s.ReadBinaryFixed("DropCapProps", g.DropCapProps, kDropCapDefault, 8);
  g.DropCapFont = s.ReadWideStringOrEmpty("DropCapFont");
  g.SavedSearches = s.ReadStringOrEmpty("SavedSearches");
  g.BFR = DecodeLineBreaksW(s.ReadWideStringOrEmpty("BFR"));
  g.Measurements = s.ReadIntegerInRange("Measurements", 0, 4, SysLocaleIsMetric() ? 0 : 1);
  g.Histories = s.ReadIntegerInRange("Histories", 0, 30, 10);
  // The sizes are 4-byte little-endian numbers. The loop stops before an incomplete last one, so
  // 10 bytes give two sizes. Values outside 2 to 2000 are dropped, the rest sorted and made
  // unique, and the defaults step in when nothing is left.
  std::string sizes = s.ReadBinary("FontSizes");
  g.FontSizes.clear();
  for (size_t i = 0; i + 4 <= sizes.size(); i += 4) {
    int32_t v = GetLE32s(sizes.data() + i);
    if (v >= 2 && v <= 2000) g.FontSizes.push_back(v);
  }
  std::sort(g.FontSizes.begin(), g.FontSizes.end());
  g.FontSizes.erase(std::unique(g.FontSizes.begin(), g.FontSizes.end()), g.FontSizes.end());
  if (g.FontSizes.empty()) g.FontSizes.assign(std::begin(kDefaultFontSizes), std::end(kDefaultFontSizes));
  g.UsrName = s.ReadWideString("UsrName", GetUserLogonName());
  // Bit 0x20 is forced on. The default 0x01F0 already contains it, so an untouched value still
  // equals the default when SaveGeneral compares.
  g.SCFlags = s.ReadIntegerInRange("SCFlags", 0, 65535, 0x01F0) | 0x20;
  // One number holds two fields: the style in the top byte and the colour in the low 24 bits. The
  // default 0x020000FF gives style 2 and colour 0x0000FF; the upper limit keeps the style at 4 or
  // less.
  uint32_t scul = static_cast<uint32_t>(s.ReadIntegerInRange("SCUL", 0, 0x04FFFFFF, 0x020000FF));
  g.SCULColor = scul & 0xFFFFFF;
  g.SCULStyle = static_cast<uint8_t>(scul >> 24);
  s.ReadBytes4("InsPgNum", &g.InsPgNum[0], &g.InsPgNum[1], &g.InsPgNum[2], nullptr, 0x000000, 0x010401, 0x010201);
  g.TxtRender = s.ReadIntegerInRange("TxtRender", 0, 4, 4);
  g.KAccels = s.ReadIntegerInRange("KAccels", 0, 2, 0);
  g.TOC = s.ReadWideString("TOC", DefaultTocFieldCode());
  g.TocTempl = s.ReadWideStringOrEmpty("TocTempl");
  // The array is cleared first because the file holds only the entries that are not zero.
  std::fill(std::begin(g.OptMsg), std::end(g.OptMsg), 0);
  std::string opt = s.ReadBinary("OptMsg");
  // The data is pairs of index and value. An odd number of bytes cannot be pairs, so the whole key
  // is then ignored.
  if (opt.size() % 2 == 0) {
    // From the last pair to the first, so that the first pair of an index stays.
    for (size_t i = opt.size(); i >= 2; i -= 2) {
      uint8_t index = static_cast<uint8_t>(opt[i - 2]);
      // The array is used for indexes 0 to 48, as in SaveGeneral; a pair with a higher index is
      // skipped rather than written past that range.
      if (index <= 48) g.OptMsg[index] = static_cast<uint8_t>(opt[i - 1]);
    }
  }
  g.Notif1 = s.ReadStringOrEmpty("Notif1");
  g.Notif2 = s.ReadStringOrEmpty("Notif2");
  g.FavFonts = s.ReadString("FavFonts", kDefaultFavFonts);
  g.FontSearchUrl = s.ReadString("FontSearch", kDefaultFontSearchUrl);
  // An address that fails the check is replaced by the default, and the next save then leaves the
  // key out.
  if (!IsValidFontSearchUrl(g.FontSearchUrl)) g.FontSearchUrl = kDefaultFontSearchUrl;
  ConfigLinks().FavSymbols = DecodeLineBreaksW(s.ReadWideStringOrEmpty("FavSymbols"));
  // Kept only so that SaveTo can write it back when no gallery hook is set and general flag 0x200
  // is on.
  g.ListGallery = s.ReadStringOrEmpty("ListGallery");
}

// The options come from g, which may be a copy, but hot keys and favourite symbols come from
// ConfigLinks. It also writes the keys that OpenSettings reads early. The section stays open for
// the further [General] keys that SaveTo writes next.
void SaveGeneral(TSettingsStorage& s, const TGeneralOptions& g) {
  TConfigLinks& l = ConfigLinks();
  s.OpenSection("General");
  s.WriteStringIfNotEmpty("UI_Lang", g.UI_Lang);
  s.WriteInteger("LastRunVer", kProgramVersion);
  s.WriteIntegerIfNonZero("FlagsDOff", static_cast<int32_t>(g.FlagsDOff));
  s.WriteBinary("HotKeyOverridesEx", l.HotKeyOverrides);
  for (int i = 0; i < 4; ++i)
    s.WriteWideStringIfNotEmpty("ComplexCmdHotKeys" + std::to_string(i), EncodeLineBreaksW(l.ComplexCmdHotKeys[i]));
  s.WriteWideStringIfNotEmpty("SymbolHotKeys", EncodeLineBreaksW(l.SymbolHotKeys));
  // Only the stored number goes up, not the one in memory. A run that loaded 4 writes 5 at every
  // save, so automatic saves do not count as further runs. LoadView takes a count of 0 as the
  // first run.
  s.WriteInteger("RunCount", g.RunCount + 1);
  s.WriteInteger("Flags", static_cast<int32_t>(g.Flags));
  s.WriteIntegerIfChanged("FlagsDOn", static_cast<int32_t>(g.FlagsDOn), 0x7FFFFFFF);
  uint8_t zero = 0;
  s.WriteBytes4("ODlgData", &g.ODlgData[0], &zero, &g.ODlgData[2], &g.ODlgData[3], 0x4B4B0001);
  s.WriteWideStringIfNotEmpty("FavSubfolder", g.FavSubfolder);
  s.WriteString("SaveSelAsFmt", FormatNameFromCode(g.SaveSelAsFmt));
  s.WriteBytes4("OSDlgData", &g.OSDlgData[0], &g.OSDlgData[1], &g.OSDlgData[2], &g.OSDlgData[3], 0x03010808);
  s.WriteStringIfChanged("SavePicTmplt", g.SavePicTmplt, Msg(SImg));
  s.WriteWideStringIfNotEmpty("DocTemplate", g.DocTemplate);
  s.WritePath("ImportStylesFile", g.ImportStylesFile);
  s.WriteBytes4("CBCats", &g.CBCats[0], &g.CBCats[1], nullptr, nullptr, 0xFFFF);
  s.WriteWideStringIfChanged("InsSymbol_Font", g.InsSymbol_Font, kProgramSymbolFont);
  s.WriteIntegerIfChanged("InsSymbol_Char", g.InsSymbol_Char, 32);
  s.WriteIntegerIfChanged("FntScale", g.FntScale, 200);
  s.WriteIntegerIfChanged("HiliteCol", static_cast<int32_t>(g.HiliteCol), 0x00FFFF);
  s.WriteIntegerIfChanged("FontCol", static_cast<int32_t>(g.FontCol), 0x0000FF);
  s.WriteWideStringIfChanged("INDEX_Instr", g.INDEX_Instr, u"INDEX");
  s.WriteIntegerIfNonZero("DefBulList", g.DefBulList);
  s.WriteIntegerIfNonZero("DefNumList", g.DefNumList);
  s.WriteIntegerIfNonZero("DefOutlList", g.DefOutlList);
  s.WritePath("LastBulPic", g.LastBulPic);
  s.WriteIntegerIfNonZero("NoteKind", g.NoteKind ? 1 : 0);
  s.WriteWideStringIfChanged("Ftn_CustomMarkFont", g.Ftn_CustomMarkFont, kProgramSymbolFont);
  s.WriteIntegerIfChanged("Ftn_CustMarkSymb", g.Ftn_CustMarkSymb, 0xF081);
  s.WriteIntegerIfChanged("SideBySide_Zoom", g.SideBySide_Zoom, 100);
  s.WriteIntegerIfChanged("SideBySide_ZoomKind", g.SideBySide_ZoomKind, 2);
  s.WriteIntegerIfChanged("NavObjType", g.NavObjType, 4);
  s.WriteBytes4("TblData", &g.TblData[0], &g.TblData[1], &g.TblData[2], nullptr, 0x010205);
  s.WriteIntegerIfChanged("InsTableRows", g.InsTableRows, 5);
  s.WriteIntegerIfChanged("TableToText_CellSep", g.TableToText_CellSep, 2);
  s.WriteIntegerIfChanged("WritingTarget", g.WritingTarget, 500);
  s.WriteIntegerIfChanged("WritingTargetType", g.WritingTargetType, 2);
  s.WriteStringIfChanged("HRProps", g.HRProps, kDefaultHRProps);
  if (!std::equal(std::begin(g.DropCapProps), std::end(g.DropCapProps), kDropCapDefault))
    s.WriteBinary("DropCapProps", g.DropCapProps, 8);
  s.WriteWideStringIfNotEmpty("DropCapFont", g.DropCapFont);
  s.WriteStringIfNotEmpty("SavedSearches", g.SavedSearches);
  s.WriteWideStringIfNotEmpty("BFR", EncodeLineBreaksW(g.BFR));
  s.WriteInteger("Measurements", g.Measurements);
  s.WriteIntegerIfChanged("Histories", g.Histories, 10);
  // This form of std::equal compares the lengths too, so a list that merely begins with the
  // default sizes still counts as changed.
  if (!std::equal(g.FontSizes.begin(), g.FontSizes.end(), std::begin(kDefaultFontSizes), std::end(kDefaultFontSizes))) {
    std::string bytes(g.FontSizes.size() * 4, '\0');
    for (size_t i = 0; i < g.FontSizes.size(); ++i)
      PutLE32(bytes.data() + 4 * i, static_cast<uint32_t>(g.FontSizes[i]));
    s.WriteBinary("FontSizes", bytes);
  }
  s.WriteWideString("UsrName", g.UsrName);
  s.WriteIntegerIfChanged("SCFlags", g.SCFlags, 0x01F0);
  // The factor is 2 to the 24th, which puts the style back in the top byte: style 2 with colour
  // 0x0000FF gives 0x020000FF, the default, and the key is left out.
  s.WriteIntegerIfChanged("SCUL", static_cast<int32_t>(g.SCULStyle) * 16777216 + static_cast<int32_t>(g.SCULColor),
                          0x020000FF);
  s.WriteBytes4("InsPgNum", &g.InsPgNum[0], &g.InsPgNum[1], &g.InsPgNum[2], nullptr, 0x010201);
  s.WriteIntegerIfChanged("TxtRender", g.TxtRender, 4);
  s.WriteIntegerIfChanged("KAccels", g.KAccels, 0);
  s.WriteWideStringIfChanged("TOC", g.TOC, DefaultTocFieldCode());
  s.WriteWideStringIfNotEmpty("TocTempl", g.TocTempl);
  // Written as pairs of index and value, with zeros left out: a 1 at index 3 becomes the bytes 03
  // 01. LoadGeneral clears the array first, so a missing pair reads as 0.
  std::string opt;
  for (int i = 0; i <= 48; ++i) {
    if (g.OptMsg[i]) {
      opt += static_cast<char>(i);
      opt += static_cast<char>(g.OptMsg[i]);
    }
  }
  if (!opt.empty()) s.WriteBinary("OptMsg", opt);
  s.WriteStringIfNotEmpty("Notif1", g.Notif1);
  s.WriteStringIfNotEmpty("Notif2", g.Notif2);
  s.WriteStringIfChanged("FavFonts", g.FavFonts, kDefaultFavFonts);
  s.WriteStringIfChanged("FontSearch", g.FontSearchUrl, kDefaultFontSearchUrl);
  s.WriteWideStringIfNotEmpty("FavSymbols", EncodeLineBreaksW(l.FavSymbols));
}

// Opens no section of its own, so it must run while [General] is still open, straight after
// LoadGeneral. A stream that cannot be decoded leaves the list empty and the rest of the loading
// goes on.
void LoadDocRecords(TSettingsStorage& s) {
  for (int k = 0; k < 2; ++k) {
    TDocRecordList& list = k == 0 ? EbookMeta : WritingData;
    list.Items.clear();
    std::string data = s.ReadBinary(k == 0 ? "EbookMeta" : "WritingData");
    if (!data.empty() && !DecodeDocRecords(data, list, k == 1)) list.Items.clear();
  }
}

// Writes into the section that SaveGeneral left open. It also prunes the lists in memory, so
// entries dropped here are gone for the rest of the run as well.
void SaveDocRecords(TSettingsStorage& s) {
  int32_t today = DateToDayCount(Now());
  WideString clippy = MsgW(SClippyBankName);
  for (int k = 0; k < 2; ++k) {
    TDocRecordList& list = k == 0 ? EbookMeta : WritingData;
    auto& items = list.Items;
    items.erase(std::remove_if(items.begin(), items.end(),
                               [&](const auto& e) {
                                 // Writing data keeps a day count at byte 8 of its record, on the
                                 // scale of DateToDayCount. An entry 181 or more behind today
                                 // goes: one of 1 January is dropped on 27 June of the same year,
                                 // as 5 * 31 + 26 = 181. A record too short to hold the count is
                                 // not judged by age.
                                 if (k == 1 && e.second.size() >= 12 && GetLE32s(e.second.data() + 8) <= today - 181)
                                   return true;
                                 // Entries whose file no longer exists go as well. The clip bank
                                 // name is exempt from this test, though in writing data the age
                                 // test above still applies to it.
                                 return e.first != clippy && !FileExists(e.first);
                               }),
                items.end());
    if (items.empty()) continue;
    std::string stream = EncodeDocRecords(list, k == 1);
    if (!stream.empty()) s.WriteBinary(k == 0 ? "EbookMeta" : "WritingData", stream);
  }
}

void LoadDefDocTemplates(TSettingsStorage& s, TDefDocTemplates& t) {
  s.OpenSection("DefDocTemplates");
  int32_t fmt = FormatCodeFromName(s.ReadString("DefDocFmt", "RTF"));
  t.DefDocFmt = fmt == kUndefined32 || !IsWritableFormat(fmt) ? 0 : fmt;
  // Index 4, the plain text template, has another default than the others. SaveDefDocTemplates
  // repeats the same choice and must stay equal to it.
  for (int i = 0; i < 5; ++i)
    t.Templates[i] = s.ReadWideString(kTemplateKeys[i], i == 4 ? u"Plain.rtf" : u"Normal.rtf");
}

void SaveDefDocTemplates(TSettingsStorage& s, const TDefDocTemplates& t) {
  s.OpenSection("DefDocTemplates");
  s.WriteString("DefDocFmt", FormatNameFromCode(t.DefDocFmt));
  for (int i = 0; i < 5; ++i)
    s.WriteWideStringIfChanged(kTemplateKeys[i], t.Templates[i], i == 4 ? u"Plain.rtf" : u"Normal.rtf");
}

void LoadEnvelopes(TSettingsStorage& s) {
  // The limits guard against values edited by hand, while the last argument is what a missing key
  // means.
  TEnvelopeOptions& e = EnvelopeOptions;
  s.OpenSection("Envelopes");
  e.LastAddrBook = s.ReadPath("LastAddrBook");
  e.LastAddr = s.ReadWideStringOrEmpty("LastAddr");
  e.CSVNames = DecodeLineBreaksW(s.ReadWideStringOrEmpty("CSVNames"));
  e.CSVTemplate = s.ReadStringOrEmpty("CSVTemplate");
  s.ReadBytes4("Flags", &e.Flags[0], &e.Flags[1], &e.Flags[2], nullptr, 0x000000, 0x010501, 0x000500);
  e.RetAddr = s.ReadWideStringOrEmpty("RetAddr");
  e.Width = s.ReadIntegerInRange("Width", 1440, 31680, 9360);
  e.Height = s.ReadIntegerInRange("Height", 1440, 31680, 5220);
  e.DA_Left = s.ReadIntegerInRange("DA_Left", 0, 8000, 4000);
  e.DA_Top = s.ReadIntegerInRange("DA_Top", 4000, 8000, 5000);
  e.RA_Left = s.ReadIntegerInRange("RA_Left", 0, 8000, 1000);
  e.RA_Top = s.ReadIntegerInRange("RA_Top", 0, 2000, 1000);
  e.AddrFont = s.ReadStringOrEmpty("AddrFont");
}

void SaveEnvelopes(TSettingsStorage& s) {
  const TEnvelopeOptions& e = EnvelopeOptions;
  s.OpenSection("Envelopes");
  s.WritePath("LastAddrBook", e.LastAddrBook);
  s.WriteWideStringIfNotEmpty("LastAddr", e.LastAddr);
  s.WriteWideStringIfNotEmpty("CSVNames", EncodeLineBreaksW(e.CSVNames));
  s.WriteStringIfNotEmpty("CSVTemplate", e.CSVTemplate);
  s.WriteBytes4("Flags", &e.Flags[0], &e.Flags[1], &e.Flags[2], nullptr, 0x000500);
  s.WriteWideStringIfNotEmpty("RetAddr", e.RetAddr);
  // A value equal to the default is not stored. If LoadEnvelopes used another default, say 9000, a
  // user's 9360 would be left out here and come back as 9000.
  s.WriteIntegerIfChanged("Width", e.Width, 9360);
  s.WriteIntegerIfChanged("Height", e.Height, 5220);
  s.WriteIntegerIfChanged("DA_Left", e.DA_Left, 4000);
  s.WriteIntegerIfChanged("DA_Top", e.DA_Top, 5000);
  s.WriteIntegerIfChanged("RA_Left", e.RA_Left, 1000);
  s.WriteIntegerIfChanged("RA_Top", e.RA_Top, 1000);
  s.WriteStringIfNotEmpty("AddrFont", e.AddrFont);
}

void LoadMainWnd(TSettingsStorage& s) {
  TMainWndPlacement& p = MainWndPlacement;
  s.OpenSection("MainWnd");
  // The maximise switch wins over the stored state and over the restore switch. Otherwise a stored
  // 1 is turned into 0, so the program does not start in state 1, and the restore switch gives 0
  // as well.
  if (HasSwitch(swMaximized)) {
    p.State = 2;
  } else {
    p.State = s.ReadIntegerInRange("State", 0, 2, 2);
    if (p.State == 1 || HasSwitch(swRestored)) p.State = 0;
  }
  const TRect screen = PrimaryScreenRect();
  const int32_t w = screen.Width(), h = screen.Height();
  // The keys carry the size of the primary screen, as in "x_1920x1080", so each screen size keeps
  // its own placement and a new size starts from the defaults.
  std::string suffix = ScreenSizeSuffix();
  p.X = s.ReadInteger("x" + suffix, w / 6);
  p.Y = s.ReadInteger("y" + suffix, h / 6);
  // The lower limit is capped by the screen so that it cannot exceed the upper one: on a screen
  // 320 wide both are 320.
  p.CX = s.ReadIntegerInRange("cx" + suffix, std::min(Scaled(370), w), w, 4 * w / 6);
  p.CY = s.ReadIntegerInRange("cy" + suffix, std::min(Scaled(370), h), h, 4 * h / 6);
  // The window is shrunk by 100 pixels on each side, and the rest must overlap some monitor. With
  // a single monitor 1920 wide, X = 1850 gives a left edge of 1950, which is outside, so the
  // default placement is used. This catches a window last shown on a monitor that is now gone.
  int32_t left = p.X + 100, top = p.Y + 100, right = p.X + p.CX - 100, bottom = p.Y + p.CY - 100;
  bool meets = false;
  for (const TMonitorMetrics& m : InterfaceMetrics().Monitors) {
    const TRect& b = m.Bounds;
    if (left < b.right && right > b.left && top < b.bottom && bottom > b.top) meets = true;
  }
  if (!meets) DefaultMainPlacement(p);
}

void SaveMainWnd(TSettingsStorage& s) {
  const TMainWndPlacement& p = MainWndPlacement;
  s.OpenSection("MainWnd");
  s.WriteIntegerIfChanged("State", p.State, 2);
  std::string suffix = ScreenSizeSuffix();
  s.WriteInteger("x" + suffix, p.X);
  s.WriteInteger("y" + suffix, p.Y);
  s.WriteInteger("cx" + suffix, p.CX);
  s.WriteInteger("cy" + suffix, p.CY);
}

void LoadNewDocParams(TSettingsStorage& s, TGlobalDynamicOptions& o) {
  s.OpenSection("NewDocParams");
  o.Maximize = s.ReadBool("Maximize", true);
  // Needs general flag bit 26, so LoadGeneral must have run. Without the flag the numbering keeps
  // the 1 set by ResetSettings, although SaveNewDocParams always stores the number reached.
  if ((GeneralOptions.Flags >> 26) & 1) o.NewDocIndex = s.ReadIntegerInRange("NewDoc_Index", 1, 99, 1);
  o.ViewMode = s.ReadIntegerInRange("ViewMode", 0, 2, 0);
  o.ViewModeTXT = s.ReadIntegerInRange("ViewModeTXT", 0, 2, 2);
}

void SaveNewDocParams(TSettingsStorage& s, const TGlobalDynamicOptions& o) {
  s.OpenSection("NewDocParams");
  s.WriteIntegerIfChanged("Maximize", o.Maximize ? 1 : 0, 1);
  s.WriteInteger("NewDoc_Index", o.NewDocIndex);
  s.WriteIntegerIfChanged("ViewMode", o.ViewMode, 0);
  s.WriteIntegerIfChanged("ViewModeTXT", o.ViewModeTXT, 2);
}

void LoadPreview(TSettingsStorage& s, TConfigMan& c) {
  s.OpenSection("Preview");
  c.PreviewZoom = s.ReadIntegerInRange("Zoom", 10, 500, 100);
  c.PreviewZoomKind = static_cast<uint8_t>(s.ReadIntegerInRange("ZoomKind", 0, 4, 4));
  // The first four bytes are one packed key, the fifth the mouse mode with a key of its own.
  // SavePreview splits the record in the same way.
  uint8_t* r = c.PreviewViewRecord;
  s.ReadBytes4("Ctrls", &r[0], &r[1], &r[2], &r[3], 0, 0x01030101, 0x01020000);
  r[4] = static_cast<uint8_t>(s.ReadIntegerInRange("MouseMode", 0, 6, 3));
}

void SavePreview(TSettingsStorage& s, const TConfigMan& c) {
  s.OpenSection("Preview");
  s.WriteIntegerIfChanged("Zoom", c.PreviewZoom, 100);
  s.WriteIntegerIfChanged("ZoomKind", c.PreviewZoomKind, 4);
  const uint8_t* r = c.PreviewViewRecord;
  s.WriteBytes4("Ctrls", &r[0], &r[1], &r[2], &r[3], 0x01020000);
  s.WriteIntegerIfChanged("MouseMode", r[4], 3);
}

void LoadFindReplace(TSettingsStorage& s) {
  TConfigLinks& l = ConfigLinks();
  s.OpenSection("FindReplace");
  l.FindSize = static_cast<uint8_t>(s.ReadIntegerInRange("Size", 0, 1, 0));
  l.FindTextFlags = static_cast<uint8_t>(s.ReadIntegerInRange("FindTextFlags", 0, 255, 0));
  for (int k = 0; k < 2; ++k) {
    auto& list = k == 0 ? l.FindHistory : l.ReplaceHistory;
    list.clear();
    // The entries have numbered keys, F0, F1 and so on, or R0, R1 for replacements. Empty ones are
    // skipped, so the list can be shorter than the stored count.
    int32_t n = s.ReadIntegerInRange(k == 0 ? "FindCount" : "ReplaceCount", 0, 30, 0);
    for (int32_t i = 0; i < n; ++i) {
      WideString v = s.ReadWideStringOrEmpty((k == 0 ? "F" : "R") + std::to_string(i));
      if (!v.empty()) list.push_back(v);
    }
  }
}

void SaveFindReplace(TSettingsStorage& s) {
  const TConfigLinks& l = ConfigLinks();
  s.OpenSection("FindReplace");
  s.WriteIntegerIfChanged("Size", l.FindSize, 0);
  s.WriteIntegerIfNonZero("FindTextFlags", l.FindTextFlags);
  for (int k = 0; k < 2; ++k) {
    const auto& list = k == 0 ? l.FindHistory : l.ReplaceHistory;
    // Capped at 30, the highest count that LoadFindReplace takes. Entries after the first 30 are
    // not stored.
    int32_t n = std::min<int32_t>(30, static_cast<int32_t>(list.size()));
    s.WriteIntegerIfNonZero(k == 0 ? "FindCount" : "ReplaceCount", n);
    for (int32_t i = 0; i < n; ++i)
      s.WriteWideString((k == 0 ? "F" : "R") + std::to_string(i), list[static_cast<size_t>(i)]);
  }
}

void LoadView(TSettingsStorage& s, TConfigMan& c) {
  TViewOptions& v = ViewOptions;
  const TRect screen = PrimaryScreenRect();
  s.OpenSection("View");
  v.Flags = static_cast<uint32_t>(s.ReadInteger("Flags", 0xA326));
  if (GeneralOptions.RunCount == 0) {
    // On the first run a wide screen turns on bit 12. In whole numbers 1920 x 1080 gives 17, above
    // 14, while 1280 x 1024 gives 12 and does not. The height is tested first to avoid a division
    // by zero. RunCount comes from LoadGeneral, which must run earlier.
    if (screen.Height() > 0 && screen.Width() * 10 / screen.Height() > 14) v.Flags |= 1u << 12;
  }
  v.FldShading = s.ReadIntegerInRange("FldShading", 0, 2, 2);
  s.ReadBytes4("Toolbars", &v.Toolbars[0], &v.Toolbars[1], &v.Toolbars[2], nullptr, 0, 0x020102, 0x000001);
  s.ReadBytes4("DocBar", &v.DocBar[0], &v.DocBar[1], &v.DocBar[2], nullptr, 0x010000, 0x050401, 0x010201);
  // The upper limit is a third of the screen but at least the lower limit, so that the range stays
  // valid on a narrow screen.
  v.DocBarWidth =
      s.ReadIntegerInRange("DocBarWidth", Scaled(60), std::max(Scaled(60), screen.Width() / 3), DefaultDocBarWidth());
  // The default is the value that the record already holds, and bit 20 is set in any case.
  v.SBarPanels3 = static_cast<uint32_t>(s.ReadInteger("SBarPanels3", static_cast<int32_t>(v.SBarPanels3))) | (1u << 20);
  s.ReadBytes4("ControlBoard", &v.ControlBoard[0], &v.ControlBoard[1], nullptr, nullptr, 0, 0x0201, 0x0001);
  v.CB_cx = s.ReadIntegerOrZero("CB_cx");
  // Two panel codes share this number, the first in the low half and the second in the high half.
  // A stored 0x00020007 holds code 7 (index 2) and code 2 (index 3) and becomes 0x00030002.
  uint32_t tab = static_cast<uint32_t>(s.ReadIntegerOrZero("CBTab"));
  v.CBTab = static_cast<uint32_t>(PanelIndexFromCode(static_cast<int>(tab & 0xFFFF))) |
            (static_cast<uint32_t>(PanelIndexFromCode(static_cast<int>(tab >> 16))) << 16);
  v.DisCBTabs = SetToPanels(static_cast<uint32_t>(s.ReadIntegerOrZero("DisCBTabs")));
  v.CBTabs2 = SetToPanels(static_cast<uint32_t>(s.ReadIntegerOrZero("CBTabs2")));
  // Must come after the tabs, the two sets and ControlBoard have been read and converted, since it
  // checks them against each other by index.
  NormalizeControlBoardPanels();
  v.DocMapLvls = s.ReadIntegerInRange("DocMapLvls", 0, 8, 8);
  v.LstManType = s.ReadIntegerInRange("LstManType", 0, 3, 3);
  v.FS_GUI = s.ReadInteger("FS_GUI", 128) & 0xFF;
  v.DefZoom = s.ReadIntegerInRange("DefZoom", -4, 500, 0);
  // Zero and the negative values pass, as do zooms from 10 up; 1 to 9 fall between them and become
  // 0.
  if (v.DefZoom >= 1 && v.DefZoom <= 9) v.DefZoom = 0;
  v.Spotlight = s.ReadInteger("Spotlight", 201) & 0xFFFF;
  v.SpotlightH = s.ReadIntegerInRange("SpotlightH", 0, screen.Height(), Scaled(72));
  // A height of 1 to 15 pixels becomes 0, so the result is either 0 or at least 16.
  if (v.SpotlightH >= 1 && v.SpotlightH <= 15) v.SpotlightH = 0;
  v.PageGapBand = s.ReadIntegerInRange("PageGapBand", 0, 1, 0);
  uint8_t* r = c.ViewRecord;
  s.ReadBytes4("Ctrls", &r[0], &r[1], &r[2], &r[3], 0, 0x01030101, 0x01030000);
}

void SaveView(TSettingsStorage& s, const TConfigMan& c, const TViewOptions& v) {
  TConfigLinks& l = ConfigLinks();
  s.OpenSection("View");
  // Works on a copy so that saving does not change the options. With the hook set, bit 4 follows
  // command 6400: only state 1 sets it, and off or mixed clears it. Without the hook the stored
  // bit is written as it is.
  uint32_t flags = v.Flags;
  if (l.GetCommandState) {
    if (l.GetCommandState(6400) == 1) {
      flags |= 1u << 4;
    } else {
      flags &= ~(1u << 4);
    }
  }
  s.WriteInteger("Flags", static_cast<int32_t>(flags));
  s.WriteIntegerIfChanged("FldShading", v.FldShading, 2);
  s.WriteBytes4("Toolbars", &v.Toolbars[0], &v.Toolbars[1], &v.Toolbars[2], nullptr, 0x000001);
  s.WriteBytes4("DocBar", &v.DocBar[0], &v.DocBar[1], &v.DocBar[2], nullptr, 0x010201);
  s.WriteIntegerIfChanged("DocBarWidth", v.DocBarWidth, DefaultDocBarWidth());
  s.WriteInteger("SBarPanels3", static_cast<int32_t>(v.SBarPanels3));
  s.WriteBytes4("ControlBoard", &v.ControlBoard[0], &v.ControlBoard[1], nullptr, nullptr, 0x0001);
  s.WriteIntegerIfNonZero("CB_cx", v.CB_cx);
  // Turns both indexes back into codes before they are packed. An index outside the table is
  // written as code 0.
  s.WriteIntegerIfNonZero("CBTab", PanelCodeFromIndex(static_cast<int>(v.CBTab & 0xFFFF)) |
                                       (PanelCodeFromIndex(static_cast<int>(v.CBTab >> 16)) << 16));
  s.WriteIntegerIfNonZero("DisCBTabs", static_cast<int32_t>(PanelsToSet(v.DisCBTabs)));
  s.WriteIntegerIfNonZero("CBTabs2", static_cast<int32_t>(PanelsToSet(v.CBTabs2)));
  s.WriteIntegerIfChanged("DocMapLvls", v.DocMapLvls, 8);
  s.WriteIntegerIfChanged("LstManType", v.LstManType, 3);
  s.WriteIntegerIfChanged("FS_GUI", v.FS_GUI, 128);
  s.WriteIntegerIfNonZero("DefZoom", v.DefZoom);
  s.WriteIntegerIfChanged("Spotlight", v.Spotlight, 201);
  s.WriteIntegerIfChanged("SpotlightH", v.SpotlightH, Scaled(72));
  s.WriteIntegerIfNonZero("PageGapBand", v.PageGapBand);
  const uint8_t* r = c.ViewRecord;
  s.WriteBytes4("Ctrls", &r[0], &r[1], &r[2], &r[3], 0x01030000);
}

void LoadEdit(TSettingsStorage& s) {
  TEditOptions& e = EditOptions;
  s.OpenSection("Edit");
  e.Flags = static_cast<uint32_t>(s.ReadInteger("Flags", 0x20D5BF));
  e.SuggAddedLength = s.ReadIntegerInRange("ZozozEriz_SuggAddedLength", 1, 20, 2);
  e.ColH = s.ReadIntegerInRange("ColH", 0, 2, 0);
  e.ClipFmts = s.ReadIntegerOrZero("ClipFmts");
  // When all four low bits are set the whole value becomes 0, higher bits included, and SaveEdit
  // then leaves the key out.
  if ((e.ClipFmts & 15) == 15) e.ClipFmts = 0;
  e.MargBellArea = s.ReadIntegerInRange("MargBellArea", 0, 15840, 720);
  s.ReadBytes4("CaretFlags", &e.CaretFlags[0], &e.CaretFlags[1], &e.CaretFlags[2], &e.CaretFlags[3], 0x01000000,
               0x091414FF, 0x01050002);
  // Colours are unsigned in the record but signed in the store; the casts keep the bits as they
  // are in both directions.
  e.CaretCol = static_cast<uint32_t>(s.ReadIntegerOrZero("CaretCol"));
  e.CaretOvrCol = static_cast<uint32_t>(s.ReadInteger("CaretOvrCol", 0x0000FF));
  e.CaretIndCol = static_cast<uint32_t>(s.ReadInteger("CaretIndCol", 0x00FF00));
  e.HLinkULine = s.ReadIntegerOrZero("HLinkULine");
  e.HLinkColor = static_cast<uint32_t>(s.ReadInteger("HLinkColor", 0xFF0000));
  e.PrefCurPos = s.ReadIntegerInRange("PrefCurPos", 0, 3, 3);
}

void SaveEdit(TSettingsStorage& s, const TEditOptions& e) {
  s.OpenSection("Edit");
  s.WriteInteger("Flags", static_cast<int32_t>(e.Flags));
  s.WriteIntegerIfChanged("ZozozEriz_SuggAddedLength", e.SuggAddedLength, 2);
  s.WriteIntegerIfNonZero("ColH", e.ColH);
  s.WriteIntegerIfNonZero("ClipFmts", e.ClipFmts);
  s.WriteIntegerIfChanged("MargBellArea", e.MargBellArea, 720);
  s.WriteBytes4("CaretFlags", &e.CaretFlags[0], &e.CaretFlags[1], &e.CaretFlags[2], &e.CaretFlags[3], 0x01050002);
  s.WriteIntegerIfNonZero("CaretCol", static_cast<int32_t>(e.CaretCol));
  s.WriteIntegerIfChanged("CaretOvrCol", static_cast<int32_t>(e.CaretOvrCol), 0x0000FF);
  s.WriteIntegerIfChanged("CaretIndCol", static_cast<int32_t>(e.CaretIndCol), 0x00FF00);
  s.WriteIntegerIfNonZero("HLinkULine", e.HLinkULine);
  s.WriteIntegerIfChanged("HLinkColor", static_cast<int32_t>(e.HLinkColor), 0xFF0000);
  s.WriteIntegerIfChanged("PrefCurPos", e.PrefCurPos, 3);
}

WideString DefaultBackupFolder() { return GetDataFilePath(u"Backup/"); }

void LoadLoadSave(TSettingsStorage& s) {
  TLoadSaveOptions& o = LoadSaveOptions;
  s.OpenSection("LoadSave");
  o.Flags = static_cast<uint32_t>(s.ReadInteger("Flags", 0x5AB3));
  // Bit 6 of the flags asks for the documents of the last run. Without it a stored list is ignored
  // and the field is left empty; SaveLoadSave tests the same bit.
  o.DocsToReload = (o.Flags >> 6) & 1 ? s.ReadWideStringOrEmpty("DocsToReload") : WideString();
  o.ActDoc = s.ReadPath("ActDoc");
  o.DocWndPlacement = s.ReadStringOrEmpty("DocWndPlacement");
  o.Paths.clear();
  // A missing key is no list; an empty value is a list of one line, the default folder, which is
  // how such a list is written.
  std::string paths = s.ReadString("Paths", std::string(1, '\0'));
  if (paths != std::string(1, '\0')) {
    auto lines = SplitLines(DecodeLineBreaksW(Utf8ToWide(paths)));
    for (size_t i = 0; i < lines.size(); ++i)
      o.Paths.push_back(lines[i].empty() ? DefaultFolderOfKind(static_cast<int>(i)) : DecodeFolderPath(lines[i]));
  }
  o.BackupFolder = s.ReadPath("BackupFolder");
  // The default folder is filled in here and not stored by SaveLoadSave, so later code need not
  // deal with an empty path.
  if (o.BackupFolder.empty()) o.BackupFolder = DefaultBackupFolder();
  o.Backup_MaxFiles = s.ReadIntegerInRange("Backup_MaxFiles", 0, 9, 5);
  o.Backup_MinDiff = s.ReadIntegerInRange("Backup_MinDiff", 0, 16, 2);
  o.Backup_AutoRemoveAfter = s.ReadIntegerInRange("Backup_AutoRemoveAfter", 1, 3650, 120);
  o.AutoSave = s.ReadIntegerInRange("AutoSave", 0, 120, 3);
  o.ReuseEncPass = s.ReadIntegerInRange("ReuseEncPass", 0, 3, 0);
  o.EbookMargUnit = s.ReadIntegerInRange("EbookMargUnit", 0, 5, 2);
  static const char* const kMarg[4] = {"EbookMargL", "EbookMargR", "EbookMargT", "EbookMargB"};
  for (int i = 0; i < 4; ++i) o.EbookMarg[i] = s.ReadString(kMarg[i], "0.5");
  o.EbookFntSave = s.ReadIntegerInRange("EbookFntSave", 0, 2, 1);
  o.EbookFntEmbedEx = s.ReadWideStringOrEmpty("EbookFntEmbedEx");
  o.KindlegenCmdline = s.ReadStringOrEmpty("kindlegen_cmdline");
  if (o.KindlegenCmdline.empty()) o.KindlegenCmdline = "\"%1\"";
  o.KindlegenProgram = s.ReadStringOrEmpty("kindlegen_program");
  o.Ebook_LastSavedDoc = s.ReadPath("Ebook_LastSavedDoc");
  o.BatConv_DestFmt = s.ReadStringOrEmpty("BatConv_DestFmt");
  o.TxtEncoding = s.ReadIntegerInRange("TxtEncoding", -1, 11, -1);
  o.TxtLineEnd = s.ReadIntegerInRange("TxtLineEnd", 0, 3, 0);
  o.PDF = s.ReadInteger("PDF", 0x3E) & 0xFF;
  // Lists without a section are cleared and unlocked too, but not read. The objects must exist,
  // which ResetSettings sees to.
  for (int i = 0; i < 6; ++i) {
    RecentLists[i]->Clear();
    RecentLists[i]->Locked = 0;
    if (kFileListSections[i][0]) RecentLists[i]->LoadFrom(s, kFileListSections[i]);
  }
  // Makes the folder at each load, the default one included, so that it need not be created by
  // hand before the first backup.
  ForceDirectories(o.BackupFolder);
}

void SaveLoadSave(TSettingsStorage& s, const TLoadSaveOptions& o, bool maximize) {
  s.OpenSection("LoadSave");
  s.WriteInteger("Flags", static_cast<int32_t>(o.Flags));
  if ((o.Flags >> 6) & 1) s.WriteWideStringIfNotEmpty("DocsToReload", o.DocsToReload);
  s.WritePath("ActDoc", o.ActDoc);
  // The placement of document windows is stored only when they are not maximized.
  if (!maximize) s.WriteStringIfNotEmpty("DocWndPlacement", o.DocWndPlacement);
  std::vector<WideString> lines;
  for (size_t i = 0; i < o.Paths.size(); ++i) {
    const WideString& p = o.Paths[i];
    // A default folder is written as an empty line, so a list of one default folder becomes an
    // empty value. LoadLoadSave tells that from a missing key by its marker of a single null
    // character.
    lines.push_back(p == DefaultFolderOfKind(static_cast<int>(i)) ? WideString() : EncodeFolderPath(p));
  }
  if (!lines.empty()) s.WriteWideString("Paths", EncodeLineBreaksW(JoinLines(lines)));
  if (o.BackupFolder != DefaultBackupFolder()) s.WritePath("BackupFolder", o.BackupFolder);
  s.WriteIntegerIfChanged("Backup_MaxFiles", o.Backup_MaxFiles, 5);
  s.WriteIntegerIfChanged("Backup_MinDiff", o.Backup_MinDiff, 2);
  s.WriteIntegerIfChanged("Backup_AutoRemoveAfter", o.Backup_AutoRemoveAfter, 120);
  s.WriteIntegerIfChanged("AutoSave", o.AutoSave, 3);
  s.WriteIntegerIfNonZero("ReuseEncPass", o.ReuseEncPass);
  s.WriteIntegerIfChanged("EbookMargUnit", o.EbookMargUnit, 2);
  static const char* const kMarg[4] = {"EbookMargL", "EbookMargR", "EbookMargT", "EbookMargB"};
  for (int i = 0; i < 4; ++i) s.WriteStringIfChanged(kMarg[i], o.EbookMarg[i], "0.5");
  s.WriteIntegerIfChanged("EbookFntSave", o.EbookFntSave, 1);
  s.WriteWideStringIfNotEmpty("EbookFntEmbedEx", o.EbookFntEmbedEx);
  s.WriteString("kindlegen_cmdline", o.KindlegenCmdline);
  s.WriteString("kindlegen_program", o.KindlegenProgram);
  s.WritePath("Ebook_LastSavedDoc", o.Ebook_LastSavedDoc);
  s.WriteStringIfNotEmpty("BatConv_DestFmt", o.BatConv_DestFmt);
  s.WriteIntegerIfChanged("TxtEncoding", o.TxtEncoding, -1);
  s.WriteIntegerIfChanged("TxtLineEnd", o.TxtLineEnd, 0);
  s.WriteIntegerIfChanged("PDF", o.PDF, 0x3E);
  // Bit 10 keeps the two folder lists out of the file and bit 9 the others. The bits come from the
  // global options even when o is a copy.
  uint32_t off = GeneralOptions.FlagsDOff;
  for (int i = 0; i < 6; ++i) {
    if (!kFileListSections[i][0]) continue;
    bool folders = i < 2;
    if (folders && ((off >> 10) & 1)) continue;
    if (!folders && ((off >> 9) & 1)) continue;
    RecentLists[i]->Save(kFileListSections[i], s);
  }
}

void LoadPrint(TSettingsStorage& s) {
  TPrintOptions& p = PrintOptions;
  s.OpenSection("Print");
  p.Flags = s.ReadInteger("Flags", 0x05) & 0xFF;
  p.PrnDuplexInfoEx = s.ReadStringOrEmpty("PrnDuplexInfoEx");
  p.BookletSize = s.ReadIntegerInRange("BookletSize", 4, 2147483647, 2147483647);
  ClampBookletSize(p.BookletSize);
}

void SavePrint(TSettingsStorage& s) {
  const TPrintOptions& p = PrintOptions;
  s.OpenSection("Print");
  s.WriteInteger("Flags", p.Flags);
  s.WriteStringIfNotEmpty("PrnDuplexInfoEx", p.PrnDuplexInfoEx);
  s.WriteIntegerIfChanged("BookletSize", p.BookletSize, 2147483647);
}

void LoadAutocorrect(TSettingsStorage& s) {
  s.OpenSection("Autocorrect");
  AutocorrectFlags = static_cast<uint16_t>(s.ReadInteger("Flags", 0x1BFF));
  AutoBulletOptions = static_cast<uint8_t>(s.ReadInteger("AutoBullets", 0x1F));
  WideString exts = s.ReadWideString("FileExts", Utf8ToWide(kDefaultFileExts));
  AutocorrectFileExts.clear();
  // The test is needed because SplitLines gives one empty line for empty text. A missing key means
  // the default list, while an empty value means no extensions at all.
  if (!exts.empty()) AutocorrectFileExts = SplitLines(DecodeLineBreaksW(exts));
}

void SaveAutocorrect(TSettingsStorage& s) {
  s.OpenSection("Autocorrect");
  s.WriteIntegerIfChanged("Flags", AutocorrectFlags, 0x1BFF);
  s.WriteIntegerIfChanged("AutoBullets", AutoBulletOptions, 0x1F);
  WideString exts = EncodeLineBreaksW(JoinLines(AutocorrectFileExts));
  // An empty list is written as an empty value, which differs from the default text. Were the key
  // left out instead, the default extensions would return at the next load.
  if (AutocorrectFileExts.empty()) exts.clear();
  if (exts != Utf8ToWide(kDefaultFileExts)) s.WriteWideString("FileExts", exts);
  if (ConfigLinks().SaveAutocorrectKeys) ConfigLinks().SaveAutocorrectKeys(s);
}

void LoadSaveAsWeb(TSettingsStorage& s) {
  TSaveAsWebOptions& w = SaveAsWebOptions;
  s.OpenSection("SaveAsWeb");
  w.SepFldr = s.ReadBool("SepFldr", true);
  // The default has its top bit set, so it passes through the signed store as a negative number
  // and the cast gives the same bits back.
  w.BkClr = static_cast<uint32_t>(s.ReadInteger("BkClr", static_cast<int32_t>(0x80000000)));
  w.BkImg = s.ReadPath("BkImg");
}

void SaveSaveAsWeb(TSettingsStorage& s) {
  const TSaveAsWebOptions& w = SaveAsWebOptions;
  s.OpenSection("SaveAsWeb");
  s.WriteIntegerIfChanged("SepFldr", w.SepFldr ? 1 : 0, 1);
  s.WriteIntegerIfChanged("BkClr", static_cast<int32_t>(w.BkClr), static_cast<int32_t>(0x80000000));
  s.WritePath("BkImg", w.BkImg);
}

void LoadClipLib(TSettingsStorage& s) {
  TClipLibraryOptions& c = ClipLibraryOptions;
  s.OpenSection("ClipLib");
  c.Flags = s.ReadInteger("Flags", 0x03) & 0xFF;
  c.RecentClip = s.ReadPath("RecentClip");
  c.AddTextClip_RecentFolder = s.ReadWideStringOrEmpty("AddTextClip_RecentFolder");
  c.AddGraphicClip_RecentFolder = s.ReadWideString("AddGraphicClip_RecentFolder", u"Images");
}

void SaveClipLib(TSettingsStorage& s) {
  const TClipLibraryOptions& c = ClipLibraryOptions;
  s.OpenSection("ClipLib");
  s.WriteInteger("Flags", c.Flags);
  s.WritePath("RecentClip", c.RecentClip);
  s.WriteWideStringIfNotEmpty("AddTextClip_RecentFolder", c.AddTextClip_RecentFolder);
  s.WriteWideStringIfChanged("AddGraphicClip_RecentFolder", c.AddGraphicClip_RecentFolder, u"Images");
}

void LoadDateTime(TSettingsStorage& s) {
  auto& entries = ConfigLinks().DateTimeEntries;
  s.OpenSection("DateTime");
  s.ReadBytes4("Flags", &DateTimeFlags[0], &DateTimeFlags[1], nullptr, nullptr, 0, 0x0104, 0);
  // Flags and the count must be read before the loop, because each entry opens a section of its
  // own and [DateTime] is then no longer the current one.
  int32_t count = s.ReadIntegerInRange("Count", 0, 1000, 0);
  entries.clear();
  // Read from the last to the first, each added in front, so the list keeps the file's order.
  for (int32_t i = count - 1; i >= 0; --i) {
    s.OpenSection("DateTime\\" + std::to_string(i));
    TConfigLinks::TDateTimeEntry e;
    e.Lang = s.ReadIntegerOrZero("Lang");
    e.DefDateFmt = s.ReadInteger("DefDateFmt", -1);
    e.DefTimeFmt = s.ReadInteger("DefTimeFmt", -1);
    e.Overrides = DecodeLineBreaksW(s.ReadWideStringOrEmpty("Overrides"));
    entries.insert(entries.begin(), e);
  }
}

void SaveDateTime(TSettingsStorage& s) {
  const auto& entries = ConfigLinks().DateTimeEntries;
  s.OpenSection("DateTime");
  s.WriteBytes4("Flags", &DateTimeFlags[0], &DateTimeFlags[1], nullptr, nullptr, 0);
  // These pointers lead into the live list, which must not change until the loop below is done.
  std::vector<const TConfigLinks::TDateTimeEntry*> used;
  for (const auto& e : entries) {
    // Entries without any choice of the user are left out; overrides of blanks only count as none.
    // The rest are numbered afresh: if the middle one of three is unused, the others become 0 and
    // 1 and the count is 2.
    if (!TrimW(e.Overrides).empty() || e.DefDateFmt != -1 || e.DefTimeFmt != -1) used.push_back(&e);
  }
  s.WriteInteger("Count", static_cast<int32_t>(used.size()));
  for (size_t i = 0; i < used.size(); ++i) {
    s.OpenSection("DateTime\\" + std::to_string(i));
    s.WriteInteger("Lang", used[i]->Lang);
    s.WriteInteger("DefDateFmt", used[i]->DefDateFmt);
    s.WriteInteger("DefTimeFmt", used[i]->DefTimeFmt);
    if (!TrimW(used[i]->Overrides).empty()) s.WriteWideString("Overrides", EncodeLineBreaksW(used[i]->Overrides));
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Public helpers

int32_t DateToDayCount(TDateTime date) {
  // Every month counts as 31 days and every year as 365, so the result is a number for rough ages
  // and not a calendar day count. Stored records hold numbers on this scale; changing the formula
  // would make their ages wrong.
  TSystemTime t = DecodeDateTime(date);
  return t.Year * 365 + t.Month * 31 + t.Day;
}

std::string ScreenSizeSuffix() {
  const TRect screen = PrimaryScreenRect();
  return Format("_%dx%d", {TFormatArg(screen.Width()), TFormatArg(screen.Height())});
}

WideString DefaultTocFieldCode() {
  // The heading comes from the message table. Loading and saving both call this function rather
  // than hold a constant, so they agree on which text counts as the default.
  return FormatW(u"TOC \\h \\o \"1-3\" \\u \\r2 \\e \"%s\"", {TFormatArg(Msg(STableOfContents))});
}

WideString DefaultFolderOfKind(int kind) {
  if (kind == 0) return GetDataFolder(dfkUserData);
  if (kind == 5) return GetPicturesFolder();
  return GetDataFilePath(u"Documents/");
}

WideString GetDefaultTablePath() { return GetDataFilePath(u"Default Table.rtf"); }

bool CheckFileLocation(const WideString& path) {
  // Refuses a path that ends in a separator, as it names a folder and no file, and tells the user.
  // An empty path passes, so callers must handle that case themselves.
  if (!path.empty() && (path.back() == u'/' || path.back() == u'\\')) {
    ShowInfo(Msg(SFileLocationNotAllowed));
    return false;
  }
  return true;
}

// Copies the contents of the sub-records and not their pointers, so the copy can be edited without
// touching the source. If dest is DynamicOptions, its pointers lead to the global records and the
// copy changes those. A sub-record that source lacks leaves the one in dest as it was.
void CopyDynamicOptions(const TGlobalDynamicOptions& source, TGlobalDynamicOptions& dest) {
  if (!dest.DefDocTemplates) dest.DefDocTemplates = std::make_unique<TDefDocTemplates>();
  if (source.DefDocTemplates) *dest.DefDocTemplates = *source.DefDocTemplates;
  dest.Maximize = source.Maximize;
  dest.NewDocIndex = source.NewDocIndex;
  dest.ViewMode = source.ViewMode;
  dest.ViewModeTXT = source.ViewModeTXT;
  // The sub-records are created on first use and copied field by field.
  if (!dest.General) dest.General = (dest.OwnGeneral = std::make_unique<TGeneralOptions>()).get();
  if (!dest.View) dest.View = (dest.OwnView = std::make_unique<TViewOptions>()).get();
  if (!dest.Edit) dest.Edit = (dest.OwnEdit = std::make_unique<TEditOptions>()).get();
  if (!dest.LoadSave) dest.LoadSave = (dest.OwnLoadSave = std::make_unique<TLoadSaveOptions>()).get();
  if (source.General) *dest.General = *source.General;
  if (source.View) *dest.View = *source.View;
  if (source.Edit) *dest.Edit = *source.Edit;
  if (source.LoadSave) *dest.LoadSave = *source.LoadSave;
}

// A second byte of 1 gives mode 0 whatever the third byte holds; otherwise the third byte is the
// mode.
uint8_t ToolbarsMode() { return ViewOptions.Toolbars[1] == 1 ? 0 : ViewOptions.Toolbars[2]; }

// Packs the list for one settings key. Writing data starts with a 16-bit record size of 12, and
// each entry is a length byte, a path and 12 bytes. For the other kind each path is followed by a
// 32-bit length and that many bytes. The whole is compressed, and an empty result means that
// compression failed.
std::string EncodeDocRecords(const TDocRecordList& list, bool writingData) {
  std::string raw;
  if (writingData) {
    char b[2];
    PutLE16(b, 12);
    raw.append(b, 2);
  }
  std::string previous;
  for (const auto& item : list.Items) {
    std::string path = WideToUtf8(EncodeFolderPath(item.first));
    // The stored entry has a one-byte length; longer paths cannot be kept.
    if (path.empty() || path.size() > 255) continue;
    // Counts the bytes shared with the previous path, at most 18. A shared part of 2 to 18 bytes
    // is replaced by one byte of 15 to 31: after "docs/a.rtf", the path "docs/b.rtf" shares 5
    // bytes and is stored as byte 18 and "b.rtf". Replacing a single byte would save nothing.
    size_t n = 0;
    while (n < 18 && n < path.size() && n < previous.size() && path[n] == previous[n]) ++n;
    std::string stored = n > 1 ? std::string(1, static_cast<char>(n + 13)) + path.substr(n) : path;
    // Holds the full path, not the shortened one, and only of entries really written. The decoder
    // rebuilds the same sequence, so updating it before the skip above would spoil the next
    // prefix.
    previous = path;
    raw += static_cast<char>(stored.size());
    raw += stored;
    if (writingData) {
      std::string rec = item.second;
      // Brings the record to the 12 bytes announced at the start, by padding with zeros or
      // cutting.
      rec.resize(12, '\0');
      raw += rec;
    } else {
      char b[4];
      PutLE32(b, static_cast<uint32_t>(item.second.size()));
      raw.append(b, 4);
      raw += item.second;
    }
  }
  return ZlibCompress(raw);
}

// Reads what EncodeDocRecords writes. Entries are gathered apart and replace the list only once
// the whole stream has passed its checks, so a false result leaves the list as it was.
bool DecodeDocRecords(const std::string& stream, TDocRecordList& list, bool writingData) {
  std::string raw;
  if (!ZlibInflate(stream, raw)) return false;
  size_t pos = 0;
  size_t recSize = 0;
  if (writingData) {
    if (raw.size() < 2) return false;
    // The size is taken from the stream, and records are then cut or padded to 12 bytes, so a
    // stream with another record size can still be read.
    recSize = GetLE16(raw.data());
    pos = 2;
  }
  std::string previous;
  std::vector<std::pair<std::string, std::string>> items;
  while (pos < raw.size()) {
    size_t len = static_cast<uint8_t>(raw[pos++]);
    if (pos + len > raw.size()) return false;
    std::string path = raw.substr(pos, len);
    pos += len;
    // A first byte of 15 to 31 is a prefix mark: 18 means 5 bytes of the previous path. The parts
    // are joined as bytes and turned into wide text only at the end, because a prefix may stop
    // inside a UTF-8 character.
    if (!path.empty() && static_cast<uint8_t>(path[0]) >= 15 && static_cast<uint8_t>(path[0]) <= 31) {
      size_t n = static_cast<uint8_t>(path[0]) - 13u;
      // The previous path must be at least as long as the prefix. This also refuses a mark in the
      // first entry, where there is nothing to share.
      if (n > previous.size()) return false;
      path = previous.substr(0, n) + path.substr(1);
    }
    previous = path;
    std::string rec;
    if (writingData) {
      if (pos + recSize > raw.size()) return false;
      rec = raw.substr(pos, recSize);
      pos += recSize;
      rec.resize(12, '\0');
    } else {
      if (pos + 4 > raw.size()) return false;
      size_t n = GetLE32(raw.data() + pos);
      pos += 4;
      // Compared with the bytes left rather than by adding n to pos, so a huge length cannot wrap
      // around. The check above ensures that pos is not past the end.
      if (n > raw.size() - pos) return false;
      rec = raw.substr(pos, n);
      pos += n;
    }
    items.push_back({path, rec});
  }
  // Sorted by the bytes of the stored path, which puts paths with a common start side by side and
  // so helps the prefix coding at the next save.
  std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  list.Items.clear();
  for (auto& it : items) list.Items.push_back({DecodeFolderPath(Utf8ToWide(it.first)), std::move(it.second)});
  return true;
}

// ---------------------------------------------------------------------------------------------
// TConfigMan

TConfigMan::TConfigMan() = default;

// The settings object closes the store. Replacing the object has the same effect, which
// ResetSettings and ReloadSettingsFrom must reckon with.
TConfigMan::~TConfigMan() { SettingsStore.reset(); }

TConfigMan* ConfigMan() {
  // The first call sets every option to its default, so the records are usable before any file has
  // been opened.
  if (!TheConfigMan) ResetSettings();
  return TheConfigMan.get();
}

void ResetSettings() {
  // Destroying the former object also frees SettingsStore. Any reference into the store is dead
  // after this line unless the store was moved away beforehand.
  TheConfigMan = std::make_unique<TConfigMan>();
  GeneralOptions = TGeneralOptions();
  GeneralOptions.SavePicTmplt = Msg(SImg);
  GeneralOptions.InsSymbol_Font = kProgramSymbolFont;
  GeneralOptions.Ftn_CustomMarkFont = kProgramSymbolFont;
  GeneralOptions.HRProps = kDefaultHRProps;
  GeneralOptions.FontSizes.assign(std::begin(kDefaultFontSizes), std::end(kDefaultFontSizes));
  GeneralOptions.FavFonts = kDefaultFavFonts;
  GeneralOptions.TOC = DefaultTocFieldCode();
  ViewOptions = TViewOptions();
  ViewOptions.DocBarWidth = DefaultDocBarWidth();
  ViewOptions.SpotlightH = Scaled(72);
  EditOptions = TEditOptions();
  LoadSaveOptions = TLoadSaveOptions();
  // Points at the global records without owning them. LoadFrom needs the templates made on the
  // next line, as it uses them without a test.
  DynamicOptions.General = &GeneralOptions;
  DynamicOptions.DefDocTemplates = std::make_unique<TDefDocTemplates>();
  DynamicOptions.Maximize = true;
  DynamicOptions.NewDocIndex = 1;
  DynamicOptions.ViewMode = 0;
  DynamicOptions.ViewModeTXT = 2;
  DynamicOptions.View = &ViewOptions;
  DynamicOptions.Edit = &EditOptions;
  DynamicOptions.LoadSave = &LoadSaveOptions;
  EnvelopeOptions = TEnvelopeOptions();
  PrintOptions = TPrintOptions();
  SaveAsWebOptions = TSaveAsWebOptions();
  ClipLibraryOptions = TClipLibraryOptions();
  MainWndPlacement = TMainWndPlacement();
  DefaultMainPlacement(MainWndPlacement);
  EbookMeta.Items.clear();
  WritingData.Items.clear();
  // The first two lists are of kind 1, the same two that SaveLoadSave treats as folder lists.
  static const uint8_t kKinds[6] = {1, 1, 0, 0, 0, 0};
  for (int i = 0; i < 6; ++i) RecentLists[i] = std::make_unique<TFileList>(kKinds[i]);
  AutocorrectFileExts = SplitLines(DecodeLineBreaksW(Utf8ToWide(kDefaultFileExts)));
  AutocorrectFlags = 0x1BFF;
  AutoBulletOptions = 0x1F;
  DateTimeFlags[0] = DateTimeFlags[1] = 0;
  OverusedFlags = 0x5B;
  OverusedMinDistance = 15;
  OverusedSentSize = 25;
  ResetOverusedWords();
  ResetColorSettings();
  SaveFailureReported = false;
  SettingsFileUnreadable = false;
}

void ReloadSettingsFrom(TSettingsStorage& store) {
  // Moved out first because ResetSettings destroys the settings object, whose destructor frees the
  // store held here. It is put back at the end, so the program's own store survives the reload.
  std::unique_ptr<TSettingsStorage> kept = std::move(SettingsStore);
  const bool unreadable = SettingsFileUnreadable, reported = SaveFailureReported;
  // What only the opening of the settings file reads, and the run count that a save writes one
  // higher, stay as they are.
  const TGeneralOptions g = GeneralOptions;
  ResetSettings();
  // Calls LoadFrom and not Load, so the store given is used and the documents of the last run are
  // not taken again.
  ConfigMan()->LoadFrom(store);
  GeneralOptions.UI_Lang = g.UI_Lang;
  GeneralOptions.FlagsDOff = g.FlagsDOff;
  GeneralOptions.LastRunVer = g.LastRunVer;
  GeneralOptions.RunCount = g.RunCount;
  SettingsStore = std::move(kept);
  SettingsFileUnreadable = unreadable;
  SaveFailureReported = reported;
}

void TConfigMan::Load() {
  // Without a call of OpenSettings a plain TSettingsStorage stands in for the file.
  if (!SettingsStore) SettingsStore = std::make_unique<TSettingsStorage>();
  LoadFrom(*SettingsStore);
  // Runs last, as the hook takes values that LoadLoadSave has only just read.
  if (ConfigLinks().TakeDocsToReload) ConfigLinks().TakeDocsToReload();
}

// Keep this order: the document records are read inside the section that LoadGeneral opens, and
// LoadNewDocParams and LoadView use the run count and flags from it. ResetSettings must have run
// before, as it creates the templates and the recent lists.
void TConfigMan::LoadFrom(TSettingsStorage& store) {
  LoadGeneral(store);
  LoadDocRecords(store);
  if (ConfigLinks().LoadToolbarLayouts) ConfigLinks().LoadToolbarLayouts(store);
  LoadDefDocTemplates(store, *DynamicOptions.DefDocTemplates);
  LoadEnvelopes(store);
  LoadMainWnd(store);
  LoadNewDocParams(store, DynamicOptions);
  LoadPreview(store, *this);
  LoadFindReplace(store);
  LoadView(store, *this);
  if (ApplyViewRecordStep) ApplyViewRecordStep(ViewRecord);
  LoadEdit(store);
  LoadLoadSave(store);
  LoadPrint(store);
  LoadColorSettings(store);
  LoadAutocorrect(store);
  LoadSaveAsWeb(store);
  LoadClipLib(store);
  LoadDateTime(store);
  LoadOverused(store);
  TGeneralOptions& g = GeneralOptions;
  // Derived and not stored: 0 without bit 20 of FlagsDOn; with it, 2 when bit 19 of FlagsDOff is
  // set and 1 when it is not. FlagsDOff comes from OpenSettings, so that must have run for the
  // value to count.
  g.TextColorRendering = 0;
  if ((g.FlagsDOn >> 20) & 1) g.TextColorRendering = (g.FlagsDOff >> 19) & 1 ? 2 : 1;
}

void TConfigMan::SaveTo(TSettingsStorage& store, const TGlobalDynamicOptions& options) {
  TConfigLinks& l = ConfigLinks();
  // A sub-record missing from the options is replaced by the global one, here and in the calls
  // below.
  const TGeneralOptions& g = options.General ? *options.General : GeneralOptions;
  // Must come first: the document records, the list gallery and the toolbar layouts that follow go
  // into the [General] section it opens, until SaveDefDocTemplates opens the next.
  SaveGeneral(store, g);
  SaveDocRecords(store);
  if (l.SaveFormatPalette) l.SaveFormatPalette(store);
  // Without the customized-gallery flag the key goes, so that a restored default gallery stays.
  if (l.SaveListGallery)
    l.SaveListGallery(store);
  else if (g.Flags & 0x200)
    store.WriteStringIfNotEmpty("ListGallery", g.ListGallery);
  if (l.SaveToolbarLayouts) l.SaveToolbarLayouts(store);
  SaveDefDocTemplates(store, options.DefDocTemplates ? *options.DefDocTemplates : TDefDocTemplates());
  SaveEnvelopes(store);
  SaveMainWnd(store);
  SaveNewDocParams(store, options);
  SavePreview(store, *this);
  SaveFindReplace(store);
  SaveView(store, *this, options.View ? *options.View : ViewOptions);
  SaveEdit(store, options.Edit ? *options.Edit : EditOptions);
  SaveLoadSave(store, options.LoadSave ? *options.LoadSave : LoadSaveOptions, options.Maximize);
  SavePrint(store);
  if (l.SaveLanguageHistory) l.SaveLanguageHistory(store);
  SaveColorSettings(store);
  SaveAutocorrect(store);
  SaveSaveAsWeb(store);
  SaveClipLib(store);
  SaveDateTime(store);
  if (l.SaveHyphenationKeys) l.SaveHyphenationKeys(store);
  if (l.SaveSoundSettings) l.SaveSoundSettings(store);
  SaveOverused(store);
}

std::optional<THeldSettings>& HeldSettings() {
  // One value for the whole program. While it is set, it keeps the values to be saved in place of
  // those temporarily in use; Save reads it.
  static std::optional<THeldSettings> held;
  return held;
}

// Takes a copy of the present values. A field added here must be added to SwapHeldSettings too, or
// it would be kept but not written.
THeldSettings CurrentHeldSettings() {
  THeldSettings h;
  h.AutoSave = LoadSaveOptions.AutoSave;
  h.SCFlags = GeneralOptions.SCFlags;
  h.PrefCurPos = EditOptions.PrefCurPos;
  h.EditFlag12 = (EditOptions.Flags >> 12) & 1;
  h.ViewMode = DynamicOptions.ViewMode;
  h.NewDocIndex = DynamicOptions.NewDocIndex;
  return h;
}

namespace {

// Puts held values in place of the temporary ones and back; swapping twice restores them.
void SwapHeldSettings(THeldSettings& h) {
  std::swap(LoadSaveOptions.AutoSave, h.AutoSave);
  std::swap(GeneralOptions.SCFlags, h.SCFlags);
  std::swap(EditOptions.PrefCurPos, h.PrefCurPos);
  // This value is a single bit, so std::swap cannot be used: bit 12 is read, replaced by the held
  // one with all other bits kept, and then stored in the held record.
  const bool flag = (EditOptions.Flags >> 12) & 1;
  EditOptions.Flags = (EditOptions.Flags & ~(1u << 12)) | (h.EditFlag12 ? 1u << 12 : 0);
  h.EditFlag12 = flag;
  std::swap(DynamicOptions.ViewMode, h.ViewMode);
  std::swap(DynamicOptions.NewDocIndex, h.NewDocIndex);
}

}  // namespace

// Both hooks may stay null, and the step is then skipped. LoadFrom calls the first once the view
// record has been read, and Save calls the second before anything is written.
void (*ApplyViewRecordStep)(const uint8_t*) = nullptr;
void (*TakeViewFlagStep)() = nullptr;

void TConfigMan::Save(const TGlobalDynamicOptions& options, const WideString& path) {
  if (TakeViewFlagStep) TakeViewFlagStep();
  TIniFile ini(path, TIniFile::imWrite);
  // Held values belong only to the live options, so saving a separate copy ignores them. The local
  // copy takes part in the swaps, which leaves the record in HeldSettings unchanged.
  std::optional<THeldSettings> held = &options == &DynamicOptions ? HeldSettings() : std::nullopt;
  if (held) SwapHeldSettings(*held);
  try {
    SaveTo(ini, options);
  } catch (...) {
    // The temporary values must return even when writing fails, or the program would go on with
    // the held ones.
    if (held) SwapHeldSettings(*held);
    throw;
  }
  if (held) SwapHeldSettings(*held);
  // Reached only when all sections were written without an exception, so a half-filled set of
  // sections is not saved.
  ini.Save();
}

// ---------------------------------------------------------------------------------------------
// Opening and saving the settings file

WideString SettingsFilePath() {
  WideString w = GetSwitchValue(swSettingsFile, {});
  if (!w.empty()) {
    // A bare name such as "my.ini" is placed in the data folder, while anything with a slash, even
    // "./my.ini", is used as given.
    return w.find(u'/') == WideString::npos ? GetDataFilePath(w) : w;
  }
  return GetDataFilePath(u"Quorvale.ini");
}

void OpenSettings() {
  TConfigLinks& l = ConfigLinks();
  // Called for its effect: the first call resets all options. If that happened later, it would
  // wipe the values read below.
  ConfigMan();
  SettingsStore.reset();
  SettingsFileUnreadable = false;
  if (!HasSwitch(swDefaultSettings)) {
    WideString path = SettingsFilePath();
    bool exists = FileExists(path);
    // A missing file is reported only when the user named it with the switch. Otherwise it is
    // simply a first run and the defaults apply.
    if (!exists && HasSwitch(swSettingsFile)) ShowError(FormatMsg(SCannotOpenFile, {TFormatArg(path)}));
    if (exists) {
      try {
        SettingsStore = std::make_unique<TIniFile>(path, TIniFile::imRead);
      } catch (const Exception&) {
        // Remembered so that SaveSettings does not overwrite a file that exists but could not be
        // opened.
        SettingsFileUnreadable = true;
        ShowError(FormatMsg(SCannotOpenFile, {TFormatArg(path)}));
      }
    }
  }
  if (!SettingsStore) SettingsStore = std::make_unique<TSettingsStorage>();
  TSettingsStorage& s = *SettingsStore;
  TGeneralOptions& g = GeneralOptions;
  s.OpenSection("General");
  g.FlagsDOff = static_cast<uint32_t>(s.ReadIntegerOrZero("FlagsDOff"));
  g.UI_Lang = s.ReadStringOrEmpty("UI_Lang");
  // The language is loaded before the rest of the settings because LoadGeneral takes some defaults
  // from the message table.
  if (l.LoadLanguagePack) l.LoadLanguagePack(g.UI_Lang);
  g.LastRunVer = s.ReadIntegerOrZero("LastRunVer");
  // With no version stored, the present one is assumed, so a first run does not look like a change
  // of version.
  if (g.LastRunVer == 0) g.LastRunVer = kProgramVersion;
  // The default of a single null character marks a missing key and so keeps it apart from a key
  // that is present but empty.
  std::string overrides = s.ReadString("HotKeyOverridesEx", std::string(1, '\0'));
  l.HotKeyOverridesPresent = !(overrides.size() == 1 && overrides[0] == '\0');
  // Damaged hexadecimal text (odd length, other characters) counts as no overrides.
  if (l.HotKeyOverridesPresent &&
      (overrides.size() % 2 != 0 ||
       std::any_of(overrides.begin(), overrides.end(), [](char c) { return HexDigitValues[static_cast<uint8_t>(c)] == 255; })))
    l.HotKeyOverridesPresent = false;
  l.HotKeyOverrides = l.HotKeyOverridesPresent ? s.ReadBinary("HotKeyOverridesEx") : std::string();
  for (int i = 0; i < 4; ++i)
    l.ComplexCmdHotKeys[i] = DecodeLineBreaksW(s.ReadWideStringOrEmpty("ComplexCmdHotKeys" + std::to_string(i)));
  l.SymbolHotKeys = DecodeLineBreaksW(s.ReadWideStringOrEmpty("SymbolHotKeys"));
}

bool SaveSettings(bool withBackup) {
  TConfigLinks& l = ConfigLinks();
  // Nothing is written, yet the result is true, since this is what the user asked for and not a
  // failure.
  if (HasSwitch(swDontSaveSettings)) return true;
  WideString path = SettingsFilePath();
  // A file that could not be read at start-up is left alone: the defaults would replace it.
  if (SettingsFileUnreadable && SysPathExists(WideToUtf8(path))) return false;
  // The copy must be made before Save, while the file still has its former contents.
  if (withBackup && FileExists(path) && l.BackupSettingsFile) l.BackupSettingsFile(path);
  // Puts the open documents into the options, so it has to run before they are written.
  if (l.RecordDocsToReload) l.RecordDocsToReload();
  try {
    ConfigMan()->Save(DynamicOptions, path);
    SaveFailureReported = false;
  } catch (const Exception&) {
    // The old file is still in place; say so once, not at every automatic save.
    if (!SaveFailureReported) {
      SaveFailureReported = true;
      ShowError(FormatMsg(SSettingsNotSaved, {TFormatArg(path)}));
    }
    return false;
  }
  // Reached only after the program's own settings were saved.
  if (l.SaveSpellcheckSettings) l.SaveSpellcheckSettings();
  return true;
}

bool AutoSaveSettings() {
  // An interval of 0 turns automatic saving off and counts as success. Automatic saves make no
  // backup.
  if (LoadSaveOptions.AutoSave <= 0) return true;
  return SaveSettings(false);
}

void TrimRecentLists() {
  // The lists are null until ResetSettings has run, hence the tests here and below.
  for (auto& list : RecentLists) {
    if (list) list->Trim(-1);
  }
  // The program's own list of recent documents is kept only while [Edit] Flags bit 11 asks.
  if (RecentLists[3] && !((EditOptions.Flags >> 11) & 1)) RecentLists[3]->Clear();
}

// ---------------------------------------------------------------------------------------------
// Control Board panels

namespace {
// The settings code of each panel index: the file numbers the panels in the order they were added.
constexpr int kPanelCodes[kControlBoardPanels] = {0, 1, 7, 2, 3, 4, 9, 8, 10, 5, 6};
}  // namespace

int PanelIndexFromCode(int code) {
  // A code that is not in the table gives 0, the first panel, so a damaged number still names a
  // panel.
  for (int i = kControlBoardPanels - 1; i >= 0; --i)
    if (kPanelCodes[i] == code) return i;
  return 0;
}

int PanelCodeFromIndex(int index) {
  return index >= 0 && index < kControlBoardPanels ? kPanelCodes[index] : 0;
}

// Makes the panel options agree with each other after loading: at least one panel is enabled, the
// first tab is an enabled panel, and the second set holds only enabled panels without the first
// tab.
void NormalizeControlBoardPanels() {
  TViewOptions& v = ViewOptions;
  const uint32_t all = kAllControlBoardPanels;
  uint32_t disabled = v.DisCBTabs & all;
  // With every panel disabled, panel 0 is enabled again, so the search for the highest enabled
  // panel has one to find.
  if (disabled == all) disabled &= ~1u;
  const uint32_t enabled = all & ~disabled;
  int first = static_cast<int>(v.CBTab & 0xFFFF);
  int second = static_cast<int>(v.CBTab >> 16);
  if (first >= kControlBoardPanels || !(enabled & (1u << first))) first = HighestPanel(enabled);
  uint32_t set2 = v.CBTabs2 & all;
  if (v.ControlBoard[1] != 2) {
    set2 = 0;
  } else {
    // For example, with all panels enabled, first tab 3 and a second set of 3 and 5, panel 3 is
    // taken out and the set becomes 0x20. A second tab of 3 is then no longer in it and moves to
    // 5, so CBTab ends as 0x00050003. If nothing is left, the second set is given up by setting
    // ControlBoard[1] to 0.
    set2 &= enabled & ~(1u << first);
    if (set2 == 0) {
      v.ControlBoard[1] = 0;
    } else if (second >= kControlBoardPanels || !(set2 & (1u << second))) {
      second = HighestPanel(set2);
    }
  }
  v.DisCBTabs = disabled;
  v.CBTabs2 = set2;
  v.CBTab = static_cast<uint32_t>(first) | (static_cast<uint32_t>(second) << 16);
}
