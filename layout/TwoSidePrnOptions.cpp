/*
 * Composes the illustrations of the two-sided dialogs from PNG resources and runs the form that
 * asks for a printer's two-sided options. A picture starts as a base bitmap, gets its overlays, is
 * scaled to the interface font and is then copied pixel by pixel into the image control. The form
 * keeps its choices in plain fields: a click changes a field, and UpdateControls then redraws the
 * controls from the fields. The caller's options are written back only when the form closes with
 * OK.
 */
#include "layout/TwoSidePrnOptions.h"

#include <memory>

#include "foundation/Dialogs.h"
#include "foundation/FormLoading.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "foundation/PngImage.h"
#include "foundation/Resample.h"
#include "foundation/Units.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Resources.h"
#include "platform/ui/StdControls.h"
#include "foundation/FormBase.h"

// ----- Pictures ---------------------------------------------------------------------------------

namespace {

// Copies source onto dest at (x, y), leaving out the pixels of the source's bottom-right colour.
void CopyTransparent(TBitmap& dest, const TBitmap& source, int x0, int y0) {
  // The bottom-right pixel serves as the transparent colour, so an overlay must have its
  // background there; pixels of that same colour elsewhere in it are left out too.
  TColor key = source.GetPixel(source.Width() - 1, source.Height() - 1);
  for (int y = 0; y < source.Height(); ++y)
    for (int x = 0; x < source.Width(); ++x) {
      int dx = x0 + x, dy = y0 + y;
      // An overlay larger than the base gets a negative offset from the bottom-right placement, so
      // the parts outside the base are clipped here.
      if (dx < 0 || dy < 0 || dx >= dest.Width() || dy >= dest.Height()) continue;
      TColor c = source.GetPixel(x, y);
      if (c != key) dest.SetPixel(dx, dy, c);
    }
}

void AssignScaled(TImage& image, TBitmap& bitmap) {
  int w = ScaleByGuiFont(bitmap.Width()), h = ScaleByGuiFont(bitmap.Height());
  if (w > 0 && h > 0 && (w != bitmap.Width() || h != bitmap.Height())) {
    // When resizing yields no bitmap, the picture is shown at its own size instead of being
    // dropped.
    std::unique_ptr<TBitmap> scaled = ResizeBitmap(bitmap, w, h, false);
    if (scaled) return AssignImagePicture(image, *scaled);
  }
  AssignImagePicture(image, bitmap);
}

}  // namespace

// Pixels are stored row by row, so (x, y) lands at y * width + x: in a 10 pixel wide picture (3,
// 2) is entry 23. The control is resized to the bitmap, keeping its top left corner.
void AssignImagePicture(TImage& image, TBitmap& bitmap) {
  image.PictureWidth = bitmap.Width();
  image.PictureHeight = bitmap.Height();
  image.Pixels.resize(static_cast<size_t>(bitmap.Width()) * bitmap.Height());
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x) image.Pixels[static_cast<size_t>(y) * bitmap.Width() + x] = bitmap.GetPixel(x, y);
  image.SetBounds(image.Left(), image.Top(), bitmap.Width(), bitmap.Height());
  image.Invalidate();
}

void LoadDuplexPicture(TImage& image, int bits) {
  bits &= 127;
  // The old picture goes first, so a base that cannot be loaded leaves an empty image and not a
  // stale one.
  image.Pixels.clear();
  image.PictureWidth = image.PictureHeight = 0;
  // Bits 5 and 6 select the second base picture: 96 and 64 use DPLXMAIN2, while 1, 3 and 20 use
  // DPLXMAIN1.
  std::unique_ptr<TBitmap> base = LoadPngResource(bits & 0x60 ? "DPLXMAIN2" : "DPLXMAIN1", pf24bit);
  if (!base) return image.Invalidate();
  for (int i = 0; i < 7; ++i) {
    if (!(bits & (1 << i))) continue;
    // Bit i names resource DPLX(i + 1): 96 has bits 5 and 6 and so lays DPLX6 and DPLX7 over the
    // base. A missing overlay is skipped and the rest are still drawn.
    std::unique_ptr<TBitmap> overlay = LoadPngResource("DPLX" + std::to_string(i + 1), pf24bit);
    if (!overlay) continue;
    // The output-tray overlays sit at the top left, the others at the bottom right.
    if (i >= 5)
      CopyTransparent(*base, *overlay, 1, 1);
    else
      CopyTransparent(*base, *overlay, base->Width() - overlay->Width(), base->Height() - overlay->Height());
  }
  AssignScaled(image, *base);
}

