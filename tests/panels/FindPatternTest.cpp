// The find pattern compiler: what each kind of text compiles to (as a dump of the token tree), the
// messages of refused texts, the marks the replacement leaves on the find pattern, and the
// messages the find window shows.
#include <gtest/gtest.h>

#include <string>

#include "foundation/Messages.h"
#include "panels/FindPattern.h"
#include "platform/rtl/Strings.h"

namespace {

// Unscoped, so kFind (0) and kReplace (1) convert by themselves to the field argument of
// PatternFailureMessage. Scoping the enum would break those calls, and reordering it would change
// the value they pass.
enum TField { kFind, kReplace };

// One row of a test table. The dump field decides what is expected: with a dump the text must
// compile, with nullptr it must be refused and error is compared instead. Rows are filled by
// position, so a field added in the middle shifts the values in the existing rows.
struct TCase {
  const char16_t* text;
  bool wildcards;
  TField field;
  // For a replacement: the "Find what" text compiled first (with the same wildcard mode).
  const char16_t* find;
  // The dump of the compiled pattern, or nullptr when the text is refused with error.
  const char* dump;
  const char16_t* error;
};

// Compiles the text of a case and returns whether that worked. A replacement is checked against
// the find pattern compiled last, for example for its group numbers, so the find text has to go
// first. Whole words and paragraph search stay off here.
bool Compile(const TCase& c) {
  if (c.field == kFind) return CompileFindWhat(c.text, c.wildcards, false, false);
  // The fallback "x" is a pattern without groups, enough for replacements that name none. EXPECT
  // is used because the fatal ASSERT macros return without a value and cannot stand in a function
  // that returns bool.
  EXPECT_TRUE(CompileFindWhat(c.find ? c.find : u"x", c.wildcards, false, false)) << WideToUtf8(PatternError());
  return CompileReplaceWith(c.text, c.wildcards);
}

// Runs one case and compares its dump or its message. Both are read from state the compiler keeps
// between calls, so nothing else may be compiled between Compile and the comparisons.
void Check(const TCase& c) {
  SCOPED_TRACE(WideToUtf8(c.text) + (c.wildcards ? " (wildcards)" : " (plain)") +
               (c.field == kFind ? " in Find what" : " in Replace with"));
  const bool ok = Compile(c);
  if (c.dump) {
    // A failed ASSERT leaves only Check, before the dump of a pattern that did not compile is
    // compared. The caller's loop still goes on to the next case.
    ASSERT_TRUE(ok) << WideToUtf8(PatternError());
    EXPECT_EQ(DumpPattern(c.field == kFind ? FindPattern() : ReplacePattern()), c.dump);
  } else {
    // When a text is accepted that should be refused, the failure prints what it compiled to.
    EXPECT_FALSE(ok) << DumpPattern(c.field == kFind ? FindPattern() : ReplacePattern());
    EXPECT_EQ(WideToUtf8(PatternError()), WideToUtf8(c.error));
  }
}

// In the dumps a quoted character or U+ number is a literal and #n is a code of the document
// model. Different spellings may meet in one token: "^p" and "^013" both give #2/exact. The
// spelling can still matter, since "^u160" gives #11/exact while "^s" and "^0160" give #11 without
// the mark.
TEST(FindPattern, PlainTextCaretCodesAndNumbers) {
  // Numbers are decimal after "^" and "^u", hexadecimal after "^x". So "^u8212" and "^x2014" are
  // the same character, and "^x" takes four digits at most: "^x12345" is U+1234 followed by an
  // ordinary '5'. 70000 is 0x11170; cut to 16 bits it would become 0x1170, hence the refusal.
  const TCase cases[] = {
      {u"^p^p", false, kFind, nullptr, "#2/exact #2/exact", nullptr},
      {u"^t", false, kFind, nullptr, "#9/exact", nullptr},
      {u"^^", false, kFind, nullptr, "'^'/exact", nullptr},
      // Wildcard characters are ordinary ones without wildcards.
      {u"a*\\1", false, kFind, nullptr, "'a' '*' '\\' '1'", nullptr},
      // A typed tab and no-break space are the model's codes.
      {u"\t\u00A0\u2011", false, kFind, nullptr, "#9 #11 #12", nullptr},
      {u"^&", false, kFind, nullptr, nullptr, u"\"^&\" is not allowed."},
      {u"^b", false, kReplace, nullptr, nullptr, u"\"^b\" is not allowed."},
      {u"^1", false, kReplace, nullptr, nullptr, u"\"^1\" is not allowed."},
      {u"^g^2", false, kFind, nullptr, "#10/exact #16/exact", nullptr},
      {u"^", false, kFind, nullptr, nullptr, u"\"^\" must be followed by a character to form a valid special character."},
      {u"^u0", false, kFind, nullptr, nullptr, u"\"^u0\" is not allowed."},
      {u"^u5", false, kFind, nullptr, nullptr, u"\"^u5\" is not allowed."},
      {u"^x", false, kFind, nullptr, nullptr, u"\"^x\" is not allowed."},
      {u"^013", false, kFind, nullptr, "#2/exact", nullptr},
      {u"^0169", false, kFind, nullptr, "U+00A9/exact", nullptr},  // the Western code page
      {u"^169", false, kFind, nullptr, "U+2310/exact", nullptr},   // the DOS code page
      {u"^u160", false, kFind, nullptr, "#11/exact", nullptr},
      {u"^s", false, kFind, nullptr, "#11", nullptr},
      {u"^0160", false, kFind, nullptr, "#11", nullptr},
      {u"^x2014a", false, kFind, nullptr, "U+2014/exact 'a'", nullptr},
      {u"^x12345", false, kFind, nullptr, "U+1234/exact '5'", nullptr},
      {u"^u8212", false, kFind, nullptr, "U+2014/exact", nullptr},
      // Numbers beyond 16 bits would be cut to another character.
      {u"^u70000", false, kFind, nullptr, nullptr, u"\"^u70000\" is not allowed."},
      {u"^99999999999", false, kFind, nullptr, nullptr, u"\"^99999999999\" is not allowed."},
      {u"^w", false, kFind, nullptr, "[FEFF 3000 205F 202F 2000-200B 1680 A0 20 B 9]{1,*}/greedy", nullptr},
      {u"^Lx^l", false, kFind, nullptr, "#24/exact 'x' #7/exact", nullptr},
      {u"a\u0001", false, kFind, nullptr, nullptr, u""},
      {u"^&^c", false, kReplace, nullptr, "\\& #29/exact", nullptr},
  };
  for (const TCase& c : cases) Check(c);
}

// The repeat of an item is dumped as {min,max}, with * for no upper limit. "@" gives {1,*} without
// the greedy mark, whereas "{1;}" gives the same counts with it. "?{2,}" is not greedy either,
// although "a{2,}" and "?{2,5}" are.
TEST(FindPattern, WildcardRepeatsGroupsAndBoundaries) {
  // In "a|b|c" the bars leave no tokens: 'a', 'b' and 'c' have the indexes 0, 1 and 2, and first=1
  // with end=2 marks 'b' alone as the found part. A repeat after a boundary is dropped, as in
  // "<{3}a", because a boundary takes up no text. "(a?){2}" is accepted where "(a{0,})@" is not,
  // since "?" needs a character and so each pass moves on.
  const TCase cases[] = {
      {u"a*b", true, kFind, nullptr, "'a' #20{0,*} 'b'", nullptr},
      {u"a{2,}", true, kFind, nullptr, "'a'{2,*}/greedy", nullptr},
      {u"?{2,}", true, kFind, nullptr, "#20{2,*}", nullptr},
      {u"?{2,5}", true, kFind, nullptr, "#20{2,5}/greedy", nullptr},
      {u"a{3 ,5}", true, kFind, nullptr, "'a'{3,5}/greedy", nullptr},
      {u"a{ 3 - 5}b{4}c{1;}", true, kFind, nullptr, "'a'{3,5}/greedy 'b'{4,4}/greedy 'c'{1,*}/greedy", nullptr},
      {u"a{3,5 }", true, kFind, nullptr, nullptr, u"Missing closing bracket \"}\"."},
      {u"a{3,5", true, kFind, nullptr, nullptr, u"Missing closing bracket \"}\"."},
      {u"a{0}", true, kFind, nullptr, nullptr, u"\"{0}\" is not allowed."},
      {u"a{0,0}", true, kFind, nullptr, nullptr, u"\"{0,0}\" is not allowed."},
      {u"a{5,2}", true, kFind, nullptr, nullptr, u"\"{5,2}\" is not allowed."},
      {u"a{,2}", true, kFind, nullptr, nullptr, u"\"{,2}\" is not allowed."},
      {u"a{2x}", true, kFind, nullptr, nullptr, u"\"{2x}\" is not allowed."},
      // A count beyond 31 bits would wrap to a negative one.
      {u"a{99999999999}", true, kFind, nullptr, nullptr, u"\"{99999999999}\" is not allowed."},
      {u"a{1,99999999999}", true, kFind, nullptr, nullptr, u"\"{1,99999999999}\" is not allowed."},
      {u"{2}", true, kFind, nullptr, nullptr, u"\"{\" must be preceded by a character."},
      {u"@", true, kFind, nullptr, nullptr, u"\"@\" must be preceded by a character."},
      {u"a|@", true, kFind, nullptr, nullptr, u"\"|@\" is not allowed."},
      {u"a|{2}", true, kFind, nullptr, nullptr, u"\"|{\" is not allowed."},
      {u"ab@", true, kFind, nullptr, "'a' 'b'{1,*}", nullptr},
      {u"(ab)\\1", true, kFind, nullptr, "('a' 'b') \\1 ; groups=1", nullptr},
      {u"\\1(ab)", true, kFind, nullptr, nullptr, u"\"\\1\" is not a valid group number."},
      {u"(a)\\0", true, kFind, nullptr, nullptr, u"\"\\0\" is not a valid group number."},
      {u"(a(b))", true, kFind, nullptr, nullptr, u"\"(...(...)...)\" is not allowed."},
      {u"(a|b)", true, kFind, nullptr, nullptr, u"\"(...|...)\" is not allowed."},
      {u"(ab", true, kFind, nullptr, nullptr, u"Missing closing bracket \")\"."},
      {u"a(", true, kFind, nullptr, nullptr, u"Missing closing bracket \")\"."},
      {u"a)", true, kFind, nullptr, nullptr, u"Closing bracket \")\" with no opening bracket."},
      {u"a]", true, kFind, nullptr, nullptr, u"Closing bracket \"]\" with no opening bracket."},
      {u"a}", true, kFind, nullptr, nullptr, u"Closing bracket \"}\" with no opening bracket."},
      // A repeated group that can match nothing would loop without progress.
      {u"(a{0,})@", true, kFind, nullptr, nullptr, u""},
      {u"(){2}", true, kFind, nullptr, nullptr, u""},
      {u"(a?){2}", true, kFind, nullptr, "('a' #20){2,2}/greedy ; groups=1", nullptr},
      {u"(<?){2,}", true, kFind, nullptr, "(< #20){2,*} ; groups=1", nullptr},
      {u"a|b|c", true, kFind, nullptr, "'a' 'b' 'c' ; first=1 ; end=2", nullptr},
      {u"a||c", true, kFind, nullptr, nullptr, u"\"||\" is not allowed."},
      {u"a|b|c|d", true, kFind, nullptr, nullptr, u"\"...|...|...|...\" is not allowed."},
      {u"<<<a>", true, kFind, nullptr, "<< < 'a' >", nullptr},
      {u"<{3}a", true, kFind, nullptr, "< 'a'", nullptr},
      {u"a><", true, kFind, nullptr, nullptr, u"\"><\" is not allowed."},
      {u"a>>", true, kFind, nullptr, nullptr, u"\">>\" is not allowed."},
      {u"<>", true, kFind, nullptr, nullptr, u"\"<>\" is not allowed."},
      {u"<<>", true, kFind, nullptr, nullptr, u"\"<>\" is not allowed."},
      {u"<<<<", true, kFind, nullptr, nullptr, u"\"<<<<\" is not allowed."},
      {u"\\*\\\\\\^", true, kFind, nullptr, "'*' '\\' '^'", nullptr},
      {u"a\\", true, kFind, nullptr, nullptr, u"\"\\\" must be followed by a character."},
      {u"\\\u0001", true, kFind, nullptr, nullptr, u""},
      {u"^&", true, kFind, nullptr, nullptr, u"\"^&\" is not allowed."},
  };
  for (const TCase& c : cases) Check(c);
}

// Sets are dumped as hexadecimal character codes. A range over the whole Latin alphabet also takes
// in the ligatures: [a-z] adds E6 and 153, [A-Z] adds C6 and 152. "[^u65-^u90]" is 41-5A with the
// same additions, because 65 is 0x41 and 90 is 0x5A, but its range carries the "=" mark that codes
// get.
TEST(FindPattern, WildcardSets) {
  // The messages for bad sets quote a general form, not the typed text: "[a-^t]" is reported with
  // the same "z-a" wording as "[z-a]", and "[!]" as "[]".
  const TCase cases[] = {
      {u"[a-z]", true, kFind, nullptr, "[61-7A E6 153]", nullptr},
      {u"[A-Z0-9]", true, kFind, nullptr, "[41-5A C6 152 30-39]", nullptr},
      {u"[!^p^b]", true, kFind, nullptr, "[!2= 3=]", nullptr},
      {u"[\\]x]", true, kFind, nullptr, "[5D 78]", nullptr},
      {u"[^u65-^u90]", true, kFind, nullptr, "[41-5A= C6 152]", nullptr},
      {u"[^w]", true, kFind, nullptr, "[FEFF 3000 205F 202F 2000-200B 1680 A0 20 B 9]", nullptr},
      {u"[z-a]", true, kFind, nullptr, nullptr, u"\"[...z-a...\" is not allowed."},
      {u"[a-^t]", true, kFind, nullptr, nullptr, u"\"[...z-a...\" is not allowed."},
      {u"[a-]", true, kFind, nullptr, nullptr, u"\"...-]\" is not allowed."},
      {u"[-a]", true, kFind, nullptr, nullptr, u"\"[-\" is not allowed."},
      {u"[a--z]", true, kFind, nullptr, nullptr, u"\"[...--\" is not allowed."},
      {u"[^t-z]", true, kFind, nullptr, nullptr, u"\"[^...-\" is not allowed."},
      {u"[^?]", true, kFind, nullptr, nullptr, u"\"[...^?...]\" is not allowed."},
      {u"[!]", true, kFind, nullptr, nullptr, u"\"[]\" is not allowed."},
      {u"[]", true, kFind, nullptr, nullptr, u"\"[]\" is not allowed."},
      {u"[", true, kFind, nullptr, nullptr, u"Missing closing bracket \"]\"."},
      {u"[ab", true, kFind, nullptr, nullptr, u"Missing closing bracket \"]\"."},
      {u"[a\\]", true, kFind, nullptr, nullptr, u"\"\\\" must be followed by a character."},
  };
  for (const TCase& c : cases) Check(c);
}

// Group numbers are checked against the find pattern of the same row. References may come in
// another order than the groups, as in "\2-\1", and brackets or "*" are plain characters in a
// replacement even in wildcard mode.
TEST(FindPattern, ReplacementReferences) {
  // With one bar the part before it is context, so the group in "(a)|b" cannot be named. With two
  // bars the part after the second is context as well, which leaves the middle group of "a|(b)|c"
  // as the one that can.
  const TCase cases[] = {
      {u"\\2-\\1", true, kReplace, u"(a)(b)", "\\2 '-' \\1", nullptr},
      {u"(x)*[y]", true, kReplace, u"a", "'(' 'x' ')' '*' '[' 'y' ']'", nullptr},
      {u"\\3", true, kReplace, u"(a)(b)", nullptr, u"\"\\3\" is not a valid group number."},
      // The contexts around the found part are not replaced: their groups cannot be put back.
      {u"\\1", true, kReplace, u"(a)|b", nullptr, u"\"\\1\" is not allowed."},
      {u"\\1", true, kReplace, u"a|b|(c)", nullptr, u"\"\\1\" is not allowed."},
      {u"\\1", true, kReplace, u"a|(b)|c", "\\1", nullptr},
      {u"^&\\1", true, kReplace, u"(a)", nullptr, u"\"^&...\\n\" is not allowed."},
      {u"^&^&", true, kReplace, u"(a)", "\\& \\&", nullptr},
      {u"a\\", true, kReplace, u"a", nullptr, u"\"\\\" must be followed by a character."},
  };
  for (const TCase& c : cases) Check(c);

  // The groups the replacement names, or the whole pattern for the found text, are captured; a
  // new replacement clears the marks of the previous one.
  ASSERT_TRUE(CompileFindWhat(u"(a)(b)", true, false, false));
  // The find pattern is not compiled again between the two replacements, so the mark on group 2
  // can only disappear if CompileReplaceWith clears it.
  ASSERT_TRUE(CompileReplaceWith(u"\\2", true));
  EXPECT_EQ(DumpPattern(FindPattern()), "('a') ('b')/capture ; groups=2");
  ASSERT_TRUE(CompileReplaceWith(u"x^&", true));
  // The mark for the found text belongs to the whole pattern and is dumped at the end, after the
  // group count, not on a token.
  EXPECT_EQ(DumpPattern(FindPattern()), "('a') ('b') ; groups=2 ; capture");
}

// Whole-word mode puts a boundary at an end of the text only where it fits the character there:
// "a-" gets "<" but no ">", and "-" gets neither. In wildcard mode the option adds nothing. An
// empty text compiles to a built-in pattern, and whole words puts boundaries around that one too.
TEST(FindPattern, WholeWordsAndBuiltInPatterns) {
  struct {
    const char16_t* text;
    bool wildcards, wholeWords, paragraphSearch;
    const char* dump;
    bool builtIn;
  } cases[] = {
      {u"word", false, true, false, "< 'w' 'o' 'r' 'd' >", false},
      {u"-", false, true, false, "'-'", false},
      {u"a-", false, true, false, "< 'a' '-'", false},
      {u"^#x", false, true, false, "< #21/exact 'x' >", false},
      {u"word", true, true, false, "'w' 'o' 'r' 'd'", false},
      {u"", false, false, true, "[!2= 3=]{0,*}/greedy [2= 3=]{0,1}/greedy", true},
      {u"", false, false, false, "#20{1,*}/greedy", true},
      {u"", false, true, false, "< #20{1,*}/greedy >", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.text));
    // This ASSERT stands in the test body itself, so unlike a failure in Check it ends the whole
    // test and the remaining rows do not run.
    ASSERT_TRUE(CompileFindWhat(c.text, c.wildcards, c.wholeWords, c.paragraphSearch)) << WideToUtf8(PatternError());
    EXPECT_EQ(DumpPattern(FindPattern()), c.dump);
    EXPECT_EQ(BuiltInPattern, c.builtIn);
  }
}

