#include "foundation/LangPacks.h"

#include <cstring>
#include <memory>
#include <vector>

#include "foundation/Zip.h"
#include "foundation/CommandLine.h"
#include "foundation/ConfigLinks.h"
#include "foundation/ConfigMan.h"
#include "foundation/Containers.h"
#include "foundation/Download.h"
#include "foundation/Messages.h"
#include "foundation/Paths.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Directory.h"
#include "platform/sys/Files.h"

const TInterfaceLanguage InterfaceLanguages[8] = {
    {"de", "Deutsch"},
    {"", "English"},
    {"es", "Español"},
    {"fr", "Français"},
    {"ja", "日本語 (Japanese)"},
    {"pl", "Polski"},
    {"zh", "简体中文 (Simplified Chinese)"},
    {"zht", "繁體中文 (Traditional Chinese)"},
};

std::string LangRequestedCode;
std::string LangCode;
int LangPackVersion = 0;
bool LangIsFrench = false;
bool LangTestMode = false;

namespace {

constexpr uint32_t kRefreshPackFlag = 1u << 17;

int g_packFd = -1;
std::unique_ptr<TUnpackedZip> g_pack;
WideString g_tempFolder;
std::unique_ptr<TMemory> g_texts;
std::vector<const char*> g_english;

struct TTag {
  const char* Name;
  char Byte;
};
const TTag kTags[] = {
    {"a", 0x01},
    {"acmdstart", 0x02},
    {"acmdend", 0x03},
    {"afnprt", 0x04},
    {"adblclk", 0x05},
    {"collapse", 0x06},
    {"expand", 0x07},
    {"unchecked", 0x08},
    {"checked", 0x09},
    {"tab", 0x09},
    {"collapseexpandstub", 0x0B},
    {"b", 0x0C},
    {"br", 0x0D},
    {"textcolor", 0x0E},
    {"graytext", 0x0F},
    {"backcolor", 0x10},
    {"hr", 0x11},
    {"img", 0x12},
    {"colorbox", 0x13},
    {"indent", 0x14},
    {"bigindent", 0x15},
    {"center", 0x16},
    {"ralign", 0x17},
    {"acmdprm", ':'},
    {";", ';'},
    {"[", '['},
};

std::string PackFilePath(const std::string& code) {
  return WideToUtf8(GetDataFilePath(Utf8ToWide("Lang/" + code + ".zip")));
}

}  // namespace

std::string LangPackTestFolder() { return WideToUtf8(GetDataFilePath(u"Lang/Test/")); }

namespace {
std::string TestFolder() { return LangPackTestFolder(); }

// A pack file name as the loaders pass it: folders separated by "/", nothing that leaves the
// pack's folder.
bool NormalizePackName(const WideString& name, WideString& out) {
  out = name;
  for (auto& c : out)
    if (c == u'\\') c = u'/';
  return IsSafeEntryName(out);
}

bool IsLineEnd(uint8_t c) { return c == 13 || c == 10; }

}  // namespace

bool IsInterfaceLanguage(std::string_view code) {
  for (const auto& l : InterfaceLanguages)
    if (code == l.Code) return true;
  return false;
}

void RestoreEnglishMessages() {
  if (g_english.empty()) return;
  for (int i = 0; i < kMessageCount; i++) MessageTable[i] = g_english[static_cast<size_t>(i)];
}

