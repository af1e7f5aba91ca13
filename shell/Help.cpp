/*
 * Turns help requests into web pages opened through the desktop. Numeric ids pass through
 * PageOfTopic to OpenPage, which commands can also call with a page name, so both routes share the
 * delay kept in LastOpening. InstallHelp connects the one shared manager to the forms and command
 * hosts.
 */
#include "shell/Help.h"

#include "commands/FileCommands.h"
#include "commands/WindowCommands.h"
#include "foundation/Download.h"
#include "foundation/FormBase.h"
#include "foundation/LangPacks.h"
#include "foundation/MenuResources.h"
#include "foundation/ShellHelpers.h"
#include "foundation/Sounds.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "shell/About.h"
#include "shell/UpdateCheck.h"

namespace {
constexpr int32_t kHelpDebounceMs = 3000;
constexpr int kShowingHelpSound = 8300;
constexpr int32_t kCheckForUpdatesCommand = 101210;
}  // namespace

THelpManager::THelpManager() : Ticks([] { return GetTickCount(); }), index_(IdStringResource("HELPINDEX")) {}

WideString THelpManager::PageOfTopic(int32_t helpId) const {
  if (helpId <= 0) return {};
  // The help index is never translated.
  WideString page = GetIdString(index_, static_cast<uint32_t>(helpId), idtNone);
  // The search resumes four characters on, past the ".htm" just put in: "intro*#top" becomes
  // "intro.htm#top".
  for (size_t at = page.find(u'*'); at != WideString::npos; at = page.find(u'*', at + 4))
    page.replace(at, 1, u".htm");
  return page;
}

void THelpManager::ShowTopic(int32_t helpId) {
  const WideString page = PageOfTopic(helpId);
  // An id without a page has to stop here, because OpenPage takes an empty name for the start
  // page.
  if (!page.empty()) OpenPage(page);
}

void THelpManager::OpenPage(const WideString& page) {
  const uint32_t now = Ticks();
  // Signed, so that the check holds across the wrap of the 32-bit tick count.
  if (static_cast<int32_t>(now - LastOpening) < kHelpDebounceMs) return;
  if (!MakerWebSiteConfigured()) {
    ReportNoMakerWebSite();
    return;
  }
  OpenLink(HelpPageAddress(page));
  PlayEventSound(kShowingHelpSound);
  // The clock is read again so that the delay counts from after the opening; a request turned away
  // above does not restart it.
  LastOpening = Ticks();
}

WideString HelpPageAddress(const WideString& page) {
  return u"https://" + Utf8ToWide(MakerWebHost) + (LangIsFrench ? u"/fr/help/" : u"/en/help/") + page;
}

THelpManager& HelpManager() {
  static THelpManager manager;
  return manager;
}

void InstallHelp() {
  TFormEx::ShowHelpTopic = [](int helpId) { HelpManager().ShowTopic(helpId); };
  THelpCommandHost& help = HelpCommandHost();
  help.OpenHelpPage = [](const WideString& page) { HelpManager().OpenPage(page); };
  help.ShowTopic = [](int32_t id) { HelpManager().ShowTopic(id); };
  help.HelpPageAddress = [](const WideString& page) { return HelpPageAddress(page); };
  help.ShowAbout = [] { ShowAboutBox(); };
  FileCommandHost().HelpCommand = [](int32_t id) {
    if (id == kCheckForUpdatesCommand) CheckForUpdatesNow();
  };
  // The handler is looked up at the time of the call, so it may be set after this runs; while it
  // is unset, the call does nothing.
  UpdateCloseMainWindow = [] {
    if (FileCommandHost().CloseMainWindow) FileCommandHost().CloseMainWindow();
  };
}
