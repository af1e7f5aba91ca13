// The frame our window layer draws round an MDI child (a window inside its frame form's client
// area): a border to size it by, a caption band with the window's icon, its title and the
// minimise, maximise (or restore) and close buttons, moving by the caption, and the three states
// normal, minimised and maximised with the placement that remembers the normal rectangle.
//
// The frame form answers CM_MDIAREA with the part of its client area that its children live in
// (its whole client area when it does not answer); normal rectangles of placements are relative
// to that area's top left.
#pragma once

#include <cstdint>

#include "platform/ui/Forms.h"

// Messages of the decoration.
enum : uint32_t {
  // Before a change of place or size: lParam points to a TWindowPos the handler may change.
  WM_WINDOWPOSCHANGING = 0x0046,
  // After it, with the place and size reached.
  WM_WINDOWPOSCHANGED = 0x0047,
  // Paints the frame and caption: lParam points to the TCanvas, in the window's coordinates. A
  // handler that does not call the default handling leaves them unpainted.
  WM_NCPAINT = 0x0085,
  // Sent to a frame form: lParam points to a TRect that gets the area of its MDI children.
  CM_MDIAREA = CM_BASE + 80,
};

// WM_SYSCOMMAND commands of the caption buttons (SC_CLOSE is the window layer's).
enum : uint32_t { SC_MINIMIZE = 0xF020, SC_MAXIMIZE = 0xF030, SC_RESTORE = 0xF120 };

// Flags of a TWindowPos.
enum : uint32_t { SWP_NOSIZE = 0x1, SWP_NOMOVE = 0x2, SWP_SHOWWINDOW = 0x40 };

struct TWindowPos {
  uint32_t Window = 0;
  int32_t X = 0, Y = 0, CX = 0, CY = 0;
  uint32_t Flags = 0;
};

// Window styles, as far as the sizes of the decoration depend on them.
enum : uint32_t {
  WS_MAXIMIZEBOX = 0x00010000,
  WS_MINIMIZEBOX = 0x00020000,
  WS_THICKFRAME = 0x00040000,
  WS_SYSMENU = 0x00080000,
  WS_BORDER = 0x00800000,
  WS_CAPTION = 0x00C00000,
};
// The style of an MDI child: caption, sizing frame and the three buttons.
constexpr uint32_t kMdiChildStyle = WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

// Metric indices.
enum : int32_t {
  SM_CYCAPTION = 4,
  SM_CXSIZE = 30,  // a caption button
  SM_CYSIZE = 31,
  SM_CXFRAME = 32,  // the sizing frame
  SM_CYFRAME = 33,
  SM_CXMINIMIZED = 57,  // a minimised MDI child
  SM_CYMINIMIZED = 58,
};
// The interface metrics by index (0 for an index without a value).
int32_t GetSystemMetrics(int32_t index);

// Grows a client rectangle to the window rectangle that holds it with the decoration of the style
// (a menu adds the menu bar's line).
void AdjustWindowRect(TRect& r, uint32_t style, bool menu);

// Where a point of an MDI child lies (the numbers WM_NCHITTEST answers with).
constexpr int32_t HTNOWHERE = 0;
constexpr int32_t HTCLIENT = 1;
constexpr int32_t HTCAPTION = 2;
constexpr int32_t HTSYSMENU = 3;
constexpr int32_t HTMINBUTTON = 8;
constexpr int32_t HTMAXBUTTON = 9;
constexpr int32_t HTLEFT = 10;
constexpr int32_t HTRIGHT = 11;
constexpr int32_t HTTOP = 12;
constexpr int32_t HTTOPLEFT = 13;
constexpr int32_t HTTOPRIGHT = 14;
constexpr int32_t HTBOTTOM = 15;
constexpr int32_t HTBOTTOMLEFT = 16;
constexpr int32_t HTBOTTOMRIGHT = 17;
constexpr int32_t HTBORDER = 18;
constexpr int32_t HTCLOSE = 20;

// The states of an MDI child (the numbers the document window keeps).
constexpr uint8_t mdiNormal = 0, mdiMinimized = 1, mdiMaximized = 2;

struct TWindowPlacement {
  uint8_t State = mdiNormal;
  // The rectangle of the normal state, relative to the frame's MDI area.
  TRect NormalRect{};
};

// The part of the child inside the decoration, in the child's coordinates (empty when minimised).
TRect MdiChildClientRect(const TForm& child);
// The zone under a point in the child's coordinates.
int32_t MdiChildHitTest(const TForm& child, TPoint p);
// The rectangle of a caption button (HTMINBUTTON, HTMAXBUTTON, HTCLOSE) or the icon (HTSYSMENU).
TRect CaptionPartRect(const TForm& child, int32_t zone);

uint8_t MdiChildState(const TForm& child);
// The state a minimised child's restore goes back to (the one it was minimised from).
uint8_t RestoredState(const TForm& child);
// Minimises, maximises or restores the child (WM_WINDOWPOSCHANGING/CHANGED as it moves).
void SetMdiChildState(TForm& child, uint8_t state);
TWindowPlacement GetWindowPlacement(const TForm& child);
// Takes the state and the normal rectangle; a normal child moves to the rectangle.
void SetWindowPlacement(TForm& child, const TWindowPlacement& placement);

// Moves and sizes a window through WM_WINDOWPOSCHANGING and WM_WINDOWPOSCHANGED.
void SetWindowPos(TWindow& w, int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t flags);

// The picture drawn at the caption's left (not owned; nullptr: no icon).
void SetCaptionIcon(TForm& child, TBitmap* icon);
TBitmap* CaptionIcon(const TForm& child);

// The area of a frame form's MDI children, in its client coordinates.
TRect MdiArea(TForm& frame);
// The area changed: maximised children fill it again, minimised ones line up at its bottom and
// normal ones keep their place in it.
void MdiAreaChanged(TForm& frame);

// Activates a child of its frame as a click on it does: the keyboard goes into it (to its first
// window that takes the focus) when it is not there already.
void BringMdiChildForward(TForm& child);

// Gives an MDI child its decoration (the form does it for every MDI child it makes).
void InstallMdiDecoration(TForm& child);
// The default painting of WM_NCPAINT, for a handler of the child's own that paints the frame.
void PaintMdiDecoration(TForm& child, TCanvas& c);
// Marks the caption band for painting (its colours show whether the child is active).
void InvalidateCaption(TForm& child);