int ApplyPackMessages(std::string_view input) {
  if (g_english.empty()) g_english.assign(MessageTable, MessageTable + kMessageCount);
  std::string text(input);
  size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  text.push_back('\xFF');  // the end mark
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text.data()) + start;
  const uint8_t* end = reinterpret_cast<const uint8_t*>(text.data()) + text.size() - 1;
  auto skipLine = [&] {
    while (p < end && !IsLineEnd(*p)) p++;
  };
  auto skipLineEnd = [&] {  // CR LF and LF CR count as one line end
    if (p < end && IsLineEnd(*p)) {
      uint8_t first = *p++;
      if (p < end && IsLineEnd(*p) && *p != first) p++;
    }
  };

  auto texts = std::make_unique<TMemory>();
  texts->SetSize(128 * 1024);
  texts->SetSize(2);  // offset 0 is never a text
  std::vector<int32_t> offsets(static_cast<size_t>(kMessageCount), 0);

  for (;;) {
    while (p < end && (*p < 33 || *p == ';')) {
      if (*p == ';')
        skipLine();
      else
        p++;
    }
    if (p >= end || *p < '0' || *p > '9') break;
    int64_t id = 0;
    while (p < end && *p >= '0' && *p <= '9') {
      if (id < 1000000) id = id * 10 + (*p - '0');
      p++;
    }
    while (p < end && (*p == ' ' || *p == '\t')) p++;
    if (p < end && *p == ';') skipLine();
    if (p < end && IsLineEnd(*p)) {
      // The text begins on the next line that is neither empty nor a comment.
      while (p < end && (IsLineEnd(*p) || *p == ';')) {
        if (*p == ';')
          skipLine();
        else
          p++;
      }
    }
    std::string message;
    for (;;) {
      while (p < end && !IsLineEnd(*p)) {
        if (*p == '[') {
          const uint8_t* q = p + 1;
          while (q < end && q - p <= 19 && (isalpha(*q) || *q == '[' || *q == ';')) q++;
          size_t n = static_cast<size_t>(q - p - 1);
          const TTag* tag = nullptr;
          if (n >= 1 && n <= 18 && q < end && *q == ']')
            for (const auto& t : kTags)
              if (strlen(t.Name) == n && memcmp(t.Name, p + 1, n) == 0) tag = &t;
          if (tag) {
            message += tag->Byte;
            p = q + 1;
            continue;
          }
        }
        message += static_cast<char>(*p++);
      }
      skipLineEnd();
      // The text goes on in the next line unless that line is empty, a comment or the end.
      if (p >= end || IsLineEnd(*p) || *p == ';') break;
    }
    int index = id <= 0xFFFF ? FindMessageIndex(static_cast<int>(id)) : -1;
    if (index < 0) continue;  // read and dropped
    if (texts->Size & 1) texts->AppendByte(0);
    offsets[static_cast<size_t>(index)] = texts->Size;
    texts->AppendString(message);
    texts->AppendByte(0);
  }

  // Every message points into the one buffer, which lives until the next pack or the exit.
  RestoreEnglishMessages();
  int count = 0;
  for (int i = 0; i < kMessageCount; i++)
    if (offsets[static_cast<size_t>(i)] > 0) {
      MessageTable[i] = reinterpret_cast<const char*>(texts->Data + offsets[static_cast<size_t>(i)]);
      count++;
    }
  g_texts = std::move(texts);
  return count;
}

bool ExtractPackFile(const std::string& name, std::string& path) {
  WideString wide;
  bool found = ExtractPackFile(Utf8ToWide(name), wide);
  path = WideToUtf8(wide);
  return found;
}

bool ExtractPackFile(const WideString& name, WideString& path) {
  path.clear();
  WideString n;
  if (!NormalizePackName(name, n)) return false;
  if (LangTestMode) {
    path = Utf8ToWide(TestFolder()) + n;
    return SysFileExists(WideToUtf8(path));
  }
  if (!g_pack) return false;
  WideString key = g_tempFolder + n;
  if (!g_pack->ExtractFile(key, WideString())) return false;
  path = key;
  return SysFileExists(WideToUtf8(path));
}

void LoadPackButtons(const std::function<bool(int command)>& hasImage,
                     const std::function<void(int command, const WideString& path)>& apply) {
  if (!g_pack) return;
  WideString prefix = g_tempFolder + u"Buttons/";
  std::vector<int> commands;
  std::vector<WideString> keys;
  int i;
  g_pack->Find(prefix, i);
  for (; i < g_pack->Count(); i++) {
    const WideString& key = (*g_pack)[i];
    if (key.size() < prefix.size() || CompareTextW(WideStringView(key).substr(0, prefix.size()), prefix) != 0) break;
    WideString rest = key.substr(prefix.size());
    size_t dot = rest.rfind(u'.');
    int command;
    if (!TryStrToInt(WideToUtf8(rest.substr(0, dot)), command)) continue;
    if (!hasImage(command)) continue;
    commands.push_back(command);
    keys.push_back(key);
  }
  // All pictures with one sync. When one of them is damaged none is in place, and each is then
  // tried alone, so that a damaged picture costs only itself.
  bool together = g_pack->ExtractFiles(keys);
  for (size_t k = 0; k < keys.size(); k++)
    if (together || g_pack->ExtractFile(keys[k], WideString())) apply(commands[k], keys[k]);
}

