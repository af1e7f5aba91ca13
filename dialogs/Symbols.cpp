/*
 * Lets the user pick a character from a font map, a favourites map or a list of special symbols,
 * and inserts, copies or saves it. One form class serves as the lasting floating window (mode 0)
 * and as a modal picker cut down by ReduceToPicker. The code edit, the two maps and LastUsedMap
 * together define the current symbol: TypedCode reads the edit, MapOfCode decides which map it
 * belongs to, and ChosenSymbol confirms it. Code that changes controls itself clears EventsEnabled
 * first, so the change handlers do not answer their own updates. Favourites and hot keys live as
 * tab-separated lines in stores outside the form.
 */
#include "dialogs/Symbols.h"

#include <algorithm>
#include <cstdio>

#include "controls/AdvCombo.h"
#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/Fonts.h"
#include "document/Operations.h"
#include "files/ClipLibrary.h"
#include "files/SaveCommands.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/FormLoading.h"
#include "foundation/Languages.h"
#include "foundation/Messages.h"
#include "foundation/Paths.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/PaintCanvas.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/Theme.h"

// The row order is shared with SpecSymbLstBx, whose item index is used directly as an index here.
// The character shown does not identify a row: U+201C stands in two rows with commands 3016 and
// 3021, and the hyphens and spaces are drawn with plain look-alikes.
const TSpecialSymbol kSpecialSymbols[22] = {
    {u'\u2014', 3011, SSymLongDash},         {u'\u2013', 3012, SSymShortDash},
    {u'-', 3008, SSymNonbreakingHyphen},     {u'-', 3009, SSymOptionalHyphen},
    {u' ', 3007, SSymNonbreakingSpace},      {u' ', 3025, SSymEmSpace},
    {u' ', 3026, SSymEnSpace},               {u' ', 3027, SSymQuarterEmSpace},
    {u'\u00A9', 3004, SSymCopyright},        {u'\u00AE', 3005, SSymRegistered},
    {u'\u2122', 3006, SSymTrademark},        {u'\u00A7', 3023, SSymSection},
    {u'\u00B6', 3024, SSymParagraph},        {u'\u2026', 3010, SSymDots},
    {u'\u2018', 3014, SSymLeftQuote},        {u'\u2019', 3015, SSymRightQuote},
    {u'\u201C', 3016, SSymLeftDoubleQuote},  {u'\u201D', 3017, SSymRightDoubleQuote},
    {u'\u00AB', 3018, SSymLeftFrenchQuote},  {u'\u00BB', 3019, SSymRightFrenchQuote},
    {u'\u201E', 3020, SSymLeftGermanQuote},  {u'\u201C', 3021, SSymRightGermanQuote},
};

namespace {

constexpr int32_t kCopyCommand = 3340;
// Item data for codes outside the known Unicode blocks. Real block indexes start at 0, so -1
// cannot collide with one.
constexpr intptr_t kSpecialsBlock = -1;
// Codes below 32 are control characters, and codes above 65535 do not fit the single 16-bit
// character used on the way to the document.
constexpr int32_t kMinCode = 32, kMaxCode = 65535;

TInsertSymbolForm*& TheWindow() {
  static TInsertSymbolForm* window = nullptr;
  return window;
}

TInsertSymbolFormHook& Hook() {
  static TInsertSymbolFormHook hook;
  return hook;
}

// The lines the hot-key manager keeps; without the command layer (tools, tests) the run keeps
// its own.
std::vector<WideString>& FavouriteStore() {
  // The result is a reference, so assigning to it or erasing from it changes the kept lines
  // themselves. Callers should fetch it when needed, since the source depends on whether the link
  // is set.
  if (CommandLinks().FavouriteSymbols) return *CommandLinks().FavouriteSymbols();
  static std::vector<WideString> lines;
  return lines;
}
std::vector<WideString>& HotKeyStore() {
  if (CommandLinks().SymbolHotKeys) return *CommandLinks().SymbolHotKeys();
  static std::vector<WideString> lines;
  return lines;
}

// The registry's entry of a name, without adding one.
TRegFont* RegisteredFont(const WideString& name) {
  TStringList& registry = FontRegistry();
  int index = -1;
  return registry.Find(name, index) ? reinterpret_cast<TRegFont*>(registry.GetObject(index)) : nullptr;
}

bool IsInstalledFontName(const WideString& name) {
  // An empty name is answered without a lookup. A font can be registered and still not be
  // installed, so both conditions are checked.
  const TRegFont* f = name.empty() ? nullptr : RegisteredFont(name);
  return f && f->Installed;
}

WideString DefaultFontName() { return ArialFont ? ArialFont->FaceName : WideString(u"Arial"); }

WideString DecimalText(int64_t v) { return Utf8ToWide(std::to_string(v)); }

// Splits "a\tb\tc" into its fields.
std::vector<WideString> TabFields(const WideString& line) {
  // The result has one field more than the line has tabs: an empty line gives one empty field, and
  // "a\t" gives "a" and an empty one. LoadFavourites relies on this to reject lines with the wrong
  // number of fields.
  std::vector<WideString> out;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find(u'\t', start);
    out.push_back(line.substr(start, tab == WideString::npos ? WideString::npos : tab - start));
    if (tab == WideString::npos) break;
    start = tab + 1;
  }
  return out;
}

bool ParseDecimal(const WideString& s, int64_t& v) {
  // Ten digits at most keep the sum far inside 64 bits (9999999999) while still covering any
  // 32-bit value. Signs and spaces are refused. On failure v may hold a partial number, so callers
  // must look at the result first.
  if (s.empty() || s.size() > 10) return false;
  v = 0;
  for (char16_t c : s) {
    if (c < u'0' || c > u'9') return false;
    v = v * 10 + (c - u'0');
  }
  return true;
}

}  // namespace

