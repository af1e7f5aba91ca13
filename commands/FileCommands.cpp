// The file group's executor: new, open, close, save, export, printing, e-mail, the file histories,
// document projects and the document bar's selection. The settings, tool and proofing ids of the
// same group are in commands/ToolCommands.cpp.
#include "commands/FileCommands.h"

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "commands/Command.h"
#include "commands/HotKeys.h"
#include "commands/ParamCommands.h"
#include "commands/ToolCommands.h"
#include "commands/ViewCommands.h"
#include "dialogs/PageFormat.h"
#include "docwindow/Clipboard.h"
#include "document/Document.h"
#include "document/FieldCodes.h"
#include "document/Fragment.h"
#include "document/Objects.h"
#include "document/Operations.h"
#include "document/ParFormat.h"
#include "document/StandIns.h"
#include "document/Statistics.h"
#include "files/Backups.h"
#include "files/Dispatcher.h"
#include "files/Projects.h"
#include "files/RetryWrites.h"
#include "files/SaveCommands.h"
#include "files/StandIns.h"
#include "files/Templates.h"
#include "files/forms/BatchConversion.h"
#include "files/forms/DocProperties.h"
#include "files/forms/WebPage.h"
#include "formats/EbookForm.h"
#include "formats/PdfOptions.h"
#include "foundation/CaptionLink.h"
#include "foundation/ConfigMan.h"
#include "foundation/Containers.h"
#include "foundation/Dialogs.h"
#include "foundation/InterfaceLink.h"
#include "foundation/Messages.h"
#include "foundation/Paths.h"
#include "foundation/Settings.h"
#include "foundation/ShellHelpers.h"
#include "foundation/Sounds.h"
#include "foundation/Utils.h"
#include "layout/DocPrint.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Shell.h"
#include "platform/ui/FileDialogs.h"