void ClosePack() {
  g_pack.reset();
  if (g_packFd >= 0) SysCloseFile(g_packFd);
  g_packFd = -1;
  if (!g_tempFolder.empty()) {
    SysRemoveTree(WideToUtf8(g_tempFolder));
    g_tempFolder.clear();
  }
}

void LoadLanguagePack(std::string& uiLang, uint32_t& flagsDOff, std::string* uilpSwitch) {
  ClosePack();
  RestoreEnglishMessages();
  LangPackVersion = 0;
  LangTestMode = false;
  std::string code = uiLang;
  bool haveSwitch = uilpSwitch && !uilpSwitch->empty();
  if (haveSwitch) code = *uilpSwitch;
  LangRequestedCode = code;
  // The code names a file and an address: only the built-in languages pass.
  if (code == "en" || !IsInterfaceLanguage(code)) code.clear();

  if (haveSwitch || (flagsDOff & kRefreshPackFlag)) {
    if (!code.empty()) {
      std::string pack = PackFilePath(code);
      if (flagsDOff & kRefreshPackFlag) SysRemoveFile(pack);
      if (!SysFileExists(pack) &&
          !DownloadFile("", MakerWebHost, "lang/" + code + ".zip", Utf8ToWide(pack), nullptr, 2))
        code.clear();
    }
    if (uilpSwitch) uilpSwitch->clear();
    flagsDOff &= ~kRefreshPackFlag;
  }

  if (SysDirExists(TestFolder())) {
    LangTestMode = true;
    code.clear();
  } else if (!code.empty() && SysFileExists(PackFilePath(code))) {
    // Without a pack file the code stays (English texts for now), so that a pack that is only
    // missing for this run does not lose the user's language choice.
    std::string pack = PackFilePath(code);
    g_packFd = SysOpenForReading(pack);
    if (g_packFd >= 0) {
      try {
        g_tempFolder = CreateTempSubfolder();
      } catch (const Exception&) {
        g_tempFolder.clear();  // nowhere to unpack: English
      }
    }
    if (g_packFd >= 0 && !g_tempFolder.empty()) g_pack = std::make_unique<TUnpackedZip>(g_packFd, g_tempFolder);
    if (!g_pack || g_pack->Count() == 0) {
      ClosePack();  // unreadable or damaged: English
      code.clear();
    }
  }

  if (g_pack) {
    // The two files read now come out with one sync; one that fails is tried alone below.
    std::vector<WideString> keys;
    for (const char16_t* name : {u"Version.txt", u"General.txt"})
      if (g_pack->FindEntry(g_tempFolder + name)) keys.push_back(g_tempFolder + name);
    g_pack->ExtractFiles(keys);
  }
  WideString path;
  if (ExtractPackFile(u"Version.txt", path)) {
    try {
      LangPackVersion = StrToIntDef(Trim(ReadFileToString(WideToUtf8(path))), 0);
    } catch (const Exception&) {
      LangPackVersion = 0;
    }
  }
  LangIsFrench = code == "fr";
  LangCode = code;
  uiLang = code;
  if (ExtractPackFile(u"General.txt", path)) {
    try {
      std::string text = ReadFileToString(WideToUtf8(path));
      if (!text.empty()) ApplyPackMessages(text);
    } catch (const Exception&) {
    }
  }
}

void LinkLanguagePacks() {
  ConfigLinks().LoadLanguagePack = [](const std::string& uiLang) {
    const bool hasSwitch = HasSwitch(swInterfaceLanguage);
    std::string uilp = WideToUtf8(GetSwitchValue(swInterfaceLanguage, {}));
    std::string code = uiLang;
    LoadLanguagePack(code, GeneralOptions.FlagsDOff, hasSwitch ? &uilp : nullptr);
    GeneralOptions.UI_Lang = code;
    // The switch asks for one fetch; it is not seen again in this run.
    ClearSwitch(swInterfaceLanguage);
  };
}
