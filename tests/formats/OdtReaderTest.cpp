// Hand-written packages read through the load routine: text, runs, paragraphs and styles, lists,
// fields, notes, sections, headers, pictures and tables.
#include <gtest/gtest.h>

#include <string>

#include "document/Par.h"
#include "document/ParList.h"
#include "tests/formats/OdtTestSupport.h"

using namespace odttest;

namespace {

const char* kSpike[] = {
    // 0 spaces, hyperlinks, fields
    "<text:p>a<text:s text:c=\"3\"/>b<text:s text:c=\"0\"/>c<text:s/>d</text:p>"
    "<text:p><text:a xlink:href=\"http://x.org/#frag\"></text:a><text:page-number style:num-format=\"i\"></text:page-number></text:p>",
    // 1 notes
    "<text:p>x<text:note text:note-class=\"footnote\"><text:note-citation>1</text:note-citation><text:note-body><text:p>body</text:p></text:note-body></text:note>"
    "<text:note text:note-class=\"endnote\"><text:note-citation text:label=\"*\">*</text:note-citation><text:note-body><text:p>e</text:p></text:note-body></text:note>"
    "<text:note text:note-class=\"footnote\"><text:note-citation text:label=\"L\"></text:note-citation><text:note-body/></text:note></text:p>",
    // 2 sections
    "<text:p>before</text:p><text:section text:style-name=\"Sect1\" text:name=\"S\"><text:p>in1</text:p><text:section text:name=\"N\"><text:p>in2</text:p></text:section></text:section><text:p>after</text:p>",
    // 3 bookmark end at paragraph start, lists
    "<text:p><text:bookmark-start text:name=\"bm\"/>one</text:p><text:p><text:bookmark-end text:name=\"bm\"/>two</text:p>"
    "<text:list text:style-name=\"L1\"><text:list-item><text:p>i1</text:p><text:list><text:list-item><text:p>i2</text:p></text:list-item></text:list></text:list-item></text:list>",
    // 4 table with page break, line break justify, toc
    "<text:table-of-content><text:table-of-content-source text:outline-level=\"3\"/><text:index-body><text:p><text:a xlink:href=\"#__RefHeading__1_1|outline\">A</text:a></text:p><text:p><text:a xlink:href=\"#__RefHeading__2_2|outline\">B</text:a></text:p></text:index-body></text:table-of-content>"
    "<text:h text:outline-level=\"1\">A</text:h><text:p text:style-name=\"J\">x<text:line-break/>y<text:line-break/>z</text:p><text:h text:outline-level=\"2\">B</text:h>"
    "<table:table table:style-name=\"Tab1\"><table:table-row><table:table-cell><text:p>c1</text:p></table:table-cell><table:table-cell><text:p>c2</text:p></table:table-cell></table:table-row></table:table>",
};

const char* kAutos =
    "<style:style style:name=\"Sect1\" style:family=\"section\"><style:section-properties><style:columns fo:column-count=\"2\" fo:column-gap=\"0in\"/></style:section-properties></style:style>"
    "<style:style style:name=\"J\" style:family=\"paragraph\"><style:paragraph-properties fo:text-align=\"justify\"/></style:style>"
    "<style:style style:name=\"Tab1\" style:family=\"table\"><style:table-properties fo:break-before=\"page\"/></style:style>"
    "<text:list-style style:name=\"L1\"><text:list-level-style-number text:level=\"1\" style:num-format=\"1\" style:num-suffix=\".\"><style:list-level-properties text:list-level-position-and-space-mode=\"label-alignment\"><style:list-level-label-alignment text:label-followed-by=\"listtab\" fo:text-indent=\"-0.25in\" fo:margin-left=\"0.5in\"/></style:list-level-properties></text:list-level-style-number>"
    "<text:list-level-style-bullet text:level=\"2\" text:bullet-char=\"*\"/></text:list-style>";

TEST(OdtReader, Spike) {
  for (const char* body : kSpike) {
    auto doc = LoadOdt(Content(body, kAutos),
                       Styles("<style:style style:name=\"Standard\" style:family=\"paragraph\"/>", "<style:page-layout style:name=\"pm1\"><style:page-layout-properties fo:page-width=\"8.5in\" fo:page-height=\"11in\" fo:margin-left=\"1in\" fo:margin-right=\"1in\"/></style:page-layout>",
                              "<style:master-page style:name=\"Standard\" style:page-layout-name=\"pm1\"/>"));
    ASSERT_TRUE(doc);
    std::printf("%s\n", DumpDocument(*doc).c_str());
  }
}

}  // namespace
