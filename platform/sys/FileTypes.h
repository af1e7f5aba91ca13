// The desktop's view of the program: its launcher (desktop entry), the MIME types of its own
// document kinds and its icon in the hicolor theme, written for one user or for everyone. Both
// the program and its installer write them; the texts, the program and the place are theirs.
#pragma once

#include <string>
#include <vector>

// The data folder the files go under: $XDG_DATA_HOME (else ~/.local/share) for the user, the
// system's (SystemFolders().DataHome) for all users.
std::string FileTypesDataHome(bool allUsers);
// The launcher under a data folder.
std::string DesktopEntryFile(const std::string& dataHome);

struct TFileTypeTexts {
  std::string Name;           // the launcher's name
  std::string Comment;        // its comment
  std::string EncryptedType;  // the description of the encrypted document type
  std::string ProjectType;    // the description of the document project type
};

// One size of the icon: a PNG picture of Size x Size pixels.
struct TFileTypeIcon {
  int Size = 0;
  std::string Png;
};

// The icon sizes the desktop asks for.
inline constexpr int kFileTypeIconSizes[] = {16, 32, 48, 256};

// Writes the launcher (starting program with the files given, and offering it for the document
// types without making it any type's default), the MIME types and the icons under dataHome, then
// refreshes the desktop's caches when their tools are installed. Each file written is added to
// written when given. False when a file could not be written.
bool WriteFileTypeEntries(const std::string& dataHome, const std::string& program, const TFileTypeTexts& texts,
                          const std::vector<TFileTypeIcon>& icons, std::vector<std::string>* written = nullptr);
// Removes what WriteFileTypeEntries writes under dataHome and refreshes the caches.
void RemoveFileTypeEntries(const std::string& dataHome);
// The files WriteFileTypeEntries writes under dataHome (icons of every size).
std::vector<std::string> FileTypeEntryFiles(const std::string& dataHome);
