#include "shell/IdleWork.h"

#include <algorithm>
#include <map>

#include "document/Document.h"
#include "document/Operations.h"
#include "document/Par.h"
#include "docwindow/ClipLibPanel.h"
#include "docwindow/Clipboard.h"
#include "document/StandIns.h"
#include "document/Statistics.h"
#include "files/Dispatcher.h"
#include "shell/LanguageHooks.h"
#include "files/SaveCommands.h"
#include "foundation/ColorModes.h"
#include "foundation/ConfigMan.h"
#include "foundation/InterfaceLink.h"
#include "foundation/MessageDialogs.h"
#include "foundation/Messages.h"
#include "foundation/Paths.h"
#include "foundation/PendingUIMarks.h"
#include "foundation/Sounds.h"
#include "foundation/UserActivity.h"
#include "layout/DocPrint.h"
#include "layout/DocView.h"
#include "layout/Highlights.h"
#include "layout/Lines.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Clipboard.h"
#include "platform/ui/Application.h"
#include "shell/MainForm.h"
#include "shell/MainLayout.h"
#include "shell/Notifications.h"
#include "shell/StandIns.h"
#include "shell/StatusTexts.h"
#include "shell/UIRefresh.h"

bool ErrorRecoveryActive = false;

namespace {

constexpr uint32_t kStatisticsInterval = 50;
constexpr uint32_t kNotificationsDelay = 3000;
constexpr uint32_t kUnannouncedClipboardMs = 5000;
constexpr int kDropHintMessage = 512;
constexpr int32_t kClipBankCommand = 6400;
// The optional question that asks where a clipboard change goes in the collector.
constexpr uint8_t kClipBankPlacementQuestion = 27;

std::map<const TDoc*, TEditingRecord>& EditingRecords() {
  static std::map<const TDoc*, TEditingRecord> records;
  return records;
}
std::vector<TDoc*>& StatisticsOrder() {
  static std::vector<TDoc*> order;
  return order;
}
uint64_t lastSlice = 0;
bool sliced = false;

bool MainWindowEnabled() {
  TMainForm2* form = MainForm();
  return form && form->IsEnabledInTree() && Application().ModalStack.empty();
}

// A document's count is complete when it was finished for the document's present text.
bool CountComplete(const TDoc& doc) {
  return doc.StatCursor < 0 && doc.StatStamp == doc.ContentStamp && doc.StatParCount == doc.ParCount();
}

// Counts paragraphs of one document downwards from its cursor until the deadline; true when the
// count reached the first paragraph (the totals are then summed).
bool CountDocument(TDoc& doc, uint64_t deadline) {
  if (doc.StatCursor < 0 || doc.StatStamp != doc.ContentStamp || doc.StatParCount != doc.ParCount()) {
    if (doc.StatStamp != doc.ContentStamp || doc.StatParCount != doc.ParCount() || doc.StatCursor < 0) {
      doc.StatStamp = doc.ContentStamp;
      doc.StatParCount = doc.ParCount();
      doc.StatCursor = std::min(doc.StoryCounts[0], doc.ParCount()) - 1;
      doc.StatRunWords = doc.StatRunChars = doc.StatRunCharsNoSpaces = doc.StatRunLines = 0;
    }
  }
  while (doc.StatCursor >= 0) {
    TPar& par = *doc.Par(doc.StatCursor);
    const TParCounts c = CountParagraph(par);
    doc.StatRunWords += c.Words;
    doc.StatRunChars += c.Chars;
    doc.StatRunCharsNoSpaces += c.CharsNoSpaces;
    doc.StatRunLines += par.Lines ? par.Lines->Count : 0;
    --doc.StatCursor;
    if (doc.StatCursor >= 0 && deadline && GetTickCount64() >= deadline) return false;
  }
  doc.StatWords = doc.StatRunWords;
  doc.StatChars = doc.StatRunChars;
  doc.StatCharsNoSpaces = doc.StatRunCharsNoSpaces;
  doc.StatLines = doc.StatRunLines;
  return true;
}

// A print job draws the documents' pages: the bars stay as they are until it ends.
bool PrintJobRunning() {
  const TDocPrintState& p = DocPrint();
  return p.PrintingInProgress || p.DocStartCount > 0;
}

// Auto-hidden toolbars whose band is shown while it is to be hidden, or the other way round
// (the mouse or the active window changed without a refresh being asked for).
bool ToolbarsDisagree(const TMainForm2& form) {
  if (!ToolbarsAutoHide(CurrentBarSettings(), FullScreenMode(), form.Customizing)) return false;
  return form.Layout().BandShown == form.LayoutInput().BandAutoHidden;
}

void CheckWritingTarget(TDoc& doc) {
  if (doc.WritingTarget <= 0 || doc.WritingTargetRef == 0x7FFFFFFF) return;
  if (WritingTargetProgress(doc) < doc.WritingTarget) return;
  if (doc.TargetReached) return;
  doc.TargetReached = 1;
  if (IdleWork().PlayEvent)
    IdleWork().PlayEvent(kWritingTargetReachedEvent);
  else
    PlayEventSound(kWritingTargetReachedEvent);
}

}  // namespace