void LoadBindingPicture(TImage& image, const char* resourceName) {
  std::unique_ptr<TBitmap> picture = LoadPngResource(resourceName, pf24bit);
  if (!picture) {
    image.Pixels.clear();
    image.PictureWidth = image.PictureHeight = 0;
    return image.Invalidate();
  }
  AssignScaled(image, *picture);
}

// ----- The options form -------------------------------------------------------------------------

namespace {

class TTwoSidePrnOptForm : public TFormEx {
 public:
  TTwoSidePrnOptForm() : TFormEx(nullptr) {
    // A radio button, its picture and its label choose alike.
    auto choose = [this](const char* method, auto set) {
      // The setter runs before UpdateControls, which derives the state of the radio buttons from
      // the fields; a picture or label click therefore checks the right button as well.
      RegisterMethod(method, [this, set](TObject*) {
        set(*this);
        UpdateControls();
      });
    };
    choose("NonDuplexClick", [](TTwoSidePrnOptForm& f) { f.Duplex = 0; });
    choose("DuplexClick", [](TTwoSidePrnOptForm& f) { f.Duplex = 1; });
    choose("PrintsToTopClick", [](TTwoSidePrnOptForm& f) { f.PrinterFlags |= 1; });
    // Clearing through the mask leaves bit 1, the output tray choice, as it was.
    choose("PrintsToBtmClick", [](TTwoSidePrnOptForm& f) { f.PrinterFlags &= ~1; });
    choose("OutputTopPrintedClick", [](TTwoSidePrnOptForm& f) { f.PrinterFlags |= 2; });
    choose("OutputTopBlankClick", [](TTwoSidePrnOptForm& f) { f.PrinterFlags &= ~2; });
    choose("BookClick", [](TTwoSidePrnOptForm& f) { f.Binding = 0; });
    choose("TabletClick", [](TTwoSidePrnOptForm& f) { f.Binding = 1; });
    RegisterMethod("NextBtnClick", [this](TObject*) { Next(); });
    RegisterMethod("BackBtnClick", [this](TObject*) { Back(); });
    RegisterMethod("HelpBtnClick", [](TObject*) { ShowInfo(Msg(SToDetermineWhichWayYour)); });
  }
  const char* ClassName() const override { return "TTwoSidePrnOptForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TTwoSidePrnOptForm"}; }

  // The working copy of the options while the form is open; cancelling simply discards it.
  uint8_t Duplex = 0, Binding = 0, PrinterFlags = 0;

  template <class T>
  T* Part(const char* name) const {
    T* c = Find<T>(name);
    if (!c) throw Exception(std::string("The two-sided options form has no ") + name);
    return c;
  }
  TPageControl* Pages() const { return Part<TPageControl>("PageCtrl"); }
  TTabSheet* Sheet(const char* name) const { return Part<TTabSheet>(name); }

  void LoadPictures() {
    LoadDuplexPicture(*Part<TImage>("NonDuplexImg"), 1);
    LoadDuplexPicture(*Part<TImage>("DuplexImg"), 3);
    LoadDuplexPicture(*Part<TImage>("PrintsToTopImg"), 1);
    LoadDuplexPicture(*Part<TImage>("PrintsToBtmImg"), 2);
    LoadDuplexPicture(*Part<TImage>("OutputTopPrintedImg"), 96);
    LoadDuplexPicture(*Part<TImage>("OutputTopBlankImg"), 64);
    LoadBindingPicture(*Part<TImage>("BookImg"), "BINDING1");
    LoadBindingPicture(*Part<TImage>("TabletImg"), "BINDING2");
  }

