// The print job: preparation, the page list, the output loops and a clean-up that runs on every
// way out, so that the view, zoom and state flags changed for the job come back even when the
// printer fails midway.
#include "layout/DocPrint.h"

#include <algorithm>
#include <exception>

#include "document/DocFormBase.h"
#include "document/Document.h"
#include "document/Managers.h"
#include "document/StandIns.h"
#include "document/StateFlags.h"
#include "document/ViewState.h"
#include "foundation/CommandLine.h"
#include "foundation/ConfigMan.h"
#include "foundation/MessageDialogs.h"
#include "foundation/Messages.h"
#include "foundation/ServicesStandIn.h"
#include "layout/Boxes.h"
#include "layout/PrintDialog.h"
#include "layout/PrinterDevice.h"
#include "layout/TwoSidePrint.h"
#include "document/StandIns.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Printing.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace {

// The general option that updates fields before printing.
constexpr uint32_t kUpdateFieldsOnPrint = 1u << 29;

TPrintDialogFn& PrintDialogFn() {
  static TPrintDialogFn fn;
  return fn;
}

TTwoSidedPromptFn& TwoSidedPromptFn() {
  static TTwoSidedPromptFn fn;
  return fn;
}

// The fields of the main text refreshed on printing.
bool HasPrintFields(TDoc& doc) {
  TTextRange main;
  doc.SetRangeToMainPart(main);
  return doc.HasFieldOfTypesInScope(PrintCheckFieldTypes(), &main);
}

// Fields that depend on pagination show the laid-out pages: the pages are laid out again with
// the counts pagination stored.
void RefreshPageFields(TDoc& doc) {
  TTextRange all;
  doc.SetRangeToAll(all);
  if (!doc.HasFieldOfTypesInScope(LayoutFieldTypes(), &all)) return;
  doc.FreePages();
  doc.FormatAllPages();
}

// The print dialog of the program: its choices become the job's, on a printer device of the
// destination chosen.
bool ShowProgramPrintDialog(TDoc& doc, TPrintChoice& choice) {
  TPrintDialogInput input;
  input.PageCount = doc.Pages ? doc.Pages->Count : 1;
  input.EnvelopePageCount = DocPrint().EnvelopePageCount;
  input.CurrentPage = doc.CurrentPage();
  input.HasSelection = doc.HasSelection();
  const TPageParams& first = doc.Sections->Get<TSection>(0)->Page;
  input.FirstPageWidth = first.Width;
  input.FirstPageHeight = first.Height;
  doc.GetFileName(input.DocumentName);
  TPrintChoices c;
  // A print run from the command line with a printer named, or with the dialog switched off,
  // asks nothing: the job takes the choices the dialog opens with.
  const bool asksNothing =
      CommandLineFileAction == cfaPrint && (!CommandLinePrinterName.empty() || HasSwitch(swNoPrintDialog));
  if (asksNothing) {
    input.Destination = WideToUtf8(CommandLinePrinterName);
    // Nobody is asked, so nobody cancelled: a printer that cannot be used fails the job.
    if (!TakeOpeningPrintChoices(input, c)) {
      ++PrintJobFailures();
      return false;
    }
  } else if (!ShowPrintDialog(input, c)) {
    return false;
  }
  choice.PrinterName = Utf8ToWide(c.Settings.Destination);
  choice.RangeKind = static_cast<TPrintChoice::TRangeKind>(c.Range);
  choice.PageRanges = c.PageRanges;
  choice.PrintFilter = c.PrintFilter;
  choice.ReversePageOrder = c.ReversePageOrder;
  choice.TwoSided = c.TwoSided;
  choice.DuplexInfo[0] = c.DuplexInfo.Duplex;
  choice.DuplexInfo[1] = c.DuplexInfo.Binding;
  choice.DuplexInfo[2] = c.DuplexInfo.Flags;
  choice.PrintBooklets = c.PrintBooklets;
  choice.BookletSize = c.BookletSize;
  choice.CutLines = c.CutLines;
  choice.Copies = c.CopiesRequested;
  choice.Collate = c.Collate;
  choice.PagesPerSheetIndex = c.PagesPerSheetIndex;
  choice.ActualPaperIndex = c.ActualPaperIndex;
  choice.SavedTwoSided = c.SavedTwoSided;
  choice.SavedCollate = c.SavedCollate;
  choice.RestoreSettings = true;
  try {
    choice.Device = std::make_unique<TPrinterDevice>(c.Settings, c.OutputFile, choice.DuplexInfo);
  } catch (const Exception&) {
    choice.Device.reset();  // no device context: the job reports it
  }
  return true;
}

