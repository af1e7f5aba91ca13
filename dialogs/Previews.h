// Previews of files: the file dialogs' preview panel (a document in one of three renderings, or a
// picture fitted to the panel), and the enlarged previews of a picture and of a laid-out document
// in modal windows of their own.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/FormBase.h"
#include "platform/gfx/Bitmap.h"
#include "platform/ui/Controls.h"
#include "platform/ui/StdControls.h"

struct TFileFilter;
class TDoc;
class TDocPreviewer;
class TScrollBar95;
class TScrollBox;
class TPaintBox;

// The preview modes (the settings' ODlgData byte 0).
enum TFilePreviewMode : uint8_t { fpmNone = 0, fpmReadable = 1, fpmPageLayout = 2, fpmProperties = 3 };

// The size a picture is shown at in an area: its own when it fits, else shrunk by the larger of
// the two ratios, each side at least 2 pixels.
TPoint FittedPictureSize(int32_t width, int32_t height, int32_t areaWidth, int32_t areaHeight);

class TFilePreviewPanel : public TPanel {
 public:
  explicit TFilePreviewPanel(TComponent* owner);
  ~TFilePreviewPanel() override;
  const char* ClassName() const override { return "TFilePreviewPanel"; }

  TComboBox* ModeCombo;
  TLabel* CaptionLabel;
  TButton* EnlargeButton;
  TPanel* ViewPanel;
  TPaintBox* PaintBox;
  TScrollBar95* ScrollBar;

  bool PictureKind = false;
  bool Busy = false;
  bool HasPreview = false;
  bool Arranged = false;
  WideString LastPath;
  TRect LastRect;
  int32_t FormatHint = 7;
  // Document previews: the loaded document (modes 1 and 2) and the properties' lines (mode 3).
  std::unique_ptr<TDocPreviewer> PreviewDoc;
  std::vector<std::pair<WideString, WideString>> Properties;
  std::unique_ptr<TGraphic> Picture;
  std::unique_ptr<TBitmap> Thumbnail;
  // Counts of the work done, for tests: previews built, thumbnails resampled.
  int Builds = 0, Resamples = 0;

  // Places the panel in a rectangle of its parent (the first call fills the mode combo).
  void Arrange(const TRect& r);
  // The loader's format from the dialog's type: a save dialog's type index names a format, an
  // open dialog's type index less one (the last type, all files, gives 7).
  void SetFormatHint(const std::vector<TFileFilter>& filters, int32_t filterIndex);
  // Shows the preview of a file (empty: none).
  void UpdatePreview(const WideString& path);
  void ModeChange();
  void ShowEnlarged();
  void FreeDocs();
  // The rectangle previews are drawn in: the view panel's client area less 2 pixels a side.
  TRect PaintArea() const;
  // The stored mode (ODlgData byte 0), in range.
  static uint8_t Mode();

 private:
  void MakeThumbnail();
  void PaintPreview(TCanvas& c);
  void ShowState();
  TRect thumbRect_;
};

// Shows a picture modally: full screen without border, or sizeable keeping its proportions. The
// path gives the window's icon.
void ShowImagePreview(TGraphic& picture, const WideString& path, bool sizeable);
// Shows a laid-out document's pages modally in a maximized window with scroll bars.
void ShowDocPreview(TDoc& doc);

// The picture window.
class TImagePreviewForm : public TFormEx {
 public:
  TImagePreviewForm(TGraphic& picture, bool sizeable);
  const char* ClassName() const override { return "TImagePreviewForm"; }
  // The client size for a dragged size: the picture's proportions, at least 120 pixels of
  // picture width, within the largest size the screen allows.
  TPoint SizeForDrag(int32_t clientWidth, int32_t clientHeight) const;
  // The first size: the picture at 100 % when it fits the screen, else shrunk; true when it had
  // to be shrunk (the window then opens maximized at the largest proportional size).
  bool InitialSize(const TRect& workArea, TPoint& client) const;
  // The ratios of width to height the window's sizes keep (false for an empty picture).
  bool AspectRange(double& low, double& high) const;
  // The largest proportional client rectangle centred in the work area.
  TRect MaximizedRect(const TRect& workArea);
  int32_t Zoom() const;
  void UpdateCaption();
  TGraphic& Picture;
  bool Sizeable;
  int32_t Margin;
  // Full screen only: the scroll box and the picture in it.
  TScrollBox* Box = nullptr;
  TPaintBox* Image = nullptr;

 protected:
  void Paint(TCanvas& c) override;
  void Resized() override;

 private:
  TRect maxRect_;
  bool maxDone_ = false;
};

// The document window.
class TDocPreviewForm : public TFormEx {
 public:
  explicit TDocPreviewForm(TDoc& doc);
  ~TDocPreviewForm() override;
  const char* ClassName() const override { return "TDocPreviewForm"; }
  TDoc& Doc;
  TScrollBar95* VertBar;
  TScrollBar95* HorzBar;

 protected:
  void Paint(TCanvas& c) override;
  void Resized() override;

 private:
  std::unique_ptr<TBitmap> offscreen_;
};
