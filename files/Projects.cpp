/*
 * Loads, writes and switches the list of documents that open together. OpenDocProjectFile drives
 * it: the project's bytes are read and checked, the open documents are asked whether they may
 * close, the old project is saved, and then the documents are closed and the listed ones opened
 * through the dispatcher. ParseProject undoes what MakeDocProjectTextFor writes, so a change to
 * the line marks has to be made in both. The open project sits in one static pointer, and the
 * dispatcher's flags carry the opening mode while the listed documents load.
 */
#include "files/Projects.h"

#include <sys/stat.h>

#include <vector>

#include "document/Document.h"
#include "document/StandIns.h"
#include "files/Dispatcher.h"
#include "files/PlainText.h"
#include "files/RetryWrites.h"
#include "files/StandIns.h"
#include "foundation/Dialogs.h"
#include "foundation/MessageDialogs.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "foundation/Paths.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

namespace {

// Doubles as the guard against nesting: OpenDocProjectFile sets it while the listed documents open
// and refuses to start while it is set.
constexpr uint16_t kOpeningProject = kDocOpenNoRecentAll;  // bit 10: no recent-list entries either
const char kUtf8Mark[] = "\xEF\xBB\xBF";

// The text of a project's bytes: UTF-8 after a byte-order mark, else 8-bit text in the default
// encoding's code page.
WideString DecodeProject(const std::string& bytes) {
  // The compare clips its range to the string, so fewer than three bytes simply differ from the
  // mark and are decoded as 8-bit text.
  if (bytes.compare(0, 3, kUtf8Mark) == 0) return Utf8ToWide(bytes.substr(3));
  const int32_t enc = DefaultTextEncoding();
  // Encodings 4 to 11 give code pages 1250 to 1257 (4 + 1246 = 1250); other values fall back to
  // 1252.
  return CodePageToWide(bytes, enc >= 4 && enc <= 11 ? enc + 1246 : 1252);
}

// One line of a project with its marks taken off.
struct TProjectLine {
  WideString Path;
  bool Active = false, ReadOnly = false;
};

// Marks come off from the end first: "*notes.rtf!r" loses "!r", then "*", and the bare name gets
// the project's folder in front. A blank line stays in the result with an empty Path and counts
// towards kMaxProjectLines, so the caller has to skip it.
std::vector<TProjectLine> ParseProject(const TDocProject& project, const WideString& text) {
  std::vector<TProjectLine> lines;
  size_t at = 0;
  while (at <= text.size() && static_cast<int32_t>(lines.size()) < kMaxProjectLines) {
    size_t end = text.find(u'\n', at);
    if (end == WideString::npos) end = text.size();
    WideString line = text.substr(at, end - at);
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    at = end + 1;
    TProjectLine l;
    if (line.size() >= 2 && line.compare(line.size() - 2, 2, u"!r") == 0) {
      l.ReadOnly = true;
      line.resize(line.size() - 2);
    }
    if (!line.empty() && line[0] == u'*') {
      l.Active = true;
      line.erase(0, 1);
    }
    if (!line.empty()) {
      line = DecodeFolderPath(line);
      if (line.find(u'/') == WideString::npos) line = FolderOfPath(project.Path) + line;
    }
    l.Path = line;
    lines.push_back(l);
    if (end == text.size()) break;
  }
  return lines;
}

bool Exists(const WideString& path) {
  struct stat st;
  return !path.empty() && ::stat(WideToUtf8(path).c_str(), &st) == 0;
}

}  // namespace

bool TDocProject::Read(const WideString& path, std::string& bytes) {
  std::unique_ptr<TFileStream> file;
  try {
    file = std::make_unique<TFileStream>(WideToUtf8(path), fmOpenRead | fmShareDenyWrite);
  } catch (const EInOutError&) {
    ShowErrorFmtW(Msg(SCannotOpenFile), path);
    return false;
  }
  try {
    const int64_t size = file->GetSize();
    bytes.assign(static_cast<size_t>(std::max<int64_t>(size, 0)), '\0');
    // A short read throws so that it ends in the same message as a failed one; a file of size 0
    // skips the read and succeeds with no bytes.
    if (size > 0 && file->Read(bytes.data(), size) != size) throw EReadError("short read", EIO);
  } catch (const Exception&) {
    ShowErrorFmtW(Msg(SErrorReadingFile), path);
    return false;
  }
  Path = path;
  return true;
}

// Tabs and zero bytes are refused too, while bytes from 128 up pass, since they may be UTF-8 or
// code page text. Empty input passes.
bool IsDocProjectText(const std::string& bytes) {
  for (unsigned char b : bytes)
    if (b < 10 || b == 11 || b == 12 || (b >= 14 && b <= 31)) return false;
  return true;
}

