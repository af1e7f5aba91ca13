#include "files/DocLoad.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "document/Document.h"
#include "document/Managers.h"
#include "files/DocSave.h"
#include "document/Objects.h"
#include "document/Par.h"
#include "document/ParList.h"
#include "document/StandIns.h"
#include "document/Styles.h"
#include "files/PostLoadFixups.h"
#include "files/Encryption.h"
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

// Streams the source into a new file that must not exist yet; the copy is private to the user
// and writable by its owner. False, with no partial copy left, on any failure.
bool StreamCopyFile(const WideString& source, const WideString& dest) {
  const std::string target = WideToUtf8(dest);
  int out = SysCreateExclusive(target);
  if (out < 0) return false;
  bool ok = true;
  try {
    // Others hold the file denying writers; reading beside them is allowed.
    TFileStream in(WideToUtf8(source), fmOpenRead | fmShareDenyNone);
    std::vector<uint8_t> buffer(kInputRefillBytes);
    while (ok) {
      int64_t n = in.Read(buffer.data(), static_cast<int64_t>(buffer.size()));
      if (n < 0) ok = false;
      if (n <= 0) break;
      for (int64_t done = 0; ok && done < n;) {
        ssize_t w = write(out, buffer.data() + done, static_cast<size_t>(n - done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) ok = false;
        else done += w;
      }
    }
  } catch (const Exception&) {
    ok = false;
  }
  if (close(out) != 0) ok = false;
  if (!ok) unlink(target.c_str());
  return ok;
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
    if (!copy.empty() && StreamCopyFile(path, copy)) {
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

// Step 4: the page set-up of a format's template for Write, plain-text and HTML files.
void TakeTemplatePageSetup(TDoc& doc, TDocReadContext& ctx) {
  // The template load is nested: it must not move this load's progress.
  SuspendProgress();
  TDoc* tmpl = nullptr;
  try {
    tmpl = GetFormatTemplateDoc(doc.Format);
  } catch (...) {
    ResumeProgress();
    throw;
  }
  ResumeProgress();
  if (!tmpl) return;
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
  ctx.TemplateDoc = tmpl;
}

// The paragraph count and the closing mark of the last body paragraph (steps 9.3 to 9.6).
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
  if (!((LoadSaveOptions.Flags >> 3) & 1) && !doc.SpecialDoc) return pos;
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

  // What every path out of the load releases.
  auto cleanup = [&] {
    ReleaseListVar(ctx.FieldsToRemove);
    ctx.CharStyles.reset();
    DeleteTempCopy(ctx);
    ctx.Storage.reset();
    ctx.Stream.reset();
    ctx.Zip.reset();
    if (!ctx.TempFolder.empty()) {
      DeleteFolderTree(ctx.TempFolder, false);
      ctx.TempFolder.clear();
    }
    if (ctx.Progress) EndProgress();
    ctx.Progress = false;
    loadDrivesProgress = savedProgress;
    --LoadingCount;
  };
  // After the reader: its working state, the template and the input buffer.
  auto releaseReaderState = [&] {
    ctx.Tabs.reset();
    ctx.Scratch.clear();
    ReleaseListVar(ctx.OpenFields);
    ReleaseListVar(ctx.TypedFields);
    if (ctx.TemplateDoc) TDoc::FreeIfNotOpen(ctx.TemplateDoc);
    ctx.TemplateDoc = nullptr;
    if (ctx.Buffer) ReleaseMemory(ctx.Buffer);
    ctx.Buffer = nullptr;
  };

  bool ok = false;
  try {
    if (fileLoad) {
      if (!OpenDocFile(ctx)) {
        cleanup();
        return false;
      }
      ctx.FileSize = FileHandle->GetSize();
      ctx.Buffer = AcquireMemorySized(kInputWindowSize);
      ctx.Buffer->SetSize(kInputWindowSize);
      ctx.Progress = loadDrivesProgress = !LoadsAreQuiet() && !Quiet;
      if (ctx.Progress) BeginProgressForFile(ctx.FileSize, Format, options.Path);
      if (!StartInputWindow(ctx)) {
        cleanup();
        return false;
      }
      Format = dfTxt;
      for (int32_t code : {dfRtf, dfDocx, dfCod, dfDoc, dfOdt, dfWri}) {
        if (SniffFormat(ctx, code, ctx.FileSize)) {
          Format = code;
          break;
        }
      }
      if (Format == dfCod) {
        // The first refill of the restarted window runs the password step and decrypts.
        FileHandle->Seek(0, soBeginning);
        ctx.Cod = MakeCodReader();
        if (!StartInputWindow(ctx)) {
          // Any message was shown before the reader: the next load must show its own.
          ReaderReportedError = 0;
          cleanup();
          return false;
        }
      }
    } else {
      ctx.Progress = loadDrivesProgress = false;
      Format = options.Format;
      ctx.FileSize = options.Length;
      ctx.Pos = options.Address;
      ctx.End = options.Address + (options.Address ? options.Length : 0);
      ctx.RefillLimit = kNoRefill;
    }

    if (fileLoad && (Format == dfWri || Format == dfTxt || Format == dfHtml) && !IsInTemplatesFolder(options.Path))
      TakeTemplatePageSetup(*this, ctx);

    ctx.CaretPar = ctx.CaretOffset = 0;
    ctx.ParFormat = DefaultParFormat;
    ctx.CharFormat = DefaultCharFormat;
    ctx.FormatOverride = -1;
    ctx.CurPar = Par(0);
    ctx.FirstSection = Sections->Get<TSection>(0);
    ctx.OpenFields = AcquireList();
    ctx.FieldsToRemove = AcquireList();
    ctx.CharStyles = std::make_unique<TStyleList>();
    ctx.CharStyles->OwnerDoc = this;
    ctx.Tabs = std::make_unique<TTabTable>();
    // A reader that finds a creation time in the file sets it; else the file's own is taken.
    if (fileLoad) CreatedAt = 0;

    try {
      ok = ReaderForFormat(Format)(ctx);
      // What the reader left unread of an encrypted body must hold together too, so that a
      // damaged file never gives a partial document.
      if (ok && ctx.Cod) ok = FinishCodInput(ctx);
    } catch (const EAbort&) {
      throw;  // a read error, already shown: it unwinds to the caller
    } catch (...) {
      ok = false;
    }
    ctx.Result = ok;
    releaseReaderState();

    if (ok) {
      if (fileLoad) {
        if (!UntitledFromFile)
          FileName = options.Path;
        else if (FileName.empty())
          FileName = MakeDefaultDocName(this);
        FileSize = ctx.FileSize;
        // What Save compares to tell whether another program changed the file since.
        SavedFileIdentity = TFileIdentity();
        if (FileHandle && !OpenedFromCopy && !UntitledFromFile) FileIdentityOf(FileHandle->Handle(), SavedFileIdentity);
        if (OpenedReadOnly || OpenedFromCopy || IsRemovableDrive(options.Path)) CloseFileHandle();
        if (OpenedFromCopy) FileSize = -1;
        if (CreatedAt == 0) CreatedAt = GetFileCreatedTime(options.Path);
        if (UntitledFromFile) {
          FileSize = -1;
          SourceFileName = options.Path;
          SourceFileHandle = std::move(FileHandle);
          Modified = 1;
          SavePoint = INT32_MIN;
        }
      }
      TSection* first = Sections->Get<TSection>(0);
      for (int32_t i = Sections->Count - 1; i >= 0; --i) {
        TSection* s = Sections->Get<TSection>(i);
        ClampPageParams(s->Page);
        s->Page.MirrorMargins = first->Page.MirrorMargins;
        s->Page.FacingPages = first->Page.FacingPages;
        s->EndnoteOptions.Location = first->EndnoteOptions.Location;
      }
      FinishParagraphs(*this, ctx);

      TFlagScope fixing(*this, dsNoSpellCheckRestart);
      RunPostLoadFixups(ctx);
      FinishView(*this, ctx, LoadedCaret(*this, ctx));
    } else if (fileLoad) {
      CloseFileHandle();
      if (!ReaderReportedError) ShowErrorFmtW(Msg(SErrorOpeningDocument), options.Path);
      ReaderReportedError = 0;
    }
  } catch (...) {
    releaseReaderState();
    if (fileLoad) CloseFileHandle();
    cleanup();
    throw;
  }
  cleanup();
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
  RequestUIUpdate();
}
