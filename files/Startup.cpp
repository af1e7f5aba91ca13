#include "files/Startup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "document/Document.h"
#include "document/StandIns.h"
#include "files/Dispatcher.h"
#include "files/DocFormat.h"
#include "files/Projects.h"
#include "files/Templates.h"
#include "foundation/CommandLine.h"
#include "foundation/ConfigLinks.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/Messages.h"
#include "foundation/Paths.h"
#include "foundation/Settings.h"
#include "foundation/ShellHelpers.h"
#include "foundation/Sounds.h"
#include "layout/DocPrint.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Directory.h"
#include "platform/ui/Application.h"

namespace {

constexpr int kSafeCopiesFoundSound = 2070;
constexpr int kSafeCopiesRestoredSound = 2075;
constexpr int32_t kPrintDocumentCommand = 280;
// [LoadSave] "Flags": the documents open at exit are reopened at the next start.
constexpr uint32_t kReloadDocumentsFlag = 0x40;

// A document whose own file the next start can open: not new, special, the collector, nor made
// from another file (a restored safe copy).
bool HasFileToReopen(const TDoc* doc) {
  return !doc->Flag(dsNeverSaved) && !doc->SpecialDoc && !doc->Flag(dsClipboardCollector) && !doc->UntitledFromFile &&
         !doc->FileName.empty();
}

// Opens a safe copy for reading and writing, denying everyone else, without following a link: nil
// when another running copy holds it, or when the name is not a plain file of ours.
std::shared_ptr<TFileStream> LockSafeCopy(const std::string& path) {
  struct stat before;
  if (lstat(path.c_str(), &before) != 0 || !S_ISREG(before.st_mode)) return nullptr;
  std::shared_ptr<TFileStream> stream;
  try {
    stream = std::make_shared<TFileStream>(path, fmOpenReadWrite | fmShareExclusive);
  } catch (const Exception&) {
    return nullptr;
  }
  // The name may have been swapped for a link between the look and the open.
  struct stat opened;
  if (fstat(stream->Handle(), &opened) != 0 || opened.st_dev != before.st_dev || opened.st_ino != before.st_ino)
    return nullptr;
  return stream;
}

}  // namespace

bool PrintRunFailed = false;

