// Splitting addresses into scheme and parts, and their escaped 8-bit form.
#include <gtest/gtest.h>

#include "foundation/Urls.h"
#include "platform/rtl/Strings.h"

// Each row is split and every part compared, so text that moves to the wrong part fails twice.
// Only the file row turns backslashes into slashes; the C: row keeps them, gives the drive letter
// as its scheme and is not marked as a file. A leading // takes http, while news: is not
// recognised and stays whole in Path.
TEST(Urls, SplitUrlFindsTheFiveSchemesDriveLettersAndTheParts) {
  struct TCase {
    const char* Address;
    const char* Scheme;
    const char* Path;
    const char* Parameters;
    const char* Query;
    const char* Fragment;
    bool IsFile;
  } cases[] = {
      {"http://a.com/x", "http", "//a.com/x", "", "", "", false},
      {"HTTPS://a.com/x?q=1#top", "https", "//a.com/x", "", "q=1", "top", false},
      {"Ftp://f.org/p;type=i", "ftp", "//f.org/p", "type=i", "", "", false},
      {"mailto:me@x.org", "mailto", "me@x.org", "", "", "", false},
      {"file:///C:\\dir\\a.rtf#b", "file", "///C:/dir/a.rtf", "", "", "b", true},
      {"//host/share", "http", "//host/share", "", "", "", false},
      {"C:\\docs\\a.rtf", "C", "\\docs\\a.rtf", "", "", "", false},
      {"docs/other.rtf", "", "docs/other.rtf", "", "", "", false},
      {"/home/u/a.rtf", "", "/home/u/a.rtf", "", "", "", false},
      {"news:comp.lang", "", "news:comp.lang", "", "", "", false},
      {"http", "", "http", "", "", "", false},
      {"", "", "", "", "", "", false},
  };
  for (const TCase& c : cases) {
    const TUrlParts u = SplitUrl(Utf8ToWide(c.Address));
    EXPECT_EQ(WideToUtf8(u.Scheme), c.Scheme) << c.Address;
    EXPECT_EQ(WideToUtf8(u.Path), c.Path) << c.Address;
    EXPECT_EQ(WideToUtf8(u.Parameters), c.Parameters) << c.Address;
    EXPECT_EQ(WideToUtf8(u.Query), c.Query) << c.Address;
    EXPECT_EQ(WideToUtf8(u.Fragment), c.Fragment) << c.Address;
    EXPECT_EQ(u.IsFile, c.IsFile) << c.Address;
  }
}

// Characters are escaped byte by byte in UTF-8: U+00FC becomes C3 BC and U+20AC becomes E2 82 AC.
TEST(Urls, EncodeUrlEscapesSpacesAndEveryByteFrom0x80) {
  EXPECT_EQ(EncodeUrl(u"http://a.com/a b#Name"), "http://a.com/a%20b#Name");
  EXPECT_EQ(EncodeUrl(u"\u00FC\u20AC"), "%C3%BC%E2%82%AC");
  // An existing percent sign stays as it is, so an address that is already escaped does not turn
  // into %2520.
  EXPECT_EQ(EncodeUrl(u"%20?x=1&y"), "%20?x=1&y");
}
