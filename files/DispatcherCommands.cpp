// The document dispatcher's work over several documents: side by side, refreshing every window,
// dropped files, sending documents (copies, ZIP, mail), the fast-navigation slots, the picture
// memory and the names the document bar and the file dialogs show.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <set>

#include "document/Document.h"
#include "document/FieldCodes.h"
#include "document/Objects.h"
#include "document/Fragment.h"
#include "document/Operations.h"
#include "document/Pictures.h"
#include "document/Shapes.h"
#include "document/StandIns.h"
#include "document/Words.h"
#include "files/Dispatcher.h"
#include "files/DocFormat.h"
#include "files/DocSave.h"
#include "foundation/Zip.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/Messages.h"
#include "foundation/Paths.h"
#include "foundation/ShellHelpers.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Files.h"
#include "platform/sys/Shell.h"
#include "platform/ui/FileDialogs.h"

namespace {

// "name (n).ext" for the n-th file of one name.
WideString NumberedName(const WideString& name, int n) {
  // Only the last dot counts, and a leading dot belongs to the stem: with n = 2, "report.docx"
  // gives "report (2).docx", "a.tar.gz" gives "a.tar (2).gz" and ".profile" gives ".profile (2)".
  const size_t dot = name.rfind(u'.');
  const WideString stem = dot == WideString::npos || dot == 0 ? name : name.substr(0, dot);
  const WideString ext = dot == WideString::npos || dot == 0 ? WideString() : name.substr(dot);
  return stem + u" (" + IntToStrW(n) + u")" + ext;
}

// A dropped path as it is to be opened: a desktop shortcut gives its target, a symbolic link the
// path it resolves to.
WideString DroppedTarget(const WideString& path) {
  // A shortcut whose target cannot be resolved falls through to the link test, and in the end to
  // the path as it was dropped.
  if (IsShortcutFile(path)) {
    const WideString target = ResolveShortcut(path);
    if (!target.empty()) return target;
  }
  // lstat looks at the link itself, where stat would follow it and S_ISLNK could never hold. A
  // dangling link makes realpath return null, so its own path is kept. The buffer realpath
  // allocates is the caller's to free.
  struct stat st;
  if (lstat(WideToUtf8(path).c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = realpath(WideToUtf8(path).c_str(), nullptr)) {
      WideString resolved = Utf8ToWide(real);
      free(real);
      return resolved;
    }
  }
  return path;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Side by side

TSideBySideState& SideBySide() {
  static TSideBySideState state;
  return state;
}

// Two different documents are shown as a pair; any other call, with a null or the same document
// twice, ends the pair and puts the saved geometry back.
void ShowDocsSideBySide(TDoc* first, TDoc* second) {
  TSideBySideState& pair = SideBySide();
  if (first && second && first != second) {
    if (second->ViewKind != first->ViewKind) second->SetViewKind(first->ViewKind);
    DocOpenFlags() |= kDocOpenSideBySide;
    const bool wasShown = pair.Shown;
    pair.Docs[0] = first;
    pair.Docs[1] = second;
    // Placement, state and zoom are saved only on the change from hidden to shown. A repeated call
    // finds the windows already halved, and saving then would lose the layout to go back to.
    if (!wasShown) {
      for (int i = 0; i < 2; ++i) {
        TDoc* doc = pair.Docs[i];
        if (doc->Form) {
          pair.SavedPlacement[i] = doc->Form->Placement;
          pair.SavedState[i] = doc->Form->WindowState;
        }
        pair.SavedZoom[i] = doc->Zoom;
        pair.SavedZoomMode[i] = doc->FitMode;
        doc->ScrollTo(TPoint{0, doc->ScrollY});
      }
      // Maximised windows are maximised together: the second follows the first.
      if (pair.SavedState[0] == 2) pair.SavedState[1] = 2;
    }
    // A client area of 1004 by 704 from the origin leaves 1000 by 700: the halves meet at x = 500,
    // or at y = 350 when stacked.
    TRect area = MainClientRect();
    area.right -= 4;
    area.bottom -= 4;
    TRect halves[2] = {area, area};
    if (pair.Stacked) {
      halves[0].bottom = halves[1].top = area.top + (area.bottom - area.top) / 2;
    } else {
      halves[0].right = halves[1].left = area.left + (area.right - area.left) / 2;
    }
    for (int i = 0; i < 2; ++i) {
      TDoc* doc = pair.Docs[i];
      if (doc->Form) {
        // The window state is reset before the half is assigned; ending the pair goes the other
        // way round, placement first and saved state last.
        doc->Form->WindowState = 0;
        doc->Form->SetPlacement(halves[i]);
      }
      ExecuteZoomCommand(*doc, GeneralOptions.SideBySide_Zoom, static_cast<uint8_t>(GeneralOptions.SideBySide_ZoomKind));
    }
    // The first document is activated last, so it ends up as the active one.
    second->Activate();
    first->Activate();
    // The vertical position is aligned only when the pair first appears; the second document keeps
    // its own horizontal position.
    if (pair.AlignScroll && !wasShown) second->ScrollTo(TPoint{second->ScrollX, first->ScrollY});
    pair.Shown = true;
    return;
  }
  DocOpenFlags() &= static_cast<uint16_t>(~kDocOpenSideBySide);
  // The pointers are copied because the shared state is cleared before the first document is
  // activated below.
  TDoc* docs[2] = {pair.Docs[0], pair.Docs[1]};
  for (int i = 0; i < 2 && pair.Shown; ++i) {
    TDoc* doc = docs[i];
    // Either document may have been closed while the pair was shown, so it is used only after this
    // check.
    if (!doc || !IsDocumentOpen(doc)) continue;
    if (doc->Form) {
      doc->Form->SetPlacement(pair.SavedPlacement[i]);
      doc->Form->WindowState = pair.SavedState[i];
    }
    ExecuteZoomCommand(*doc, pair.SavedZoom[i], pair.SavedZoomMode[i]);
  }
  pair.Docs[0] = pair.Docs[1] = nullptr;
  pair.Shown = false;
  if (docs[0] && IsDocumentOpen(docs[0])) docs[0]->Activate();
}

// ---------------------------------------------------------------------------------------------
// Refreshing

void RefreshAllDocWindows() {
  for (TDoc* doc : OpenDocumentList()) {
    // Documents without a window are skipped, and so are windows in state 1, the state Activate
    // brings back to 0.
    if (!doc->Form || doc->Form->WindowState == 1) continue;
    doc->Form->ArrangeControls(doc->Form->ClientRect());
    doc->RelayoutAll();
    doc->Form->UpdateRulers();
    doc->Repaint();
  }
  UpdateUI();
}

// Unlike RefreshAllDocWindows this also reaches documents that have no window or whose window is
// in state 1, and it asks for no repaint.
void RelayoutAllDocs() {
  for (TDoc* doc : OpenDocumentList()) doc->RelayoutAll();
}

void HideTypingPopups() {
  if (TDoc* doc = GetActiveDoc(); doc && doc->Form) doc->Form->HideTypingPopups();
}

void ClearFindHighlights() {
  for (TDoc* doc : OpenDocumentList()) {
    // Documents without highlights are passed over, so they get no needless update.
    if (!doc->FindHighlights || doc->FindHighlights->Count() == 0) continue;
    doc->FindHighlights->Reset();
    doc->ScheduleUpdate(100);
  }
  RequestUIUpdate();
}

// ---------------------------------------------------------------------------------------------
// Dropped files

void OpenDroppedFiles(const std::vector<WideString>& files, int32_t mode) {
  // Mode 0 opens the files, mode 1 pastes them into the active document and mode 2 inserts
  // hyperlinks to them; other modes do nothing. Shortcuts and links are resolved first in every
  // mode.
  std::vector<WideString> paths;
  for (const WideString& f : files) paths.push_back(DroppedTarget(f));
  if (mode == 0) {
    for (const WideString& path : paths) {
      // Once no more documents can be opened, the rest of the drop is ignored.
      if (!CanOpenMoreDocuments()) break;
      GetDocDispatcher().OpenPath(path);
    }
    return;
  }
  if ((mode != 1 && mode != 2) || paths.empty()) return;
  TDoc* doc = GetActiveDoc();
  // A drop to be inserted while no document is active goes into a new one.
  if (!doc) doc = NewEmptyDocument();
  if (!doc) return;
  TFlagScope noOvertype(*doc, dsNoOvertype);
  // Each insertion after the first one that recorded a step joins that step, so that one undo
  // takes the whole drop back.
  bool recorded = false;
  // Compares the last history entry before and after the run to see whether a step was recorded.
  // Three files dropped as links make five insertions, link, space, link, space, link; if each
  // records a step, the last four are chained to the first.
  auto insert = [&](auto&& run) {
    const TOperation* before = doc->History->Count > 0 ? doc->History->Get<TOperation>(doc->History->Count - 1) : nullptr;
    run();
    const TOperation* after = doc->History->Count > 0 ? doc->History->Get<TOperation>(doc->History->Count - 1) : nullptr;
    if (after == before) return;
    if (recorded) doc->MarkLastOperation(ofChained);
    recorded = true;
  };
  for (size_t i = 0; i < paths.size(); ++i) {
    if (mode == 1) {
      TPasteRequest request;
      request.Source = 1;
      request.Mode = kStandardPasteMode;
      request.Extra = paths.size() > 1 ? 1 : 0;
      request.Text = paths[i];
      // The cast to TObject comes first so that the integer argument carries the address of that
      // base part. The request lives on the stack, so it is valid only during this iteration.
      insert([&] { doc->DoOperation1(okPaste, reinterpret_cast<TOpArg>(static_cast<TObject*>(&request))); });
      continue;
    }
    if (i > 0) {
      const WideString separator = u" ";
      insert([&] { doc->DoOperation2(okInsertString, reinterpret_cast<TOpArg>(&separator), 0); });
    }
    WideString code = BuildHyperlinkField(paths[i], u"", u"");
    insert([&] { doc->DoOperation2(okInsertHyperlink, reinterpret_cast<TOpArg>(&code), 0); });
  }
}

// ---------------------------------------------------------------------------------------------
// Sending

bool SaveDocsForSending(const std::vector<TDoc*>& docs, std::vector<TSendFile>& files) {
  // On success files holds one entry per document in the order of docs, which SaveDocsAsZip relies
  // on. On failure the entries added so far stay in the list, so callers run DeleteTempDocCopies
  // either way.
  for (TDoc* doc : docs) {
    // The file on disk is sent itself only if it matches the document: saved before, unmodified,
    // not opened from a copy or as untitled, and still there.
    if (!doc->Flag(dsNeverSaved) && !doc->Modified && !doc->OpenedFromCopy && !doc->UntitledFromFile &&
        FileExists(doc->FileName)) {
      files.push_back({doc->FileName, false});
      continue;
    }
    try {
      WideString path = GetTempFolder() + FileNameOfPath(doc->FileName);
      // The copy keeps the document's own name where it can; an empty name, or one already taken
      // in the temp folder, is replaced by a generated name with the format's extension.
      if (FileNameOfPath(doc->FileName).empty() || FileExists(path) || DirectoryExists(path))
        path = MakeTempFileName(Utf8ToWide(DocFormatExtension(doc->Format)));
      TPooledMemory buffer;
      TDocSavingOptions save;
      save.ToMemory = 1;
      save.Target = &*buffer;
      save.Format = doc->Format;
      save.TextEncoding = doc->TextEncoding < 0 ? 0 : doc->TextEncoding;
      save.LineBreaks = static_cast<uint8_t>(doc->LineBreaks);
      save.Flags = sfCopy;
      doc->SetRangeToMainPart(save.Range);
      // A nonzero result means the save failed. Nothing is on disk yet at that point, because the
      // document is written to memory first.
      if (doc->WriteFile(save)) return false;
      WriteFileAtomic(WideToUtf8(path), buffer->Data, static_cast<size_t>(buffer->Size));
      files.push_back({path, true});
    } catch (const Exception&) {
      return false;
    }
  }
  return true;
}

// Only entries marked Temporary are unlinked and dropped from the list; the user's own files stay.
void DeleteTempDocCopies(std::vector<TSendFile>& files) {
  for (const TSendFile& f : files)
    if (f.Temporary) unlink(WideToUtf8(f.Path).c_str());
  std::erase_if(files, [](const TSendFile& f) { return f.Temporary; });
}

bool SaveDocsAsZip(const std::vector<TDoc*>& docs, const WideString& zipPath) {
  std::vector<TSendFile> files;
  bool ok = SaveDocsForSending(docs, files);
  if (ok) {
    TZipFile zip;
    ok = zip.Open(zipPath);
    for (size_t i = 0; ok && i < files.size(); ++i) {
      // files[i] belongs to docs[i]. The archive entry takes the document's name even if its
      // temporary copy had to be given another.
      const TDoc* doc = docs[i];
      const WideString name = FileNameOfPath(doc->FileName.empty() ? files[i].Path : doc->FileName);
      ok = zip.AddFile(files[i].Path, name);
    }
    // The archive is completed only if every file went in; a failed Open or AddFile cancels it.
    if (ok)
      ok = zip.Close();
    else
      zip.Cancel();
  }
  DeleteTempDocCopies(files);
  return ok;
}

bool SendDocsByMail(const std::vector<TDoc*>& docs) {
  std::vector<TSendFile> files;
  bool ok = SaveDocsForSending(docs, files);
  if (ok) {
    std::vector<WideString> paths;
    for (const TSendFile& f : files) paths.push_back(f.Path);
    ok = SendFilesByMail(paths);
  } else {
    // Only a failed save is reported here, since SendFilesByMail shows its own message.
    ShowError(Msg(SErrorLaunchingMailClient));
  }
  DeleteTempDocCopies(files);
  return ok;
}

bool SendFilesByMail(const std::vector<WideString>& paths) {
  // An empty list counts as a failure and ends in the error message.
  bool ok = !paths.empty();
  WideString folder;
  try {
    folder = CreateTempSubfolder();
  } catch (const Exception&) {
    ok = false;
  }
  std::vector<std::string> argv{"xdg-email"};
  std::set<WideString> used;
  for (size_t i = 0; ok && i < paths.size(); ++i) {
    WideString name = FileNameOfPath(paths[i]);
    // Each try starts again from the original name, so numbers do not pile up: three files called
    // "a.txt" become "a.txt", "a (2).txt" and "a (3).txt".
    for (int n = 2; used.count(name); ++n) name = NumberedName(FileNameOfPath(paths[i]), n);
    used.insert(name);
    const std::string target = WideToUtf8(folder + name);
    // Read beside whoever holds the document open.
    try {
      TFileStream in(WideToUtf8(paths[i]), fmOpenRead | fmShareDenyNone);
      TFileStream out(target, fmCreate);
      out.CopyFrom(in, 0);
    } catch (const Exception&) {
      ok = false;
      break;
    }
    argv.push_back("--attach");
    argv.push_back(target);
  }
  if (ok) {
    const pid_t pid = SpawnProgram(argv);
    int status = 0;
    pid_t waited;
    // A wait interrupted by a signal is resumed. Only a normal exit with code 0 counts as sent;
    // another exit code or death by a signal is a failure.
    while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    ok = pid > 0 && waited == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  // This runs after the helper has exited, and after a failed copy too. An empty name means the
  // folder could not be created.
  if (!folder.empty()) DeleteFolderTree(folder, false);
  if (!ok) ShowError(Msg(SErrorLaunchingMailClient));
  return ok;
}

// ---------------------------------------------------------------------------------------------
// Fast-navigation slots

void ValidateSelectionSlots() {
  TDocDispatcher& d = GetDocDispatcher();
  const bool disabled = (EditOptions.Flags & efNoFastNavigation) != 0;
  // One bad mark empties the whole slot. The mark list object itself is kept and only cleared.
  for (TFastNavSlot& slot : d.Slots) {
    bool valid = !disabled && slot.Doc && IsDocumentOpen(slot.Doc) && slot.Marks;
    for (int32_t i = 0; valid && i < slot.Marks->Count; ++i) {
      auto* field = slot.Marks->Get<TField>(i);
      // The lookup must come before the flag test: a field no longer in the document's list is
      // then never dereferenced.
      valid = slot.Doc->Fields->IndexOf(field) >= 0 && (field->Flags & 8);
    }
    if (valid) continue;
    slot.Doc = nullptr;
    if (slot.Marks) slot.Marks->Clear();
  }
}

void GoToSelectionSlot(int32_t number) {
  ValidateSelectionSlots();
  TFastNavSlot* slot = GetFastNavSlot(number);
  if (!slot || !slot->Doc || !slot->Marks || slot->Marks->Count == 0) return;
  TDocDispatcher& d = GetDocDispatcher();
  // Taken before Activate, which changes the active document.
  TDoc* from = GetActiveDoc();
  TDoc* doc = slot->Doc;
  doc->Activate();
  // Leaving header and footer editing forgets a jump origin; the one of this jump is taken after.
  if (doc->ActiveHeaderFooter) doc->EditHeaderFooter(false, -1, nullptr);
  // An origin already recorded is kept, so several jumps in a row still lead back to where the
  // first one started. The selection is cloned because the original can change later.
  if (!d.JumpOriginDoc && from && IsDocumentOpen(from)) {
    d.JumpOriginDoc = from;
    d.JumpOriginCaret[0] = from->Caret.Pos.Par;
    d.JumpOriginCaret[1] = from->Caret.Pos.Offset;
    d.JumpOriginSelection = from->Selection ? CloneFragment(*from->Selection) : nullptr;
  }
  TPooledFragment ranges(AcquireFragment());
  for (int32_t i = 0; i < slot->Marks->Count; ++i) {
    TTextRange r;
    if (doc->CopyFieldRange(slot->Marks->Get<TField>(i), r)) ranges->AddRangeRec(r);
  }
  // If no mark yields a range, the document stays activated but its caret and selection are left
  // alone.
  if (ranges->Count() == 0) return;
  {
    // The view is held only for the caret move; EnsureCaretVisible below does the scrolling once
    // the selection is in place.
    TFlagScope keepView(*doc, dsKeepView);
    doc->SetCaretToPos(ranges->Ranges(0)->Start, 0);
  }
  doc->Selection->Assign(*ranges);
  doc->SelectionChanged();
  RequestUIUpdate();
  doc->EnsureCaretVisible(0);
  doc->Repaint();
}

// ---------------------------------------------------------------------------------------------
// Pictures

bool ReleaseOldestPicture(const TDocGraphic* ownersCurrent, TShape* shape) {
  TDocGraphic* picture = shape && shape->Picture ? shape->Picture.get() : nullptr;
  // There is nothing to release if the shape has no picture, its picture is already unloaded, or
  // memory use is within the limit.
  if (!picture || picture->Unloaded || PictureMemoryUsed() <= PictureMemoryLimit()) return true;
  TShape* oldest = nullptr;
  for (TDoc* doc : OpenDocumentList())
    if (TShape* s = doc->FindLeastUsedPicture(shape); s && (!oldest || s->Picture->UseCount < oldest->Picture->UseCount))
      oldest = s;
  // With a use count of 5 for this picture, one with count 3 is unloaded, but one with count 5
  // only if this picture is the owner's current one. A call unloads one picture at most and does
  // not check the memory again.
  if (!oldest || !(ownersCurrent == picture || oldest->Picture->UseCount < picture->UseCount)) return false;
  oldest->Picture->SetUnloaded(true);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Lists, names and filters

std::vector<TDoc*> ListOpenDocs() { return OpenDocumentList(); }

std::vector<TFileFilter> BuildFileFilter() {
  std::vector<TFileFilter> filters;
  // Relies on the codes from dfRtf to dfTxt being consecutive and each having an extension; dfDocx
  // gives the pattern "*.docx".
  for (int32_t format = dfRtf; format <= dfTxt; ++format) {
    const std::string ext = DocFormatExtension(format);
    filters.push_back({std::string(FormatNameFromCode(format)) + " (*" + ext + ")", "*" + ext});
  }
  filters.push_back({std::string(Msg(SAllFiles)) + " (*)", "*"});
  return filters;
}

// Folders are left out of the comparison, so files of the same name in different folders tie and
// Serial decides, which keeps their order stable.
int CompareDocsByName(const TDoc* a, const TDoc* b) {
  const int byName = CompareStringUserDefault(FileNameOfPath(a->FileName), FileNameOfPath(b->FileName), cfIgnoreCase | cfStringSort);
  if (byName != 0) return byName < 0 ? -1 : 1;
  return a->Serial < b->Serial ? -1 : a->Serial > b->Serial ? 1 : 0;
}

void InstallOpenLinkServices() {
  OpenLinkServices.ActivateOpenDocument = [](const WideString& path) {
    TDoc* doc = FindDocByPath(path, true);
    if (doc) doc->Activate();
    return doc != nullptr;
  };
  OpenLinkServices.OpenInProgram = [](const WideString& path) { GetDocDispatcher().OpenPath(FullPathName(path)); };
  OpenLinkServices.IsDocumentFile = [](const WideString& path) {
    const size_t dot = path.rfind(u'.');
    // Plain text is accepted by its extension in addition to what IsDocumentFileName takes; a path
    // without a dot can pass only the first test.
    return IsDocumentFileName(path) || (dot != WideString::npos && SameTextW(path.substr(dot), u".txt"));
  };
  OpenLinkServices.IsHarmlessFile = [](const WideString& path) { return IsWebFileName(path); };
}
