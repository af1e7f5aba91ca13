// The save commands: Save, Save As, Save Copy As, Save As Template, Save Selection As and the
// writing of copies and ranges (TDoc::Save and its sisters, declared with the document). They
// decide names, formats, passwords, backups and the kept-open file; the bytes are written by
// TDoc::WriteFile, always to a new file that replaces the target only when complete.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/Types.h"

class TCompoundFragment;
class TDoc;

// The results of the save commands.
enum : int32_t {
  srSaved = 0,
  srCancelled = 1,    // cancelled
  srNotCreated = 2,   // the file could not be created
  srWriteFailed = 3,  // the writer failed (reported with the file's name); the old file stays
};

// Set by TDoc::WriteFile: its last write to a file failed in the writer, rather than stopping at a
// question answered with Cancel.
bool& WriterFailedLast();

// The encoding and line ends of a plain-text save: the configured ones when the settings fix an
// encoding, else the File Conversion dialog with a sample of the ranges (the body when nil).
// False when the dialog was cancelled.
bool ChooseTextEncoding(TDoc& doc, const TCompoundFragment* ranges);

// The document-properties prompt of the first save (when the settings ask for it); false when
// the dialog was cancelled.
bool AskDocPropertiesOnFirstSave(TDoc& doc, bool force);

// The save dialogs' remembered type (an index into the writable formats) and the default save
// format of new documents and of copies.
int32_t& SaveDialogFilterIndex();
int32_t DefaultSaveFormat();
void SetDefaultSaveFormat(int32_t format);

// The folder the save dialogs propose for new documents (with "/").
WideString DocumentsFolderForSaving();

// The file a document is exported to, asked in a save dialog that proposes the document's name
// with the extension (in the documents folder for a document without a folder of its own); empty
// when cancelled.
WideString AskExportPath(TDoc& doc, const WideString& extension, const std::string& title, const std::string& filterName,
                         const std::string& patterns);

// Creates the new file that the next TDoc::WriteFile to path writes into; "Cannot create file"
// with Retry and Cancel. False after Cancel.
bool PrepareNewFile(const WideString& path);

// Writes a copy as TDoc::SaveToFile does (flags bit 0: as HTML; the selection while a copy goes to
// the clipboard), without creating the new file first: a file that cannot be created is asked
// about by the writer, and a cancel there or in the writer raises EAbort. True when written.
bool WriteDocCopy(TDoc& doc, const WideString& path, uint8_t flags);

// Moves a file: rename(2), or across file systems a safe copy (permission bits kept) followed by
// the removal of the source. False with the target as it was when the move failed.
bool MoveFileReplacing(const WideString& from, const WideString& to);
// Copies a file safely over the target (permission bits kept), reading the source beside any
// holder of it. False with the target as it was.
bool CopyFileReplacing(const WideString& from, const WideString& to);
