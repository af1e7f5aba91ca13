/*
 * Carries out the save commands: save, save under another name, save a copy, a template or the
 * selection. Save settles what needs a question and hands those cases to SaveAs; otherwise it
 * backs the file up and writes in place. The other commands let a dialog pick path and format, put
 * a new file into the PreparedNewFile slot, run TDoc::WriteFile and empty the slot again.
 * SaveDialogFilterIndex, ChoosingFormat and the document's own name and format are shared state
 * during this, so commands set them before the dialog or the write and restore what was only
 * borrowed.
 */
#include "files/SaveCommands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "document/Document.h"
#include "document/Fragment.h"
#include "document/Par.h"
#include "document/StandIns.h"
#include "files/Backups.h"
#include "files/Dispatcher.h"
#include "files/DocFormat.h"
#include "files/DocSave.h"
#include "files/Encryption.h"
#include "files/NewDocs.h"
#include "files/RetryWrites.h"
#include "files/rtf/RtfWriter.h"
#include "files/forms/DocProperties.h"
#include "files/StandIns.h"
#include "files/Templates.h"
#include "foundation/CaptionLink.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/MessageDialogs.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "foundation/Paths.h"
#include "foundation/Settings.h"
#include "foundation/Sounds.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Files.h"
#include "platform/ui/FileDialogs.h"

namespace {

// Bytes of UTF-8 sample text past which ChooseTextEncoding stops collecting. The size is tested
// after a range is added, so the sample can exceed it by part of that range.
constexpr size_t kEncodingSampleBytes = 131072;

std::string U8(const WideString& s) { return WideToUtf8(s); }

// The path with the extension of the format in place of its own.
WideString WithFormatExtension(const WideString& path, int32_t format) {
  return WithoutExtension(path) + Utf8ToWide(DocFormatExtension(format));
}

// The type list of the save dialogs: the writable formats in filter-index order.
std::vector<TFileFilter> SaveFilters() {
  std::vector<TFileFilter> filters;
  for (int32_t i = 0; i < 5; ++i) {
    const int32_t format = FilterIndexToFormat(i);
    // The message ids of the format names must follow each other in format-code order, and the
    // position in the list must match what FilterIndexToFormat expects.
    filters.push_back({Msg(SRichTextFormat + format), "*" + DocFormatExtension(format)});
  }
  return filters;
}

// One run of a save dialog; false when cancelled. The chosen path is made absolute and normal.
struct TSaveChoice {
  WideString Path;
  int32_t Format = dfRtf;
  bool Rename = false;
};

// ownFile: the document's own file, which the dialog replaces without asking (saving writes it
// anyway, after its backup).
bool RunSaveDialog(const std::string& title, const WideString& proposed, bool offerRename, TSaveChoice& out,
                   const WideString& ownFile = {}) {
  TFileDialogRequest request;
  request.OwnFile = U8(ownFile);
  request.Save = true;
  request.Title = title;
  request.Folder = U8(FolderOfPath(proposed));
  request.FileName = U8(FileNameOfPath(proposed));
  request.Filters = SaveFilters();
  request.FilterIndex = SaveDialogFilterIndex();
  request.ShowRenameOption = offerRename;
  request.Preview = true;
  // A cancel leaves both the shared filter index and out as they were.
  if (!ExecuteFileDialog(request)) return false;
  SaveDialogFilterIndex() = request.FilterIndex;
  out.Path = FullPathName(Utf8ToWide(request.Path));
  out.Format = FilterIndexToFormat(request.FilterIndex);
  out.Rename = offerRename && request.Rename;
  return true;
}

// Another open document has this name: warned, and the dialog is to run again.
bool RefuseOtherOpenDoc(const TDoc& doc, const WideString& path) {
  TDoc* other = FindDocByPath(path);
  // The document's own name is no conflict, so it can be saved over itself.
  if (!other || other == &doc) return false;
  ShowWarning(FormatMsg(SCannotOverwriteOpenDocuments, {path}));
  return true;
}

// The recent-documents list: the old name leaves it, the new one goes to the top.
void RenameInRecentList(const WideString& oldName, const WideString& newName) {
  if (!RecentLists[2]) return;
  const int i = RecentLists[2]->IndexOf(oldName);
  if (i >= 0) RecentLists[2]->Delete(i);
  RecentLists[2]->AddToTop(newName);
}

// Opens the document's file again and keeps it, as a load does (not on removable media).
void ReopenDocFile(TDoc& doc) {
  // The old handle goes first. If the file cannot be opened again, the document stays without a
  // handle and the next Save goes through SaveAs.
  doc.CloseFileHandle();
  if (doc.SpecialDoc || IsRemovableDrive(doc.FileName)) return;
  try {
    doc.FileHandle = std::make_unique<TFileStream>(U8(doc.FileName), fmOpenReadWrite | fmShareDenyWrite);
    // Read from the open handle, not from the name, so the identity is that of the file actually
    // held.
    FileIdentityOf(doc.FileHandle->Handle(), doc.SavedFileIdentity);
    doc.FileSize = doc.SavedFileIdentity.Size;
  } catch (const EInOutError&) {
    doc.FileHandle.reset();
  }
}

// The file on disk is no longer the one the document loaded or last saved: another program
// rewrote it, appended to it or renamed another file over it. A missing file is no conflict.
bool ChangedOnDisk(const TDoc& doc) {
  // A negative size counts as no recorded identity, so there is nothing to compare with.
  if (doc.SavedFileIdentity.Size < 0 || doc.FileName.empty()) return false;
  struct stat st;
  if (::stat(U8(doc.FileName).c_str(), &st) != 0) return false;
  TFileIdentity now;
  now.Device = static_cast<uint64_t>(st.st_dev);
  now.Inode = static_cast<uint64_t>(st.st_ino);
  now.Size = static_cast<int64_t>(st.st_size);
  // Seconds and nanoseconds become one count: 5 s and 20 ns give 5000000020. The value has to be
  // built as in FileIdentityOf, or an unchanged file would look changed.
  now.ModifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return !(now == doc.SavedFileIdentity);
}

// Writes the document through TDoc::WriteFile: srSaved, srWriteFailed when the writer failed or
// srCancelled; the new file is gone unless saved.
int32_t WriteDoc(TDoc& doc, const TDocSavingOptions& options) {
  // The starting value stands when WriteFile reports failure without the writer having set its
  // flag: that counts as a cancel.
  int32_t result = srCancelled;
  // Lowered before each write, since a flag left from an earlier save would turn a cancel into a
  // write failure.
  WriterFailedLast() = false;
  try {
    if (!doc.WriteFile(options))
      result = srSaved;
    else if (WriterFailedLast())
      result = srWriteFailed;
  } catch (const EAbort&) {
    result = srCancelled;
  }
  // Reached after success, failure and EAbort alike, so the next write does not find this stream
  // in the slot.
  PreparedNewFile().reset();
  return result;
}

// Options for writing the main part of the document to a file. Encoding and line ends are copied
// here, so ChooseTextEncoding has to run before this; callers that write only a part replace Range
// afterwards.
TDocSavingOptions WholeDocOptions(TDoc& doc, int32_t format) {
  TDocSavingOptions o;
  o.ToMemory = 0;
  o.Format = format;
  o.TextEncoding = doc.TextEncoding;
  o.LineBreaks = static_cast<uint8_t>(doc.LineBreaks);
  doc.SetRangeToMainPart(o.Range);
  return o;
}

// The document's format, encoding, line ends and password set for one copy, restored afterwards.
class TCopySettingsScope {
 public:
  explicit TCopySettingsScope(TDoc& doc)
      : doc_(doc), format_(doc.Format), encoding_(doc.TextEncoding), lineBreaks_(doc.LineBreaks), password_(doc.Password),
        key_(doc.CodKey) {}
  // Being a destructor, this also runs when a prompt is cancelled or the write fails. The scope
  // must therefore be made before anything changes the format, encoding or password.
  ~TCopySettingsScope() {
    doc_.Format = format_;
    doc_.TextEncoding = encoding_;
    doc_.LineBreaks = lineBreaks_;
    doc_.Password = password_;
    doc_.CodKey = key_;
  }
  TCopySettingsScope(const TCopySettingsScope&) = delete;
  TCopySettingsScope& operator=(const TCopySettingsScope&) = delete;

