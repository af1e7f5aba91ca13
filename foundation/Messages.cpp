/*
 * Turns a numeric message id into its current text by binary search over the ascending id table,
 * then formats it or widens it to UTF-16 on request.
 */
#include "foundation/Messages.h"

#include "platform/rtl/Strings.h"

int FindMessageIndex(int id) {
  // Both bounds are inclusive, so an empty table starts with hi at -1 and skips the loop.
  int lo = 0, hi = kMessageCount - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int v = MessageIdTable[mid];
    if (v == id) return mid;
    if (v < id)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return -1;
}

const char* Msg(int id) {
  int i = FindMessageIndex(id);
  return i < 0 ? "" : MessageTable[i];
}

WideString MsgW(int id) { return Utf8ToWide(Msg(id)); }

std::string FormatMsg(int id, std::initializer_list<TFormatArg> args) {
  return Format(Msg(id), TFormatArgs(args.begin(), args.size()));
}

WideString FormatMsgW(int id, std::initializer_list<TFormatArg> args) { return Utf8ToWide(FormatMsg(id, args)); }
