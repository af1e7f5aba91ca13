#include "commands/ToolCommands.h"

#include <string>
#include <vector>

#include "commands/Command.h"
#include "commands/FileCommands.h"
#include "commands/HotKeyDialogs.h"
#include "document/CharFormat.h"
#include "document/Document.h"
#include "document/FormatBrush.h"
#include "document/Fragment.h"
#include "document/Operations.h"
#include "document/ParFormat.h"
#include "files/Dispatcher.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/InterfaceLink.h"
#include "foundation/Languages.h"
#include "foundation/Messages.h"
#include "foundation/ShellHelpers.h"
#include "platform/rtl/Strings.h"

namespace {

constexpr int32_t kUndefined = static_cast<int32_t>(0x80000000u);

// The spelling switches of General SCFlags and the Zozoz Eriz bits of Edit Flags.
constexpr int32_t kSpellAsYouType = 0x80;
constexpr int32_t kUnderlineMisspellings = 0x100;
constexpr uint32_t kZozozErizOn = 1u << 12;
constexpr uint32_t kZozozErizOffWithSpelling = 1u << 13;

// Whether any selection range reaches or crosses the end of a paragraph.
bool SelectionReachesParEnd(const TDoc& doc) {
  if (!doc.HasSelection()) return false;
  for (int32_t i = 0; i < doc.Selection->Count(); ++i) {
    const TTextRange& r = *doc.Selection->Ranges(i);
    if (r.End.Pos.Par > r.Start.Pos.Par) return true;
    if (r.End.Pos.Offset >= doc.ParLength(r.End.Pos.Par)) return true;
  }
  return false;
}

// The brush takes the formats of the active document's selection or caret.
void CaptureFormatBrush(TDoc& doc) {
  TFormatBrush& brush = FormatBrush();
  brush = TFormatBrush{};
  TCharFormat cf;
  TParFormat pf;
  CommandFormats(0, cf, pf);
  brush.CharFormat = cf;
  brush.ParFormat = SelectionReachesParEnd(doc) ? pf : UndefinedParFormat;
}

void RunColourCommand(TDoc& doc, uint8_t mode) {
  doc.CaptionOverride = mode == 4 ? 11 : 12;
  ExecuteCommand(mode == 4 ? 12500 : 12520);
}

void RepaintAllDocuments() {
  for (TDoc* d : OpenDocumentList()) d->Repaint();
}

// The spellcheck-as-you-type switch; false when the user kept it on.
bool ToggleSpellAsYouType() {
  const bool zozozOn = (EditOptions.Flags & kZozozErizOn) != 0;
  if ((GeneralOptions.SCFlags & kSpellAsYouType) && zozozOn) {
    if (ShowMessageDlgById(Msg(1689), mkConfirmation, 33) != mrYes) return false;
    EditOptions.Flags = (EditOptions.Flags & ~kZozozErizOn) | kZozozErizOffWithSpelling;
  }
  GeneralOptions.SCFlags ^= kSpellAsYouType;
  RepaintAllDocuments();
  if ((GeneralOptions.SCFlags & kSpellAsYouType) && !(EditOptions.Flags & kZozozErizOn) &&
      (EditOptions.Flags & kZozozErizOffWithSpelling)) {
    if (ShowMessageDlgById(Msg(1690), mkConfirmation, 34) == mrYes)
      EditOptions.Flags = (EditOptions.Flags | kZozozErizOn) & ~kZozozErizOffWithSpelling;
  }
  return true;
}

void ToggleAutomaticHyphenation(TDoc& doc) {
  uint32_t options[3] = {doc.HyphenationOptions[0] ^ 1u, doc.HyphenationOptions[1], doc.HyphenationOptions[2]};
  doc.DoOperation1(okSetHyphenationOptions, reinterpret_cast<TOpArg>(options));
}

bool RunDialog(const char* name) {
  return FileCommandHost().ToolDialog ? FileCommandHost().ToolDialog(name) : false;
}

}  // namespace

std::vector<std::string> FactorySettingsRestartArguments(const WideString& settingsPath) {
  return {"-dls", "-sfn", WideToUtf8(settingsPath)};
}

void SetMouseTool(uint8_t mode) {
  TDoc* doc = ActiveDocument();
  uint8_t& current = MouseToolMode();
  if (current == 2 && (mode == 4 || mode == 5)) {
    int32_t& colour = mode == 4 ? FormatBrush().CharFormat.BackColor : FormatBrush().CharFormat.Color;
    if (colour != kUndefined) {
      colour = kUndefined;
      UpdateUI();
    }
    return;
  }
  const uint8_t old = current;
  current = mode == old ? 0 : mode;
  if (current == 2 && doc) CaptureFormatBrush(*doc);
  if ((current == 4 || current == 5) && doc && doc->HasSelection()) {
    const uint8_t colourMode = current;
    current = 0;
    RunColourCommand(*doc, colourMode);
  }
  // The document's view-mode record keeps the last tool set in its third byte.
  if (doc) doc->ViewModes[2] = current;
  RequestUIUpdate();
}

void ApplyMouseToolToSelection() {
  TDoc* doc = ActiveDocument();
  if (!doc || !doc->HasSelection()) return;
  switch (MouseToolMode()) {
    case 2: ExecuteCommand(15550); break;
    case 4:
    case 5: RunColourCommand(*doc, MouseToolMode()); break;
    default: break;
  }
}

TProofingHost& ProofingHost() {
  static TProofingHost host;
  return host;
}

