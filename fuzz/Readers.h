// One entry per reader of outside data (archives, the settings file, language-pack form texts and
// menus, element files, message texts), shared by the fuzz targets and the smoke test. Each reads
// the bytes the way the program does and then uses what it read; damaged data may only end in the
// program's own exceptions or refusals, and the promises each reader makes are checked.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "controls/ToolbarLayouts.h"
#include "foundation/Zip.h"
#include "foundation/CommandLine.h"
#include "foundation/ConfigMan.h"
#include "foundation/ElementFiles.h"
#include "foundation/MenuResources.h"
#include "foundation/ResourceFormats.h"
#include "foundation/Settings.h"
#include "foundation/Sounds.h"
#include "formats/Epub.h"
#include "fuzz/FuzzSupport.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Streams.h"
#include "platform/ui/FormText.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"

// ---------------------------------------------------------------------------------------------
// ZIP archives: list every entry, read each one, extract the small ones. A listed name must stay
// inside the folder the archive is unpacked to, and what an entry gives must match its record.

// folder ends with "/"; a name of "." stays inside too (it names the folder itself).
inline bool StaysInside(const std::string& folder, const std::string& name) {
  if (name.find('\0') != std::string::npos) return false;
  std::string normal = std::filesystem::path(folder + name).lexically_normal().string();
  return normal.compare(0, folder.size(), folder) == 0;
}

