/*
 * Runs the personalization wizard, whose pages change the program's real settings at once, so that
 * the user sees the effect in the main window behind it. ExecutePersonalization takes a snapshot,
 * puts some settings on hold, shows the form and afterwards either restores the snapshot or saves
 * the chosen font and handles the dictionaries. Inside the form, ControlChange applies a control's
 * change and then calls ShowPage, which fills the page's controls from the settings again. A timer
 * makes the bar under discussion blink or types a demo text into a document that the wizard
 * created for itself.
 */
#include "shell/Personalize.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "commands/ToolCommands.h"
#include "controls/AdvCombo.h"
#include "controls/BlinkFrame.h"
#include "controls/CaretOptions.h"
#include "controls/GUIColorPal.h"
#include "controls/ToolbarImages.h"
#include "document/CharFormat.h"
#include "document/CommandLinks.h"
#include "document/ConfigApply.h"
#include "document/Document.h"
#include "document/Fonts.h"
#include "document/Operations.h"
#include "document/StandIns.h"
#include "docwindow/DocForm.h"
#include "docwindow/Ruler.h"
#include "files/DocFormat.h"
#include "files/Dispatcher.h"
#include "files/DocLoad.h"
#include "files/Templates.h"
#include "foundation/ColorModes.h"
#include "foundation/CommandLine.h"
#include "foundation/ConfigMan.h"
#include "foundation/DocBarOptions.h"
#include "foundation/FormLoading.h"
#include "foundation/InterfaceLink.h"
#include "foundation/Languages.h"
#include "foundation/MenuResources.h"
#include "foundation/MessageDialogs.h"
#include "foundation/MessageDlgs.h"
#include "foundation/Messages.h"
#include "foundation/Paths.h"
#include "foundation/PngImage.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Random.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/ExtControls.h"
#include "platform/ui/PaintCanvas.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/SystemMetrics.h"
#include "shell/CommandBarBand.h"
#include "shell/CustomizeToolbars.h"
#include "shell/DocBar.h"
#include "shell/MainForm.h"
#include "panels/ControlBoard.h"
#include "language/SpellcheckManager.h"
#include "shell/LanguageHooks.h"
#include "shell/StandIns.h"
#include "shell/ToolbarCombos.h"
#include "shell/UIRefresh.h"

namespace {

constexpr uint32_t kStepTimer = 1;
constexpr uint32_t kStepMs = 50;
// Colours are in 0xBBGGRR order, so this is a dark blue.
constexpr TColor kNavy = 0x800000;
constexpr uint32_t kTypingEvent = 12000;
constexpr uint32_t kEditFlag12 = 1u << 12;
constexpr uint32_t kTypingAnimation = 1u << 13;
constexpr int32_t kSpellAsYouType = 0x80;

// True from the start of ExecutePersonalization until its clean-up. It keeps a second wizard from
// starting, and PersonalizingActive reports it to other code.
bool gPersonalizing = false;

struct TPageInfo {
  int TitleMsg;
  const char* Panel;
  int HelpTopic;
};
// Indexed by the page number, not by the order of showing. The panel names do not follow the page
// numbers: page 2 is "Panel4" and page 5 is "Panel3". A help topic of 0 hides the page's
// information button.
const TPageInfo kPageInfo[9] = {{2385, "Panel1", 223000}, {2386, "Panel2", 0},      {2387, "Panel4", 223100},
                                {2388, "Panel5", 0},      {2389, "Panel6", 222100}, {2390, "Panel3", 0},
                                {2391, "Panel7", 223200}, {2392, "Panel8", 0},      {2393, "Panel9", 31000}};

// The closing information after the first run (its own text: the id the wizard once used for it
// names the emergency save's message here).
constexpr int kClosingInfo = 2960;
constexpr int kReadyToBeUsed = 2506;
constexpr int kRemoveSpellcheckers = 2501;

bool FileExistsAt(const WideString& path) { return access(WideToUtf8(path).c_str(), F_OK) == 0; }

TMainForm2* Main() { return MainForm(); }

void RepaintBand() {
  if (TMainForm2* m = Main(); m && m->Band()) m->Band()->Invalidate();
}
void RepaintDocBar() {
  if (TMainForm2* m = Main(); m && m->DocBar()) m->DocBar()->Invalidate();
}
void RepaintBoard() {
  if (TMainForm2* m = Main(); m && m->Board()) m->Board()->Invalidate();
}
void RepaintRulers() {
  // Only the active document's window is repainted. There may be no document, or one without a
  // TDocForm, and single entries of Rulers may be null.
  TDoc* doc = GetActiveDoc();
  auto* form = doc ? dynamic_cast<TDocForm*>(doc->Form) : nullptr;
  if (!form) return;
  for (TRuler* r : form->Rulers)
    if (r) r->Invalidate();
}

bool ToolbarsShown() { return ViewOptions.Toolbars[0] != 0; }
bool AnyRulerShown() { return ViewSwitches()[0] || ViewSwitches()[1]; }

// The language of the user's locale as a language id (0 when it names none of ours).
uint32_t LocaleLanguage() {
  // The first variable that yields a known language wins, and one that is unset, empty or unknown
  // passes on to the next. "en_GB.UTF-8" is cut to "en_GB" and becomes "en-GB" for the lookup.
  // Without a dot or an at sign the whole value is used.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = getenv(name);
    if (!v || !*v) continue;
    std::string code(v);
    code = code.substr(0, code.find_first_of(".@"));
    std::replace(code.begin(), code.end(), '_', '-');
    if (const uint32_t id = LanguageIdFromCode(code.c_str())) return id;
  }
  return 0;
}

std::vector<uint32_t> InstalledDictionaryLanguages() {
  std::vector<int32_t> languages;
  SpellcheckManager().AddSpellCheckerLanguages(languages);
  // Converted to unsigned so that the ids can be compared with those of SpellcheckerLanguages.
  return std::vector<uint32_t>(languages.begin(), languages.end());
}

}  // namespace

// ----- The copy that Cancel restores --------------------------------------------------------------

std::string SettingsBytes() {
  // The settings are written out as for saving, but into an ini object whose bytes are returned.
  // RestoreSettingsBytes reads the same form back.
  TIniFile ini(WideString(), TIniFile::imWrite);
  ConfigMan()->SaveTo(ini, DynamicOptions);
  return ini.FileBytes();
}

void RestoreSettingsBytes(const std::string& bytes) {
  std::unique_ptr<TIniFile> ini = TIniFile::FromBytes(bytes);
  ReloadSettingsFrom(*ini);
}

