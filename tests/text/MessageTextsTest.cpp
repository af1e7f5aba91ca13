#include <gtest/gtest.h>

#include <string>

#include "foundation/Messages.h"
#include "platform/rtl/Format.h"

namespace {

TEST(MessageTextsTest, QuotedEntries) {
  struct {
    int id;
    const char* text;
  } cases[] = {
      {SNoBorder, "no border"},
      {1342, "%s pt %s"},
      {918, " cm"},
      {919, "\""},
      {922, " mm"},
      {1020, "operation"},
      {1087, "drop caps"},
      {1041, "Drag & Drop"},
      {1151, "Normal"},
      {1242, "TOC Title"},
      {2334, "This operation would exceed the maximum number of columns in a table row."},
      {1851, "%s\rSize: %dx%d pixels"},
  };
  for (const auto& c : cases) EXPECT_STREQ(Msg(c.id), c.text) << c.id;
  EXPECT_EQ(FormatMsg(1342, {"1", "Red"}), "1 pt Red");
}

TEST(MessageTextsTest, LinkMarkupOfTheFormattedWithMessage) {
  std::string s = FormatMsg(SFormattedWithLink, {123, "Normal", " style"});
  EXPECT_EQ(s,
            "\rThe document is formatted with \x01\x02"
            "123\x03Normal\x01 style.");
}

// Every message formats without error marks when given enough arguments of the kinds its
// placeholders ask for: a typo in a placeholder would show up here.
TEST(MessageTextsTest, PlaceholdersAreWellFormed) {
  for (int i = 0; i < kMessageCount; ++i) {
    std::string text = MessageTable[i];
    // Guess each argument's kind from its placeholders; an index ("%0:s") moves the position
    // from which later placeholders count on.
    std::vector<char> kinds;
    size_t next = 0;
    for (size_t p = text.find('%'); p != std::string::npos; p = text.find('%', p + 1)) {
      size_t q = p + 1;
      if (q < text.size() && text[q] == '%') {
        p = q;
        continue;
      }
      size_t index = next;
      size_t digits = q;
      while (digits < text.size() && isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
      if (digits < text.size() && text[digits] == ':' && digits > q) {
        index = std::stoul(text.substr(q, digits - q));
        q = digits + 1;
      }
      while (q < text.size() && (isdigit(static_cast<unsigned char>(text[q])) || strchr(".-", text[q]))) ++q;
      if (q >= text.size()) break;
      if (kinds.size() <= index) kinds.resize(index + 1, 'd');
      kinds[index] = text[q];
      next = index + 1;
    }
    std::vector<TFormatArg> args;
    for (char k : kinds) {
      if (k == 's')
        args.emplace_back("x");
      else
        args.emplace_back(1);
    }
    std::string r = Format(text, TFormatArgs(args.data(), args.size()));
    EXPECT_EQ(r.find("<?>"), std::string::npos) << MessageIdTable[i] << ": " << text;
  }
}

}  // namespace