namespace {

// The event sounds of the file commands.
enum : int {
  kSoundNew = 2000,
  kSoundOpen = 2020,
  kSoundClose = 2040,
  kSoundSave = 2060,
  kSoundPrint = 2080,
  kSoundPreview = 2100,
  kSoundMail = 2120,
  kSoundStatistics = 2160,
};

// The recent lists (ConfigMan's RecentLists): document folders, recent documents, recently
// closed ones, inserted documents and inserted pictures.
enum : int { kDocPathsList = 0, kRecentDocsList = 2, kClosedDocsList = 3, kInsertDocsList = 4, kInsertPicsList = 5 };

// The New command asks for a template (General Flags bit 25).
constexpr uint32_t kNewAsksForTemplate = 1u << 25;

// Accepts null, so it can be asked about GetActiveDoc() or a list entry alike; IsNewDoc below
// dereferences its argument and needs a real document.
bool IsCollectorDoc(const TDoc* d) { return d && d->Flag(dsClipboardCollector); }
// A document counts as new while the never-saved flag is set, even if it already carries a name,
// and also when the name is empty. Callers use this to decide that there is no file on disk to
// open, delete or measure.
bool IsNewDoc(const TDoc* d) { return d->Flag(dsNeverSaved) || d->FileName.empty(); }

void UpdateMainCaption() {
  if (FileCommandHost().UpdateMainCaption) FileCommandHost().UpdateMainCaption();
}
void RepaintDocBar() {
  if (FileCommandHost().RepaintDocBar) FileCommandHost().RepaintDocBar();
}

// The project's file name without folder and extension.
WideString ProjectTitle() {
  // Gives an empty string when no project is open. A project at "/docs/Book.qdpr" gives "Book",
  // which the question texts show to the user.
  const auto& project = OpenDocProject();
  return project ? WithoutExtension(FileNameOfPath(project->Path)) : WideString();
}

// Any result other than srSaved counts as not saved, so a cancelled dialog and a write error look
// the same to the callers, which then stop what they were doing.
bool SaveSucceeded(int32_t result) { return result == srSaved; }

// The sound depends on CreateNewDoc returning a document, so a refused or failed creation stays
// silent. An empty templatePath means no template was picked; chosen is true when the user
// selected one.
void CreateDocument(const WideString& templatePath, int32_t format, bool chosen) {
  if (CreateNewDoc(templatePath, format, chosen)) PlayEventSound(kSoundNew);
}

// The chosen name is kept in GeneralOptions.DocTemplate before the document is created, so it is
// proposed next time even if the creation then fails. The name is relative to the template folder,
// hence the joining with TemplateFilePath().
void NewDocumentFromTemplate() {
  WideString name = GeneralOptions.DocTemplate;
  if (!ChooseTemplateFile(name)) return;
  GeneralOptions.DocTemplate = name;
  CreateDocument(TemplateFilePath() + name, 7, true);
}

// DefDocTemplates may be null; format 0 is used then. Command 100 and CombineDocuments both take
// their format from here.
int32_t DefaultNewFormat() {
  return DynamicOptions.DefDocTemplates ? DynamicOptions.DefDocTemplates->DefDocFmt : 0;
}

// The limit on open documents is checked before the dialog appears and again before each file.
// With room for two more documents and five files picked, the loop ends after two successful loads
// and the other three are left alone.
void OpenDocuments() {
  if (!CanOpenMoreDocuments()) return;
  TFileDialogRequest request;
  request.Title = "Open";
  request.Filters = BuildFileFilter();
  request.FilterIndex = static_cast<int>(request.Filters.size()) - 1;
  request.MultiSelect = true;
  request.Preview = true;
  request.ShowReadOnlyOption = true;
  if (!ExecuteFileDialog(request)) return;
  // With multiple selection the dialog reports its choices in Paths; the single Path is the
  // fallback when that list comes back empty, so one picked file is not lost.
  std::vector<std::string> paths = request.Paths;
  if (paths.empty() && !request.Path.empty()) paths.push_back(request.Path);
  TDocDispatcher& dispatcher = GetDocDispatcher();
  const uint16_t readOnly = request.ReadOnly ? kDocOpenReadOnly : 0;
  for (const std::string& path : paths) {
    if (!CanOpenMoreDocuments()) break;
    // The chosen type narrows the listing only: the file's content decides how it is read.
    // Raised for this file only, and lowered even when the load throws.
    struct TReadOnlyScope {
      // Keeps the bit it raised so that the destructor lowers that one and leaves the other open
      // flags as they are. With readOnly 0, the constructor ORs in nothing and the destructor
      // masks with 0xFFFF, so neither changes the flags. The complement is computed as an int,
      // which is why it is cast back to 16 bits.
      uint16_t Bit;
      explicit TReadOnlyScope(uint16_t bit) : Bit(bit) { DocOpenFlags() |= bit; }
      ~TReadOnlyScope() { DocOpenFlags() &= static_cast<uint16_t>(~Bit); }
    } scope(readOnly);
    // Runs while scope is alive, so the dispatcher sees the read-only bit. A file that fails to
    // open makes no sound and does not stop the loop.
    if (dispatcher.OpenDocument(Utf8ToWide(path), 7, 0)) PlayEventSound(kSoundOpen);
  }
}

// Unlike NewDocumentFromTemplate, the choice is not written back to GeneralOptions.DocTemplate:
// editing a template leaves the default for new documents unchanged. odNoRecent goes along with
// the open request for the template.
void OpenTemplateForEditing() {
  WideString name = GeneralOptions.DocTemplate;
  if (!ChooseTemplateFile(name)) return;
  if (GetDocDispatcher().OpenDocument(TemplateFilePath() + name, 7, odNoRecent)) PlayEventSound(kSoundOpen);
}

// After a close: with a project open and no document left, offers to close the project too.
void ProjectQuestion() {
  // Call this after the documents are closed, since it looks at the list as it stands. A Yes runs
  // command 1315, which ends in CloseProject and asks its own question about saving the project.
  if (!OpenDocProject() || !OpenDocumentList().empty()) return;
  if (ShowMessageDlg(FormatMsg(306, {ProjectTitle()}), mkConfirmation, mbYes | mbNo) == mrYes) ExecuteCommand(1315);
}

// The host's callback takes precedence over reading the keyboard directly, so whoever fills in the
// host can decide the answer.
bool CtrlHeld() {
  if (FileCommandHost().CtrlHeld) return FileCommandHost().CtrlHeld();
  return IsKeyDown(0x11);
}
// True while the hot key manager is turning a key press into a command. CloseDocuments needs this
// because a shortcut may itself contain Ctrl, and the held key would then say nothing about the
// user's wish to keep the active document.
bool RunByHotKey() { return (HotKeyManager().KeyFlags & THotKeyManager::kKeyTranslating) != 0; }

// The close query comes first, as it can still be refused; after CloseDoc the pointer must not be
// used again. The project question follows last because it depends on whether this was the last
// open document.
void CloseActiveDocument(TDoc* doc) {
  if (!doc || !DocWindowCloseQuery(doc)) return;
  GetDocDispatcher().CloseDoc(doc, true);
  PlayEventSound(kSoundClose);
  ProjectQuestion();
}

// Returns the list by value. Callers walk their own copy, so closing a document during the loop
// cannot invalidate their iterators, though the pointers in the copy may go stale; that is why
// closing loops ask IsDocumentOpen first.
std::vector<TDoc*> OpenDocs() { return OpenDocumentList(); }

// The ZIP name proposed for documents: one document's name with ".zip", several "%d_files.zip".
WideString ZipNameFor(const std::vector<TDoc*>& docs) {
  // A single "report.rtf" gives "report.zip"; three documents give "3_files.zip". The name comes
  // through GetFileName rather than the FileName field, which is empty for some new documents.
  if (docs.size() == 1) {
    WideString name;
    docs[0]->GetFileName(name);
    return WithoutExtension(FileNameOfPath(name)) + u".zip";
  }
  return FormatMsgW(285, {static_cast<int32_t>(docs.size())});
}

void SaveDocumentsAsZip(const std::vector<TDoc*>& docs) {
  if (docs.empty()) return;
  TFileDialogRequest request;
  request.Save = true;
  request.Title = "Save As Zip";
  // The dialog starts in the document's own folder only for a single document that has been saved.
  // For several documents, or a new one, the folder is left empty and the dialog decides.
  const WideString folder = docs.size() == 1 && !IsNewDoc(docs[0]) ? FolderOfPath(docs[0]->FileName) : WideString();
  request.Folder = WideToUtf8(folder);
  request.FileName = WideToUtf8(ZipNameFor(docs));
  request.Filters.push_back({"Zip archives", "*.zip"});
  if (!ExecuteFileDialog(request)) return;
  SaveDocsAsZip(docs, Utf8ToWide(request.Path));
}

void SendDocumentsZipped(const std::vector<TDoc*>& docs) {
  if (docs.empty()) return;
  const WideString name = ZipNameFor(docs);
  // The proposed name is tried first in the temporary folder. If "report.zip" is already there, a
  // fresh name is made, so the existing file is not overwritten and not deleted at the end.
  WideString path = WithTrailingBackslash(GetTempFolder()) + name;
  if (FileExists(path)) path = MakeTempFileName(u".zip");
  if (!SaveDocsAsZip(docs, path)) return;
  // The mail client shows the archive's file name: a fresh temporary name when the chosen one
  // was taken in the temporary folder.
  SendFilesByMail({path});
  // The archive is temporary and belongs to this function, so it is removed once SendFilesByMail
  // has returned; that call must be finished with the file by then.
  WipeAndDeleteFile(path);
}

void SaveToBackups(TDoc& doc) {
  // The file on disk can serve as the backup's source only when the document is unmodified and its
  // file is held open. Otherwise the current content is first written to a temporary file and that
  // file is handed over.
  if (doc.Modified || !doc.FileHandle) {
    const WideString temp = MakeTempFileNameOfKind(0);
    // MakingBackup is raised around both the save and the backup, so code called from either can
    // tell this write from an ordinary save. It has to be lowered again on the failure path too,
    // which is why the result is tested inside the bracket rather than returned on.
    doc.MakingBackup = 1;
    const int32_t result = doc.SaveToFile(temp, 0);
    // bfMove lets the backup take the temporary file instead of copying it. The unlink below then
    // finds nothing; it matters when the save failed or the file was not taken.
    if (result == srSaved) BackupDocFile(&doc, temp, bfNoInterval | bfMove | bfEvenIfOff);
    doc.MakingBackup = 0;
    ::unlink(WideToUtf8(temp).c_str());
  } else {
    // The empty path stands for the document's own file. bfMove is left out here, because the
    // user's file must stay where it is.
    BackupDocFile(&doc, WideString(), bfNoInterval | bfEvenIfOff);
  }
}

void TogglePreview(TDoc& doc) {
  // Header and footer editing is left only on the way into the preview, and before the mode
  // changes. Leaving the preview needs no such step.
  if (!doc.PreviewMode) LeaveHeaderFooter();
  doc.SetPreviewMode(!doc.PreviewMode);
  PlayEventSound(kSoundPreview);
}

// The caret page's orientation turned around, for the default apply-to choice (the caret's
// section, the sections of the selection or the whole document).
void TogglePageOrientation(TDoc& doc) {
  // The mask offers choices 0, 3 and 4. With a null first argument no list is filled in and just
  // the default choice comes back; a negative value means there is none, and nothing is changed.
  const int32_t choice = doc.FillApplyToChoices(nullptr, (1u << 0) | (1u << 3) | (1u << 4));
  if (choice < 0) return;
  TPageParams page;
  // Every page setting starts as undefined and only Landscape is given a value, so margins, sizes
  // and the rest are not requested to change.
  ClearPageParams(page);
  const TSection* section = doc.GetPageSetupSection(doc.Caret.Pos.Par);
  // Only a section whose Landscape is exactly 1 turns to portrait. A missing section or any other
  // value gives 1, so the first use of the command leads to landscape.
  page.Landscape = section && section->Page.Landscape == 1 ? 0 : 1;
  TTextRange range{};
  const TTextRange* scope = nullptr;
  if (choice == 3) {
    doc.SectionRangeOfPar(doc.Caret.Pos.Par, range);
    scope = &range;
  } else if (choice == 4 && doc.HasSelection()) {
    // The range is widened to whole sections: from the start of the section holding the
    // selection's first paragraph to the end of the one holding its last. A selection from the
    // middle of section 2 into section 4 covers sections 2 to 4 completely.
    TTextRange extent, first, last;
    doc.Selection->GetExtent(extent);
    doc.SectionRangeOfPar(extent.Start.Pos.Par, first);
    doc.SectionRangeOfPar(extent.End.Pos.Par, last);
    range.Start = first.Start;
    range.End = last.End;
    scope = &range;
  }
  // scope stays null for choice 0, where no range is needed. For the others it points to the local
  // range, which lives until this call returns.
  doc.FormatSections(static_cast<uint8_t>(choice), scope, &page, 0, 0);
}

// The page settings of the section at the selection's start (or the caret); with a selection,
// each compared setting in which a touched section differs becomes undefined. The page-format
// dialog applies the defined ones.
void EditPageSettings(TDoc& doc) {
  TTextRange extent{};
  if (doc.HasSelection())
    doc.Selection->GetExtent(extent);
  else
    extent.Start = extent.End = doc.Caret;
  const TSection* first = doc.GetPageSetupSection(extent.Start.Pos.Par);
  if (!first) return;
  // Works on a copy, so the merging below and the dialog leave the section untouched until
  // FormatSections runs.
  TPageParams page = first->Page;
  if (doc.HasSelection()) {
    TPageParams undefined;
    ClearPageParams(undefined);
    // A null range asks for the sections of the selection. The list is handed to this function,
    // which gives it back through ReleaseList after the loop.
    TList* sections = doc.GetSectionsOfRangeOrSelection(nullptr);
    for (int32_t i = 0; i < sections->Count; ++i) {
      const TPageParams& other = sections->Get<TSection>(i)->Page;
      // A setting that has become undefined stays so. With widths 100, 200, 100 the second section
      // makes the width undefined, and the third differs from the undefined value, so it is set to
      // undefined again. Comparing with the running result is therefore enough, without
      // remembering the first section's value.
      auto merge = [](auto& field, const auto& theirs, const auto& none) {
        if (field != theirs) field = none;
      };
      merge(page.Width, other.Width, undefined.Width);
      merge(page.Height, other.Height, undefined.Height);
      merge(page.Landscape, other.Landscape, undefined.Landscape);
      merge(page.MarginLeft, other.MarginLeft, undefined.MarginLeft);
      merge(page.MarginRight, other.MarginRight, undefined.MarginRight);
      merge(page.MarginTop, other.MarginTop, undefined.MarginTop);
      merge(page.MarginBottom, other.MarginBottom, undefined.MarginBottom);
      merge(page.HeaderDistance, other.HeaderDistance, undefined.HeaderDistance);
      merge(page.FooterDistance, other.FooterDistance, undefined.FooterDistance);
      merge(page.MirrorMargins, other.MirrorMargins, undefined.MirrorMargins);
      merge(page.FacingPages, other.FacingPages, undefined.FacingPages);
      merge(page.TitlePage, other.TitlePage, undefined.TitlePage);
      merge(page.EndnotesAtDocEnd, other.EndnotesAtDocEnd, undefined.EndnotesAtDocEnd);
      merge(page.LineNumberDistance, other.LineNumberDistance, undefined.LineNumberDistance);
      merge(page.LineNumberStart, other.LineNumberStart, undefined.LineNumberStart);
      // The restart kind is reached through a getter and a setter, so it cannot be passed to
      // merge, which needs a reference to a field. A new page setting must be added to this list
      // as well, or the dialog would show the first section's value for a mixed selection.
      if (page.LineNumberRestartKind() != other.LineNumberRestartKind()) page.SetLineNumberRestartKind(0x80);
    }
    ReleaseList(sections);
  }
  uint8_t applyTo = 0;
  // The dialog changes page and applyTo in place. When it is cancelled, both are dropped and no
  // section is formatted.
  if (!ExecutePageFormatForm(&doc, page, applyTo)) return;
  doc.FormatSections(applyTo, nullptr, &page, 0, 0);
}

void ToggleReadOnly(TDoc& doc, bool readOnly) {
  // The flag is set before ApplyReadOnlyToggle, which gets no value of its own, and the caption is
  // refreshed after both. Repainting the document bar is left to the callers, so a loop over many
  // documents repaints once.
  doc.SetFlag(dsReadOnly, readOnly);
  doc.ApplyReadOnlyToggle();
  RefreshDocCaption(&doc);
}

// The recent lists are held by pointer and may not exist, so this helper and the two below do
// nothing for a missing list.
void RemoveMissing(int list) {
  if (RecentLists[list]) RecentLists[list]->RemoveMissing();
}
void EmptyList(int list) {
  if (RecentLists[list]) RecentLists[list]->Trim(0);
}
void ForgetPath(int list, const WideString& path) {
  // IndexOf gives a negative number for a path that is not listed; the call then has no effect, so
  // callers need not check first.
  if (!RecentLists[list]) return;
  const int i = RecentLists[list]->IndexOf(path);
  if (i >= 0) RecentLists[list]->Delete(i);
}

// The project-closing road (1315: the documents close too; 1316: they stay open). False when the
// user cancelled or something was not saved: the project stays open.
void CloseProject(bool closeDocuments) {
  // Yes saves, No closes without saving the project, and any other answer, including a closed
  // dialog, leaves everything as it is. All saving and all questions come before the reset below,
  // because up to that point the function can still return with the project open.
  if (!OpenDocProject()) return;
  const int answer = ShowMessageDlg(FormatMsg(307, {ProjectTitle()}), mkConfirmation, mbYes | mbNo | mbCancel);
  if (answer != mrYes && answer != mrNo) return;
  if (answer == mrYes) {
    if (!SaveAllDocuments()) return;
    if (OpenDocProject() && !SaveDocProject(*OpenDocProject(), OpenDocProject()->Path)) return;
  }
  if (closeDocuments) {
    // Every modified document's own close question runs first: a Cancel keeps everything open.
    for (TDoc* doc : OpenDocs())
      if (!doc->SpecialDoc && !IsCollectorDoc(doc) && !DocWindowCloseQuery(doc)) return;
  }
  // The project is released before its documents are closed, so code that runs during the closing
  // finds no open project and cannot ask about it again.
  OpenDocProject().reset();
  if (closeDocuments) NotifyAllDocuments(1315);
  UpdateMainCaption();
  RequestUIUpdate();
}

void NewProject() {
  TFileDialogRequest request;
  request.Save = true;
  request.Title = "New Document Project";
  request.Folder = WideToUtf8(DefaultFolderOfKind(2));
  request.FileName = Msg(252);
  request.Filters.push_back({"Document projects", "*.qdpr"});
  if (!ExecuteFileDialog(request)) return;
  // An open project is closed through the ordinary command, with its questions. If one is still
  // open afterwards the user cancelled, and the new project is given up. The new one exists in
  // memory with its path; no file is written here.
  if (OpenDocProject()) ExecuteCommand(1315);
  if (OpenDocProject()) return;
  OpenDocProject() = std::make_unique<TDocProject>();
  OpenDocProject()->Path = Utf8ToWide(request.Path);
  UpdateMainCaption();
}

void OpenProject() {
  TFileDialogRequest request;
  request.Title = "Open Document Project";
  request.Filters.push_back({"Document projects", "*.qdpr"});
  if (!ExecuteFileDialog(request)) return;
  // The dispatcher opens the project as it would any path, so closing or replacing a current
  // project is not handled in this function.
  GetDocDispatcher().OpenPath(Utf8ToWide(request.Path));
}

bool SaveProjectDocuments() {
  // The documents are saved before the project file, and the first one that is not saved ends the
  // run, leaving the project file unwritten. Special documents and the clipboard collector are
  // passed over.
  for (TDoc* doc : OpenDocs()) {
    if (IsCollectorDoc(doc) || doc->SpecialDoc || !doc->NeedsSaving()) continue;
    if (!SaveSucceeded(doc->Save())) return false;
  }
  return OpenDocProject() && SaveDocProject(*OpenDocProject(), OpenDocProject()->Path);
}

void SaveProjectAs() {
  if (!OpenDocProject()) return;
  TFileDialogRequest request;
  request.Save = true;
  request.Title = "Save Document Project As";
  request.FileName = WideToUtf8(OpenDocProject()->Path);
  request.Filters.push_back({"Document projects", "*.qdpr"});
  if (!ExecuteFileDialog(request)) return;
  // Paths compare as the file system does: case-sensitively.
  const WideString chosen = Utf8ToWide(request.Path);
  // Choosing the present path again does nothing, not even a save. Otherwise the path is changed
  // first, since command 1313 writes to whatever path the project holds.
  if (chosen == OpenDocProject()->Path) return;
  OpenDocProject()->Path = chosen;
  ExecuteCommand(1313);
  UpdateMainCaption();
}

std::vector<TDoc*> SelectionList() { return DocumentsToActOn(); }

// The size of a document's file as it stands: the size read when it was loaded while the file is
// held open, else the file's size now; 0 for a document without a file.
int64_t DocFileSize(const TDoc& doc) {
  // A negative FileSize is not usable as a size, so the file is measured instead. The max below
  // likewise turns a negative answer from FileSizeOf into 0, which keeps the total of several
  // documents from shrinking.
  if (doc.FileHandle && doc.FileSize >= 0) return doc.FileSize;
  if (IsNewDoc(&doc)) return 0;
  WideString name;
  doc.GetFileName(name);
  return std::max<int64_t>(0, FileSizeOf(name));
}

void SelectedDocumentsStatistics() {
  const std::vector<TDoc*> docs = SelectionList();
  if (docs.empty()) return;
  TDocStatistics sum;
  int64_t size = 0;
  constexpr int kFormatNames = 7;
  int32_t perFormat[kFormatNames] = {};
  for (TDoc* d : docs) {
    const TDocStatistics st = DocumentStatistics(*d);
    sum.Pages += st.Pages;
    sum.Words += st.Words;
    sum.Sentences += st.Sentences;
    sum.CharsNoSpaces += st.CharsNoSpaces;
    sum.CharsWithSpaces += st.CharsWithSpaces;
    sum.Paragraphs += st.Paragraphs;
    sum.Lines += st.Lines;
    sum.Footnotes += st.Footnotes;
    sum.Endnotes += st.Endnotes;
    sum.Pictures += st.Pictures;
    sum.Tables += st.Tables;
    size += DocFileSize(*d);
    // The range check guards the array index. A document with a format outside 0 to 6 still counts
    // in the sums and the size, but is not named in the list of formats.
    if (d->Format >= 0 && d->Format < kFormatNames) ++perFormat[d->Format];
  }
  std::string formats;
  // Message 689 + f names format f. Two documents of format 0 and one of format 2 give message 689
  // with " (2)", a comma, then message 691 with " (1)". For a single document the count is left
  // out.
  for (int f = 0; f < kFormatNames; ++f) {
    if (!perFormat[f]) continue;
    if (!formats.empty()) formats += ", ";
    formats += Msg(689 + f);
    if (docs.size() > 1) formats += " (" + std::to_string(perFormat[f]) + ")";
  }
  // The page line appears only when some document reported pages; otherwise the text begins with
  // the word count.
  std::string text = sum.Pages > 0 ? FormatMsg(1379, {FormatGroupedNumber(sum.Pages)}) : std::string();
  const std::string sizeText = FormatGroupedNumber(size);
  text += FormatMsg(1380, {FormatGroupedNumber(sum.Words), FormatGroupedNumber(sum.Sentences),
                           FormatGroupedNumber(sum.CharsNoSpaces), FormatGroupedNumber(sum.CharsWithSpaces),
                           FormatGroupedNumber(sum.Paragraphs), FormatGroupedNumber(sum.Lines), sum.Footnotes,
                           sum.Endnotes, sum.Tables, sum.Pictures, FormatMsg(924, {sizeText}), formats});
  PlayEventSound(kSoundStatistics);
  if (FileCommandHost().ShowStatistics)
    FileCommandHost().ShowStatistics(Msg(1378), text);
  else
    ShowMessageDlg(text, mkInformation, mbOK);
}

// A new document holding the main text of every selected document in list order; links from one
// of them to a bookmark in another become links to the bookmark alone.
void CombineDocuments() {
  const std::vector<TDoc*> docs = SelectionList();
  if (docs.empty()) return;
  TDoc* target = CreateNewDoc(WideString(), DefaultNewFormat(), false);
  // Without a target there is nowhere to paste, so the sources are not read at all.
  if (!target) return;
  for (TDoc* d : docs) {
    std::string rtf;
    TTextRange all{};
    d->SetRangeToMainPart(all);
    // The depth is raised around the RTF writing alone, to mark it as a transfer inside the
    // program. It is a counter, so it must be lowered before the continue below, or later writes
    // would be treated as internal too.
    ++InternalTransferDepth;
    const bool written = WriteRangeRtf(*d, all, rtf);
    --InternalTransferDepth;
    if (!written) continue;
    TPasteRequest request;
    request.Source = 2;
    request.Mode = kStandardPasteMode;
    request.Memory = &rtf;
    // The request is cast to TObject* before TOpArg so that the operation receives the address of
    // the base part, which is the type it can cast back from. Both request and rtf are locals of
    // this loop pass, so the operation must not keep their addresses.
    target->DoOperation1(okPaste, reinterpret_cast<TOpArg>(static_cast<TObject*>(&request)));
  }
  // Relative link targets are resolved against the first document's folder, without changing
  // the process's current folder (worker threads share it).
  const WideString base = FolderOfPath(docs[0]->FileName);
  // Runs after all documents are pasted, over the target's fields alone; the source documents keep
  // their links. Links without a file already point inside the document, and links without a
  // bookmark have no place to lead to, so both are skipped.
  for (int32_t i = 0; target->Fields && i < target->Fields->Count; ++i) {
    TField* f = target->Fields->Get<TField>(i);
    if (f->Kind != fkField || f->Type != ftHyperlink) continue;
    WideString file, bookmark;
    ParseHyperlinkField(f->Code, file, bookmark, nullptr);
    if (file.empty() || bookmark.empty()) continue;
    // With a first document in "/home/docs/", the link file "part2.rtf" becomes
    // "/home/docs/part2.rtf". If a selected, saved document has exactly that name, the field is
    // rebuilt with the bookmark alone; a path written differently does not match.
    const WideString path = file[0] == u'/' ? file : WithTrailingBackslash(base) + file;
    if (std::any_of(docs.begin(), docs.end(), [&](TDoc* d) { return !IsNewDoc(d) && d->FileName == path; }))
      f->Code = BuildHyperlinkField(WideString(), bookmark, WideString());
  }
  // The pastes and link changes leave no undo steps behind, so Undo cannot take the new document
  // apart again.
  target->ClearUndoHistory();
}

// Writes the selected documents as a new project file, through safe saving: a failed write
// offers Retry and Cancel, and Cancel leaves the old file as it was.
void SaveSelectionAsProject() {
  const std::vector<TDoc*> docs = SelectionList();
  TFileDialogRequest request;
  request.Save = true;
  request.Title = "Save As Document Project";
  request.Folder = WideToUtf8(DefaultFolderOfKind(2));
  request.FileName = Msg(252);
  request.Filters.push_back({"Document projects", "*.qdpr"});
  if (!ExecuteFileDialog(request)) return;
  // New documents are saved first because the project text is made from documents that need a file
  // to refer to. One that is not saved ends the command before the project file is touched.
  for (TDoc* doc : docs)
    if (!IsCollectorDoc(doc) && IsNewDoc(doc) && !SaveSucceeded(doc->Save())) return;
  WriteFileOrAsk(Utf8ToWide(request.Path), MakeDocProjectTextFor(docs, GetActiveDoc()));
}

// The favourites road: the project or the document goes to the one favourites folder, or to the
// folder the user picks.
void AddToFavorites(TDoc* doc) {
  if (!doc) return;
  WideString entry = doc->FileName;
  // With a project open the user chooses what to add: Yes takes the project's path, No keeps the
  // document's, and any other answer ends the function with nothing added.
  if (OpenDocProject()) {
    const std::string text = FormatMsg(1004, {ProjectTitle(), doc->FileName});
    const int answer = ShowMessageDlg(text, mkConfirmation, mbYes | mbNo | mbCancel);
    if (answer == mrCancel || (answer != mrYes && answer != mrNo)) return;
    if (answer == mrYes) entry = OpenDocProject()->Path;
  }
  if (entry != (OpenDocProject() ? OpenDocProject()->Path : WideString())) {
    if (IsCollectorDoc(doc)) {
      ShowMessageDlg(Msg(1005), mkError, mbOK);
      return;
    }
    if (IsNewDoc(doc)) {
      ShowMessageDlg(Msg(1006), mkError, mbOK);
      return;
    }
  }
  TFileCommandHost& host = FileCommandHost();
  // Without the FavoriteFolders callback the list is empty. With no folder or one, the user is not
  // asked and record.Folder stays empty.
  const std::vector<WideString> folders = host.FavoriteFolders ? host.FavoriteFolders() : std::vector<WideString>{};
  // The favourite is named after the entry's file.
  TFavoriteParams record{entry, WideString(), WideString()};
  if (folders.size() > 1) {
    // Several folders need a choice. If the host cannot ask, or the user declines, nothing is
    // added.
    if (!host.AddToFavorites || !host.AddToFavorites(record.Folder)) {
      RequestUIUpdate();
      return;
    }
  }
  ExecuteCommandWithParam(200600, &record);
  RequestUIUpdate();
}

void SetSelectionReadOnly() {
  const std::vector<TDoc*> docs = SelectionList();
  // The target state is worked out once, before any document changes. When command 1430 shows as
  // checked the documents are made writable, otherwise read-only; reading the state inside the
  // loop could flip the direction halfway. Documents already in the target state are skipped.
  const bool readOnly = GetCommandState(1430) != 1;
  for (TDoc* doc : docs) {
    if (IsCollectorDoc(doc) || doc->Flag(dsReadOnly) == readOnly) continue;
    ToggleReadOnly(*doc, readOnly);
  }
  RepaintDocBar();
}

}  // namespace

