// Seeds of the readers' fuzz targets: small valid inputs made by the program's own writers (the
// ZIP writer, the settings writer, the bitmap writer, the form text and menu converters) or
// written out here. fuzz_seeds puts them in files for the fuzzers; the smoke test takes them
// from here.
#pragma once

#include <zlib.h>

#include <string>
#include <string_view>
#include <vector>

#include "fuzz/CodHarness.h"
#include "fuzz/DocHarness.h"
#include "fuzz/HotKeyHarness.h"
#include "fuzz/HtmlHarness.h"
#include "fuzz/LexiconHarness.h"
#include "fuzz/LargeInputs.h"
#include "fuzz/Readers.h"
#include "fuzz/SfntHarness.h"
#include "platform/gfx/Bitmap.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/Resources.h"

// The readers that have seeds here, by the name of their fuzz target (fuzz_<kind>).
inline constexpr const char* kFuzzSeedKinds[] = {"zip",    "settings", "formtext", "menus", "elements",
                                                 "format", "bmp",      "cod",      "rtf",   "metafile",
                                                 "sfnt",   "doc",      "hotkeys",  "html",  "css",      "zlx"};

namespace fuzzseeds {

inline std::string Zip(const std::vector<std::pair<std::string, std::string>>& entries, bool store) {
  std::string path = FuzzScratch() + "seed.zip";
  TZipFile zip;
  FuzzCheck(zip.Open(Utf8ToWide(path)), "a seed archive can be made");
  zip.Store = store;
  for (const auto& [name, data] : entries)
    FuzzCheck(zip.AddData(data.data(), data.size(), Utf8ToWide(name)), "a seed archive takes its entries");
  FuzzCheck(zip.Close(), "a seed archive is written");
  return ReadFileToString(path);
}

inline std::vector<std::string> ZipSeeds() {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "line " + std::to_string(i) + " of a text that repeats\n";
  return {Zip({{"a.txt", "alpha\n"}, {"docs/b.txt", text}, {"empty.txt", ""}, {"caf\xC3\xA9.txt", "accented"}}, false),
          Zip({{"mimetype", "application/x-zex"}, {"content.xml", "<doc><p>one</p></doc>"}}, true),
          Zip({{"pics/deep/zeros.dat", std::string(3000, '\0')}}, false)};
}

// The settings as the program saves them: the defaults, and a set with a value in most kinds of
// key (paths, lists, binary blocks, multi-line texts).
inline std::vector<std::string> SettingsSeeds() {
  std::vector<std::string> seeds;
  ResetSettings();
  ConfigLinks() = TConfigLinks();
  seeds.push_back(FuzzSavedSettings());
  GeneralOptions.Histories = 7;
  GeneralOptions.UsrName = u"Fuzz \u00C4rger";
  GeneralOptions.FontSizes = {16, 20, 24, 96};
  GeneralOptions.BFR = u"first\r\nsecond";
  GeneralOptions.OptMsg[3] = 1;
  ViewOptions.DefZoom = -3;
  EditOptions.CaretCol = 0x123456;
  LoadSaveOptions.Paths = {DefaultFolderOfKind(0), Utf8ToWide(FuzzScratch() + "docs/")};
  PrintOptions.BookletSize = 16;
  EnvelopeOptions.RetAddr = u"Line 1\r\nLine 2";
  RecentLists[2]->Add(Utf8ToWide(FuzzScratch() + "doc.rtf"));
  // Remembered eBook fields as the dialog stores them, and an entry cut short, which is ignored.
  TEbookMetadata meta;
  meta.Fields[emTitle] = u"River Birds";
  meta.Fields[emAuthor] = u"Ann Writer";
  meta.Fields[emRights] = u"\u00A9 2024";
  meta.Fields[emDate] = u"2024-05";
  meta.Fields[emCustom] = u"<meta name=\"series\" content=\"Valleys\"/>";
  const std::string fields = EbookMetaToBytes(meta);
  EbookMeta.Items = {{Utf8ToWide(FuzzScratch() + "doc.rtf"), fields},
                     {Utf8ToWide(FuzzScratch() + "cut.rtf"), fields.substr(0, fields.size() - 3)}};
  ConfigLinks().FindHistory = {u"find me", u"and me"};
  ConfigLinks().HotKeyOverrides = std::string("\x01\x02\xFF", 3);
  ConfigLinks().HotKeyOverridesPresent = true;
  seeds.push_back(FuzzSavedSettings());
  ResetSettings();
  ConfigLinks() = TConfigLinks();
  // Forms the writer never makes: hex numbers, signs, comments, bad lines, a byte-order mark.
  seeds.push_back(
      "\xEF\xBB\xBF; comment\r\n[General]\r\nHistories=$1F\r\nRunCount=-3\r\nFontSizes=180000002000\r\nno equals\r\n"
      "[View]\r\nDefZoom=+5\r\n\r\n[LoadSave]\r\nPaths=||%Docs/\r\n[DocPaths]\r\n1=%\r\n2=/tmp/\r\n");
  return seeds;
}

inline std::string FormStream(std::string_view text) {
  std::string s(kFormSignature);
  FuzzCheck(ConvertFormText(text, s), "a seed form text converts");
  return s;
}

inline std::vector<std::string> FormTextSeeds() {
  const std::string translation = R"(object HostForm: THostForm
  Caption = 'Gastgeber'
  ClientWidth = 400
  object Box: TPanel
    Width = 250
    Height = 120
    object GoBtn: TButton
      Caption = '&Gut'
      Hint = 'Hinweis'#13#10'zweite Zeile'
      Font.Size = 10
      Left = 12
    end
    object Lbl: TLabel
      Caption = 'Sch'#195#182'n' + ' und ' +
        'gut'
      Font.Height = -14
    end
  end
  object Chk: TCheckBox
    Caption = 'Pr'#252'fen'
    Top = 130
  end
  object NameEdt: TEdit
    Text = ''
    Width = 80
  end
  object Lst: TListBox
    Items.Strings = ('eins' 'zwei')
    Font.Style = [fsBold]
    Visible = False
  end
  object Intruder: TButton
    Caption = 'New'
  end
end
)";
  return {translation, std::string(kFuzzHostForm), FormStream(translation),
          "object HostForm: THostForm\n  Caption = '" + std::string(300, 'x') + "'\nend\n"};
}