// The flag turns off only when the optional hyphen is given as a caret code, in any of three
// spellings; 173 is 0xAD, the same character. A U+00AD typed directly leaves it on.
TEST(FindPattern, OptionalHyphensAreSkippedUnlessSearchedFor) {
  struct {
    const char16_t* text;
    bool ignored;
  } cases[] = {{u"ab", true}, {u"a^-b", false}, {u"a^u173", false}, {u"a^0173", false}, {u"a\u00ADb", true}};
  for (const auto& c : cases) {
    ASSERT_TRUE(CompileFindWhat(c.text, false, false, false)) << WideToUtf8(c.text);
    EXPECT_EQ(IgnoreOptionalHyphens, c.ignored) << WideToUtf8(c.text);
  }
  // A replacement leaves the flag of its find pattern alone.
  ASSERT_TRUE(CompileFindWhat(u"a^-", false, false, false));
  // "b" holds no optional hyphen, so if the replacement worked out the flag anew it would come
  // back true.
  ASSERT_TRUE(CompileReplaceWith(u"b", false));
  EXPECT_FALSE(IgnoreOptionalHyphens);
}

// The window's message is a fixed sentence for the field, followed by two carriage returns and
// PatternError when that is not empty. It reflects the last compilation, so it has to be asked for
// before anything else is compiled.
TEST(FindPattern, FailureMessagesAsTheWindowShowsThem) {
  EXPECT_FALSE(CompileFindWhat(u"a{0}", true, false, false));
  EXPECT_EQ(PatternFailureMessage(kFind), u"The \"Find what\" pattern is invalid.\r\r\"{0}\" is not allowed.");
  // An empty group that is repeated is refused without a message, so the fixed sentence stands
  // alone with no trailing carriage returns.
  EXPECT_FALSE(CompileFindWhat(u"(){2}", true, false, false));
  EXPECT_EQ(PatternFailureMessage(kFind), u"The \"Find what\" pattern is invalid.");

  // One group is defined, which makes "\2" the first number out of range.
  ASSERT_TRUE(CompileFindWhat(u"(a)", true, false, false));
  EXPECT_FALSE(CompileReplaceWith(u"\\2", true));
  EXPECT_EQ(PatternFailureMessage(kReplace),
            u"The \"Replace with\" pattern is invalid.\r\r\"\\2\" is not a valid group number.");
  EXPECT_FALSE(CompileReplaceWith(u"x\u0002", false));
  EXPECT_EQ(PatternFailureMessage(kReplace), u"The \"Replace with\" pattern is invalid.");
  // A good compilation clears the last message.
  EXPECT_TRUE(CompileReplaceWith(u"x", false));
  EXPECT_TRUE(PatternError().empty());
}

TEST(FindPattern, EscapedTextIsFoundAsTyped) {
  // Holds the characters with a meaning in wildcard mode, and a "^^" at the end. The pair must
  // come through escaping unchanged: "^^" compiles to '^'/exact, while an escaped "\^" gives '^'
  // without the mark.
  const WideString text = u"a(b)*?[c]\\{|}@<>^^";
  ASSERT_TRUE(CompileFindWhat(text, false, false, false));
  // Kept as a string before the second compilation, which replaces the pattern that FindPattern
  // returns.
  const std::string plain = DumpPattern(FindPattern());
  ASSERT_TRUE(CompileFindWhat(EscapeWildcards(text), true, false, false)) << WideToUtf8(PatternError());
  // Escaped characters compare as loosely as typed ones; the caret code stays a caret code.
  EXPECT_EQ(DumpPattern(FindPattern()), plain);
}

}  // namespace
