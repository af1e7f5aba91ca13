/*
 * Keeps the process-wide lists of open, recently activated and selected documents, and opens,
 * creates and closes documents around them. OpenPath sends a path down the picture, project or
 * document route; documents go on to OpenDocument, which loads, registers and then shows them.
 * SetActiveDoc enters only registered documents in the activation order, so registration comes
 * before activation. The lists hold plain pointers, so CloseDoc has UnregisterOpenDoc drop them
 * before it deletes a document.
 */
#include "files/Dispatcher.h"

#include <algorithm>
#include <filesystem>
#include <unistd.h>

#include "document/DocFormBase.h"
#include "document/Document.h"
#include "document/Fragment.h"
#include "document/StandIns.h"
#include "files/DocFormat.h"
#include "files/NewDocs.h"
#include "files/Projects.h"
#include "files/ReadContext.h"
#include "files/Templates.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/Messages.h"
#include "foundation/Paths.h"
#include "foundation/Settings.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/MdiChild.h"

namespace {

// Built on first call, so the list is usable whatever the order in which other static objects are
// initialised.
std::vector<TDoc*>& OpenDocs() {
  static std::vector<TDoc*> docs;
  return docs;
}
std::vector<TDoc*>& ActivationOrder() {
  static std::vector<TDoc*> docs;
  return docs;
}
TDoc* activeDoc = nullptr;
std::vector<TDoc*>& SelectedDocs() {
  static std::vector<TDoc*> docs;
  return docs;
}

// The extension of a path in lower case ASCII, with its dot; empty without one.
std::string LowerExtension(const WideString& path) {
  // A dot before the last slash belongs to a folder name: in "/a.b/file" the dot is at 2 and the
  // slash at 4, so the result is empty.
  const size_t slash = path.rfind(u'/');
  const size_t dot = path.rfind(u'.');
  if (dot == WideString::npos || (slash != WideString::npos && dot < slash)) return {};
  std::string ext = WideToUtf8(path.substr(dot));
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return ext;
}

// The order is part of the interface: PictureKindFromFileName returns the index into this table,
// and its loop bound of 7 must match the table's length.
const char* const kPictureExtensions[] = {".bmp", ".emf", ".wmf", ".jpg", ".gif", ".png", ".svg"};
const char* const kRichExtensions[] = {".rtf", ".doc", ".docx", ".odt", ".cod", ".wri"};
const char* const kWebExtensions[] = {".htm", ".html", ".xml", ".php", ".wav", ".wmv", ".avi", ".mp3", ".mpg", ".mpeg"};
constexpr int32_t kWritableFormats[] = {dfRtf, dfDoc, dfDocx, dfCod, dfTxt};

// The path at the top of the recent files and its folder at the top of the recent folders.
void AddToRecentLists(const WideString& path) {
  if (RecentLists[2]) RecentLists[2]->AddToTop(path);
  // The folder keeps its trailing slash: "/home/a/x.rtf" enters "/home/a/". A path without a slash
  // goes into the file list only.
  const size_t slash = path.rfind(u'/');
  if (RecentLists[0] && slash != WideString::npos) RecentLists[0]->AddToTop(path.substr(0, slash + 1));
}

// A new document that nobody touched: never saved, not modified, nothing to undo.
bool IsUntouchedNewDoc(TDoc* doc) {
  // OpenDocument closes such a document without asking, so a condition dropped here could cost the
  // user work.
  return doc->Flag(dsNeverSaved) && !doc->Modified && !doc->UntitledFromFile && !doc->SpecialDoc &&
         (!doc->History || doc->History->Count == 0);
}

// A new document opens maximised when the setting says so and no document was current.
void ShowNewDocWindow(TDoc* doc, bool noneWasActive) {
  // The caller must read noneWasActive before calling, since the activation at the end changes the
  // answer.
  if (doc->Form && DynamicOptions.Maximize && noneWasActive) {
    doc->Form->WindowState = 2;
    if (TForm* frame = DocFormFrame(doc->Form); frame && frame->Kind() == wkMdiChild) SetMdiChildState(*frame, mdiMaximized);
  }
  doc->Activate();
}

TDoc* (*clipBankDocumentHook)() = nullptr;

}  // namespace

// ---------------------------------------------------------------------------------------------
// The open documents

TDocDispatcher& GetDocDispatcher() {
  static TDocDispatcher d;
  // The static initialiser runs the installation once, on the first call. InstallOpenLinkServices
  // must not call GetDocDispatcher itself, because re-entering a static's initialisation is
  // undefined behaviour.
  static const bool servicesInstalled = (InstallOpenLinkServices(), true);
  (void)servicesInstalled;
  return d;
}

