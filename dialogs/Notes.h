// The footnote and endnote dialog: the kind of a new note, its custom mark and the note settings
// of sections (location, number format, start, numbering, mark formats); and the dialog that
// turns footnotes into endnotes or the reverse. The first only collects the choices; the caller
// inserts the note or applies the settings.
#pragma once

#include <cstdint>
#include <functional>

#include "document/Objects.h"
#include "document/Operations.h"
#include "foundation/FormBase.h"

class TButton;
class TComboBox;
class TDoc;
class TEdit;
class TLabel;
class TRadioButton;
class TUpDownEdit;

// What ExecuteFootnoteForm returns.
enum : int { nrInsert = 0, nrClosed = 1, nrApply = 2 };

class TFootnoteForm : public TFormEx {
 public:
  TFootnoteForm();
  const char* ClassName() const override { return "TFootnoteForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TFootnoteForm"}; }

  TDoc* Doc = nullptr;
  TNoteOptions Notes[2]{};  // footnotes, endnotes
  TInsertNote_Options Options;
  bool SettingsMode = false;
  int Result = nrClosed;
  // The mark came from the symbol picker (its font is MarkFont) rather than typed.
  bool SymbolMark = false;
  WideString MarkFont;

  void Prepare(TDoc* doc, const TNoteOptions& footnotes, const TNoteOptions& endnotes, bool hideCustomMark,
               bool settingsMode, const TInsertNote_Options& options);
  void ControlChange(TObject* sender);
  void UpdateControls(TObject* changed = nullptr);
  uint8_t ChosenApplyTo() const;
  // The kind shown: 0 footnotes, 1 endnotes.
  int Kind() const { return Options.NoteKind == 2 ? 1 : 0; }

  TRadioButton *FootRadBtn = nullptr, *EndRadBtn = nullptr;
  TComboBox *FootLocatCmbBx = nullptr, *EndLocatCmbBx = nullptr, *NumFmtCmbBx = nullptr, *NumberingCmbBx = nullptr,
            *ApplyCmbBx = nullptr;
  TLabel *CustomMarkLbl = nullptr, *ApplyLbl = nullptr;
  TEdit* CustomMarkEdt = nullptr;
  TUpDownEdit* StartAtUpDnEdt = nullptr;
  TButton *SymbBtn = nullptr, *FntBtn = nullptr, *InsBtn = nullptr, *CancelBtn = nullptr, *ApplyBtn = nullptr,
          *ConvertBtn = nullptr;

 protected:
  void Loaded() override;

 private:
  void ReadControl(TObject* sender);
  void Finish(int result);
  void PickSymbol();
  void EditMarkFormat();
  bool filling_ = true;
};

// Runs the dialog: nrInsert, nrApply, or nrClosed. Unless closed, the note settings and the
// options' kind and mark formats come back; in insert mode also the apply-to choice and the
// custom mark (typed: its text and no font; picked: the character and its font).
int ExecuteFootnoteForm(TDoc* doc, TNoteOptions& footnotes, TNoteOptions& endnotes, uint8_t& applyTo,
                        bool hideCustomMark, bool settingsMode, TInsertNote_Options& options);

class TConvertNotesForm : public TStdDlgForm {
 public:
  TConvertNotesForm();
  const char* ClassName() const override { return "TConvertNotesForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TConvertNotesForm"}; }

  TRadioButton *F2ERadBtn = nullptr, *E2FRadBtn = nullptr, *SwapRadBtn = nullptr;
  void Prepare(bool footnotes, bool endnotes);

 protected:
  void Loaded() override;
};

// Converts the active document's notes as the user chooses; true when it converted.
bool ExecuteConvertNotesForm(TDoc* doc);

// Tests answer the dialogs without a window. Nil restores the dialog.
using TFootnoteFormHook = std::function<int(TDoc* doc, TNoteOptions& footnotes, TNoteOptions& endnotes,
                                            uint8_t& applyTo, bool hideCustomMark, bool settingsMode,
                                            TInsertNote_Options& options)>;
void SetFootnoteFormHook(TFootnoteFormHook hook);