bool HexSymbolCodes() { return (GeneralOptions.FlagsDOff & kHexSymbolCodesBit) != 0; }

WideString SymbolClipFileName(const WideString& name) {
  // An empty result means that no file name can be made, and the caller must report it. Other
  // names are repaired character by character: "a/b" becomes "a_b" and ".x" becomes "_x".
  // Different names can therefore end up the same.
  if (name.empty() || name == u"." || name == u"..") return {};
  WideString out = name;
  for (char16_t& c : out)
    if (c < 0x20 || c == 0x7F || c == u'/' || c == u'\\' || c == u':' || c == u'*' || c == u'?' || c == u'"' ||
        c == u'<' || c == u'>' || c == u'|')
      c = u'_';
  // A leading dot would hide the clip.
  if (out[0] == u'.') out[0] = u'_';
  return out;
}

// ---- TInsertSymbolForm

TInsertSymbolForm::TInsertSymbolForm(uint8_t mode) : TFloatingNonModalForm(nullptr), Mode(mode) {
  // The handlers capture just the form and read its controls when they run, because the control
  // pointers are not filled until Loaded.
  RegisterMethod("FontCmbBxChange", [this](TObject*) { FontChange(); });
  RegisterMethod("SubsetCmbBxChange", [this](TObject*) { SubsetChange(); });
  RegisterMethod("MapDblClick", [this](TObject*) { InsertClick(); });
  RegisterMethod("AddToFavBtnClick", [this](TObject*) { AddFavourite(); });
  RegisterMethod("DelFavBtnClick", [this](TObject*) { DeleteFavourite(); });
  RegisterMethod("CodeEdtChange", [this](TObject*) { CodeChange(); });
  RegisterMethod("DecBtnClick", [this](TObject*) { BaseClick(false); });
  RegisterMethod("HexBtnClick", [this](TObject*) { BaseClick(true); });
  RegisterMethod("HotKeyBtnClick", [this](TObject*) { ChangeHotKey(); });
  RegisterMethod("SpecSymbLstBxDblClick", [this](TObject*) { RunSpecialSymbol(SpecSymbLstBx->ItemIndex()); });
  RegisterMethod("ClipBtnClick", [this](TObject*) { ExportClick(true); });
  RegisterMethod("CopyBtnClick", [this](TObject*) { ExportClick(false); });
  RegisterMethod("InsertBtnClick", [this](TObject*) { InsertClick(); });
  // A picker has to end its modal loop with a result, while the floating window simply closes.
  RegisterMethod("CloseBtnClick", [this](TObject*) {
    if (IsModal())
      ModalResult = mrCancel;
    else
      Close();
  });
  Preview = std::make_unique<TSymbolLargePreviewForm>();
}

TInsertSymbolForm::~TInsertSymbolForm() {
  // The maps go with the form; the preview must not point at them meanwhile.
  if (Preview) Preview->Map = nullptr;
  // A picker may be destroyed while the floating window exists, so the shared slot is cleared only
  // by the form it points to.
  if (TheWindow() == this) TheWindow() = nullptr;
}

void TInsertSymbolForm::Loaded() {
  TFloatingNonModalForm::Loaded();
  PageCtrl = Find<TPageControl>("PageCtrl");
  CharMapSheet = Find<TTabSheet>("CharMapSheet");
  SpecialSheet = Find<TTabSheet>("SpecialSheet");
  FontLbl = Find<TLabel>("FontLbl");
  SubsetLbl = Find<TLabel>("SubsetLbl");
  FavLbl = Find<TLabel>("FavLbl");
  CodeLbl = Find<TLabel>("CodeLbl");
  HotKeyLbl = Find<TLabel>("HotKeyLbl");
  FontCmbBx = Find<TAdvComboBox>("FontCmbBx");
  SubsetCmbBx = Find<TComboBox>("SubsetCmbBx");
  CharMap = Find<TCharMap>("CharMap");
  FavCharMap = Find<TCharMap>("FavCharMap");
  AddToFavBtn = Find<TButton>("AddToFavBtn");
  DelFavBtn = Find<TButton>("DelFavBtn");
  HotKeyBtn = Find<TButton>("HotKeyBtn");
  CodeEdt = Find<TEdit>("CodeEdt");
  HotKeyEdt = Find<TEdit>("HotKeyEdt");
  DecBtn = Find<TRadioButton>("DecBtn");
  HexBtn = Find<TRadioButton>("HexBtn");
  SpecSymbLstBx = Find<TListBox>("SpecSymbLstBx");
  ClipBtn = Find<TButton>("ClipBtn");
  CopyBtn = Find<TButton>("CopyBtn");
  InsertBtn = Find<TButton>("InsertBtn");
  CloseBtn = Find<TButton>("CloseBtn");
  // The other methods use these pointers without checking them, so a form that lacks one control
  // must fail here.
  if (!PageCtrl || !CharMapSheet || !SpecialSheet || !FontLbl || !SubsetLbl || !FavLbl || !CodeLbl || !HotKeyLbl ||
      !FontCmbBx || !SubsetCmbBx || !CharMap || !FavCharMap || !AddToFavBtn || !DelFavBtn || !HotKeyBtn || !CodeEdt ||
      !HotKeyEdt || !DecBtn || !HexBtn || !SpecSymbLstBx || !ClipBtn || !CopyBtn || !InsertBtn || !CloseBtn)
    throw Exception("The symbols dialog lacks a control");
  CharMap->Host = this;
  FavCharMap->Host = this;
  // The favourites map takes the font of a cell from Fonts, which runs parallel to Codes; the main
  // map has one FontName for all its cells.
  FavCharMap->PerItemFonts = true;
  // The favourites name their font and code in a hint.
  FavCharMap->Hint = u" ";
  LastUsedMap = CharMap;
  SpecSymbLstBx->OwnerDraw = true;
  SpecSymbLstBx->SetItemHeight(16);
  SpecSymbLstBx->OnDrawItem = [this](TListBox& list, TCanvas& c, int index, const TRect& rect, uint8_t state) {
    DrawSpecialSymbol(list, c, index, rect, state);
  };
  SpecSymbLstBx->Items.clear();
  // Filled in table order and not to be sorted: a row's index selects its command in
  // RunSpecialSymbol and DrawSpecialSymbol.
  for (const TSpecialSymbol& s : kSpecialSymbols) SpecSymbLstBx->Items.push_back(MsgW(s.NameMessage));
  SpecSymbLstBx->SetItemIndex(0);
}