uint16_t& DocOpenFlags() { return GetDocDispatcher().Flags; }

void SetClipBankDocumentHook(TDoc* (*hook)()) { clipBankDocumentHook = hook; }

TFastNavSlot* GetFastNavSlot(int32_t slot) { return slot >= 0 && slot < 10 ? &GetDocDispatcher().Slots[slot] : nullptr; }

void ForgetJumpOrigin() {
  TDocDispatcher& d = GetDocDispatcher();
  d.JumpOriginDoc = nullptr;
  // The dispatcher holds the remembered selection fragment and has to release it before the
  // pointer is cleared.
  if (d.JumpOriginSelection) ReleaseFragment(d.JumpOriginSelection);
  d.JumpOriginSelection = nullptr;
}

TDoc* GetActiveDoc() { return activeDoc; }
void SetActiveDoc(TDoc* doc) {
  activeDoc = doc;
  // A document outside the open list can still be the active one, but it gets no place in the
  // activation order.
  if (!doc || !IsDocumentOpen(doc)) return;
  std::vector<TDoc*>& order = ActivationOrder();
  // Erasing before inserting at the front keeps one entry per document: with A, B, C, activating C
  // gives C, A, B.
  std::erase(order, doc);
  order.insert(order.begin(), doc);
}
void RegisterOpenDoc(TDoc* doc) {
  // New documents go to the end, which NewEmptyDocument relies on when it takes the last entry;
  // registering twice changes nothing.
  if (std::find(OpenDocs().begin(), OpenDocs().end(), doc) == OpenDocs().end()) OpenDocs().push_back(doc);
}
void UnregisterOpenDoc(TDoc* doc) {
  // Each list is cleared of the pointer while the document still exists. A second call for the
  // same document finds nothing left to remove.
  std::erase(OpenDocs(), doc);
  std::erase(ActivationOrder(), doc);
  std::erase(SelectedDocs(), doc);
  // With A and B selected, closing A would leave B selected alone, and set commands would keep
  // acting on B whatever document is active. Clearing the selection makes them follow the active
  // document again.
  if (SelectedDocs().size() == 1) SelectedDocs().clear();
  // An activation list of one says nothing about an order.
  if (ActivationOrder().size() == 1) ActivationOrder().clear();
  // No successor is chosen here; the active document stays null until something activates another.
  if (activeDoc == doc) activeDoc = nullptr;
  TDocDispatcher& d = GetDocDispatcher();
  if (d.JumpOriginDoc == doc) ForgetJumpOrigin();
  for (TFastNavSlot& slot : d.Slots)
    if (slot.Doc == doc) slot.Doc = nullptr;
}
void ForgetActiveDocument(TDoc* doc) { UnregisterOpenDoc(doc); }
const std::vector<TDoc*>& OpenDocumentList() { return OpenDocs(); }
const std::vector<TDoc*>& ActivationOrderList() { return ActivationOrder(); }

void MoveOpenDocument(TDoc* doc, int32_t index) {
  std::vector<TDoc*>& docs = OpenDocs();
  const auto it = std::find(docs.begin(), docs.end(), doc);
  if (it == docs.end()) return;
  docs.erase(it);
  // The index counts positions after the removal: moving A to 2 in A, B, C leaves B, C and then
  // gives B, C, A. An index of 9 is clamped to 2 and has the same result.
  index = std::clamp<int32_t>(index, 0, static_cast<int32_t>(docs.size()));
  docs.insert(docs.begin() + index, doc);
}

void SortOpenDocumentsByName() {
  // Documents that compare equal keep their present order.
  std::stable_sort(OpenDocs().begin(), OpenDocs().end(),
                   [](const TDoc* a, const TDoc* b) { return CompareDocsByName(a, b) < 0; });
}

const std::vector<TDoc*>& SelectedDocuments() { return SelectedDocs(); }

void SetSelectedDocuments(const std::vector<TDoc*>& docs) {
  std::vector<TDoc*>& selected = SelectedDocs();
  selected.clear();
  // Null pointers, closed documents and repeats are dropped, while the order of the argument is
  // kept.
  for (TDoc* d : docs)
    if (IsDocumentOpen(d) && std::find(selected.begin(), selected.end(), d) == selected.end()) selected.push_back(d);
}

bool IsDocumentSelected(const TDoc* doc) {
  const std::vector<TDoc*>& selected = SelectedDocs();
  if (selected.empty()) return doc && doc == activeDoc;
  return std::find(selected.begin(), selected.end(), doc) != selected.end();
}