TFileCommandHost& FileCommandHost() {
  // Created on the first call and shared by every caller for the rest of the run. The callbacks
  // may be unset, so the code here tests each one before calling it.
  static TFileCommandHost host;
  return host;
}

bool CloseDocuments(const std::vector<TDoc*>* given) {
  // Works on a copy, so the caller's list is not changed when the active document is taken out.
  // Holding Ctrl keeps the active document open, but only when the command covers all documents
  // and did not come from a hot key.
  std::vector<TDoc*> docs = given ? *given : OpenDocs();
  if (!given && !RunByHotKey() && CtrlHeld()) {
    TDoc* active = GetActiveDoc();
    docs.erase(std::remove(docs.begin(), docs.end(), active), docs.end());
  }
  // All questions are asked before anything is closed: if the third of five documents is refused,
  // all five stay open. The second loop checks IsDocumentOpen because closing one document may
  // have closed another. An empty list also gives true.
  for (auto it = docs.rbegin(); it != docs.rend(); ++it)
    if (!DocWindowCloseQuery(*it)) return false;
  for (auto it = docs.rbegin(); it != docs.rend(); ++it)
    if (IsDocumentOpen(*it)) GetDocDispatcher().CloseDoc(*it, true);
  PlayEventSound(kSoundClose);
  RequestUIUpdate();
  return true;
}

