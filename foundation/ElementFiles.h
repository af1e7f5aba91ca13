// Container files of named elements: a 32-bit signature, then a chain of elements, each with an
// 8-bit name, a kind byte and data that may itself be a chain. TDataPlugin indexes the top-level
// chain of an open file; data is read on demand from the file. Sound schemes (".qsn") are such
// containers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Types.h"

class TFileStream;
class TDataPlugin;

class TDPElement : public TObject {
 public:
  std::string Name;
  uint8_t Kind = 0;
  int64_t DataStart = 0;
  int64_t DataEnd = 0;
  TDataPlugin* Plugin = nullptr;

  int64_t DataSize() const { return DataEnd - DataStart; }
  void SeekData();
  // Reads DataSize() bytes into buffer; returns the number read.
  int64_t ReadData(void* buffer);
  std::string ReadDataText();
};

class TDPElementList : public TObject {
 public:
  // Indexes the chain from start to end of the plugin's file. Raises an Exception when an
  // element's header or data passes the end of the range or a read fails.
  TDPElementList(int64_t start, TDataPlugin* plugin, int64_t end);

  int Count() const { return static_cast<int>(items_.size()); }
  TDPElement* Items(int index) const { return items_[static_cast<size_t>(index)].get(); }
  // The first element of that name (byte for byte), or nullptr.
  TDPElement* FindElement(const std::string& name) const;
  // The data of FindElement(name) as text, "" when there is none.
  std::string ReadElementText(const std::string& name) const;

  TDataPlugin* Plugin;

 private:
  std::vector<std::unique_ptr<TDPElement>> items_;
};

class TDataPlugin : public TObject {
 public:
  TDataPlugin();
  ~TDataPlugin() override;

  // Opens the file (writers denied) and indexes its top-level chain. False after an error
  // message naming the file when it cannot be opened or is not a valid container.
  bool Open(const std::string& path, uint32_t signature);

  std::string FileName;
  std::unique_ptr<TFileStream> Stream;
  std::unique_ptr<TDPElementList> Elements;
};

// The path to open for a stored container reference: the path itself when it has a folder part
// and the file exists, else its file name in the user data folder.
std::string ResolveDataFilePath(const std::string& path);