// Each named menu (an item whose id brings in a built-in menu) has a seed of its own.
inline std::vector<std::string> MenuSeeds() {
  std::vector<std::string> seeds = {
      "; a pack's menu\n&File~0\n &New~100\n &Open...~101\n -~0\n E&xit~102\n&Edit~0\n Pa&ste Options~3370\n"
      "  replaced~5\n",
      "&Table~0\n Cell &Alignment~16119\n", "A~1\n B~2\n   C~3\nD ; no id\n\nE ~ 12 \n",
      "100~Open\n101 ~ Save ; comment\n4294967295~Last\n"};
  std::string stream;
  FuzzCheck(MenuTextToStream(seeds[0], stream), "a seed menu text translates");
  seeds.push_back(stream);
  for (const char* name : {"SYMBOL", "VRULER"}) seeds.emplace_back(FindResource("_MENU", name).Text());
  return seeds;
}

// An element of a container: 32-bit length, kind, 8-bit name length, name, data.
inline std::string Element(const std::string& name, const std::string& data, uint8_t kind = 0) {
  std::string e(4, '\0');
  PutLE32(reinterpret_cast<uint8_t*>(e.data()), static_cast<uint32_t>(2 + name.size() + data.size()));
  e += static_cast<char>(kind);
  e += static_cast<char>(name.size());
  return e + name + data;
}

inline std::string Deflated(const std::string& data) {
  uLongf size = compressBound(data.size());
  std::string out(size, '\0');
  FuzzCheck(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                      data.size(), 9) == Z_OK,
            "a seed sample deflates");
  out.resize(size);
  return out;
}

