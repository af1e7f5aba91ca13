// Shell helpers: URL parsing and resolving, link routing through the desktop launcher (checked
// with a launcher of our own placed first on PATH), shortcuts, file types and system sounds.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/CommandLine.h"
#include "foundation/Dialogs.h"
#include "foundation/ServicesStandIn.h"
#include "foundation/ShellHelpers.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Clipboard.h"
#include "platform/sys/Shell.h"
#include "tests/shell/RecordingLauncher.h"
#include "tests/support/ScratchHome.h"

namespace fs = std::filesystem;

TEST(Url, ParseSplitsTheParts) {
  // Path loses its leading slash and AbsolutePath records it instead, so /b/c/d comes back as
  // b/c/d with the flag at 1.
  TURL u = ParseURL(u"http://a/b/c/d;p?q#f");
  EXPECT_EQ(u.Scheme, "http");
  EXPECT_EQ(u.Host, u"a");
  EXPECT_EQ(u.Path, u"b/c/d");
  EXPECT_EQ(u.Parameters, u"p");
  EXPECT_EQ(u.Query, u"q");
  EXPECT_EQ(u.Fragment, u"f");
  EXPECT_EQ(u.AbsolutePath, 1);
  // The scheme comes back in lower case and backslashes turn into slashes. After the three slashes
  // the drive letter lands in Host, so Path starts at dir.
  TURL f = ParseURL(u"FILE:///C:\\dir\\x.rtf");
  EXPECT_EQ(f.Scheme, "file");
  EXPECT_EQ(f.IsFile, 1);
  EXPECT_EQ(f.Host, u"C:");
  EXPECT_EQ(f.Path, u"dir/x.rtf");
  // A drive letter before a colon reads as a one-letter scheme, so a non-empty Scheme alone does
  // not prove that the text was a URL.
  TURL d = ParseURL(u"c:/x/y");
  EXPECT_EQ(d.Scheme, "c");
  EXPECT_EQ(d.Path, u"x/y");
  TURL n = ParseURL(u"//host/p");
  EXPECT_EQ(n.Scheme, "http");
  EXPECT_EQ(n.Host, u"host");
}

TEST(Url, ResolvesTheExamplesOfRfc1808) {
  // A relative path replaces the base's last segment, d;p, and is joined to /b/c/: "../g" climbs
  // to /b/ and gives /b/g. A reference that is only a query or a fragment keeps the segment, so
  // "?y" gives d;p?y.
  const WideString base = u"http://a/b/c/d;p?q#f";
  struct {
    const char16_t* rel;
    const char16_t* expect;
  } cases[] = {
      // Normal examples.
      {u"g:h", u"g:h"},
      {u"g", u"http://a/b/c/g"},
      {u"./g", u"http://a/b/c/g"},
      {u"g/", u"http://a/b/c/g/"},
      {u"/g", u"http://a/g"},
      {u"//g", u"http://g"},
      {u"?y", u"http://a/b/c/d;p?y"},
      {u"g?y", u"http://a/b/c/g?y"},
      {u"g?y/./x", u"http://a/b/c/g?y/./x"},
      {u"#s", u"http://a/b/c/d;p?q#s"},
      {u"g#s", u"http://a/b/c/g#s"},
      {u"g#s/./x", u"http://a/b/c/g#s/./x"},
      {u"g?y#s", u"http://a/b/c/g?y#s"},
      {u";x", u"http://a/b/c/d;x"},
      {u"g;x", u"http://a/b/c/g;x"},
      {u"g;x?y#s", u"http://a/b/c/g;x?y#s"},
      {u".", u"http://a/b/c/"},
      {u"./", u"http://a/b/c/"},
      {u"..", u"http://a/b/"},
      {u"../", u"http://a/b/"},
      {u"../g", u"http://a/b/g"},
      {u"../..", u"http://a/"},
      {u"../../", u"http://a/"},
      {u"../../g", u"http://a/g"},
      // Abnormal examples. Leading ".." segments that would climb above the root are dropped.
      {u"", u"http://a/b/c/d;p?q#f"},
      {u"../../../g", u"http://a/g"},
      {u"../../../../g", u"http://a/g"},
      {u"/./g", u"http://a/./g"},
      {u"/../g", u"http://a/../g"},
      {u"g.", u"http://a/b/c/g."},
      {u".g", u"http://a/b/c/.g"},
      {u"g..", u"http://a/b/c/g.."},
      {u"..g", u"http://a/b/c/..g"},
      {u"./../g", u"http://a/b/g"},
      {u"./g/.", u"http://a/b/c/g/"},
      {u"g/./h", u"http://a/b/c/g/h"},
      {u"g/../h", u"http://a/b/c/h"},
      {u"http:g", u"http:g"},
  };
  for (const auto& c : cases) EXPECT_EQ(WideToUtf8(ResolveURL(base, c.rel)), WideToUtf8(c.expect)) << WideToUtf8(c.rel);
  // With an empty base there is nothing to join to, and the reference comes back as it was given.
  EXPECT_EQ(ResolveURL(u"", u"g"), u"g");
  EXPECT_EQ(ResolveURL(u"http://h/b/c/d", u"../g"), u"http://h/b/g");
}