  // Must run after a change of page or of a field, since the heading, the radio buttons and the
  // captions of the Back and Next buttons all follow from these two.
  void UpdateControls() {
    TTabSheet* page = Pages()->ActivePage();
    bool duplexSheet = page == Sheet("DuplexTabSheet");
    Part<TLabel>("MainLbl")->SetCaption(MsgW(duplexSheet ? SDuplexPrintersAllowToPrint : SInOrderToPrintThe));
    Part<TRadioButton>("NonDuplexRadBtn")->SetChecked(!Duplex);
    Part<TRadioButton>("DuplexRadBtn")->SetChecked(Duplex);
    Part<TRadioButton>("PrintsToTopRadBtn")->SetChecked(PrinterFlags & 1);
    Part<TRadioButton>("PrintsToBtmRadBtn")->SetChecked(!(PrinterFlags & 1));
    Part<TRadioButton>("OutputTopPrintedRadBtn")->SetChecked(PrinterFlags & 2);
    Part<TRadioButton>("OutputTopBlankRadBtn")->SetChecked(!(PrinterFlags & 2));
    Part<TRadioButton>("BookRadBtn")->SetChecked(Binding == 0);
    Part<TRadioButton>("TabletRadBtn")->SetChecked(Binding == 1);
    auto* back = Part<TButton>("BackBtn");
    back->SetCaption(MsgW(SBackButton));
    back->SetEnabled(page != Sheet("MainTabSheet"));
    // The path ends on the duplex sheet or on the second non-duplex sheet, and there the Next
    // button reads OK.
    bool last = duplexSheet || page == Sheet("NonDuplexTabSheet2");
    Part<TButton>("NextBtn")->SetCaption(MsgW(last ? SOK : SNextButton));
  }

  // Duplex decides the path: 1 leads from the main sheet to DuplexTabSheet, 0 through
  // NonDuplexTabSheet1 to NonDuplexTabSheet2. On a last sheet the else branch closes the form with
  // OK and needs no refresh.
  void Next() {
    TTabSheet* page = Pages()->ActivePage();
    if (page == Sheet("MainTabSheet")) {
      Pages()->SetActivePage(Sheet(Duplex ? "DuplexTabSheet" : "NonDuplexTabSheet1"));
    } else if (page == Sheet("NonDuplexTabSheet1")) {
      Pages()->SetActivePage(Sheet("NonDuplexTabSheet2"));
    } else {
      ModalResult = mrOk;
      return;
    }
    UpdateControls();
    Part<TButton>("NextBtn")->SetFocus();
  }

  void Back() {
    TTabSheet* page = Pages()->ActivePage();
    // Only the second non-duplex sheet has a predecessor other than the main sheet.
    Pages()->SetActivePage(Sheet(page == Sheet("NonDuplexTabSheet2") ? "NonDuplexTabSheet1" : "MainTabSheet"));
    UpdateControls();
    // UpdateControls has just disabled Back if this is the main sheet, so the focus goes to Next
    // in that case.
    if (Part<TButton>("BackBtn")->CanFocus())
      Part<TButton>("BackBtn")->SetFocus();
    else
      Part<TButton>("NextBtn")->SetFocus();
  }
};

}  // namespace

bool EditTwoSidedOptions(TDuplexInfo& info, const WideString& printerName) {
  InstallFormLoader();
  std::unique_ptr<TTwoSidePrnOptForm> f = CreateForm<TTwoSidePrnOptForm>();
  // The values are reduced to what the form can show: any nonzero Duplex or Binding becomes 1, and
  // flag bits above bit 1 are dropped. Flags of 7 would come back as 3 after an unchanged OK.
  f->Duplex = info.Duplex ? 1 : 0;
  f->Binding = info.Binding ? 1 : 0;
  f->PrinterFlags = info.Flags & 3;
  f->SetCaption(FormatW(f->Caption(), {printerName}));
  f->LoadPictures();
  // The starting page is set before UpdateControls, which reads the active page for the heading
  // and the buttons.
  f->Pages()->SetActivePage(f->Sheet("MainTabSheet"));
  f->UpdateControls();
  if (f->ShowModal() != mrOk) return false;
  info = {f->Duplex, f->Binding, f->PrinterFlags};
  return true;
}