TPersonalizeSnapshot TakePersonalizeSnapshot() {
  TPersonalizeSnapshot s;
  s.Settings = SettingsBytes();
  // The toolbar layouts, the sounds and the rulers are kept beside the settings bytes, and
  // RestorePersonalizeSnapshot puts them back separately.
  if (TToolbarManager* m = ToolbarManager()) {
    s.ToolBands.Assign(m->ToolBands);
    s.Classic.Assign(m->Classic);
  }
  if (SoundSettings) s.Sounds.Assign(*SoundSettings);
  s.Rulers[0] = ViewSwitches()[0];
  s.Rulers[1] = ViewSwitches()[1];
  s.BoardShown = ViewOptions.ControlBoard[0];
  s.BoardSide = ViewOptions.ControlBoard[1];
  s.EditFlag12 = (EditOptions.Flags & kEditFlag12) != 0;
  return s;
}

void RestorePersonalizeSnapshot(const TPersonalizeSnapshot& s) {
  // The rulers and the board's side go back through their commands, so the windows follow.
  if ((ViewSwitches()[0] != 0) != (s.Rulers[0] != 0)) ExecuteCommand(6060);
  // These commands act on the difference between now and the snapshot, so they must run before the
  // settings are reloaded. Afterwards the values would already agree, no command would run and the
  // windows would stay as the wizard left them.
  if ((ViewSwitches()[1] != 0) != (s.Rulers[1] != 0)) ExecuteCommand(6065);
  // The three sides have consecutive commands: side 0 is 6505, side 1 is 6506 and side 2 is 6507,
  // the same numbers that ControlChange uses.
  if (ViewOptions.ControlBoard[1] != s.BoardSide) ExecuteCommand(6505 + s.BoardSide);
  RestoreSettingsBytes(s.Settings);
  // Written again after the reload, so that the snapshot's own values have the last word whatever
  // the reload did to the switches.
  ViewSwitches()[0] = s.Rulers[0];
  ViewSwitches()[1] = s.Rulers[1];
  if (TToolbarManager* m = ToolbarManager()) {
    m->ToolBands.Assign(s.ToolBands);
    m->Classic.Assign(s.Classic);
  }
  if (SoundSettings) SoundSettings->Assign(s.Sounds);
  // Comes after all the values are back, because it applies them. The sound scheme is loaded after
  // that, from the restored sound settings.
  ApplyChangedSettings();
  if (SoundManager) SoundManager->LoadScheme();
}

const std::vector<int>& PersonalizePages() {
  // The entries are page numbers and their places are the steps the user sees: page 7 is the first
  // step, page 0 the second and page 8 the last. Moving to a neighbour must go through PageIndex,
  // not through the page number plus or minus one.
  static const std::vector<int> pages = {7, 0, 1, 2, 3, 4, 5, 6, 8};
  return pages;
}

const std::vector<uint32_t>& SpellcheckerLanguages() {
  // Bulgarian, Czech, Danish, Dutch, English (United States), English (United Kingdom), Estonian,
  // French, German, Greek, Hungarian, Irish, Italian, Latin, Latvian, Lithuanian, Norwegian
  // (Bokmal), Norwegian (Nynorsk), Polish, Portuguese (Brazil), Portuguese (Portugal), Russian,
  // Croatian, Serbian (Cyrillic), Slovak, Slovenian, Spanish, Swedish, Turkish, Ukrainian. A
  // primary id alone stands for its default sub-language.
  static const std::vector<uint32_t> ids = [] {
    const uint32_t raw[] = {0x02, 0x05, 0x06, 0x13, 0x0409, 0x0809, 0x25, 0x0C, 0x07, 0x08,
                            0x0E, 0x083C, 0x10, 0x76, 0x26, 0x27, 0x0414, 0x0814, 0x15, 0x0416,
                            0x0816, 0x19, 0x1A, 0x0C1A, 0x1B, 0x24, 0x0C0A, 0x1D, 0x1F, 0x22};
    std::vector<uint32_t> v;
    // The sub-language sits above the low ten bits of a language id, and 1 there is the default:
    // 0x0C becomes 0x040C, while 0x0809 has its sub-language already and is kept.
    for (uint32_t id : raw) v.push_back(id < 0x400 ? id | 0x400 : id);
    return v;
  }();
  return ids;
}

// ----- The form -----------------------------------------------------------------------------------

TPersonalizeForm2::TPersonalizeForm2(bool firstRun) : TFormEx(nullptr), FirstRun(firstRun) {
  // The initialiser of a local static runs once, so the control classes are registered a single
  // time however often the wizard is opened.
  static const bool registered = [] {
    RegisterShellControls();
    return true;
  }();
  (void)registered;
  // The handlers are registered under names, by which the loaded form connects its controls to
  // them. Renaming one here means renaming it in the form as well.
  RegisterMethod("ControlChange", [this](TObject* sender) { ControlChange(sender); });
  RegisterMethod("PaintBoxLPaint", [this](TObject* sender) {
    if (auto* box = dynamic_cast<TPaintBox*>(sender); box && box->Canvas()) PaintBoxLPaint(*box->Canvas());
  });
  RegisterMethod("PaintBoxTPaint", [this](TObject* sender) {
    if (auto* box = dynamic_cast<TPaintBox*>(sender); box && box->Canvas()) PaintBoxTPaint(*box->Canvas());
  });
  SetHandler(WM_TIMER, [this](TMessage& m) {
    if (m.WParam == kStepTimer) TimerStep();
  });
  titleFont_.FaceName = InterfaceMetrics().InterfaceFont.Face;
  // A height of 16 points in pixels, where the 36 rounds to the nearest whole: at 120 pixels per
  // inch (1920 + 36) / 72 gives 27. The negative sign asks for the character height rather than
  // the line height.
  titleFont_.Height = -(16 * ScreenPixelsPerInch() + 36) / 72;
  titleFont_.Weight = 700;
  DemoText = MsgW(2384);
}

// A timer that outlived the form would deliver its message to a freed object.
TPersonalizeForm2::~TPersonalizeForm2() { Application().KillTimers(this); }

void TPersonalizeForm2::Loaded() {
  TFormEx::Loaded();
  // Checked at loading, so that a form lacking a panel fails here with a clear message and not
  // later in ShowPage, which goes through all nine.
  for (const TPageInfo& p : kPageInfo)
    if (!Find<TPanel>(p.Panel)) throw Exception("The personalization wizard lacks a page");
  // The interface colour picker: its pop-up applies a change to the bars itself.
  if (auto* pane = Find<TPanel>("Panel3")) {
    auto* picker = new TGUIColorPalComboBox(this);
    picker->SetName("GUIColorCmbBx");
    picker->SetParent(pane);
    picker->SetBounds(160, 60, 180, 22);
    // Kept because ControlChange must repaint the picker when the colour mode or the scheme
    // changes.
    GUIColorCmbBx = picker;
  }
}

