// The edit ids that work on bookmarks, hyperlinks, the table of contents, fields, notes, index
// entries and the index, the clip library's clips, the locked selection, the highlighting of
// instances and the heading folds. Definitions: commands/NoteFieldCommands.cpp.
#pragma once

#include <cstdint>
#include <vector>

#include "document/CommandLinks.h"
#include "platform/ui/Geometry.h"

class TDoc;
class TField;

// Options these commands switch, which their checked states read.
constexpr uint32_t kSortBookmarksByName = 0x20000;     // General/Flags
constexpr uint32_t kSortIndexAlphabetically = 0x40000;  // General/Flags
constexpr uint32_t kInstancesOff = 0x10000;             // Edit/Flags, and the three after it

// Runs one of these ids on the command target; false for any other id.
bool ExecuteNoteFieldCommand(TDoc& d, TCommandId id);

// The pop-up list of the document's bookmarks (4538): centred over the main window without a
// point, else at a screen point; the choice goes to the bookmark.
void ShowBookmarkList(TDoc& d, const TPoint* at);

// Selects every field of the list as one selection of several ranges (nothing for an empty list).
void SelectFieldList(TDoc& d, const std::vector<TField*>& fields);
// Selects the fields, copies them (3340) and puts the selection back.
void CopyFieldList(TDoc& d, const std::vector<TField*>& fields);
// Converts the fields to text and deletes them, as one undo step; refused (message 2173) when
// the selection would take the last paragraph mark of a note.
void DeleteFieldList(TDoc& d, const std::vector<TField*>& fields);

// The notes of a story (1 footnotes, 2 endnotes) around the caret: in that story, the note that
// holds the caret and its neighbours; elsewhere, the references before and after the caret and
// the one at (or else after) it. Bodies, nil where there is none.
struct TNoteNeighbours {
  TField* Previous = nullptr;
  TField* Current = nullptr;
  TField* Next = nullptr;
  bool InNotes = false;
};
TNoteNeighbours FindNoteNeighbours(TDoc& d, int32_t story);
