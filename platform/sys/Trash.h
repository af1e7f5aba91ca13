// The recycle bin: the freedesktop trash (the home trash for files on the home file system, a
// per-user trash at the top of any other file system).
#pragma once

#include <string>

// Moves a file or folder to the trash; false (and the entry untouched) when no usable trash can
// take it.
bool SysMoveToTrash(const std::string& path);
// The trash folder that would take path ("" when none), for tests.
std::string SysTrashFolderFor(const std::string& path);
