/*
 * Deletes the old folder tree before creating the folder again, so the caller gets an existing
 * folder's path or EFCreateError.
 */
#include "files/ClipboardFolder.h"

#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "foundation/Paths.h"
#include "platform/rtl/Exceptions.h"

WideString ResetClipboardWorkingFolder() {
  const WideString folder = GetTempFolder() + u"~QvlClip/";
  DeleteFolderTree(folder, false);
  if (!ForceDirectories(folder)) throw EFCreateError(FormatMsg(SCannotCreateFolder, {folder}));
  return folder;
}
