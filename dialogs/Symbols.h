// The Symbols window: the characters of an installed font in a character map, chosen by mouse,
// keyboard or code and inserted into the active document, copied to the clipboard or saved as a
// clip; a row of favourite symbols, symbol hot keys and the special characters that have
// commands of their own. One floating instance serves the whole run; the same form, reduced to
// the map, is the character picker of other dialogs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "dialogs/CharMap.h"
#include "foundation/FormBase.h"

class TAdvComboBox;
class TButton;
class TComboBox;
class TComboBoxHint;
class TEdit;
class TLabel;
class TListBox;
class TPageControl;
class TRadioButton;
class TTabSheet;

// Codes are shown and typed in hexadecimal (bit 22 of [General] "FlagsDOff").
constexpr uint32_t kHexSymbolCodesBit = 1u << 22;
bool HexSymbolCodes();

// A special character of the second page: what the list shows, the command that inserts it and
// the message of its name.
struct TSpecialSymbol {
  char16_t Shown;
  int32_t Command;
  int32_t NameMessage;
};
extern const TSpecialSymbol kSpecialSymbols[22];

// The file name of a clip from a name a language pack may have given: every character that
// cannot stand in a file name or means something in a path becomes "_" (both slashes, NUL and
// the other control characters, a leading "."); empty when nothing usable is left ("." and "..").
WideString SymbolClipFileName(const WideString& name);

class TInsertSymbolForm : public TFloatingNonModalForm, public TCharMapHost {
 public:
  // Mode 0 the symbol window, 1 the picker, 2 the picker without the font box.
  explicit TInsertSymbolForm(uint8_t mode);
  ~TInsertSymbolForm() override;
  const char* ClassName() const override { return "TInsertSymbolForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TInsertSymbolForm"}; }

  uint8_t Mode = 0;
  // Cleared while controls are filled from code: their change events then do nothing.
  bool EventsEnabled = false;
  TCharMap* LastUsedMap = nullptr;
  std::unique_ptr<TSymbolLargePreviewForm> Preview;
  TComboBoxHint* FontHint = nullptr;

  // Takes the font when it is installed (else the default symbol font), loads its characters,
  // selects the code, shows the first page and updates the hot-key row.
  void SelectFontAndChar(const WideString& fontName, uint32_t code);
  // Fills the font box with the installed fonts again (fonts added or removed, the Options
  // dialog closed) and brings the controls in line.
  void ReloadFontList();
  // The controls follow the maps: the font box, the subset row, the favourite buttons and the
  // hot-key row.
  void Synchronize();
  // The picker: OK and Cancel in place of Insert and Close, only the map, and in mode 2 with a
  // code list no font row either.
  void ReduceToPicker(const std::vector<uint32_t>* codes);
  // The code in the code edit, or -1 when it is no number of the current base.
  int64_t TypedCode() const;
  // The map a code is taken from: the favourites when they were used last and hold it selected.
  TCharMap* MapOfCode(int64_t code) const;
  // Selects a typed code that the maps do not show selected (asking for another font when the
  // current one lacks it); false when it could not be selected.
  bool SelectTypedCode(int64_t code);
  // The code and font the buttons act on: false when the map is empty or a typed code had to be
  // selected first (or could not be).
  bool ChosenSymbol(int64_t& code, WideString& font);
  // The buttons.
  void InsertClick();
  void ExportClick(bool toClipLibrary);
  void AddFavourite();
  void DeleteFavourite();
  void ChangeHotKey();
  void BaseClick(bool hex);
  // The favourites as the settings keep them ("font\tcode" lines).
  std::vector<WideString> FavouriteLines() const;
  void LoadFavourites(const std::vector<WideString>& lines);
  // The code typed when a map shows it, with the font it is shown in (the selected favourite's,
  // else the map's); false when no map shows it.
  bool ShownCode(int64_t& code, WideString& font) const;
  // The hot-key row's text for the code shown ("(None)" without a key).
  WideString HotKeyText() const;
  bool OnCharacterMapPage() const;

  // TCharMapHost
  void CharMapCodeChanged(TCharMap& map) override;
  void CharMapStateChanged() override;
  bool IsCurrentCharMap(const TCharMap& map) const override;
  void CharMapUsed(TCharMap& map) override;
  void CharMapLoaded(TCharMap& map) override;
  void CharMapFocused(TCharMap& map) override;
  TSymbolLargePreviewForm* LargePreview() override { return Preview.get(); }
  WideString CodeText(uint32_t code) const override;
  void SetBounds(int left, int top, int width, int height) override;

  TPageControl* PageCtrl = nullptr;
  TTabSheet *CharMapSheet = nullptr, *SpecialSheet = nullptr;
  TLabel *FontLbl = nullptr, *SubsetLbl = nullptr, *FavLbl = nullptr, *CodeLbl = nullptr, *HotKeyLbl = nullptr;
  TAdvComboBox* FontCmbBx = nullptr;
  TComboBox* SubsetCmbBx = nullptr;
  TCharMap *CharMap = nullptr, *FavCharMap = nullptr;
  TButton *AddToFavBtn = nullptr, *DelFavBtn = nullptr, *HotKeyBtn = nullptr;
  TEdit *CodeEdt = nullptr, *HotKeyEdt = nullptr;
  TRadioButton *DecBtn = nullptr, *HexBtn = nullptr;
  TListBox* SpecSymbLstBx = nullptr;
  TButton *ClipBtn = nullptr, *CopyBtn = nullptr, *InsertBtn = nullptr, *CloseBtn = nullptr;

 protected:
  void Loaded() override;
  void VisibleChanged() override;

 private:
  void FontChange();
  void SubsetChange();
  void CodeChange();
  void RunSpecialSymbol(int32_t row);
  void DrawSpecialSymbol(TListBox& list, TCanvas& c, int index, const TRect& rect, uint8_t state);
};

// The symbol window (nil until first shown).
TInsertSymbolForm* SymbolWindow();
// Creates the symbol window on first use at the settings' font and character, and shows it or
// brings it to the front.
void ShowSymbolWindow();
// The double click on a symbol in a document: the window at the symbol's font and code.
void ShowSymbolInWindow(const WideString& font, int32_t code);
// Hides the symbol window (the floating windows give way to a full-screen view or a dialog).
void HideSymbolWindow();
// The window's font, character and favourites into the settings before they are written.
void StoreSymbolWindowSettings();
// Refills the window's font box after the installed fonts changed.
void ReloadSymbolFontList();
// Frees the window (shut-down).
void FreeSymbolWindow();

// The character picker: a code and its font chosen from fontName's characters (or from codes in
// mode 2); 0 on Cancel, when fontName stays as it was.
int32_t ExecuteInsertSymbolForm(WideString& fontName, int32_t initialChar, const std::vector<uint32_t>* codes,
                                uint8_t mode);
// Tests answer the picker without a window: the hook is the user. Nil restores the dialog.
using TInsertSymbolFormHook = std::function<int32_t(WideString& fontName, int32_t initialChar,
                                                    const std::vector<uint32_t>* codes, uint8_t mode)>;
void SetInsertSymbolFormHook(TInsertSymbolFormHook hook);