TEditingRecord& EditingRecord(TDoc* doc) { return EditingRecords()[doc]; }
void ForgetEditingRecord(TDoc* doc) { EditingRecords().erase(doc); }

std::vector<TDoc*> StatisticsDocuments() {
  std::vector<TDoc*> docs;
  for (TDoc* d : StatisticsOrder())
    if (IsDocumentOpen(d)) docs.push_back(d);
  return docs;
}
void SetStatisticsDocuments(std::vector<TDoc*> docs) { StatisticsOrder() = std::move(docs); }

int64_t WritingTargetProgress(const TDoc& doc) {
  int64_t now = 0;
  switch (doc.WritingTargetKind) {
    case 0:
      now = doc.StatWords;
      break;
    case 1:
      now = doc.StatChars;
      break;
    default:
      now = std::min(doc.StoryCounts[0], doc.ParCount());
      break;
  }
  return std::max<int64_t>(0, now - doc.WritingTargetRef);
}

bool StatisticsSlice(uint32_t budgetMs) {
  const uint64_t now = GetTickCount64();
  if (sliced && now >= lastSlice && now - lastSlice < kStatisticsInterval) return false;
  TDoc* active = GetActiveDoc();
  std::vector<TDoc*> docs;
  if (active) docs.push_back(active);
  for (TDoc* d : StatisticsDocuments())
    if (d != active) docs.push_back(d);
  TDoc* next = nullptr;
  for (TDoc* d : docs)
    if (!CountComplete(*d)) {
      next = d;
      break;
    }
  const bool targetActive = active && active->WritingTarget > 0 && active->WritingTargetRef != 0x7FFFFFFF;
  if (!next && !targetActive) return false;
  sliced = true;
  lastSlice = now;
  if (next && CountDocument(*next, budgetMs ? now + budgetMs : 0)) CheckWritingTarget(*next);
  if (!next && active) CheckWritingTarget(*active);
  RequestUIUpdate();
  return true;
}

// ---- The idle pass

TIdleWork& IdleWork() {
  static TIdleWork work;
  return work;
}

bool TIdleWork::MayRun() {
  return !Application().Terminated() && MainForm() && !StartupInProgress && !ErrorRecoveryActive;
}