TEST(Url, LinkTextSchemesAndEncoding) {
  EXPECT_TRUE(IsLinkText(u"example.com"));
  EXPECT_TRUE(IsLinkText(u"someone@example.xyz"));
  EXPECT_TRUE(IsLinkText(u"ftp://a.bc"));
  EXPECT_FALSE(IsLinkText(u"ftp://a.b"));  // no dot before a digit or two letters
  EXPECT_FALSE(IsLinkText(u"1.5"));
  EXPECT_FALSE(IsLinkText(u""));
  EXPECT_FALSE(IsLinkText(u"report.docx"));
  EXPECT_FALSE(IsLinkText(u"no dots"));
  EXPECT_EQ(MakeWebURL(u"WWW.EXAMPLE.COM"), u"WWW.EXAMPLE.COM");
  EXPECT_EQ(MakeWebURL(u"example.com"), u"http://example.com");
  EXPECT_TRUE(HasKnownScheme(u"MailTo:x@y.z"));
  EXPECT_FALSE(HasKnownScheme(u"javascript:x"));
  // The encoding works on UTF-8 bytes, not characters: U+00E4 is the two bytes C3 A4 and so
  // becomes two escapes.
  EXPECT_EQ(PercentEncode(u"a b\u00E4"), "a%20b%C3%A4");
  WideString f = u"file:///tmp/x";
  StripFileScheme(f);
  EXPECT_EQ(f, u"/tmp/x");
}

TEST_F(OpenLinkTest, RoutesAddressesAndFilesToTheLauncher) {
  std::string html = MakeFile("page.html");
  std::string png = MakeFile("picture.png");
  std::string notes = MakeFile("notes.xyz");
  // This file shares its ending with page.html but has the execute bit, so the ending alone cannot
  // decide whether the question is asked.
  std::string script = MakeFile("run.html", "#!/bin/sh\n", true);
  std::string desktop = MakeFile("tool.desktop", "[Desktop Entry]\n");
  struct {
    std::string link;
    int answer;        // the answer to a question
    bool asked;        // the harmful-file question (or an error) was shown
    std::string argv;  // what the launcher got; empty = not started
  } cases[] = {
      {"http://example.com/a b?x=1&y=$(id)", mrNo, false, "[http://example.com/a b?x=1&y=$(id)]\n"},
      {"https://example.com/;touch " + root + "pwned", mrNo, false,
       "[https://example.com/;touch " + root + "pwned]\n"},
      {"www.example.com", mrNo, false, "[http://www.example.com]\n"},
      {"someone@example.com", mrNo, false, "[MAILTO:someone@example.com]\n"},
      {"mailto:someone@example.com", mrNo, false, "[mailto:someone@example.com]\n"},
      {"ftp://files.example.com/f", mrNo, false, "[ftp://files.example.com/f]\n"},
      {"javascript:alert(1)", mrNo, true, ""},
      {"smb://server/share.com", mrNo, true, ""},
      {"file://" + html, mrNo, false, "[" + html + "]\n"},
      {"file://" + files + "/page%2Ehtml", mrNo, false, "[" + html + "]\n"},
      {png, mrNo, false, "[" + png + "]\n"},
      {notes, mrNo, true, ""},
      {notes, mrYes, true, "[" + notes + "]\n"},
      {script, mrNo, true, ""},  // harmless name, but it runs
      {desktop, mrNo, true, ""},
      {desktop, mrYes, true, "[" + desktop + "]\n"},
  };
  for (const auto& c : cases) {
    // Emptied for each row, since the check on asked looks only at whether a message has arrived.
    messages.clear();
    answer = c.answer;
    OpenLink(Utf8ToWide(c.link));
    // The launcher writes each argument in brackets and ends each start with a newline, so a link
    // split at its space would show as two pairs. Launches also deletes the log, which lets the
    // next row start from nothing.
    EXPECT_EQ(Launches(), c.argv) << c.link;
    EXPECT_EQ(!messages.empty(), c.asked) << c.link;
  }
  // One address carries "touch" with this path. The file would exist if a link had gone through a
  // shell as a command line.
  EXPECT_FALSE(fs::exists(root + "pwned"));
}

