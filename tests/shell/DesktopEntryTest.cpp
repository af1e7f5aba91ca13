// The desktop entry, the icon and the document types as the desktop's own tools read them: the
// entry passes the checker, the types of our own documents are known by their endings, the
// program is offered among the applications for a type without becoming its default, and the
// icon is there in the four sizes.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/ShellHelpers.h"
#include "platform/rtl/Streams.h"
#include "platform/sys/Shell.h"
#include "tests/support/OutsideTools.h"
#include "tests/support/ScratchHome.h"

namespace {

// A file's bytes; empty when it is missing.
std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// The width and height of a PNG file from its header; 0 when it is no PNG.
std::pair<uint32_t, uint32_t> PngSize(const std::string& path) {
  const std::string data = Slurp(path);
  if (data.size() < 24 || data.compare(1, 3, "PNG") != 0) return {0, 0};
  auto be = [&](size_t at) {
    return uint32_t(uint8_t(data[at])) << 24 | uint32_t(uint8_t(data[at + 1])) << 16 |
           uint32_t(uint8_t(data[at + 2])) << 8 | uint32_t(uint8_t(data[at + 3]));
  };
  return {be(16), be(20)};
}

class DesktopEntry : public ScratchHome {};

TEST_F(DesktopEntry, TheDesktopFindsTheProgramTheTypesAndTheIcon) {
  REQUIRE_TOOL("desktop-file-validate");
  REQUIRE_TOOL("update-mime-database");
  REQUIRE_TOOL("xdg-mime");
  REQUIRE_TOOL("gio");
  const std::string zex = std::string(ZEX_BINARY_DIR) + "/zex";
  ASSERT_TRUE(RegisterFileTypes(false, zex));
  WaitForSpawnedPrograms();
  const std::string data = Home() + "/.local/share";
  const std::string entry = data + "/applications/zex.desktop";
  std::string out;
  EXPECT_TRUE(RunTool({"desktop-file-validate", entry}, 60, &out)) << out;
  const std::string text = Slurp(entry);
  for (const std::string& line : {"Exec=\"" + zex + "\" %F\n", std::string("Icon=zex\n"), std::string("StartupNotify=true\n"),
                                  std::string("StartupWMClass=zex\n")})
    EXPECT_NE(text.find(line), std::string::npos) << line << text;
  EXPECT_NE(text.find("application/vnd.oasis.opendocument.text;"), std::string::npos) << text;

  for (uint32_t size : {16u, 32u, 48u, 256u}) {
    const std::string s = std::to_string(size);
    EXPECT_EQ(PngSize(data + "/icons/hicolor/" + s + "x" + s + "/apps/zex.png"), std::make_pair(size, size));
  }

  // The desktop's type lookup goes through GIO on a GNOME-like desktop.
  setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
  for (const auto& [name, type] : {std::pair<std::string, std::string>{"a.cod", "application/x-zex-encrypted-document"},
                                   {"b.qdpr", "application/x-zex-document-project"}}) {
    const std::string path = root + name;
    WriteFileAtomic(path, "\x01\x02zex\x03", 6);
    out.clear();
    EXPECT_TRUE(RunTool({"xdg-mime", "query", "filetype", path}, 60, &out));
    EXPECT_EQ(out.substr(0, out.find_first_of(";\n")), type) << out;
  }
  unsetenv("XDG_CURRENT_DESKTOP");

  // Offered for RTF, default for nothing: no list of defaults is written anywhere.
  out.clear();
  EXPECT_TRUE(RunTool({"gio", "mime", "application/rtf"}, 60, &out));
  const size_t registered = out.find("Registered applications:");
  ASSERT_NE(registered, std::string::npos) << out;
  EXPECT_NE(out.find("zex.desktop", registered), std::string::npos) << out;
  for (const std::string& list : {Home() + "/.config/mimeapps.list", data + "/applications/mimeapps.list",
                                  data + "/applications/defaults.list"})
    EXPECT_EQ(Slurp(list).find("zex"), std::string::npos) << list;

  ASSERT_TRUE(RegisterFileTypes(true));
  WaitForSpawnedPrograms();
  EXPECT_FALSE(std::filesystem::exists(entry));
  EXPECT_FALSE(std::filesystem::exists(data + "/icons/hicolor/48x48/apps/zex.png"));
}

}  // namespace
