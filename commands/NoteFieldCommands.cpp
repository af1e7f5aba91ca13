/*
 * Runs the commands for bookmarks, hyperlinks, tables of contents, fields, notes, clips, the
 * index, locked fragments and folds, all entered through the switch of ExecuteNoteFieldCommand.
 * Field commands mostly follow one path: gather the fields from the selection lists or the field
 * index, then select them, copy them or hand them to a document operation. SelectFieldList
 * replaces the document's selection, and CopyFieldList and DeleteFieldList build on it. Deletions
 * made of two operations compare operation serials and chain the second to the first, so that one
 * undo takes back both. The clip commands work on the path in ClipLibraryOptions.RecentClip and
 * keep it in step when a clip is renamed or deleted.
 */
#include "commands/NoteFieldCommands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "commands/Command.h"
#include "commands/FileCommands.h"
#include "commands/ItemHandlers.h"
#include "commands/NameChecks.h"
#include "commands/StandIns.h"
#include "commands/ViewCommands.h"
#include "dialogs/BrowseStringList.h"
#include "dialogs/Notes.h"
#include "dialogs/StrEditForm.h"
#include "document/Document.h"
#include "document/FieldCodes.h"
#include "document/Fragment.h"
#include "document/Objects.h"
#include "document/Operations.h"
#include "document/Par.h"
#include "document/StateFlags.h"
#include "docwindow/ClipLib.h"
#include "docwindow/ClipLibPanel.h"
#include "docwindow/Clipboard.h"
#include "files/ClipLibrary.h"
#include "files/DocLoad.h"
#include "files/Dispatcher.h"
#include "foundation/CharSets.h"
#include "foundation/ConfigMan.h"
#include "panels/BookmarkPanels.h"
#include "panels/SelPanel.h"
#include "foundation/Dialogs.h"
#include "foundation/InterfaceLink.h"
#include "foundation/MessageDialogs.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "foundation/Paths.h"
#include "foundation/PendingUIMarks.h"
#include "foundation/ShellHelpers.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Directory.h"
#include "platform/sys/Trash.h"

namespace {

constexpr uint32_t kWholeWordEditing = 0x20;            // Edit/Flags
// The dispatcher's flags while a clip is inserted: a clip, a "Tables" clip, Ctrl held.
constexpr uint16_t kClipInserting = 0x80, kClipTable = kDispatcherTablesClip, kClipCtrl = kDispatcherClipCtrl;
constexpr uint8_t kCaptionDeleteFields = 20;
constexpr uint8_t kCaptionModifyField = 46;
constexpr int kOpeningManyLinksQuestion = 42;

// Copies the pointers into a vector of its own, so a later refresh of the list does not disturb a
// loop over the result. A null list gives an empty vector.
std::vector<TField*> FieldsOf(const TList* list) {
  std::vector<TField*> out;
  if (list)
    for (int32_t i = 0; i < list->Count; ++i) out.push_back(list->Get<TField>(i));
  return out;
}

std::vector<TField*> SelectionObjectsOf(TDoc& d, int list) {
  // The lists are rebuilt for the present selection first. Callers often change the selection
  // next, which is why they get a copy and not the list.
  d.RefreshSelectionObjectLists(255);
  return FieldsOf(d.SelectionObjects[list]);
}

// The operation made since serial is chained to the one before it (one undo step).
void ChainNewest(TDoc& d, uint32_t serial) {
  // An unchanged serial means that the second operation did nothing; chaining then would tie the
  // wrong operation to its predecessor.
  if (d.GetLastOperationSerial() != serial && d.History->Count > 0)
    d.History->Get<TOperation>(d.History->Count - 1)->Flags |= ofChained;
}

void MoveCaret(TDoc& d, const TLinePos& to) {
  d.DropSelection(0);
  d.MoveCaretTo(to, 0);
  // The full position is stored once more after the move, so the caret holds the caller's value
  // exactly, whatever MoveCaretTo made of it.
  d.Caret = to;
  d.EnsureCaretVisible(0);
}

// ----- Bookmarks ----------------------------------------------------------------------------------

}  // namespace

void ShowBookmarkList(TDoc& d, const TPoint* at) {
  // The field index is brought up to date before the list is read. The names go to the window in
  // list order, so the index it reports back is the one GoToBookmarkByIndex looks up.
  d.UpdateFieldIndex();
  TStringList* marks = d.GetBookmarkList();
  if (!marks) return;
  std::vector<WideString> names;
  for (int i = 0; i < marks->Count(); ++i) names.push_back(marks->Get(i));
  ShowBrowseStrList(names, at, GoToBookmarkByIndex);
}

