#include <gtest/gtest.h>

#include "foundation/Messages.h"

namespace {

TEST(MessageTableTest, IdsAndIndexes) {
  // The built-in table ends at 2506; later blocks of new messages follow it.
  EXPECT_GE(kMessageCount, 2341);
  EXPECT_EQ(FindMessageIndex(100), 0);
  EXPECT_EQ(FindMessageIndex(2506), 2340);
  EXPECT_EQ(FindMessageIndex(102), -1);  // a gap
  EXPECT_EQ(FindMessageIndex(99), -1);
  EXPECT_EQ(FindMessageIndex(2507), -1);
  for (int i = 1; i < kMessageCount; ++i) ASSERT_LT(MessageIdTable[i - 1], MessageIdTable[i]);
  EXPECT_STREQ(Msg(SProgramName), "Quorvale Word Processor");
  EXPECT_STREQ(Msg(102), "");
}

TEST(MessageTableTest, FormattingAndReplacement) {
  EXPECT_EQ(FormatMsg(SSoundVolume, {50}), "Sound volume: 50%");
  int i = FindMessageIndex(SAscending);
  const char* saved = MessageTable[i];
  MessageTable[i] = "Aufsteigend";  // what a language pack does
  EXPECT_EQ(MsgW(SAscending), u"Aufsteigend");
  MessageTable[i] = saved;
}

}  // namespace
