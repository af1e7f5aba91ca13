// The edit group's handlers (commands 3000-5999) that other command groups call, and the state
// of the edit executor that tests read. Definitions: commands/EditCommands.cpp.
#pragma once

#include <cstdint>

class TDoc;

// Deletes the command target's selection as one delete operation; forward for the Delete key
// and Cut, backward for Backspace and Delete Doubled Word.
void DeleteSelectionCommand(bool forward);

// Whether the last Copy or Cut got its data onto the clipboard (false also when nothing was
// rendered or the clipboard could not be opened).
bool LastCopyAccepted();

// The character at a place as typed: the breaks, which the text stores as codes of their own, as
// the characters that type them (0x0B, 0x0C, 0x0F).
char16_t TypedCharAt(TDoc& d, int32_t par, int32_t offset);

// While it lives, what the document inserts takes the language (the layout language of state
// flag 49); the earlier layout language comes back after.
class TInsertionLanguageScope {
 public:
  TInsertionLanguageScope(TDoc& doc, int32_t language);
  ~TInsertionLanguageScope();
  TInsertionLanguageScope(const TInsertionLanguageScope&) = delete;
  TInsertionLanguageScope& operator=(const TInsertionLanguageScope&) = delete;

 private:
  TDoc& doc_;
  int32_t saved_;
};