TEST_F(OpenLinkTest, RelativePathsAndMissingFiles) {
  std::string odd = MakeFile("-n.png");
  // The push and the pop frame the chdir; without them the process would stay in the scratch
  // folder.
  PushCurrentDir();
  ASSERT_EQ(chdir(files.c_str()), 0);
  // A name that looks like an option reaches the launcher as an absolute path.
  OpenLink(u"-n.png");
  PopCurrentDir();
  EXPECT_EQ(Launches(), "[" + odd + "]\n");
  // Yes gets past the question, so the opening goes on and its failure adds a second message. The
  // messages are not cleared before this, so the count of two also shows that the picture above
  // raised none.
  answer = mrYes;
  OpenLink(Utf8ToWide(files + "/missing.pdf"));
  EXPECT_EQ(Launches(), "");
  ASSERT_EQ(messages.size(), 2u);  // the question, then the error
  EXPECT_NE(messages[1].find("Unable to open"), std::string::npos);
}

TEST_F(OpenLinkTest, ShowInExplorerFallsBackToTheFolderWithoutAFileManagerService) {
  // The address names a socket that does not exist in the scratch folder. A real session bus could
  // let a running file manager show the file, and the launcher would then record nothing.
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + root + "no-bus").c_str(), 1);
  std::string doc = MakeFile("a b.rtf");
  ShowInExplorer(Utf8ToWide(doc));
  EXPECT_EQ(Launches(), "[" + files + "]\n");
  // A file that does not exist: its folder opens.
  ShowInExplorer(Utf8ToWide(files + "/gone/x.rtf"));
  EXPECT_EQ(Launches(), "");  // the folder is missing too: nothing to open
  ShowInExplorer(Utf8ToWide(files + "/x.rtf"));
  EXPECT_EQ(Launches(), "[" + files + "]\n");
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

TEST_F(OpenLinkTest, WithoutALauncherTheAddressGoesToTheClipboard) {
  // This folder is never created, so no launcher can be found on the path. TearDown puts the old
  // PATH back.
  setenv("PATH", (root + "empty").c_str(), 1);
  // Cleared first so that the address found below can only come from this opening.
  ClipboardClear();
  OpenLink(u"www.example.com/x");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("Error launching Web browser"), std::string::npos);
  EXPECT_NE(messages[0].find("http://www.example.com/x"), std::string::npos);
  EXPECT_EQ(ClipboardGetText(), u"http://www.example.com/x");
  messages.clear();
  OpenLink(u"a@b.com");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Error launching mail client.");
  // ShellOpen reports through its result, and it tells an unknown scheme from a missing file even
  // with no launcher on the path.
  EXPECT_EQ(ShellOpen(u"gopher://x"), seNoAssociation);
  EXPECT_EQ(ShellOpen(Utf8ToWide(root + "nothing")), seFileNotFound);
}

// Only the scratch home, without the recording launcher or a message hook. A test here that brings
// up a message box has to install a hook itself and take it off again.
class ShellFilesTest : public ScratchHome {};

TEST_F(ShellFilesTest, ShortcutsKeepTargetAndArgumentsExactly) {
  std::string link = root + "Quorvale.desktop";
  // The quotation mark, dollar sign, backtick and percent sign all have a meaning of their own in
  // the Exec line of a desktop entry, so each must be escaped on writing and restored on reading.
  WideString args = u"--open \"my file\" $HOME `x` 100%";
  WideString desc = u"Quorvale Word Processor";
  ASSERT_TRUE(CreateShellLink(Utf8ToWide(link), u"/opt/zex dir/zex", &args, &desc, u"/opt/zex dir"));
  EXPECT_TRUE(IsShortcutFile(Utf8ToWide(link)));
  EXPECT_FALSE(IsShortcutFile(u"/x/a.lnk"));
  EXPECT_EQ(ResolveShortcut(Utf8ToWide(link)), u"/opt/zex dir/zex");
  TDesktopShortcut s;
  ASSERT_TRUE(ReadDesktopShortcut(link, s));
  EXPECT_EQ(s.Arguments, WideToUtf8(args));
  EXPECT_EQ(s.WorkingFolder, "/opt/zex dir");
  std::ifstream f(link);
  std::stringstream ss;
  ss << f.rdbuf();
  // In the file a quotation mark stands behind two backslashes: one for the quoting of the
  // argument, doubled because the value as a whole is escaped too. The percent sign is doubled, so
  // 100% is stored as 100%%.
  EXPECT_NE(ss.str().find("Exec=\"/opt/zex dir/zex\" \"--open \\\\\"my file\\\\\" \\\\$HOME \\\\`x\\\\` 100%%\""),
            std::string::npos)
      << ss.str();
  EXPECT_EQ(ResolveShortcut(Utf8ToWide(root + "none.desktop")), u"");
}

