/*
 * Registers the program with the desktop under a data folder: icons, a MIME package and a desktop
 * entry. Writing and removing build their paths with the same helpers, so what one creates the
 * other finds again. Both end by starting the tools that rebuild the desktop's databases from
 * these folders.
 */
#include "platform/sys/FileTypes.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/rtl/Streams.h"
#include "platform/sys/Files.h"
#include "platform/sys/Shell.h"
#include "platform/sys/SystemFolders.h"

namespace {

std::string XmlEscape(const std::string& s) {
  std::string out;
  for (char c : s) {
    // Working character by character keeps an inserted "&amp;" from being escaped again.
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else
      out += c;
  }
  return out;
}

// A value of a desktop entry is one line; "\" starts an escape there.
std::string EntryValue(const std::string& s) {
  std::string out;
  for (char c : s) {
    // A line break would end the value and let the rest of the text be read as another key.
    if (c == '\n' || c == '\r')
      out += ' ';
    else if (c == '\\')
      out += "\\\\";
    else
      out += c;
  }
  return out;
}

std::string MimeFile(const std::string& dataHome) { return dataHome + "/mime/packages/zex.xml"; }

std::string IconFile(const std::string& dataHome, int size) {
  const std::string s = std::to_string(size);
  return dataHome + "/icons/hicolor/" + s + "x" + s + "/apps/zex.png";
}

std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

void RefreshCaches(const std::string& dataHome) {
  SpawnProgram({"update-mime-database", dataHome + "/mime"});
  SpawnProgram({"update-desktop-database", dataHome + "/applications"});
}

}  // namespace

std::string FileTypesDataHome(bool allUsers) {
  // All users share the system's data folder; otherwise it is the user's own.
  if (allUsers) return SystemFolders().DataHome;
  return SysXdgDataHome();
}

std::string DesktopEntryFile(const std::string& dataHome) { return dataHome + "/applications/zex.desktop"; }

std::vector<std::string> FileTypeEntryFiles(const std::string& dataHome) {
  std::vector<std::string> files;
  // This list must cover whatever WriteFileTypeEntries creates, as removal works from it alone.
  for (int size : kFileTypeIconSizes) files.push_back(IconFile(dataHome, size));
  files.push_back(MimeFile(dataHome));
  files.push_back(DesktopEntryFile(dataHome));
  return files;
}

bool WriteFileTypeEntries(const std::string& dataHome, const std::string& program, const TFileTypeTexts& texts,
                          const std::vector<TFileTypeIcon>& icons, std::vector<std::string>* written) {
  bool ok = true;
  // Makes the folder first, then writes the file. A failure is remembered in ok but does not stop
  // the files that follow, and written receives the paths that succeeded, so a caller can undo a
  // partial result.
  auto write = [&](const std::string& path, const std::string& data) {
    const bool done = SysForceDirectories(FolderOf(path)) && TryWriteFileAtomic(path, data);
    if (done && written) written->push_back(path);
    ok = done && ok;
  };
  for (int size : kFileTypeIconSizes) {
    const std::string* png = nullptr;
    // Where several icons have the same size, the last one is used.
    for (const TFileTypeIcon& icon : icons)
      if (icon.Size == size) png = &icon.Png;
    if (png)
      write(IconFile(dataHome, size), *png);
    else
      ok = false;
  }
  // The program's own document kinds get MIME types of their own; the others are claimed.
  struct TType {
    const char* Mime;
    const std::string* Name;
    const char* Ext;
  };
  const TType own[] = {{"application/x-zex-encrypted-document", &texts.EncryptedType, "cod"},
                       {"application/x-zex-document-project", &texts.ProjectType, "qdpr"}};
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
  // Names are escaped because they are text inside XML; the types and extensions are fixed here
  // and need none.
  for (const TType& t : own)
    xml += std::string("  <mime-type type=\"") + t.Mime + "\">\n    <comment>" + XmlEscape(*t.Name) +
           "</comment>\n    <glob pattern=\"*." + t.Ext + "\"/>\n  </mime-type>\n";
  xml += "</mime-info>\n";
  write(MimeFile(dataHome), xml);
  // The window class is the program's name (StartupWMClass), so the desktop ties our windows and
  // the launch notice to this entry.
  const std::string entry = "[Desktop Entry]\nType=Application\nName=" + EntryValue(texts.Name) +
                            "\nComment=" + EntryValue(texts.Comment) + "\nExec=" + QuoteDesktopExecArg(program) +
                            " %F\nIcon=zex\nTerminal=false\nStartupNotify=true\nStartupWMClass=zex\n"
                            "Categories=Office;WordProcessor;\n"
                            "MimeType=application/rtf;text/rtf;application/msword;"
                            "application/vnd.openxmlformats-officedocument.wordprocessingml.document;"
                            "application/vnd.oasis.opendocument.text;text/plain;"
                            "application/x-mswrite;application/x-zex-encrypted-document;"
                            "application/x-zex-document-project;\n";
  // The entry's MimeType list repeats the two types declared in the XML above. They must stay the
  // same in both places, or the desktop would know the type but not tie it to the program. %F
  // stands for the files to open.
  write(DesktopEntryFile(dataHome), entry);
  // Runs even after a failure, so that the files that were written take effect.
  RefreshCaches(dataHome);
  return ok;
}

void RemoveFileTypeEntries(const std::string& dataHome) {
  // The result is not looked at: an entry that was never written is simply not there to remove.
  for (const std::string& f : FileTypeEntryFiles(dataHome)) unlink(f.c_str());
  RefreshCaches(dataHome);
}
