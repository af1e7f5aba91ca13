/*
 * Creates the menus that toolbar buttons drop down and fills them at the moment they open. A
 * command bar asks for a command's menu through a link set in CreateSharedPopupMenus; MenuOf picks
 * the pop-up menu, and its OnPopup event leads to FillDropDown. That either runs the colour
 * palette, calls the builder of a special menu, or loads a named resource into the shared menu and
 * adds items that follow the user's data. FillingCommand carries the command through these steps.
 */
#include "shell/DropDowns.h"
#include "shell/Favorites.h"

#include <memory>

#include "commands/Command.h"
#include "commands/HistoryMenus.h"
#include "commands/HotKeys.h"
#include "commands/Menus.h"
#include "controls/ColorPal.h"
#include "controls/CommandBar.h"
#include "document/CommandLinks.h"
#include "document/DocFormBase.h"
#include "document/Document.h"
#include "foundation/BandServices.h"
#include "foundation/ConfigMan.h"
#include "foundation/MenuResources.h"
#include "foundation/Settings.h"
#include "foundation/Messages.h"
#include "foundation/Sounds.h"
#include "platform/ui/Application.h"
#include "platform/rtl/DateTime.h"
#include "platform/ui/Forms.h"
#include "shell/CommandBarBand.h"

namespace {

// Null before creation and after release; the links that use it test for that.
std::unique_ptr<TDropDownMenus> gMenus;

struct TNamedMenu {
  int32_t Command;
  const char* Name;
};

// The buttons whose menu is a named menu resource as it stands.
constexpr TNamedMenu kNamedMenus[] = {
    {100, "NEW"},           {120, "OPEN"},          {200, "SAVEDOCAS"},      {300, "EMAIL"},
    {640, "SETTINGS"},      {850, "AUTOCORRECT"},   {1260, "FAVORITES"},     {3360, "PASTEOPTIONS"},
    {3485, "CBANKCOLLECTS"}, {3580, "SYMBOL"},      {3600, "INSPIC"},        {3740, "SELECT"},
    {4040, "CASE"},         {8127, "SPLITSETTINGS"}, {9235, "SPACEBA"},      {15001, "PICLAYOUT"},
    {15049, "PICQUAL"},     {15640, "SECTBREAK"},   {15670, "INSSECTBREAK"}, {15810, "FMTPALEDIT"},
    {15940, "INSTABLEITEM"}, {15950, "TABLESELECT"}, {16170, "CELLALIGN"},   {100000, "HELP"},
    {101120, "WEB"},
};

// These four commands get the shared menu from MenuOf like many others; FillDropDown then opens
// the palette in its place.
bool IsPaletteCommand(int32_t id) { return id == 704 || id == 705 || id == 12150 || id == 16180; }
}  // namespace

TDropDownMenus* DropDownMenus() { return gMenus.get(); }

void CreateSharedPopupMenus(TForm* owner) {
  gMenus = std::make_unique<TDropDownMenus>(owner);
  InstallMenuItemDrawers();
  TCommandBarLinks& l = CommandBarLinks();
  l.DropDownMenu = [](int32_t id) { return gMenus ? gMenus->MenuOf(id) : nullptr; };
  l.PaletteShown = [] { return gMenus && gMenus->PaletteShown(); };
  // The user's hot keys for colours (kind 2 font colour, 3 highlight) follow their captions.
  ColorHotKeyCaption() = [](int32_t command, uint32_t color, const WideString& caption) {
    TComplexParam param;
    param.Number = static_cast<int32_t>(color);
    THotKeyCode key = 0;
    // A result below zero means that no hot key is set for this colour, and the caption stays as
    // it is.
    if (HotKeyManager().FindComplexCmdHotKeyByValue(command == 705 ? 2 : 3, param, key) >= 0)
      return CaptionWithHotKey(caption, key);
    return caption;
  };
  // The colour bars of 704 and 705 show the stored format's colours while the Format Brush edits it.
  l.FormatEditingColor = StoredFormatColor;
}

// The links are cleared before the object goes, so that the command bars and the menu binding no
// longer call into it.
void FreeSharedPopupMenus() {
  MenuItemDrawers().Attach = nullptr;
  CommandBarLinks().DropDownMenu = nullptr;
  CommandBarLinks().PaletteShown = nullptr;
  CommandBarLinks().FormatEditingColor = nullptr;
  ColorHotKeyCaption() = nullptr;
  gMenus.reset();
}

TDropDownMenus::TDropDownMenus(TForm* owner) : owner_(owner) {
  auto make = [this, owner] {
    auto* m = new TPopupMenu(owner);
    // The handler captures this, so the object has to live as long as any of its menus can open.
    // The menus themselves belong to the owner form.
    m->OnPopup = [this](TObject* sender) { FillDropDown(static_cast<TPopupMenu*>(sender)); };
    return m;
  };
  SharedMenu = make();
  FormatBrushMenu = make();
  ColumnsMenu = make();
  InsertTableMenu = make();
  UnderlineMenu = make();
  LanguageMenu = make();
}