bool TInsertSymbolForm::OnCharacterMapPage() const { return PageCtrl->ActivePage() != SpecialSheet; }

// Writes a code in the base the user has chosen. U+2014 becomes "8212" in decimal and "2014" in
// hexadecimal, where short codes are padded to four digits: 32 gives "0020".
WideString TInsertSymbolForm::CodeText(uint32_t code) const {
  if (!HexSymbolCodes()) return DecimalText(code);
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%.4x", code);
  return Utf8ToWide(buffer);
}

// Reads the edit in the current base, so the text "2014" means 2014 or 8212 depending on the
// option. Empty or malformed text gives -1, which no map cell can match. Eight hexadecimal digits
// reach 4294967295, hence the 64-bit result; callers check the range themselves.
int64_t TInsertSymbolForm::TypedCode() const {
  const WideString& text = CodeEdt->Text();
  int64_t v = 0;
  if (!HexSymbolCodes()) return ParseDecimal(text, v) ? v : -1;
  if (text.empty() || text.size() > 8) return -1;
  for (char16_t c : text) {
    int d = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10 : c >= u'A' && c <= u'F' ? c - u'A' + 10 : -1;
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

// The favourites map counts as the source only while it was the last one used and its selected
// code equals the given one. As soon as another code is typed, the answer falls back to the main
// map, even if that map does not hold the code.
TCharMap* TInsertSymbolForm::MapOfCode(int64_t code) const {
  if (LastUsedMap == FavCharMap && !FavCharMap->Empty() && static_cast<int64_t>(FavCharMap->SelectedCode) == code)
    return FavCharMap;
  return CharMap;
}

bool TInsertSymbolForm::IsCurrentCharMap(const TCharMap& map) const { return MapOfCode(TypedCode()) == &map; }

void TInsertSymbolForm::ReloadFontList() {
  // The earlier state is saved and put back, not simply set to true, so this can run inside
  // another guarded update or before the form's events are first switched on.
  const bool events = EventsEnabled;
  EventsEnabled = false;
  TStringList names;
  FillFontNameList(names);
  FontCmbBx->ClearItems();
  for (int i = 0; i < names.Count(); ++i) FontCmbBx->AddItem(names[i]);
  // The hint is created once and kept over later reloads, and only when a preview painter is
  // available.
  if (!FontHint && FontStylePreviewPainter()) FontHint = new TComboBoxHint(this, FontCmbBx, FontStylePreviewPainter(), 230, 50);
  EventsEnabled = events;
  Synchronize();
}

void TInsertSymbolForm::SelectFontAndChar(const WideString& fontName, uint32_t code) {
  const bool events = EventsEnabled;
  EventsEnabled = false;
  // A stored font may have been removed since, so the default font takes its place before the
  // cells are loaded.
  CharMap->FontName = IsInstalledFontName(fontName) ? fontName : DefaultFontName();
  CharMap->SelectedCode = code;
  CharMap->UpdateFonts();
  CharMap->SelectChar(code, CharMap->FontName, kNoHintIndex, false);
  PageCtrl->SetActivePage(CharMapSheet);
  LastUsedMap = CharMap;
  // The edit is filled from the map's own selection, not from the requested code, so the two agree
  // even if the map settled on another character.
  if (!CharMap->Empty()) CodeEdt->SetText(CodeText(CharMap->SelectedCode));
  EventsEnabled = events;
  Synchronize();
}

void TInsertSymbolForm::Synchronize() {
  const bool events = EventsEnabled;
  EventsEnabled = false;
  // 1. The font box shows the map's font, or the default font when the list lacks it.
  int index = -1;
  for (int i = 0; i < FontCmbBx->Count() && index < 0; ++i)
    if (SameTextW(FontCmbBx->Items()[i], CharMap->FontName)) index = i;
  if (index < 0)
    for (int i = 0; i < FontCmbBx->Count() && index < 0; ++i)
      if (SameTextW(FontCmbBx->Items()[i], DefaultFontName())) index = i;
  // The index is still -1 when the list has neither the map's font nor the default one; the box
  // then shows no selection.
  FontCmbBx->SetItemIndex(index);
  // 2. The picker of a caller's codes has no font row.
  FontLbl->SetVisible(Mode != 2);
  FontCmbBx->SetVisible(Mode != 2);
  // 3. Subsets only of a font's own Unicode characters.
  const TRegFont* font = RegisteredFont(CharMap->FontName);
  const bool symbolFont = font && const_cast<TRegFont*>(font)->IsSymbol();
  // One block alone leaves nothing to choose from, a caller's fixed codes are not a font's full
  // range, and symbol fonts or fonts without a Unicode table give codes that Unicode blocks do not
  // describe.
  const bool subsets = SubsetCmbBx->Count() > 1 && !CharMap->FixedCodes && CharMap->HasUnicodeTable && !symbolFont;
  SubsetLbl->SetVisible(subsets);
  SubsetCmbBx->SetVisible(subsets);
  EventsEnabled = events;
  CharMapStateChanged();
}

// Finds the font that goes with the typed code. Unlike MapOfCode it returns false when neither the
// selected favourite nor the main map has that code, which disables the hot-key button. The code
// is filled in even then, so the result must be tested before using the pair.
bool TInsertSymbolForm::ShownCode(int64_t& code, WideString& font) const {
  code = TypedCode();
  if (LastUsedMap == FavCharMap && !FavCharMap->Empty() && static_cast<int64_t>(FavCharMap->SelectedCode) == code)
    font = FavCharMap->SelectedFont;
  else if (code >= 0 && CharMap->Holds(static_cast<uint32_t>(code)))
    font = CharMap->FontName;
  else
    return false;
  return true;
}

WideString TInsertSymbolForm::HotKeyText() const {
  int64_t code = 0;
  WideString font;
  if (!ShownCode(code, font)) return MsgW(SNone);
  uint32_t key = 0;
  // A negative line means the symbol has no entry, and a key of 0 means no key; both are shown as
  // none, as is a run without the command layer.
  if (!CommandLinks().FindSymbolHotKey || CommandLinks().FindSymbolHotKey(font, static_cast<int32_t>(code), key) < 0 ||
      key == 0)
    return MsgW(SNone);
  return HotKeyToText(key);
}

void TInsertSymbolForm::CharMapStateChanged() {
  // 4. The favourite buttons.
  AddToFavBtn->SetEnabled(!CharMap->Empty());
  DelFavBtn->SetEnabled(!FavCharMap->Empty());
  // 5. The hot-key row of the code shown.
  int64_t code = 0;
  WideString font;
  HotKeyEdt->SetText(HotKeyText());
  HotKeyBtn->SetEnabled(ShownCode(code, font));
}

void TInsertSymbolForm::CharMapCodeChanged(TCharMap& map) {
  const bool events = EventsEnabled;
  EventsEnabled = false;
  // The main map may always update the edit, but the favourites map only while it is the one last
  // used, so a background change there does not replace the code shown.
  if (!map.Empty() && (&map == LastUsedMap || &map == CharMap)) CodeEdt->SetText(CodeText(map.SelectedCode));
  if (&map == CharMap && !map.Empty()) {
    const int32_t block = UnicodeBlockIndex(static_cast<WideChar>(map.SelectedCode));
    // Codes outside the block table are folded to the same -1 that CharMapLoaded gave the specials
    // entry. Without this IndexOfData could not find their row.
    const intptr_t data = block < 0 || block >= kUnicodeBlockCount ? kSpecialsBlock : block;
    SubsetCmbBx->SetItemIndex(SubsetCmbBx->IndexOfData(data));
  }
  EventsEnabled = events;
  // The other map's selection changes colour.
  (&map == CharMap ? FavCharMap : CharMap)->Invalidate();
}

void TInsertSymbolForm::CharMapUsed(TCharMap& map) {
  LastUsedMap = &map;
  CharMap->Invalidate();
  FavCharMap->Invalidate();
  CharMapStateChanged();
}

// Does what CharMapUsed does and also writes the map's code into the edit, because MapOfCode
// accepts the favourites map only when the edit and its selection agree.
void TInsertSymbolForm::CharMapFocused(TCharMap& map) {
  LastUsedMap = &map;
  const bool events = EventsEnabled;
  EventsEnabled = false;
  CodeEdt->SetText(CodeText(map.SelectedCode));
  EventsEnabled = events;
  CharMapStateChanged();
  (&map == CharMap ? FavCharMap : CharMap)->Invalidate();
}

void TInsertSymbolForm::CharMapLoaded(TCharMap& map) {
  if (&map != CharMap) return;
  const bool events = EventsEnabled;
  EventsEnabled = false;
  SubsetCmbBx->ClearItems();
  // Starts at -2 so that it equals neither a block index nor the specials value. It is a shortcut
  // for runs of codes in one block; the seen list catches a block that comes back after another.
  int32_t lastBlock = -2;
  bool specials = false;
  std::vector<bool> seen(kUnicodeBlockCount, false);
  for (uint32_t code : map.Codes) {
    const int32_t block = UnicodeBlockIndex(static_cast<WideChar>(code));
    if (block < 0 || block >= kUnicodeBlockCount) {
      specials = true;
      continue;
    }
    if (block == lastBlock || seen[block]) continue;
    lastBlock = block;
    seen[block] = true;
    WideString name = Utf8ToWide(UnicodeBlockName(block));
    SubsetCmbBx->AddItem(name, block);
  }
  // The specials get one shared entry after the named blocks, however many codes fall outside the
  // table.
  if (specials) SubsetCmbBx->AddItem(MsgW(SSymSpecialsSubset), kSpecialsBlock);
  EventsEnabled = events;
}

void TInsertSymbolForm::FontChange() {
  if (!EventsEnabled) return;
  const int index = FontCmbBx->ItemIndex();
  if (index < 0) return;
  const bool events = EventsEnabled;
  EventsEnabled = false;
  CharMap->FontName = FontCmbBx->Items()[index];
  CharMap->UpdateFonts();
  LastUsedMap = CharMap;
  // The new font may have changed the selected character, so the edit is written again while
  // events are off. Synchronize then brings the subset and hot-key rows in line with the font.
  if (!CharMap->Empty()) CodeEdt->SetText(CodeText(CharMap->SelectedCode));
  EventsEnabled = events;
  Synchronize();
}

void TInsertSymbolForm::SubsetChange() {
  if (!EventsEnabled) return;
  const int index = SubsetCmbBx->ItemIndex();
  if (index < 0 || CharMap->Empty()) return;
  const intptr_t block = SubsetCmbBx->ItemData(index);
  // Finds the first cell whose block equals the chosen entry, folding unknown blocks to -1 as
  // above. Integer division turns the cell index into its row: with 20 columns, cell 70 lies in
  // row 3.
  for (size_t i = 0; i < CharMap->Codes.size(); ++i) {
    const int32_t b = UnicodeBlockIndex(static_cast<WideChar>(CharMap->Codes[i]));
    const intptr_t data = b < 0 || b >= kUnicodeBlockCount ? kSpecialsBlock : b;
    if (data != block) continue;
    // The block's first character at the top of the view.
    CharMap->SetTopRow(static_cast<int32_t>(i) / CharMap->Columns);
    CharMap->Invalidate();
    CharMap->SelectChar(CharMap->Codes[i], CharMap->FontName, kNoHintIndex, false);
    LastUsedMap = CharMap;
    break;
  }
}

void TInsertSymbolForm::CodeChange() {
  if (!EventsEnabled) return;
  const int64_t code = TypedCode();
  if (code >= kMinCode && code <= kMaxCode &&
      CharMap->Holds(static_cast<uint32_t>(code))) {
    // The edit keeps what was typed.
    EventsEnabled = false;
    // In hexadecimal, typing "41" selects code 65, and CharMapCodeChanged would write that as
    // "0041" under the user's cursor. The typed text is therefore remembered and put back if
    // selecting the cell altered it.
    const WideString typed = CodeEdt->Text();
    CharMap->SelectChar(static_cast<uint32_t>(code), CharMap->FontName, kNoHintIndex, false);
    LastUsedMap = CharMap;
    if (CodeEdt->Text() != typed) CodeEdt->SetText(typed);
    // The handler returns at once when events are off, so setting true here restores the state it
    // was entered with.
    EventsEnabled = true;
  }
  CharMap->Invalidate();
  FavCharMap->Invalidate();
  CharMapStateChanged();
}

void TInsertSymbolForm::BaseClick(bool hex) {
  if (!EventsEnabled) return;
  // The code must be read before the option changes, because TypedCode parses by that option.
  // Hexadecimal "2014" is read as 8212 and rewritten as "8212"; read after the switch it would be
  // taken for decimal 2014. A number out of range keeps its text.
  const int64_t code = TypedCode();
  GeneralOptions.FlagsDOff = hex ? GeneralOptions.FlagsDOff | kHexSymbolCodesBit : GeneralOptions.FlagsDOff & ~kHexSymbolCodesBit;
  if (code >= kMinCode && code <= kMaxCode) {
    EventsEnabled = false;
    CodeEdt->SetText(CodeText(static_cast<uint32_t>(code)));
    EventsEnabled = true;
  }
}

bool TInsertSymbolForm::SelectTypedCode(int64_t code) {
  // Codes above 16 bits are no cells of the map and would be cut on the way to the document.
  if (code < kMinCode || code > kMaxCode) {
    ShowError(Msg(STheSpecifiedNumberIsInvalid));
    CodeEdt->SetFocus();
    return false;
  }
  const uint32_t c = static_cast<uint32_t>(code);
  // A code the current font has is simply selected. Otherwise the user is asked whether to look
  // for another font, and the map moves to the font found.
  if (CharMap->Holds(c)) {
    CharMap->SelectChar(c, CharMap->FontName, kNoHintIndex, false);
    LastUsedMap = CharMap;
    CharMapStateChanged();
    return true;
  }
  const std::string text = WideToUtf8(CodeText(c));
  // The picker of mode 2 has no font box, so it refuses the code and does not offer a different
  // font.
  if (Mode == 2) {
    ShowError(FormatMsg(STheSelectedFontHasNo, {text}));
    return false;
  }
  if (!AskYesNo(FormatMsg(STheSelectedFontHasNo2446, {text}))) return false;
  char16_t ch = static_cast<char16_t>(c);
  const int32_t handle = FindFallbackFont(ActiveDocument(), ch, FontHandle(RegisteredFont(CharMap->FontName)), true);
  const TRegFont* found = handle ? FontOfHandle(handle) : nullptr;
  if (!found) {
    ShowInfo(FormatMsg(SNoFontOnYourSystem, {text}));
    return false;
  }
  const bool events = EventsEnabled;
  EventsEnabled = false;
  // The map must reload its cells for the new font before the character can be selected in it.
  CharMap->FontName = found->FaceName;
  CharMap->SelectedCode = ch;
  CharMap->UpdateFonts();
  CharMap->SelectChar(ch, CharMap->FontName, kNoHintIndex, false);
  LastUsedMap = CharMap;
  CodeEdt->SetText(CodeText(CharMap->SelectedCode));
  EventsEnabled = events;
  Synchronize();
  // Reports success only if the map really ended up on the wanted character.
  return CharMap->SelectedCode == ch;
}

// Gives the code and font to act on, or false when there is nothing to act on yet. CodeChange
// already selects typed codes that the font has, so the mismatch branch mostly meets codes that
// are missing or invalid. If another font is found for one, this press only selects it, and the
// next press inserts it.
bool TInsertSymbolForm::ChosenSymbol(int64_t& code, WideString& font) {
  code = TypedCode();
  TCharMap* map = MapOfCode(code);
  if (map->Empty()) return false;
  // A typed code is selected first; the next confirmation takes it.
  if (code != static_cast<int64_t>(map->SelectedCode)) {
    SelectTypedCode(code);
    return false;
  }
  font = map == FavCharMap ? FavCharMap->SelectedFont : CharMap->FontName;
  return true;
}

void TInsertSymbolForm::InsertClick() {
  if (!OnCharacterMapPage()) {
    RunSpecialSymbol(SpecSymbLstBx->ItemIndex());
    return;
  }
  int64_t code = 0;
  WideString font;
  if (!ChosenSymbol(code, font)) return;
  // A picker only signals OK here; ExecuteInsertSymbolForm reads the code and font from the form
  // after the modal loop ends.
  if (Mode != 0) {
    ModalResult = mrOk;
    return;
  }
  TDoc* doc = ActiveDocument();
  if (!doc) return;
  // The operation receives the address of a local string, which is valid only during this call.
  doc->DoOperation2(okInsertSymbol, static_cast<TOpArg>(code), reinterpret_cast<TOpArg>(&font));
}

void TInsertSymbolForm::RunSpecialSymbol(int32_t row) {
  // The list reports -1 when no row is selected, so the row is checked before it indexes the
  // table.
  if (row < 0 || row >= static_cast<int32_t>(std::size(kSpecialSymbols))) return;
  ExecuteCommand(kSpecialSymbols[row].Command);
}

// Builds the symbol in a temporary document without a window, then either copies that document's
// content or saves it as an RTF clip. The user's own document is not the target of these steps.
void TInsertSymbolForm::ExportClick(bool toClipLibrary) {
  const WideString folder = ClipLibraryFolder() + u"Symbols/";
  if (toClipLibrary && !ForceDirectories(folder)) {
    ShowErrorFmtW(Msg(SCannotCreateFolder), folder);
    return;
  }
  std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
  WideString fileName;
  if (!OnCharacterMapPage()) {
    const int32_t row = SpecSymbLstBx->ItemIndex();
    if (row < 0 || row >= static_cast<int32_t>(std::size(kSpecialSymbols))) return;
    {
      // Commands go to the active target, so the temporary document is made the target for this
      // block alone and the scope ends the redirection.
      TCommandTargetScope target(doc.get());
      ExecuteCommand(kSpecialSymbols[row].Command);
    }
    const WideString name = MsgW(kSpecialSymbols[row].NameMessage);
    fileName = SymbolClipFileName(name);
    if (fileName.empty()) {
      ShowErrorFmtW(Msg(SSymClipNameRefused), name);
      return;
    }
  } else {
    int64_t code = 0;
    WideString font;
    if (!ChosenSymbol(code, font)) return;
    doc->DoOperation2(okInsertSymbol, static_cast<TOpArg>(code), reinterpret_cast<TOpArg>(&font));
    char number[16];
    // Five digits with leading zeros cover every 16-bit code: 169 in Arial gives the file name
    // "Arial (#00169)".
    std::snprintf(number, sizeof number, "%.5d", static_cast<int>(code));
    fileName = SymbolClipFileName(font + u" (#" + Utf8ToWide(number) + u")");
  }
  if (!toClipLibrary) {
    // The copy command works on a selection, so the whole temporary document is selected first.
    doc->SelectAll();
    TCommandTargetScope target(doc.get());
    ExecuteCommand(kCopyCommand);
    return;
  }
  const WideString path = folder + fileName + u".rtf";
  // The name came from a text a language pack may replace: it must still name a file of the folder.
  if (FolderOfPath(path) != folder || !IsInClipLibrary(path)) {
    ShowErrorFmtW(Msg(SSymClipNameRefused), fileName);
    return;
  }
  doc->SaveToFile(path, 0);
  if (FileExists(path)) ShowNewClip(path);
}

std::vector<WideString> TInsertSymbolForm::FavouriteLines() const {
  std::vector<WideString> lines;
  // A line is the font, a tab and the code, such as "Arial", tab, "169". The code is decimal
  // whatever base the dialog shows, because LoadFavourites reads it with ParseDecimal.
  for (size_t i = 0; i < FavCharMap->Codes.size(); ++i)
    lines.push_back(FavCharMap->Fonts[i] + u"\t" + DecimalText(FavCharMap->Codes[i]));
  return lines;
}

void TInsertSymbolForm::LoadFavourites(const std::vector<WideString>& lines) {
  FavCharMap->Codes.clear();
  FavCharMap->Fonts.clear();
  for (const WideString& line : lines) {
    const std::vector<WideString> f = TabFields(line);
    int64_t code = 0;
    // A damaged line is left out.
    if (f.size() != 2 || f[0].empty() || !ParseDecimal(f[1], code) || code < kMinCode || code > kMaxCode) continue;
    // Fonts and Codes are filled in step; a font without its code would shift the fonts of all
    // later cells.
    FavCharMap->Fonts.push_back(f[0]);
    FavCharMap->Codes.push_back(static_cast<uint32_t>(code));
  }
  FavCharMap->UpdateFonts();
}

void TInsertSymbolForm::AddFavourite() {
  if (CharMap->Empty()) return;
  const uint32_t code = CharMap->SelectedCode;
  const WideString& font = CharMap->FontName;
  int32_t index = -1;
  // A favourite is a pair of code and font, so the same character in two fonts makes two entries.
  // Adding an existing pair just selects it.
  for (size_t i = 0; i < FavCharMap->Codes.size(); ++i)
    if (FavCharMap->Codes[i] == code && FavCharMap->Fonts[i] == font) index = static_cast<int32_t>(i);
  if (index < 0) {
    FavCharMap->Codes.push_back(code);
    FavCharMap->Fonts.push_back(font);
    index = static_cast<int32_t>(FavCharMap->Codes.size()) - 1;
    FavCharMap->RecomputeRows();
    FavCharMap->Invalidate();
  }
  FavCharMap->SelectIndex(index, kNoHintIndex, false);
  // The store is rewritten at once, so the favourites do not depend on the window being closed
  // properly.
  FavouriteStore() = FavouriteLines();
  CharMapStateChanged();
}

void TInsertSymbolForm::DeleteFavourite() {
  if (FavCharMap->Empty()) return;
  const int32_t index = FavCharMap->SelectedIndex;
  // The same index must leave both lists, or the remaining codes would get the wrong fonts.
  FavCharMap->Codes.erase(FavCharMap->Codes.begin() + index);
  FavCharMap->Fonts.erase(FavCharMap->Fonts.begin() + index);
  FavCharMap->RecomputeRows();
  FavCharMap->Invalidate();
  if (FavCharMap->Empty()) {
    // With no favourites left the selection is reset and the main map becomes the last used one,
    // since MapOfCode and ShownCode skip an empty favourites map.
    FavCharMap->SelectedCode = 0;
    FavCharMap->SelectedFont.clear();
    FavCharMap->SelectedIndex = 0;
    LastUsedMap = CharMap;
    if (CharMap->CanFocus()) CharMap->SetFocus();
  } else {
    // The item after it, or the new last one.
    FavCharMap->SelectedCode = 0xFFFFFFFFu;
    // The code set just before is above any favourite's 65535, so the old selection cannot be
    // mistaken for the item that moved into its place. Deleting index 4 of five items selects
    // index 3; deleting index 1 selects index 1 again.
    FavCharMap->SelectIndex(std::min<int32_t>(index, static_cast<int32_t>(FavCharMap->Codes.size()) - 1), kNoHintIndex,
                            false);
  }
  FavouriteStore() = FavouriteLines();
  CharMapStateChanged();
}

void TInsertSymbolForm::ChangeHotKey() {
  int64_t code = 0;
  WideString font;
  if (!ShownCode(code, font) || !CommandLinks().AskHotKey) return;
  uint32_t key = 0;
  const int32_t line =
      CommandLinks().FindSymbolHotKey ? CommandLinks().FindSymbolHotKey(font, static_cast<int32_t>(code), key) : -1;
  // A symbol without an entry starts the key dialog with no key, whatever the lookup left in the
  // variable.
  if (line < 0) key = 0;
  const WideString title = FormatMsgW(SSymbol, {font, static_cast<int32_t>(code)});
  if (!CommandLinks().AskHotKey(key, title, true)) return;
  std::vector<WideString>& lines = HotKeyStore();
  // The old line is removed before the new one is appended, so a symbol does not collect several
  // keys. If the key is 0 after the dialog, nothing is appended and the symbol is left without
  // one. A line is font, code and key, separated by tabs.
  if (line >= 0 && line < static_cast<int32_t>(lines.size())) lines.erase(lines.begin() + line);
  if (key != 0) lines.push_back(font + u"\t" + DecimalText(code) + u"\t" + DecimalText(key));
  CharMapStateChanged();
}

void TInsertSymbolForm::DrawSpecialSymbol(TListBox& list, TCanvas& c, int index, const TRect& rect, uint8_t state) {
  if (index < 0 || index >= static_cast<int>(std::size(kSpecialSymbols))) return;
  // The highlight follows the list's own item index; the state passed in is not used.
  const bool selected = index == list.ItemIndex();
  const uint32_t back = selected ? Theme::kSelection : Theme::kFieldBack;
  const uint32_t text = selected ? Theme::kSelectionText : Theme::kText;
  c.FillRectColor(rect, back);
  c.FontColor = text;
  c.BkColor = back;
  // The first tenth of the row is the symbol's column and the name starts after it: a row 300 wide
  // gives the symbol 30.
  const int32_t tenth = rect.Width() / 10;
  // The character in the serif face, centred in the first tenth.
  TLogFont serif;
  serif.FaceName = TimesFont ? TimesFont->FaceName : WideString(u"Times New Roman");
  // A negative height asks for the size of the characters without the internal leading. A row of
  // 16 gives -13, and 8 is the smallest size used.
  serif.Height = -std::max(8, rect.Height() - 3);
  c.Font = serif;
  const WideString ch(1, kSpecialSymbols[index].Shown);
  const TPoint extent = c.TextExtent(ch);
  c.TextOut(rect.left + (tenth - extent.x) / 2, rect.top + (rect.Height() - extent.y) / 2, ch);
  SetUiFont(c, list.FontPixels);
  const WideString name = list.Items[index];
  const int32_t nameHeight = c.TextHeight(name);
  c.TextOut(rect.left + tenth, rect.top + (rect.Height() - nameHeight) / 2, name);
  // The command's first key at the right edge.
  (void)state;
  const uint32_t key = CommandLinks().FirstHotKey ? CommandLinks().FirstHotKey(kSpecialSymbols[index].Command) : 0;
  if (key == 0) return;
  const WideString keyText = HotKeyToText(key);
  constexpr int32_t kMargin = 4;
  c.TextOut(rect.right - kMargin - c.TextWidth(keyText), rect.top + (rect.Height() - nameHeight) / 2, keyText);
}

void TInsertSymbolForm::VisibleChanged() {
  TFloatingNonModalForm::VisibleChanged();
  // The preview is a window of its own, so it has to be hidden along with the form.
  if (!Visible() && Preview) Preview->Hide();
}

void TInsertSymbolForm::SetBounds(int left, int top, int width, int height) {
  // The preview stands over the cell it magnifies: a moved window takes it away.
  if ((left != Left() || top != Top()) && Preview && Preview->Visible()) Preview->Hide();
  TFloatingNonModalForm::SetBounds(left, top, width, height);
}

// Turns the full dialog into a picker by hiding what it does not need and closing the gaps. Each
// position is computed from a control already moved, so the order from map to code row, page,
// buttons and window size matters.
void TInsertSymbolForm::ReduceToPicker(const std::vector<uint32_t>* codes) {
  InsertBtn->SetCaption(MsgW(SOK));
  CloseBtn->SetCaption(MsgW(SCancel));
  CharMapSheet->TabVisible = false;
  SpecialSheet->TabVisible = false;
  for (TControl* c : std::initializer_list<TControl*>{FavLbl, AddToFavBtn, DelFavBtn, FavCharMap, HotKeyLbl, HotKeyEdt,
                                                      HotKeyBtn, ClipBtn, CopyBtn})
    c->Hide();
  if (codes) CharMap->FixedCodes = *codes;
  // Without a font row (mode 2 with codes) the map moves up in its place.
  const bool noFontRow = Mode == 2 && codes;
  const int32_t mapTop = noFontRow ? FontCmbBx->Top() : CharMap->Top();
  CharMap->SetBounds(CharMap->Left(), mapTop, CharMap->Width(), CharMap->Height());
  const int32_t codeTop = CharMap->Top() + CharMap->Height() + 8;
  // The whole code row moves by one distance so that its parts stay aligned. If the edit stands at
  // 300 and should stand at 260, the shift is 40 and the label and radio buttons also go up by 40.
  const int32_t shift = CodeEdt->Top() - codeTop;
  for (TControl* c : std::initializer_list<TControl*>{CodeLbl, CodeEdt, DecBtn, HexBtn})
    c->SetBounds(c->Left(), c->Top() - shift, c->Width(), c->Height());
  const int32_t pageHeight = CodeEdt->Top() + CodeEdt->Height() + 8;
  PageCtrl->SetBounds(PageCtrl->Left(), PageCtrl->Top(), PageCtrl->Width(), pageHeight);
  PageCtrl->PlaceSheets();
  const int32_t buttonsTop = PageCtrl->Top() + pageHeight + 8;
  for (TControl* c : std::initializer_list<TControl*>{InsertBtn, CloseBtn})
    c->SetBounds(c->Left(), buttonsTop, c->Width(), c->Height());
  SetClientSize(Width(), buttonsTop + InsertBtn->Height() + 8);
}

// ---- The window and the picker

TInsertSymbolForm* SymbolWindow() { return TheWindow(); }

namespace {

std::unique_ptr<TInsertSymbolForm> MakeSymbolForm(uint8_t mode) {
  // The loader and the control classes are registered before the form is created, since creating
  // it needs them.
  InstallFormLoader();
  RegisterShellControls();
  RegisterCharMapClass();
  auto form = CreateForm<TInsertSymbolForm>(mode);
  form->SetHelpId(7000);
  // The buttons are set to match the stored option before the callers switch EventsEnabled on.
  form->DecBtn->SetChecked(!HexSymbolCodes());
  form->HexBtn->SetChecked(HexSymbolCodes());
  form->ReloadFontList();
  return form;
}

}  // namespace

void ShowSymbolWindow() {
  TInsertSymbolForm* w = TheWindow();
  if (!w) {
    // The raw pointer in the slot now owns the window, which stays alive while hidden until
    // FreeSymbolWindow takes it back.
    w = MakeSymbolForm(0).release();
    TheWindow() = w;
    w->LoadFavourites(FavouriteStore());
    w->SelectFontAndChar(GeneralOptions.InsSymbol_Font, static_cast<uint32_t>(GeneralOptions.InsSymbol_Char));
    // Events go on only after the favourites and the stored symbol are in place, so the setup does
    // not run the handlers as if the user had made the changes.
    w->EventsEnabled = true;
    w->PlacementMargin = 1;
  }
  if (w->Visible()) {
    if (Application().Host()) Application().Host()->PresentWindow(w, std::string());
    return;
  }
  w->ShowFloating(true);
  // Above the main window, which it belongs to.
  if (Application().Host()) Application().Host()->SetKeepAbove(w, Application().MainForm());
  w->CharMap->SetFocus();
}

void ShowSymbolInWindow(const WideString& font, int32_t code) {
  // The window must exist before a symbol can be selected in it; if it was already open, it keeps
  // its state and only the selection changes.
  ShowSymbolWindow();
  if (TInsertSymbolForm* w = TheWindow()) w->SelectFontAndChar(font, static_cast<uint32_t>(code));
}

void HideSymbolWindow() {
  if (TInsertSymbolForm* w = TheWindow(); w && w->Visible()) {
    if (w->Preview) w->Preview->Hide();
    w->Hide();
  }
}

void StoreSymbolWindowSettings() {
  TInsertSymbolForm* w = TheWindow();
  if (!w) return;
  // Reads the live window, so it must run before FreeSymbolWindow; without a window the stored
  // settings stay as they are.
  FavouriteStore() = w->FavouriteLines();
  GeneralOptions.InsSymbol_Font = w->CharMap->FontName;
  // An empty map has no meaningful character, so the one stored before is kept.
  if (!w->CharMap->Empty()) GeneralOptions.InsSymbol_Char = static_cast<int32_t>(w->CharMap->SelectedCode);
}

void ReloadSymbolFontList() {
  if (TInsertSymbolForm* w = TheWindow()) w->ReloadFontList();
}

void FreeSymbolWindow() {
  // The local pointer takes ownership and the slot is cleared before the form is destroyed at the
  // end of the function, so SymbolWindow no longer returns it during destruction.
  std::unique_ptr<TInsertSymbolForm> w(TheWindow());
  TheWindow() = nullptr;
}

void SetInsertSymbolFormHook(TInsertSymbolFormHook hook) { Hook() = std::move(hook); }

int32_t ExecuteInsertSymbolForm(WideString& fontName, int32_t initialChar, const std::vector<uint32_t>* codes,
                                uint8_t mode) {
  if (Hook()) return Hook()(fontName, initialChar, codes, mode);
  // Mode 0 would make InsertClick insert into the document and leave the modal loop running, so
  // any mode but 1 and 2 is treated as 1. The hook above receives the mode unchanged.
  if (mode != 1 && mode != 2) mode = 1;
  std::unique_ptr<TInsertSymbolForm> form = MakeSymbolForm(mode);
  form->CenterOnScreen = true;
  // The list of codes counts only in mode 2; mode 1 offers the whole font.
  form->ReduceToPicker(mode == 2 ? codes : nullptr);
  form->SelectFontAndChar(fontName, initialChar != 0 ? static_cast<uint32_t>(initialChar) : 0);
  form->EventsEnabled = true;
  form->ActiveControl = form->CharMap;
  // The result 0 stands for no choice, and fontName is then left untouched. It cannot be confused
  // with a confirmed symbol, whose code is at least 32.
  if (form->ShowModal() != mrOk) return 0;
  TCharMap* map = form->MapOfCode(form->TypedCode());
  if (map->Empty()) return 0;
  fontName = map == form->FavCharMap ? map->SelectedFont : map->FontName;
  return static_cast<int32_t>(map->SelectedCode);
}
