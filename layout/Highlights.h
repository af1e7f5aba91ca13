// The highlights that are not the user's selection: the hover highlight of side-panel items, the
// match highlight of a selected word's other occurrences and the spotlight range. The state
// machines are TDoc members (layout/Highlights.cpp); these are the idle pass's entry and the
// spotlight dialog's switch.
#pragma once

// The idle pass's highlight work over the open documents: a hover step where one is due (half a
// second after the last), and a match-search slice where one is due (100 ms after the last).
// True when anything ran. Meant for the application's idle step (Application().OnIdle).
bool RunHighlightIdleSteps();

// Set while the spotlight settings dialog is open: the spotlight is suspended meanwhile.
bool& SpotlightSuspended();
