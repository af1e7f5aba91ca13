#include "files/SafeCopies.h"

#include <sys/stat.h>
#include <unistd.h>

#include <unordered_map>

#include "document/Document.h"
#include "document/StandIns.h"
#include "files/Backups.h"
#include "files/Dispatcher.h"
#include "files/DocFormat.h"
#include "files/DocSave.h"
#include "files/rtf/RtfWriter.h"
#include "files/SaveCommands.h"
#include "foundation/ConfigMan.h"
#include "foundation/Paths.h"
#include "foundation/Sounds.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

namespace {

// The tick at which each document (by serial) last had its safe copy made due.
std::unordered_map<int32_t, uint64_t>& SafeCopyTicks() {
  static std::unordered_map<int32_t, uint64_t> ticks;
  return ticks;
}

// Sets the document's name and kept-open file to the safe copy's for one write, and back.
class TSafeCopySwitch {
 public:
  explicit TSafeCopySwitch(TDoc& doc) : doc_(doc), name_(doc.FileName) {
    doc.FileName = doc.SafeCopyName;
    doc.MakingSafeCopy = 1;
  }
  ~TSafeCopySwitch() {
    doc_.FileName = name_;
    doc_.MakingSafeCopy = 0;
  }
  TSafeCopySwitch(const TSafeCopySwitch&) = delete;
  TSafeCopySwitch& operator=(const TSafeCopySwitch&) = delete;

 private:
  TDoc& doc_;
  WideString name_;
};

}  // namespace

void TDoc::DiscardSafeCopy() {
  // Deleted while the lock is still held, so that no other copy takes it for a leftover meanwhile.
  if (!SafeCopyName.empty()) unlink(WideToUtf8(SafeCopyName).c_str());
  SafeCopyHandle.reset();
  SafeCopyName.clear();
  HasSafeCopy = 0;
}

void TDoc::WriteSafeCopy() {
  if (MakingSafeCopy || !SafeCopyDue || SpecialDoc) return;
  if (!NeedsSaving() && !HasSafeCopy) return;
  const bool first = SafeCopyName.empty();
  if (first) {
    try {
      SafeCopyName = MakeTempFileNameOfKind(tfkAutoSave);
    } catch (const Exception&) {
      return;  // no temporary folder: no safe copy this time
    }
  }
  // Every safe copy is a new file, private to the user, that replaces the previous one only when
  // it is complete.
  if (!PrepareNewFile(SafeCopyName)) {
    if (first) SafeCopyName.clear();
    return;
  }
  ::chmod(PreparedNewFile()->NewName().c_str(), 0600);

  TDocSavingOptions options;
  options.Format = Format == dfCod && !Password.empty() ? dfCod : dfRtf;
  options.Flags = sfCopy;
  options.PreviousName = FileName;
  SetRangeToMainPart(options.Range);
  bool ok = false;
  {
    TRtfBinaryPictureScope binary;
    TSafeCopySwitch safeCopy(*this);
    try {
      ok = !WriteFile(options);
    } catch (const EAbort&) {
      ok = false;
    }
    PreparedNewFile().reset();
  }
  if (ok) {
    HasSafeCopy = 1;
    SafeCopyDue = 0;
    NoteAutoSaved();
    PlayEventSound(2065);
    // Held open, and so locked, while the document lives: no other running copy takes it.
    SafeCopyHandle.reset();
    try {
      SafeCopyHandle = std::make_unique<TFileStream>(WideToUtf8(SafeCopyName), fmOpenReadWrite | fmShareDenyWrite);
    } catch (const EInOutError&) {
    }
  } else if (first) {
    SafeCopyName.clear();
  }
  UpdateUI();
}

void SaveHousekeepingTick() {
  const uint64_t now = GetTickCount64();
  const int32_t minutes = LoadSaveOptions.AutoSave;
  for (TDoc* doc : OpenDocumentList()) {
    if (minutes <= 0 || doc->SpecialDoc) continue;
    auto [it, added] = SafeCopyTicks().try_emplace(doc->Serial, now);
    if (!added && now - it->second >= static_cast<uint64_t>(minutes) * 60000) {
      it->second = now;
      if (doc->ChangedSinceAutoSave() && doc->NeedsSaving()) doc->SafeCopyDue = 1;
    }
    doc->WriteSafeCopy();
  }
  MakeTimedBackups();
}

void ResetSaveHousekeeping() { SafeCopyTicks().clear(); }

