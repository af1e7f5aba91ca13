// The window commands (arranging, minimising and activating document windows, the side-by-side
// view) and the help commands (help pages, the program's web pages, About). Definitions:
// commands/WindowCommands.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/rtl/Types.h"

class TDoc;

// Minimize all: every document window that is not minimised remembers its state and is minimised.
void MinimizeAllDocuments();
// Gives the windows that Minimize all minimised their earlier state, except those the user
// restored meanwhile.
void UndoMinimizeAll();
// Ends the side-by-side view, or shows the command target beside another document (asked for when
// more than two are open).
void ToggleSideBySide();
// The two windows of the side-by-side view change places.
void SwapSideBySideWindows();
// Lets the user choose an open document (one left out), the active one preselected; none on Cancel.
TDoc* ChooseDocument(const WideString& caption, TDoc* leaveOut, int32_t helpId);
// Tests answer the chooser: the captions offered and the one preselected in, the index chosen
// out (-1 cancels).
extern std::function<int(const WideString& caption, const std::vector<WideString>& items, int preselected)>
    ChooseDocumentHook;

// The address a web-page command opens: a language pack's text of the page's message when it is
// an https:// or http:// address, else the page of the program's web site. Empty for an id that
// opens no web page.
WideString WebPageAddress(int32_t id);

// What the help commands need of the shell: the help manager and the About box. Empty members do
// nothing.
struct THelpCommandHost {
  // Opens a help page by name; an empty name opens the start page.
  std::function<void(const WideString& page)> OpenHelpPage;
  // Opens the page of a help-context id.
  std::function<void(int32_t helpId)> ShowTopic;
  // The address of a help page.
  std::function<WideString(const WideString& page)> HelpPageAddress;
  std::function<void()> ShowAbout;
};
THelpCommandHost& HelpCommandHost();
