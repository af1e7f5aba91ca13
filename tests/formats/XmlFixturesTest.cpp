// Parts of LibreOffice-made documents: our tree holds as many elements of each name as xmllint
// finds in the same part.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "foundation/Zip.h"
#include "formats/XML.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Files.h"
#include "tests/support/FixtureConversions.h"
#include "tests/support/OutsideTools.h"

namespace {

void CountNames(const TXML& node, std::map<std::string, int>& counts) {
  counts[node.Name]++;
  for (int32_t i = 0; i < node.Count; i++) CountNames(*node.Child(i), counts);
}

}  // namespace

TEST(XmlFixtures, ElementCountsMatchXmllint) {
  REQUIRE_TOOL("xmllint");
  REQUIRE_TOOL("soffice");
  const auto& fixtures = ConvertedFixtures();
  ASSERT_FALSE(fixtures.empty());
  int parts = 0;
  for (const auto& f : fixtures) {
    for (const auto& [archive, entries] :
         {std::pair<std::string, std::vector<const char16_t*>>{f.Docx, {u"word/document.xml", u"word/styles.xml"}},
          {f.Odt, {u"content.xml", u"styles.xml"}}}) {
      SCOPED_TRACE(archive);
      FILE* file = fopen(archive.c_str(), "rb");
      ASSERT_NE(file, nullptr) << "LibreOffice made no " << archive;
      TUnpackedZip zip(fileno(file), WideString());
      for (const char16_t* key : entries) {
        SCOPED_TRACE(WideToUtf8(key));
        TXMLWork work;
        TList trees;
        TXML& root = ParseEntry(zip, key, trees);
        ASSERT_FALSE(root.IsNone());
        std::map<std::string, int> counts;
        CountNames(root, counts);
        ReleaseXMLTree(&root);
        std::string bytes;
        ASSERT_TRUE(zip.ReadEntry(key, bytes));
        const std::string part = archive + "." + std::to_string(parts++) + ".xml";
        std::ofstream(part, std::ios::binary) << bytes;
        // One xmllint run per part: the counts of every name, in the order of the map.
        std::string xpath = "concat('0'";
        for (const auto& [name, n] : counts) xpath += ",' ',count(//*[name()='" + name + "'])";
        xpath += ")";
        std::string out;
        ASSERT_TRUE(RunTool({"xmllint", "--xpath", xpath, part}, 60, &out)) << out;
        std::istringstream in(out);
        int zero = -1;
        in >> zero;
        EXPECT_EQ(zero, 0);
        for (const auto& [name, n] : counts) {
          int expected = -1;
          in >> expected;
          EXPECT_EQ(n, expected) << name;
        }
      }
      fclose(file);
    }
  }
  EXPECT_GE(parts, 8);
}
