// The text dump of a document, compared with a stored expectation.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "document/DocDump.h"
#include "document/Document.h"
#include "document/Fonts.h"
#include "document/Styles.h"

// Builds a two-paragraph document in memory, with a second style, character codes, a tab, a
// hyperlink field and a section break, and compares its dump with a file in the test data
// directory. Both paragraphs go through NormalizeCodes before the dump is taken.
TEST(Dump, SmallDocument) {
  std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
  doc->Styles->EnsureDefaultStyle();
  TStyle* quote = doc->Styles->AddNewStyle();
  quote->Name = quote->DisplayName = u"Quote";
  quote->BasedOn = 0;
  quote->ParFormat.Set(TParFormat::LeftIndent, 720);
  quote->CharFormat.Italic = 1;

  TPar* p0 = doc->Par(0);
  p0->AppendText(u"Hello ");
  p0->AppendCode(caFont, FontHandle(FindInstalledFont(u"Liberation Serif", 0)));
  p0->AppendCode(caBold, 1);
  p0->AppendText(u"\"world\"");
  p0->AppendCode(caBold, 0);
  p0->AppendCode(icSpecialChar, scTab);
  TField* link = TField::CreateType(ftHyperlink);
  doc->Fields->Add(link);
  // The start and end codes carry the same field handle, which is what ties the text between them
  // to the link.
  p0->AppendCode(icFieldStart, static_cast<int32_t>(link->Handle));
  p0->AppendText(u"x\u00E9");
  p0->AppendCode(icFieldEnd, static_cast<int32_t>(link->Handle));
  TPar* p1 = CreatePar(doc.get());
  p1->Format.Set(TParFormat::Style, 1);
  p1->Format.Set(TParFormat::LeftIndent, 720);
  p1->AppendText(u"Quoted");
  p1->AppendCode(icSectionBreak, static_cast<int32_t>(doc->Sections->Get<TSection>(0)->Handle));
  doc->Paragraphs->Add(p1);
  // Story 0 has to count p1 as well as the paragraph the document began with.
  doc->StoryCounts[0] = 2;
  for (int i = 0; i < doc->ParCount(); ++i) doc->Par(i)->NormalizeCodes();

  std::string dump = DumpDocument(*doc);
  std::ifstream in(std::string(ZEX_TEST_DATA) + "/document/small-document.txt");
  // Without the file the test stops here and prints the dump it got.
  ASSERT_TRUE(in) << "expected dump missing; got:\n" << dump;
  std::stringstream expected;
  expected << in.rdbuf();
  EXPECT_EQ(dump, expected.str());
}