std::vector<TDoc*> DocumentsToActOn() {
  std::vector<TDoc*> out;
  // Walking the open list rather than the selection yields tab order, and leaves out an active
  // document that is not registered.
  for (TDoc* d : OpenDocs())
    if (IsDocumentSelected(d)) out.push_back(d);
  return out;
}

bool IsDocumentOpen(TDoc* doc) { return doc && std::find(OpenDocs().begin(), OpenDocs().end(), doc) != OpenDocs().end(); }

TDoc* FindDocBySerial(int32_t serial) {
  for (TDoc* d : OpenDocs())
    if (d->Serial == serial) return d;
  return nullptr;
}

WideString FullPathName(const WideString& path) {
  if (path.empty()) return path;
  // The normalisation works on the text alone, so the file need not exist: "/a/b/../c.rtf" becomes
  // "/a/c.rtf".
  std::filesystem::path p(WideToUtf8(path));
  if (p.is_relative()) {
    char buf[4096];
    // When the current folder cannot be read, the path stays relative.
    if (getcwd(buf, sizeof buf)) p = std::filesystem::path(buf) / p;
  }
  return Utf8ToWide(p.lexically_normal().string());
}

TDoc* FindDocByPath(const WideString& path, bool normalize) {
  if (path.empty()) return nullptr;
  // The comparison is exact, so without normalize the caller must already pass the form stored in
  // FileName.
  const WideString wanted = normalize ? FullPathName(path) : path;
  for (TDoc* d : OpenDocs())
    if (d->FileName == wanted) return d;
  return nullptr;
}

bool IsFileNameInUse(const WideString& path) { return FindDocByPath(path) != nullptr; }

// ---------------------------------------------------------------------------------------------
// File kinds

int32_t PictureKindFromFileName(const WideString& path) {
  std::string ext = LowerExtension(path);
  if (ext == ".jpeg") ext = ".jpg";
  for (int32_t i = 0; i < 7; ++i)
    if (ext == kPictureExtensions[i]) return i;
  return 255;
}

bool IsDocumentFileName(const WideString& path) {
  const std::string ext = LowerExtension(path);
  return std::find(std::begin(kRichExtensions), std::end(kRichExtensions), ext) != std::end(kRichExtensions);
}

bool IsWebFileName(const WideString& path) {
  const std::string ext = LowerExtension(path);
  return std::find(std::begin(kWebExtensions), std::end(kWebExtensions), ext) != std::end(kWebExtensions);
}

bool IsDocProjectFileName(const WideString& path) { return LowerExtension(path) == ".qdpr"; }

uint8_t ViewKindForPath(const WideString& path) {
  return static_cast<uint8_t>(IsDocumentFileName(path) ? DynamicOptions.ViewMode : DynamicOptions.ViewModeTXT);
}

int32_t FormatFromExtension(const WideString& path) {
  const std::string ext = LowerExtension(path);
  // The loop needs the format codes from dfRtf to dfTxt to be consecutive.
  for (int32_t f = dfRtf; f <= dfTxt; ++f)
    if (ext == DocFormatExtension(f)) return f;
  return dfTxt;
}

// Maps a position in the dialog's list to a format code: index 3 gives format 4 and index 4 gives
// 6. An index outside 0 to 4 gives dfRtf.
int32_t FilterIndexToFormat(int32_t index) { return index >= 0 && index < 5 ? kWritableFormats[index] : dfRtf; }

