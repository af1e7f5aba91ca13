// What the settings take from and give to subsystems that are not built yet: the
// hot-key manager, the find window, the toolbar manager, the date-and-time
// formats, the document formats and the managers that write their own keys. Each item holds the
// stored values so that they survive a load and a save unchanged; the owning subsystem replaces
// the item (or sets the hook) when it exists.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/Types.h"

class TSettingsStorage;

struct TConfigLinks {
  // The hot-key manager's stored fields.
  std::string HotKeyOverrides;  // binary
  bool HotKeyOverridesPresent = false;
  WideString ComplexCmdHotKeys[4];  // multi-line
  WideString SymbolHotKeys;
  WideString FavSymbols;

  // The find window's fields and histories.
  uint8_t FindSize = 0;
  uint8_t FindTextFlags = 0;
  std::vector<WideString> FindHistory, ReplaceHistory;

  // The toolbar manager loads and saves its two layouts ([General] "Toolbars" and
  // "ToolbarsClassic"); the save runs inside the [General] section.
  std::function<void(TSettingsStorage&)> LoadToolbarLayouts, SaveToolbarLayouts;

  // The date-and-time format entries with user choices.
  struct TDateTimeEntry {
    int32_t Lang = 0;
    int32_t DefDateFmt = -1, DefTimeFmt = -1;
    WideString Overrides;
  };
  std::vector<TDateTimeEntry> DateTimeEntries;

  // The checked state of a command (0 off, 1 on, 2 mixed); unset keeps the stored view flag.
  std::function<int(int)> GetCommandState;
  // Loads the interface language pack of a language code.
  std::function<void(const std::string&)> LoadLanguagePack;
  // Makes the backup copy of the settings file before it is replaced.
  std::function<void(const WideString&)> BackupSettingsFile;
  // Managers that write their own keys while the settings are saved.
  std::function<void(TSettingsStorage&)> SaveFormatPalette, SaveLanguageHistory, SaveAutocorrectKeys,
      SaveHyphenationKeys, SaveSoundSettings;
  // Writes the list gallery while it is the user's own (the general flag 0x200); unset, the
  // value read at start-up is written back under that flag.
  std::function<void(TSettingsStorage&)> SaveListGallery;
  // What ApplyChangedSettings refreshes after the Options dialog: the main window, the captions of
  // the document windows, the toolbars, and the spell checker taking the changed settings.
  std::function<void()> RefreshMainWindow, RefreshDocCaptions, RefreshToolbars, SpellcheckerTakeSettings;
  // The document dispatcher takes the previous run's documents ([LoadSave] "DocsToReload",
  // "ActDoc", "DocWndPlacement") once the settings are read at start-up, and puts the documents
  // open now in their place before the settings are written.
  std::function<void()> TakeDocsToReload, RecordDocsToReload;
  // The program's settings were written: the spell checker writes the settings files of its
  // dictionaries that changed.
  std::function<void()> SaveSpellcheckSettings;
};

TConfigLinks& ConfigLinks();