// Gives the step, counted from 0, at which a page is shown: 0 for page 7 and 1 for page 0. The
// result is -1 for a number that is no page.
int TPersonalizeForm2::PageIndex(int page) const {
  const std::vector<int>& pages = PersonalizePages();
  const auto it = std::find(pages.begin(), pages.end(), page);
  return it == pages.end() ? -1 : static_cast<int>(it - pages.begin());
}

void TPersonalizeForm2::Prepare(const WideString& font, int32_t halfPoints) {
  // The values at opening are kept beside the chosen ones. ExecutePersonalization compares the two
  // at the end, to leave the template alone when nothing changed.
  FontAtOpening = ChosenFont = font;
  SizeAtOpening = ChosenSize = halfPoints;
  auto* schemes = Control<TComboBox>("ColSchemeCmbBx");
  TStringList names;
  // The names and schemes_ are filled together, so a row of the list is also the index into
  // schemes_. ShowPage and ControlChange rely on this, and the list must not be sorted.
  schemes_ = BuildColorSchemeList(&names);
  schemes->ClearItems();
  for (int i = 0; i < names.Count(); ++i) schemes->AddItem(names[i]);
  auto* modes = Control<TComboBox>("ColModeCmbBx");
  modes->ClearItems();
  // The order is fixed: the row number is stored in ColorModeBytes[0] and compared with
  // CurrentColorModeIndex.
  for (int id : {571, 572, 2961}) modes->AddItem(MsgW(id));  // Light, Dark, Custom
  // The fonts: every installed face, the template's selected.
  auto* fonts = Control<TAdvComboBox>("FntBx");
  TStringList faces;
  FillFontNameList(faces);
  fonts->ClearItems();
  for (int i = 0; i < faces.Count(); ++i) fonts->AddItem(faces[i]);
  for (int i = 0; i < fonts->Count(); ++i)
    if (fonts->Items()[static_cast<size_t>(i)] == font) fonts->SetItemIndex(i);
  fonts->Tag = 212100;
  fonts->ItemHeight = std::max(fonts->ItemHeight, 1);
  const int itemHeight = std::max(16, fonts->Height() - 6);
  const TRect work = Application().Host() ? Application().Host()->WorkArea() : TRect{0, 0, 1280, 1024};
  // Makes the list about a third of the work area high, but at least 8 rows: 1040 / 3 = 346 pixels
  // hold 21 rows of 16 pixels.
  fonts->DropDownCount = std::max(8, work.Height() / 3 / itemHeight);
  if (FontStylePreviewPainter()) new TComboBoxHint(this, fonts, FontStylePreviewPainter(), 230, 50);
  auto* sizes = Control<TComboBox>("FntSzBx");
  sizes->ClearItems();
  // The rows show points, but their data are half-points, the unit of ChosenSize and of the
  // character format: the row for 12 points holds 24.
  for (int pt = 8; pt <= 16; ++pt) sizes->AddItem(IntToStrW(pt) + MsgW(920), pt * 2);
  sizes->SetItemIndex(sizes->IndexOfData(halfPoints));
  // The spell checkers: installed ones checked, the locale's language selected and checked.
  auto* spell = Control<TCheckListBox>("SpellLstBx");
  SpellLanguages = SpellcheckerLanguages();
  // Kept for the end of the wizard, where the difference between this list and the check marks
  // tells what to download and what to remove.
  InstalledAtOpening = InstalledDictionaryLanguages();
  spell->Items.clear();
  for (uint32_t id : SpellLanguages) spell->Items.push_back(GetLanguageName(id));
  // Row i of the box belongs to SpellLanguages[i]. ExecutePersonalization reads the check marks
  // back by the same index.
  for (size_t i = 0; i < SpellLanguages.size(); ++i)
    spell->SetChecked(static_cast<int>(i), std::find(InstalledAtOpening.begin(), InstalledAtOpening.end(),
                                                     SpellLanguages[i]) != InstalledAtOpening.end());
  const uint32_t locale = LocaleLanguage();
  const auto it = std::find(SpellLanguages.begin(), SpellLanguages.end(), locale);
  // A locale without a matching spell checker, id 0 included, selects nothing. Otherwise the
  // language is checked even when it is not installed, so accepting the wizard without a change
  // downloads it. The list is scrolled to leave two rows above it where there are so many.
  if (it != SpellLanguages.end()) {
    const int index = static_cast<int>(it - SpellLanguages.begin());
    spell->SetItemIndex(index);
    spell->SetChecked(index, true);
    spell->SetTopIndex(std::max(0, index - 2));
  }
  SetPage(PersonalizePages().front());
  Control<TButton>("BackBtn")->SetCaption(MsgW(136));
  // ControlChange ignores events until now. Filling the lists above sets off change events that
  // would otherwise be taken for the user's choices.
  ready_ = true;
}

void TPersonalizeForm2::SetPage(int page) {
  // Only changes the state and provides the documents. The caller must still call ShowPage to show
  // the panel and fill its controls.
  Page = page;
  // A page's part of the window first blinks a step after the page appears.
  LastStep = GetTickCount64();
  CreateDocumentsForPage(page);
}

void TPersonalizeForm2::CreateDocumentsForPage(int page) {
  if (page != 2 && page != 7) return;
  auto createdOne = [this] { return !CreatedDocs.empty(); };
  // Enough documents for the Document Bar to show tabs, and on page 7 one of the wizard's own to
  // type the demo into.
  for (int guard = 0; guard < 20; ++guard) {
    // With 3 documents open, 7 more are created. With 10 or more of the user's own open, page 7
    // still gets one, so that the demo is not typed into a document of the user.
    const bool enough = OpenDocumentList().size() >= 10 && (page != 7 || createdOne());
    if (enough) break;
    const size_t before = OpenDocumentList().size();
    // The previous value is put back on both ways out of the call, so an exception cannot leave
    // quiet loading switched on.
    const bool quiet = QuietLoads();
    QuietLoads() = true;
    TDoc* doc = nullptr;
    try {
      doc = CreateNewDoc(WideString(), dfRtf, false);
    } catch (...) {
      QuietLoads() = quiet;
      throw;
    }
    QuietLoads() = quiet;
    // Gives up when creation fails or the list of open documents did not grow, as further tries
    // would change nothing. The limit of 20 rounds bounds the loop in any case.
    if (!doc || OpenDocumentList().size() == before) break;
    CreatedDocs.push_back(doc);
  }
  // The first created document is the one that TimerStep types into and ApplyDemoFont formats, so
  // it has to be in front.
  if (page == 7 && createdOne()) SetActiveDoc(CreatedDocs.front());
}