// A short WAVE file: 8-bit mono at 8000 samples a second.
inline std::string Wave(size_t samples) {
  std::string w = "RIFF____WAVEfmt " + std::string("\x10\0\0\0\x01\0\x01\0\x40\x1F\0\0\x40\x1F\0\0\x01\0\x08\0", 20) +
                  "data____" + std::string(samples, '\x80');
  PutLE32(reinterpret_cast<uint8_t*>(w.data()) + 4, static_cast<uint32_t>(w.size() - 8));
  PutLE32(reinterpret_cast<uint8_t*>(w.data()) + 40, static_cast<uint32_t>(samples));
  return w;
}

inline std::vector<std::string> ElementSeeds() {
  std::string sig(4, '\0');
  PutLE32(reinterpret_cast<uint8_t*>(sig.data()), kSoundSchemeSignature);
  auto sound = [](const std::string& event, size_t samples) {
    return Element("SOUND", Element("EVENT", event) + Element("WAVE", Deflated(Wave(samples))), 1);
  };
  return {sig + sound("MENU_CLICK", 64) + sound("TW_1_KEY_01", 16) + sound("TW_1_KEY_02", 16) + Element("OTHER", "x"),
          sig + sound("DOC_OPEN", 200) + Element("SOUND", Element("EVENT", "NO_WAVE")) + Element("", ""), sig};
}

inline std::vector<std::string> FormatSeeds() {
  return {"%s",         "%d items",       "%1:s %0:d", "%-8.3f|",    "%*d", "%.*s",  "%.0n",
          "%x %u %p",   "%e %g %m",       "100%%",     "%5.2s|%-4d", "%",   "%z %q", "\xC3\xA4 %s \xE2\x82\xAC",
          "%2:s%2:s%s", "%.2d %.10x %8n", "%0:-*.*f"};
}

// Bitmaps of every pixel format, saved by the bitmap writer.
inline std::vector<std::string> BmpSeeds() {
  std::vector<std::string> seeds;
  for (TPixelFormat f : {pf1bit, pf4bit, pf8bit, pf24bit, pf32bit}) {
    TBitmap bmp(5, 3, f);
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 5; ++x) bmp.SetPixel(x, y, RGBColor(uint8_t(40 * x), uint8_t(80 * y), 200));
    TMemoryStream out;
    bmp.SaveToStream(out);
    seeds.emplace_back(reinterpret_cast<const char*>(out.Memory()), static_cast<size_t>(out.GetSize()));
  }
  return seeds;
}

inline std::vector<std::string> MetafileSeeds() {
  std::vector<std::string> seeds;
  for (const auto& b : MetafileHeaderSeeds()) seeds.emplace_back(b.begin(), b.end());
  return seeds;
}

}  // namespace fuzzseeds

inline std::vector<std::string> FuzzSeeds(std::string_view kind) {
  FuzzScratch();
  if (kind == "zip") return fuzzseeds::ZipSeeds();
  if (kind == "settings") return fuzzseeds::SettingsSeeds();
  if (kind == "formtext") return fuzzseeds::FormTextSeeds();
  if (kind == "menus") return fuzzseeds::MenuSeeds();
  if (kind == "elements") return fuzzseeds::ElementSeeds();
  if (kind == "format") return fuzzseeds::FormatSeeds();
  if (kind == "bmp") return fuzzseeds::BmpSeeds();
  if (kind == "cod") return CodSeeds();
  if (kind == "rtf") return LargeRtfSeeds();
  if (kind == "metafile") return fuzzseeds::MetafileSeeds();
  if (kind == "sfnt") return SfntSeeds();
  if (kind == "doc") return Word6Seeds();
  if (kind == "hotkeys") return HotKeySeeds();
  if (kind == "html") return HtmlSeeds();
  if (kind == "css") return CssSeeds();
  if (kind == "zlx") return LexiconSeeds();
  return {};
}
