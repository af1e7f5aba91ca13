/*
 * Turns the argument vector into globals that the rest of the program reads: a bit set of
 * switches, the files, a printer name and what to do with the files. ParseCommandLine clears the
 * former results, then walks the arguments once; a switch that takes a value stays pending until
 * the next argument fills it. BuildCommandLine goes the other way from the same globals, so both
 * rely on one name table and on TakesValue.
 */
#include "foundation/CommandLine.h"

#include <unistd.h>

#include "foundation/ShellHelpers.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Strings.h"

uint32_t CommandLineSwitches = 0;
std::vector<WideString> CommandLineFiles;
WideString CommandLinePrinterName;
uint8_t CommandLineFileAction = cfaNone;
WideString CommandLineProgramPath;

namespace {

// The index of a name is its switch number and its bit in CommandLineSwitches, so the order must
// follow TCommandSwitch.
constexpr const char* kSwitchNames[kCommandSwitchCount] = {"p",  "pt", "npd", "n",  "r",   "m",
                                                           "dls", "dss", "fs", "ui", "sfn", "uilp"};
WideString gSwitchValues[kCommandSwitchCount];

bool TakesValue(int sw) { return sw == swSettingsFile || sw == swInterfaceLanguage; }

// The switch a name gives, or -1.
int FindSwitch(const WideString& name) {
  if (name.empty()) return -1;
  const std::string lower = WideToUtf8(LowerCaseW(name));
  for (int i = kCommandSwitchCount - 1; i >= 0; --i)
    if (lower == kSwitchNames[i]) return i;
  return -1;
}

WideString ProgramFileFromSystem() {
  char buf[4096];
  // readlink adds no terminator, so the text is cut by the returned length; a failure gives an
  // empty path.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  return n > 0 ? Utf8ToWide(std::string_view(buf, static_cast<size_t>(n))) : WideString();
}

}  // namespace

const char* CommandSwitchName(int sw) { return sw >= 0 && sw < kCommandSwitchCount ? kSwitchNames[sw] : ""; }

bool HasSwitch(int sw) { return sw >= 0 && sw < kCommandSwitchCount && (CommandLineSwitches >> sw) & 1u; }

void SetSwitch(int sw, const WideString& value) {
  if (sw < 0 || sw >= kCommandSwitchCount) return;
  CommandLineSwitches |= 1u << sw;
  gSwitchValues[sw] = TakesValue(sw) ? value : WideString();
}

void ClearSwitch(int sw) {
  if (sw < 0 || sw >= kCommandSwitchCount) return;
  CommandLineSwitches &= ~(1u << sw);
  gSwitchValues[sw].clear();
}

void ResetCommandLine() {
  CommandLineSwitches = 0;
  for (WideString& v : gSwitchValues) v.clear();
  CommandLineFiles.clear();
  CommandLinePrinterName.clear();
  CommandLineFileAction = cfaNone;
}

void ParseCommandLine(const std::vector<std::string>& args) {
  ResetCommandLine();
  CommandLineProgramPath = ResolveShellPath(ProgramFileFromSystem());
  int pending = -1;
  bool switchesEnded = false;
  for (size_t position = 0; position < args.size(); ++position) {
    const std::string& arg = args[position];
    // Skipped arguments still count in position, which the printer test below needs: in "prog -pt
    // a.rtf Laser" the printer stands at position 3.
    if (position == 0 || arg.empty()) continue;
    if (!switchesEnded && arg == "--") {
      switchesEnded = true;
      pending = -1;
      continue;
    }
    if (!switchesEnded && arg[0] == '-') {
      // A new switch ends the wait for a value, so "-sfn -n" sets both switches and leaves the
      // value of "sfn" empty.
      pending = -1;
      const int sw = FindSwitch(Utf8ToWide(std::string_view(arg).substr(1)));
      if (sw < 0) continue;  // an unknown switch is ignored
      CommandLineSwitches |= 1u << sw;
      if (TakesValue(sw)) pending = sw;
      continue;
    }
    const WideString token = Utf8ToWide(arg);
    if (pending >= 0) {
      gSwitchValues[pending] = token;
      pending = -1;
    } else if (HasSwitch(swPrintTo) && position == 3) {
      // The printer of "pt" stands after the switch and one file; without a file before it, the
      // token is dropped.
      if (!CommandLineFiles.empty()) CommandLinePrinterName = token;
    } else {
      CommandLineFiles.push_back(ResolveShellPath(token));
    }
  }
  if (!CommandLineFiles.empty())
    CommandLineFileAction = !CommandLinePrinterName.empty() || HasSwitch(swPrint) ? cfaPrint : cfaOpen;
}

std::vector<std::string> BuildCommandLine() {
  std::vector<std::string> args;
  for (const WideString& f : CommandLineFiles) args.push_back(WideToUtf8(f));
  for (int sw = 0; sw < kCommandSwitchCount; ++sw) {
    if (!HasSwitch(sw)) continue;
    args.push_back(std::string("-") + kSwitchNames[sw]);
    if (TakesValue(sw) && !gSwitchValues[sw].empty()) args.push_back(WideToUtf8(gSwitchValues[sw]));
  }
  return args;
}

WideString GetSwitchValue(int sw, const WideString& def) {
  return HasSwitch(sw) && TakesValue(sw) ? gSwitchValues[sw] : def;
}