namespace {

void NewBookmark(TDoc& d) {
  TTextRange r{};
  // With several selected ranges the bookmark name is derived from the first; without a selection
  // the range is empty and sits at the caret.
  if (d.HasSelection())
    r = *d.Selection->Ranges(0);
  else
    r.Start = r.End = d.Caret;
  WideString name = d.MakeUniqueBookmarkName(r);
  StrEditMaxLength = 40;
  // The form edits the proposed name in place and refuses names that ValidateBookmarkName rejects.
  // Cancelling leaves the document untouched.
  if (!ExecuteStrEditForm(Utf8ToWide(Msg(SNewBookmark)), Utf8ToWide(Msg(SNewBookmark)), name, ValidateBookmarkName)) return;
  d.DoOperation1(okInsertBookmark, reinterpret_cast<TOpArg>(&name));
  // The new bookmark is a field, so the index must be refreshed before it can be found by name and
  // remembered as the last one used.
  d.UpdateFieldIndex();
  if (TField* made = d.FindBookmark(name)) d.SetLastBookmark(made);
  UpdateUI();
}

// Used for pairs of commands where the first id sets the bit and the second clears it. The
// documents are told afterwards, when the new order is already in the options.
void SetGeneralFlag(uint32_t bit, bool on, TCommandId id) {
  if (on)
    GeneralOptions.Flags |= bit;
  else
    GeneralOptions.Flags &= ~bit;
  NotifyAllDocuments(id);
}

// ----- Hyperlinks ---------------------------------------------------------------------------------

void OpenSelectedHyperlinks(TDoc& d) {
  const std::vector<TField*> links = SelectionObjectsOf(d, solHyperlinks);
  // A single link is followed at once. From two on the user is asked, and any answer but Yes opens
  // none of them.
  if (links.size() >= 2) {
    const std::string text = std::string(Msg(SOpeningMultipleHyperlinksAtOnce)) + "\r\r" + Msg(SDoYouWantToProceed);
    if (ShowMessageDlgById(text, mkConfirmation, kOpeningManyLinksQuestion) != mrYes) return;
  }
  for (TField* link : links) d.FollowHyperlink(link);
}

void CopyHyperlinks(TDoc& d) {
  const std::vector<TField*> links = SelectionObjectsOf(d, solHyperlinks);
  // The clipboard manager gets a pointer to the local vector for the length of the copy. It must
  // be reset before this function returns, or it would point to a vector that no longer exists.
  ClipboardManager().HyperlinkFields = &links;
  CopyFieldList(d, links);
  ClipboardManager().HyperlinkFields = nullptr;
}

// ----- Table of contents and fields -----------------------------------------------------------------

TField* FirstToc(TDoc& d) {
  const std::vector<TField*> tocs = SelectionObjectsOf(d, solTocFields);
  return tocs.empty() ? nullptr : tocs[0];
}

void EditToc(TDoc& d, bool modify) {
  // When an existing table is to be changed but none is selected, the command ends here; for a new
  // table the null pointer is expected.
  TField* toc = modify ? FirstToc(d) : nullptr;
  if (modify && !toc) return;
  // Options are laid over each other: the settings first, then what the field's code says, then
  // the page number options read from the table's own text. A later source wins over an earlier
  // one.
  TTOC_Options options = TocOptionsOfSettings();
  TTextRange r{};
  if (toc) {
    ParseTocField(toc->Code, options);
    if (d.CopyFieldRange(toc, r)) d.ReadTocPageNumberOptions(r, options);
  }
  // The dialog is a hook that may be unset; then the command does nothing, just as after a
  // cancelled dialog.
  auto& form = ReferenceNeighbours().TocForm;
  if (!form || !form(options)) return;
  if (toc) {
    // UpdateExisting goes together with selecting the old table, which tells the operation what to
    // rework.
    options.UpdateExisting = 1;
    SelectFieldList(d, {toc});
  }
  d.DoOperation1(okInsertTableOfContents, reinterpret_cast<TOpArg>(&options));
}

void UpdateTocPageNumbers(TDoc& d) {
  TField* toc = FirstToc(d);
  TTextRange r;
  if (!toc || !d.CopyFieldRange(toc, r)) return;
  // Page numbers come from the layout, so the pages are formatted before the update. The type set
  // limits the update to fields that depend on layout, which leaves other fields in the table
  // alone.
  d.FormatAllPages();
  const TFieldTypeSet types = LayoutFieldTypes();
  d.DoOperation3(okUpdateFields, 0, reinterpret_cast<TOpArg>(&r), reinterpret_cast<TOpArg>(&types));
}

void DeleteToc(TDoc& d) {
  TField* toc = FirstToc(d);
  if (!toc) return;
  // The table is selected first, because both operations below work on the selection.
  SelectFieldList(d, {toc});
  const uint32_t before = d.GetLastOperationSerial();
  d.CaptionOverride = kCaptionDeleteFields;
  d.DoOperation0(okRemoveTocField);
  const uint32_t removed = d.GetLastOperationSerial();
  // If the serial did not move, the field was not removed and its text must stay. Otherwise the
  // text that is still selected is deleted in a second operation, chained to the first.
  if (removed == before || !d.HasSelection()) return;
  d.CaptionOverride = kCaptionDeleteFields;
  d.DoOperation4(okReplaceText, reinterpret_cast<TOpArg>(d.Selection), 0, 0, 0x100);
  ChainNewest(d, removed);
}

// The fields under the selection (the typed list asks for every field).
std::vector<TField*> FieldsUnderSelection(TDoc& d) {
  std::vector<TField*> out;
  // A selection yields the fields in its ranges; a bare caret yields at most the one field found
  // at its position.
  if (d.HasSelection()) {
    d.CollectFieldsInRanges(d.Selection, nullptr, fkField, -1, out);
  } else if (TField* f = d.FindFieldAt(d.Caret.Pos, nullptr, nullptr, 255, fkField)) {
    out.push_back(f);
  }
  return out;
}

void UpdateFieldsUnderSelection(TDoc& d) {
  std::vector<TField*> fields = FieldsUnderSelection(d);
  if (fields.empty()) return;
  const TFieldTypeSet layout = LayoutFieldTypes();
  // Formatting all pages is costly in long documents, so it is done just when one of the fields
  // takes its value from the layout.
  if (std::any_of(fields.begin(), fields.end(), [&](TField* f) { return layout.Has(f->Type); })) d.FormatAllPages();
  // Fields whose range cannot be determined are left out. The remaining ranges go to the operation
  // together, so the update is one undo step.
  TPooledFragment ranges(AcquireFragment());
  for (TField* f : fields) {
    TTextRange r;
    if (d.CopyFieldRange(f, r)) ranges->AddRangeRec(r);
  }
  const TFieldTypeSet all = UpdatableFieldTypes();
  d.DoOperation3(okUpdateFields, reinterpret_cast<TOpArg>(ranges.Get()), 0, reinterpret_cast<TOpArg>(&all));
}

void ConvertFieldsToText(TDoc& d, const std::vector<TField*>& fields) {
  // Without fields no operation is made, so the undo history gets no empty step.
  if (fields.empty()) return;
  TList list;
  for (TField* f : fields) list.Add(f);
  d.DoOperation1(okRemoveFields, reinterpret_cast<TOpArg>(&list));
}

void ModifyField(TDoc& d) {
  std::vector<TField*> fields = FieldsUnderSelection(d);
  if (fields.empty()) return;
  // With several fields under the selection the first is the one modified. The dialog changes the
  // local type and code; the field itself is untouched until the operation runs.
  int32_t type = fields[0]->Type;
  WideString code = fields[0]->Code;
  if (!RunFieldDialog(type, code)) return;
  // The new code: the type's keyword, then what the dialog wrote after it.
  const WideString keyword = AsciiToWide(FieldTypeName(type));
  // The type travels apart from the rest, so the keyword is removed if the dialog left it in: with
  // the keyword PAGE, the code PAGE \* roman leaves \* roman. The keyword is compared case-blind.
  WideString extra = code;
  if (extra.size() >= keyword.size() && SameTextW(WideStringView(extra).substr(0, keyword.size()), keyword))
    extra = extra.substr(keyword.size());
  while (!extra.empty() && extra[0] == u' ') extra.erase(0, 1);
  TFieldTypeChange change;
  // One entry in Extras for the one field in the list.
  change.Extras.push_back(extra);
  TList list;
  list.Add(fields[0]);
  d.CaptionOverride = kCaptionModifyField;
  d.DoOperation3(okChangeFieldTypes, reinterpret_cast<TOpArg>(&list), static_cast<uint8_t>(type),
                 reinterpret_cast<TOpArg>(&change));
}

// ----- Notes -----------------------------------------------------------------------------------------

TInsertNote_Options NoteOptions(uint8_t kind) {
  TInsertNote_Options o;
  o.NoteKind = kind;
  return o;
}

void InsertNoteWith(TDoc& d, TInsertNote_Options& o) {
  // In a note, the new note goes after that note's reference.
  const int32_t story = d.GetStoryOfPar(d.Caret.Pos.Par);
  // Stories 1 and 2 hold the texts of footnotes and endnotes. A note body's LinkedField is its
  // reference, so the caret goes behind that mark; if the body, the mark or its range is missing,
  // the caret stays where it is.
  if (story == 1 || story == 2) {
    if (TField* body = d.FindFieldOfKindAt(d.Caret.Pos, fkNoteBody, nullptr))
      if (TField* mark = body->LinkedField) {
        TTextRange r;
        if (d.CopyFieldRange(mark, r)) MoveCaret(d, r.End);
      }
  }
  d.DoOperation1(okInsertNote, reinterpret_cast<TOpArg>(&o));
}

// The quick form without a dialog: kind 1 is a footnote, kind 2 an endnote, and the rest of the
// options keep their defaults.
void InsertNote(TDoc& d, uint8_t kind) {
  TInsertNote_Options o = NoteOptions(kind);
  InsertNoteWith(d, o);
}

// The note dialog on the caret section's note settings: Insert adds a note of the chosen kind with
// its mark; Insert and Apply give the chosen sections the settings.
void RunNoteDialog(TDoc& d, bool optionsOnly) {
  // A caret outside the main text, in a note for example, has no section of its own, so the
  // section of paragraph 0 supplies the settings.
  const TSection* section = d.GetParSection(d.GetStoryOfPar(d.Caret.Pos.Par) == 0 ? d.Caret.Pos.Par : 0);
  TNoteOptions notes[2] = {section ? section->FootnoteOptions : DefaultFootnoteOptions,
                           section ? section->EndnoteOptions : DefaultEndnoteOptions};
  TInsertNote_Options o = NoteOptions(1);
  o.FootnoteMarkFormat = d.FootnoteMarkFormat;
  o.EndnoteMarkFormat = d.EndnoteMarkFormat;
  uint8_t applyTo = 0;
  const int result = ExecuteFootnoteForm(&d, notes[0], notes[1], applyTo, false, optionsOnly, o);
  if (result == nrClosed) return;
  // Runs for Insert and for Apply. On Insert the settings are written before the note is made, so
  // the new note is added to sections that already have them.
  d.FormatSections(applyTo, nullptr, notes, 2, reinterpret_cast<TOpArg>(&o));
  if (result == nrInsert && !optionsOnly) {
    // A copy goes into the insertion because InsertNoteWith takes its options by non-const
    // reference.
    TInsertNote_Options inserted = o;
    InsertNoteWith(d, inserted);
  }
}

std::vector<TField*> NoteBodies(TDoc& d, int32_t story) {
  TList list;
  // ListNotes is asked after the field index was refreshed, so notes added or removed just before
  // are taken into account.
  d.UpdateFieldIndex();
  d.ListNotes(list, story);
  return FieldsOf(&list);
}

// 5057 takes the endnotes, 5058 the footnotes and 5059 both. The bodies go into one operation, so
// a single undo turns them back.
void ConvertNotes(TDoc& d, TCommandId id) {
  std::vector<TField*> bodies;
  if (id != 5057) bodies = NoteBodies(d, 1);  // footnotes become endnotes
  if (id != 5058) {
    std::vector<TField*> end = NoteBodies(d, 2);
    bodies.insert(bodies.end(), end.begin(), end.end());
  }
  if (bodies.empty()) return;
  TList list;
  for (TField* f : bodies) list.Add(f);
  d.DoOperation1(okConvertNotes, reinterpret_cast<TOpArg>(&list));
}

// Goes from bodies to reference marks. A body without a mark is skipped, so the result can be
// shorter than the list of notes.
std::vector<TField*> NoteMarks(TDoc& d, int32_t story) {
  std::vector<TField*> marks;
  for (TField* body : NoteBodies(d, story))
    if (body->LinkedField) marks.push_back(body->LinkedField);
  return marks;
}

void DeleteNoteMarks(TDoc& d, bool footnotes, bool endnotes) {
  std::vector<TField*> marks;
  if (footnotes) marks = NoteMarks(d, 1);
  if (endnotes) {
    std::vector<TField*> end = NoteMarks(d, 2);
    marks.insert(marks.end(), end.begin(), end.end());
  }
  if (marks.empty()) return;
  // The deletion acts on the reference marks in the text, which have to be selected first because
  // the operation works on the selection.
  SelectFieldList(d, marks);
  d.DoOperation4(okReplaceText, reinterpret_cast<TOpArg>(d.Selection), 0, 0, 0x100);
}

// Moves to a note's text (its body) or to its reference (its mark).
void GoToField(TDoc& d, TField* f) {
  TTextRange r;
  // A null field or one without a range leaves the caret where it is, so callers can pass a
  // LinkedField without testing it.
  if (f && d.CopyFieldRange(f, r)) MoveCaret(d, r.Start);
}

void NoteRoad(TDoc& d, int32_t story, int step) {
  const TNoteNeighbours n = FindNoteNeighbours(d, story);
  // Previous and next need only their neighbour: after the last reference there is no current
  // note, and Previous must still reach the last one.
  TField* target = step < 0 ? n.Previous : step > 0 ? n.Next : n.Current;
  if (!target) return;
  // Step 0 crosses over: from a note's text to its reference, or from the main text to the note.
  // The other steps stay on their side, going from text to text or from reference to reference.
  if (step == 0)
    GoToField(d, n.InNotes ? target->LinkedField : target);
  else
    GoToField(d, n.InNotes ? target : target->LinkedField);
}

void SwitchNoteAndReference(TDoc& d, int32_t story) {
  TField* at = d.FindFieldOfKindAt(d.Caret.Pos, fkNoteBody, nullptr);
  if (!at) {
    // For this second search a field's end counts as inside it, so a caret just behind a reference
    // mark still finds the mark. The scope ends before the jump is made.
    TFlagScope after(d, dsFieldEndInclusive);
    at = d.FindFieldOfKindAt(d.Caret.Pos, fkNoteMark, nullptr);
  }
  if (!at || !at->LinkedField) return;
  TField* body = at->Kind == fkNoteBody ? at : at->LinkedField;
  // The note flag is 0 for footnotes and 1 for endnotes, one less than the story. The footnote
  // command therefore does nothing on an endnote, and the other way round.
  if (body->NoteFlag != story - 1) return;
  GoToField(d, at->LinkedField);
}

// ----- Clips -------------------------------------------------------------------------------------------

bool IsTablesClip(const WideString& path) {
  const WideString sub = ClipSubfolder(path);
  const size_t slash = sub.find(u'/');
  // The topmost folder below the library decides, compared case-blind: "Tables/Blue" counts,
  // "TablesOld" does not.
  return SameTextW(slash == WideString::npos ? sub : sub.substr(0, slash), u"Tables");
}

class TDispatcherFlags {
 public:
  explicit TDispatcherFlags(uint16_t bits) : bits_(bits) { DocOpenFlags() |= bits_; }
  // Clears the three clip flags together, whether they were given to the constructor or added
  // later, so the dispatcher cannot be left in clip mode by an early exit.
  ~TDispatcherFlags() { DocOpenFlags() &= static_cast<uint16_t>(~(kClipInserting | kClipTable | kClipCtrl)); }
  void Add(uint16_t bits) { DocOpenFlags() |= bits; }