inline void FuzzZip(const uint8_t* data, size_t size) {
  TFuzzFile& file = TFuzzFile::Get();
  file.Put(data, size);
  const std::string target = FuzzScratch() + "unzip/";
  {
    TUnpackedZip zip(file.Fd(), Utf8ToWide(target));
    int extracted = 0;
    for (int i = 0; i < zip.Count(); ++i) {
      std::string key = WideToUtf8(zip[i]);
      FuzzCheck(key.compare(0, target.size(), target) == 0, "every key starts with the prefix");
      FuzzCheck(StaysInside(target, key.substr(target.size())), "no listed name leaves the target folder");
      const TZipEntry* entry = zip.FindEntry(zip[i]);
      FuzzCheck(entry != nullptr, "every listed key is found");
      std::string bytes;
      if (!zip.ReadEntry(zip[i], bytes)) continue;
      FuzzCheck(bytes.size() == entry->Size, "a read entry has its recorded size");
      FuzzCheck(CRC32(0, bytes.data(), bytes.size()) == entry->Crc, "a read entry has its recorded CRC");
      if (bytes.size() > 65536 || extracted >= 8) continue;
      ++extracted;
      if (zip.ExtractFile(zip[i], WideString())) {
        try {
          FuzzCheck(ReadFileToString(key) == bytes, "an extracted file holds what the entry read");
        } catch (const Exception&) {
          FuzzCheck(false, "an extracted file can be read back");
        }
      }
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(target, ec);
}

// ---------------------------------------------------------------------------------------------
// The settings file: load it as the settings at start-up, save, load what was saved, save again;
// the two saved files must be the same bytes.

// The bytes of the settings file that the program would save now.
inline std::string FuzzSavedSettings() {
  TIniFile out(Utf8ToWide(FuzzScratch() + "settings.ini"), TIniFile::imWrite);
  ConfigMan()->SaveTo(out, DynamicOptions);
  std::string saved = out.FileBytes();
  out.Save();
  return saved;
}

inline std::string FuzzSettingsRound(std::string_view bytes) {
  TFuzzFile& file = TFuzzFile::Get();
  file.Put(bytes);
  ResetSettings();
  TConfigLinks& links = ConfigLinks();
  links = TConfigLinks();
  FreeToolbarManager();
  CreateToolbarManager();  // the toolbar layouts load and save themselves
  ResetCommandLine();
  SetSwitch(swSettingsFile, Utf8ToWide(file.Path()));
  OpenSettings();
  ConfigMan()->Load();
  // The remembered eBook fields are parsed as the eBook dialog parses them; what parses comes
  // back from its own bytes.
  for (const auto& entry : EbookMeta.Items) {
    TEbookMetadata meta;
    if (EbookMetaFromBytes(entry.second, meta)) {
      TEbookMetadata again;
      FuzzCheck(EbookMetaFromBytes(EbookMetaToBytes(meta), again), "stored eBook fields read back");
      for (int i = 0; i < emFieldCount; ++i) FuzzCheck(again.Fields[i] == meta.Fields[i], "eBook fields round trip");
      IsValidEbookDate(meta.Fields[emDate]);
    }
  }
  // The run counter goes up with every save; everything else must come back as read.
  GeneralOptions.RunCount = 0;
  return FuzzSavedSettings();
}

inline void FuzzSettings(const uint8_t* data, size_t size) {
  FuzzScratch();
  std::string first = FuzzSettingsRound(std::string_view(reinterpret_cast<const char*>(data), size));
  std::string second = FuzzSettingsRound(first);
  if (first != second) fprintf(stderr, "first save:\n%s\nsecond save:\n%s\n", first.c_str(), second.c_str());
  FuzzCheck(first == second, "a saved settings file loads and saves as the same bytes");
}

// ---------------------------------------------------------------------------------------------
// Form texts of language packs: converted to a component stream and read in limited mode over a
// form that its built-in description made, as the form loader does; a stream ("TPF0" first) is
// read as it is. The form is then measured, and painted now and then when its size is sane.

// The built-in description of the host form: one control of each kind, nested.
inline constexpr std::string_view kFuzzHostForm = R"(object HostForm: THostForm
  Caption = 'Host'
  ClientWidth = 320
  ClientHeight = 240
  Position = poScreenCenter
  object Box: TPanel
    Width = 300
    Height = 90
    BevelOuter = bvNone
    object GoBtn: TButton
      Top = 30
      Caption = '&Go'
      Default = True
      ModalResult = 1
      OnClick = GoBtnClick
    end
    object Lbl: TLabel
      Caption = 'Label'
    end
  end
  object Chk: TCheckBox
    Caption = 'Check'
    Checked = True
  end
  object NameEdt: TEdit
    Text = 'abc'
    MaxLength = 20
  end
  object Lst: TListBox
    Items.Strings = ('one' 'two')
    ItemIndex = 1
  end
  object Img: TImage
  end
end
)";

class TFuzzHostForm : public TForm {
 public:
  TFuzzHostForm() : TForm(nullptr) {
    RegisterMethod("GoBtnClick", [](TObject*) {});
  }
};

inline void FuzzFormText(const uint8_t* data, size_t size) {
  static THeadlessDriver driver;
  static const std::string host = [] {
    std::string s(kFormSignature);
    FuzzCheck(ConvertFormText(kFuzzHostForm, s), "the host form converts");
    return s;
  }();
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string stream;
  if (input.substr(0, kFormSignature.size()) == kFormSignature) {
    stream = input;
  } else {
    std::string text(input);
    text += "\xFF\xFF";  // the end mark the form loader puts after a pack's text
    stream = kFormSignature;
    if (!ConvertFormText(text, stream)) {
      FuzzCheck(stream == kFormSignature, "a failed conversion leaves the output as it was");
      return;
    }
  }
  TFuzzHostForm form;
  std::vector<TComponent*> loaded = ReadComponentStream(host, &form, false);
  try {
    ReadComponentStream(stream, &form, true);
  } catch (const EReadError&) {
    // A damaged translation leaves the built-in texts in place.
  }
  for (TComponent* c : loaded) c->Loaded();
  // Where each control's far corner lies on the form (the sanitizers watch the arithmetic).
  for (size_t i = 0; i < form.ComponentCount(); ++i)
    if (auto* w = dynamic_cast<TWindow*>(form.Components(i))) w->ClientToTopLevel({w->Width(), w->Height()});
  // Painting costs twenty times the reading: one input in sixteen (by its length) is painted.
  if (size % 16 == 0 && form.Width() > 0 && form.Height() > 0 && form.Width() <= 2048 && form.Height() <= 2048)
    form.Buffer();
}

// ---------------------------------------------------------------------------------------------
// Menus of language packs: the text translated into a menu stream and built, and the bytes built
// as a stream themselves; also the pack's id-string tables, which share the line form.

inline void FuzzBuildMenu(std::string_view stream) {
  TMenuItem root;
  try {
    BuildMenuFromStream(&root, stream);
  } catch (const EAbort&) {
    // A damaged stream is a silent abort; the items built so far stay.
  }
  FindMenuItemByCommand(&root, kPasteOptionsCommand);
  FindMenuItemByCommand(&root, kCellAlignmentCommand);
  std::vector<TMenuItem*> todo{&root};
  while (!todo.empty()) {
    TMenuItem* item = todo.back();
    todo.pop_back();
    for (int i = 0; i < item->Count(); ++i) {
      FuzzCheck(item->Items(i)->Parent() == item, "every item knows its parent");
      todo.push_back(item->Items(i));
    }
  }
}

inline void FuzzMenus(const uint8_t* data, size_t size) {
  FuzzScratch();
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string stream;
  if (MenuTextToStream(input, stream)) FuzzBuildMenu(stream);
  FuzzBuildMenu(input);
  TPackIdTable table = ParsePackIdTable(input);
  FuzzCheck(table.Ids.size() == table.Texts.size(), "an id table has a text per id");
}

// ---------------------------------------------------------------------------------------------
// Element files: index the chain of an open container and every chain inside it, read each
// element's data; then load it as a sound scheme and inflate every sample.

inline void FuzzElementChain(TDPElementList& list, int depth) {
  for (int i = 0; i < list.Count(); ++i) {
    TDPElement* e = list.Items(i);
    FuzzCheck(e->DataStart <= e->DataEnd, "an element's data does not end before it starts");
    FuzzCheck(static_cast<int64_t>(e->ReadDataText().size()) == e->DataSize(), "an element's data reads whole");
    if (depth >= 3) continue;
    try {
      TDPElementList inner(e->DataStart, list.Plugin, e->DataEnd);
      FuzzElementChain(inner, depth + 1);
    } catch (const Exception&) {
      // Data that is no chain: most elements hold plain bytes.
    }
  }
}

inline void FuzzElementFiles(const uint8_t* data, size_t size) {
  FuzzScratch();
  TFuzzFile& file = TFuzzFile::Get();
  file.Put(data, size);
  {
    TDataPlugin plugin;
    if (plugin.Open(file.Path(), kSoundSchemeSignature)) {
      FuzzCheck(plugin.Elements != nullptr, "an open container has its elements");
      FuzzElementChain(*plugin.Elements, 0);
    }
  }
  TSoundScheme scheme(file.Path());
  for (auto& sample : scheme.Samples) {
    const uint8_t* wave = sample->GetData();
    FuzzCheck(wave == nullptr || static_cast<size_t>(sample->Size) == sample->Data.size(),
              "an inflated sample has its size");
    FuzzCheck(sample->Data.size() <= SoundMaxSampleSize, "a sample inflates no further than the bound");
  }
}

// ---------------------------------------------------------------------------------------------
// Message texts: the input is a format string and gets arguments of every kind. A bounded result
// is the start of the unbounded one, and neither passes its bound.

inline void FuzzFormat(const uint8_t* data, size_t size) {
  std::string fmt(reinterpret_cast<const char*>(data), size);
  static const std::string text = "text \xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80";
  static const WideString wide = u"wide \u00E4\u20AC";
  const TFormatArg args[] = {
      TFormatArg(42),    TFormatArg(-7),   TFormatArg(text),
      TFormatArg(3.25),  TFormatArg(wide), TFormatArg(static_cast<long long>(INT64_MIN)),
      TFormatArg(1e308), TFormatArg(""),   TFormatArg(static_cast<unsigned long long>(UINT64_MAX)),
      TFormatArg(-0.0)};
  for (size_t count : {size_t(0), size_t(2), std::size(args)}) {
    TFormatArgs list(args, count);
    std::string full = Format(fmt, list);
    FuzzCheck(full.size() <= (size_t(1) << 20), "a result stays within the safety bound");
    for (size_t cap : {size_t(1), size_t(2), size_t(5), size_t(64)}) {
      char buf[64];
      size_t n = FormatBuf(buf, cap, fmt, list);
      FuzzCheck(n < cap && buf[n] == '\0', "a bounded result fits its buffer");
      FuzzCheck(full.compare(0, n, buf, n) == 0, "a bounded result starts the full one");
    }
  }
  FormatW(Utf8ToWide(fmt), TFormatArgs(args, std::size(args)));
}