bool ShowProgramTwoSidedPrompt(const WideString& printer, int32_t sheets, int step, const uint8_t info[3]) {
  return ShowTwoSidedPrompt(printer, sheets, step, TDuplexInfo{info[0], info[1], info[2]});
}

// Runs the job's steps in order; false when the user cancelled at a prompt.
bool RunSteps(const std::vector<TPrintStep>& steps) {
  TDocPrintState& s = DocPrint();
  int64_t printed = 0;
  for (const TPrintStep& step : steps) switch (step.Kind) {
      case psSlot:
        PrintSlot(step.Value);
        SetProgress(++printed);
        break;
      case psEmptyPage:
        PrintEmptyPage();
        break;
      case psBeginJob:
        BeginPrintJob();
        break;
      case psEndJob:
        EndPrintJob();
        break;
      case psCutLines:
        s.DrawCutLinesNow = true;
        break;
      case psPrompt: {
        const TTwoSidedPromptFn& prompt = TwoSidedPromptFn();
        if (!(prompt ? prompt(s.PrinterName, step.Value, step.Step, s.DuplexInfo)
                     : ShowProgramTwoSidedPrompt(s.PrinterName, step.Value, step.Step, s.DuplexInfo)))
          return false;
        break;
      }
    }
  return true;
}

// Everything the job changed, put back in reverse order on every way out.
class TJobCleanup {
 public:
  explicit TJobCleanup(TDoc& doc) : doc_(doc) {}
  TJobCleanup(const TJobCleanup&) = delete;
  TJobCleanup& operator=(const TJobCleanup&) = delete;
  ~TJobCleanup() {
    TDocPrintState& s = DocPrint();
    // An open page or spooler document here means the job did not finish: drop it.
    if (s.Device && s.DocStartCount > 0) {
      try {
        if (s.PageStarted) s.Device->EndPage();
      } catch (...) {
      }
      try {
        s.Device->AbortDoc();
      } catch (...) {
      }
    }
    s.PageStarted = false;
    s.DocStartCount = 0;
    if (progress) EndProgress();
    if (restoreTwoSided) PrintOptions.Flags = (PrintOptions.Flags & ~2) | (s.SavedTwoSided ? 2 : 0);
    if (restoreCollate) PrintOptions.Flags = (PrintOptions.Flags & ~1) | (s.SavedCollate ? 1 : 0);
    if (s.PrintingInProgress) {
      s.PrintingInProgress = false;
      UseScreenPalette();
    }
    // The selection holder is thrown away at the printer's zoom.
    if (zoomSaved && !holder) RestoreZoom(doc_, s.SavedZoom, s.SavedZoom2, s.SavedPpi);
    if (flagsPushed) {
      doc_.PopFlags(3);
      // The rulers skipped their paints while the document was held back.
      if (doc_.Flag(dsRulersPaintLater)) {
        doc_.SetFlag(dsRulersPaintLater, false);
        if (doc_.Form) doc_.Form->UpdateRulers();
      }
    }
    s.PrintDoc = &doc_;
    holder.reset();
    if (disabled) disabled->SetEnabled(true);
    if (laidOut) {
      RefreshAllDocWindows();
      if (doc_.Form) {
        doc_.ArrangePages();
        doc_.Repaint();
      }
    }
    s.Device = nullptr;
    device.reset();
    s.PageList.clear();
    s.PageRanges.clear();
    s.PrintSnapshot.reset();
    // White space is hidden again while the document is still in Print Layout, where the
    // command applies.
    if (whiteSpaceShown) {
      TCommandTargetScope target(&doc_);
      ExecuteCommand(8110);
    }
    if (viewKindChanged) doc_.SetViewKind(savedViewKind);
  }

  static void RestoreZoom(TDoc& doc, int32_t zoom, int32_t zoom2, const int32_t ppi[2]) {
    doc.Zoom = zoom;
    doc.Zoom2 = zoom2;
    doc.PixelsPerInchX = ppi[0];
    doc.PixelsPerInchY = ppi[1];
    doc.RecalcPageMetrics();
    for (int32_t i = 0; doc.Pages && i < doc.Pages->Count; ++i) doc.Pages->Get<TPage>(i)->ComputePixelGeometry();
  }

