// Saving to the clip library: the Add To Clip Library command writes the selected picture into
// the library's picture folder, or the selected text or table as a document into its table
// folder, under a name the save dialog proposes. Clips must stay inside the library's folder.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/rtl/Types.h"

class TDoc;

// The clip library's folder (with "/"): "Clip Library" in the user data folder, or the folder a
// test set with SetClipLibraryFolderForTest (empty restores the default).
WideString ClipLibraryFolder();
void SetClipLibraryFolderForTest(const WideString& folder);
// Whether a path lies in the clip library's folder or below it (the whole folder name must match:
// "Clip Library2/x" is not inside "Clip Library/").
bool IsInClipLibrary(const WideString& path);

// The first "Clip %d" name (from 1 on) with the extension that names no entry of the folder.
WideString FreeClipName(const WideString& folder, const WideString& ext);
// A name from the selection's text: its first sentence (not past the selection's end in that
// paragraph), from the first word character on, cut to 50 characters and cleaned for a file
// name. Empty when the selection has no such text.
WideString ClipNameFromSelection(TDoc& doc);
// The folder of a path relative to the clip library's folder, without "/" at either end (empty
// for the library's folder itself and for paths outside it).
WideString ClipSubfolder(const WideString& path);

// A clip saved into the library: it becomes the current clip, the library panel is marked for a
// refresh and, when the panel exists, shows it (the panel installs that part).
void ShowNewClip(const WideString& path);
void SetShowNewClipHook(std::function<void(const WideString& path)> hook);

// The Add To Clip Library command.
void AddSelectionToClipLibrary(TDoc& doc);