TPopupMenu* TDropDownMenus::MenuOf(int32_t command) const {
  switch (command) {
    case 702: return FormatBrushMenu;
    case 15600: return ColumnsMenu;
    case 15900: return InsertTableMenu;
    case 12160: return UnderlineMenu;
    case 12440: return LanguageMenu;
    default: return SharedMenu;
  }
}

// The order matters: the items must exist before they can be bound to commands, and their state is
// updated once they are bound.
void TDropDownMenus::LoadSharedMenu(const std::string& name) {
  LoadCustomMenu(SharedMenu, name);
  BindMenuCommands(SharedMenu);
  UpdateMenuCommands(SharedMenu->Items());
}

void TDropDownMenus::FillDropDown(TPopupMenu* menu) {
  TCommandBarButton* button = OpenMenuButton();
  // Without an open button FillingCommand keeps its value, so code that fills a menu directly sets
  // it first.
  if (button) {
    PlayEventSound(400);
    FillingCommand = button->Command();
  }
  const int32_t id = FillingCommand;
  // The shared menu is emptied on every opening, also when another menu opens, so no items of an
  // earlier command stay behind.
  SharedMenu->Items()->Clear();
  if (IsPaletteCommand(id)) {
    menu->Items()->Clear();
    TRect r{0, 0, 0, 0};
    if (button) {
      // Converting the screen's origin to button coordinates gives the button's position negated.
      // A button at (300, 50) yields (-300, -50), and the signs are turned back to get its screen
      // rectangle.
      const TPoint o = button->ScreenToClient({0, 0});
      r = {-o.x, -o.y, -o.x + button->Width(), -o.y + button->Height()};
    }
    // The lines after this call run only when the palette has closed.
    ShowPalette(id, r);
    // The extension the button may stand on closes with the palette; the button's own toolbar
    // decides again at once whether the pointer keeps its extension open.
    HideBandExtensions();
    if (button) button->Invalidate();
    // If the user has switched to another program meanwhile, the focus is not pulled back to the
    // document.
    if (ApplicationActive()) {
      TCommandBar* bar = button ? button->Bar() : nullptr;
      // A button on an extension leads to the toolbar that owns it, as that bar does the tracking.
      if (bar && bar->IsExtension) bar = bar->OwnerBar;
      if (bar && bar->HasExtension) {
        TrackExtension(*bar, GetTickCount());
        bar->WatchExtension();
      }
      if (TDoc* d = ActiveDocument(); d && d->Form) d->Form->SetFocus();
    }
    return;
  }
  // These commands have menus of their own with complete builders, so they return before the
  // resource lookup and the placeholder at the end.
  switch (id) {
    case 12160: FillUnderlineMenu(); return;
    case 15600: FillColumnsMenu(); return;
    case 15900: FillTableGallery(); return;
    case 12440: FillLanguageMenu(); return;
    case 702: FillFormatBrushMenu(); return;
    default: break;
  }
  // Insert file shows its resource items only below recent files.
  const bool hasRecentFiles = RecentLists[4] && RecentLists[4]->Count() > 0;
  for (const TNamedMenu& m : kNamedMenus)
    if (m.Command == id) {
      LoadSharedMenu(m.Name);
      break;
    }
  // 3620 is not in kNamedMenus, so without recent files no resource is loaded for it here.
  if (id == 3620 && hasRecentFiles) LoadSharedMenu("INSFILE");
  // This second pass adds to what was loaded above: 3360, 3600, 120 and 1260 already have their
  // resource items, while the date, time and list commands start from an empty menu.
  switch (id) {
    case 3360: FillPasteHistory(); break;
    case 3540: FillDateTimeFormats(false); break;
    case 3560: FillDateTimeFormats(true); break;
    case 3600: FillRecentFiles(true); break;
    case 3620: FillRecentFiles(false); break;
    case 9320:
    case 9321:
    // The offset is the gallery kind: 9320 gives 0 for bullets, 9321 gives 1 for numbering and
    // 9322 gives 2 for outline lists.
    case 9322: FillListGallery(id - 9320); break;
    case 120:
    case 1260:
      // The recent documents and the favourites follow the user's data.
      RebuildDynamicMenuRuns(SharedMenu->Items());
      break;
    default: break;
  }
  // A shared menu that is still empty gets one disabled line of text, with a message of its own
  // for 3620, so that the button still opens something.
  if (menu == SharedMenu && SharedMenu->Items()->Count() == 0) {
    TMenuItem* empty = SharedMenu->Items()->Add(MsgW(id == 3620 ? 443 : 442));
    empty->Enabled = false;
  }
}

