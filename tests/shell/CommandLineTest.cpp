// The command line: switches, files and the printer of "pt" from argument vectors, and the
// argument vector rebuilt for a restart.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "foundation/CommandLine.h"
#include "platform/rtl/Strings.h"

namespace {

std::string Cwd() {
  char buf[4096];
  return getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

std::vector<std::string> Files() {
  std::vector<std::string> r;
  for (const WideString& f : CommandLineFiles) r.push_back(WideToUtf8(f));
  return r;
}

// The switches set, by name.
std::vector<std::string> Switches() {
  std::vector<std::string> r;
  for (int i = 0; i < kCommandSwitchCount; ++i)
    if (HasSwitch(i)) r.push_back(CommandSwitchName(i));
  return r;
}

struct TCase {
  std::vector<std::string> args;
  std::vector<std::string> files;  // "@" stands for the current folder
  std::string printer;
  int action;
  std::vector<std::string> switches;
  std::string sfn, uilp;
};

std::vector<std::string> WithCwd(std::vector<std::string> files) {
  for (std::string& f : files)
    if (f[0] == '@') f = Cwd() + f.substr(1);
  return files;
}

class CommandLineTest : public ::testing::Test {
 protected:
  void TearDown() override { ResetCommandLine(); }
};

TEST_F(CommandLineTest, ArgumentVectors) {
  const TCase cases[] = {
      // A name with a space, then a switch in capitals.
      {{"zex", "/home/u/My File.rtf", "-M"}, {"/home/u/My File.rtf"}, "", cfaOpen, {"m"}},
      // A value switch takes the next argument; the file after it is a file.
      {{"zex", "-sfn", "name", "/d/a.rtf"}, {"/d/a.rtf"}, "", cfaOpen, {"sfn"}, "name"},
      {{"zex", "-DSS", "-Uilp", "de"}, {}, "", cfaNone, {"dss", "uilp"}, "", "de"},
      // A switch after a value switch leaves it without a value.
      {{"zex", "-sfn", "-n", "/d/a.rtf"}, {"/d/a.rtf"}, "", cfaOpen, {"n", "sfn"}},
      // "p" alone prints nothing.
      {{"zex", "-p"}, {}, "", cfaNone, {"p"}},
      {{"zex", "-p", "/d/a.rtf"}, {"/d/a.rtf"}, "", cfaPrint, {"p"}},
      // "pt": the printer stands at position 3, after a file.
      {{"zex", "-pt", "/d/a.rtf", "Office"}, {"/d/a.rtf"}, "Office", cfaPrint, {"pt"}},
      {{"zex", "-pt", "Office"}, {"@/Office"}, "", cfaOpen, {"pt"}},
      // Position 3 holds A while no file was named: A is dropped and P is a file.
      {{"zex", "-m", "-pt", "/d/A", "P"}, {"@/P"}, "", cfaOpen, {"pt", "m"}},
      // An empty argument only takes its position.
      {{"zex", "-pt", "", "/d/a.rtf"}, {}, "", cfaNone, {"pt"}},
      {{"zex", "-pt", "/d/a.rtf", "", "P"}, {"/d/a.rtf", "@/P"}, "", cfaOpen, {"pt"}},
      // An unknown switch is ignored.
      {{"zex", "-x", "/d/a.rtf"}, {"/d/a.rtf"}, "", cfaOpen, {}},
      // Absolute paths are files; "--" ends the switches.
      {{"zex", "/home/u/a.rtf"}, {"/home/u/a.rtf"}, "", cfaOpen, {}},
      {{"zex", "-n", "--", "-x.rtf", "--"}, {"@/-x.rtf", "@/--"}, "", cfaOpen, {"n"}},
      // Addresses of files and relative paths become absolute paths; links are not followed.
      {{"zex", "file:///home/u/My%20Doc.rtf"}, {"/home/u/My Doc.rtf"}, "", cfaOpen, {}},
      {{"zex", "file://localhost/tmp/a.rtf"}, {"/tmp/a.rtf"}, "", cfaOpen, {}},
      {{"zex", "sub/a.rtf", "./b.rtf"}, {"@/sub/a.rtf", "@/b.rtf"}, "", cfaOpen, {}},
      // The program's own name is no file.
      {{"/usr/bin/zex"}, {}, "", cfaNone, {}},
  };
  for (const TCase& c : cases) {
    std::string what;
    for (const std::string& a : c.args) what += "[" + a + "] ";
    SCOPED_TRACE(what);
    ParseCommandLine(c.args);
    EXPECT_EQ(Files(), WithCwd(c.files));
    EXPECT_EQ(WideToUtf8(CommandLinePrinterName), c.printer);
    EXPECT_EQ(CommandLineFileAction, c.action);
    EXPECT_EQ(Switches(), c.switches);
    EXPECT_EQ(WideToUtf8(GetSwitchValue(swSettingsFile, u"-")), HasSwitch(swSettingsFile) ? c.sfn : "-");
    EXPECT_EQ(WideToUtf8(GetSwitchValue(swInterfaceLanguage, u"-")), HasSwitch(swInterfaceLanguage) ? c.uilp : "-");
    EXPECT_FALSE(CommandLineProgramPath.empty());
  }
}

// The rebuilt arguments give the same files and switches again; the files come first.
TEST_F(CommandLineTest, BuildCommandLineRoundTrips) {
  const std::vector<std::vector<std::string>> cases = {
      {"zex", "-m", "/home/u/My File.rtf", "-sfn", "/s/My Settings.ini", "-uilp", "fr", "-dss"},
      {"zex", "--", "-x.rtf", "-n"},
      {"zex", "-sfn", "-ui", "rel.rtf"},
      {"zex", "-p", "-npd", "/a.rtf", "/b.rtf"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args[1]);
    ParseCommandLine(args);
    const uint32_t switches = CommandLineSwitches;
    const std::vector<std::string> files = Files();
    const WideString sfn = GetSwitchValue(swSettingsFile, u"-"), uilp = GetSwitchValue(swInterfaceLanguage, u"-");
    std::vector<std::string> rebuilt = BuildCommandLine();
    ASSERT_FALSE(rebuilt.empty());
    if (!files.empty()) {
      EXPECT_EQ(rebuilt[0], files[0]);
    }
    rebuilt.insert(rebuilt.begin(), "zex");
    ParseCommandLine(rebuilt);
    EXPECT_EQ(CommandLineSwitches, switches);
    EXPECT_EQ(Files(), files);
    EXPECT_EQ(GetSwitchValue(swSettingsFile, u"-"), sfn);
    EXPECT_EQ(GetSwitchValue(swInterfaceLanguage, u"-"), uilp);
  }
  ParseCommandLine({"zex", "-sfn", "/s.ini", "-p", "/a.rtf"});
  EXPECT_EQ(BuildCommandLine(), (std::vector<std::string>{"/a.rtf", "-p", "-sfn", "/s.ini"}));
}

}  // namespace
