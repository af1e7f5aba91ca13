// The download and installation of missing dictionaries from the program's web site: the queue of
// languages (DictionaryDownloadQueue, language/SpellcheckManager.h) is handled one language per
// call, each asked for (question 40) unless silent, fetched as "download/spellcheck/<code>.zip"
// and unpacked into the dictionaries folder.
//
// An archive comes from outside, so unpacking trusts nothing in it: only entries with a plain file
// name (no folder, "..", backslash or drive) and one of the extensions of dictionary files are
// written, the archive's unpacked total is capped, each file is written under a temporary name and
// renamed into place only where no file of that name exists, so a file already in the folder is
// never replaced.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/Types.h"

// The languages whose dictionary the document check found missing (filled and cleared there).
std::vector<int32_t>& MissingDictionaryLanguages();

// Queues the language (normalised) unless it is queued or has no downloadable dictionary.
void QueueDictionaryDownload(int32_t language);
// Takes the language out of the queue; a place before the next index lowers that index, so the
// rest of the queue keeps its turn.
void UnqueueDictionaryDownload(int32_t language);
// Handles the queue from its next index: true when a dictionary was downloaded and installed (then
// it stops: the next language waits for the next call). Re-entered while it runs: false at once.
// A language skipped or failed stays below the next index and is not offered again in this run.
bool DownloadQueuedDictionaries(bool silent);
// What the user's request for a language's dictionary does (the Install command, a
// notification's link): the language is queued anew at the next index, so that it is the one
// offered now even when it was skipped earlier, and the queue is handled.
bool RequestDictionaryDownload(int32_t language);

// The largest unpacked total of a dictionary archive (256 MiB; tests lower it).
extern uint64_t DictionaryArchiveCap;
// Whether an archive entry may be written into the dictionaries folder: a plain file name with
// one of the extensions .qsc, .zlx, .tlx, .aff, .dic, .hyph, .thes and .dat.
bool IsDictionaryEntryName(const WideString& name);

// What unpacking an archive did.
struct TDictionaryUnpacking {
  bool Readable = false;           // an archive whose entries could be listed and were within the cap
  std::vector<WideString> Written;  // entry names now in the folder
  std::vector<WideString> Kept;     // entries whose file was there already (left untouched)
  std::vector<WideString> Refused;  // entries with unsafe names or other extensions, or damaged
};
// Unpacks the archive at zipPath into folder (with "/"), entries visited from the last to the
// first.
TDictionaryUnpacking UnpackDictionaryArchive(const WideString& zipPath, const WideString& folder);

// The Debian packages that bring the language's proofing tools ("hunspell-fr, hyphen-fr,
// mythes-fr"), named when a download fails.
std::string DictionaryPackageNames(int32_t language);
