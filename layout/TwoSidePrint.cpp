/*
 * Guides the user through a manual two-sided print job with a modal form. The entry function fills
 * the pictures and labels of both steps first and then opens the tab sheet of the requested step,
 * so a control missing from the form raises an exception whichever step is asked for.
 */
#include "layout/TwoSidePrint.h"

#include <memory>

#include "foundation/Dialogs.h"
#include "foundation/FormLoading.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/ui/StdControls.h"
#include "foundation/FormBase.h"

namespace {

class TTwoSidePrintForm : public TStdDlgForm {
 public:
  TTwoSidePrintForm() : TStdDlgForm(nullptr) {
    RegisterMethod("TipBtnClick", [](TObject*) { ShowInfo(Msg(SDependingOnYourPrintersMake)); });
  }
  const char* ClassName() const override { return "TTwoSidePrintForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TTwoSidePrintForm"}; }
  template <class T>
  T* Part(const char* name) const {
    T* c = Find<T>(name);
    if (!c) throw Exception(std::string("The two-sided prompt has no ") + name);
    return c;
  }
};

}  // namespace

bool ShowTwoSidedPrompt(const WideString& printerName, int32_t sheets, int step, const TDuplexInfo& options) {
  InstallFormLoader();
  std::unique_ptr<TTwoSidePrintForm> f = CreateForm<TTwoSidePrintForm>();
  // The loaded caption is itself a format pattern, so it is read and filled in before it is
  // overwritten.
  f->SetCaption(FormatW(f->Caption(), {printerName}));
  LoadDuplexPicture(*f->Part<TImage>("Step1Img"), 16);
  auto* step1 = f->Part<TLabel>("Step1Lbl");
  step1->SetCaption(FormatW(step1->Caption(), {sheets}));
  bool front = options.Flags & 1;
  // 20 sets bits 2 and 4, which lay DPLX3 and DPLX5 over DPLXMAIN1; 24 takes DPLX4 in place of
  // DPLX3.
  LoadDuplexPicture(*f->Part<TImage>("Step2Img"), front ? 20 : 24);
  std::string side = Msg(front ? SUP : SDOWN);
  f->Part<TLabel>("Step2Lbl")->SetCaption(sheets != 1 ? FormatMsgW(SWhenPrintingOfThePage, {sheets, side})
                                                      : FormatMsgW(SWhenPrintingOfTheFirst, {side}));
  f->Part<TPageControl>("PageCtrl")->SetActivePage(f->Part<TTabSheet>(step == 0 ? "Step1Sheet" : "Step2Sheet"));
  return f->ShowModal() == mrOk;
}