int32_t FormatToFilterIndex(int32_t format) {
  // A format that cannot be written has no entry: format 3 falls through to index 0, the same as
  // dfRtf.
  for (int32_t i = 0; i < 5; ++i)
    if (kWritableFormats[i] == format) return i;
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Opening, creating and closing

bool CanOpenMoreDocuments() {
  // With 99 open the next one is still allowed; with 100 the message appears.
  if (static_cast<int32_t>(OpenDocs().size()) < kMaxOpenDocuments || (DocOpenFlags() & kDocOpenNoLimit)) return true;
  ShowError(FormatMsg(SNoMoreThanDocumentsCan, {kMaxOpenDocuments}));
  return false;
}

bool TDocDispatcher::OpenPath(const WideString& pathIn) {
  WideString path = pathIn;
  // A project file is not a document itself, so it is not held to the limit here.
  if (!IsDocProjectFileName(path) && !CanOpenMoreDocuments()) return false;
  // A removable drive that got another letter (portable copies only).
  FixPathDriveLetter(path);
  if (PictureKindFromFileName(path) != 255) {
    TDoc* doc = NewEmptyDocument();
    if (!doc) return false;
    // The picture stands centred in a document of its own, its window centred too.
    // The Format Brush would take the command and keep the alignment for itself.
    {
      TCommandTargetScope target(doc);
      // The mouse tool is set to 0 just for this command and put back afterwards; the scope
      // directs the command at the new document.
      const uint8_t tool = MouseToolMode();
      MouseToolMode() = 0;
      ExecuteCommand(9081);
      MouseToolMode() = tool;
    }
    ExecuteCommand(4220);
    doc->InsertPictureFile(path, 0);
    // Inserting the picture counts as an edit, so the undo history and the modified mark are
    // cleared for the document to start as unchanged.
    doc->ClearUndoHistory();
    doc->SetModified(false);
    // A dot is certain to exist here, since the picture kind was recognised by its extension.
    // "photo.png" in an RTF document becomes "photo.rtf"; if that file is already open, the
    // default name stays, so that two open documents do not share a path.
    const size_t dot = path.rfind(u'.');
    const WideString named = path.substr(0, dot) + Utf8ToWide(DocFormatExtension(doc->Format));
    if (!FindDocByPath(named)) doc->FileName = named;
    RequestUIUpdate();
    return true;
  }
  if (IsDocProjectFileName(path)) return OpenDocProjectFile(FullPathName(path));
  // Turns the process-wide no-recent flag into the flag for this one call.
  return OpenDocument(path, kDetectFormat, 1 | ((Flags & kDocOpenNoRecent) ? static_cast<uint32_t>(odNoRecent) : 0u));
}

bool TDocDispatcher::OpenDocument(const WideString& pathIn, int32_t hint, uint32_t flags) {
  if (flags & odClipBank) {
    // The clip bank's document is not loaded: it is shown, and joins the open documents unless
    // it already is one.
    TDoc* bank = clipBankDocumentHook ? clipBankDocumentHook() : nullptr;
    if (!bank) return false;
    if (IsDocumentOpen(bank)) {
      bank->Activate();
      return true;
    }
    // Read before the window is shown, because activation would make the answer false each time.
    const bool noneWasActive = GetActiveDoc() == nullptr;
    RegisterOpenDoc(bank);
    RequestUIUpdate();
    ShowNewDocWindow(bank, noneWasActive);
    ++OpenCounter;
    return true;
  }
  const WideString path = pathIn.empty() ? pathIn : FullPathName(pathIn);
  if (TDoc* open = FindDocByPath(path)) {
    open->Activate();
    bool reload = false;
    // Only a document with something to lose or without a saved file of its own raises the
    // question; otherwise, and during start-up, the open one is just activated.
    if (!(Flags & kDocOpenStartup) && (open->Modified || open->Flag(dsNeverSaved) || open->UntitledFromFile)) {
      const std::string question = FormatMsg(SYouAreTryingToOpen, {path}) + "\r" + FormatMsg(SRevertToSavedVersion, {path});
      reload = ShowMessageDlgById(question, mkConfirmation, 1) == mrYes;
    }
    // Without a reload the result is false although the document was activated, since nothing was
    // loaded.
    if (!reload) {
      if (!(flags & odNoRecent)) AddToRecentLists(path);
      RequestUIUpdate();
      return false;
    }
    try {
      // The document is closed first and then loaded again by the ordinary route below, so the old
      // pointer must not be used after this.
      CloseDoc(open, true);
    } catch (const std::exception&) {
      // The reload goes on with whatever the close left.
    }
  }
  // A document opened as new skips the limit, so safe copies can be restored beyond it.
  if (!(flags & odOpenAsNew) && !CanOpenMoreDocuments()) return false;
  TDoc* doc = CreateDocWithWindow();
  // Set before anything is laid out (SetViewKind would also take it as the user's new choice).
  doc->ViewKind = ViewKindForPath(path);
  if (flags & odOpenAsNew) doc->UntitledFromFile = 1;
  bool loaded = false;
  {
    const uint16_t saved = Flags;
    Flags |= kDocOpenLoading;
    try {
      TDocOpeningOptions options;
      options.Format = hint;
      options.Path = path;
      // A file on disk takes precedence over a built-in template of the same path.
      if (!FileExists(path) && IsBuiltinTemplatePath(path))
        loaded = LoadBuiltinTemplate(path, options, doc);
      else
        loaded = doc->Load(options);
    } catch (const EAbort&) {
      // EAbort counts as a cancelled load, and the new document is discarded below.
      loaded = false;
    }
    Flags = saved;
  }
  if (!loaded) {
    // The document is not registered yet, so deleting it leaves no entry in the open list.
    delete doc;
    return false;
  }
  const uint16_t saved = Flags;
  Flags |= kDocOpenRegistering;
  if (!(flags & (odOpenAsNew | odNoRecent | odClipBank)) && !(Flags & kDocOpenNoRecentAll)) AddToRecentLists(path);
  const bool noneWasActive = GetActiveDoc() == nullptr;
  RegisterOpenDoc(doc);
  RequestUIUpdate();
  ShowNewDocWindow(doc, noneWasActive);
  // The untouched empty document of the start-up gives way to the first file opened.
  if (OpenCounter == 1 && (GeneralOptions.Flags & kNewDocAtStartUp) && OpenDocs().size() > 1 && IsUntouchedNewDoc(OpenDocs()[0]))
    CloseDoc(OpenDocs()[0], true);
  ++OpenCounter;
  Flags = saved;
  return true;
}

void TDocDispatcher::CloseDoc(TDoc* doc, bool quiet) {
  if (!doc) return;
  TSideBySideState& pair = SideBySide();
  // Ends the pair while both documents and their windows still exist, since ending it restores
  // their placement.
  if (pair.Docs[0] == doc || pair.Docs[1] == doc) ShowDocsSideBySide(nullptr, nullptr);
  // The last document's window decides whether the next new one opens maximised; state 2 is
  // maximised, as in ShowNewDocWindow. Closing during program termination leaves the setting
  // alone.
  if (OpenDocs().size() == 1 && OpenDocs()[0] == doc && !Application().Terminated() && doc->Form)
    DynamicOptions.Maximize = doc->Form->WindowState == 2;
  // Documents with no file of their own, such as never saved ones or those opened from a copy,
  // have no path worth reopening.
  if (!doc->Flag(dsNeverSaved) && !doc->UntitledFromFile && !doc->SpecialDoc && !(Flags & kDocOpenNoRecentAll) &&
      !doc->FileName.empty()) {
    if (RecentLists[2]) RecentLists[2]->AddToTop(doc->FileName);
    // The recently closed documents: the menu shows them until they are open again.
    if (RecentLists[3]) RecentLists[3]->AddToTop(doc->FileName);
  }
  // Must come before the delete, which would otherwise leave dangling pointers in the lists and
  // slots.
  UnregisterOpenDoc(doc);
  if (doc->SpecialDoc) {
    // A special document outlives its closing: it leaves the open list but is only hidden, so
    // OpenDocument can register and show it again.
    if (doc->Form) doc->Form->Hide();
  } else {
    (void)quiet;  // questions belong to the close command, which asks before it calls this
    delete doc;
  }
  if (OpenDocs().empty()) SetActiveDoc(nullptr);
  RequestUIUpdate();
}

TDoc* CreateNewDoc(const WideString& templatePath, int32_t format, bool chosen) {
  if (!CanOpenMoreDocuments()) return nullptr;
  // Declared outside the try block so that the handler can clean up after a failure at any step.
  TDoc* doc = nullptr;
  try {
    doc = CreateDocWithWindow();
    doc->ViewKind = static_cast<uint8_t>(format == dfTxt ? DynamicOptions.ViewModeTXT : DynamicOptions.ViewMode);
    if (!FillFromTemplate(templatePath, format, chosen, doc)) {
      delete doc;
      return nullptr;
    }
    InitNewDoc(doc);
    const bool noneWasActive = GetActiveDoc() == nullptr;
    RegisterOpenDoc(doc);
    // Filling in the template must not be undoable or count as a change; IsUntouchedNewDoc checks
    // both.
    doc->ClearUndoHistory();
    doc->SetModified(false);
    RequestUIUpdate();
    ShowNewDocWindow(doc, noneWasActive);
    ++GetDocDispatcher().OpenCounter;
    return doc;
  } catch (const std::exception&) {
    // The failure may come before or after registration, so the lists are cleaned only when
    // needed. If the window creation itself failed, doc is still null and the delete does nothing.
    if (doc && IsDocumentOpen(doc)) UnregisterOpenDoc(doc);
    delete doc;
    return nullptr;
  }
}

TDoc* NewEmptyDocument() {
  // The configured default format is used only when the program can write it; otherwise the new
  // document is RTF.
  const int32_t format = DynamicOptions.DefDocTemplates && IsWritableFormat(DynamicOptions.DefDocTemplates->DefDocFmt)
                             ? DynamicOptions.DefDocTemplates->DefDocFmt
                             : dfRtf;
  CreateNewDoc(WideString(), format, false);
  return OpenDocs().empty() ? nullptr : OpenDocs().back();
}
