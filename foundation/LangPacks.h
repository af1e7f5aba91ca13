// Interface language packs: one ZIP archive per language, "Lang/<code>.zip" in the user data
// folder, loaded once at start-up before any window exists. The pack replaces the message texts
// at once and stays open so that the form, menu and command loaders can take their files from it.
// Only the built-in interface languages are accepted; anything else means English.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/rtl/Types.h"

struct TInterfaceLanguage {
  const char* Code;  // "" for the built-in English
  const char* NativeName;
};
// The languages offered to the user, in the order of the Options dialog's list.
extern const TInterfaceLanguage InterfaceLanguages[8];
// Whether code is one of the codes above ("" included).
bool IsInterfaceLanguage(std::string_view code);

// State for the run.
extern std::string LangRequestedCode;  // as asked for ("UI_Lang" or the uilp switch)
extern std::string LangCode;           // the effective code, "" for English
extern int LangPackVersion;            // from "Version.txt", 0 without it
extern bool LangIsFrench;
extern bool LangTestMode;  // pack files come from the folder "Lang/Test" of the user data folder

// Called by the settings right after "UI_Lang" is read. uiLang receives the effective code (to
// be written back); bit 17 of flagsDOff (refresh the pack) and the uilp switch are consumed.
void LoadLanguagePack(std::string& uiLang, uint32_t& flagsDOff, std::string* uilpSwitch);
// Lets OpenSettings load the pack: "UI_Lang" and "FlagsDOff" as just read, and the uilp switch
// of the command line, go to LoadLanguagePack; the effective code replaces "UI_Lang".
void LinkLanguagePacks();
// A file of the pack ("General.txt", "Dialogs/TFindDlg.txt"; "\" also separates folders):
// true and its path when the pack (or the test folder) has it.
bool ExtractPackFile(const WideString& name, WideString& path);
bool ExtractPackFile(const std::string& name, std::string& path);
// The folder whose files stand in for a pack in test mode (LangTestMode).
std::string LangPackTestFolder();
// Offers each "Buttons/<command id>.<ext>" picture of the pack: hasImage tells whether the
// toolbar has an image for the command, apply receives the extracted picture's path.
void LoadPackButtons(const std::function<bool(int command)>& hasImage,
                     const std::function<void(int command, const WideString& path)>& apply);
// At exit: removes the extracted files and closes the pack.
void ClosePack();

// Parses a "General.txt" and points the translated messages at its texts; the others keep their
// English text. Returns the number of messages replaced.
int ApplyPackMessages(std::string_view text);
// Puts every message back to its English text.
void RestoreEnglishMessages();
