#include "files/StandIns.h"

#include <utility>

#include "document/Document.h"
#include "files/ReadContext.h"
#include "files/forms/BatchConversion.h"
#include "files/Readers.h"

// ---- The File Conversion dialog: accepts the proposed encoding, or lets a test answer.

namespace {
TTextConvFormHook& TextConvFormHook() {
  static TTextConvFormHook hook;
  return hook;
}
}  // namespace

void SetTextConvFormHook(TTextConvFormHook hook) { TextConvFormHook() = std::move(hook); }

bool ExecuteTextConvForm(TTextConvRequest& request) {
  if (TextConvFormHook()) return TextConvFormHook()(request);
  return true;
}

// ----- RTF reader: destinations and words of the structures not read yet -------------------------

TRtfStandInAction RtfStandInDestination(int32_t) {
  // Every destination a part reads has left this; what reaches it is skipped.
  return rsaSkipGroup;
}

// ----- Save commands ------------------------------------------------------------------------------

namespace {
TDoc* (*selectionHolderHook)(TDoc&) = nullptr;
}
TDoc* MakeSelectionHolder(TDoc& doc) { return selectionHolderHook ? selectionHolderHook(doc) : nullptr; }
void SetSelectionHolderHook(TDoc* (*hook)(TDoc& doc)) { selectionHolderHook = hook; }

int32_t& WritingStatisticsSaves() {
  static int32_t saves = 0;
  return saves;
}

void NoteSavedForWritingStatistics(TDoc&) { ++WritingStatisticsSaves(); }

namespace {
TDocWindowCloseQueryHook& CloseQueryHook() {
  static TDocWindowCloseQueryHook hook;
  return hook;
}
}  // namespace

void SetDocWindowCloseQueryHook(TDocWindowCloseQueryHook hook) { CloseQueryHook() = std::move(hook); }

bool DocWindowCloseQuery(TDoc* doc) {
  if (CloseQueryHook()) return CloseQueryHook()(doc);
  return !doc->Modified;
}

bool BatchTargetWritable(int32_t code) {
  return code == 0 || code == dfDoc || code == dfDocx || code == 4 || code == 6 || (code == -2 && BatchPdfExport().Export) ||
         (code == -1 && BatchEbookExport().Export);
}
