// The message table: every text that zex shows outside forms, menus and command tables. Each
// message is a variable (a UTF-8 text pointer) found by its numeric id; a language pack replaces
// texts by pointing the variables at translations, so code reads a message at the moment of use
// through Msg() and never keeps a copy.
//
// The texts live in resources/messages/*.txt (ID, NAME, TEXT per line); names become constants
// of MessageIds.h, generated at build time.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "foundation/MessageIds.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Types.h"

// The variables, in ascending id order, and their ids.
extern const char* MessageTable[kMessageCount];
extern const uint16_t MessageIdTable[kMessageCount];

// The index of an id in MessageIdTable, or -1.
int FindMessageIndex(int id);
// The current text of a message (UTF-8); "" for an unknown id.
const char* Msg(int id);
WideString MsgW(int id);
// A message formatted with its arguments.
std::string FormatMsg(int id, std::initializer_list<TFormatArg> args);
WideString FormatMsgW(int id, std::initializer_list<TFormatArg> args);