std::string MakeDocProjectTextFor(const std::vector<TDoc*>& docs, const TDoc* active) {
  WideString text;
  bool first = true;
  for (TDoc* doc : docs) {
    if (doc->Flag(dsNeverSaved) || doc->SpecialDoc || doc->Flag(dsClipboardCollector) || doc->FileName.empty()) continue;
    if (doc->UntitledFromFile && !Exists(doc->FileName)) continue;
    if (!first) text += u"\r\n";
    first = false;
    if (doc == active) text += u'*';
    text += EncodeFolderPath(doc->FileName);
    if (doc->ForcedReadOnly) text += u"!r";
  }
  // DecodeProject takes unmarked bytes for code page text, so a single character above 127 makes
  // the mark necessary.
  bool wide = false;
  for (char16_t c : text) wide = wide || c > 127;
  return (wide ? std::string(kUtf8Mark) : std::string()) + WideToUtf8(text);
}

std::string MakeDocProjectText() {
  const TDoc* active = nullptr;
  for (TDoc* doc : OpenDocumentList())
    if (doc->IsActive()) active = doc;
  return MakeDocProjectTextFor(OpenDocumentList(), active);
}

bool SaveDocProject(TDocProject& project, const WideString& path) {
  std::string present;
  try {
    present = ReadFileToString(WideToUtf8(path));
  } catch (const Exception&) {
    present.clear();
  }
  const std::string bytes = MakeDocProjectText();
  // An empty list equals the empty text that stands for a missing file; the existence test makes
  // sure such a file is still written.
  if (Exists(path) && bytes == present) return true;
  return WriteFileOrAsk(path, bytes);
}

WideString ProjectRelocatedPath(const TDocProject& project, const WideString& listed) {
  return FolderOfPath(project.Path) + FileNameOfPath(listed);
}

std::unique_ptr<TDocProject>& OpenDocProject() {
  static std::unique_ptr<TDocProject> project;
  return project;
}

bool OpenDocProjectFile(const WideString& path) {
  TDocDispatcher& d = GetDocDispatcher();
  std::unique_ptr<TDocProject>& open = OpenDocProject();
  if (d.Flags & kOpeningProject) return false;
  if ((d.Flags & kDocOpenStartup) && (open || !OpenDocumentList().empty())) return false;
  if (open && open->Path == path) return false;
  auto project = std::make_unique<TDocProject>();
  std::string bytes;
  if (!project->Read(path, bytes)) return false;
  if (!IsDocProjectText(bytes)) return false;

  // Every open document may refuse to close; then nothing changes.
  for (TDoc* doc : std::vector<TDoc*>(OpenDocumentList()))
    if (!doc->SpecialDoc && !DocWindowCloseQuery(doc)) return false;
  // Has to come before the closing loop: the saved text is built from the documents open at this
  // moment.
  if (open) {
    if (!SaveDocProject(*open, open->Path)) return false;
    open.reset();
    RequestUIUpdate();
  }
  // A copy, because closing documents changes the list being walked.
  const std::vector<TDoc*> docs = OpenDocumentList();
  for (auto it = docs.rbegin(); it != docs.rend(); ++it)
    if (!(*it)->SpecialDoc) d.CloseDoc(*it, true);
  open = std::move(project);
  TDocProject& p = *open;

  const std::vector<TProjectLine> lines = ParseProject(p, DecodeProject(bytes));
  // With three files listed, one missing and all three names present in the project's folder, the
  // whole set is taken from there; with only two present, the listed paths stay.
  int32_t listed = 0, missing = 0, foundThere = 0;
  for (const TProjectLine& l : lines) {
    if (l.Path.empty()) continue;
    ++listed;
    if (!Exists(l.Path)) ++missing;
    if (Exists(ProjectRelocatedPath(p, l.Path))) ++foundThere;
  }
  // The documents moved together with the project file: they are taken from its folder.
  const bool relocate = missing > 0 && foundThere == listed;
  const uint16_t savedFlags = d.Flags;
  d.Flags |= kOpeningProject;
  WideString active;
  bool anyOpened = false;
  for (const TProjectLine& l : lines) {
    if (l.Path.empty()) continue;
    const WideString target = relocate ? ProjectRelocatedPath(p, l.Path) : l.Path;
    // Set for this one document and cleared after it, so the next line of the project does not
    // inherit it.
    if (l.ReadOnly) d.Flags |= kDocOpenReadOnly;
    try {
      d.OpenPath(target);
    } catch (const EAbort&) {
    }
    d.Flags &= static_cast<uint16_t>(~kDocOpenReadOnly);
    if (FindDocByPath(FullPathName(target))) anyOpened = true;
    if (l.Active) active = FullPathName(target);
  }
  d.Flags = savedFlags;
  bool result = true;
  // At startup the active path is handed to the dispatcher instead of being activated here, and a
  // project none of whose documents opened is dropped. Outside startup the project stays open even
  // then.
  if (!(d.Flags & kDocOpenStartup)) {
    if (TDoc* doc = active.empty() ? nullptr : FindDocByPath(active)) doc->Activate();
  } else if (!anyOpened) {
    open.reset();
    result = false;
  } else {
    d.DocToActivate = active;
  }
  RequestUIUpdate();
  return result;
}