bool SaveAllDocuments() {
  bool saved = false;
  // Stops at the first document that is not saved; those saved before it stay saved, but the
  // project is not written. The result is true when there was nothing to save, and the sound is
  // played only if some document was written.
  for (TDoc* doc : ListOpenDocs()) {
    if (!doc->Modified && !IsNewDoc(doc)) continue;
    if (!SaveSucceeded(doc->Save())) return false;
    saved = true;
  }
  if (OpenDocProject() && !SaveDocProject(*OpenDocProject(), OpenDocProject()->Path)) return false;
  if (saved) PlayEventSound(kSoundSave);
  return true;
}

void CloseAndDeleteDocuments(const std::vector<TDoc*>& given) {
  std::vector<TDoc*> docs;
  for (TDoc* d : given) {
    // Only documents whose own file may be deleted remain: not new, read-only, opened from a copy
    // or the clipboard collector. The others are passed over silently, and if none is left no
    // question appears.
    if (IsNewDoc(d) || d->IsReadOnly() || d->OpenedReadOnly || d->OpenedFromCopy || IsCollectorDoc(d)) continue;
    if (!FileExists(d->FileName)) continue;
    docs.push_back(d);
  }
  if (docs.empty()) return;
  std::sort(docs.begin(), docs.end(), [](TDoc* a, TDoc* b) { return a->FileName < b->FileName; });
  WideString list;
  // Each name brings its own line break in front, and the message adds one more, so an empty line
  // separates the question from the list.
  for (TDoc* d : docs) list += u"\r" + d->FileName;
  if (ShowMessageDlg(std::string(Msg(304)) + "\r" + WideToUtf8(list), mkConfirmation, mbYes | mbNo) != mrYes) return;
  std::vector<WideString> remaining;
  for (auto it = docs.rbegin(); it != docs.rend(); ++it) {
    // The path is copied because the document must not be touched after CloseDoc. The file is
    // deleted after the close, when the document no longer holds it open.
    const WideString path = (*it)->FileName;
    GetDocDispatcher().CloseDoc(*it, true);
    DeleteToRecycleBin(path);
    // Success is judged by whether the file is gone. The loop runs backwards, so failures are put
    // in front to restore the sorted order: for a, b, c with c and a failing, c goes in first and
    // a before it. Files that stay keep their entries in the recent lists.
    if (FileExists(path)) {
      remaining.insert(remaining.begin(), path);
      continue;
    }
    ForgetPath(kRecentDocsList, path);
    ForgetPath(kClosedDocsList, path);
  }
  if (remaining.empty()) return;
  WideString names;
  for (const WideString& p : remaining) names += u"\r" + p;
  ShowMessageDlg(std::string(Msg(305)) + "\r" + WideToUtf8(names), mkError, mbOK);
}

