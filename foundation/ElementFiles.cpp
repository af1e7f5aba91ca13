/*
 * Indexes a file of chained, named elements once and reads their data later from the same stream.
 * TDataPlugin::Open checks the four signature bytes, then TDPElementList walks the chain header by
 * header and keeps names, kinds and offsets but no data. The elements share the plugin's stream
 * through a plain pointer, so they are usable only while the plugin lives and its stream is open.
 * A data read seeks first, so elements can be read in whatever order.
 */
#include "foundation/ElementFiles.h"

#include <unistd.h>

#include "foundation/Dialogs.h"
#include "foundation/Messages.h"
#include "foundation/Paths.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

void TDPElement::SeekData() { Plugin->Stream->Seek(DataStart, soBeginning); }

int64_t TDPElement::ReadData(void* buffer) {
  SeekData();
  return DataSize() > 0 ? Plugin->Stream->Read(buffer, DataSize()) : 0;
}

std::string TDPElement::ReadDataText() {
  std::string s(static_cast<size_t>(DataSize()), '\0');
  // A short read cuts the text to the bytes that really arrived, so no zero filler is left at its
  // end.
  s.resize(static_cast<size_t>(ReadData(s.data())));
  return s;
}

TDPElementList::TDPElementList(int64_t start, TDataPlugin* plugin, int64_t end) : Plugin(plugin) {
  TStream& s = *plugin->Stream;
  int64_t pos = start;
  while (pos < end) {
    uint8_t head[6];
    if (pos + 6 > end) throw EReadError("element header past the end of its chain");
    s.Seek(pos, soBeginning);
    s.ReadBuffer(head, 6);
    int64_t length = GetLE32(head);
    uint8_t n = head[5];
    // An element must hold at least its own kind byte, name length and name.
    if (length < 2 + n) throw EReadError("element shorter than its header");
    // The length counts what follows its own four bytes. For an element at 4 with length 12 and a
    // 3-byte name, the data runs from 13 up to 20: 7 bytes.
    int64_t next = pos + 4 + length;
    if (next > end) throw EReadError("element past the end of its chain");
    auto e = std::make_unique<TDPElement>();
    e->Plugin = plugin;
    e->Kind = head[4];
    e->Name.resize(n);
    s.ReadBuffer(e->Name.data(), n);
    e->DataStart = pos + 6 + n;
    e->DataEnd = next;
    items_.push_back(std::move(e));
    pos = next;
  }
}

TDPElement* TDPElementList::FindElement(const std::string& name) const {
  for (auto& e : items_)
    if (e->Name == name) return e.get();
  return nullptr;
}

std::string TDPElementList::ReadElementText(const std::string& name) const {
  TDPElement* e = FindElement(name);
  return e ? e->ReadDataText() : std::string();
}

TDataPlugin::TDataPlugin() = default;

TDataPlugin::~TDataPlugin() {
  Elements.reset();
  Stream.reset();
}

bool TDataPlugin::Open(const std::string& path, uint32_t signature) {
  FileName = path;
  try {
    Stream = std::make_unique<TFileStream>(path, fmOpenRead | fmShareDenyWrite);
  } catch (const Exception&) {
    ShowErrorFmtW(Msg(SCannotOpenFile), Utf8ToWide(path));
    return false;
  }
  try {
    uint8_t sig[4];
    Stream->ReadBuffer(sig, 4);
    if (GetLE32(sig) != signature) throw EReadError("wrong signature");
    Elements = std::make_unique<TDPElementList>(4, this, Stream->GetSize());
  } catch (const Exception&) {
    Elements.reset();
    ShowErrorFmtW(Msg(SInvalidDataPlugin), Utf8ToWide(path));
    return false;
  }
  return true;
}

std::string ResolveDataFilePath(const std::string& path) {
  size_t slash = path.rfind('/');
  // A bare name is not looked up in the current directory. If "/a/b.qsn" is missing, "b.qsn" in
  // the user data folder is used.
  if (slash != std::string::npos && access(path.c_str(), F_OK) == 0) return path;
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return WideToUtf8(GetDataFilePath(Utf8ToWide(name)));
}
