// Quick Personalization: a wizard of nine pages over the main window. Each choice takes effect at
// once, the part of the window a page talks about blinks with a red frame, a typing demo shows
// the default font, and Cancel puts every setting back as it was.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "controls/ToolbarLayouts.h"
#include "foundation/FormBase.h"
#include "foundation/Sounds.h"

class TAdvComboBox;
class TBitmap;
class TButton;
class TCheckBox;
class TCheckListBox;
class TComboBox;
class TControl;
class TDoc;
class TPaintBox;
class TPanel;
class TRadioButton;

// Everything Cancel restores: the settings as the settings file would hold them, both toolbar
// layouts, the sound settings, and the rulers and the Control Board's side.
struct TPersonalizeSnapshot {
  std::string Settings;
  TToolbarSettings ToolBands, Classic;
  TSoundSettings Sounds;
  uint8_t Rulers[2] = {0, 0};
  uint8_t BoardShown = 0, BoardSide = 0;
  // The settings the wizard holds at temporary values while it runs.
  bool EditFlag12 = false;
};
// The settings written to memory, and read back from there.
std::string SettingsBytes();
void RestoreSettingsBytes(const std::string& bytes);
TPersonalizeSnapshot TakePersonalizeSnapshot();
void RestorePersonalizeSnapshot(const TPersonalizeSnapshot& snapshot);

// The page order of the wizard.
const std::vector<int>& PersonalizePages();

// The language ids of the built-in spell-checker list (sub-language ids).
const std::vector<uint32_t>& SpellcheckerLanguages();

class TPersonalizeForm2 : public TFormEx {
 public:
  explicit TPersonalizeForm2(bool firstRun);
  ~TPersonalizeForm2() override;
  const char* ClassName() const override { return "TPersonalizeForm2"; }
  std::vector<std::string> FormClassChain() const override { return {"TPersonalizeForm2"}; }

  bool FirstRun;
  int Page = -1;
  // Documents the wizard opened (closed at its end); the first on page 7 is the demo document.
  std::vector<TDoc*> CreatedDocs;
  // The typing demo: the text, how much of it was typed, when the last step ran.
  WideString DemoText;
  size_t DemoTyped = 0;
  uint64_t LastStep = 0;
  uint32_t DemoPause = 0;
  // The default font and size of new documents at opening and as chosen (half-points).
  WideString FontAtOpening, ChosenFont;
  int32_t SizeAtOpening = 24, ChosenSize = 24;
  bool SoundPageVisited = false;
  // The languages of SpellLstBx in list order.
  std::vector<uint32_t> SpellLanguages;
  std::vector<uint32_t> InstalledAtOpening;

  // Prepares the lists and the first page; the template's font and size are those given.
  void Prepare(const WideString& font, int32_t halfPoints);
  void SetPage(int page);
  void ShowPage();
  void ControlChange(TObject* sender);
  // The 50 ms step: the blink of the page's part of the window, the typing demo on page 7.
  void TimerStep();
  void StopBlinking();
  void ApplyDemoFont();
  void PaintBoxLPaint(TCanvas& canvas);
  void PaintBoxTPaint(TCanvas& canvas);
  bool CloseQuery() override;
  // The position of a page in the page order.
  int PageIndex(int page) const;
  // The placeholder of the interface colour picker on the colours page.
  TControl* GUIColorCmbBx = nullptr;

  template <class T>
  T* Control(const char* name) const {
    return Find<T>(name);
  }

 protected:
  void Loaded() override;

 private:
  bool AskCancel();
  void CreateDocumentsForPage(int page);
  void ApplyToolbarLayout();
  bool ready_ = false;
  bool cancelConfirmed_ = false;
  TLogFont titleFont_;
  std::vector<std::unique_ptr<class TColorScheme>> schemes_;
  std::unique_ptr<TBitmap> stripL_, stripT_;
};

// Runs the wizard: first run when the program offers it after installation, otherwise from the
// Settings menu. Every effect is on the settings and the main window.
void ExecutePersonalization(bool firstRun);
// Set while the wizard runs.
bool PersonalizingActive();
// A Control Board was resized (the user dragged its edge, or the window laid it out again):
// while the wizard blinks the board, the frame follows its new size.
void PersonalizeBoardResized();
// The closing information of the first run (tests read it).
WideString PersonalizeClosingText(bool accepted);
// Bit 2 of the general "Flags" setting: offer the wizard at the next start.
constexpr uint32_t kOfferPersonalizationFlag = 4;
// Whether the main window offers the wizard once its start-up is done: on the first run, or when
// the settings ask for it again.
bool PersonalizationOfferDue();
// The first-run offer of the main window: asks, and runs the wizard on Yes (the request to offer
// it again is used up either way).
void OfferPersonalization();
