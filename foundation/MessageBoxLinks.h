// What a message box tells the layers above while it is open: checking as you type pauses (painting
// keeps showing the marks there are, but judges nothing new) until the box closes.
#pragma once

#include <functional>

// Called with true as a message box opens and with false as it closes; empty: nothing is told.
std::function<void(bool open)>& MessageBoxOpenHook();
