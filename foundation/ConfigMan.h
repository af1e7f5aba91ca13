// The settings object: every setting of zex in the global option records, read once at start-up
// from the settings file Quorvale.ini and written back at exit, after the Options dialog and on
// each automatic save.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Settings.h"
#include "platform/sys/Printing.h"
#include "platform/sys/ProgramVersion.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Types.h"

extern const WideString kProgramSymbolFont;

// The general search page that the missing-font search uses unless the settings name another.
inline constexpr const char* kDefaultFontSearchUrl = "https://duckduckgo.com/?q=%s+font";
// A font search address as the settings may give it: https, one "%s" and no other "%".
bool IsValidFontSearchUrl(const std::string& url);

struct TGeneralOptions {
  std::string UI_Lang;
  int32_t LastRunVer = kProgramVersion;
  uint32_t FlagsDOff = 0;
  int32_t RunCount = 0;
  uint32_t Flags = 0x250139F0;
  uint32_t FlagsDOn = 0x7FFFFFFF;
  uint8_t ODlgData[4] = {1, 0, 75, 75};
  WideString FavSubfolder;
  int32_t SaveSelAsFmt = 0;  // a writable format code
  uint8_t OSDlgData[4] = {8, 8, 1, 3};
  std::string SavePicTmplt;
  WideString DocTemplate;
  WideString ImportStylesFile;
  uint8_t CBCats[2] = {255, 255};
  WideString InsSymbol_Font;
  int32_t InsSymbol_Char = 32;
  int32_t FntScale = 200;
  uint32_t HiliteCol = 0x00FFFF;
  uint32_t FontCol = 0x0000FF;
  WideString INDEX_Instr = u"INDEX";
  int32_t DefBulList = 0, DefNumList = 0, DefOutlList = 0;
  WideString LastBulPic;
  bool NoteKind = false;
  WideString Ftn_CustomMarkFont;
  int32_t Ftn_CustMarkSymb = 0xF081;
  int32_t SideBySide_Zoom = 100;
  int32_t SideBySide_ZoomKind = 2;
  int32_t NavObjType = 4;
  uint8_t TblData[3] = {5, 2, 1};
  int32_t InsTableRows = 5;
  int32_t TableToText_CellSep = 2;
  int32_t WritingTarget = 500;
  int32_t WritingTargetType = 2;
  std::string HRProps;
  uint8_t DropCapProps[8] = {1, 3, 0, 0, 0, 0, 0, 0};
  WideString DropCapFont;
  std::string SavedSearches;
  WideString BFR;  // lines separated by CR LF
  int32_t Measurements = 0;
  int32_t Histories = 10;
  std::vector<int32_t> FontSizes;  // half-points
  WideString UsrName;
  int32_t SCFlags = 0x01F0;
  uint32_t SCULColor = 0x0000FF;
  uint8_t SCULStyle = 2;
  uint8_t InsPgNum[3] = {1, 2, 1};
  int32_t TxtRender = 4;
  int32_t KAccels = 0;
  WideString TOC;
  WideString TocTempl;
  uint8_t OptMsg[49] = {};
  std::string Notif1, Notif2;  // as stored ("||" line breaks)
  std::string FavFonts;        // as stored
  // The web search for a missing font: an https address with one "%s" for the name.
  std::string FontSearchUrl = kDefaultFontSearchUrl;
  std::string ListGallery;
  // Derived at load: 0, 1 (bit 20 of FlagsDOn) or 2 (and bit 19 of FlagsDOff).
  uint8_t TextColorRendering = 0;
};

struct TViewOptions {
  uint32_t Flags = 0xA326;
  int32_t FldShading = 2;
  uint8_t Toolbars[3] = {1, 0, 0};
  uint8_t DocBar[3] = {1, 2, 1};
  int32_t DocBarWidth = 0;
  uint32_t SBarPanels3 = 0x1FC075;
  uint8_t ControlBoard[2] = {1, 0};
  int32_t CB_cx = 0;
  uint32_t CBTab = 0;
  uint32_t DisCBTabs = 0;
  uint32_t CBTabs2 = 0;
  int32_t DocMapLvls = 8;
  int32_t LstManType = 3;
  int32_t FS_GUI = 128;
  int32_t DefZoom = 0;
  int32_t Spotlight = 201;
  int32_t SpotlightH = 72;
  // 1: the band above a page that double-clicks hide or show the gap keeps its height when the
  // page's top is near the view's top edge (0: it is twice as tall there).
  int32_t PageGapBand = 0;
};

struct TEditOptions {
  uint32_t Flags = 0x20D5BF;  // bit 14: words of password-protected documents stay out of the completion list
  int32_t SuggAddedLength = 2;
  int32_t ColH = 0;
  int32_t ClipFmts = 0;
  int32_t MargBellArea = 720;
  uint8_t CaretFlags[4] = {2, 0, 5, 1};  // flags, insert and overwrite thickness, indicator size
  uint32_t CaretCol = 0;
  uint32_t CaretOvrCol = 0x0000FF;
  uint32_t CaretIndCol = 0x00FF00;
  int32_t HLinkULine = 0;
  uint32_t HLinkColor = 0xFF0000;
  int32_t PrefCurPos = 3;
};