TEST_F(ShellFilesTest, InternetShortcutsAndFileTypes) {
  // The empty URL line must be passed over in favour of the next one, and the carriage return must
  // not end up in the address.
  std::string content = "[InternetShortcut]\r\nURL=\r\nURL=http://example.com/\r\n";
  EXPECT_EQ(ReadInternetShortcut(u"", &content), u"http://example.com/");
  std::string none = "[InternetShortcut]\nurl=x\n";
  EXPECT_EQ(ReadInternetShortcut(u"", &none), u"");
  EXPECT_EQ(ReadInternetShortcut(u"/no/such/file"), u"");

  ASSERT_TRUE(RegisterFileTypes(false));
  // Registration starts other programs, so the test waits for them before it looks at the files.
  WaitForSpawnedPrograms();
  std::string data = root + "home/.local/share";
  ASSERT_TRUE(fs::exists(data + "/applications/zex.desktop"));
  std::ifstream mime(data + "/mime/packages/zex.xml");
  std::stringstream ss;
  ss << mime.rdbuf();
  EXPECT_NE(ss.str().find("<glob pattern=\"*.qdpr\"/>"), std::string::npos);
  EXPECT_NE(ss.str().find("Quorvale Document Project"), std::string::npos);
  ASSERT_TRUE(RegisterFileTypes(true));
  WaitForSpawnedPrograms();
  EXPECT_FALSE(fs::exists(data + "/applications/zex.desktop"));
}

TEST_F(ShellFilesTest, SystemSoundsComeFromTheSoundThemeOrNothing) {
  std::string theme = root + "share/sounds/freedesktop/stereo";
  fs::create_directories(theme);
  std::ofstream(theme + "/dialog-warning.oga") << "x";
  // The search is pointed at a theme that holds the warning sound alone, so the results do not
  // depend on the sounds installed on the machine.
  setenv("XDG_DATA_DIRS", (root + "share").c_str(), 1);
  EXPECT_EQ(SystemSoundFile(48), theme + "/dialog-warning.oga");
  EXPECT_EQ(SystemSoundFile(32), theme + "/dialog-warning.oga");  // a question falls back
  // Unlike 32, kind 16 does not fall back to the warning sound when its own file is missing.
  EXPECT_EQ(SystemSoundFile(16), "");
  EXPECT_EQ(SystemSoundFile(99), "");
  unsetenv("XDG_DATA_DIRS");
}

TEST_F(ShellFilesTest, RestartRequestAndDroppedFileLists) {
  ParseCommandLine({"zex", "-sfn", "Short", "/d/doc.rtf"});
  SetMessageDlgHook([](const std::string&, uint8_t, uint16_t) { return mrCancel; });
  EXPECT_FALSE(AskRestart());
  EXPECT_TRUE(PendingProgram().empty());
  SetMessageDlgHook([](const std::string&, uint8_t, uint16_t) { return mrOk; });
  // AskRestart asks again while other copies are counted. The counter goes up only for that
  // question, because the text is tested first; the second time copies falls to 1, which ends the
  // asking with asked at 2.
  int copies = 3, asked = 0;
  CountInstanceWindows = [&] { return copies; };
  SetMessageDlgHook([&](const std::string& text, uint8_t, uint16_t) {
    if (text.find("other running instances") != std::string::npos && ++asked == 2) copies = 1;
    return mrOk;
  });
  EXPECT_TRUE(AskRestart());
  EXPECT_EQ(asked, 2);
  EXPECT_FALSE(PendingProgram().empty());
  // The program name is left out, and the document moves in front of the switch and its value.
  EXPECT_EQ(PendingParameters(), (std::vector<std::string>{"/d/doc.rtf", "-sfn", "Short"}));
  ClearPendingProgram();
  // Both callbacks refer to local variables of this test, so they must be gone before it returns.
  CountInstanceWindows = nullptr;
  SetMessageDlgHook(nullptr);
  ResetCommandLine();

  auto paths =
      ParseUriList("# c\r\nfile:///tmp/a%20b.txt\r\nfile://localhost/x\nfile://other/y\nhttp://z\nfile:///bad%00\n");
  // Of the five entries two survive. An empty host and localhost count as this machine; another
  // host, another scheme and an encoded zero byte are dropped.
  EXPECT_EQ(paths, (std::vector<std::string>{"/tmp/a b.txt", "/x"}));
  uint32_t drop = RegisterDrop({u"/a", u"/b"}, 3, 4);
  EXPECT_EQ(DroppedFiles(drop).size(), 2u);
  DragFinish(drop);
  // A finished handle yields an empty list and not an error.
  EXPECT_TRUE(DroppedFiles(drop).empty());
}
