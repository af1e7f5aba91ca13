#include "files/DocLoad.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <cstdlib>
#include <string>
#include <vector>

#include "document/Document.h"
#include "document/Managers.h"
#include "files/DocSave.h"
#include "files/Dispatcher.h"
#include "files/FormatDetection.h"
#include "document/Objects.h"
#include "document/Par.h"
#include "document/ParList.h"
#include "document/StandIns.h"
#include "document/Styles.h"
#include "files/PostLoadFixups.h"
#include "files/Encryption.h"
#include "files/PlainText.h"
#include "files/Readers.h"
#include "files/NewDocs.h"
#include "files/StandIns.h"
#include "files/Templates.h"
#include "foundation/Zip.h"
#include "foundation/ConfigMan.h"
#include "foundation/Containers.h"
#include "foundation/Dialogs.h"
#include "foundation/MessageDialogs.h"
#include "foundation/Messages.h"
#include "foundation/Paths.h"
#include "foundation/ServicesStandIn.h"
#include "foundation/Sounds.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Files.h"
#include "platform/ui/Application.h"

bool& QuietLoads() {
  static bool quiet = false;
  return quiet;
}

bool LoadsAreQuiet() { return QuietLoads() || BatchConversionLevel() > 0; }

bool& SuppressDocActivation() {
  static bool suppressed = false;
  return suppressed;
}

std::vector<WideString>& FilesOpenedReadOnlyForAccess() {
  static std::vector<WideString> files;
  return files;
}

namespace {
// RTF, Word binary, Office Open XML, OpenDocument, the encrypted format (RTF inside), Windows
// Write, plain text, HTML.
TDocReader readerTable[8] = {ReadRtf, ReadWordBinary, ReadOoxml, ReadOpenDocument,
                             ReadRtf, ReadWrite,      ReadPlainText, ReadHtml};

int32_t ReaderSlot(int32_t format) {
  if (format == dfHtml) return 7;
  return format >= 0 && format <= 5 ? format : dfTxt;
}
}  // namespace

TDocReader& ReaderEntry(int32_t format) { return readerTable[ReaderSlot(format)]; }

TDocReader ReaderForFormat(int32_t format) { return readerTable[ReaderSlot(format)]; }

// ---------------------------------------------------------------------------------------------
// The file

void TDoc::CloseFileHandle() { FileHandle.reset(); }

namespace {

bool IsUnderFolder(const std::string& path, const std::string& folder) {
  if (folder.empty()) return false;
  std::string f = folder;
  if (f.back() != '/') f += '/';
  return path.compare(0, f.size(), f) == 0;
}

}  // namespace

bool TDoc::IsHandleUsable() const {
  struct stat st;
  return FileHandle && fstat(FileHandle->Handle(), &st) == 0 && st.st_nlink > 0;
}

bool TDoc::IsInTempFolder() {
  if (TempFolderCheckedFor == FileName && !FileName.empty()) return InTempFolder != 0;
  TempFolderCheckedFor = FileName;
  const std::string path = WideToUtf8(FileName);
  std::vector<std::string> folders = {"/var/tmp"};
  const char* tmpdir = std::getenv("TMPDIR");
  folders.push_back(tmpdir && *tmpdir ? tmpdir : "/tmp");
  try {
    folders.push_back(WideToUtf8(GetTempFolder()));
  } catch (const Exception&) {
  }
  InTempFolder = 0;
  for (const std::string& f : folders)
    if (IsUnderFolder(path, f)) InTempFolder = 1;
  return InTempFolder != 0;
}

namespace {

// The error classes of an open that failed: a file another holder's share mode keeps from us,
// access denied, anything else.
enum TOpenFailure { ofSharing, ofAccess, ofOther };

TOpenFailure ClassifyOpenError(const EFOpenError& e) {
  if (e.ErrorCode == EBUSY) return ofSharing;
  if (e.ErrorCode == EACCES || e.ErrorCode == EPERM || e.ErrorCode == EROFS) return ofAccess;
  return ofOther;
}

bool OwnerMayWrite(const WideString& path) {
  struct stat st;
  return stat(WideToUtf8(path).c_str(), &st) == 0 && (st.st_mode & S_IWUSR);
}

}  // namespace

