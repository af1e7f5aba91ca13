// The highlights that are not the user's selection: the hover highlight of side-panel items, the
// match highlight of a selected word's other occurrences and the spotlight range. The state
// machines are TDoc members (layout/Highlights.cpp); these are the idle pass's entry and the
// spotlight dialog's switch.
#pragma once

#include <cstdint>

#include "platform/rtl/Types.h"

// The idle pass's highlight work over the open documents: a hover step where one is due (half a
// second after the last), and a match-search slice where one is due (100 ms after the last).
// True when anything ran. Meant for the application's idle step (Application().OnIdle).
bool RunHighlightIdleSteps();

// Adds the occurrences of a text in one paragraph (whole words at the text's word ends) to a
// fragment: the search engine's, installed at start-up by the side panels. Without it the match
// highlight finds nothing.
class TDoc;
class TCompoundFragment;
using TOccurrencesHook = void (*)(TDoc& doc, int32_t par, const WideString& text, TCompoundFragment& out);
void SetOccurrencesHook(TOccurrencesHook hook);

// Set while the spotlight settings dialog is open: the spotlight is suspended meanwhile.
bool& SpotlightSuspended();
