// The galleries of formats: the format-brush menu of the Format Palette's entries and the list
// gallery of bullets, numbering and outline lists.
#include <algorithm>
#include <memory>
#include <utility>

#include "commands/Command.h"
#include "commands/Menus.h"
#include "commands/StandIns.h"
#include "dialogs/ListGallery.h"
#include "dialogs/ListPreview.h"
#include "document/CharFormat.h"
#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/Lists.h"
#include "document/ParFormat.h"
#include "foundation/Languages.h"
#include "foundation/Messages.h"
#include "foundation/Units.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Controls.h"
#include "platform/ui/PaintCanvas.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/Theme.h"
#include "shell/DropDowns.h"

namespace {

// The Format Palette's entries stand 28 pixels high in the menu.
constexpr int kPaletteEntryHeight = 28;
// The list gallery's items of each kind (bullets, numbering, outline), before scaling.
constexpr int kListItemSize[3][2] = {{70, 50}, {90, 120}, {120, 200}};
constexpr TColor kPlainFrame = 0xC0C0C0;
// The command-layer flag of a list-gallery item running its command: the list is applied, never
// taken away.
constexpr uint32_t kCmdListGalleryItem = 0x100;

}  // namespace

void TDropDownMenus::FillFormatBrushMenu() {
  TMenuItem* root = FormatBrushMenu->Items();
  root->Clear();
  BindMenuCommands(FormatBrushMenu);
  TCommandNeighbours& palette = CommandNeighbours();
  // Entry 0 is the palette's own plain format: never offered here.
  for (int32_t entry = palette.FormatPaletteEntries - 1; entry >= 1; --entry) {
    auto item = std::make_unique<TMenuItem>();
    item->Caption = palette.FormatPaletteEntryName ? EscapeMenuCaption(palette.FormatPaletteEntryName(entry)) : WideString();
    item->SetCommand(-entry);
    item->OnMeasureItem = [](TMenuItem* it, TCanvas& c, int& width, int& height) {
      if (it->Command() < 0) {
        const TCommandNeighbours& p = CommandNeighbours();
        const int natural = p.FormatPaletteEntryWidth ? p.FormatPaletteEntryWidth(-it->Command()) : 0;
        width = std::clamp(natural, ScaleByGuiFont(50), ScaleByGuiFont(300));
        height = ScaleByGuiFont(kPaletteEntryHeight);
      } else {
        width = static_cast<int>(c.TextWidth(StripAccelerator(it->Caption))) + 25;
        height += 4;
      }
    };
    item->OnDrawItem = [](TMenuItem* it, TCanvas& c, const TRect& r, bool selected) {
      c.FillRectColor(r, selected ? Theme::kButtonHot : Theme::kFieldBack);
      const TCommandNeighbours& p = CommandNeighbours();
      if (p.DrawFormatPaletteEntry) p.DrawFormatPaletteEntry(-it->Command(), c, r, selected);
    };
    item->OnClick = [entry](TObject*) {
      const TCommandNeighbours& p = CommandNeighbours();
      if (!p.ApplyFormatPaletteEntry) return;
      TDoc* d = ActiveDocument();
      p.ApplyFormatPaletteEntry(entry, MouseToolMode() != 2 && d && d->HasSelection());
    };
    root->Insert(0, std::move(item));
  }
  ArrangeMenuColumns(root, OpeningControlRect(), ScaleByGuiFont(kPaletteEntryHeight));
  UpdateMenuCommands(root);
}

void TDropDownMenus::FillListGallery(int kind) {
  LoadListGallery(0);
  std::vector<TAutoList*> lists;
  for (TAutoList* g : ListGalleryLists())
    if (g && g->GetListKind() == kind) lists.push_back(g);
  // The list of the selection, to frame its picture.
  TAutoList* current = nullptr;
  bool hasList = false;
  if (ActiveDocument()) {
    TCharFormat cf;
    TParFormat pf;
    CommandFormats(9320 + kind, cf, pf);
    current = ListOfFormat(pf);
    hasList = current != nullptr;
  }
  const int width = ScaleByGuiFont(kListItemSize[kind][0]), height = ScaleByGuiFont(kListItemSize[kind][1]);
  TMenuItem* root = SharedMenu->Items();
  for (int32_t tag = -1; tag < static_cast<int32_t>(lists.size()); ++tag) {
    TAutoList* list = tag < 0 ? nullptr : lists[static_cast<size_t>(tag)];
    TMenuItem* item = root->Add(tag < 0 ? MsgW(195) : WideString(u" "), 0);
    item->Tag = tag;
    const bool isCurrent = list ? hasList && current->SameAs(*list, 0) : !hasList;
    item->OnMeasureItem = [width, height](TMenuItem*, TCanvas&, int& w, int& h) {
      w = width;
      h = height;
    };
    item->OnDrawItem = [list, kind, isCurrent](TMenuItem* it, TCanvas& c, const TRect& r, bool selected) {
      c.FillRectColor(r, selected ? Theme::kButtonHot : Theme::kFieldBack);
      const TRect frame{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
      // The cell without a list reads "(None)".
      DrawListPreview(list ? list : kMixedListMarker, -1, ActiveDocument(), selected ? Theme::kButtonHot : Theme::kFieldBack,
                      nullptr, nullptr, 0, kAutomaticLineCount,
                      {frame.left + 1, frame.top + 1, frame.right - 1, frame.bottom - 1}, c);
      FrameRectColor(c, frame, isCurrent ? Theme::kSelection : kPlainFrame);
      if (isCurrent) FrameRectColor(c, {frame.left + 1, frame.top + 1, frame.right - 1, frame.bottom - 1}, Theme::kSelection);
      // The entry the button applies: a small corner mark.
      if (ListGalleryDefault(kind) == static_cast<int32_t>(it->Tag)) {
        const int s = ScaleByGuiFont(7);
        for (int i = 0; i < s; ++i) c.FillRectColor({frame.right - s + i, frame.top + i, frame.right, frame.top + i + 1}, Theme::kAccent);
      }
    };
    item->OnClick = [kind](TObject* sender) {
      // The command applies the gallery's choice for its kind: this item's for one run.
      int32_t tag = static_cast<int32_t>(static_cast<TMenuItem*>(sender)->Tag);
      int32_t& choice = ListGalleryDefault(kind);
      CommandStateFlags() |= kCmdListGalleryItem;
      std::swap(choice, tag);
      ExecuteCommand(9320 + kind);
      std::swap(choice, tag);
      CommandStateFlags() &= ~kCmdListGalleryItem;
    };
  }
  ArrangeMenuColumns(root, OpeningControlRect(), height);
}
