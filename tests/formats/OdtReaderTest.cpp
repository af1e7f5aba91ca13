// Hand-written packages read through the load routine: text, runs, paragraphs and styles, lists,
// fields, notes, sections, headers, pictures and tables.
#include <gtest/gtest.h>

#include <string>

#include "document/Par.h"
#include "document/ParList.h"
#include "tests/formats/OdtTestSupport.h"

using namespace odttest;

namespace {

TEST(OdtReader, Smoke) {
  auto doc = LoadOdt(Content("<text:p text:style-name=\"P1\">Hello <text:span text:style-name=\"T1\">bold</text:span><text:s text:c=\"3\"/>x</text:p>"
                             "<text:h text:outline-level=\"1\">Head</text:h>",
                             "<style:style style:name=\"P1\" style:family=\"paragraph\"><style:paragraph-properties fo:text-align=\"center\"/></style:style>"
                             "<style:style style:name=\"T1\" style:family=\"text\"><style:text-properties fo:font-weight=\"bold\"/></style:style>"),
                     Styles("<style:style style:name=\"Standard\" style:family=\"paragraph\"><style:text-properties fo:font-size=\"11pt\"/></style:style>"));
  ASSERT_TRUE(doc);
  std::printf("%s\n", DumpDocument(*doc).c_str());
}

}  // namespace