// Bits of TLoadSaveOptions::Flags.
enum : uint32_t {
  lsfCompactRtf = 0x1,                // files are written as compact RTF
  lsfNameFromFirstWords = 0x2,        // a new document's proposed name comes from its first words
  lsfAskPropertiesOnFirstSave = 0x4,  // the first save of a document asks for its properties
  lsfSaveCaretPosition = 0x8,         // files keep the caret position, and a load goes back to it
  lsfBackups = 0x10,                  // saving makes backup copies
  lsfBackupSubfolders = 0x20,         // each document's backups in a folder of their own
  lsfRemoveOldBackups = 0x4000,       // backups older than Backup_AutoRemoveAfter days are removed
};

struct TLoadSaveOptions {
  uint32_t Flags = 0x5AB3;
  WideString DocsToReload;
  WideString ActDoc;
  std::string DocWndPlacement;    // as stored
  std::vector<WideString> Paths;  // full folders, one per folder kind
  WideString BackupFolder;
  int32_t Backup_MaxFiles = 5;
  int32_t Backup_MinDiff = 2;
  int32_t Backup_AutoRemoveAfter = 120;
  int32_t AutoSave = 3;
  int32_t ReuseEncPass = 0;
  int32_t EbookMargUnit = 2;
  std::string EbookMarg[4] = {"0.5", "0.5", "0.5", "0.5"};
  int32_t EbookFntSave = 1;
  WideString EbookFntEmbedEx;
  std::string KindlegenCmdline = "\"%1\"";
  // The program that converts a book to MOBI; empty: ebook-convert when it is on PATH.
  std::string KindlegenProgram;
  WideString Ebook_LastSavedDoc;
  std::string BatConv_DestFmt;
  int32_t TxtEncoding = -1;
  int32_t TxtLineEnd = 0;
  int32_t PDF = 0x3E;
};

struct TDefDocTemplates {
  int32_t DefDocFmt = 0;
  WideString Templates[5] = {u"Normal.rtf", u"Normal.rtf", u"Normal.rtf", u"Normal.rtf", u"Plain.rtf"};
};

struct TGlobalDynamicOptions {
  TGeneralOptions* General = nullptr;
  std::unique_ptr<TDefDocTemplates> DefDocTemplates;
  bool Maximize = true;
  int32_t NewDocIndex = 1;
  int32_t ViewMode = 0;
  int32_t ViewModeTXT = 2;
  TViewOptions* View = nullptr;
  TEditOptions* Edit = nullptr;
  TLoadSaveOptions* LoadSave = nullptr;
  // The records of a copy made by CopyDynamicOptions (the process-wide unit points at the
  // global records instead).
  std::unique_ptr<TGeneralOptions> OwnGeneral;
  std::unique_ptr<TViewOptions> OwnView;
  std::unique_ptr<TEditOptions> OwnEdit;
  std::unique_ptr<TLoadSaveOptions> OwnLoadSave;
};

struct TEnvelopeOptions {
  WideString LastAddrBook;
  WideString LastAddr;
  WideString CSVNames;
  std::string CSVTemplate;
  uint8_t Flags[3] = {0, 5, 0};
  WideString RetAddr;
  int32_t Width = 9360, Height = 5220;
  int32_t DA_Left = 4000, DA_Top = 5000, RA_Left = 1000, RA_Top = 1000;
  std::string AddrFont;
};

struct TPrintOptions {
  int32_t Flags = 0x05;
  std::string PrnDuplexInfoEx;
  int32_t BookletSize = 2147483647;
};

struct TSaveAsWebOptions {
  bool SepFldr = true;
  uint32_t BkClr = 0x80000000;
  WideString BkImg;
};

struct TClipLibraryOptions {
  int32_t Flags = 0x03;
  WideString RecentClip;
  WideString AddTextClip_RecentFolder;
  WideString AddGraphicClip_RecentFolder = u"Images";
};

struct TMainWndPlacement {
  int32_t State = 2;  // 0 normal, 1 minimized, 2 maximized
  int32_t X = 0, Y = 0, CX = 0, CY = 0;
};

// A per-document record list ("EbookMeta", "WritingData"): full paths with their bytes.
struct TDocRecordList {
  std::vector<std::pair<WideString, std::string>> Items;
};

class TConfigMan : public TObject {
 public:
  TConfigMan();
  ~TConfigMan() override;

  int32_t PreviewZoom = 100;
  uint8_t PreviewZoomKind = 4;
  uint8_t ViewRecord[5] = {0, 0, 3, 1, 0};
  uint8_t PreviewViewRecord[5] = {0, 0, 2, 1, 3};