void NotifyAllDocuments(TCommandId id) {
  // The list is a copy walked from the end, and each document is checked again before use, since
  // handling one may close others.
  const std::vector<TDoc*> docs = OpenDocs();
  // Raised for the whole loop and lowered after it, so that closing a project's documents one by
  // one runs under the same flag throughout.
  if (id == 1315) DocOpenFlags() |= kDocOpenNoRecentAll;
  for (auto it = docs.rbegin(); it != docs.rend(); ++it) {
    TDoc* doc = *it;
    if (!IsDocumentOpen(doc)) continue;
    // After this close doc is no longer valid. That is harmless because the remaining tests are
    // for other command ids; a new test that also matches 1315 must come before it.
    if (id == 1315 && !IsCollectorDoc(doc)) GetDocDispatcher().CloseDoc(doc, true);
    // The bookmark and index-entry orders changed: "next" starts again from the caret.
    if (id == 4534 || id == 4535) doc->SetLastBookmark(nullptr);
    if (id == 5315 || id == 5316) doc->SetLastIndexEntry(nullptr);
    if (id == 5800 || id == 5801) doc->FinishMatchHighlight();
    // Ids 6000 to 8999 are view changes and are passed on to each open document unchanged.
    if (id >= 6000 && id <= 8999) ApplyViewChange(*doc, id);
  }
  if (id == 1315) DocOpenFlags() &= ~kDocOpenNoRecentAll;
}