bool TDoc::CopyLockedFile(TDocReadContext& ctx) {
  const WideString& path = ctx.Options->Path;
  while (true) {
    WideString copy;
    try {
      copy = MakeTempFileNameOfKind(tfkTmp);
    } catch (const Exception&) {
      copy.clear();
    }
    // A copy private to the user; none is left when it fails.
    if (!copy.empty() && SysCopyFile(WideToUtf8(path), WideToUtf8(copy), scfNewPrivate)) {
      ctx.TempCopyPath = copy;
      ctx.Flags |= rcfTempCopy;
      return true;
    }
    if (ShowMessageDlgFmtW(Msg(SCannotOpenFile), path, mkError, mbRetryCancel) != mrRetry) return false;
  }
}

bool TDoc::OpenDocFile(TDocReadContext& ctx) {
  const WideString& path = ctx.Options->Path;
  const std::string name = WideToUtf8(path);
  const bool readOnlyMode = (DocOpenFlags() & kDocOpenReadOnly) != 0;
  while (true) {
    TOpenFailure failure;
    try {
      FileHandle = std::make_unique<TFileStream>(name, readOnlyMode ? fmOpenRead : fmOpenReadWrite | fmShareDenyWrite);
      if (readOnlyMode) {
        OpenedReadOnly = ForcedReadOnly = 1;
        SetFlag(dsReadOnly, true);
      }
      ctx.OpenedPath = path;
      return true;
    } catch (const EFOpenError& e) {
      failure = ClassifyOpenError(e);
    }
    if (failure == ofSharing) {
      if (!Quiet && !LoadsAreQuiet() && !(DocOpenFlags() & kDocOpenNoCopyQuestion) &&
          ShowMessageDlgFmtW(Msg(SFileIsUsedByAnother), path, mkConfirmation, mbYesNo) != mrYes)
        return false;
      if (!CopyLockedFile(ctx)) return false;
      try {
        FileHandle = std::make_unique<TFileStream>(WideToUtf8(ctx.TempCopyPath), fmOpenReadWrite | fmShareDenyWrite);
      } catch (const EFOpenError&) {
        DeleteTempCopy(ctx);
        ShowErrorFmtW(Msg(SCannotOpenFile), path);
        return false;
      }
      ctx.OpenedPath = ctx.TempCopyPath;
      OpenedFromCopy = 1;
      return true;
    }
    if (failure == ofAccess && !readOnlyMode) {
      try {
        FileHandle = std::make_unique<TFileStream>(name, fmOpenRead);
        OpenedReadOnly = 1;
        SetFlag(dsReadOnly, true);
        ctx.OpenedPath = path;
        if (OwnerMayWrite(path)) FilesOpenedReadOnlyForAccess().push_back(path);
        return true;
      } catch (const EFOpenError&) {
      }
    }
    if (ShowMessageDlgFmtW(Msg(SCannotOpenFile), path, mkError, mbRetryCancel) != mrRetry) return false;
  }
}

// ---------------------------------------------------------------------------------------------
// The load