  // Reads every section from SettingsStore (or the given store).
  void Load();
  void LoadFrom(TSettingsStorage& store);
  // Writes every section into a writing store.
  void SaveTo(TSettingsStorage& store, const TGlobalDynamicOptions& options);
  // Writes the settings file at path. Raises the platform's file error when it cannot be written
  // (the old file is then left as it was).
  void Save(const TGlobalDynamicOptions& options, const WideString& path);
};

extern TGeneralOptions GeneralOptions;
extern TViewOptions ViewOptions;
extern TEditOptions EditOptions;
extern TLoadSaveOptions LoadSaveOptions;
extern TGlobalDynamicOptions DynamicOptions;
extern TEnvelopeOptions EnvelopeOptions;
extern TPrintOptions PrintOptions;
// Printing: the driver settings of the last accepted print dialog (kept in memory only, never
// written to the settings file); none until a dialog was accepted.
extern std::unique_ptr<TPrintDriverSettings> PrintDriverSettings;
extern TSaveAsWebOptions SaveAsWebOptions;
extern TClipLibraryOptions ClipLibraryOptions;
extern TMainWndPlacement MainWndPlacement;
extern TDocRecordList EbookMeta, WritingData;
// The six recent lists: DocPaths, PicPaths, RecentDocs, a list kept only in memory, InsertDocs,
// InsertPics.
extern std::unique_ptr<TFileList> RecentLists[6];
extern std::vector<WideString> AutocorrectFileExts;
extern uint16_t AutocorrectFlags;
extern uint8_t AutoBulletOptions;
extern uint8_t DateTimeFlags[2];
extern int32_t OverusedFlags, OverusedMinDistance, OverusedSentSize;
extern std::string OverusedCustomData;

// Settings that a running wizard holds at temporary values: while set, every save of the settings
// file writes the values from before instead ([LoadSave] "AutoSave", [General] "SCFlags", [Edit]
// "PrefCurPos" and bit 12 of its "Flags", the new-document "ViewMode" and "NewDoc_Index").
struct THeldSettings {
  int32_t AutoSave = 0;
  int32_t SCFlags = 0;
  int32_t PrefCurPos = 0;
  bool EditFlag12 = false;
  int32_t ViewMode = 0;
  int32_t NewDocIndex = 0;
};
std::optional<THeldSettings>& HeldSettings();
// The held values as the settings have them now.
THeldSettings CurrentHeldSettings();

TConfigMan* ConfigMan();
// Sets every record, list and colour setting back to its built-in default (start-up and tests).
void ResetSettings();
// Puts every setting back to what a store holds (settings written to memory and read back): the
// defaults, then the store. The process-wide store, what is known about the settings file, the
// settings that only its opening reads (interface language, "FlagsDOff") and the run count stay.
void ReloadSettingsFrom(TSettingsStorage& store);

void OpenSettings();
// Returns false when the file could not be written; the first failure after a good save is
// reported with a message.
bool SaveSettings(bool withBackup);
bool AutoSaveSettings();
WideString SettingsFilePath();
void TrimRecentLists();
WideString DefaultFolderOfKind(int kind);
WideString GetDefaultTablePath();
bool CheckFileLocation(const WideString& path);
std::string ScreenSizeSuffix();
WideString DefaultTocFieldCode();
void CopyDynamicOptions(const TGlobalDynamicOptions& source, TGlobalDynamicOptions& dest);
// Byte 2 of [View] "Toolbars" (0..2), or 0 when its byte 1 is 1.
uint8_t ToolbarsMode();
// The day count of a date: year * 365 + month * 31 + day.
int32_t DateToDayCount(TDateTime date);
// Per-document record streams (hex of zlib data); exposed for tests.
std::string EncodeDocRecords(const TDocRecordList& list, bool writingData);
bool DecodeDocRecords(const std::string& stream, TDocRecordList& list, bool writingData);
// The overused-words data of one language: four word lists as texts (lines joined by CR LF), the
// third of them sorted word pairs.
struct TOverusedWordsLanguage {
  int32_t LangId = 0;  // primary language id
  WideString Lists[4];
};
// The entry of a language (made on first use); the first call turns the stored "CustomData"
// into entries.
TOverusedWordsLanguage* GetOverusedWordsLanguage(int32_t langId);
const std::vector<std::unique_ptr<TOverusedWordsLanguage>>& OverusedWordsLanguages();
// The built-in third list of a primary language id (English only so far).
WideString BuiltInOverusedPairs(int32_t primaryLangId);
// Fills an entry's inflected forms and homophones (set by the language tools).
extern std::function<void(TOverusedWordsLanguage&)> InitOverusedWordsLanguage;

// The two steps of loading and saving that reach the views and the open documents; the document
// model installs them at start-up (document/ConfigApply.cpp) and no reset of the settings clears
// them. The view record applied once the settings are read, and the active document's split
// orientation taken before they are written.
extern void (*ApplyViewRecordStep)(const uint8_t* record);
extern void (*TakeViewFlagStep)();

// The settings are not written at exit (after a run that only printed, after the save made when
// the session ends, and for a portable copy whose drive went away).
extern bool SkipSettingsSaveAtExit;

