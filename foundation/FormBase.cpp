/*
 * Gives the program's forms their common closing, help, button-row and placement behaviour, and
 * implements the off-screen bitmap. The forms work through handlers set in their constructors, and
 * the shell plugs in through function objects that may be empty. The bitmap keeps its sizes, clip
 * and origin in logical pixels and makes its memory only when Bitmap() is first needed. Area
 * fills, frames and dashed lines go through FillArea, which applies origin and clip, and then
 * through FillDevice, which writes device pixels. A change of size or density drops the pixels and
 * what was drawn on them.
 */
#include "foundation/FormBase.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "platform/ui/Application.h"
#include "foundation/MessageDlgs.h"

std::function<void(int)> TFormEx::ShowHelpTopic;
uint8_t DropShadowFlag = 0;

// ---- TFormEx

TFormEx::TFormEx(TComponent* owner, TWindowKind kind) : TForm(owner, kind) {
  OnCloseQuery = [this](TObject* sender, bool& canClose) { DefaultCloseQuery(sender, canClose); };
  SetHandler(WM_HELP, [this](TMessage&) {
    if (helpId_ != 0 && ShowHelpTopic) ShowHelpTopic(helpId_);
  });
  SetHandler(WM_SYSCOMMAND, [this](TMessage& m) {
    // The system uses the low four bits of the command itself, so they are masked off before
    // comparing: 0xF063 becomes 0xF060, which is SC_CLOSE.
    uint32_t cmd = static_cast<uint32_t>(m.WParam) & 0xFFF0;
    if (cmd == SC_CONTEXTHELP)
      Perform(WM_HELP);
    else if (cmd == SC_CLOSE)
      Close();
  });
}

void TFormEx::SetHelpId(int id) { helpId_ = id; }

bool TFormEx::ValidateValueEdits() {
  for (size_t i = 0; i < ComponentCount(); ++i)
    if (auto* e = dynamic_cast<TValidatingEdit*>(Components(i)))
      if (!e->CheckOnConfirm()) return false;
  return true;
}

void TFormEx::DefaultCloseQuery(TObject*, bool& canClose) {
  if (ModalResult != mrCancel || !dlgButtons_) return;
  TDlgButton* cancel = dlgButtons_->Button(dbCancel);
  if (!cancel) return;
  // If the Cancel button itself started the close, its click has already run; pressing it again
  // here would run its handlers twice.
  if (dlgButtons_->LastPressed != dbCancel) cancel->Click();
  if (ModalResult == mrNone) canClose = false;
}

void TFormEx::DialogKey(TMessage& m) {
  // Shift+F1 still opens help; with Ctrl or Alt held, the key goes on to the base class.
  if (m.WParam == VK_F1 && !(Application().ShiftState() & (ssCtrl | ssAlt))) {
    ShowKeyboardCues();
    Perform(WM_HELP);
    m.Result = 1;
    return;
  }
  TForm::DialogKey(m);
}

void TFormEx::DoShow() {
  Perform(WM_CHANGEUISTATE, MakeLParam(3, 3));
  TForm::DoShow();
}

// ---- TStdDlgForm

TStdDlgForm::TStdDlgForm(TComponent* owner) : TFormEx(owner) {
  dlgButtons_ = new TDlgButtons(this);
  // The call is virtual and made at click time, so a derived dialog's ConfirmOK runs even though
  // the handler is set here.
  dlgButtons_->OnClick = [this](TObject* sender) { ConfirmOK(sender); };
  dlgButtons_->ScaleButtons();
}

void TStdDlgForm::ConfirmOK(TObject* sender) {
  // A dialog button has set its own result already, which must not be overwritten. Another sender,
  // or a null one, fails the cast and counts as OK.
  if (!dynamic_cast<TDlgButton*>(sender)) ModalResult = mrOk;
}

void TStdDlgForm::Resized() {
  if (dlgButtons_) dlgButtons_->Place();
}

void TStdDlgForm::Loaded() {
  TFormEx::Loaded();
  if (dlgButtons_) dlgButtons_->Place();
}