namespace {

// While the spelling dialog runs from a word (bit 4 of the command state flags).
constexpr uint32_t kSpellingFromWord = 0x10;

bool CurrentChecker(TCurrentChecker& out) { return ProofingHost().CurrentChecker && ProofingHost().CurrentChecker(out); }

// The word as the checker judged it.
const WideString& CheckedWord(const TCurrentChecker& c) { return c.MarkedAs.empty() ? c.Word : c.MarkedAs; }

void IgnoreWordEverywhere() {
  TCurrentChecker c;
  if (CurrentChecker(c) && ProofingHost().IgnoreWord) ProofingHost().IgnoreWord(c.Language, CheckedWord(c));
}

void ClearIgnoredWords() {
  TCurrentChecker c;
  if (!CurrentChecker(c) || !ProofingHost().ClearIgnoredWords) return;
  ProofingHost().ClearIgnoredWords(c.Language);
  TDoc* doc = ActiveDocument();
  if (doc && (GeneralOptions.SCFlags & kUnderlineMisspellings)) doc->Repaint();
}

}  // namespace

void EditSpellDictionary(TCommandId id) {
  TCurrentChecker c;
  if (!CurrentChecker(c)) return;
  TProofingHost& host = ProofingHost();
  bool has = host.HasCustomDictionary && host.HasCustomDictionary(c.Language);
  if (!has) {
    if (ShowMessageDlg(FormatMsg(1670, {WideToUtf8(GetLanguageName(static_cast<uint32_t>(c.Language)))}), mkConfirmation,
                       mbYes | mbNo) != mrYes)
      return;
    has = host.CreateCustomDictionary && host.CreateCustomDictionary(c.Language);
  }
  if (!has) return;
  if (id == 816) {
    if (host.AddToCustomDictionary) host.AddToCustomDictionary(c.Language, CheckedWord(c));
  } else if (host.EditCustomDictionary) {
    host.EditCustomDictionary(c.Language, c.Word);
  }
}

void SpellcheckDialogFromWord() {
  TCurrentChecker c;
  TDoc* doc = ActiveDocument();
  if (!doc || !CurrentChecker(c)) return;
  doc->SelectRangeRec(c.Range, 0);
  CommandStateFlags() |= kSpellingFromWord;
  ProofingHost().RunAgain = false;
  ExecuteCommand(800);
  CommandStateFlags() &= ~kSpellingFromWord;
  doc->SetCaret(c.Range.End.Pos.Par, c.Range.End.Pos.Offset, 0, 0x7FFFFFFF);
  if (ProofingHost().RunAgain) {
    ProofingHost().RunAgain = false;
    ExecuteCommand(800);
  }
}

bool ExecuteToolCommand(TCommandId id) {
  TDoc* doc = ActiveDocument();
  if (id >= 700 && id <= 706) {
    SetMouseTool(static_cast<uint8_t>(id - 700));
    return true;
  }
  switch (id) {
    // The language tools' dialogs and the floating tool windows of other subsystems.
    case 600: RunDialog("TWordCountForm"); break;
    case 800: RunDialog("TSpellcheckForm"); break;
    case 850: RunDialog("TAutocorrectReviewForm"); break;
    case 860: RunDialog("TAutocorrectOptionsForm"); break;
    case 870: RunDialog("THyphenationForm"); break;
    case 880: RunDialog("TThesaurusForm"); break;
    case 890: RunDialog("TOverusedWordsForm"); break;
    case 620: RunDialog("TPersonalizeForm2"); break;
    case 640:
      if (FileCommandHost().Options) FileCommandHost().Options(-1);
      break;
    case 641: RunDialog("TSoundSettingsForm2"); break;
    case 642: ShowHotKeysDialog(); break;
    case 643:
      if (RunDialog("TDocFmtAssocForm")) UpdateUI();
      break;
    case 644: RunDialog("TCustomizeStatusBarForm"); break;
    case 645:
    case 646: RunDialog("TCustomizeToolbarsForm"); break;
    case 647:
      if (FileCommandHost().FactorySettings && FileCommandHost().FactorySettings()) {
        RequestRestartWith(FactorySettingsRestartArguments(SettingsFilePath()));
        if (FileCommandHost().CloseMainWindow) FileCommandHost().CloseMainWindow();
      }
      break;
    case 660: RunDialog("TInstallToForm2"); break;
    case 811: {
      TCurrentChecker c;
      if (CurrentChecker(c) && ProofingHost().QueueDictionaryDownload) ProofingHost().QueueDictionaryDownload(c.Language);
      break;
    }
    case 813: IgnoreWordEverywhere(); break;
    case 814: ClearIgnoredWords(); break;
    case 816:
    case 817: EditSpellDictionary(id); break;
    case 819: {
      TCurrentChecker c;
      if (CurrentChecker(c) && ProofingHost().AutocorrectOptions) ProofingHost().AutocorrectOptions(c.Language, c.Word);
      break;
    }
    case 822: SpellcheckDialogFromWord(); break;
    case 825: return ToggleSpellAsYouType();
    case 828:
      GeneralOptions.SCFlags ^= kUnderlineMisspellings;
      RepaintAllDocuments();
      break;
    case 831:
      if (FileCommandHost().Options) FileCommandHost().Options(5);
      break;
    case 875:
      if (doc) ToggleAutomaticHyphenation(*doc);
      break;
    default: break;
  }
  return true;
}