void TPersonalizeForm2::ShowPage() {
  const bool wasReady = ready_;
  // Setting the controls below sets off their change events. With ready_ off ControlChange drops
  // them, which keeps ShowPage and ControlChange from calling each other without end. The old
  // value is put back at the end, as the first call may come in either state.
  ready_ = false;
  if (auto* l = Control<TPaintBox>("PaintBoxL")) l->Invalidate();
  if (auto* t = Control<TPaintBox>("PaintBoxT")) t->Invalidate();
  for (int p = 0; p < 9; ++p) Control<TPanel>(kPageInfo[p].Panel)->SetVisible(p == Page);
  auto radio = [this](const char* name, bool on) {
    // Radio buttons are only ever checked here, never cleared: checking one clears the others of
    // its group.
    if (on) Control<TRadioButton>(name)->SetChecked(true);
  };
  auto check = [this](const char* name, bool on) { Control<TCheckBox>(name)->SetChecked(on); };
  TToolbarSettings* bars = ToolbarManager() ? &ToolbarManager()->ActiveSettings() : nullptr;
  switch (Page) {
    case 0:
      radio("ToolBandBtn", ViewOptions.Toolbars[1] == 0);
      radio("ClassicBtn", ViewOptions.Toolbars[1] == 1);
      break;
    case 1:
      if (bars) {
        radio("SmallBtn", bars->ButtonSize == 0);
        radio("NormalBtn", bars->ButtonSize == 1);
        radio("LargeBtn", bars->ButtonSize == 2);
        radio(bars->CompactSpacing ? "CompactBtn" : "NoncompactBtn", true);
      }
      break;
    case 2: {
      check("DocBarBtn", ViewOptions.DocBar[0] != 0);
      Control<TPanel>("DocBarPanel")->SetVisible(ViewOptions.DocBar[0] != 0);
      // Indexed by the position of the Document Bar. The odd spelling "DocBarBTnR" is the
      // control's real name and must stay, or the lookup fails.
      const char* byPosition[5] = {"DocBarBtnE", "DocBarBtnT", "DocBarBtnB", "DocBarBtnL", "DocBarBTnR"};
      radio(byPosition[GetDocBarPosition()], true);
      check("DocBarHideBtn", DocBarOption(kDocBarHideForOne));
      break;
    }
    case 3: check("AutohideBtn", ViewOptions.Toolbars[0] == 2); break;
    case 4: {
      check("CBoardBtn", ViewOptions.ControlBoard[0] != 0);
      Control<TPanel>("CBoardPanel")->SetVisible(ViewOptions.ControlBoard[0] != 0);
      const char* bySide[3] = {"CBoardBtnL", "CBoardBtnR", "CBoardBtnLR"};
      // A stored side above 2 is shown as the third button instead of reading past the array.
      radio(bySide[std::min<uint8_t>(ViewOptions.ControlBoard[1], 2)], true);
      break;
    }
    case 5: {
      Control<TComboBox>("ColModeCmbBx")->SetItemIndex(CurrentColorModeIndex());
      check("AutoColModeChkBx", ColorModeBytes[1] != 0);
      // The scheme list keeps its choice while it equals the active mode's scheme.
      auto* schemes = Control<TComboBox>("ColSchemeCmbBx");
      const TColorScheme& active = *CurrentColorMode().Scheme;
      const int chosen = schemes->ItemIndex();
      // The current row is tested first because several schemes in the list may be equal.
      // Searching at once would make the selection jump to the first of them. When no scheme
      // matches, found stays -1 and nothing is selected.
      if (chosen < 0 || chosen >= static_cast<int>(schemes_.size()) || !SameColorSchemes(*schemes_[size_t(chosen)], active)) {
        int found = -1;
        for (size_t i = 0; i < schemes_.size() && found < 0; ++i)
          if (SameColorSchemes(*schemes_[i], active)) found = static_cast<int>(i);
        schemes->SetItemIndex(found);
      }
      break;
    }
    case 6: {
      auto* rulers = Control<TCheckBox>("RulerBtn");
      const bool h = ViewSwitches()[0] != 0, v = ViewSwitches()[1] != 0;
      // Grey means that just one of the two rulers is shown.
      rulers->SetState(h != v ? cbGrayed : h ? cbChecked : cbUnchecked);
      break;
    }
    case 7: {
      // The scheme is loaded at the first showing of the page and only if no one has loaded it
      // yet. ShowPage runs after each change, so the flag keeps it from trying every time.
      if (!SoundPageVisited) {
        SoundPageVisited = true;
        if (SoundManager && !SoundManager->SchemeLoaded) SoundManager->LoadScheme();
      }
      auto* sound = Control<TCheckBox>("SoundBx");
      // The box can be used when typing already has a sound or when a scheme file is at hand,
      // since ControlChange can then switch to that scheme.
      sound->SetEnabled(EventHasSound(kTypingEvent) || FileExistsAt(GetDataFilePath(u"Standard.qsn")) ||
                        FileExistsAt(GetDataFilePath(u"Basic.qsn")));
      sound->SetChecked(SoundSettings && !SoundSettings->IsDisabled(kTypingEvent));
      auto* variants = Control<TComboBox>("TWBox");
      TStringList items;
      FillTypewriterList(items);
      variants->ClearItems();
      for (int i = 0; i < items.Count(); ++i) variants->AddItem(items[i]);
      // Typewriter counts from 1 and the rows from 0: typewriter 3 is row 2. ControlChange adds
      // the 1 again when it stores the row.
      if (SoundSettings) variants->SetItemIndex(std::clamp(SoundSettings->Typewriter - 1, 0, variants->Count() - 1));
      variants->SetEnabled(sound->Checked() && variants->Count() > 0);
      check("InsCharAnimBx", (EditOptions.Flags & kTypingAnimation) != 0);
      break;
    }
    case 8:
      check("BackupBtn1", (LoadSaveOptions.Flags & lsfBackups) != 0);
      Control<TButton>("BackupBtn2")->SetEnabled((LoadSaveOptions.Flags & lsfBackups) != 0);
      break;
    default: break;
  }
  Control<TButton>("InfoBtn")->SetVisible(kPageInfo[Page].HelpTopic != 0);
  Control<TButton>("BackBtn")->SetVisible(PageIndex(Page) > 0);
  // The last step is judged by its place in PersonalizePages, not by the page number. NextBtn then
  // gets another caption, and ControlChange takes its click as acceptance.
  const bool last = PageIndex(Page) == static_cast<int>(PersonalizePages().size()) - 1;
  Control<TButton>("NextBtn")->SetCaption(MsgW(last ? 138 : 137));
  ready_ = wasReady;
}

