// The settings store: ini-style text files read and written through typed operations. Every read
// takes a default; the typed writes skip values equal to their defaults, so that a file holds only
// what differs from the built-in settings.
//
// TSettingsStorage is the defaults-only store (reads give their defaults, writes do nothing);
// TIniFile reads a whole file at once, or builds a new file in memory and writes it (to a new file,
// synced, renamed over the old one) when it is saved or destroyed.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Containers.h"
#include "foundation/HexText.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Types.h"

class TSettingsStorage : public TObject {
 public:
  TSettingsStorage();
  ~TSettingsStorage() override;
  TSettingsStorage(const TSettingsStorage&) = delete;
  TSettingsStorage& operator=(const TSettingsStorage&) = delete;

  virtual void OpenSection(const std::string& name);
  virtual bool ReadBool(const std::string& key, bool def);
  virtual int32_t ReadIntegerInRange(const std::string& key, int32_t min, int32_t max, int32_t def);
  virtual std::string ReadString(const std::string& key, const std::string& def);
  virtual void WriteBool(const std::string& key, bool value);
  virtual void WriteInteger(const std::string& key, int32_t value);
  virtual void WriteString(const std::string& key, const std::string& value);

  void PushPrefix(const std::string& name);
  void PopPrefix();
  const std::string& Prefix() const { return prefix_; }

  int32_t ReadInteger(const std::string& key, int32_t def);
  int32_t ReadIntegerOrZero(const std::string& key);
  // Bytes of one integer; a byte outside its range takes its default. b1..b3 may be null, which
  // ends the list.
  void ReadBytes4(const std::string& key, uint8_t* b0, uint8_t* b1, uint8_t* b2, uint8_t* b3, uint32_t mins,
                  uint32_t maxes, uint32_t defaults);
  std::string ReadStringOrEmpty(const std::string& key);
  WideString ReadWideString(const std::string& key, const WideString& def);
  WideString ReadWideStringOrEmpty(const std::string& key);
  WideString ReadPath(const std::string& key);
  // A new block of (text length / 2) bytes; empty when the value is empty or absent.
  std::string ReadBinary(const std::string& key);
  void ReadBinaryFixed(const std::string& key, void* dest, const void* def, int32_t size);

  void WriteIntegerIfChanged(const std::string& key, int32_t value, int32_t def);
  void WriteIntegerIfNonZero(const std::string& key, int32_t value);
  void WriteBytes4(const std::string& key, const uint8_t* b0, const uint8_t* b1, const uint8_t* b2, const uint8_t* b3,
                   uint32_t def);
  void WriteWideString(const std::string& key, const WideString& value);
  void WriteStringIfChanged(const std::string& key, const std::string& value, const std::string& def);
  void WriteWideStringIfChanged(const std::string& key, const WideString& value, const WideString& def);
  void WriteStringIfNotEmpty(const std::string& key, const std::string& value);
  void WriteWideStringIfNotEmpty(const std::string& key, const WideString& value);
  void WritePath(const std::string& key, const WideString& path);
  void WriteBinary(const std::string& key, const void* data, int32_t size);
  void WriteBinary(const std::string& key, const std::string& data) {
    WriteBinary(key, data.data(), static_cast<int32_t>(data.size()));
  }

 protected:
  std::string prefix_;

 private:
  TList prefixStack_;
};

// One section of a file opened for reading: keys sorted (case-sensitive) with their values.
class TIniFileGroup : public TObject {
 public:
  std::vector<std::string> Keys;    // "key=value" lines until the group is complete, then keys
  std::vector<int32_t> KeyValue;    // the value index of each key
  std::vector<std::string> Values;  // in file order
  void Complete();
  const std::string* Find(const std::string& key) const;
};

class TIniFile : public TSettingsStorage {
 public:
  enum : uint8_t { imRead = 0, imWrite = 1 };
  // Reading parses the whole file (raising the platform's file error when it cannot be read);
  // writing touches no file until Save or destruction. A writing store without a path is kept
  // in memory only (FileBytes); its destruction writes nothing.
  TIniFile(const WideString& path, uint8_t mode);
  // A reading store over file bytes held in memory.
  static std::unique_ptr<TIniFile> FromBytes(std::string_view bytes);
  ~TIniFile() override;

  void OpenSection(const std::string& name) override;
  std::string ReadString(const std::string& key, const std::string& def) override;
  int32_t ReadIntegerInRange(const std::string& key, int32_t min, int32_t max, int32_t def) override;
  bool ReadBool(const std::string& key, bool def) override;
  void WriteBool(const std::string& key, bool value) override;
  void WriteInteger(const std::string& key, int32_t value) override;
  void WriteString(const std::string& key, const std::string& value) override;

  // Writing mode: the bytes of the file as they will be written.
  std::string FileBytes() const;
  // Writing mode: writes the file now (the destructor then writes nothing). Raises the platform's
  // file error when it cannot be written; the old file is then left as it was.
  void Save();
  // Parses file bytes into sections (reading mode; used by the constructor).
  void Parse(std::string_view bytes);

  const WideString& Path() const { return path_; }
  uint8_t Mode() const { return mode_; }
  bool HasSection(const std::string& name) const { return sections_.count(name) != 0; }

 private:
  WideString path_;
  uint8_t mode_;
  bool saved_ = false;
  TIniFileGroup* current_ = nullptr;
  TMemory* buffer_ = nullptr;
  std::map<std::string, std::unique_ptr<TIniFileGroup>> sections_;
};

// A persisted list of paths (recent documents, recent folders) in one section of the store.
class TFileList : public TStringList {
 public:
  enum : uint8_t { flkFiles = 0, flkFolders = 1 };
  explicit TFileList(uint8_t kind) : Kind(kind) {}
  uint8_t Kind;
  uint8_t Locked = 0;

  // Reads from SettingsStore.
  void Load(const std::string& section);
  void LoadFrom(TSettingsStorage& store, const std::string& section);
  void Save(const std::string& section, TSettingsStorage& store) const;
  void AddToTop(const WideString& path);
  bool Trim(int32_t max);
  void RemoveMissing();
};

// Multi-line values: CR LF <-> "||".
std::string EncodeLineBreaks(std::string_view s);
std::string DecodeLineBreaks(std::string_view s);
WideString EncodeLineBreaksW(WideStringView s);
WideString DecodeLineBreaksW(WideStringView s);
// Lines joined with CR LF.
WideString JoinLines(const std::vector<WideString>& lines);
// Binary values as hex text: BytesToHex and HexToBytes (foundation/HexText.h).

// The process-wide store (the reading TIniFile of the settings file, or the defaults-only store).
extern std::unique_ptr<TSettingsStorage> SettingsStore;
