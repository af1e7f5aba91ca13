/*
 * Turns a document, or a range of it, into file or memory output through the writer for its
 * format. TDoc::WriteFile fills a TDocWriteContext, settles the questions for the user, then runs
 * the writer inside WriteFramedOutput, which puts the encryption header and the closing chunk
 * around it. Writers emit through WriteBytes, WriteByte and WriteWord; for a file the bytes gather
 * in OutBuffer, and FlushOutput sends them to WriteOut, by way of EncryptOutputBytes when the
 * format is encrypted. The new file replaces the old one at Commit, so a failure before that
 * leaves the old one in place.
 */
#include "files/DocSave.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "document/Document.h"
#include "document/Objects.h"
#include "document/Par.h"
#include "document/StandIns.h"
#include "document/Tables.h"
#include "files/Encryption.h"
#include "files/RetryWrites.h"
#include "files/rtf/RtfWriter.h"
#include "files/ClipLibrary.h"
#include "files/SaveCommands.h"
#include "files/SaveStandIns.h"
#include "files/Templates.h"
#include "foundation/CaptionLink.h"
#include "foundation/ConfigMan.h"
#include "foundation/Containers.h"
#include "foundation/Dialogs.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "foundation/PendingUIMarks.h"
#include "foundation/ServicesStandIn.h"
#include "foundation/Settings.h"
#include "layout/TableLayout.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

namespace {

// The level at which held output goes to the file, not a limit on one write: with 65000 bytes held
// and 1000 more coming, the 65000 go out first; a block larger than 65536 is appended whole after
// the flush.
constexpr int32_t kOutBufferCapacity = 65536;

// Encodings 4..11 are the code pages 1250..1257.
constexpr int32_t kFirstCodePageEncoding = 4, kLastCodePageEncoding = 11;

bool IsSpecialChar(char16_t c, std::initializer_list<int> set) {
  for (int s : set)
    if (c == s) return true;
  return false;
}

}  // namespace

int32_t& BatchConversionLevel() {
  static int32_t depth = 0;
  return depth;
}

// Raised by TDoc::WriteFile when a write to a file ends in failure. A later success does not lower
// it, and a cancelled write, which leaves by EAbort, does not raise it.
bool& WriterFailedLast() {
  static bool failed = false;
  return failed;
}

bool& ClipboardCopyMode() {
  static bool on = false;
  return on;
}

bool& SelectionSaveMode() {
  static bool on = false;
  return on;
}

bool& FileProgressAllowed() {
  static bool allowed = false;
  return allowed;
}

std::unique_ptr<TAtomicFileStream>& PreparedNewFile() {
  static std::unique_ptr<TAtomicFileStream> file;
  return file;
}

// ---------------------------------------------------------------------------------------------
// Output primitives

int32_t TDocWriteContext::Pending() const { return OutBuffer ? OutBuffer->Size : 0; }

// A count of zero or less writes nothing. NeedDelimiter stays as it was, unlike in WriteByte and
// WriteWord, so a caller that depends on it has to set it itself.
void TDocWriteContext::WriteBytes(const void* data, int32_t count) {
  if (count <= 0) return;
  if (Options.ToMemory) {
    Options.Target->Append(data, count);
    return;
  }
  if (OutBuffer->Size + count > kOutBufferCapacity) FlushOutput();
  uint8_t* p = OutBuffer->AppendSpace(count);
  memcpy(p, data, static_cast<size_t>(count));
}

void TDocWriteContext::WriteByte(uint8_t b) {
  NeedDelimiter = 0;
  if (Options.ToMemory) {
    Options.Target->AppendByte(b);
    return;
  }
  if (OutBuffer->Size + 1 > kOutBufferCapacity) FlushOutput();
  OutBuffer->AppendByte(b);
}

void TDocWriteContext::WriteWord(uint16_t w) {
  NeedDelimiter = 0;
  // Low byte first on any platform: 0x1234 goes out as 34 12.
  uint8_t b[2] = {static_cast<uint8_t>(w & 0xFF), static_cast<uint8_t>(w >> 8)};
  WriteBytes(b, 2);
}

void TDocWriteContext::FlushOutput() {
  if (Options.ToMemory || !OutBuffer || OutBuffer->Size == 0) return;
  uint8_t* data = OutBuffer->Data;
  int32_t count = OutBuffer->Size;
  // An encrypted document goes out through the chunker, which leaves only the header plain.
  if (Options.Format == dfCod)
    EncryptOutputBytes(*this, data, count);
  else
    WriteOut(data, count);
  // Counts the bytes the writers produced, not the larger encrypted size on disk, so Flushed +
  // Pending() is the position in the plain output. It moves on after the bytes have gone out; an
  // EAbort on the way leaves both the count and the buffer as they were.
  Flushed += count;
  OutBuffer->Size = 0;
}