// The clipboard changed: the history and the collector take the new content.
void TIdleWork::FeedClipboardHistory(bool enabled) {
  TClipboardManager& clips = ClipboardManager();
  if (!clips.Open(0)) return;
  struct TCloser {
    TClipboardManager& m;
    ~TCloser() { m.Close(); }
  } closer{clips};
  if (!clips.CanPaste()) return;
  const bool changed = clips.HasClipboardChanged();
  const bool textOnly = clips.IsTextOnly();
  if (!changed) return;
  if (EditOptions.Flags & 0x800) clips.AddToHistory();
  if (!ClippyBankCollects || !enabled || clips.IsSecretOffer()) return;
  TClippyBank* bank = clips.GetClippyBank();
  TDoc* doc = bank->Doc;
  if (GetActiveDoc() == doc && clips.OwnsClipboard()) return;
  if (doc->ActiveHeaderFooter) doc->EditHeaderFooter(false, doc->CaretPage(), nullptr);
  // Each piece goes to the end, in a paragraph of its own; with the caret moved elsewhere in the
  // collector the user chooses the end or the caret, or lets this change go.
  const int32_t last = doc->StoryCounts[0] - 1;
  const TTextPos end{last, doc->ParLength(last) - 1};
  if (!(doc->Caret.Pos == end)) {
    const int answer = ShowMessageDlgById(Msg(SAppendToClipBank), mkConfirmation, kClipBankPlacementQuestion);
    if (answer != mrYes && answer != mrNo) return;
    if (answer == mrYes) doc->Caret.Pos = end;
  }
  if (!bank->IsEmpty() && doc->Caret.Pos.Offset > 0) {
    const WideString brk = u"\r";
    doc->DoOperation2(okInsertString, reinterpret_cast<TOpArg>(&brk), 0);
  }
  // Formatted collecting starts each piece in the template's Normal format.
  if (!(EditOptions.Flags & 0x200)) bank->ResetCaretFormat(textOnly);
  TPasteRequest request;
  request.Source = 0;
  request.Mode = (EditOptions.Flags & 0x200) ? 3380 : kStandardPasteMode;
  // The paste's own sounds give way to the collector's one.
  SuspendSounds();
  try {
    doc->DoOperation1(okPaste, reinterpret_cast<TOpArg>(static_cast<TObject*>(&request)));
  } catch (...) {
    ResumeSounds();
    throw;
  }
  ResumeSounds();
  if (PlayEvent)
    PlayEvent(kClipBankAppendEvent);
  else
    PlayEventSound(kClipBankAppendEvent);
}

void TIdleWork::ClipboardCollector(bool enabled) {
  const uint32_t sequence = ClipboardSequenceNumber();
  if (ClipboardChanged > 0 && QuietFor(50)) {
    --ClipboardChanged;
    UnannouncedSince = 0;
    if (sequence != SeenClipboardSequence) {
      SeenClipboardSequence = sequence;
      FeedClipboardHistory(enabled);
    }
    RequestUIUpdate();
  } else if (ClipboardChanged == 0 && sequence != SeenClipboardSequence) {
    // A change nobody announced is taken after 5,000 ms as if it had been.
    const uint64_t now = GetTickCount64();
    if (!UnannouncedSince) {
      UnannouncedSince = now;
    } else if (now - UnannouncedSince >= kUnannouncedClipboardMs) {
      UnannouncedSince = 0;
      ++ClipboardChanged;
    }
  }
}

