// The clip library panel: the library's folder tree, the clips of the chosen folder as a list of
// icons and names or as a grid of thumbnails, and a preview of the chosen clip. The clip chosen
// here is the program's current clip (RecentClip), which the clip commands act on; a double
// click inserts it, a drag carries it into a document window, Delete deletes it.
// The Control Board hosts it as one of its panels, gives it its colours and margin and refreshes
// it with the interface; any other window may hold it too.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "controls/ListBoxEx.h"
#include "docwindow/ClipLib.h"
#include "docwindow/DocDragDrop.h"
#include "platform/ui/Controls.h"

class TCommandBarButton;
class TTreeView;
class TClipLibPanel;

// The list of clips: Delete deletes the current clip, a press and a move beyond the drag
// distance drag it out, the right button selects the item under the mouse.
class TClipListBox : public TNonFlickListBox {
 public:
  TClipListBox(TComponent* owner, TClipLibPanel& panel);
  const char* ClassName() const override { return "TClipListBox"; }
  void WndProc(TMessage& m) override;

 private:
  void MouseMoved(TMessage& m);
  TClipLibPanel& panel_;
};

// The preview: a picture of the current clip, scrolled by the wheel when larger than the area.
class TClipPreviewArea : public TControl {
 public:
  explicit TClipPreviewArea(TComponent* owner);
  const char* ClassName() const override { return "TClipPreviewArea"; }
  std::unique_ptr<TBitmap> Picture;
  int32_t ScrollX = 0, ScrollY = 0;
  void SetPicture(std::unique_ptr<TBitmap> picture);
  void Paint(TCanvas& c) override;
};

class TClipLibPanel : public TControl {
 public:
  explicit TClipLibPanel(TComponent* owner);
  ~TClipLibPanel() override;
  const char* ClassName() const override { return "TClipLibPanel"; }

  // Catches up with the library (a rescan after the changed mark, a new tree after the reload
  // mark) and makes the selected clip current.
  void Refresh();
  // The folder of the selected tree node (nil before the first refresh).
  TClipLibFolder* SelectedFolder();
  // Selects a library folder's node, opens its parents and scrolls it into view, with its clips in
  // the list; false (nothing changed) when the library has no such folder.
  bool ShowFolder(const WideString& path);
  // Reads the library again and selects a clip in its folder (a clip just saved); false when the
  // library has no such folder.
  bool ShowClip(const WideString& path);
  // Renders the current clip into the preview area while the preview is on and has room.
  void UpdatePreview();
  // "(None)" in the preview area.
  void ClearPreview();
  // The host's text and background colours onto the labels, boxes, tree and list.
  void ApplyColors();
  void ArrangeControls(int32_t width, int32_t height);
  // A new size lays the children out again once the panel has been laid out.
  void Resized() override;

  // The host's colours (ApplyColors reads them) and its item margin (before an icon and
  // between icon and name).
  uint32_t BoardBackground = Theme::kWindow;
  uint32_t BoardText = Theme::kText;
  int32_t BoardMargin = 4;

  TNonDlgLabel* FoldersLabel;
  TTreeView* Tree;
  TNonDlgLabel* ClipsLabel;
  TColorCheckBox* ThumbnailsBox;
  TClipListBox* List;
  TPanel* BottomPanel;
  TColorCheckBox* PreviewBox;
  TCommandBarButton* PreviewButton;
  TClipPreviewArea* PreviewArea;

  bool ThumbnailsActive = false;
  bool PreviewShown = false;
  TClipIconCache IconCache;
  WideString PreviewPath;  // the clip the preview shows
  TPoint MouseDownPoint{};
  bool LaidOut = false;
  WideString CurrentFolder;
  bool Ready = false;
  // How often the tree was built (tests).
  int32_t TreeBuilds = 0;

 private:
  friend class TClipListBox;
  void RebuildTree();
  void RefillList();
  void SelectionChanged();
  void Synchronise();
  TClipLibFolder* FolderOfNode(int32_t id) const;
  bool FolderHasClips() const;
  void DrawItem(TCanvas& c, int index, const TRect& rect, uint8_t state);
  void ThumbnailsClicked();
  void PreviewBoxClicked();
  void PreviewClicked();
  void RenderDocument(const WideString& path, const TClipLibFolder* folder);
  std::vector<TClipLibFolder*> nodes_;  // by node id
  int32_t previewLayout_[4] = {};        // the preview area's last bounds
  std::vector<intptr_t> arranged_;       // what the last layout was made for
  WideString hint_;
};

// The one panel (nil while none exists).
TClipLibPanel* ClipLibPanel();
// The refresh the host and the idle pass run: nothing without a panel.
void RefreshClipLibPanel();
// Whether the panel is on the screen with a clip selected (the clip commands need one).
bool ClipLibPanelHasSelection();
// The idle step: while the preview is stale and the panel shows a tree, renders it once.
void ClipLibPreviewIdle();

// The drag of the current clip: the data object carries only the library's format (the clip
// itself is RecentClip), the drop source drops on release and gives up on Esc.
class TClipLib_OLEDragDrop_IEnumFormatEtc : public TFormatEtcEnumerator<TClipLib_OLEDragDrop_IEnumFormatEtc> {
 public:
  using TFormatEtcEnumerator::TFormatEtcEnumerator;
  static const std::vector<TFormatEtc>& Formats();
};

class TClipLib_OLEDragDrop_IDataObject : public TDataObject {
 public:
  std::vector<TDragFormat> Formats() override;
  bool GetData(const TDragFormat& format, std::string& data) override;
  // The storage kind is not compared: the format's presence is the whole message.
  int32_t QueryGetData(const TFormatEtc& format) const;
  int32_t EnumFormatEtc(uint32_t direction, std::unique_ptr<TClipLib_OLEDragDrop_IEnumFormatEtc>& out) const;
};

class TClipLib_OLEDragDrop_IDropSource : public TDropSource {
 public:
  TDragAnswer QueryContinueDrag(bool escapePressed, uint32_t keyState) override;
  bool GiveFeedback(uint32_t) override { return true; }
};