void TPersonalizeForm2::ApplyToolbarLayout() {
  // The mark goes on the layout that is active now, before the settings are applied.
  if (TToolbarManager* m = ToolbarManager()) m->ActiveSettings().Modified = true;
  ApplyToolbarSettings();
}

void TPersonalizeForm2::ControlChange(TObject* sender) {
  if (!ready_) return;
  RequestUIUpdate();
  auto* control = dynamic_cast<TComponent*>(sender);
  // One handler serves the whole form and tells the controls apart by name. A control renamed in
  // the form falls through all the branches without any error.
  const std::string name = control ? control->Name() : std::string();
  auto checked = [sender] {
    if (auto* c = dynamic_cast<TCheckBox*>(sender)) return c->Checked();
    if (auto* r = dynamic_cast<TRadioButton*>(sender)) return r->Checked();
    return false;
  };
  // Radio buttons report their being cleared too: only the checked one acts.
  if (dynamic_cast<TRadioButton*>(sender) && !checked()) return;
  TToolbarSettings* bars = ToolbarManager() ? &ToolbarManager()->ActiveSettings() : nullptr;
  TMainForm2* main = Main();
  const intptr_t tag = control ? control->Tag : 0;
  if (name == "ToolBandBtn" || name == "ClassicBtn") {
    ExecuteCommand(name == "ToolBandBtn" ? 6078 : 6079);
    if (main) main->RefreshInterface();
  } else if ((name == "SmallBtn" || name == "NormalBtn" || name == "LargeBtn") && bars) {
    // The button's Tag, set in the form, is the value to store. It has to agree with the sizes 0,
    // 1 and 2 that ShowPage compares.
    bars->ButtonSize = static_cast<uint8_t>(tag);
    ApplyToolbarLayout();
  } else if ((name == "CompactBtn" || name == "NoncompactBtn") && bars) {
    bars->CompactSpacing = tag != 0;
    ApplyToolbarLayout();
  } else if (name == "DocBarBtn") {
    ViewOptions.DocBar[0] = checked() ? 1 : 0;
    if (main) main->RefreshInterface();
  } else if (name.rfind("DocBarBtn", 0) == 0 || name == "DocBarBTnR") {
    // Reached by the position buttons. The check box "DocBarBtn" has the same beginning, so its
    // exact comparison must stay ahead of this prefix test. "DocBarBTnR" is named separately
    // because its capital T does not match the prefix.
    ViewOptions.DocBar[1] = static_cast<uint8_t>(tag);
    if (main) main->RefreshInterface();
  } else if (name == "DocBarHideBtn") {
    ViewOptions.Flags = checked() ? ViewOptions.Flags | kDocBarHideForOne : ViewOptions.Flags & ~kDocBarHideForOne;
    if (main) main->RefreshInterface();
  } else if (name == "AutohideBtn") {
    ViewOptions.Toolbars[0] = checked() ? 2 : 1;
    if (main) main->RefreshInterface();
  } else if (name == "CBoardBtn") {
    ViewOptions.ControlBoard[0] = checked() ? 1 : 0;
    if (main) main->RefreshInterface();
  } else if (name == "CBoardBtnL" || name == "CBoardBtnR" || name == "CBoardBtnLR") {
    ExecuteCommand(name == "CBoardBtnL" ? 6505 : name == "CBoardBtnR" ? 6506 : 6507);
  } else if (name == "RulerBtn") {
    auto* box = Control<TCheckBox>("RulerBtn");
    // The grey state is only shown: a click from it checks.
    if (box->State() == cbGrayed) box->SetState(cbChecked);
    const bool on = box->Checked();
    // The commands switch a ruler over, so each is run only for a ruler that differs from the box.
    // With the horizontal ruler shown and the vertical one hidden, checking the box runs 6065
    // alone.
    if (on != (ViewSwitches()[0] != 0)) ExecuteCommand(6060);
    if (on != (ViewSwitches()[1] != 0)) ExecuteCommand(6065);
  } else if (name == "ColModeCmbBx") {
    const int index = Control<TComboBox>("ColModeCmbBx")->ItemIndex();
    if (index >= 0 && index != CurrentColorModeIndex()) {
      ColorModeBytes[0] = static_cast<uint8_t>(index);
      ApplyGuiColors();
      if (GUIColorCmbBx) GUIColorCmbBx->Invalidate();
    }
  } else if (name == "ColSchemeCmbBx") {
    const int index = Control<TComboBox>("ColSchemeCmbBx")->ItemIndex();
    if (index >= 0 && index < static_cast<int>(schemes_.size())) {
      // The scheme is copied into the active mode, so later changes to the mode's colours leave
      // the entry in schemes_ as it was.
      CurrentColorMode().Scheme->Assign(*schemes_[size_t(index)]);
      ApplyGuiColors();
      if (GUIColorCmbBx) GUIColorCmbBx->Invalidate();
    }
  } else if (name == "FntBx" || name == "FntSzBx") {
    ApplyDemoFont();
  } else if (name == "SoundBx" && SoundSettings) {
    std::vector<int>& off = SoundSettings->DisabledEvents;
    if (!checked()) {
      // Added only when absent, so the list gains no duplicate. Switching on again removes every
      // entry for this event, even repeated ones.
      if (!SoundSettings->IsDisabled(kTypingEvent)) off.push_back(kTypingEvent);
    } else {
      off.erase(std::remove(off.begin(), off.end(), static_cast<int>(kTypingEvent)), off.end());
      // Switching the sound on has no audible effect if the current scheme has no sound for
      // typing, so a scheme file from the data folder is chosen then, Standard before Basic.
      if (!EventHasSound(kTypingEvent)) {
        SoundSettings->SchemeName = FileExistsAt(GetDataFilePath(u"Standard.qsn")) ? "Standard.qsn"
                                    : FileExistsAt(GetDataFilePath(u"Basic.qsn")) ? "Basic.qsn"
                                                                                 : "";
      }
      if (SoundManager) SoundManager->LoadScheme();
    }
  } else if (name == "TWBox" && SoundSettings) {
    SoundSettings->Typewriter = Control<TComboBox>("TWBox")->ItemIndex() + 1;
  } else if (name == "InsCharAnimBx") {
    EditOptions.Flags = checked() ? EditOptions.Flags | kTypingAnimation : EditOptions.Flags & ~kTypingAnimation;
  } else if (name == "CaretOptBtn") {
    TCaretRecord record = CaretRecordOf(EditOptions);
    if (ExecuteCaretOptions(record)) {
      StoreCaretRecord(record, EditOptions);
      // The caret's new look is passed to each open document that has a window, not just to the
      // active one.
      for (TDoc* doc : OpenDocumentList())
        if (doc->Form) doc->Form->UpdateCaret();
    }
  } else if (name == "BackupBtn1") {
    LoadSaveOptions.Flags = checked() ? LoadSaveOptions.Flags | lsfBackups : LoadSaveOptions.Flags & ~lsfBackups;
  } else if (name == "BackupBtn2") {
    ExecuteCommand(123);
  } else if (name == "InfoBtn") {
    if (TFormEx::ShowHelpTopic) TFormEx::ShowHelpTopic(kPageInfo[Page].HelpTopic);
  } else if (name == "BackBtn") {
    const int index = PageIndex(Page);
    if (index > 0) {
      // Must come before SetPage: it clears the highlight of the page being left and undoes the
      // demo text while the state still belongs to that page.
      StopBlinking();
      SetPage(PersonalizePages()[size_t(index - 1)]);
    }
  } else if (name == "NextBtn") {
    const int index = PageIndex(Page);
    if (index == static_cast<int>(PersonalizePages().size()) - 1) {
      // Setting ModalResult ends ShowModal. It also skips the ShowPage at the end of this method,
      // as there is no page left to refresh.
      ModalResult = mrOk;
    } else {
      StopBlinking();
      SetPage(PersonalizePages()[size_t(index + 1)]);
    }
  } else if (name == "CancelBtn") {
    if (AskCancel()) {
      cancelConfirmed_ = true;
      ModalResult = mrCancel;
    }
  }
  ColorModeBytes[1] = Control<TCheckBox>("AutoColModeChkBx")->Checked() ? 1 : 0;
  if (ModalResult == mrNone) ShowPage();
}

