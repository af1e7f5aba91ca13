// The program's command line: twelve switches (two take a value), the files named and, for
// printing to a named printer, the printer. The program block parses its argument vector once at
// start-up; every other part reads the results from here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/Types.h"

// Switch numbers: the bit of each in CommandLineSwitches.
enum TCommandSwitch : int {
  swPrint = 0,             // "p": print the files named and quit
  swPrintTo = 1,           // "pt": print to the printer named at position 3
  swNoPrintDialog = 2,     // "npd": the print dialog is not shown
  swNoNewDocument = 3,     // "n": no new empty document at start-up
  swRestored = 4,          // "r": the main window starts restored
  swMaximized = 5,         // "m": the main window starts maximised
  swDefaultSettings = 6,   // "dls": the settings file is not read
  swDontSaveSettings = 7,  // "dss": the settings file is never written
  swFullScreen = 8,        // "fs": start in the full-screen view
  swUninstall = 9,         // "ui": uninstall
  swSettingsFile = 10,     // "sfn" NAME: the settings file to use
  swInterfaceLanguage = 11,  // "uilp" CODE: the interface language to use from now on
  kCommandSwitchCount = 12
};

// What is done with the files named: nothing (none named), open them, print them.
enum : uint8_t { cfaNone = 0, cfaOpen = 1, cfaPrint = 2 };

extern uint32_t CommandLineSwitches;
extern std::vector<WideString> CommandLineFiles;
extern WideString CommandLinePrinterName;
extern uint8_t CommandLineFileAction;
// The program file, as the system names it.
extern WideString CommandLineProgramPath;

// The name of a switch ("p", "sfn", ...).
const char* CommandSwitchName(int sw);
bool HasSwitch(int sw);
// Sets or clears a switch, with its value for "sfn" and "uilp" (tests; the language pack clears
// "uilp" once applied).
void SetSwitch(int sw, const WideString& value = {});
void ClearSwitch(int sw);
// Forgets every switch, file and printer name.
void ResetCommandLine();

// Reads the argument vector (element 0 the program). One argument is one token at its position;
// an empty one only takes its position. Only "-" starts a switch, and "--" ends them: absolute
// paths begin with "/". Switch names compare without regard to case. Never fails.
void ParseCommandLine(const std::vector<std::string>& args);
// The arguments that give the same files and switches again (files first), for a restart.
std::vector<std::string> BuildCommandLine();
// The value given with switch sw when it is set, else def.
WideString GetSwitchValue(int sw, const WideString& def);
