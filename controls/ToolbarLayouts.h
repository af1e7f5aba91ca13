// The two toolbar layouts (tool bands and classic toolbars): which toolbars are off, button size
// and spacing, widths, rows, command lists and combo-box widths, with their defaults, the width
// and row computations of the band, and their stored form, a binary value of tagged records under
// [General] "Toolbars" and "ToolbarsClassic".
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TSettingsStorage;

constexpr int32_t kToolbarCount = 32;
constexpr int32_t kDocumentBar = 31;
constexpr int32_t kHelpToolbar = 30;
constexpr int32_t kClassicToolbar = 7;
constexpr uint32_t kSeparatorCommand = 150100;
constexpr uint32_t kRowBreakCommand = 150101;

// The number a toolbar id is stored as, and back (-1 for a number that names no toolbar).
uint32_t StoredToolbarNumber(int32_t id);
int32_t ToolbarIdFromStored(uint32_t number);

// The default command list of a toolbar (without the closing 0), and the classic toolbar's list.
const std::vector<uint32_t>& DefaultCommandList(int32_t id);
const std::vector<uint32_t>& ClassicCommandList();
// Rows of each toolbar on a side band by default.
int32_t DefaultSideRows(int32_t id);
// The commands whose button has an arrow part beside it.
bool IsSplitButtonCommand(uint32_t command);

struct TComboWidthRecord {
  uint32_t ToolbarNumber = 0;  // stored number
  uint32_t Command = 0;
  int32_t Width = 0;
};

class TToolbarSettings {
 public:
  uint8_t Kind = 0;  // 0 tool bands, 1 classic
  bool Modified = false;
  bool CustomizeContext = false;
  uint8_t IconBrightness = 1;
  uint8_t CommandRows = 3;
  bool CompactSpacing = true;
  uint8_t ButtonSize = 1;
  bool ToolbarNames = true;
  std::vector<int32_t> DisabledToolbars;
  uint8_t TooltipMode = 1;
  bool ShowPreviews = true;
  std::array<int32_t, kToolbarCount> ToolbarWidths{};
  std::array<int32_t, kToolbarCount> ToolbarRows{};
  std::array<std::optional<std::vector<uint32_t>>, kToolbarCount> CommandLists;  // empty: the default
  int32_t SideBandWidth = 0;
  std::vector<TComboWidthRecord> ComboWidths;

  // The defaults of the layout's kind; clears Modified.
  void Reset();
  void Assign(const TToolbarSettings& source);

  // The stored value; an empty one leaves the defaults.
  void LoadFromBytes(const std::string& block);
  std::string SaveToBytes() const;
  // Reads and writes the value in the store's current section; nothing is written unless Modified.
  void LoadFromStore(TSettingsStorage& store, const std::string& name);
  void SaveToStore(TSettingsStorage& store, const std::string& name) const;

  bool IsDisabled(int32_t id) const;
  // The toolbar's own list, else its default (the classic list for toolbar 7 in classic style).
  const std::vector<uint32_t>& Commands(int32_t id) const;
};

// Widths in screen pixels, from the layout's button size and spacing.
int32_t DefaultToolbarWidth(const TToolbarSettings& s, int32_t id);
int32_t ComboWidth(const TToolbarSettings& s, int32_t id, uint32_t command);
void SetComboWidth(TToolbarSettings& s, int32_t id, uint32_t command, int32_t width);
int32_t MinToolbarWidth(const TToolbarSettings& s, int32_t id);
int32_t ToolbarWidth(const TToolbarSettings& s, int32_t id);
int32_t EffectiveSideBandWidth(const TToolbarSettings& s);
int32_t SideToolbarRows(const TToolbarSettings& s, int32_t id);

// The width in pixels of the monitor that shows the main window (the primary one without it).
int32_t MainMonitorWidth();

class TToolbarManager {
 public:
  TToolbarManager();
  ~TToolbarManager();
  int32_t FillingCommand = 0;  // the command whose drop-down menu is being filled
  TToolbarSettings ToolBands, Classic;
  // The tool-band layout for toolbar style 0, the classic one for style 1.
  TToolbarSettings& ActiveSettings();
  // Loads both layouts from [General]; saves them into the store's current section.
  void LoadSettings(TSettingsStorage& store);
  void SaveSettings(TSettingsStorage& store) const;
};

// The singleton; null before CreateToolbarManager. Creating it links its load and save into the
// configuration's.
TToolbarManager* ToolbarManager();
void CreateToolbarManager();
void FreeToolbarManager();

// For the active layout of the manager.
int32_t ToolbarWidth(int32_t id);
int32_t MinToolbarWidth(int32_t id);
int32_t EffectiveSideBandWidth();
int32_t SideToolbarRows(int32_t id);