bool IsSafeCopyFileName(const std::string& name) {
  static const std::string kPrefix = "~Qvl", kExt = ".qad";
  if (name.size() <= kPrefix.size() + kExt.size() || name.compare(0, kPrefix.size(), kPrefix) != 0 ||
      name.compare(name.size() - kExt.size(), kExt.size(), kExt) != 0)
    return false;
  for (size_t i = kPrefix.size(); i < name.size() - kExt.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

bool TDocDispatcher::CollectSafeCopies() {
  SafeCopies.clear();
  SafeCopyLocks.clear();
  std::string folder;
  try {
    folder = WideToUtf8(GetTempFolder());
  } catch (const Exception&) {
    return false;  // no temporary folder, so no safe copies in it
  }
  TSysDirEntry entry;
  for (TSysDirectory dir(folder); dir.Next(entry);) {
    if (entry.Kind != TSysEntryKind::File || !IsSafeCopyFileName(entry.Name)) continue;
    const std::string path = folder + entry.Name;
    std::shared_ptr<TFileStream> lock = LockSafeCopy(path);
    if (!lock) continue;  // another running copy's
    if (lock->GetSize() == 0) {
      unlink(path.c_str());
      continue;
    }
    SafeCopies.push_back(Utf8ToWide(path));
    SafeCopyLocks.push_back(std::move(lock));
  }
  return !SafeCopies.empty();
}

void TDocDispatcher::DeleteSafeCopies() {
  for (size_t i = 0; i < SafeCopies.size(); ++i) unlink(WideToUtf8(SafeCopies[i]).c_str());
  SafeCopies.clear();
  SafeCopyLocks.clear();
}

void TDocDispatcher::RestoreSafeCopies() {
  const std::vector<WideString> copies = std::move(SafeCopies);
  SafeCopies.clear();
  bool opened = false;
  for (size_t i = 0; i < copies.size(); ++i) {
    // The load takes its own lock on the file; ours must go first.
    if (i < SafeCopyLocks.size()) SafeCopyLocks[i].reset();
    if (!OpenDocument(copies[i], kDetectFormat, odOpenAsNew)) continue;  // the file stays for next time
    opened = true;
    TDoc* doc = OpenDocumentList().back();
    // The restored document keeps the file as its own safe copy, open and locked, so that it is
    // deleted with the document's next safe copy, save or close, and never offered twice.
    doc->SafeCopyName = copies[i];
    doc->SafeCopyHandle = std::move(doc->SourceFileHandle);
    if (!doc->SafeCopyHandle) {
      try {
        doc->SafeCopyHandle = std::make_unique<TFileStream>(WideToUtf8(copies[i]), fmOpenReadWrite | fmShareDenyWrite);
      } catch (const Exception&) {
        // Read-only or held: the copy stays as a file that the document deletes at its close.
      }
    }
    doc->HasSafeCopy = 1;
  }
  SafeCopyLocks.clear();
  if (opened) PlayEventSound(kSafeCopiesRestoredSound);
}

void TDocDispatcher::RestoreWindowPlacement(TDoc* doc) {
  if (!doc || !doc->Form || doc->FileName.empty()) return;
  const std::string prefix = WideToUtf8(doc->FileName) + ",";
  for (const std::string& entry : WindowPlacements) {
    if (entry.compare(0, prefix.size(), prefix) != 0) continue;
    // At least four numbers follow the path; any that is not a number spoils the entry.
    int32_t numbers[4];
    size_t pos = prefix.size();
    for (int32_t& n : numbers) {
      if (pos > entry.size()) return;
      size_t comma = entry.find(',', pos);
      if (comma == std::string::npos) comma = entry.size();
      if (!TryStrToInt(entry.substr(pos, comma - pos), n)) return;
      pos = comma + 1;
    }
    // Stored as left, top, height, width.
    doc->Form->SetPlacement(TRect{numbers[0], numbers[1], numbers[0] + numbers[3], numbers[1] + numbers[2]});
    return;
  }
}

void TDocDispatcher::ReopenLastDocuments() {
  Flags |= kDocOpenNoRecent;
  size_t start = 0;
  while (start <= PreviousDocs.size()) {
    size_t end = PreviousDocs.find(u';', start);
    if (end == WideString::npos) end = PreviousDocs.size();
    WideString entry = PreviousDocs.substr(start, end - start);
    start = end + 1;
    if (entry.empty()) continue;
    if (entry.size() >= 2 && entry.compare(entry.size() - 2, 2, u"!r") == 0) {
      Flags |= kDocOpenReadOnly;
      entry.resize(entry.size() - 2);
    }
    OpenPath(FullPathName(DecodeFolderPath(entry)));
    Flags &= static_cast<uint16_t>(~kDocOpenReadOnly);
  }
  for (TDoc* doc : OpenDocumentList()) RestoreWindowPlacement(doc);
  if (TDoc* target = FindDocByPath(DocToActivate)) {
    SuspendSounds();
    target->Activate();
    ResumeSounds();
  } else {
    DocToActivate.clear();
  }
  Flags &= static_cast<uint16_t>(~kDocOpenNoRecent);
}

void TDocDispatcher::ProcessStartup() {
  const uint8_t action = CommandLineFileAction;
  const std::vector<WideString> files = CommandLineFiles;
  Flags |= kDocOpenStartup;
  WriteBuiltinTemplates();

  if (!SafeCopies.empty()) {
    PlayEventSound(kSafeCopiesFoundSound);
    SuspendSounds();
    UpdateUI();
    const int answer = ShowMessageDlgById(FormatMsg(SSafeCopiesFound, {static_cast<int32_t>(SafeCopies.size())}),
                                          mkConfirmation, 4);
    ResumeSounds();
    if (answer == mrYes)
      RestoreSafeCopies();
    else
      DeleteSafeCopies();
  }
  SafeCopies.clear();
  SafeCopyLocks.clear();

  if (action != cfaPrint) ReopenLastDocuments();

  if (action != cfaNone) {
    bool allOpened = true;
    for (WideString path : files) {
      if (IsShortcutFile(path)) path = ResolveShortcut(path);
      path = FullPathName(path);
      if (!OpenPath(path)) {
        allOpened = false;
        break;
      }
      DocToActivate = path;
    }
    if (action == cfaPrint) {
      const int32_t failuresBefore = PrintJobFailures();
      const std::vector<TDoc*> docs = OpenDocumentList();
      for (TDoc* doc : docs) {
        if (!IsDocumentOpen(doc)) continue;
        doc->Activate();
        ExecuteCommand(kPrintDocumentCommand);
      }
      PrintRunFailed = !allOpened || PrintJobFailures() != failuresBefore;
      // A run that only prints leaves the settings as they were.
      SkipSettingsSaveAtExit = true;
      Application().Terminate();
    }
  }

  // The remembered folders: one that went away is reset to its default.
  std::vector<WideString>& folders = LoadSaveOptions.Paths;
  folders.resize(6);
  for (size_t i = 0; i < folders.size(); ++i)
    folders[i] = folders[i].empty() || !DirectoryExists(folders[i]) ? DefaultFolderOfKind(static_cast<int>(i))
                                                                    : WithTrailingBackslash(folders[i]);

  if (OpenDocumentList().empty() && action != cfaPrint &&
      (GeneralOptions.Flags & kNewDocAtStartUp) && !HasSwitch(swNoNewDocument))
    NewEmptyDocument();
  if (OpenDocumentList().empty()) RequestUIUpdate();  // the captions for no document

  Flags &= static_cast<uint16_t>(~kDocOpenStartup);
  if (ViewOptions.Flags & 0x10) RequestUIUpdate();
}

// ---------------------------------------------------------------------------------------------
// The documents of the next start

WideString DocsToReloadText() {
  if (const auto& project = OpenDocProject()) return EncodeFolderPath(project->Path);
  WideString text;
  for (TDoc* doc : OpenDocumentList()) {
    if (!HasFileToReopen(doc)) continue;
    if (!text.empty()) text += u';';
    text += EncodeFolderPath(doc->FileName);
    if (doc->ForcedReadOnly) text += u"!r";
  }
  return text;
}

void RecordDocsToReload() {
  TLoadSaveOptions& o = LoadSaveOptions;
  if (!(o.Flags & kReloadDocumentsFlag)) return;
  o.DocsToReload = DocsToReloadText();
  TDoc* active = GetActiveDoc();
  o.ActDoc = active && HasFileToReopen(active) ? active->FileName : WideString();
  // Per document its path and four numbers (left, top, height, width), each followed by a line
  // break in its stored form.
  o.DocWndPlacement.clear();
  for (TDoc* doc : OpenDocumentList()) {
    if (!HasFileToReopen(doc) || !doc->Form) continue;
    const TRect& r = doc->Form->Placement;
    o.DocWndPlacement += WideToUtf8(doc->FileName);
    for (int32_t n : {r.left, r.top, r.Height(), r.Width()}) o.DocWndPlacement += "||" + std::to_string(n);
    o.DocWndPlacement += "||";
  }
}

void TakeDocsToReload() {
  const TLoadSaveOptions& o = LoadSaveOptions;
  if (!(o.Flags & kReloadDocumentsFlag)) return;
  TDocDispatcher& d = GetDocDispatcher();
  d.PreviousDocs = o.DocsToReload;
  d.DocToActivate = o.ActDoc;
  // The stored lines are a path followed by its four numbers, per document; the dispatcher keeps
  // each document as one entry "path,left,top,height,width".
  d.WindowPlacements.clear();
  std::vector<std::string> lines;
  const std::string& stored = o.DocWndPlacement;
  for (size_t start = 0; start < stored.size();) {
    size_t end = stored.find("||", start);
    if (end == std::string::npos) end = stored.size();
    lines.push_back(stored.substr(start, end - start));
    start = end + 2;
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    int32_t number;
    if (lines[i].empty() || TryStrToInt(lines[i], number)) continue;
    std::string entry = lines[i];
    for (size_t k = i + 1; k < lines.size() && k <= i + 4; ++k) entry += "," + lines[k];
    d.WindowPlacements.push_back(std::move(entry));
  }
}

void LinkDocsToReload() {
  ConfigLinks().TakeDocsToReload = TakeDocsToReload;
  ConfigLinks().RecordDocsToReload = RecordDocsToReload;
}