 private:
  TDoc& doc_;
  int32_t format_, encoding_, lineBreaks_;
  std::string password_;
  std::shared_ptr<TCodKey> key_;
};

// The password of an encrypted save, sealed into the document; false when cancelled.
bool AskPasswordInto(TDoc& doc) {
  TSecretBytes password;
  // The document is touched only after the prompt is accepted; a cancel keeps its old password.
  if (!AskSavingPassword(password)) return false;
  SetDocPassword(doc, EncryptionManager().EncryptPassword(password));
  return true;
}

// What a copy needs before it is written in the chosen format: a password or an encoding.
bool PrepareCopyFormat(TDoc& doc, int32_t format, const TCompoundFragment* ranges) {
  // The prompts write their answers into the document itself, so the caller holds a
  // TCopySettingsScope around this and the write. Format changes only when no prompt was
  // cancelled.
  if (format == dfCod && !AskPasswordInto(doc)) return false;
  if (format == dfTxt && !ChooseTextEncoding(doc, ranges)) return false;
  doc.Format = format;
  return true;
}

// Clears the password hand-over record and refreshes the interface when a command ends.
struct TSaveCommandEnd {
  // Commands declare this object first, so it is destroyed last: the refresh is requested after
  // the other scopes have restored the document, whichever return was taken.
  ~TSaveCommandEnd() {
    ClearPasswordHandOver();
    RequestUIUpdate();
  }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shared pieces

int32_t& SaveDialogFilterIndex() {
  // One index serves all the save dialogs here. RunSaveDialog starts from it and stores the
  // accepted choice back, so a command that wants a certain format preselected sets it just
  // before.
  static int32_t index = 0;
  return index;
}

// Falls back to RTF both when no default is stored and when the stored one is not a writable
// format.
int32_t DefaultSaveFormat() {
  const int32_t format = DynamicOptions.DefDocTemplates ? DynamicOptions.DefDocTemplates->DefDocFmt : dfRtf;
  return IsWritableFormat(format) ? format : dfRtf;
}

// Ignores a format that cannot be written and creates the options record when there is none yet.
void SetDefaultSaveFormat(int32_t format) {
  if (!IsWritableFormat(format)) return;
  if (!DynamicOptions.DefDocTemplates) DynamicOptions.DefDocTemplates = std::make_unique<TDefDocTemplates>();
  DynamicOptions.DefDocTemplates->DefDocFmt = format;
}

// The result ends with "/" unless it is empty, so callers can append a file name directly:
// "/home/docs" becomes "/home/docs/".
WideString DocumentsFolderForSaving() {
  WideString folder;
  if (LoadSaveOptions.Paths.size() > 2) folder = LoadSaveOptions.Paths[2];
  if (folder.empty()) folder = DefaultFolderOfKind(2);
  if (!folder.empty() && folder.back() != u'/') folder += u'/';
  return folder;
}

// Proposes the document's name with the new extension ("report.rtf" and ".pdf" give "report.pdf"),
// moved to the documents folder when the document has no lasting place of its own. Gives an empty
// path on cancel and leaves the shared filter index alone.
WideString AskExportPath(TDoc& doc, const WideString& extension, const std::string& title, const std::string& filterName,
                         const std::string& patterns) {
  WideString proposed = doc.SpecialDoc || doc.FileName.empty() ? MakeDefaultDocName(&doc) : doc.FileName;
  proposed = WithoutExtension(proposed) + extension;
  if (doc.NeedsSaveAs || doc.SpecialDoc || doc.IsInTempFolder() || FolderOfPath(proposed).empty())
    proposed = DocumentsFolderForSaving() + FileNameOfPath(proposed);
  TFileDialogRequest request;
  request.Save = true;
  request.Title = title;
  request.Folder = WideToUtf8(FolderOfPath(proposed));
  request.FileName = WideToUtf8(FileNameOfPath(proposed));
  request.Filters = {{filterName, patterns}};
  if (!ExecuteFileDialog(request)) return WideString();
  return Utf8ToWide(request.Path);
}

// Fills the slot that the writer takes its new file from. The slot is emptied first, because the
// assignment alone would create the new stream while the previous one still existed, perhaps for
// the same path.
bool PrepareNewFile(const WideString& path) {
  PreparedNewFile().reset();
  PreparedNewFile() = CreateFileOrAsk(path);
  return PreparedNewFile() != nullptr;
}

bool MoveFileReplacing(const WideString& from, const WideString& to) {
  const std::string a = U8(from), b = U8(to);
  if (::rename(a.c_str(), b.c_str()) == 0) {
    // The new name on disk too.
    const int dir = ::open(b.substr(0, b.rfind('/') + 1).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The rename has already succeeded, so a folder that cannot be opened for syncing does not
    // turn the move into a failure.
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
    return true;
  }
  // EXDEV means the two names lie on different file systems, which rename cannot bridge. errno is
  // read before another system call can overwrite it; other errors end the move with the source
  // still in place.
  if (errno != EXDEV) return false;
  // Another file system: the copy is in place before the source goes.
  if (!SysCopyFile(a, b, scfOverwrite | scfKeepTimes)) return false;
  ::unlink(a.c_str());
  // The target is complete by now, so the move counts as done whatever unlink returned.
  return true;
}

// The copy keeps the source's last-write time: backup names and their interval test read it.
bool CopyFileReplacing(const WideString& from, const WideString& to) {
  return SysCopyFile(U8(from), U8(to), scfOverwrite | scfKeepTimes);
}

// Sets the encoding and line ends of a text save in the document. False means the form was
// cancelled, and the document then keeps its old values.
bool ChooseTextEncoding(TDoc& doc, const TCompoundFragment* ranges) {
  // A setting of 0 or more answers the question without a form; a negative one means ask.
  if (LoadSaveOptions.TxtEncoding >= 0) {
    doc.TextEncoding = LoadSaveOptions.TxtEncoding;
    doc.LineBreaks = LoadSaveOptions.TxtLineEnd;
    return true;
  }
  std::string sample;
  auto add = [&](const TTextRange& range) {
    // The range's every paragraph (GetText would give only its first).
    WideString text;
    doc.GetRangeText(range, 0, text);
    sample += WideToUtf8(text);
    sample += '\r';
    return sample.size() <= kEncodingSampleBytes;
  };
  if (ranges && ranges->Count() > 0) {
    // add runs inside the condition, so the range that passes the size limit is still part of the
    // sample and the loop ends right after it.
    for (int32_t i = 0; i < ranges->Count() && add(*ranges->Ranges(i)); ++i) {
    }
  } else {
    // Capped by the paragraph count, so that Par(p) is not asked for a paragraph past the end.
    const int32_t body = std::min(doc.StoryCounts[0], doc.ParCount());
    for (int32_t p = 0; p < body; ++p) {
      TTextRange range;
      // The range stops one short of Length: a Length of 6 gives 0 to 5, and max turns the -1 of a
      // zero Length into 0.
      MakeParTextRange(p, 0, std::max(0, doc.Par(p)->Length - 1), range);
      if (!add(range)) break;
    }
  }
  TTextConvRequest request;
  request.Opening = false;
  // The request only points into sample, which must stay alive and unchanged until the form has
  // closed.
  request.Preview = reinterpret_cast<const uint8_t*>(sample.data());
  request.PreviewLength = sample.size();
  request.Encoding = doc.TextEncoding;
  request.LineBreaks = doc.LineBreaks;
  // The preview uses the font at the start of the format's template; with no template, or an empty
  // one, the request keeps its initial font.
  if (TDoc* templ = GetFormatTemplateDoc(doc.Format)) {
    if (templ->ParCount() > 0) {
      TCharFormat cf;
      CharFormatAtParOffset(*templ->Par(0), 0, cf);
      request.Font = cf.Font;
    }
    TDoc::FreeIfNotOpen(templ);
  }
  if (!ExecuteTextConvForm(request)) return false;
  doc.TextEncoding = request.Encoding;
  doc.LineBreaks = request.LineBreaks;
  return true;
}

// True means the save may go on, which includes the cases where nothing is asked: the option is
// off, neither force nor AskProperties is set, or the format code is dfTxt or higher.
bool AskDocPropertiesOnFirstSave(TDoc& doc, bool force) {
  if (!(LoadSaveOptions.Flags & lsfAskPropertiesOnFirstSave) || !(force || doc.AskProperties) || doc.Format >= dfTxt) return true;
  if (doc.DocProps.Title.empty()) doc.DocProps.Title = FileNameFromFirstWords(&doc, WideString(), true);
  const bool ok = EditDocProperties(&doc);
  // Cleared whatever the answer was, so a later call without force does not ask again.
  doc.AskProperties = 0;
  return ok;
}

// ---------------------------------------------------------------------------------------------
// Save

int32_t TDoc::Save() {
  // The special document goes to one fixed file through SaveToFile, without the questions, backup
  // and version count below.
  if (SpecialDoc) {
    int32_t result;
    {
      TRtfBinaryPictureScope binary;
      result = SaveToFile(GetClippyBankFileName(), 0);
    }
    if (result == srSaved) NoteSavedForWritingStatistics(*this);
    return result;
  }
  // With NeedsSaveAs set the question is left to SaveAs, which asks it when its dialog runs.
  if (!NeedsSaveAs && !AskDocPropertiesOnFirstSave(*this, false)) return srCancelled;

  if (OpenedFromCopy) {
    // The file was held by another program when it was opened: ask before taking it back.
    try {
      // Opening for writing only tests whether the file is free again. The probe closes at the end
      // of the try block, before SaveAs makes its own file.
      TFileStream probe(U8(FileName), fmOpenReadWrite | fmShareDenyWrite);
    } catch (const EFOpenError& e) {
      ShowErrorFmtW(Msg(e.ErrorCode == EBUSY ? SFileIsUsedByAnother2277 : SCannotOpenFile), FileName);
      return SaveAs(FileName, true);
    }
    // Yes writes over the file under the same name, No opens the dialog to choose another, and any
    // other answer cancels.
    switch (ShowMessageDlgByIdFmtW(Msg(SDocumentEditedByAnotherApp), FileName, mkConfirmation, 3)) {
      case mrYes:
        return SaveAs(FileName, false);
      case mrNo:
        return SaveAs(FileName, true);
      default:
        return srCancelled;
    }
  }
  if (IsReadOnly()) {
    ShowInfo(FormatMsg(SDocumentWasOpenedAsRead, {FileName}));
    return SaveAs(FileName, true);
  }
  if (NeedsSaveAs || NeedsFormatChoice || IsInTempFolder()) {
    WideString proposed = FileName;
    // Only the file name survives: "/tmp/x/letter.rtf" is proposed as "letter.rtf" in the
    // documents folder.
    if (IsInTempFolder()) proposed = DocumentsFolderForSaving() + FileNameOfPath(FileName);
    const int32_t result = SaveAs(proposed, true);
    if (result != srSaved) TextLossWarned = 0;
    return result;
  }
  // A true result means the current format is not to be used, so the dialog opens with the default
  // format proposed.
  if (CheckSaveFormat(nullptr, Format)) {
    SaveDialogFilterIndex() = FormatToFilterIndex(DefaultSaveFormat());
    // Tells SaveAs to keep the filter index and extension chosen here. Without it, SaveAs would
    // set the index back to the document's current format when that one is writable.
    ChoosingFormat = 1;
    const int32_t result = SaveAs(WithFormatExtension(FileName, DefaultSaveFormat()), true);
    ChoosingFormat = 0;
    // An abandoned attempt must not leave the flag raised for the next save.
    if (result != srSaved) TextLossWarned = 0;
    return result;
  }
  // Another program changed or replaced the file since it was loaded or saved here.
  if (ChangedOnDisk(*this)) {
    switch (ShowMessageDlgByIdFmtW(Msg(SDocumentEditedByAnotherApp), FileName, mkConfirmation, 3)) {
      case mrYes:
        // With the handle gone, SaveAs prepares a new file; it skips that step when a usable
        // handle exists and the name is unchanged.
        CloseFileHandle();
        return SaveAs(FileName, false);
      case mrNo:
        return SaveAs(FileName, true);
      default:
        return srCancelled;
    }
  }
  // There is no handle when the file is on a removable drive or could not be reopened. SaveAs then
  // creates a new file under the same name.
  if (!FileHandle) return SaveAs(FileName, false);
  if (!IsHandleUsable()) {
    CloseFileHandle();
    return SaveAs(FileName, false);
  }

  // An encrypted document without a password yet (an empty file named as one) gets one now.
  if (Format == dfCod && Password.empty() && !AskPasswordInto(*this)) return srCancelled;
  // In place: the backup first, then the new file replaces the old one.
  if (!BackupDocFile(this, WideString(), 0)) return srCancelled;
  // The version is raised before the write because the file is to carry the new number, and put
  // back when nothing was saved: 4 is written as 5, and a failed write returns it to 4.
  const int32_t oldVersion = DocProps.Auto.Version;
  ++DocProps.Auto.Version;
  if (const int32_t written = WriteDoc(*this, WholeDocOptions(*this, Format)); written != srSaved) {
    DocProps.Auto.Version = oldVersion;
    return written;
  }
  NoteSavedForWritingStatistics(*this);
  if (IsRemovableDrive(FileName)) CloseFileHandle();
  // Dropped only after a successful write, because until then the safe copy still holds the
  // unsaved state.
  DiscardSafeCopy();
  RequestUIUpdate();
  return srSaved;
}

// ---------------------------------------------------------------------------------------------
// Save As

int32_t TDoc::SaveAs(const WideString& pathIn, bool showDialog) {
  // An empty path stands for the current name. Without the dialog, the path and the document's
  // current format are used as they are; with it, the loop below replaces both.
  TSaveCommandEnd commandEnd;
  WideString path = pathIn.empty() ? FileName : pathIn;
  int32_t newFormat = Format;
  bool rename = false;
  if (showDialog) {
    if (!AskDocPropertiesOnFirstSave(*this, true)) return srCancelled;
    WideString proposed = path;
    if (SpecialDoc) {
      proposed = WithFormatExtension(MakeDefaultDocName(this), DefaultSaveFormat());
      SaveDialogFilterIndex() = FormatToFilterIndex(DefaultSaveFormat());
    } else {
      if (!ChoosingFormat) {
        if (IsWritableFormat(Format))
          SaveDialogFilterIndex() = FormatToFilterIndex(Format);
        else
          proposed = WithFormatExtension(proposed, FilterIndexToFormat(SaveDialogFilterIndex()));
      }
      if (NeedsSaveAs && (LoadSaveOptions.Flags & lsfNameFromFirstWords)) proposed = FileNameFromFirstWords(this, proposed, false);
      // A document without a folder of its own is proposed in the documents folder.
      if (NeedsSaveAs || IsInTempFolder() || FolderOfPath(proposed).empty())
        proposed = DocumentsFolderForSaving() + FileNameOfPath(proposed);
    }
    // Handed over before the dialog opens; commandEnd clears the record again on every return from
    // here on.
    PasswordHandOver().FileName = FileName;
    PasswordHandOver().Password = Password;
    for (;;) {
      // Renaming needs an existing file that belongs to this document and that it may move, which
      // a read-only document, one opened from a copy or one never saved does not have.
      const bool offerRename = !IsReadOnly() && !OpenedFromCopy && !SpecialDoc && !NeedsSaveAs && FileExists(FileName);
      TSaveChoice choice;
      if (!RunSaveDialog(Msg(SSaveDocumentAs), proposed, offerRename, choice, NeedsSaveAs ? WideString() : FileName))
        return srCancelled;
      // A refused choice becomes the proposal of the next round, so the user corrects it instead
      // of starting over.
      proposed = choice.Path;
      // The document's own name is accepted unless its file is held elsewhere or was opened
      // read-only; then only a different name ends the loop.
      if (choice.Path != FileName) {
        if (RefuseOtherOpenDoc(*this, choice.Path)) continue;
      } else if (OpenedFromCopy) {
        ShowErrorFmtW(Msg(SFileIsUsedByAnother2277), choice.Path);
        continue;
      } else if (IsReadOnly()) {
        ShowInfo(FormatMsg(SDocumentWasOpenedAsRead, {choice.Path}));
        continue;
      }
      path = choice.Path;
      rename = choice.Rename && choice.Path != FileName;
      newFormat = choice.Format;
      break;
    }
  }

  // A batch conversion makes no backups of the files it replaces, and returns right after the
  // write.
  const bool batch = BatchConversionLevel() > 0;
  // Renaming an unchanged document moves its file. A file it replaces is backed up first, and a
  // link there is followed, as a written save does: the file the link names is replaced.
  if (rename && !NeedsSaving() && newFormat == Format) {
    if (!batch && FileExists(path) && !BackupDocFile(this, path, bfPathIsName)) return srCancelled;
    WideString destination;
    try {
      destination = Utf8ToWide(ResolveLinkTarget(U8(path)));
    } catch (const EInOutError&) {
      ShowFileError(path, 3);
      return srCancelled;
    }
    const WideString oldName = FileName;
    // Closed before the move and opened again on both outcomes. After a failed move FileName is
    // still the old name, so ReopenDocFile takes the old file back.
    CloseFileHandle();
    if (!MoveFileReplacing(oldName, destination)) {
      ShowFileError(path, 3);
      ReopenDocFile(*this);
      return srCancelled;
    }
    // The name the user chose is kept, not the resolved destination, so a document saved through a
    // link goes on being known by the link.
    FileName = path;
    RenameInRecentList(oldName, path);
    ReopenDocFile(*this);
    RefreshDocCaption(this);
    return srSaved;
  }

  // Must precede WholeDocOptions, which copies the encoding and line ends into the options.
  if (newFormat == dfTxt && !ChooseTextEncoding(*this, nullptr)) return srCancelled;
  // A refused format starts SaveAs again with the dialog on and the default format proposed. This
  // comes before the backup and the new file, so neither is made for a format that is not used.
  if (FileProgressAllowed() && CheckSaveFormat(nullptr, newFormat)) {
    ChoosingFormat = 1;
    SaveDialogFilterIndex() = FormatToFilterIndex(DefaultSaveFormat());
    const int32_t result = SaveAs(WithFormatExtension(path, DefaultSaveFormat()), true);
    ChoosingFormat = 0;
    if (result != srSaved) TextLossWarned = 0;
    return result;
  }
  if (!batch && FileExists(path) && !BackupDocFile(this, path, bfPathIsName)) return srCancelled;
  // An encrypted save asks for a password when the dialog ran or the document has none. The
  // exception is an encrypted document that already has a password and still needs its first file:
  // it keeps that password.
  if (newFormat == dfCod && (showDialog || Password.empty()) && !(Format == dfCod && !Password.empty() && NeedsSaveAs)) {
    if (!AskPasswordInto(*this)) return srCancelled;
  }

  if (FileHandle && !IsHandleUsable()) CloseFileHandle();
  // With a usable handle and an unchanged name no new file is prepared, as in Save. In the other
  // cases the file must exist before any document field changes, so this return needs no undoing.
  if ((!FileHandle || path != FileName) && !PrepareNewFile(path)) return srNotCreated;

  const WideString oldName = FileName;
  const int32_t oldVersion = DocProps.Auto.Version;
  // Name and version change before the write because the writer works from the document; both go
  // back when it fails. A save through the dialog starts at version 1, one without it counts on,
  // so 7 becomes 8.
  FileName = path;
  DocProps.Auto.Version = showDialog ? 1 : oldVersion + 1;
  TDocSavingOptions options = WholeDocOptions(*this, newFormat);
  if (SpecialDoc) options.Flags |= sfCopy;
  if (const int32_t written = WriteDoc(*this, options); written != srSaved) {
    FileName = oldName;
    DocProps.Auto.Version = oldVersion;
    return written;
  }
  // Leaves before the read-only marks, safe copy, recent list and caption are touched, and keeps
  // no handle open on the converted file.
  if (batch) {
    CloseFileHandle();
    return srSaved;
  }
  // The old file goes only now that the new one is in place.
  if (rename && oldName != path) ::unlink(U8(oldName).c_str());
  NoteSavedForWritingStatistics(*this);
  // The document now has a file it wrote itself, so the marks that made Save ask or open the
  // dialog are cleared.
  OpenedFromCopy = 0;
  OpenedReadOnly = ForcedReadOnly = 0;
  SetFlag(dsReadOnly, false);
  CreatedAt = FieldValues.SavedAt = Now();
  if (SpecialDoc) {
    // The special document keeps its own name: this was only an export, whose format becomes the
    // default for later saves.
    CloseFileHandle();
    FileName = oldName;
    SetDefaultSaveFormat(newFormat);
  } else {
    if (IsRemovableDrive(FileName)) CloseFileHandle();
    DiscardSafeCopy();
  }
  if (RecentLists[2] && !SpecialDoc) RecentLists[2]->AddToTop(FileName);
  // The window's caption names the new file, no longer a copy or read-only.
  RefreshDocCaption(this);
  return srSaved;
}

// ---------------------------------------------------------------------------------------------
// Copies

bool WriteDocCopy(TDoc& doc, const WideString& path, uint8_t flags) {
  // Bit 0 of flags selects HTML, which is written as dfTxt with sfHtml added. The new file must
  // already be in the PreparedNewFile slot.
  TDocSavingOptions options = WholeDocOptions(doc, (flags & 1) ? dfTxt : doc.Format);
  options.Flags = sfCopy | ((flags & 1) ? sfHtml : 0);
  // In clipboard mode the whole-document range shrinks to the extent of the selection.
  if (ClipboardCopyMode() && doc.HasSelection()) doc.GetSelectionExtent(options.Range);
  options.PreviousName = doc.FileName;
  struct TNameBack {
    TDoc& d;
    WideString name;
    // Restores the name even when the write leaves by an exception, as EAbort does on its way to
    // SaveToFile.
    ~TNameBack() { d.FileName = name; }
  } nameBack{doc, doc.FileName};
  doc.FileName = path;
  // WriteFile returns true when it did not succeed, hence the negation.
  return !doc.WriteFile(options);
}

// Writes a copy without backing up the target, raising the version or dropping the safe copy. A
// failed write and an aborted one both give srCancelled; only a file that could not be made gives
// srNotCreated.
int32_t TDoc::SaveToFile(const WideString& path, uint8_t flags) {
  if (!PrepareNewFile(path)) return srNotCreated;
  bool ok = false;
  try {
    ok = WriteDocCopy(*this, path, flags);
  } catch (const EAbort&) {
  }
  PreparedNewFile().reset();
  return ok ? srSaved : srCancelled;
}

namespace {

// The loop of the copy dialogs: until a name that no other open document has and that accept
// takes (accept shows its own refusal). False when cancelled.
bool ChooseCopyTarget(TDoc& doc, const std::string& title, WideString proposed, TSaveChoice& choice,
                      const std::function<bool(const TSaveChoice&)>& accept = nullptr) {
  for (;;) {
    if (!RunSaveDialog(title, proposed, false, choice)) return false;
    proposed = choice.Path;
    if (RefuseOtherOpenDoc(doc, choice.Path)) continue;
    if (accept && !accept(choice)) continue;
    return true;
  }
}

}  // namespace

int32_t TDoc::SaveCopyAs() {
  TSaveCommandEnd commandEnd;
  // Set before the proposed name is built, which takes its extension from this index.
  SaveDialogFilterIndex() = FormatToFilterIndex(IsWritableFormat(Format) ? Format : DefaultSaveFormat());
  const WideString proposed = DocumentsFolderForSaving() + FileNameOfPath(WithFormatExtension(FileName, FilterIndexToFormat(SaveDialogFilterIndex())));
  TSaveChoice choice;
  if (!ChooseCopyTarget(*this, Msg(SSaveCopyAs), proposed, choice)) return srCancelled;
  // Has to exist before PrepareCopyFormat, which changes the document's format and perhaps its
  // password or encoding.
  TCopySettingsScope keep(*this);
  if (!PrepareCopyFormat(*this, choice.Format, nullptr)) return srCancelled;
  const int32_t result = SaveToFile(choice.Path, 0);
  if (result == srSaved && RecentLists[2]) RecentLists[2]->AddToTop(choice.Path);
  return result;
}

int32_t TDoc::SaveAsTemplate() {
  TSaveCommandEnd commandEnd;
  const WideString folder = TemplateFilePath();
  if (!EnsureTemplatesFolder()) {
    ShowErrorFmtW(Msg(SErrorWritingFile), folder);
    return srNotCreated;
  }
  SaveDialogFilterIndex() = FormatToFilterIndex(DefaultSaveFormat());
  const WideString proposed = folder + FileNameOfPath(WithFormatExtension(FileName, DefaultSaveFormat()));
  TSaveChoice choice;
  // Refuses a path outside the templates folder with a message, after which ChooseCopyTarget shows
  // the dialog again.
  auto insideFolder = [&](const TSaveChoice& c) {
    if (IsInTemplatesFolder(c.Path)) return true;
    ShowInfo(FormatMsg(SDocumentTemplatesShouldBeStored, {folder}));
    return false;
  };
  if (!ChooseCopyTarget(*this, Msg(SSaveDocumentAsTemplate), proposed, choice, insideFolder)) return srCancelled;
  // Choosing the document's own file is an ordinary save, with the backup and version count that
  // SaveToFile leaves out.
  if (choice.Path == FileName) return Save();
  TCopySettingsScope keep(*this);
  if (!PrepareCopyFormat(*this, choice.Format, nullptr)) return srCancelled;
  return SaveToFile(choice.Path, 0);
}

namespace {

// The first sentence of the selection without its closing punctuation (a title).
WideString FirstSentenceOfSelection(TDoc& doc) {
  if (!doc.HasSelection()) return {};
  WideString text;
  // Only the first selected range supplies the title.
  doc.GetText(*doc.Selection->Ranges(0), 0, text);
  size_t end = text.size();
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // Any control character ends the title too, so a tab cuts it just as a line end does.
    if (c == u'\r' || c == u'\n' || c < 0x20) {
      end = i;
      break;
    }
    // A mark closes the sentence only before a space or at the end of the text: "Version 2.5 is
    // out. More" is cut after "out", not after "2".
    if ((c == u'.' || c == u'!' || c == u'?') && (i + 1 == text.size() || text[i + 1] == u' ')) {
      end = i;
      break;
    }
  }
  // The cut can leave other marks behind: "Really?!" is cut at "!", the one at the end, and the
  // loop below then takes off the "?".
  text.resize(end);
  while (!text.empty() && (text.back() == u'.' || text.back() == u'!' || text.back() == u'?')) text.pop_back();
  return CleanFileName(text, true);
}

}  // namespace

int32_t TDoc::SaveSelectionAs() {
  TSaveCommandEnd commandEnd;
  if (!HasSelection()) return srCancelled;
  // Ranges that touch or overlap are one piece of text: written as one range, in document order,
  // not through the holder document that separate pieces need.
  MergeAdjacentRanges(*Selection);
  TTextRange extent;
  GetSelectionExtent(extent);
  TSaveChoice choice;
  for (;;) {
    const int32_t format = DefaultSaveFormat();
    SaveDialogFilterIndex() = FormatToFilterIndex(format);
    const WideString proposed = DocumentsFolderForSaving() + FileNameOfPath(WithFormatExtension(MakeDefaultDocName(this), format));
    if (!ChooseCopyTarget(*this, Msg(SSaveSelectionAs), proposed, choice)) return srCancelled;
    if (!CheckSaveFormat(&extent, choice.Format)) break;
    // After a refused plain-text choice the next round proposes RTF; after another refused format
    // the default stays as it is.
    SetDefaultSaveFormat(choice.Format == dfTxt ? dfRtf : DefaultSaveFormat());
  }
  TCopySettingsScope keep(*this);
  // The title and the properties form change DocProps for this one file. The copy is declared
  // before propsBack, which refers to it and so must be destroyed first.
  const TDocProps props = DocProps;
  struct TPropsBack {
    TDoc& d;
    const TDocProps& p;
    ~TPropsBack() { d.DocProps = p; }
  } propsBack{*this, props};
  const WideString title = FirstSentenceOfSelection(*this);
  if (!title.empty()) DocProps.Title = title;
  if (choice.Format == dfCod && !AskPasswordInto(*this)) return srCancelled;
  if (!AskDocPropertiesOnFirstSave(*this, true)) return srCancelled;
  if (!SaveRangeToFile(choice.Path, choice.Format)) return srCancelled;
  // The default changes only after a successful save, so a cancelled command does not alter what
  // the next dialog proposes.
  SetDefaultSaveFormat(choice.Format);
  PlayEventSound(2060);
  return srSaved;
}

bool TDoc::SaveRangeToFile(const WideString& path, int32_t format) {
  if (!HasSelection()) return false;
  TCopySettingsScope keep(*this);
  // The sample comes from the selected ranges, so the preview shows the text that will be written.
  if (format == dfTxt && !ChooseTextEncoding(*this, Selection)) return false;
  TDocSavingOptions options = WholeDocOptions(*this, format);
  options.Flags = sfCopy;
  options.PreviousName = FileName;
  // One plain range can be written straight from this document. Several pieces or a table
  // selection are first gathered in a document of their own, as is a selection made in table
  // selection mode for dfDocx.
  const bool needsHolder =
      !HasSingleRangeSelection() || GetTableSelectionKind() != 0 || (TableSelectionMode != 0 && format == dfDocx);
  TDoc* written = this;
  if (needsHolder) {
    written = MakeSelectionHolder(*this);
    if (!written) {
      ShowInfo(Msg(SSelectionNotSavableYet));
      return false;
    }
    // The holder has its own paragraph numbers, so the range must be taken from it and not from
    // this document.
    written->SetRangeToMainPart(options.Range);
  } else {
    options.Range = *Selection->Ranges(0);
  }
  if (!PrepareNewFile(path)) {
    // The holder belongs to this method, so each return after its creation has to delete it, but
    // never the document itself.
    if (written != this) delete written;
    return false;
  }
  const WideString oldName = written->FileName;
  const uint8_t oldRecentOnly = written->SaveRecentOnly;
  written->FileName = path;
  written->SaveRecentOnly = 1;
  SelectionSaveMode() = true;
  const bool ok = [&] {
    struct TLower {
      // Lowered by a destructor, so the global mode does not stay on when an exception that
      // WriteDoc does not catch passes through.
      ~TLower() { SelectionSaveMode() = false; }
    } lower;
    return WriteDoc(*written, options) == srSaved;
  }();
  // When no holder was needed, these are the open document's own fields, which must come out of
  // the save unchanged.
  written->FileName = oldName;
  written->SaveRecentOnly = oldRecentOnly;
  if (written != this) delete written;
  return ok;
}
