// Document projects: a ".qdpr" text file listing documents to be opened together, one line a
// document ("*" before the active one's path, "!r" after one open read-only; paths in the data
// folder stored as "%" + the rest). Opening a project closes the open documents and opens the
// listed ones; the open project is written back when another one is opened and when the
// program closes, through safe saving, and only when its text changed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Types.h"

class TDoc;

class TDocProject {
 public:
  WideString Path;
  // Reads the whole file and remembers the path; false after "Cannot open file" or "Error
  // reading file".
  bool Read(const WideString& path, std::string& bytes);
};

// At most this many lines of a project are used.
constexpr int32_t kMaxProjectLines = 100;

// Whether the bytes can be a project: no byte below 10, no 11 or 12, none from 14 to 31.
bool IsDocProjectText(const std::string& bytes);
// The project's text for the open documents: UTF-8, with a byte-order mark only when a path
// needs more than 7 bits.
std::string MakeDocProjectText();
// The same for a list of documents, the active one marked "*" (those without a file, the clip
// bank's and copies whose file went are left out).
std::string MakeDocProjectTextFor(const std::vector<TDoc*>& docs, const TDoc* active);
// Writes the open documents' list to the path; an unchanged file is not rewritten. False when the
// user cancelled a failed create or write.
bool SaveDocProject(TDocProject& project, const WideString& path);
// The project file's folder followed by the listed file's name.
WideString ProjectRelocatedPath(const TDocProject& project, const WideString& listed);

// The open project (nil when none is open).
std::unique_ptr<TDocProject>& OpenDocProject();
// The project branch of TDocDispatcher::OpenPath: true when the project was opened.
bool OpenDocProjectFile(const WideString& path);