 private:
  uint16_t bits_;
};

void InsertClip(TDoc& d) {
  const WideString path = ClipLibraryOptions.RecentClip;
  if (path.empty()) return;
  {
    TDispatcherFlags flags(kClipInserting);
    // The paste road blends the clip into the place and takes out its caret marker.
    TFlagScope clip(d, dsInsertingClip);
    TPasteRequest request;
    request.Source = 1;
    request.Mode = kStandardPasteMode;
    request.Text = path;
    // Saved before the tables branch may clear the whole-word bit for the paste.
    const uint32_t savedEdit = EditOptions.Flags;
    // Pictures go in without these refinements; the Ctrl and tables flags apply to clips that are
    // documents.
    if (!IsPictureFileName(path)) {
      if (GetShiftState() & 4) flags.Add(kClipCtrl);
      if (IsTablesClip(path)) {
        flags.Add(kClipTable);
        EditOptions.Flags &= ~kWholeWordEditing;
      }
    }
    d.DoOperation1(okPaste, reinterpret_cast<TOpArg>(static_cast<TObject*>(&request)));
    // Puts back the whole-word bit alone. Restoring the entire saved value would undo other edit
    // options changed during the paste.
    EditOptions.Flags = (EditOptions.Flags & ~kWholeWordEditing) | (savedEdit & kWholeWordEditing);
  }
  d.Repaint();
}

// An open clip is activated and closed; false when it stays open.
bool CloseOpenClip(const WideString& path, bool& wasOpen) {
  TDoc* open = FindDocByPath(path, true);
  // Set before the first return, as RenameClip uses it to decide whether to open the clip again
  // under its new name.
  wasOpen = open != nullptr;
  if (!open) return true;
  open->Activate();
  {
    // The close acts on the clip's window, never on the document the command came from.
    TCommandTargetScope target(open);
    ExecuteCommand(140);
  }
  // Closing can be cancelled, for example at a question about unsaved changes, so the path is
  // looked up again instead of trusting the command to have worked.
  return !FindDocByPath(path, true);
}

void DeleteClip() {
  const WideString path = ClipLibraryOptions.RecentClip;
  if (path.empty()) return;
  if (ShowMessageDlgFmtW(Msg(SAreYouSureThatYou1856), ClipDisplayName(path), mkConfirmation, mbYes | mbNo) != mrYes)
    return;
  bool wasOpen;
  // An open clip has to be closed before its file is moved; if it stays open, the deletion is
  // given up.
  if (!CloseOpenClip(path, wasOpen)) return;
  InlinePreviewCache().Forget(path);
  SysMoveToTrash(WideToUtf8(path));
  // Success is judged by whether the file is gone. The remembered clip is cleared and the library
  // marked as changed just in that case, so after a failure the clip stays chosen.
  if (FileExists(path)) {
    ShowErrorFmtW(Msg(SUnableToDeleteClip), ClipDisplayName(path));
    return;
  }
  ClipLibraryOptions.RecentClip.clear();
  PendingUIMarks().ClipLibraryChanged = 1;
}

// Only pictures and the documents the program reads are opened from the library: any other
// file there (a script, a program, a desktop entry) would be run by its association.
bool IsEditableClip(const WideString& path) {
  const std::string p = WideToUtf8(path);
  struct stat st;
  // stat follows symbolic links, so a link is judged by the file it leads to. Folders, devices and
  // paths that cannot be read are refused.
  if (::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // One execute bit, whether for owner, group or others, is enough to refuse the file.
  if (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) return false;
  return IsPictureFileName(path) || IsDocumentFileName(path) || SameTextW(ExtensionOfPath(path), u".txt");
}

void EditClip() {
  const WideString path = ClipLibraryOptions.RecentClip;
  if (path.empty()) return;
  // A clip that is already open is brought to the front, without the file check, as nothing is
  // opened anew.
  if (TDoc* open = FindDocByPath(path, true)) {
    open->Activate();
    return;
  }
  if (!IsEditableClip(path)) {
    ShowErrorFmtW(Msg(SClipCannotBeEdited), ClipDisplayName(path));
    return;
  }
  if (IsPictureFileName(path)) {
    // The result follows the ShellExecute convention, in which values up to 32 are errors.
    // Documents are opened by the program itself further down.
    if (ShellOpen(path) <= 32) ShowErrorFmtW(Msg(SUnableToLaunchEditorFor), ClipDisplayName(path));
    return;
  }
  GetDocDispatcher().OpenPath(path);
}

void RenameClip() {
  const WideString path = ClipLibraryOptions.RecentClip;
  if (path.empty()) return;
  const WideString old = ClipDisplayName(path);
  WideString name = old;
  // The check needs the clip's path too, to learn its extension and to let the clip's own file
  // pass the search for equal names.
  auto accept = [&](const WideString& text) { return ValidateClipName(text, path); };
  StrEditMaxLength = 128;
  // An unchanged name ends the command before an open clip would be closed for nothing.
  if (!ExecuteStrEditForm(Utf8ToWide(Msg(SRenameClip)), Utf8ToWide(Msg(SRenameClip)), name, accept) || name == old) return;
  bool wasOpen;
  if (!CloseOpenClip(path, wasOpen)) return;
  const WideString folder = FolderOfPath(path);
  // The user types the name without extension, so the old one is added: renaming a.rtf to b gives
  // b.rtf in the same folder.
  const WideString target = folder + name + ExtensionOfPath(path);
  // The new name stays in the clip's own folder and never replaces another file.
  const bool inFolder = FolderOfPath(target) == folder && name.find(u'/') == WideString::npos;
  // The rename refuses an existing target, which also covers a file that appeared after the name
  // was checked. Afterwards the remembered path, the preview cache and the library mark follow the
  // new name, and a clip that was open is opened again.
  if (inFolder && SysRenameNoReplace(WideToUtf8(path), WideToUtf8(target))) {
    ClipLibraryOptions.RecentClip = target;
    InlinePreviewCache().Forget(path);
    PendingUIMarks().ClipLibraryChanged = 1;
    if (wasOpen) GetDocDispatcher().OpenPath(target);
    return;
  }
  if (FileExists(path)) ShowErrorFmtW(Msg(SUnableToRenameClip), old);
}

// Copies by way of a document without a window: a picture is inserted into an empty one, other
// clips are loaded as they are, and the ordinary copy command then runs on the whole content.
void CopyClip() {
  const WideString path = ClipLibraryOptions.RecentClip;
  if (path.empty()) return;
  std::unique_ptr<TDoc> hidden;
  bool plain = false;
  if (IsPictureFileName(path)) {
    hidden = std::make_unique<TDoc>(false);
  } else {
    hidden = LoadDocumentWithoutWindow(path);
    plain = hidden && hidden->Format >= dfTxt;
  }
  if (!hidden) return;
  // Commands act on the hidden document from here on. The scope is declared after the document's
  // owner, so it ends first and the target is reset before the document is destroyed.
  TCommandTargetScope target(hidden.get());
  if (IsPictureFileName(path)) InsertClip(*hidden);
  hidden->SelectAll();
  const uint32_t saved = CommandStateFlags();
  // For plain text formats an extra state flag is set during the copy; the whole flag word is put
  // back afterwards.
  if (plain) CommandStateFlags() |= 8;
  ExecuteCommand(3340);
  CommandStateFlags() = saved;
}

// ----- Index ----------------------------------------------------------------------------------------

std::vector<TField*> IndexFields(TDoc& d) { return SelectionObjectsOf(d, solIndexFields); }

// The field list is searched to the end, without relying on its order, for the index with the
// smallest start among those that end at or after the position. An index that contains the
// position therefore counts.
TField* FirstIndexFrom(TDoc& d, const TTextPos& from) {
  d.UpdateFieldIndex();
  TField* best = nullptr;
  for (int32_t i = 0; i < d.FieldList->Count; ++i) {
    TField* f = d.FieldList->Get<TField>(i);
    if (f->Kind != fkField || f->Type != ftIndex) continue;
    if (CompareTextPos(f->Range.End.Pos, from) < 0) continue;
    if (!best || CompareTextPos(f->Range.Start.Pos, best->Range.Start.Pos) < 0) best = f;
  }
  return best;
}

void IndexRoad(TDoc& d, TCommandId id) {
  WideString code = GeneralOptions.INDEX_Instr;
  TField* existing = nullptr;
  if (id == 5295) {
    // Kept because selecting the index found can move the caret. If the user answers No, the new
    // index goes to this place.
    const TLinePos caret = d.Caret;
    const TTextPos from = d.HasSelection() ? d.Selection->Ranges(0)->Start.Pos : caret.Pos;
    if (TField* f = FirstIndexFrom(d, from)) {
      SelectFieldList(d, {f});
      const std::string text = std::string(Msg(SThisDocumentAlreadyContainsAnIndex)) + "\r\r" +
                               Msg(SClickYesToModifyTheSelectedIndex) + "\r\r" + Msg(SClickNoToCreateA);
      // Yes reworks the selected index, No makes a new one at the old caret, and cancelling or
      // closing the question ends the command with the index still selected.
      const int answer = ShowMessageDlg(text, mkConfirmation, mbYesNoCancel);
      if (answer == mrCancel || answer == mrNone) return;
      if (answer == mrYes)
        existing = f;
      else
        MoveCaret(d, caret);
    }
  } else {
    // The other two ids need an existing index: one in the selection is preferred, else the first
    // in the document is taken.
    std::vector<TField*> fields = IndexFields(d);
    if (fields.empty()) {
      if (TField* f = FirstIndexFrom(d, {0, 0})) fields.push_back(f);
    }
    if (fields.empty()) return;
    existing = fields[0];
    SelectFieldList(d, {existing});
  }
  if (existing) code = existing->Code;
  const uint32_t saved = CommandStateFlags();
  // The flag tells of a new index while the dialog is up. The saved word is put back before the
  // result is tested, so cancelling leaves no trace.
  if (!existing) CommandStateFlags() |= 0x100000;
  // 5331 rebuilds the index from its present code and skips the dialog; the other ids need the
  // dialog to be confirmed.
  bool ok = id == 5331;
  if (!ok) {
    auto& form = ReferenceNeighbours().IndexForm;
    ok = form && form(code, d.GetIndexEntryFields()->Count > 0);
  }
  CommandStateFlags() = saved;
  if (!ok) return;
  // A new index must not replace selected text, so the selection is dropped. An existing one stays
  // selected for the operation to rework.
  if (!existing) d.DropSelection(0);
  d.DoOperation1(okInsertIndex, reinterpret_cast<TOpArg>(&code));
}

// Cuts blanks and control characters from both ends, which includes the paragraph marks that come
// with text read from cells or selections. A text made of nothing else becomes empty.
WideString Trimmed(WideString s) {
  while (!s.empty() && (s.back() <= 0x20)) s.pop_back();
  size_t i = 0;
  while (i < s.size() && s[i] <= 0x20) ++i;
  return s.substr(i);
}

// The text Smith gives the code XE "Smith"; the escaping keeps quotes in the text from ending the
// argument early.
WideString EntryCode(const WideString& text) { return u"XE \"" + EscapeFieldArg(text) + u"\""; }

void ReportNewEntries(TDoc& d, int32_t before) {
  // The count taken before the operation must come from the caller, as the number reported is the
  // difference.
  const int32_t added = d.GetIndexEntryFields()->Count - before;
  ShowInfo(FormatMsg(SNewEntriesAdded, {TFormatArg(added)}));
}

void NewIndexEntry(TDoc& d) {
  WideString text;
  // The proposal is the first selected range or else the word at the caret. Without either it is
  // empty and the dialog starts with an empty entry.
  if (d.HasSelection()) {
    d.GetText(*d.Selection->Ranges(0), 0, text);
  } else {
    TFoundWord w;
    d.GetWordAt(d.Caret, w);
    if (w.Length > 0) {
      TTextRange r;
      MakeParTextRange(w.Par, w.Offset, w.Offset + w.Length, r);
      d.GetText(r, 0, text);
    }
  }
  WideString code = EntryCode(Trimmed(text));
  bool markAll = false;
  auto& form = ReferenceNeighbours().IndexEntryForm;
  if (!form || !form(code, markAll)) return;
  // Counted before the first mark, so the number reported after marking all includes this single
  // entry too.
  const int32_t before = d.GetIndexEntryFields()->Count;
  d.DoOperation1(okMarkIndexEntry, reinterpret_cast<TOpArg>(&code));
  if (TList* entries = d.GetIndexEntryFields(); entries->Count > 0) {
    d.LastIndexEntryField = nullptr;
    // No break on a match: of several entries with the same code, the last in the list is
    // remembered.
    for (int32_t i = 0; i < entries->Count; ++i)
      if (entries->Get<TField>(i)->Code == code) d.LastIndexEntryField = entries->Get<TField>(i);
  }
  UpdateUI();
  if (!markAll) return;
  TStringList texts, codes;
  texts.Add(Trimmed(text));
  codes.Add(code);
  // Both lists hold one pair here: the text to search for and the code to mark it with. AutoMark
  // passes the same two lists with one pair for each usable row.
  d.DoOperation2(okMarkAllIndexEntries, reinterpret_cast<TOpArg>(&texts), reinterpret_cast<TOpArg>(&codes));
  ReportNewEntries(d, before);
}

WideString CellText(TDoc& doc, int32_t rowFirst, int32_t cell) {
  TTextRange r;
  doc.GetCellRangeByIndex(rowFirst, cell, r);
  WideString text;
  doc.GetText(r, 0, text);
  return Trimmed(text);
}

// The first table of exactly two columns: per row, the text to find and the entry's text.
bool ReadConcordance(TDoc& doc, TStringList& texts, TStringList& codes) {
  for (int32_t p = 0; p < doc.ParCount(); ++p) {
    // Only tables of the main text count, not those in notes or other stories.
    if (!doc.IsTablePar(p) || doc.GetStoryOfPar(p) != 0) continue;
    const int32_t last = doc.GetTableLastPar(p);
    // The row end mark follows the cells, so its cell index equals their number: 2 for two
    // columns. Just the first row is measured. For other tables p jumps to the last paragraph, and
    // the loop's increment leaves the table.
    if (doc.GetCellIndex(doc.GetRowEndPar(p)) != 2) {
      p = last;
      continue;
    }
    for (int32_t row = p; row <= last; row = doc.GetRowEndPar(row) + 1) {
      const WideString find = CellText(doc, row, 0);
      WideString entry = CellText(doc, row, 1);
      // Rows without a search text are passed over, while an empty second cell means that the text
      // found is also the entry.
      if (find.empty()) continue;
      if (entry.empty()) entry = find;
      texts.Add(find);
      codes.Add(EntryCode(entry));
    }
    // The search ends at the first fitting table, even if its rows gave no pairs; later tables are
    // not read.
    return true;
  }
  return false;
}

void AutoMark(TDoc& d) {
  WideString path;
  auto& choose = ReferenceNeighbours().ConcordanceFile;
  if (!choose || !choose(path)) return;
  std::unique_ptr<TDoc> hidden;
  // An open document is read from its window, so its unsaved changes count. Otherwise it is loaded
  // without one, and the owner declared above keeps it alive while source points to it.
  TDoc* source = FindDocByPath(path, true);
  if (!source) {
    hidden = LoadDocumentWithoutWindow(path);
    source = hidden.get();
  }
  if (!source) return;
  TStringList texts, codes;
  if (!ReadConcordance(*source, texts, codes)) {
    ShowErrorFmtW(Msg(STheDocumentDoesntContainA), FileNameOfPath(path));
    return;
  }
  const int32_t before = d.GetIndexEntryFields()->Count;
  d.DoOperation2(okMarkAllIndexEntries, reinterpret_cast<TOpArg>(&texts), reinterpret_cast<TOpArg>(&codes));
  ReportNewEntries(d, before);
}

// ----- Locked selection, instances and folds ------------------------------------------------------

void LockSelection(TDoc& d, TCommandId id) {
  if (id == 5350) {
    TList list;
    // The operation gets a list of its own and not the document's locked list. An empty list is
    // passed as 0, the same argument 5351 uses.
    for (TField* f : FieldsOf(d.LockedList)) list.Add(f);
    d.DoOperation1(okLockUnlockSelection, list.Count ? reinterpret_cast<TOpArg>(&list) : 0);
  } else if (id == 5351) {
    d.DoOperation1(okLockUnlockSelection, 0);
  } else {
    TList list;
    for (TField* f : HighlightedLockedFragments()) list.Add(f);
    // With no highlighted fragments no operation is made, because the argument 0 has a meaning of
    // its own in the cases above.
    if (list.Count) d.DoOperation1(okLockUnlockSelection, reinterpret_cast<TOpArg>(&list));
  }
  d.Repaint();
}

void LockedFragmentCommand(TDoc& d, TCommandId id) {
  const std::vector<TField*> fragments = HighlightedLockedFragments();
  if (fragments.empty()) return;
  if (id == 5353) {
    // 5353 leaves the fragments selected for the command that follows, whereas 5354 goes through
    // CopyFieldList, which puts the user's selection back.
    SelectFieldList(d, fragments);
    ExecuteCommand(3220);
  } else if (id == 5354) {
    CopyFieldList(d, fragments);
  } else {
    // The header or footer is left before the fragments are selected and scrolled to.
    LeaveHeaderFooter();
    SelectFieldList(d, fragments);
    d.EnsureCaretVisible(0);
  }
}

void ToggleInstances(TCommandId id) {
  // The four ids map to four neighbouring bits: 5800 shifts by 0 and 5803 by 3. The order of the
  // ids and of the bits must therefore stay the same.
  const uint32_t bit = kInstancesOff << (id - 5800);
  EditOptions.Flags ^= bit;
  if (id == 5800 && (EditOptions.Flags & bit)) {
    NotifyAllDocuments(id);
    ShowInfo(std::string(Msg(SHighlightInstancesIsNowOff)) + "\r\r" + Msg(SYouCanReactivateItOn));
  } else if (id == 5801) {
    NotifyAllDocuments(id);
  }
}

void Folds(TDoc& d, TCommandId id) {
  auto setCollapsed = [&](int32_t par, bool on) {
    if (!d.IsFoldableHeading(par)) return false;
    const bool now = d.Par(par)->Format.Get(TParFormat::Collapsed) != 0;
    // ToggleFold flips the state, so it must not be called on a heading that is already as wanted;
    // otherwise collapsing all would open those already closed.
    if (now == on) return false;
    TLinePos at = d.Caret;
    at.Pos = {par, 0};
    d.ToggleFold(at);
    return true;
  };
  if (id == 5810 || id == 5811) {
    // Looks upward from the caret for the nearest foldable heading. If none is found the search
    // ends at paragraph 0, and setCollapsed refuses it.
    int32_t heading = d.Caret.Pos.Par;
    while (heading > 0 && !d.IsFoldableHeading(heading)) --heading;
    setCollapsed(heading, id == 5810);
    TLinePos at = d.Caret;
    at.Pos = {heading, 0};
    // After folding, the caret is put on the heading, as its old place may now lie in hidden text.
    if (id == 5810) MoveCaret(d, at);
  } else {
    // Inner headings first: each fold moves the caret onto its heading, and a caret moved onto
    // a heading inside a folded one would open the outer fold again.
    const TLinePos caret = d.Caret;
    // Counts from the last paragraph down to 0: the test compares before the decrement, so the
    // body sees ParCount() - 1 first.
    for (int32_t p = d.ParCount(); p-- > 0;) setCollapsed(p, id == 5812);
    // The caret returns to its old place unless that place now lies within a fold; there it would
    // open the fold again.
    if (d.FoldOf(caret.Pos.Par) < 0 && caret.Pos.Par < d.ParCount()) MoveCaret(d, caret);
  }
  d.Repaint();
}

}  // namespace

// ----- Shared routines ----------------------------------------------------------------------------

void SelectFieldList(TDoc& d, const std::vector<TField*>& fields) {
  std::vector<TTextRange> ranges;
  for (TField* f : fields) {
    TTextRange r;
    if (f && d.CopyFieldRange(f, r)) ranges.push_back(r);
  }
  // The ranges are gathered before the selection is emptied, so if none is found the user's
  // selection is still intact.
  if (ranges.empty()) return;
  d.Selection->SetCount(0);
  for (const TTextRange& r : ranges) d.Selection->AddRangeRec(r);
  // Normalised before SelectionChanged, so that the document reacts to the selection in its final
  // form.
  d.NormalizeRanges(*d.Selection);
  d.SelectionChanged();
  // The caret must lie in the selection; a caret already inside one of the ranges is kept,
  // otherwise it goes to the end of the first.
  if (!d.IsPosSelected(d.Caret.Pos)) d.Caret = d.Selection->Ranges(0)->End;
  {
    TFlagScope quiet(d, dsScrollWithoutPaint);
    d.ScrollToNextSelectedItem();
  }
  d.Repaint();
}

void CopyFieldList(TDoc& d, const std::vector<TField*>& fields) {
  TFlagScope quiet(d, dsNoSelectionRepaint);
  // A clone is needed because SelectFieldList changes the selection object in place. After the
  // copy the ranges and the caret are put back, and SelectionChanged is called so that the state
  // kept for the selection fits again.
  TPooledFragment saved(CloneFragment(*d.Selection));
  const TLinePos caret = d.Caret;
  SelectFieldList(d, fields);
  ExecuteCommand(3340);
  d.Selection->SetCount(0);
  d.Selection->AppendRanges(*saved);
  d.Caret = caret;
  d.SelectionChanged();
}

void DeleteFieldList(TDoc& d, const std::vector<TField*>& fields) {
  if (fields.empty()) return;
  {
    TFlagScope quiet(d, dsNoSelectionRepaint);
    SelectFieldList(d, fields);
  }
  // Tested on the new selection, before the document is changed. After the message the fields stay
  // selected, which shows the user what was refused.
  if (d.SelectionCoversNoteEnd()) {
    ShowError(Msg(SToRemoveAWholeFootnote));
    return;
  }
  d.CaptionOverride = kCaptionDeleteFields;
  // The fields become plain text first, then the text still selected is deleted. Both operations
  // carry the same caption and are chained into one undo step.
  ConvertFieldsToText(d, fields);
  const uint32_t converted = d.GetLastOperationSerial();
  if (!d.HasSelection()) return;
  d.CaptionOverride = kCaptionDeleteFields;
  d.DoOperation4(okReplaceText, reinterpret_cast<TOpArg>(d.Selection), 0, 0, 0x100);
  ChainNewest(d, converted);
}

// Finds the notes around the caret, with bodies in all three results. In the notes the body
// holding the caret decides; in the main text the positions of the reference marks do. Both ways
// rely on the notes being listed in order.
TNoteNeighbours FindNoteNeighbours(TDoc& d, int32_t story) {
  TNoteNeighbours n;
  const std::vector<TField*> bodies = NoteBodies(d, story);
  const TTextPos caret = d.Caret.Pos;
  n.InNotes = d.GetStoryOfPar(caret.Par) == story;
  for (size_t i = 0; i < bodies.size(); ++i) {
    if (n.InNotes) {
      TTextRange r;
      if (!d.CopyFieldRange(bodies[i], r) || !IsPosInRange(caret, r)) continue;
      n.Current = bodies[i];
      if (i > 0) n.Previous = bodies[i - 1];
      if (i + 1 < bodies.size()) n.Next = bodies[i + 1];
      break;
    }
    TTextRange m;
    if (!bodies[i]->LinkedField || !d.CopyFieldRange(bodies[i]->LinkedField, m)) continue;
    // Marks before the caret overwrite each other, so the nearest one is left as Previous.
    if (CompareTextPos(m.End.Pos, caret) <= 0 && !IsPosInRange(caret, m)) {
      n.Previous = bodies[i];
    } else if (IsPosInRange(caret, m) && CompareTextPos(m.Start.Pos, caret) != 0) {
      n.Current = bodies[i];
    } else if (CompareTextPos(m.Start.Pos, caret) >= 0) {
      // With marks at 4, 10 and 20 and the caret at 8, the note at 10 becomes both Current and
      // Next. With the caret at 10, directly before that mark, it is Current alone and Next is the
      // note at 20.
      if (!n.Current) n.Current = bodies[i];
      if (!n.Next && (n.Current != bodies[i] || CompareTextPos(m.Start.Pos, caret) > 0)) n.Next = bodies[i];
    }
  }
  return n;
}

namespace {

// The clip library panel on the Control Board, with the library's "Tables" folder chosen.
void ShowQuickTables() {
  constexpr int kClipLibraryPanel = 10;
  // The Control Board has to be on screen before one of its panels can be chosen.
  if (!ViewOptions.ControlBoard[0]) ExecuteCommand(6500);
  // The panel number selects the bit tested here and the command offset: panel 10 runs command
  // 6430.
  if (ViewOptions.CBTabs2 & (1u << kClipLibraryPanel))
    ExecuteCommand(6420 + kClipLibraryPanel);
  else
    ShowControlBoardPanel(kClipLibraryPanel);
  // The panel is asked for after it was shown, and it may still be missing; the folder is then not
  // switched.
  if (TClipLibPanel* panel = ClipLibPanel()) panel->ShowFolder(ClipLibraryFolder() + u"Tables/");
  ShowInfo(Msg(SQuickTablesAreStoredUnder));
}

}  // namespace

// The result says whether the id belongs here, not whether something happened: a command that
// finds no field still gives true.
bool ExecuteNoteFieldCommand(TDoc& d, TCommandId id) {
  TReferenceNeighbours& panels = ReferenceNeighbours();
  switch (id) {
    case 4510: d.GoToPreviousBookmark(); break;
    case 4511: d.GoToNextBookmark(); break;
    case 4530: case 4532: case 4533: case 4536: case 5305: case 5310: case 5320:
      RunNamesPanelCommand(static_cast<int32_t>(id));
      break;
    case 4538:
      d.UpdateFieldIndex();
      ShowBookmarkList(d, nullptr);
      break;
    case 4531: case 4537: NewBookmark(d); break;
    case 4534: case 4535: SetGeneralFlag(kSortBookmarksByName, id == 4534, id); break;
    case 5315: case 5316: SetGeneralFlag(kSortIndexAlphabetically, id == 5315, id); break;
    case 4540: case 4541: case 5105: case 5215: panels.DialogsShown.push_back(id); break;
    case 4545: OpenSelectedHyperlinks(d); break;
    case 4546: d.LinkHistoryBack(); break;
    case 4547: d.LinkHistoryForward(); break;
    case 4548:
      d.LinkHistory.clear();
      // -1 goes with the emptied history, where 0 would name an entry that no longer exists.
      d.LinkHistoryIndex = -1;
      break;
    case 4550: SelectFieldList(d, SelectionObjectsOf(d, solHyperlinks)); break;
    case 4555: CopyHyperlinks(d); break;
    case 4560: d.DoOperation0(okRemoveSelectedHyperlinks); break;
    case 4561: d.DoOperation0(okShowHyperlinkAddresses); break;
    case 4565: DeleteFieldList(d, SelectionObjectsOf(d, solHyperlinks)); break;
    case 4600: EditToc(d, false); break;
    case 4601: EditToc(d, true); break;
    case 4620:
      // Rebuilds the table with the options read from it, the same steps as EditToc for an
      // existing table but without the dialog.
      if (TField* toc = FirstToc(d)) {
        TTOC_Options options = TocOptionsOfSettings();
        ParseTocField(toc->Code, options);
        TTextRange r;
        if (d.CopyFieldRange(toc, r)) d.ReadTocPageNumberOptions(r, options);
        options.UpdateExisting = 1;
        SelectFieldList(d, {toc});
        d.DoOperation1(okInsertTableOfContents, reinterpret_cast<TOpArg>(&options));
      }
      break;
    case 4630: UpdateTocPageNumbers(d); break;
    case 4640: SelectFieldList(d, SelectionObjectsOf(d, solTocFields)); break;
    case 4645: CopyFieldList(d, SelectionObjectsOf(d, solTocFields)); break;
    case 4650:
      if (FirstToc(d)) d.DoOperation0(okRemoveTocField);
      break;
    case 4655: DeleteToc(d); break;
    case 4900: UpdateFieldsUnderSelection(d); break;
    case 4910: SelectFieldList(d, FieldsUnderSelection(d)); break;
    case 4915: CopyFieldList(d, FieldsUnderSelection(d)); break;
    case 4920: ConvertFieldsToText(d, FieldsUnderSelection(d)); break;
    case 4925: DeleteFieldList(d, FieldsUnderSelection(d)); break;
    case 4930: ModifyField(d); break;
    case 5000:
      if (d.HasSelection())
        d.UpdateAllFields(d.Selection, nullptr);
      else {
        TTextRange scope;
        d.GetTextScope(scope);
        d.UpdateAllFields(nullptr, &scope);
      }
      break;
    case 5050: RunNoteDialog(d, false); break;
    case 5074: RunNoteDialog(d, true); break;
    case 5051: InsertNote(d, 1); break;
    case 5052: InsertNote(d, 2); break;
    case 5057: case 5058: case 5059: ConvertNotes(d, id); break;
    case 5062: DeleteNoteMarks(d, true, true); break;
    case 5063: DeleteNoteMarks(d, true, false); break;
    case 5064: DeleteNoteMarks(d, false, true); break;
    case 5080: SelectFieldList(d, NoteMarks(d, 1)); break;
    case 5081: SelectFieldList(d, NoteMarks(d, 2)); break;
    case 5085: SelectFieldList(d, NoteBodies(d, 1)); break;
    case 5086: SelectFieldList(d, NoteBodies(d, 2)); break;
    case 5065: NoteRoad(d, 1, 0); break;
    case 5066: NoteRoad(d, 2, 0); break;
    case 5067: NoteRoad(d, 1, -1); break;
    case 5068: NoteRoad(d, 1, 1); break;
    case 5069: NoteRoad(d, 2, -1); break;
    case 5070: NoteRoad(d, 2, 1); break;
    case 5075: SwitchNoteAndReference(d, 1); break;
    case 5076: SwitchNoteAndReference(d, 2); break;
    case 5100: {
      std::vector<WideString> addresses;
      auto& form = panels.AddressForm;
      if (!form || !form(addresses)) break;
      // The scope covers the whole loop. Each address is inserted by its own operation, set apart
      // by line breaks before and after it.
      TFlagScope asText(d, dsTypingLanguageFixed);
      for (const WideString& a : addresses) {
        const WideString text = u"\r\n" + a + u"\r\n";
        d.DoOperation1(okInsertString, reinterpret_cast<TOpArg>(&text));
      }
      break;
    }
    case 5200: InsertClip(d); break;
    case 5205: DeleteClip(); break;
    case 5210: EditClip(); break;
    case 5212: RenameClip(); break;
    case 5213: CopyClip(); break;
    case 5260: ShowQuickTables(); break;
    case 5295: case 5330: case 5331: IndexRoad(d, id); break;
    case 5300: NewIndexEntry(d); break;
    case 5303: AutoMark(d); break;
    case 5332: SelectFieldList(d, IndexFields(d)); break;
    case 5333: CopyFieldList(d, IndexFields(d)); break;
    case 5334: ConvertFieldsToText(d, IndexFields(d)); break;
    case 5335: DeleteFieldList(d, IndexFields(d)); break;
    case 5350: case 5351: case 5352: LockSelection(d, id); break;
    case 5353: case 5354: case 5355: LockedFragmentCommand(d, id); break;
    case 5800: case 5801: case 5802: case 5803: ToggleInstances(id); break;
    case 5810: case 5811: case 5812: case 5813: Folds(d, id); break;
    default: return false;
  }
  return true;
}
