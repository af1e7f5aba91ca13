// Paths, files, temporary names, data folders, the numbered-slot file zex.dat and the stored
// path forms ("%" for the user data folder, "%%" for the program's own removable drive).
//
// Paths are UTF-16 and use "/"; a folder path returned here ends with "/" unless it is empty.
// The "drive" of a path is the mount point of the file system that holds it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/Containers.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Types.h"

class TStringList;

// ---------------------------------------------------------------------------------------------
// Where the program runs

// Decides the program folder, its drive (mount point, without the final "/"), whether that drive
// is removable and whether the copy is portable. Called once at start-up (and by tests).
void InitProgramLocation(const WideString& programFile);
// Sets the location outright (tests of removable and portable copies).
void SetProgramLocation(const WideString& folder, const WideString& drive, bool removable, bool portable);
const WideString& ProgramFolder();
const WideString& ProgramDrive();
bool ProgramOnRemovableDrive();
bool IsPortableCopy();
// Set while the install-to feature writes settings for a copy on another drive.
extern bool InstallToActive;
// Folders under which installed programs live (the "Program Files" of this system).
bool IsUnderProgramFiles(const WideString& folder);
// Forgets every cached folder, the temporary folder, the user folder and the loaded zex.dat
// (tests change HOME and the program location between cases).
void ResetPathState();

// ---------------------------------------------------------------------------------------------
// Data folders

enum : uint8_t {
  dfkCommonData = 0,
  dfkHiddenData = 1,
  dfkPublicData = 2,
  dfkAppData = 3,
  dfkUserData = 4,
  dfkDictionaries = 5,
};

// The folder of a kind (with "/"), created when missing; empty for kinds of 6 or more.
WideString GetDataFolder(uint8_t kind);
// The user data folder followed by name.
WideString GetDataFilePath(const WideString& name);
// The user's documents and pictures folders (XDG user folders), with "/".
WideString GetDocumentsFolder();
WideString GetPicturesFolder();
// folder, or the documents folder followed by "Quorvale" when folder is empty (no final "/").
WideString GetDefaultUserFolder(const WideString& folder);
// The user folder as zex.dat slot 6 names it (empty = the default).
const WideString& UserFolder();
// The interface scale percentage from zex.dat slot 8 (100..150).
int32_t InterfaceScale();

// ---------------------------------------------------------------------------------------------
// Temporary names

enum : uint8_t { tfkTmp = 0, tfkAutoSave = 1, tfkRtf = 2, tfkBmp = 3 };

// The private temporary folder (with "/"): $XDG_CACHE_HOME/Quorvale/Temp/ (the program folder's
// Temp/ in a portable copy), refused when it is a link, not ours or open to others; then a fresh
// folder under $TMPDIR. Raises EFCreateError when no folder can be had, and so does every maker
// of temporary names below.
WideString GetTempFolder();
// A path in the temporary folder named "~Qvl%d%s" that names no entry yet.
WideString MakeTempFileName(const WideString& ext);
WideString MakeTempFileNameOfKind(uint8_t kind);
WideString MakePlainTempFileName(const WideString& ext);
// Creates a new empty file with a temporary name (O_EXCL, no links followed) and returns its path.
WideString CreateTempFile(const WideString& ext);
// A new empty folder "~Qvl%d" in the temporary folder, with "/". Raises EFCreateError when it
// cannot be made.
WideString CreateTempSubfolder();
// At exit: removes the entries of the temporary folder whose names begin with "~Qvl" (never
// following a link) unless another copy of the program runs. False when some could not go.
bool CleanTempLeftovers();
// Whether another copy of the program runs (the instance window of the application shell).
extern std::function<bool()> AnotherInstanceRunning;

// ---------------------------------------------------------------------------------------------
// Folders and path texts