void TIdleWork::Run() {
  if (!MayRun()) return;
  TApplication& app = Application();
  TMainForm2* form = MainForm();
  Step(1);
  if (!IdleStartTick) IdleStartTick = GetTickCount64();
  const bool enabled = MainWindowEnabled();

  Step(2);
  ClipboardCollector(enabled);

  Step(3);
  {
    const std::vector<TDoc*> docs = OpenDocumentList();
    for (auto it = docs.rbegin(); it != docs.rend(); ++it)
      if (DocumentRequests && IsDocumentOpen(*it)) DocumentRequests(*it);
  }

  Step(4);
  TWindow* capture = app.Capture();
  TDoc* active = GetActiveDoc();
  const bool foreignCapture = capture && !(active && active->Form == capture);
  if ((UIUpdateRequested() || ToolbarsDisagree(*form)) && !PrintJobRunning() && !foreignCapture) UpdateUI();

  Step(5);
  if ((BusyCursorShown() || PointerRefreshByte()) && !(active && active->IsBusy()) && QuietFor(50)) {
    if (BusyCursorShown()) app.ScreenCursor = crDefault;
    BusyCursorShown() = false;
    PointerRefreshByte() = 0;
    RefreshMousePointer();
  }

  Step(6);
  if (SideBySideRestore) {
    SideBySideRestore = false;
    ExecuteCommand(90405);
  }

  Step(7);
  if (StartupClipBank) {
    // The collector's window opens, and the file the command line asked for comes back on top.
    StartupClipBank = false;
    ExecuteCommand(kClipBankCommand);
    if (TDoc* last = FindDocByPath(GetDocDispatcher().DocToActivate)) {
      SuspendSounds();
      last->Activate();
      ResumeSounds();
    }
  }

  Step(8);
  {
    // The clip library panel catches up with the library once its marks are set; the preview
    // follows the current clip.
    const TPendingUIMarks& marks = PendingUIMarks();
    if (ClipLibraryRefresh || marks.ClipLibraryChanged || marks.ClipTreeReload) {
      ClipLibraryRefresh = false;
      RefreshClipLibPanel();
    }
    ClipLibPreviewIdle();
  }
  if (RefreshAllDocWindowsPending) {
    RefreshAllDocWindowsPending = false;
    RefreshAllDocWindows();
  }

  Step(9);
  {
    // The find panel's marks of each document shown: the active one and those in windows that
    // are not maximised (a maximised window hides the others).
    TDoc* shown = GetActiveDoc();
    const std::vector<TDoc*> docs = OpenDocumentList();
    for (auto it = docs.rbegin(); it != docs.rend(); ++it) {
      TDoc* doc = *it;
      if (!IsDocumentOpen(doc) || !doc->Form || (doc != shown && doc->Form->WindowState == 2)) continue;
      const bool change = doc->FindHighlightsNeedRefresh();
      doc->RefreshFindHighlights();
      if (change) RequestUIUpdate();
    }
  }
  PollDocumentUpdates();

  Step(10);
  if (enabled) ProgressDisplay().Shown = false;

  Step(11);
  if (!capture && HoverPreviewStep) HoverPreviewStep();

  Step(12);
  if (SpellingPending && QuietFor(10)) {
    if (app.ActiveWindow() && active) SpellingPending = !SpellcheckIdleStep();
    MarkUserActivity();
  }

  Step(13);
  StatisticsSlice();

  Step(14);
  if (TDoc* doc = std::exchange(QueuedActivation, nullptr); doc && IsDocumentOpen(doc)) {
    doc->Activate();
    // The other half of a synchronised side-by-side pair comes to the same place.
    const TSideBySideState& pair = SideBySide();
    if (pair.Synchronized && (pair.Docs[0] == doc || pair.Docs[1] == doc)) {
      const int other = pair.Docs[0] == doc ? 1 : 0;
      if (TDoc* follower = pair.Docs[other]; follower && IsDocumentOpen(follower))
        follower->ScrollToY(doc->ScrollY + pair.Offsets[other]);
    }
  }

  Step(15);
  if (DocBarIdleStep) DocBarIdleStep();
  if (DropHintPending) {
    DropHintPending = false;
    ShowInfo(Msg(kDropHintMessage));
  }
  if (form->Customizing && CustomizeIdleStep) CustomizeIdleStep();

  Step(16);
  if (GetActiveDoc()) {
    RunHighlightIdleSteps();
    // A timed caret move re-creates the caret once a blink time has passed since it (a key or a
    // mouse press in the window cancels that).
    if (TDoc* doc = GetActiveDoc(); doc && doc->LastCaretMove) {
      const uint32_t since = (GetTickCount() - static_cast<uint32_t>(doc->LastCaretMove)) & 0x7FFFFFFFu;
      if (since >= app.CaretBlinkTime()) {
        doc->LastCaretMove = 0;
        if (doc->Form) doc->Form->UpdateCaret();
      }
    }
    if (FindPanelIdle) FindPanelIdle();
  }

  Step(17);
  if (SettingsChanged && !form->Customizing && enabled) {
    SettingsChanged = false;
    if (ColorModeBytes[1]) {
      const uint8_t mode = AppsUseDarkTheme() ? 1 : 0;
      if (mode != ColorModeBytes[0]) {
        ApplyColorMode(mode);
        ApplyGuiColors();
        form->ApplyDarkTitleBar();
      }
    }
  }

  Step(18);
  if (enabled && !openingFile_ && !QueuedFiles.empty()) {
    const TQueuedFile file = QueuedFiles.front();
    QueuedFiles.erase(QueuedFiles.begin());
    openingFile_ = true;
    try {
      if (GetDocDispatcher().OpenPath(file.Path) && file.Request == 3) {
        const auto run = RunCommand ? RunCommand : std::function<void(int32_t)>(ExecuteCommand);
        run(280);  // print
        run(140);  // close
      }
    } catch (...) {
      openingFile_ = false;
      throw;
    }
    openingFile_ = false;
    // The next file waits for the next pass, which nothing else may bring soon.
    if (!QueuedFiles.empty()) app.PostMessage(form, WM_NULL);
  }

  Step(19);
  if (enabled) UpdateNotifications();
}