namespace {

// Whether this load drives the status-bar progress (process-wide: a nested load saves it).
bool loadDrivesProgress = false;

void ReleaseListVar(TList*& list) {
  if (list) ReleaseList(list);
  list = nullptr;
}

// Write, plain-text and HTML files carry no page set-up or styles of their own: they take the
// styles, page, columns, note options and zoom of their format's template (an empty file, of the
// format its name gives).
void TakeTemplatePageSetup(TDoc& doc, TDocReadContext& ctx, int32_t format) {
  // The template load is nested: it must not move this load's progress.
  SuspendProgress();
  TDoc* tmpl = nullptr;
  try {
    tmpl = GetFormatTemplateDoc(format);
  } catch (...) {
    ResumeProgress();
    throw;
  }
  ResumeProgress();
  if (!tmpl) return;
  ctx.TemplateDoc = tmpl;  // released with the reader's state, also when what follows fails
  doc.Styles->Assign(*tmpl->Styles);
  TSection* from = tmpl->Sections->Get<TSection>(0);
  TSection* to = doc.Sections->Get<TSection>(0);
  to->Page = from->Page;
  to->Columns = from->Columns;
  to->BreakKind = from->BreakKind;
  to->PageNumFormat = from->PageNumFormat;
  to->PageNumStart = from->PageNumStart;
  to->FootnoteOptions = from->FootnoteOptions;
  to->EndnoteOptions = from->EndnoteOptions;
  doc.FitMode = tmpl->FitMode;
  doc.Zoom = tmpl->Zoom;
}

// Tidies the end of the body after a load: a trailing empty paragraph joins the one before it,
// the paragraph count is recorded, the last paragraph gets its closing mark (a pasted fragment
// loses it), and the stories read aside (notes, headers, footers) follow the body.
void FinishParagraphs(TDoc& doc, TDocReadContext& ctx) {
  TDocOpeningOptions& options = *ctx.Options;
  // A trailing empty paragraph joins the one before it, unless that one ends a section.
  int32_t cur = ctx.CurPar->GetIndex();
  if (ctx.CurPar->Length == 0 && doc.ParCount() > 1 && cur > 0) {
    TPar* prev = doc.Par(cur - 1);
    if (prev->GetLastChar() != 3) {
      prev->Text.Append(ctx.CurPar->Text.Data, ctx.CurPar->Text.Size);
      prev->TextChanged();
      doc.Paragraphs->DeleteObjects(cur, 1);
      ctx.CurPar = prev;
    }
  }
  options.ParCount = doc.Format == dfDoc ? doc.StoryCounts[0] : doc.ParCount();
  char16_t last = ctx.CurPar->GetLastChar();
  const bool endsInTable = last == 4 && doc.FinalMarkExcluded;
  if (last != 2 && last != 5 && !endsInTable) {
    if (DocOpenFlags() & kDocOpenTemplate) {
      TMemory& text = ctx.CurPar->Text;
      if (last == 3 && text.Size >= kInlineCodeSize && IsInlineCodeAt(text, text.Size - kInlineCodeSize)) {
        text.SetSize(text.Size - kInlineCodeSize);
        --ctx.CurPar->Length;
        ctx.CurPar->TextChanged();
      }
      ctx.CurPar->AppendCode(icSpecialChar, scContainerBreak);
      ctx.CurPar->Format.Set(TParFormat::InTable, 0);
    } else if (last != 3) {
      --options.ParCount;
    }
  }
  const uint16_t flags = DocOpenFlags();
  if ((flags & kDocOpenForPasting) && !(flags & kDocOpenTemplate) && doc.Format < dfTxt && last == 2) {
    TMemory& text = ctx.CurPar->Text;
    if (text.Size >= kInlineCodeSize && IsInlineCodeAt(text, text.Size - kInlineCodeSize)) {
      text.SetSize(text.Size - kInlineCodeSize);
      --ctx.CurPar->Length;
      ctx.CurPar->TextChanged();
      --options.ParCount;
    }
  }
  if (doc.Format != dfDoc) {
    doc.StoryCounts[0] = doc.ParCount();
    for (int story = 0; story < 3; ++story) {
      TList* pars = ctx.StoryPars[story];
      if (!pars) continue;
      for (int32_t i = 0; i < pars->Count; ++i) doc.Paragraphs->Add(pars->Get<TPar>(i));
      doc.StoryCounts[story + 1] = pars->Count;
      pars->Clear();
    }
  }
}

// The caret found in the file, clamped to the text, or the start.
TTextPos LoadedCaret(TDoc& doc, const TDocReadContext& ctx) {
  TTextPos pos{0, 0};
  if (!(LoadSaveOptions.Flags & lsfSaveCaretPosition) && !doc.SpecialDoc) return pos;
  int32_t last = doc.StoryCounts[0] - 1;
  pos.Par = std::clamp(ctx.CaretPar, 0, last < 0 ? 0 : last);
  int32_t len = doc.ParLength(pos.Par) - 1;
  pos.Offset = std::clamp(ctx.CaretOffset, 0, len < 0 ? 0 : len);
  return pos;
}

void FinishView(TDoc& doc, TDocReadContext& ctx, TTextPos caret) {
  if (!doc.Form) {
    doc.ResetLayout();
    doc.SetZoom(doc.Zoom);
    doc.SavedCaret = caret;
    return;
  }
  if (ctx.Progress) SetProgress(ctx.FileSize);
  {
    TFlagScope noInvalidate(doc, dsNoInvalidate);
    doc.RenumberLists();
  }
  doc.ResetLayout();
  if (!doc.KeepsOwnZoom) {
    const int32_t def = ViewOptions.DefZoom;
    if (def > 0) {
      doc.Zoom = def;
      doc.FitMode = 0;
    } else if (def < 0) {
      doc.FitMode = static_cast<uint8_t>(-def);
    }
  }
  doc.SetZoom(doc.Zoom);
  if (doc.ViewKind == 2) {
    doc.SavedCaret = caret;
    caret = TTextPos{0, 0};
  }
  TLinePos at{};
  at.Pos = caret;
  TFlagScope keepView(doc, dsKeepView, caret.Par == 0 && caret.Offset == 0);
  doc.SetCaretToPos(at, 0);
  // Typing takes the formatting of the text at the caret (the caret kept none while the text
  // came in), and the caret's shape follows it.
  doc.SelectionChanged();
  doc.UpdateTypingFormat();
}

// What every way out of a load releases.
void EndLoad(TDoc& doc, TDocReadContext& ctx, bool savedProgress) {
  ReleaseListVar(ctx.FieldsToRemove);
  ctx.CharStyles.reset();
  DeleteTempCopy(ctx);
  ctx.Storage.reset();
  ctx.Stream.reset();
  ctx.Zip.reset();
  if (ctx.Progress) EndProgress();
  ctx.Progress = false;
  loadDrivesProgress = savedProgress;
  --doc.LoadingCount;
}

// After the reader: its working state, the template and the input buffer.
void ReleaseReaderState(TDocReadContext& ctx) {
  ctx.Tabs.reset();
  ctx.Scratch.clear();
  ReleaseListVar(ctx.OpenFields);
  ReleaseListVar(ctx.TypedFields);
  if (ctx.TemplateDoc) TDoc::FreeIfNotOpen(ctx.TemplateDoc);
  ctx.TemplateDoc = nullptr;
  if (ctx.Buffer) ReleaseMemory(ctx.Buffer);
  ctx.Buffer = nullptr;
}

// The format an empty file stands for: the document format its extension names, so that what is
// typed into it is saved in that format (an encrypted one asks for its password then); -1 for
// plain text.
int32_t EmptyFileFormat(const WideString& path) {
  const int32_t format = FormatFromExtension(path);
  return format == dfTxt ? -1 : format;
}

// Opens the file, starts reading it and tells its format from its first bytes; an encrypted file
// is opened (password and all) here too. An empty file whose name gives a document format is to
// become an empty document of that format (emptyAs; -1 otherwise). A file that starts like a ZIP
// package or a compound file that no format took is refused. False when the load is to stop, any
// message shown.
bool OpenAndDetectFormat(TDoc& doc, TDocReadContext& ctx, int32_t& emptyAs) {
  emptyAs = -1;
  TDocOpeningOptions& options = *ctx.Options;
  if (!doc.OpenDocFile(ctx)) return false;
  ctx.FileSize = doc.FileHandle->GetSize();
  ctx.Buffer = AcquireMemorySized(kInputWindowSize);
  ctx.Buffer->SetSize(kInputWindowSize);
  ctx.Progress = loadDrivesProgress = !LoadsAreQuiet() && !doc.Quiet;
  if (ctx.Progress) BeginProgressForFile(ctx.FileSize, doc.Format, options.Path);
  if (!StartInputWindow(ctx)) return false;
  doc.Format = dfTxt;
  for (int32_t code : {dfRtf, dfDocx, dfCod, dfDoc, dfOdt, dfWri}) {
    if (SniffFormat(ctx, code, ctx.FileSize)) {
      doc.Format = code;
      break;
    }
  }
  if (doc.Format == dfTxt) {
    if (const TContainerKind container = ContainerSignature(ctx); container != ckNone) {
      if (container == ckEncryptedPackage)
        ShowInfoFmtW(Msg(SDocumentCannotBeOpenedBecause), options.Path);
      else
        ShowErrorFmtW(Msg(container == ckZip ? SDamagedZipDocument : SDamagedCompoundDocument), options.Path);
      ReleaseReaderState(ctx);
      doc.CloseFileHandle();
      return false;
    }
    if (ctx.FileSize == 0) emptyAs = EmptyFileFormat(options.Path);
  }
  if (doc.Format == dfCod) {
    // The first refill of the restarted window runs the password step and decrypts.
    doc.FileHandle->Seek(0, soBeginning);
    ctx.Cod = MakeCodReader();
    if (!StartInputWindow(ctx)) {
      // Any message was shown before the reader: the next load must show its own.
      doc.ReaderReportedError = 0;
      return false;
    }
  }
  return true;
}

// A load from memory: the caller's bytes, read in one window.
void StartMemoryInput(TDoc& doc, TDocReadContext& ctx) {
  TDocOpeningOptions& options = *ctx.Options;
  ctx.Progress = loadDrivesProgress = false;
  doc.Format = options.Format;
  ctx.FileSize = options.Length;
  ctx.Pos = options.Address;
  ctx.End = options.Address + (options.Address ? options.Length : 0);
  ctx.RefillLimit = kNoRefill;
}

// The reader starts at the first paragraph and section with the default formats.
void PrepareReadState(TDoc& doc, TDocReadContext& ctx) {
  ctx.CaretPar = ctx.CaretOffset = 0;
  ctx.ParFormat = DefaultParFormat;
  ctx.CharFormat = DefaultCharFormat;
  ctx.FormatOverride = -1;
  ctx.CurPar = doc.Par(0);
  ctx.FirstSection = doc.Sections->Get<TSection>(0);
  ctx.OpenFields = AcquireList();
  ctx.FieldsToRemove = AcquireList();
  ctx.CharStyles = std::make_unique<TStyleList>();
  ctx.CharStyles->OwnerDoc = &doc;
  ctx.Tabs = std::make_unique<TTabTable>();
  // A reader that finds a creation time in the file sets it; else the file's own is taken.
  if (ctx.Options->Kind == 0) doc.CreatedAt = 0;
}

// Runs the reader; true when it read the document. A reader that could not get its
// memory sets outOfMemory.
bool RunReader(TDocReadContext& ctx, TDocReader reader, bool& outOfMemory) {
  bool ok = false;
  try {
    ok = reader(ctx);
    // What the reader left unread of an encrypted body must hold together too, so that a
    // damaged file never gives a partial document.
    if (ok && ctx.Cod) ok = FinishCodInput(ctx);
  } catch (const EAbort&) {
    throw;  // a read error, already shown: it unwinds to the caller
  } catch (const std::bad_alloc&) {
    ok = false, outOfMemory = true;
  } catch (const EOutOfMemory&) {
    ok = false, outOfMemory = true;
  } catch (...) {
    ok = false;
  }
  ctx.Result = ok;
  return ok;
}

// The document takes the file it was read from: its name, size, identity and creation time; a
// file opened read-only, from a copy or on a removable drive is not kept open, and a file opened
// as untitled stays the source of a document that has no name yet.
void AdoptLoadedFile(TDoc& doc, TDocReadContext& ctx) {
  TDocOpeningOptions& options = *ctx.Options;
  if (!doc.UntitledFromFile)
    doc.FileName = options.Path;
  else if (doc.FileName.empty())
    doc.FileName = MakeDefaultDocName(&doc);
  doc.FileSize = ctx.FileSize;
  // What Save compares to tell whether another program changed the file since.
  doc.SavedFileIdentity = TFileIdentity();
  if (doc.FileHandle && !doc.OpenedFromCopy && !doc.UntitledFromFile)
    FileIdentityOf(doc.FileHandle->Handle(), doc.SavedFileIdentity);
  if (doc.OpenedReadOnly || doc.OpenedFromCopy || IsRemovableDrive(options.Path)) doc.CloseFileHandle();
  if (doc.OpenedFromCopy) doc.FileSize = -1;
  if (doc.CreatedAt == 0) doc.CreatedAt = GetFileCreatedTime(options.Path);
  if (doc.UntitledFromFile) {
    doc.FileSize = -1;
    doc.SourceFileName = options.Path;
    doc.SourceFileHandle = std::move(doc.FileHandle);
    doc.Modified = 1;
    doc.SavePoint = INT32_MIN;
  }
}

// Page settings within their bounds; the settings that hold for the whole document (mirrored
// margins, facing pages, where endnotes go) as the first section has them.
void TidySections(TDoc& doc) {
  TSection* first = doc.Sections->Get<TSection>(0);
  for (int32_t i = doc.Sections->Count - 1; i >= 0; --i) {
    TSection* s = doc.Sections->Get<TSection>(i);
    ClampPageParams(s->Page);
    s->Page.MirrorMargins = first->Page.MirrorMargins;
    s->Page.FacingPages = first->Page.FacingPages;
    s->EndnoteOptions.Location = first->EndnoteOptions.Location;
  }
}


}  // namespace