// ---- TFloatingNonModalForm

TFloatingNonModalForm::TFloatingNonModalForm(TComponent* owner) : TFormEx(owner) { CenterOnScreen = false; }

std::function<void(TWindow*, int)>& FloatingPlacement() {
  static std::function<void(TWindow*, int)> placement;
  return placement;
}

void TFloatingNonModalForm::ShowFloating(bool activate) {
  if (Visible()) return;
  // Placement happens once per form, so a position the user chose later survives hiding and
  // showing again.
  if (!PlacedOnce && FloatingPlacement()) {
    FloatingPlacement()(this, PlacementMargin);
    PlacedOnce = true;
  } else if (!PlacedOnce) {
    // Over the middle of the work area, raised by the placement margin in status-bar heights.
    constexpr int kStatusBarHeight = 22;
    TRect wa = Application().Host() ? Application().Host()->WorkArea() : TRect{0, 0, 1280, 1024};
    int left = wa.left + (wa.Width() - Width()) / 2;
    // With a work area ending at 1000, a height of 300 and a margin of 1, the top is 1000 - 300 -
    // 44 = 656. A window too tall for the area starts at its top edge instead.
    int top = wa.bottom - Height() - kStatusBarHeight * (1 + PlacementMargin);
    SetBounds(left, std::max(wa.top, top), Width(), Height());
    PlacedOnce = true;
  }
  if (activate) Show();
}

TMainWindowHooks& MainWindowHooks() {
  static TMainWindowHooks hooks;
  return hooks;
}

// ---- TShadowedForm, TPopupStayOnTopForm

TShadowedForm::TShadowedForm(TComponent* owner, TWindowKind kind)
    : TForm(owner, kind), DropShadow(DropShadowFlag != 0) {}

TPopupStayOnTopForm::TPopupStayOnTopForm(TComponent* owner) : TShadowedForm(owner) {
  CenterOnScreen = false;
  KeyboardPopup = true;
  SetHandler(WM_CANCELMODE, [this](TMessage&) { Hide(); });
  SetHandler(WM_ACTIVATE, [this](TMessage& m) {
    // The high word carries the minimized state, so only the low word may be compared.
    if ((m.WParam & 0xFFFF) == WA_INACTIVE) Hide();
  });
}

// ---- TServiceBitmap

TServiceBitmap::TServiceBitmap() {
  TRect screen = Application().Host() ? Application().Host()->WorkArea() : TRect{0, 0, 1280, 1024};
  Width = screen.Width() + 32;
  Height = screen.Height() + 32;
  SetSize();
}

TServiceBitmap::~TServiceBitmap() = default;

void TServiceBitmap::SetSize() {
  Width = std::max(Width, 1);
  Height = std::max(Height, 1);
  // The old pixels go now and the new ones come with the next Bitmap() call. The clip must be
  // reset too, as it could reach past a smaller bitmap.
  bitmap_.reset();
  ResetClip();
}

void TServiceBitmap::FitWindow(int width, int height) {
  width = std::max(width, 1) + 32;
  height = std::max(height, 1) + 32;
  if (fitted_ && width <= Width && height <= Height) return;
  // Each side grows on its own. After 800 x 600 (832 x 632 with the margin), a window of 1000 x
  // 500 gives 1032 x 632, so alternating windows do not keep re-creating the pixels.
  if (fitted_) {
    width = std::max(width, Width);
    height = std::max(height, Height);
  }
  fitted_ = true;
  Width = width;
  Height = height;
  SetSize();
}

void TServiceBitmap::SetDeviceScale(int scale) {
  scale = std::clamp(scale, 1, 4);
  if (scale == Scale) return;
  Scale = scale;
  // The clip and origin stay valid, because they are in logical pixels.
  bitmap_.reset();
}