// Goes on from the first byte the file did not take: if 600 of 1000 bytes were written and the
// user chooses Retry, the next call writes the 400 from offset 600. Bytes already written are not
// sent twice.
void TDocWriteContext::WriteOut(const uint8_t* data, int32_t count) {
  int32_t done = 0;
  while (done < count) {
    int64_t n = File->Write(data + done, count - done);
    done += static_cast<int32_t>(n);
    if (done < count && ShowFileError(Doc->FileName, 1) != mrRetry) throw EAbort();
  }
}

void TDocWriteContext::UpdateSaveProgress() {
  // Acts when ParCounter is 0, 256, 512 and so on. Memory writes and quiet saves are left out
  // because WriteFile opens no progress display for them.
  if (!Options.ToMemory && (ParCounter & 0xFF) == 0 && !Quiet) SetProgress(ParCounter);
}

// ---------------------------------------------------------------------------------------------
// The writer table

TDocWriter WriterForFormat(int32_t format, bool html) {
  // The place in the table is the format code, so a new code needs its entry here and a higher
  // bound below; without both it would come out as plain text.
  static const TDocWriter kWriters[7] = {WriteRtf, WriteWordBinary, WriteOoxml, WriteRtf, WriteRtf, WriteRtf, WritePlainText};
  if (html) return WriteHtml;
  return format >= 0 && format < 7 ? kWriters[format] : WritePlainText;
}

// ---------------------------------------------------------------------------------------------
// Format checks

bool IsEmptyHeaderFooter(TDoc& doc, TField* container) {
  int32_t first = 0, last = 0;
  if (!doc.ContainerParRange(container, first, last)) return true;
  return first == last && doc.ParLength(first) <= 1;
}

// Asks for the merged format of the range, in which an attribute that differs within the range
// comes back undefined. Formatting that is the same throughout therefore does not count as a loss;
// a mixture, or a control code outside the accepted set, does.
bool WillLoseFormatting(TDoc& doc, const TTextRange* range) {
  TTextRange r;
  if (range) {
    r = *range;
  } else {
    doc.SetRangeToMainPart(r);
  }
  TParFormat pf;
  doc.GetRangesParFormat(nullptr, r, pf);
  // WidowControl is exempt: paragraphs that differ just in that raise no question.
  for (int i = 0; i < kParAttrCount; ++i)
    if (i != TParFormat::WidowControl && IsParAttrUndefined(pf, i)) return true;
  TCharFormat cf;
  doc.GetRangesCharFormat(nullptr, r, cf);
  // Attributes from index 22 on are not compared, so a mixture in those alone does not count as a
  // loss.
  for (int i = 0; i < 22 && i < kCharAttrCount; ++i)
    if (cf.Get(i) == UndefinedCharFormat.Get(i)) return true;
  // Whole paragraphs are scanned, also where the range starts or ends inside one.
  for (int32_t p = r.Start.Pos.Par; p <= r.End.Pos.Par && p < doc.ParCount(); ++p) {
    TPar& par = *doc.Par(p);
    TPlainText text(par);
    for (int32_t i = 0; i < par.Length; ++i) {
      char16_t c = text.Text[i];
      if (c >= 32 || c == 0 || c == 1 || c == 14) continue;
      if (!IsSpecialChar(c, {scContainerBreak, scPageBreak, scTab, scNoBreakSpace, scNoBreakHyphen, scOptionalHyphen}))
        return true;
    }
  }
  return false;
}

// True means that the save must not go on: the format cannot be written, or the user answered No
// to losing the formatting. False lets it proceed.
bool TDoc::CheckSaveFormat(const TTextRange* range, int32_t format) {
  if (!IsWritableFormat(format)) {
    // The names of the formats are consecutive messages from SRichTextFormat on. The clamp keeps
    // the index among the seven of them: an unknown code 9 is shown with the name of code 6.
    ShowErrorFmtW(Msg(SThisVersionOfQuorvaleDoesnt), Utf8ToWide(Msg(SRichTextFormat + std::clamp(format, 0, 6))));
    return true;
  }
  if (format != dfTxt || TextLossWarned) return false;
  // Marks the document after a whole-document check, so that later checks return at once; checking
  // a range leaves the mark alone.
  if (!range) TextLossWarned = 1;
  if (!WillLoseFormatting(*this, range)) return false;
  std::string text = FormatMsg(SContainsFormattingWhichWill, {FileName, Utf8ToWide(Msg(SPlainText))});
  return ShowMessageDlg(text, mkConfirmation, mbYes | mbNo) == mrNo;
}