WideString GetCurrentFolder();
void PushCurrentDir();
void PopCurrentDir();
bool DirectoryExists(const WideString& path);
// The folder of a path with its closing "/" (empty without one), and the name after it.
WideString FolderOfPath(const WideString& path);
WideString FileNameOfPath(const WideString& path);
// The extension of the path's file name with its dot; empty when the name has no dot but a
// leading one (".profile" has no extension).
WideString ExtensionOfPath(const WideString& path);
// The path without the extension of its file name.
WideString WithoutExtension(const WideString& path);
bool FileExists(const WideString& path);
// Creates the folder and its missing parents; true when the folder exists afterwards.
bool ForceDirectories(const WideString& path);
bool FolderHasNoFiles(const WideString& folder);
bool EndsWithBackslash(const WideString& path);
void IncludeTrailingBackslash(WideString& path);
WideString WithTrailingBackslash(const WideString& path);
WideString WithoutTrailingBackslash(const WideString& path);
WideString MakeSearchMask(const WideString& folder, const WideString& extMask);
void SplitPathComponents(const WideString& path, TStringList& list);
WideString GetLongPath(const WideString& path);
// The width of a text in pixels, as the canvas that will show it measures it.
using TTextWidthFunc = std::function<int(const WideString&)>;
WideString ShortenPathToWidth(const WideString& path, const TTextWidthFunc& measure, int width, bool forceFullPath);
WideString RemoveInvalidFileNameChars(const WideString& text);
bool IsValidFileName(const WideString& name);

// ---------------------------------------------------------------------------------------------
// Files

int64_t FileSizeOf(const WideString& path);
WideString FormatFileSize(int64_t n);
WideString FileSizeText(const WideString& path);
WideString FolderSizeText(const WideString& folder);
int64_t GetFolderSizeOnDisk(const WideString& folder);
int64_t GetClusterSize(const WideString& folder);
bool FilesEqual(const WideString& a, const WideString& b);
TDateTime GetFileCreatedTime(const WideString& path);
TDateTime GetFileModifiedTime(const WideString& path);
int64_t DateTimeToSeconds(TDateTime dt);
// Writes a new file holding exactly the bytes (to a new file, then renamed over the old one).
void SaveStringToFile(const WideString& path, const std::string& data);
bool RewindFile(int fd);
// True when the file was overwritten with zeros and deleted.
bool WipeAndDeleteFile(const WideString& path);
bool DeleteToRecycleBin(const WideString& path);
bool DeleteFolderTree(const WideString& folder, bool toRecycleBin);
// Removes each direct subfolder that FolderHasNoFiles; false when one of them could not go.
bool RemoveEmptySubfolders(const WideString& folder);
// Regular files below the folder whose names end in extMask (compared without regard to case;
// ".*" or empty takes all), symbolic links not followed. flags bit 0: add empty subfolders below
// the top; bit 1: include hidden entries; bit 2: the folder alone, without its subfolders.
void CollectFiles(const WideString& folder, const WideString& extMask, TStringList& list, uint32_t flags);
// Copies every visible file and folder of the tree; a file that cannot be copied is reported
// (Retry / Cancel), a folder that cannot be made too. False when the copy is not whole. With move,
// what was copied is then removed from the source; an entry that cannot be removed stays there
// as a second copy and the first such one is reported, but the result is still true.
bool CopyFolderTree(const WideString& source, const WideString& dest, bool overwrite, bool move);
bool IsRemovableDrive(const WideString& path);
int GetDriveTypeOf(const WideString& path);
WideString NewGuidString();
WideString GetUserLogonName();

// ---------------------------------------------------------------------------------------------
// zex.dat: records of {u32 slot, u32 length, bytes}

class TSysData : public TMemory {
 public:
  WideString Path;
  std::string ReadSlot(uint8_t slot) const;
  void WriteSlot(uint8_t slot, const std::string& value);
  TDateTime GetSaveTime() const;
  // Cuts the buffer at the first record that does not fit.
  void Repair();
  // Writes slot 1 with the time now, then the file (atomically). Returns false when it could not
  // be written; the first failure of a run is reported.
  bool Save();
};

TSysData* SysData();
void LoadSysData();
// Moves the user folder when another location was asked for (installed copies only).
// uninstalling: the program runs with the uninstall switch.
void ApplyUserFolderChange(bool uninstalling);
// The "Changing User Folder" dialog: choice 0 change only, 1 copy, 2 move; false when cancelled.
extern std::function<bool(uint8_t& choice, bool& overwrite)> AskChangeUserFolder;

// ---------------------------------------------------------------------------------------------
// Stored path forms

WideString EncodeFolderPath(const WideString& path);
WideString DecodeFolderPath(const WideString& text);
void FixPathDriveLetter(WideString& path);