void TIdleWork::UpdateNotifications() {
  // The update check is not here yet: the queue, the pending link action and the standing
  // notifications are.
  ::UpdateNotifications();
  if (IdleStartTick && GetTickCount64() - IdleStartTick >= kNotificationsDelay && NotificationsRefresh)
    NotificationsRefresh();
}

// ---- The exception handler

namespace {

WideString FileNameOnly(const WideString& path) {
  const size_t slash = path.rfind(u'/');
  return slash == WideString::npos ? path : path.substr(slash + 1);
}
WideString FolderOf(const WideString& path) {
  const size_t slash = path.rfind(u'/');
  return slash == WideString::npos ? WideString() : path.substr(0, slash + 1);
}

// Offers a save under another name until it works or the user gives up; true when saved.
bool OfferEmergencySave(TDoc& doc) {
  if (ShowMessageDlg(Msg(SSaveUnderDifferentName), mkConfirmation, mbYesNo) != mrYes) return false;
  const WideString name = FileNameOnly(doc.FileName.empty() ? u"Document" : doc.FileName);
  const WideString proposed = FolderOf(doc.FileName) + FormatMsgW(SEmergencySaving, {name});
  for (;;) {
    int32_t result = srNotCreated;
    try {
      result = doc.SaveAs(proposed, true);
    } catch (const std::exception&) {
      // A save that fails on the broken document is reported below like any failed save.
    }
    if (result == srSaved) return true;
    if (ShowMessageDlg(FormatMsg(SEmergencySaveFailed, {name}), mkError, mbRetryCancel) != mrRetry) return false;
  }
}

void RecoverFailedDocument(TDoc* doc, const std::string& what) {
  ErrorRecoveryActive = true;
  TWindow* frame = doc->Form ? (doc->Form->Parent() ? doc->Form->Parent() : doc->Form) : nullptr;
  try {
    doc->DiscardLayout();
    // Its window is hidden while the questions are up: the half-changed view is not painted.
    if (frame) frame->Hide();
    ShowMessageDlg(FormatMsg(SDocumentWillBeClosed, {what, doc->FileName}), mkError, mbOK);
    TClipboardManager& clips = ClipboardManager();
    const bool bank = doc->SpecialDoc || doc->ClippyBank || (clips.HasClippyBank() && clips.ClippyBank->Doc == doc);
    if (!bank && doc->NeedsSaving()) {
      // The work is kept first, whatever the answers.
      doc->SafeCopyDue = 1;
      try {
        doc->WriteSafeCopy();
      } catch (const std::exception&) {
      }
      const bool kept = doc->HasSafeCopy && !doc->SafeCopyName.empty();
      if (!kept) ShowError(FormatMsg(SSafeCopyNotWritten, {doc->FileName}));
      const bool saved = OfferEmergencySave(*doc);
      if (!saved && kept) {
        // The document lets go of its copy without deleting it: the next start offers it.
        const WideString copy = doc->SafeCopyName;
        doc->SafeCopyHandle.reset();
        doc->SafeCopyName.clear();
        doc->HasSafeCopy = 0;
        ShowInfo(FormatMsg(SSafeCopyKeptAt, {doc->FileName, copy}));
      }
    }
    if (bank) clips.ForgetClippyBank();
  } catch (const std::exception&) {
    // Whatever fails while the document is saved goes: the recovery always ends.
  }
  try {
    ForgetEditingRecord(doc);
    if (IsDocumentOpen(doc)) GetDocDispatcher().CloseDoc(doc, true);
  } catch (const std::exception&) {
  }
  StatusMessageNesting() = 0;
  ErrorRecoveryActive = false;
  if (TMainForm2* form = MainForm()) {
    form->Show();
    RequestUIUpdate();
  }
}

}  // namespace

void AppException(const std::exception& e) {
  TDoc* failed = std::exchange(FailedOperationDoc(), nullptr);
  if (failed && !ErrorRecoveryActive && IsDocumentOpen(failed)) {
    RecoverFailedDocument(failed, e.what());
    return;
  }
  ShowMessageDlg(e.what(), mkError, mbOK);
}

bool AppMessage(TWindow*, TMessage& m) {
  if (m.Msg == WM_INPUTLANGCHANGEREQUEST)
    for (TDoc* doc : OpenDocumentList()) doc->KeyboardLayoutStale = 1;
  return false;
}