// Closes the handle and asks for a reopening. When the document is not read-only, the owner's
// write permission is added to a regular file that lacks it: mode 0444 becomes 0644. A document
// that is read-only leaves the file's permissions alone.
void TDoc::ApplyReadOnlyToggle() {
  ReopenNeeded = 1;
  CloseFileHandle();
  if (!IsReadOnly() && !FileName.empty()) {
    struct stat st;
    std::string path = WideToUtf8(FileName);
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR))
      chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR);
  }
  RefreshDocCaption(this);
  Repaint();
}

// ---------------------------------------------------------------------------------------------
// TDoc::WriteFile

namespace {

void AddToRecentDocs(const WideString& name) {
  if (RecentLists[2]) RecentLists[2]->AddToTop(name);
}

bool QuietSave() { return BatchConversionLevel() > 0 || ClipboardCopyMode(); }

// Whether a note reference inside the range refers to a footnote and to an endnote.
void FindNotesInRange(TDoc& doc, const TTextRange& range, uint8_t& footnotes, uint8_t& endnotes) {
  // The outputs are raised here but not lowered, so they must come in as 0. The kind is read from
  // the linked field when there is one, otherwise from the mark itself: 0 is a footnote, anything
  // else an endnote.
  std::vector<TField*> fields = doc.GetFieldsAt(range);
  for (auto it = fields.rbegin(); it != fields.rend(); ++it) {
    TField* f = *it;
    if (f->Kind != fkNoteMark || !IsPosInRange(f->Range.Start.Pos, range)) continue;
    uint8_t endnote = f->LinkedField ? f->LinkedField->NoteFlag : f->NoteFlag;
    (endnote ? endnotes : footnotes) = 1;
  }
}

// Cells without a right edge get even widths for the first section's text width, so that the
// file records every edge; nothing is changed when the range cuts a table. True when the
// document has tables and the range cuts none.
bool SpreadTablesForWrite(TDoc& doc, const TTextRange& range) {
  // Works in two passes: first the rows of the tables are gathered, then they are changed. A cut
  // table found late in the document thus still leaves the earlier ones untouched.
  if (doc.Sections->Count == 0) return false;
  std::vector<std::vector<TTableRow*>> tables;
  for (int32_t p = 0; p < doc.StoryCounts[0] && p < doc.ParCount(); ++p) {
    if (!doc.Par(p)->Format.Get(TParFormat::InTable) && !doc.IsRowEndPar(p)) continue;
    TTextRange table;
    std::vector<TTableRow*> rows;
    doc.GetTableRows(p, table, &rows);
    // For a table over paragraphs 5 to 9, a range over 0 to 20 covers it and one over 12 to 20
    // lies apart from it; one that starts in paragraph 7 does neither, so it cuts the table.
    bool covers = CompareTextPos(range.Start.Pos, table.Start.Pos) <= 0 && CompareTextPos(range.End.Pos, table.End.Pos) >= 0;
    bool apart = CompareTextPos(range.End.Pos, table.Start.Pos) <= 0 || CompareTextPos(range.Start.Pos, table.End.Pos) >= 0;
    if (!covers && !apart) return false;
    tables.push_back(std::move(rows));
    // Jumps to the table's last paragraph so that the table is gathered once. The max keeps p from
    // moving back, which would repeat the loop without end.
    p = std::max(p, doc.GetTableLastPar(p));
  }
  const TPageParams& page = doc.Sections->Get<TSection>(0)->Page;
  // A page 12240 wide with margins of 1440 on both sides leaves 9360. Margins wider than the page
  // give 0, not a negative width.
  int32_t width = std::max(0, page.Width - page.MarginLeft - page.MarginRight);
  for (const auto& rows : tables) SpreadRowGeometry(rows, width, true);
  return !tables.empty();
}

// The code-page question: characters the code page lacks. Yes saves as UTF-8, No with
// substitutes; Cancel writes nothing (false).
bool AskAboutMissingCharacters(TDoc& doc, TDocWriteContext& ctx) {
  int32_t enc = ctx.Options.TextEncoding;
  if (enc < kFirstCodePageEncoding || enc > kLastCodePageEncoding) return true;
  // Encoding 4 gives 1250 and 11 gives 1257; other encodings have returned above without a
  // question.
  int32_t codePage = enc + 1246;
  if (RangeFitsCodePage(doc, ctx.Options.Range, codePage)) return true;
  std::string text = FormatMsg(SSomeCharactersCannotBeSaved, {doc.FileName, Utf8ToWide("Windows-" + std::to_string(codePage))});
  switch (ShowMessageDlg(text, mkConfirmation, mbYes | mbNo | mbCancel)) {
    case mrYes:
      ctx.Options.TextEncoding = 0;
      // The document takes over UTF-8 as well, unless this is a copy, which must not change the
      // document's own settings.
      if (!(ctx.Options.Flags & sfCopy)) doc.TextEncoding = 0;
      return true;
    case mrNo:
      return true;
    default:
      return false;
  }
}

// The new file beside the document's file; a folder that takes none asks "Cannot create file"
// with Retry and Cancel. Cancel raises EAbort.
std::unique_ptr<TAtomicFileStream> CreateNewFile(TDoc& doc) {
  // Moving the file out empties the shared slot whether or not it fits. One made for another
  // target, or whose target cannot be compared because the name does not resolve, is destroyed
  // here and a new one is created.
  if (std::unique_ptr<TAtomicFileStream> prepared = std::move(PreparedNewFile())) {
    try {
      if (prepared->Target() == ResolveLinkTarget(WideToUtf8(doc.FileName))) return prepared;
    } catch (const EInOutError&) {
    }
  }
  std::unique_ptr<TAtomicFileStream> file = CreateFileOrAsk(doc.FileName);
  if (!file) throw EAbort();
  return file;
}

// Runs the writer with the document's own view settings in place of a temporary view.
bool RunWriter(TDoc& doc, TDocWriteContext& ctx) {
  const TDocSavingOptions& o = ctx.Options;
  bool html = (o.Flags & sfHtml) != 0;
  uint8_t temporaryKind = doc.ViewKind;
  bool viewSwapped = doc.TemporaryViewDepth > 0;
  if (viewSwapped) doc.ViewKind = doc.TemporarySavedViewKind;
  // Puts the temporary view kind back on every way out, also when the writer throws.
  struct TViewBack {
    TDoc& d;
    bool on;
    uint8_t kind;
    ~TViewBack() {
      if (on) d.ViewKind = kind;
    }
  } viewBack{doc, viewSwapped, temporaryKind};
  if (!(o.Flags & sfFragment) && (html || o.Format < dfTxt)) {
    SpreadTablesForWrite(doc, o.Range);
    // Rows keep their definitions also in a range that cuts a table (cells copied on their own).
    ctx.WriteTables = doc.HasTables();
  }
  if (!html && o.Format < dfTxt) CollectFontsAndColours(ctx);
  return WriterForFormat(o.Format, html)(ctx);
}

}  // namespace