TBitmap& TServiceBitmap::Bitmap() {
  // Comparing the real size also catches callers that changed the public Width, Height or Scale
  // directly.
  if (!bitmap_ || bitmap_->Width() != Width * Scale || bitmap_->Height() != Height * Scale) {
    Width = std::max(Width, 1);
    Height = std::max(Height, 1);
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(pf32bit);
    bitmap->SetSizeForOverwrite(Width * Scale, Height * Scale);
    // 32-bit rows have no padding: the rows form one block.
    std::fill_n(bitmap->ScanLine(0), static_cast<size_t>(Width) * Height * Scale * Scale * 4, uint8_t(0));
    bitmap->SetDeviceScale(Scale);
    bitmap_ = std::move(bitmap);
    // The new bitmap brings a new canvas that knows neither the clip nor the origin, so Canvas()
    // must set both again.
    canvasSynced_ = false;
  }
  return *bitmap_;
}

// Direct writes: the scan line flushes the canvas's pending drawing and tells the canvas that
// the pixels changed.
uint8_t* TServiceBitmap::Pixels() { return Bitmap().ScanLine(0); }

TCanvas& TServiceBitmap::Canvas() {
  TCanvas& canvas = Bitmap().Canvas();
  const TRect clip = ClipRect();
  if (!canvasSynced_ || !(clip == canvasClip_) || !(Origin == canvasOrigin_)) {
    // The clip rectangle is in bitmap pixels, so it is set with the origin at zero; the drawing
    // origin follows afterwards.
    canvas.SetOrigin(0, 0);
    TRegion region(clip);
    canvas.SetClipRegion(&region);
    canvas.SetOrigin(Origin.x, Origin.y);
    canvasClip_ = clip;
    canvasOrigin_ = Origin;
    canvasSynced_ = true;
  }
  return canvas;
}

bool TServiceBitmap::OwnsCanvas(const TCanvas& canvas) const {
  // Does not create the bitmap: before the first use the answer is false.
  return bitmap_ && &bitmap_->Canvas() == &canvas;
}

void TServiceBitmap::ResetClip() {
  ClipLeft = ClipTop = 0;
  ClipRight = Width;
  ClipBottom = Height;
}

void TServiceBitmap::SetClipRect(const TRect& r) {
  ClipLeft = std::clamp(r.left, 0, Width);
  ClipTop = std::clamp(r.top, 0, Height);
  // Clamping from ClipLeft makes a reversed or outside rectangle empty rather than negative: with
  // a width of 100, 120 to 150 becomes 100 to 100.
  ClipRight = std::clamp(r.right, ClipLeft, Width);
  ClipBottom = std::clamp(r.bottom, ClipTop, Height);
}

uint32_t TServiceBitmap::GetPixel(int x, int y) const {
  if (!bitmap_ || x < 0 || y < 0 || x >= Width || y >= Height) return 0;
  x *= Scale;
  y *= Scale;
  // Width or Scale may have changed since the pixels were made, so the real bitmap is checked as
  // well.
  if (x >= bitmap_->Width() || y >= bitmap_->Height()) return 0;
  const uint8_t* p = std::as_const(*bitmap_).ScanLine(y) + static_cast<size_t>(x) * 4;
  return p[2] | (p[1] << 8) | (p[0] << 16);
}

void TServiceBitmap::FillArea(int left, int top, int right, int bottom, uint32_t color) {
  // The clip fields are public, so the bitmap's own edges are applied too; FillDevice does not
  // check its range. With origin 10 and clip 12 to 25, a fill from 5 to 20 covers 15 to 25.
  left = std::max(left + Origin.x, std::max(ClipLeft, 0));
  top = std::max(top + Origin.y, std::max(ClipTop, 0));
  right = std::min(right + Origin.x, std::min(ClipRight, Width));
  bottom = std::min(bottom + Origin.y, std::min(ClipBottom, Height));
  if (left >= right || top >= bottom) return;
  PaintCounts().PixelsFilled += int64_t(right - left) * (bottom - top);
  FillDevice(left * Scale, top * Scale, right * Scale, bottom * Scale, color);
}

