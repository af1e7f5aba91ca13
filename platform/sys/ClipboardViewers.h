// The clipboard viewers: windows told of every change of the clipboard's content by a posted
// WM_DRAWCLIPBOARD. The in-process clipboard tells them itself; with the desktop's clipboard the
// main window hears of a change first and passes it on (NotifyClipboardViewers). Definitions:
// platform/sys/Clipboard.cpp.
#pragma once

class TWindow;

void JoinClipboardViewers(TWindow* window);
void LeaveClipboardViewers(TWindow* window);
void NotifyClipboardViewers();