bool TPersonalizeForm2::AskCancel() {
  std::string text = Msg(2377);
  if (FirstRun) text += Msg(2378);
  return ShowMessageDlg(text, 3, mbYesNo) == mrYes;
}

bool TPersonalizeForm2::CloseQuery() {
  // When the application is ending no question is asked, since the answer could hold up the exit.
  if (Application().Terminated()) return TFormEx::CloseQuery();
  if (ModalResult == mrOk || cancelConfirmed_) return TFormEx::CloseQuery();
  // Closed another way: as a click on Cancel, and only a confirmed cancel closes.
  if (!AskCancel()) {
    // ModalResult is reset so that the modal loop goes on after the user has declined to cancel.
    ModalResult = mrNone;
    return false;
  }
  cancelConfirmed_ = true;
  ModalResult = mrCancel;
  return TFormEx::CloseQuery();
}

void TPersonalizeForm2::TimerStep() {
  // Pages 5 and 8 have no bar to point at. The timer itself ticks every 50 ms, and the tests below
  // decide which ticks count.
  if (!(Page <= 4 || Page == 6 || Page == 7)) return;
  const uint64_t now = GetTickCount64();
  // The bars change state once a second. On page 7 each character sets its own pause instead, so
  // the typing looks uneven, like that of a person.
  if (Page != 7 && now - LastStep < 1000) return;
  if (Page == 7 && now - LastStep < DemoPause) return;
  LastStep = now;
  uint8_t& flags = BlinkFlags();
  switch (Page) {
    case 0:
    case 1:
    case 3:
      if (ToolbarsShown()) {
        // Each step flips the bit and asks for a repaint, so the frame shows for one second and is
        // gone for the next. The bar must be visible, otherwise the bit is left alone.
        flags ^= bfBand;
        RepaintBand();
      }
      break;
    case 2:
      if (ViewOptions.DocBar[0]) {
        flags ^= bfDocBar;
        RepaintDocBar();
      }
      break;
    case 4:
      if (ViewOptions.ControlBoard[0]) {
        flags ^= bfControlBoard;
        RepaintBoard();
      }
      break;
    case 6:
      if (AnyRulerShown()) {
        flags ^= bfRulers;
        RepaintRulers();
      }
      break;
    case 7: {
      DemoPause = 100 + RuntimeRandom(700);
      TDoc* doc = CreatedDocs.empty() ? nullptr : CreatedDocs.front();
      auto* form = doc ? dynamic_cast<TDocForm*>(doc->Form) : nullptr;
      if (!form || DemoText.empty()) return;
      HideCaretMarker();
      // When the text is finished the document is emptied and typing starts over. UndoAll also
      // takes back the font that ApplyDemoFont had set, so the font is applied again before the
      // first character.
      if (DemoTyped >= DemoText.size()) {
        doc->UndoAll();
        ApplyDemoFont();
        DemoTyped = 0;
      }
      intptr_t result = 0;
      form->InsertTypedChar(DemoText[DemoTyped++], &result);
      ShowCaretMarker();
      // Does not blink anything: it tells StopBlinking that there is typed text to undo.
      flags |= bfTypingDemo;
      break;
    }
    default: break;
  }
}

void TPersonalizeForm2::StopBlinking() {
  uint8_t& flags = BlinkFlags();
  // The old flags are kept to know what needs a repaint, and the shared flags are cleared first so
  // that the repaint draws the bars without a frame.
  const uint8_t was = flags;
  flags = 0;
  if (was & bfBand) RepaintBand();
  if (was & bfDocBar) RepaintDocBar();
  if (was & bfControlBoard) RepaintBoard();
  if (was & bfRulers) RepaintRulers();
  if (was & bfTypingDemo) {
    HideCaretMarker();
    if (!CreatedDocs.empty()) CreatedDocs.front()->UndoAll();
    DemoTyped = 0;
  }
}

void TPersonalizeForm2::ApplyDemoFont() {
  auto* fonts = Control<TAdvComboBox>("FntBx");
  auto* sizes = Control<TComboBox>("FntSzBx");
  // A list with no selected row leaves the earlier choice in place, such as a template font that
  // is not installed.
  if (fonts->ItemIndex() >= 0) ChosenFont = fonts->Items()[size_t(fonts->ItemIndex())];
  if (sizes->ItemIndex() >= 0) ChosenSize = static_cast<int32_t>(sizes->ItemData(sizes->ItemIndex()));
  TDoc* doc = CreatedDocs.empty() ? GetActiveDoc() : CreatedDocs.front();
  if (!doc || ChosenFont.empty()) return;
  TCharFormat format;
  ClearCharFormat(format);
  format.Font = FontHandle(FindInstalledFont(ChosenFont, 0));
  format.Size = ChosenSize;
  TTextRange range;
  doc->SetRangeToMainPart(range);
  doc->DoOperation4(okFormatFont, 0, reinterpret_cast<TOpArg>(&range), reinterpret_cast<TOpArg>(&format), 0);
}

