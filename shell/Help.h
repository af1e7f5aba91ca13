// Help: the help pages are web pages on the program's web site. Dialogs and commands know only
// numeric help-context ids; the help manager turns an id into a page through the HELPINDEX table
// and hands the page's address to the desktop, at most once every 3 seconds.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/rtl/Types.h"

class THelpManager {
 public:
  THelpManager();
  // Opens the page of a help-context id; an id without a page does nothing.
  void ShowTopic(int32_t helpId);
  // Opens a page by name ("name.htm" or "name.htm#anchor"); an empty name opens the start page.
  // A request within 3,000 ms of the last opening is dropped, so that a second F1 or a double
  // click opens no second browser tab.
  void OpenPage(const WideString& page);
  // The page name of an id, "*" already turned into ".htm"; empty when the id has none.
  WideString PageOfTopic(int32_t helpId) const;

  // The millisecond tick count (the system's; tests set their own clock).
  std::function<uint32_t()> Ticks;
  uint32_t LastOpening = 0;

 private:
  std::string_view index_;
};

// The process's help manager, made on first use.
THelpManager& HelpManager();

// The address of a help page: https, the web site, then "/en/help/" or "/fr/help/" and the page.
WideString HelpPageAddress(const WideString& page);

// Makes F1 and the title-bar help of every form open their pages.
void InstallHelp();
