// Undoing a deletion puts back the field codes at its edges exactly where they stood, whatever
// the kind of the record and whether the deletion carried its codes or left them in the text.

#include <gtest/gtest.h>

#include <string>

#include "document/DocDump.h"
#include "document/Document.h"
#include "document/Operations.h"
#include "tests/ops/FormatTestSupport.h"
#include "tests/support/DocBuilder.h"

namespace {

std::string AllPars(const TDoc& doc) {
  std::string s;
  for (int32_t i = 0; i < doc.ParCount(); ++i) s += DumpParText(*doc.Par(i)) + "\n";
  return s;
}

// The paragraph text with an empty record of the kind at each "@", numbered on from number in
// the order of their start codes, as the builder wants them.
std::string WithFields(std::string text, int kind, int& number) {
  const std::string k = " kind " + std::to_string(kind) + "}";
  for (size_t at; (at = text.find('@')) != std::string::npos; ++number) {
    const std::string n = std::to_string(number);
    text.replace(at, 1, "{field< #" + n + k + "{field> #" + n + k);
  }
  return text;
}

struct TCase {
  const char* Name;
  const char* First;  // the paragraphs' texts, "@" for each empty record
  const char* Second;
  int32_t StartPar, StartOffset, EndPar, EndOffset;
};

}  // namespace

TEST(FieldUndo, EmptyRecordsAtTheEdgesOfADeletionComeBackInPlace) {
  const TCase cases[] = {
      {"at the end, inside a paragraph", R"("abc"@"def")", R"("ghi")", 0, 1, 0, 3},
      {"at the start, inside a paragraph", R"("a"@"bcdef")", R"("ghi")", 0, 1, 0, 3},
      {"at both edges", R"("a"@"bc"@"def")", R"("ghi")", 0, 1, 0, 3},
      {"at the end, from the paragraph start", R"("abc"@"def")", R"("ghi")", 0, 0, 0, 3},
      {"at the end of the paragraph's text", R"("abcdef"@)", R"("ghi")", 0, 2, 0, 6},
      {"at the end, over a paragraph break", R"("abcdef")", R"("gh"@"i")", 0, 2, 1, 2},
      {"at the start, over a paragraph break", R"("ab"@"cdef")", R"("ghi")", 0, 2, 1, 2},
      {"at both edges, over a paragraph break", R"("ab"@"cdef")", R"("gh"@"i")", 0, 2, 1, 2},
  };
  // How the range goes: deleted, deleted as one position (a shape's text is never carried
  // then), or typed over.
  enum { kDelete, kDeleteOne, kTypeOver };
  for (int how : {kDelete, kDeleteOne, kTypeOver}) {
    for (int kind : {fkField, fkBookmark, fkLockedRange, fkAnchoredObject}) {
      for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Name) + ", kind " + std::to_string(kind) + ", way " + std::to_string(how));
        int number = 0;
        const std::string first = WithFields(c.First, kind, number);
        const std::string second = WithFields(c.Second, kind, number);
        auto doc = BuildPars({first, second}, true);
        const std::string before = AllPars(*doc);
        const int32_t fields = doc->Fields->Count;
        TTextPos s{c.StartPar, c.StartOffset}, e{c.EndPar, c.EndOffset};
        if (how == kTypeOver) {
          const WideString typed = u"XY";
          Select(*doc, c.StartPar, c.StartOffset, c.EndPar, c.EndOffset);
          doc->DoOperation1(okInsertString, Arg(&typed));
        } else {
          TFlagScope one(*doc, dsDeleteOnePosition, how == kDeleteOne);
          doc->DoOperation4(okReplaceText, 0, Arg(&s), Arg(&e), 0);
        }
        const std::string after = AllPars(*doc);
        EXPECT_NE(after, before);
        doc->Undo(false);
        EXPECT_EQ(AllPars(*doc), before);
        EXPECT_EQ(doc->Fields->Count, fields);
        doc->Redo();
        EXPECT_EQ(AllPars(*doc), after);
        doc->Undo(false);
        EXPECT_EQ(AllPars(*doc), before);
      }
    }
  }
}