void TPersonalizeForm2::PaintBoxLPaint(TCanvas& canvas) {
  auto* box = Control<TPaintBox>("PaintBoxL");
  const int w = box->Width(), h = box->Height();
  if (w <= 0 || h <= 0) return;
  // The strip is drawn into a bitmap and copied in one go, which avoids flicker. The bitmap is
  // kept between paints and resized only when the box has changed.
  if (!stripL_) stripL_ = std::make_unique<TBitmap>();
  if (stripL_->Width() != w || stripL_->Height() != h) stripL_->SetSize(w, h);
  TCanvas& c = stripL_->Canvas();
  TColor below = 0xFFFFFF;
  try {
    std::unique_ptr<TPNGImage> picture = CreatePNGImage();
    LoadPNGResource("PERSONALIZE", *picture);
    if (!picture->GetEmpty()) {
      // The picture is scaled to a square as wide as the strip. The colour of its lower left pixel
      // then fills the rest below, so that the two join without a visible edge.
      picture->Draw(c, {0, 0, w, w});
      below = picture->GetPixel(0, picture->Height() - 1);
    }
  } catch (const Exception&) {
    // Without its picture the strip is plain.
  }
  c.FillRectColor({0, w, w, h}, below);
  c.FillRectColor({w - 1, 0, w, h}, kNavy);
  c.Font.FaceName = InterfaceMetrics().InterfaceFont.Face;
  c.Font.Height = -InterfaceMetrics().InterfaceFont.Pixels;
  c.Font.Weight = 400;
  c.FontColor = kNavy;
  c.BkMode = bkTransparent;
  const int steps = static_cast<int>(PersonalizePages().size()), at = PageIndex(Page) + 1;
  const WideString text = FormatMsgW(2381, {TFormatArg(at), TFormatArg(steps)});
  const TPoint size = c.TextExtent(text);
  const int textTop = h - 5 * size.y;
  c.TextOut((w - size.x) / 2, textTop, text);
  // The bar is one text line high, starts half a line below the text and spans the middle three
  // quarters of the width. With a text height of 16 and the text at 320 it runs from 344 to 360.
  const TRect bar{w / 8, textTop + size.y + size.y / 2, w * 7 / 8, textTop + 2 * size.y + size.y / 2};
  FrameRectColor(c, bar, 0x696969);
  const int inner = bar.Width() - 2;
  // The filled part is the share of steps reached: 118 pixels inside and step 3 of 9 give 39. At
  // the last step the bar is full, and a page without a step leaves it empty.
  c.FillRectColor({bar.left + 1, bar.top + 1, bar.left + 1 + inner * std::max(0, at) / std::max(1, steps), bar.bottom - 1},
                  0xEE687B);
  canvas.CopyRect({0, 0, w, h}, c, {0, 0, w, h});
}

void TPersonalizeForm2::PaintBoxTPaint(TCanvas& canvas) {
  auto* box = Control<TPaintBox>("PaintBoxT");
  const int w = box->Width(), h = box->Height();
  // Page is used as an index into kPageInfo below, so a negative one must stop here.
  if (w <= 0 || h <= 0 || Page < 0) return;
  if (!stripT_) stripT_ = std::make_unique<TBitmap>();
  if (stripT_->Width() != w || stripT_->Height() != h) stripT_->SetSize(w, h);
  TCanvas& c = stripT_->Canvas();
  c.FillRectColor({0, 0, w, h}, 0xF5F5F5);
  c.FillRectColor({0, h - 1, w, h}, kNavy);
  c.Font = titleFont_;
  c.FontColor = kNavy;
  c.BkMode = bkTransparent;
  const WideString title = MsgW(kPageInfo[Page].TitleMsg);
  // The space above the centred title is used on its left as well: a strip 60 high and a text 20
  // high give 20 for both.
  const int indent = (h - c.TextExtent(title).y) / 2;
  c.TextOut(indent, indent, title);
  canvas.CopyRect({0, 0, w, h}, c, {0, 0, w, h});
}

// ----- Running it ---------------------------------------------------------------------------------

bool PersonalizingActive() { return gPersonalizing; }

WideString PersonalizeClosingText(bool accepted) {
  // The message that all is ready comes first only after acceptance. The closing information
  // follows in both cases.
  WideString text = accepted ? MsgW(kReadyToBeUsed) + u" " : WideString();
  return text + MsgW(kClosingInfo);
}

