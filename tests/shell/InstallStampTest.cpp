// The install time stamp: 8 bytes of a date and time; anything shorter or missing reads as 0.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/rtl/Strings.h"
#include "shell/InstallStamp.h"
#include "tests/support/ScratchHome.h"

class InstallStampTest : public ScratchHome {};

TEST_F(InstallStampTest, WrittenStampReadsBackAndDamagedFilesReadAsZero) {
  const std::string path = root + "stamp";
  ASSERT_TRUE(WriteInstallStamp(W(path), 46000.25));
  EXPECT_EQ(ReadInstallStamp(W(path)), 46000.25);
  // The bytes are those of a little-endian double: 1.0 is 00 .. 00 F0 3F.
  ASSERT_TRUE(WriteInstallStamp(W(path), 1.0));
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(bytes, std::string("\0\0\0\0\0\0\xF0\x3F", 8));

  struct {
    const char* what;
    std::string content;
  } damaged[] = {{"empty", ""}, {"seven bytes", std::string(7, '\x40')}, {"not a number", std::string(8, '\xFF')}};
  for (const auto& c : damaged) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.content;
    EXPECT_EQ(ReadInstallStamp(W(path)), 0) << c.what;
  }
  // Bytes after the first eight are ignored.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string("\0\0\0\0\0\0\xF0\x3Fxyz", 11);
  EXPECT_EQ(ReadInstallStamp(W(path)), 1.0);
  EXPECT_EQ(ReadInstallStamp(W(root + "missing")), 0);
  EXPECT_FALSE(WriteInstallStamp(W(root + "no/such/folder/stamp"), 1.0));
}

TEST_F(InstallStampTest, TheTwoStampsLiveInTheHiddenAndTheUserDataFolders) {
  EXPECT_EQ(InstallerStampPath(), GetDataFolder(dfkHiddenData) + u"install_stamp");
  EXPECT_EQ(UserStampPath(), GetDataFilePath(u"install_stamp"));
  EXPECT_NE(InstallerStampPath(), UserStampPath());
}