void TCommandManager::ExecuteFileCommand(TCommandId id) {
  // May be null when no document is open, so each case that needs a document tests it first. Cases
  // that work on all or the selected documents build their own lists.
  TDoc* doc = ActiveDocument();
  if (id >= 1000 && id <= 1099) {
    // The id carries the format: 1003 creates a document of format 3, with no template.
    CreateDocument(WideString(), static_cast<int32_t>(id - 1000), false);
  } else if (id >= 600 && id <= 899) {
    // A false result ends the command without the refresh at the bottom.
    if (!ExecuteToolCommand(id)) return;
  } else {
    switch (id) {
      case 100:
        if (GeneralOptions.Flags & kNewAsksForTemplate)
          NewDocumentFromTemplate();
        else
          CreateDocument(WideString(), DefaultNewFormat(), false);
        break;
      case 105: NewDocumentFromTemplate(); break;
      case 120: OpenDocuments(); break;
      case 121:
        if (doc) {
          ToggleReadOnly(*doc, !doc->Flag(dsReadOnly));
          RepaintDocBar();
        }
        break;
      case 122: {
        const WideString folder = BackupFolderPath();
        // The folder is created first if need be, so the desktop has something to open before any
        // backup has been made.
        ForceDirectories(folder);
        LaunchWithDesktop(WideToUtf8(folder));
        break;
      }
      case 123:
        if (FileCommandHost().BackupOptions) FileCommandHost().BackupOptions();
        break;
      case 124:
        if (doc && !doc->FileName.empty()) ShowInFileManager(WideToUtf8(doc->FileName));
        break;
      case 125: OpenTemplateForEditing(); break;
      case 140: CloseActiveDocument(doc); break;
      case 160:
        if (CloseDocuments(nullptr)) ProjectQuestion();
        break;
      case 170:
        if (doc) CloseAndDeleteDocuments({doc});
        break;
      case 180:
        // Save sounds depend on success, while the print and mail sounds below are played before
        // the work starts.
        if (doc && SaveSucceeded(doc->Save())) PlayEventSound(kSoundSave);
        break;
      case 200:
        if (doc && SaveSucceeded(doc->SaveAs(doc->FileName, true))) PlayEventSound(kSoundSave);
        break;
      case 203:
        if (doc && SaveSucceeded(doc->SaveCopyAs())) PlayEventSound(kSoundSave);
        break;
      case 205:
        if (doc && SaveSucceeded(doc->SaveAsTemplate())) PlayEventSound(kSoundSave);
        break;
      case 202:
        if (doc) SaveDocumentsAsZip({doc});
        break;
      // No sound here, since SaveAllDocuments plays its own.
      case 220: SaveAllDocuments(); break;
      case 225: SaveDocumentsAsZip(OpenDocs()); break;
      case 230:
        if (doc) SaveDocAsWebPage(doc);
        break;
      case 231:
        if (doc) ExportEbook(*doc);
        break;
      case 232:
        if (doc) SaveDocumentAsPdf(*doc);
        break;
      case 233: RunBatchConversion(); break;
      case 235:
        if (doc) SaveToBackups(*doc);
        break;
      case 240:
        if (doc) EditDocProperties(doc);
        break;
      case 260:
        if (doc) EditPageSettings(*doc);
        break;
      case 265:
        if (doc) TogglePageOrientation(*doc);
        break;
      case 280:
        if (doc) {
          PlayEventSound(kSoundPrint);
          PrintDocument(*doc);
        }
        break;
      case 290:
      case 291:
        if (doc) TogglePreview(*doc);
        break;
      case 300:
        if (doc) {
          PlayEventSound(kSoundMail);
          SendDocsByMail({doc});
        }
        break;
      case 305:
        if (doc) {
          PlayEventSound(kSoundMail);
          SendDocumentsZipped({doc});
        }
        break;
      case 320:
        PlayEventSound(kSoundMail);
        SendDocsByMail(OpenDocs());
        break;
      case 325:
        PlayEventSound(kSoundMail);
        SendDocumentsZipped(OpenDocs());
        break;
      case 340: RemoveMissing(kRecentDocsList); break;
      case 343: EmptyList(kRecentDocsList); break;
      case 345: RemoveMissing(kInsertDocsList); break;
      case 346: EmptyList(kInsertDocsList); break;
      case 349: RemoveMissing(kInsertPicsList); break;
      case 350: EmptyList(kInsertPicsList); break;
      case 351: RemoveMissing(kDocPathsList); break;
      case 352: EmptyList(kDocPathsList); break;
      case 355: TClipboardManager::Instance().History.clear(); break;
      case 360:
        if (FileCommandHost().CloseMainWindow) FileCommandHost().CloseMainWindow();
        break;
      case 1200:
        if (FileCommandHost().Envelopes) FileCommandHost().Envelopes();
        break;
      case 1260:
        // Cancel and the refusals end the command without a refresh.
        AddToFavorites(doc);
        return;
      case 1270:
        if (FileCommandHost().OrganizeFavorites) FileCommandHost().OrganizeFavorites();
        break;
      case 1311: NewProject(); break;
      case 1312: OpenProject(); break;
      case 1313: SaveProjectDocuments(); break;
      case 1314: SaveProjectAs(); break;
      case 1315:
      case 1316:
        // Cancel, or a document that was not saved, ends the command without a refresh.
        CloseProject(id == 1315);
        return;
      // The writing time starts again from the next edit; closed documents keep no statistics
      // here yet, so there is no stored record to forget.
      case 1400:
        if (doc) doc->EditingTime = doc->LastEditTick = 0;
        break;
      case 1401:
        for (TDoc* open : OpenDocs()) open->EditingTime = open->LastEditTick = 0;
        break;
      case 1420:
        SetSelectedDocuments(OpenDocs());
        RepaintDocBar();
        break;
      case 1421:
        SetSelectedDocuments({});
        RepaintDocBar();
        break;
      case 1422: SaveDocumentsAsZip(SelectionList()); break;
      case 1423:
        PlayEventSound(kSoundMail);
        SendDocsByMail(SelectionList());
        break;
      case 1424:
        PlayEventSound(kSoundMail);
        SendDocumentsZipped(SelectionList());
        break;
      case 1425: CombineDocuments(); break;
      case 1426: SelectedDocumentsStatistics(); break;
      case 1427: {
        const std::vector<TDoc*> docs = SelectionList();
        // Passing the list, even an empty one, limits the closing to the selection and takes the
        // Ctrl key out of play, unlike command 160 with its null.
        if (CloseDocuments(&docs)) ProjectQuestion();
        break;
      }
      case 1428: SaveSelectionAsProject(); break;
      case 1429: CloseAndDeleteDocuments(SelectionList()); break;
      case 1430: SetSelectionReadOnly(); break;
      case 1601: case 1602: case 1603: case 1604: case 1605: ToggleAutocorrectOption(id); break;
      default: break;
    }
  }
  // Reached after every branch that did not return, including ids the switch does not know, so
  // commands and captions are refreshed even when a case found no document.
  RequestUIUpdate();
}