void ExecutePersonalization(bool firstRun) {
  if (gPersonalizing) return;
  InstallFormLoader();
  TMainForm2* main = Main();
  // Full screen is left before the snapshot is taken, so the snapshot describes the ordinary
  // window.
  if (FullScreenMode()) ExecuteCommand(7000);
  if (GetCommandState(290) == 1) ExecuteCommand(290);
  const TPersonalizeSnapshot snapshot = TakePersonalizeSnapshot();
  // These are the settings that the wizard changes for its own needs. They get their old values
  // back at the end whether the user accepts or cancels, unlike the choices made on the pages.
  const THeldSettings held = CurrentHeldSettings();
  gPersonalizing = true;
  HeldSettings() = held;
  // The main window covers its work area, so that every bar the pages talk about is in view.
  const TRect mainBounds = MaximizeMainWindow();
  if (!ToolbarsShown()) {
    // The first pages speak about the toolbars, so hidden ones are shown now. This comes after the
    // snapshot, so that Cancel hides them again.
    ViewOptions.Toolbars[0] = 1;
    if (main) main->RefreshInterface();
    RequestUIUpdate();
  }
  // Meanwhile: no spelling as you type, no automatic saving, no fixed caret position, new
  // documents in Print Layout.
  GeneralOptions.SCFlags &= ~kSpellAsYouType;
  EditOptions.Flags &= ~kEditFlag12;
  DynamicOptions.ViewMode = 0;
  LoadSaveOptions.AutoSave = 0;
  EditOptions.PrefCurPos = 3;
  // Stays -1 unless the active document was in another view. In that case the view kind is
  // remembered and its command, 8100 or 8102, is run after the wizard has closed.
  int32_t draftView = -1;
  if (TDoc* doc = GetActiveDoc(); doc && doc->ViewKind != 0) {
    draftView = doc->ViewKind;
    ExecuteCommand(8101);
  }
  // The default font and size of new documents, from the rich-text template.
  TDoc* tmpl = LoadTemplateDoc(GetFormatTemplate(dfRtf));
  // The fallback is used when the template cannot be loaded or has no paragraph. The size is in
  // half-points, so 24 is 12 points.
  WideString font = u"Times New Roman";
  int32_t size = 24;
  if (tmpl && tmpl->ParCount() > 0) {
    TCharFormat f;
    // The format at the start of the template stands for the whole of it. A font without a
    // registry entry or an undefined size leaves the fallback in force.
    tmpl->GetCharFormat(0, 0, f);
    if (TRegFont* r = FontOfHandle(f.Font)) font = r->FaceName;
    if (f.Size > 0 && f.Size != kUndefined32) size = f.Size;
  }
  bool accepted = false;
  std::vector<uint32_t> download, remove;
  std::unique_ptr<TPersonalizeForm2> form;
  try {
    form = CreateForm<TPersonalizeForm2>(firstRun);
    // Prepare has to run before ShowPage, which needs a valid page and the filled lists, and the
    // timer starts once the page is complete.
    form->Prepare(font, size);
    form->ShowPage();
    form->SetTimer(kStepTimer, kStepMs);
    accepted = form->ShowModal() == mrOk;
  } catch (...) {
    // An exception skips the clean-up further down, so the window, the running flag, the held
    // record and the template are dealt with here before it goes on.
    RestoreMainWindow(mainBounds);
    gPersonalizing = false;
    HeldSettings().reset();
    if (tmpl) TDoc::FreeIfNotOpen(tmpl);
    throw;
  }
  const bool shuttingDown = Application().Terminated();
  if (!shuttingDown) {
    // The demo text and the frames are removed first, while the settings the user saw are still in
    // force. Only then does a cancel bring back the old ones.
    form->StopBlinking();
    if (!accepted) RestorePersonalizeSnapshot(snapshot);
  }
  // The template is written only after a real change of font or size, so just clicking through the
  // wizard leaves its file untouched.
  if (accepted && tmpl && (form->ChosenFont != form->FontAtOpening || form->ChosenSize != form->SizeAtOpening)) {
    TCharFormat f;
    ClearCharFormat(f);
    f.Font = FontHandle(FindInstalledFont(form->ChosenFont, 0));
    f.Size = form->ChosenSize;
    TTextRange range;
    tmpl->SetRangeToMainPart(range);
    tmpl->DoOperation3(okFormatFont, 0, reinterpret_cast<TOpArg>(&range), reinterpret_cast<TOpArg>(&f));
    tmpl->Save();
  }
  if (tmpl) TDoc::FreeIfNotOpen(tmpl);
  if (accepted && !shuttingDown) {
    auto* spell = form->Control<TCheckListBox>("SpellLstBx");
    for (size_t i = 0; i < form->SpellLanguages.size(); ++i) {
      const uint32_t id = form->SpellLanguages[i];
      // Compares with the state at opening: a language checked now but not installed then is
      // downloaded, one installed then but unchecked now is removed, and the others are left
      // alone.
      const bool installed = std::find(form->InstalledAtOpening.begin(), form->InstalledAtOpening.end(), id) !=
                             form->InstalledAtOpening.end();
      const bool wanted = spell->Checked(static_cast<int>(i));
      if (wanted && !installed) download.push_back(id);
      if (!wanted && installed) remove.push_back(id);
    }
  }
  // The wizard's documents close; the held settings take their values from before.
  for (TDoc* doc : form->CreatedDocs)
    if (std::find(OpenDocumentList().begin(), OpenDocumentList().end(), doc) != OpenDocumentList().end())
      GetDocDispatcher().CloseDoc(doc, true);
  // The form can go only now, because the check marks, the language lists and the created
  // documents were all read from it above.
  form.reset();
  // Put back after the snapshot, so these values stand whichever way the wizard ended.
  DynamicOptions.NewDocIndex = held.NewDocIndex;
  DynamicOptions.ViewMode = held.ViewMode;
  EditOptions.PrefCurPos = held.PrefCurPos;
  // The flag was cleared before the wizard, so only the case where it had been set needs work.
  if (held.EditFlag12) EditOptions.Flags |= kEditFlag12;
  GeneralOptions.SCFlags = held.SCFlags;
  LoadSaveOptions.AutoSave = held.AutoSave;
  HeldSettings().reset();
  if (draftView == 1 || draftView == 2) ExecuteCommand(draftView == 1 ? 8100 : 8102);
  RestoreMainWindow(mainBounds);
  // Cleared before the questions below. From here on the program counts as out of the wizard,
  // though dialogs may still follow.
  gPersonalizing = false;
  if (shuttingDown) return;
  if (!remove.empty()) {
    WideString names;
    for (uint32_t id : remove) names += u"\r" + GetLanguageName(id);
    // One question covers all the languages to be removed. Answering no keeps the dictionaries,
    // and the downloads below are queued all the same.
    if (ShowMessageDlg(Msg(kRemoveSpellcheckers) + WideToUtf8(names), 3, mbYesNo) == mrYes)
      for (uint32_t id : remove) UninstallDictionariesOf(static_cast<int32_t>(id));
  }
  if (ProofingHost().QueueDictionaryDownload)
    for (uint32_t id : download) ProofingHost().QueueDictionaryDownload(static_cast<int32_t>(id));
  if (firstRun) ShowInfo(WideToUtf8(PersonalizeClosingText(accepted)));
  RequestUIUpdate();
}

bool PersonalizationOfferDue() {
  // A run that never writes its settings would be offered it at every start, and would lose at
  // its end what the wizard chose.
  if (HasSwitch(swDontSaveSettings)) return false;
  // Due on the very first run, or when the flag asks for it. OfferPersonalization clears that
  // flag.
  return GeneralOptions.RunCount == 0 || (GeneralOptions.Flags & kOfferPersonalizationFlag) != 0;
}

void OfferPersonalization() {
  // Cleared before the question, so that an answer of "later" or an error does not bring the
  // question back at the next start by way of this flag.
  GeneralOptions.Flags &= ~kOfferPersonalizationFlag;
  TMessageDlgRequest& request = MessageDlgRequest();
  // The button width and captions are shared by all message boxes. They are set for this one
  // question and put back afterwards, on the exception path too, or the next yes/no box would show
  // these captions.
  const bool wide = WideMessageDlgButtons;
  WideMessageDlgButtons = true;
  request.ButtonCaptionIds[0] = 2379;  // Yes, let's do it right now
  request.ButtonCaptionIds[1] = 2380;  // No, I will do it later
  int answer;
  try {
    answer = ShowMessageDlg(Msg(2375), 3, mbYesNo);
  } catch (...) {
    WideMessageDlgButtons = wide;
    request.ButtonCaptionIds[0] = request.ButtonCaptionIds[1] = 0;
    throw;
  }
  WideMessageDlgButtons = wide;
  request.ButtonCaptionIds[0] = request.ButtonCaptionIds[1] = 0;
  if (answer == mrYes)
    ExecutePersonalization(true);
  else
    ShowInfo(Msg(2376));
}
