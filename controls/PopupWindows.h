// Small windows over the main window that take no part in its layout: the "Full preview" button
// beside an item of a registered list control, the full-list preview it opens, the floating
// "Select object" toolbar and the framed context panel of the status bar.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/FormBase.h"
#include "platform/ui/Forms.h"

class TCommandBar;
class TCommandBarButton;

// Set while a pop-up is being shown so that the main window keeps its title bar active. The
// desktop draws our title bars and pop-ups take no focus here, so nothing reads it yet.
bool& KeepCaptionsActive();

// What a provider's hit test hands the preview: an item value of the provider's, the preview's
// content rectangle, the distance from the preview's top to the anchor, and one more value of the
// provider's.
struct TPreviewRecord {
  int32_t Item = 0;
  TRect Content;
  int32_t Offset = 0;
  int32_t Extra = 0;
};

// A list control whose items can be previewed; filled and owned by the provider.
struct THoverPreviewProvider {
  TControl* Control = nullptr;
  // Given the mouse on the screen: whether an item under it has a preview; fills the button's
  // place, the preview's anchor (both on the screen) and the record.
  std::function<bool(TPoint mouse, TPoint& buttonPos, TPoint& anchor, TPreviewRecord& record)> HitTest;
  // Draws the preview of the record onto the window's canvas.
  std::function<void(TWindow& window, TCanvas& canvas, const TPreviewRecord& record)> PaintPreview;
};

// The list of providers, in the order of registration. The main window creates it and frees it;
// registering and unregistering do nothing while it does not exist.
void CreateHoverPreviewList();
void FreeHoverPreviewList();
bool HoverPreviewListExists();
void RegisterHoverPreview(THoverPreviewProvider* provider);
void UnregisterHoverPreview(THoverPreviewProvider* provider);
const std::vector<THoverPreviewProvider*>& HoverPreviewProviders();

// The idle step: shows the button beside a previewable item under the mouse, hides it otherwise.
void HoverPreviewStep();

class TFullListPreviewButtonForm : public TForm {
 public:
  explicit TFullListPreviewButtonForm(TComponent* owner);
  const char* ClassName() const override { return "TFullListPreviewButtonForm"; }
  THoverPreviewProvider* Provider = nullptr;
  TPoint Anchor;
  TPreviewRecord Record;
  TCommandBarButton* Button = nullptr;
  // How often the step placed the window (tests: a still item does not move it again).
  int32_t Placements = 0;
  void ShowFullListPreview();
  void Paint(TCanvas& c) override;
};

class TFullListPreviewForm : public TForm {
 public:
  TFullListPreviewForm();
  const char* ClassName() const override { return "TFullListPreviewForm"; }
  void Paint(TCanvas& c) override;
  // Closes and releases the window once the messages in hand are handled.
  void Release();
};

// The hover-preview button and the open preview (null when none).
TFullListPreviewButtonForm* HoverPreviewButton();
TFullListPreviewForm* FullListPreview();
// The preview's place for its size in a work area: at the anchor less one pixel, kept inside the
// work area, the right and bottom edges winning when it cannot fit.
TPoint PlaceFullListPreview(TPoint anchor, int32_t offset, int32_t width, int32_t height, const TRect& workArea);

// The "Select object" toolbar: a tool window beside the main window with the buttons that choose
// what the browse buttons jump to. It takes the focus when shown and hides when it loses it or a
// key goes down; while a document is active it stays at its pinned place.
class TFloatingToolbar : public TFormEx {
 public:
  // Kind 0 is the only kind.
  TFloatingToolbar(TComponent* owner, uint8_t kind);
  const char* ClassName() const override { return "TFloatingToolbar"; }
  uint8_t Kind = 0;
  TCommandBar* Bar = nullptr;
  TPoint Pinned;
  bool HasPinned = false;
  // The toolbar was hidden by losing the focus (the document window shows its select-object
  // button released and repaints).
  std::function<void()> OnFocusLost;
  void SetBounds(int left, int top, int width, int height) override;

 private:
  void HideAfterFocusLoss();
};
// The kind table: caption message, help id and the command list (0 ends it, -1 breaks the row).
struct TFloatingToolbarKind {
  int32_t CaptionMessage;
  int32_t HelpId;
  std::vector<int16_t> Commands;
};
const TFloatingToolbarKind& FloatingToolbarKind(uint8_t kind);

// The framed container of the status bar's search-count line.
class TContextPanel : public TControl {
 public:
  explicit TContextPanel(TComponent* owner);
  const char* ClassName() const override { return "TContextPanel"; }
  void Paint(TCanvas& c) override;
};
