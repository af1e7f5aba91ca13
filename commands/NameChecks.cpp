#include "commands/NameChecks.h"

#include "docwindow/ClipLib.h"
#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/FieldCodes.h"
#include "foundation/Dialogs.h"
#include "foundation/InterfaceLink.h"
#include "foundation/MessageDialogs.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "foundation/Paths.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Directory.h"

namespace {

constexpr size_t kMaxClipName = 128;

// Characters no clip name may hold: the folder separator, the characters other systems refuse
// in file names (a library may be shared with them) and control characters.
bool IsBadClipChar(char16_t c) { return c < 0x20 || WideStringView(u"/\\:*?\"<>|").find(c) != WideStringView::npos; }

}  // namespace

bool ValidateClipName(const WideString& name, const WideString& clipPath) {
  if (name.empty()) return false;
  if (name.size() > kMaxClipName) {
    ShowError(Msg(STheClipNameIsToo));
    return false;
  }
  for (char16_t c : name)
    if (IsBadClipChar(c)) {
      ShowErrorFmtW(Msg(STheClipNameContainsInvalid), WideString(1, c));
      return false;
    }
  // "." and ".." name folders: the dot is the character refused there.
  if (name == u"." || name == u"..") {
    ShowErrorFmtW(Msg(STheClipNameContainsInvalid), WideString(u"."));
    return false;
  }
  const WideString fileName = name + ExtensionOfPath(clipPath);
  const WideString own = FileNameOfPath(clipPath);
  TSysDirEntry entry;
  for (TSysDirectory dir(WideToUtf8(ClipCurrentFolderPath())); dir.Next(entry);) {
    const WideString other = Utf8ToWide(entry.Name);
    if (other != own && SameTextW(other, fileName)) {
      ShowErrorFmtW(Msg(SAClipWithSameName), fileName);
      return false;
    }
  }
  return true;
}