void TServiceBitmap::FillDevice(int left, int top, int right, int bottom, uint32_t color) {
  // Blue, green, red and the byte without colour, as one little-endian word per pixel.
  static_assert(std::endian::native == std::endian::little);
  // Colour values have red in the low byte and the pixels have blue there, so the two swap:
  // 0x102030 is stored as 0x302010.
  const uint32_t pixel = ((color >> 16) & 0xFF) | (color & 0xFF00) | ((color & 0xFF) << 16);
  uint8_t* bits = Pixels();
  const size_t stride = static_cast<size_t>(Width) * Scale;
  for (int y = top; y < bottom; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(bits) + static_cast<size_t>(y) * stride;
    std::fill(row + left, row + right, pixel);
  }
}

void TServiceBitmap::FillRect(const TRect& r, uint32_t color) { FillArea(r.left, r.top, r.right, r.bottom, color); }
void TServiceBitmap::FillBox(int left, int top, int width, int height, uint32_t color) {
  FillArea(left, top, left + width, top + height, color);
}

void TServiceBitmap::FrameRect(int left, int top, int right, int bottom, uint32_t color) {
  FillArea(left, top, right, top + 1, color);
  FillArea(left, top, left + 1, bottom, color);
  // Right and bottom are exclusive, so the last row is bottom - 1 and the last column right - 1.
  FillArea(left, bottom - 1, right, bottom, color);
  FillArea(right - 1, top, right, bottom, color);
}

void TServiceBitmap::FrameRectRecord(const TRect& r, uint32_t color) {
  FrameRect(r.left, r.top, r.right, r.bottom, color);
}

void TServiceBitmap::FrameRectThick(const TRect& r, uint32_t color) {
  // Nested one-pixel frames grow inwards: with PixelSize 2, a frame from 0 to 10 is followed by
  // one from 1 to 9.
  for (int i = 0; i < PixelSize; ++i) FrameRect(r.left + i, r.top + i, r.right - i, r.bottom - i, color);
}

void TServiceBitmap::FrameBox(int left, int top, int width, int height, uint32_t color) {
  FrameRect(left, top, left + width, top + height, color);
}

void TServiceBitmap::SetPixel(int x, int y, uint32_t color) {
  x += Origin.x;
  y += Origin.y;
  if (x < 0 || y < 0 || x >= Width || y >= Height) return;
  FillDevice(x * Scale, y * Scale, (x + 1) * Scale, (y + 1) * Scale, color);
}

namespace {
// On (1) and off (0) steps of the five dash styles.
const std::vector<int>& DashPattern(int style) {
  static const std::vector<int> kPatterns[5] = {
      {1, 0}, {1, 0, 0}, {1, 0, 0, 0, 0}, {1, 0, 0, 1, 0, 0, 0, 0}, {1, 1, 0, 1, 1, 0, 0, 0}};
  // A style out of range takes the nearest one: 7 is drawn as 4.
  return kPatterns[std::clamp(style, 0, 4)];
}
}  // namespace

void TServiceBitmap::DashedLineH(int x1, int y, int x2, int style, uint32_t color) {
  const std::vector<int>& pat = DashPattern(style);
  int px = std::max(PixelSize, 1);
  // A step is one interface pixel long. Style 1 with PixelSize 2 from 0 to 9 fills 0 to 2 and 6 to
  // 8; a dash that would pass x2 is cut there.
  for (int x = x1, step = 0; x < x2; x += px, ++step)
    if (pat[step % pat.size()]) FillArea(x, y, std::min(x + px, x2), y + px, color);
}

void TServiceBitmap::DashedLineV(int x, int y1, int y2, int style, uint32_t color) {
  const std::vector<int>& pat = DashPattern(style);
  int px = std::max(PixelSize, 1);
  // The pattern starts afresh at y1, so a line drawn in two pieces matches a whole one only if the
  // break falls on a full pattern.
  for (int y = y1, step = 0; y < y2; y += px, ++step)
    if (pat[step % pat.size()]) FillArea(x, y, x + px, std::min(y + px, y2), color);
}