  bool restoreTwoSided = false, restoreCollate = false;
  bool progress = false, zoomSaved = false, flagsPushed = false, laidOut = false, viewKindChanged = false,
       whiteSpaceShown = false;
  uint8_t savedViewKind = 0;
  TWindow* disabled = nullptr;
  std::unique_ptr<TDoc, void (*)(TDoc*)> holder{nullptr, [](TDoc* d) { FreePrintHolder(d); }};
  std::unique_ptr<TPrintDevice> device;

 private:
  TDoc& doc_;
};

}  // namespace

TDocPrintState& DocPrint() {
  static TDocPrintState state;
  return state;
}

void SetPrintDialog(TPrintDialogFn fn) { PrintDialogFn() = std::move(fn); }
void SetTwoSidedPrompt(TTwoSidedPromptFn fn) { TwoSidedPromptFn() = std::move(fn); }

namespace {

// The window a job freezes and shows as a picture: the program's main window, or without one the
// active window (a floating tool window that started the print is not the one to freeze).
TWindow* PrintJobWindow() {
  TWindow* main = Application().MainForm();
  return main && main->Visible() ? main : Application().ActiveWindow();
}

// The job from the preparation to the last page; the clean-up runs on every way out. True when
// pages were sent.
bool RunPrintJob(TDoc& doc) {
  TDocPrintState& s = DocPrint();
  TJobCleanup cleanup(doc);
  s.PrintDoc = &doc;
  if (GeneralOptions.Flags & kUpdateFieldsOnPrint) {
    TTextRange main;
    doc.SetRangeToMainPart(main);
    doc.UpdateAllFields(nullptr, &main);
  }
  // The print layout view with white space shown.
  cleanup.savedViewKind = doc.ViewKind;
  if (doc.ViewKind != 0) {
    cleanup.viewKindChanged = true;
    doc.SetViewKind(0);
  }
  if (ViewOptions.Flags & kViewWhiteSpaceHidden) {
    cleanup.whiteSpaceShown = true;
    TCommandTargetScope target(&doc);
    ExecuteCommand(8110);
  }
  cleanup.laidOut = true;
  doc.FormatAllPages();
  RefreshPageFields(doc);
  s.PrintSnapshot = TakePrintSnapshot(PrintJobWindow());
  if (s.PrintSnapshot && s.PrintSnapshot->GetEmpty()) s.PrintSnapshot.reset();
  s.EnvelopePageCount = doc.CountEnvelopePages();

  TPrintChoice choice;
  const TPrintDialogFn& dialog = PrintDialogFn();
  if (!(dialog ? dialog(doc, choice) : ShowProgramPrintDialog(doc, choice))) return false;
  // The settings a mode forced come back after the job (booklets force two-sided printing,
  // several pages per side collate).
  if (choice.RestoreSettings) {
    cleanup.restoreTwoSided = choice.PrintBooklets;
    cleanup.restoreCollate = choice.PagesPerSheetIndex > 0;
    s.SavedTwoSided = choice.SavedTwoSided;
    s.SavedCollate = choice.SavedCollate;
  }
  if (!choice.Device) {
    ++PrintJobFailures();
    ShowError(Msg(513));
    return false;
  }
  cleanup.device = std::move(choice.Device);
  s.Device = cleanup.device.get();
  s.PrinterName = choice.PrinterName;
  s.PageRanges = choice.PageRanges;
  s.PrintFilter = choice.PrintFilter;
  s.ReversePageOrder = choice.ReversePageOrder;
  std::copy(choice.DuplexInfo, choice.DuplexInfo + 3, s.DuplexInfo);
  if (!choice.TwoSided) std::fill(s.DuplexInfo, s.DuplexInfo + 3, 0);
  s.PrintBooklets = choice.PrintBooklets && choice.TwoSided;
  s.PagesPerSheetIndex = std::min<uint8_t>(choice.PagesPerSheetIndex, kPagesPerSheetCount - 1);
  s.ActualPaperIndex = choice.ActualPaperIndex;
  s.CopiesRequested = std::max(1, choice.Copies);
  s.CutLines = choice.CutLines;

  if (choice.RangeKind == TPrintChoice::rkSelection) {
    cleanup.holder.reset(MakePrintHolder(doc));
    s.PrintDoc = cleanup.holder.get();
    s.PageRanges.clear();
  } else {
    doc.FieldValues.PrintedAt = Now();
    if (HasPrintFields(doc)) {
      doc.SetModified(true);
      RefreshPageFields(doc);
    }
  }
  TDoc& printDoc = *s.PrintDoc;
  s.PrintingInProgress = true;
  UsePrintPalette();
  doc.PushTwoFlags(dsNoView, dsPreviewDocument);
  doc.PushFlag(dsPaintHeldBack);
  cleanup.flagsPushed = true;
  s.SavedZoom = printDoc.Zoom;
  s.SavedZoom2 = printDoc.Zoom2;
  s.SavedPpi[0] = printDoc.PixelsPerInchX;
  s.SavedPpi[1] = printDoc.PixelsPerInchY;
  cleanup.zoomSaved = true;
  if (TWindow* top = PrintJobWindow(); top && top->Enabled()) {
    top->SetEnabled(false);
    cleanup.disabled = top;
  }
  if (s.PageRanges.empty()) {
    const int32_t count = printDoc.Pages ? printDoc.Pages->Count : 0;
    const int32_t envelopes = s.PrintDoc == &doc ? s.EnvelopePageCount : 0;
    s.PageRanges = {0, count - 1 - envelopes};
  }
  s.PageList = BuildPrintPageList(s.PageRanges, s.PrintFilter, s.ReversePageOrder);
  s.CellCounter = 0;
  if (s.PageList.empty() || !PrepareSheetLayout()) return false;
  if (s.PrintBooklets && (s.SheetGrid[0] % 2 != 0 || s.PagesPerSheet < 2)) {
    ShowInfo(Msg(547));
    return false;
  }
  TPrintLoopOptions loop;
  loop.Count = static_cast<int32_t>(s.PageList.size());
  loop.Copies = s.CopiesRequested;
  // Several pages per side always print collated.
  loop.Collate = choice.Collate || s.PagesPerSheet > 1;
  loop.PagesPerSheet = s.PagesPerSheet;
  loop.Columns = s.SheetGrid[0];
  loop.TwoSided = choice.TwoSided;
  loop.Duplex = s.DuplexInfo[0] != 0;
  loop.PrinterFlags = s.DuplexInfo[2];
  loop.Booklets = s.PrintBooklets;
  loop.BookletSize = choice.BookletSize;
  const std::vector<TPrintStep> steps = BuildPrintSteps(loop);
  int64_t total = 0;
  for (const TPrintStep& step : steps) total += step.Kind == psSlot;
  BeginProgress(total, MsgW(2093));
  cleanup.progress = true;
  RunSteps(steps);
  return true;
}

// Selects the attached envelopes (from the first line of the first envelope page to the end of
// the main text) and hands them to the envelope command.
void PrintEnvelopes(TDoc& doc, int32_t envelopePages) {
  const int32_t first = doc.Pages ? doc.Pages->Count - envelopePages : -1;
  const int32_t lastPar = doc.StoryCounts[0] - 1;
  if (first < 0 || lastPar < 0) return;
  for (int32_t p = 0; p <= lastPar; ++p) {
    TPar& par = *doc.Par(p);
    for (int32_t i = 0; i < par.LineCount(); ++i) {
      const TLine* line = par.GetLine(i);
      if (!line->Box || !line->Box->Page || line->Box->Page->PageIndex != first) continue;
      doc.SelectRange(p, line->PosStart, lastPar, std::max(0, doc.ParLength(lastPar) - 1), 0);
      ExecuteCommand(1200);
      doc.SetCaret(lastPar, std::max(0, doc.ParLength(lastPar) - 1), 0, -1);
      doc.Repaint();
      return;
    }
  }
}

}  // namespace

int32_t& PrintJobFailures() {
  static int32_t failures = 0;
  return failures;
}

void PrintDocument(TDoc& doc) {
  TDocPrintState& s = DocPrint();
  // One job at a time.
  if (s.PrintDoc) return;
  s = TDocPrintState{};
  bool ran = false;
  try {
    ran = RunPrintJob(doc);
  } catch (const EAbort&) {
  } catch (const std::exception& e) {
    ++PrintJobFailures();
    ShowError(e.what());
  }
  const int32_t envelopes = s.EnvelopePageCount;
  s.PrintDoc = nullptr;
  if (ran && envelopes > 0 && ShowMessageDlg(Msg(548), mkConfirmation, mbYesNo) == mrYes)
    PrintEnvelopes(doc, envelopes);
}
