// Stand-ins of the document window for services of later work. Each does the least its callers
// need and never reports work it did not do; the work that builds the real service drops it here.
#pragma once

#include <cstdint>

#include "document/TextPos.h"

class TDoc;

// Stand-in for the hot-key manager's TranslateKey: runs the commands the hot-key table binds to
// Enter, Tab, Backspace and Delete (with their modifiers), Ctrl+Shift+Space and the minus-key
// dashes through ExecuteCommand; any other key is not consumed. Answers non-zero when it ran one.
int32_t TranslateKey(uint8_t shift, uint16_t vk);

// Stand-in for the hot-key manager's system-key handling (Alt+X, Alt with keypad digits), which
// has nothing to do until the manager exists: the key is left unhandled (false).
bool HotKeySysKeyDown(uint16_t vk, uint32_t keyData);
bool HotKeySysKeyUp(uint16_t vk, uint32_t keyData);
bool HotKeySysChar(char16_t ch);
// The manager's byte that keeps the next character from being typed; nothing sets it yet.
uint8_t& SuppressNextChar();

// Stand-in for the fast navigation pop-up that three quick Ctrl taps open: counts the requests.
void ShowFastNavigationPopup();
int32_t FastNavigationPopupRequests();

// Stand-in for the spell-check manager's check of the word at the caret while typing: nothing.
void CheckSpellingAtCaret(TDoc& doc);