// Returns true when the document was not written, the reverse of what the writers return. That
// covers a document without a file name and a cancelled encoding question as well as a failed
// writer. Cancelling a file error raises EAbort instead.
bool TDoc::WriteFile(const TDocSavingOptions& options) {
  TDocWriteContext ctx;
  ctx.Doc = this;
  ctx.Options = options;
  FileProgressAllowed() = true;
  const TDocSavingOptions& o = ctx.Options;
  const bool toFile = !o.ToMemory;
  const bool copy = (o.Flags & sfCopy) != 0;
  const bool html = (o.Flags & sfHtml) != 0;

  if (!(o.Flags & sfFragment) && (StoryCounts[1] > 0 || StoryCounts[2] > 0)) {
    TTextRange main;
    SetRangeToMainPart(main);
    // For the whole main part the note counts answer the question; for a part of it the marks
    // inside the range have to be looked for.
    if (!SameTextRange(o.Range, main)) {
      FindNotesInRange(*this, o.Range, ctx.HasFootnotes, ctx.HasEndnotes);
    } else {
      ctx.HasFootnotes = StoryCounts[1] > 0;
      ctx.HasEndnotes = StoryCounts[2] > 0;
    }
  }
  if (toFile && FileName.empty()) return true;

  ctx.Quiet = QuietSave();
  // Characters the code page lacks: asked before anything is written, and only of a person.
  if (toFile && !ctx.Quiet && !html && o.Format >= dfTxt && !AskAboutMissingCharacters(*this, ctx)) return true;

  TFlagScope saving(*this, dsSaving);
  FieldValues.LastSavedBy = GeneralOptions.UsrName;
  // The save time changes before the writer runs, so the old value is kept to be put back if the
  // file is not written.
  const TDateTime oldSavedAt = FieldValues.SavedAt;
  bool progress = false;
  // Releases the list, the buffer and the progress display also when EAbort passes through. The
  // progress flag is held by reference because it is raised after this object is made.
  struct TCleanup {
    TDocWriteContext& c;
    bool& progress;
    ~TCleanup() {
      if (c.Colours) ReleaseList(c.Colours);
      if (c.OutBuffer) ReleaseMemory(c.OutBuffer);
      if (progress) EndProgress();
    }
  } cleanup{ctx, progress};

  if (toFile) {
    if (!MakingSafeCopy && !copy) FieldValues.SavedAt = Now();
    if (!ctx.Quiet) {
      // Both end paragraphs count: 10 to 14 makes 5.
      int32_t count = o.Range.End.Pos.Par - o.Range.Start.Pos.Par + 1;
      int caption = MakingBackup ? SCreatingBackupFor : MakingSafeCopy ? SCreatingASafeCopyFor : SSavingDocument;
      BeginProgressForFile(count, o.Format, FormatMsgW(caption, {FileName}));
      progress = true;
    }
    ctx.OutBuffer = AcquireMemory();
  }

  std::unique_ptr<TAtomicFileStream> file;
  bool ok = false;
  std::string failure;  // why the writer gave up, when it says
  try {
    // One pass writes the whole output. Another pass follows just when Commit failed and the user
    // chose Retry; short writes are retried inside WriteOut.
    for (;;) {
      if (toFile) {
        file = CreateNewFile(*this);
        ctx.File = file.get();
        // Both must be zero on a second pass too, since WriteCodHeader refuses to start when
        // anything was written or is held.
        ctx.Flushed = 0;
        ctx.OutBuffer->Size = 0;
      }
      if (ctx.Colours) ReleaseList(ctx.Colours);
      ctx.Colours = AcquireList();
      // An encrypted file is framed whatever the writer does: the header (and the derived key)
      // first, the final chunk last.
      try {
        ok = WriteFramedOutput(ctx, [&] { return RunWriter(*this, ctx); });
      } catch (const EAbort&) {
        // A cancel passes through without a message. Other exceptions become the failure text
        // reported below, except for memory writes, which hand them to the caller.
        throw;
      } catch (const Exception& e) {
        if (!toFile) throw;
        ok = false;
        failure = e.Message();
      }
      if (!toFile || !ok) break;
      try {
        file->Commit();
        break;
      } catch (const EInOutError&) {
        // The sync or the rename failed: the new file is gone, the old one untouched. A retry
        // writes the whole file again.
        file.reset();
        if (ShowFileError(FileName, 1) != mrRetry) throw EAbort();
      }
    }
  } catch (...) {
    if (toFile) FieldValues.SavedAt = oldSavedAt;
    throw;
  }
  if (toFile && !ok) {
    WriterFailedLast() = true;
    FieldValues.SavedAt = oldSavedAt;
    // Every writer's failure is reported here, once, with the file's name; the old file is
    // untouched. Background copies (timed backups, safe copies) leave it to their callers.
    if (!MakingBackup && !MakingSafeCopy)
      ShowError(FormatMsg(SDocumentNotSaved, {TFormatArg(FileName), TFormatArg(failure.empty() ? Msg(SWriterStopped) : failure)}));
  }

  if (toFile && ok) {
    // The new file's descriptor, locked as the kept-open file is, replaces the old one.
    if (!copy) {
      // The identity is read while the stream still holds the file, before TakeFile hands it to
      // the document. A copy skips this, and the document stays with its former file.
      SavedFileIdentity = file->Identity();
      FileSize = SavedFileIdentity.Size;
      FileHandle = file->TakeFile();
    }
    file.reset();
    // HTML output is an export: it changes neither the document's format nor its saved state.
    if (!html) {
      if (SaveRecentOnly) {
        AddToRecentDocs(FileName);
      } else if (!copy || (SpecialDoc && !MakingBackup && !MakingSafeCopy)) {
        bool inClips = IsInClipLibrary(FileName);
        bool clippyBank = FileName == GetClippyBankFileName();
        // Files in the clip library and special documents keep their format and save flags and
        // stay out of the recent list; the clip files are still noted as saved below.
        if (!inClips && !SpecialDoc) {
          Format = o.Format;
          NeedsSaveAs = 0;
          NeedsFormatChoice = 0;
          SavedOnce = 1;
          if (!ctx.Quiet && !clippyBank) AddToRecentDocs(FileName);
        }
        if (!SpecialDoc || clippyBank) NoteSaved();
      }
    }
  }
  if (progress) {
    // Fills the bar to its end before TCleanup closes it.
    if (ok) SetProgress(o.Range.End.Pos.Par - o.Range.Start.Pos.Par + 1);
    if (ok && toFile) {
      if (IsInClipLibrary(FileName)) PendingUIMarks().ClipLibraryChanged = 1;
    }
  }
  RequestUIUpdate();
  return !ok;
}