bool TDoc::Load(TDocOpeningOptions& options) {
  ++LoadingCount;
  TDocReadContext ctx;
  ctx.Doc = this;
  ctx.Options = &options;
  ctx.Flags = rcfNormaliseStyles;
  const bool savedProgress = loadDrivesProgress;
  const bool fileLoad = options.Kind == 0;

  bool ok = false;
  int32_t emptyAs = -1;
  try {
    if (fileLoad) {
      if (!OpenAndDetectFormat(*this, ctx, emptyAs)) {
        EndLoad(*this, ctx, savedProgress);
        return false;
      }
    } else {
      StartMemoryInput(*this, ctx);
    }
    // A load that cannot get its memory stops with its own message; what it built goes with the
    // document the caller discards, and the program goes on. That holds from the template's page
    // set-up on, which a text file's load reads first.
    bool outOfMemory = false;
    try {
      if (fileLoad && (Format == dfWri || Format == dfTxt || Format == dfHtml) && !IsInTemplatesFolder(options.Path))
        TakeTemplatePageSetup(*this, ctx, emptyAs >= 0 ? emptyAs : Format);
      PrepareReadState(*this, ctx);
    } catch (const std::bad_alloc&) {
      outOfMemory = true;
    } catch (const EOutOfMemory&) {
      outOfMemory = true;
    }
    ok = !outOfMemory && RunReader(ctx, emptyAs >= 0 ? ReadEmptyDocument : ReaderForFormat(Format), outOfMemory);
    ReleaseReaderState(ctx);
    // What is typed into an empty file is saved in the format its name gives.
    if (ok && emptyAs >= 0) Format = emptyAs;

    if (ok) try {
      if (fileLoad) AdoptLoadedFile(*this, ctx);
      TidySections(*this);
      FinishParagraphs(*this, ctx);

      TFlagScope fixing(*this, dsNoSpellCheckRestart);
      RunPostLoadFixups(ctx);
      FinishView(*this, ctx, LoadedCaret(*this, ctx));
    } catch (const std::bad_alloc&) {
      ok = false, outOfMemory = true;
    } catch (const EOutOfMemory&) {
      ok = false, outOfMemory = true;
    }
    if (!ok) {
      if (fileLoad) CloseFileHandle();
      if (outOfMemory)
        ShowErrorFmtW(Msg(SNotEnoughMemoryToOpen), fileLoad ? options.Path : FileName);
      else if (fileLoad && !ReaderReportedError)
        ShowErrorFmtW(Msg(SErrorOpeningDocument), options.Path);
      ReaderReportedError = 0;
    }
  } catch (...) {
    ReleaseReaderState(ctx);
    if (fileLoad) CloseFileHandle();
    EndLoad(*this, ctx, savedProgress);
    throw;
  }
  EndLoad(*this, ctx, savedProgress);
  return ok;
}

std::unique_ptr<TDoc> LoadDocumentWithoutWindow(const WideString& path) {
  std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
  doc->Quiet = 1;
  TDocOpeningOptions options;
  options.Path = path;
  try {
    if (!doc->Load(options)) return nullptr;
  } catch (const EAbort&) {
    return nullptr;
  }
  return doc;
}

// ---------------------------------------------------------------------------------------------
// Activation

void TDoc::Activate() {
  if (SuppressDocActivation()) return;
  if (Form && Form->WindowState == 1) Form->WindowState = 0;
  RequestUIUpdate();
  TDoc* active = GetActiveDoc();
  if (active != this) {
    PlayEventSound(4400);
    if (Form && active && active->Form && active->Form->WindowState == 2) {
      TFlagScope painting(*this, dsPaintingEnabled);
      Form->WindowState = 2;
    }
  }
  if (Form) Form->Show();
  SetActiveDoc(this);
  // The active document takes the keyboard, unless another window (a dialog) is the active one:
  // the main window gives it the focus when it becomes active again.
  if (Form && Form->CanFocus() && Application().ActiveWindow() == Form->TopLevelWindow()) Form->SetFocus();
  RequestUIUpdate();
}
