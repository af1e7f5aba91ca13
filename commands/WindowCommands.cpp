/*
 * Carries out the window and help commands by id. ExecuteWindowCommand and ExecuteHelpCommand pick
 * a helper for the id, and both end by requesting a UI update. PlaceWindow and ShowInState write
 * the form's own record and the MDI frame that shows it, so the two agree. Minimize all and its
 * undo talk to each other through a flag and a saved state on the form, while the side-by-side
 * commands share SideBySide(), whose entries with the same index belong to the same document. Web
 * pages come from a table whose addresses a language pack may replace.
 */
#include "commands/WindowCommands.h"

#include <algorithm>
#include <utility>

#include "commands/Command.h"
#include "commands/FileCommands.h"
#include "document/CommandLinks.h"
#include "document/DocFormBase.h"
#include "document/Document.h"
#include "document/StandIns.h"
#include "files/Dispatcher.h"
#include "foundation/Download.h"
#include "foundation/InterfaceLink.h"
#include "foundation/MessageDialogs.h"
#include "foundation/Messages.h"
#include "foundation/ShellHelpers.h"
#include "foundation/Sounds.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Forms.h"
#include "platform/ui/MdiChild.h"

std::function<int(const WideString& caption, const std::vector<WideString>& items, int preselected)>
    ChooseDocumentHook;

namespace {

constexpr int kAboutSound = 9000;
constexpr int32_t kActivateHelpId = 35000;
// These numbers are also the offsets of commands 90160 to 90162 from 90160, so 90161 gives 1 and
// minimises.
constexpr uint8_t kNormal = 0, kMinimized = 1;

// The document windows in the order of the open documents.
std::vector<TDocFormBase*> DocWindows() {
  // A document without a form is left out. The result is a copy of the pointers, so callers can
  // change window states without disturbing the list they walk.
  std::vector<TDocFormBase*> forms;
  for (TDoc* doc : OpenDocumentList())
    if (doc->Form) forms.push_back(doc->Form);
  return forms;
}

// The frame that shows a window inside the main window (nullptr for none).
TForm* ChildFrame(TDocFormBase* form) {
  TForm* frame = DocFormFrame(form);
  // A frame of another kind counts as none, and the callers then change only the form's record.
  return frame && frame->Kind() == wkMdiChild ? frame : nullptr;
}

// A window's place, relative to the document area: its record and the frame that shows it.
void PlaceWindow(TDocFormBase* form, const TRect& r) {
  // Placing a window also makes it normal, so a caller that needs the earlier state has to read it
  // first.
  form->WindowState = kNormal;
  form->SetPlacement(r);
  if (TForm* frame = ChildFrame(form)) SetWindowPlacement(*frame, TWindowPlacement{mdiNormal, r});
}

// A window's state: its record and the frame that shows it.
void ShowInState(TDocFormBase* form, uint8_t state) {
  form->WindowState = state;
  if (TForm* frame = ChildFrame(form)) SetMdiChildState(*frame, state);
}

// Minimised windows stay as they are; a maximised one takes part and becomes normal. The area
// starts at 0,0 because placements are relative to the document area, so only the width and height
// of the client rectangle count. The rectangles are matched to the windows by index, which needs
// at least one rectangle for each collected window.
void ArrangeWindows(bool cascade, bool horizontal) {
  std::vector<TDocFormBase*> forms;
  for (TDocFormBase* f : DocWindows())
    if (f->WindowState != kMinimized) forms.push_back(f);
  const TRect whole = MainClientRect();
  const TRect area{0, 0, whole.Width(), whole.Height()};
  // The cascade offset is the height of a window frame plus that of a caption button: 4 and 18
  // pixels would give 22.
  const int32_t step = GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYSIZE);
  const std::vector<TRect> rects = cascade ? CascadeChildRects(area, static_cast<int>(forms.size()), step)
                                           : TileChildRects(area, static_cast<int>(forms.size()), horizontal);
  for (size_t i = 0; i < forms.size(); ++i) PlaceWindow(forms[i], rects[i]);
  RequestUIUpdate();
}

// Pages of the program's web site that a command opens, and the message a language pack may
// replace with an address of its own (line Line of the message).
struct TWebPage {
  int32_t Command;
  int32_t Message;  // 0: a fixed address
  int Line;
  const char16_t* Page;
  bool HelpPage;
};
constexpr TWebPage kWebPages[] = {
    {100090, 0, 0, u"support.htm", false},
    {101120, SHomePageAddress, 0, u"index.htm", false},
    {101121, SNewsPageAddress, 0, u"news.htm", false},
    {101122, SServicePageAddresses, 0, u"facebook.htm", false},
    {101123, SServicePageAddresses, 1, u"x.htm", false},
    {101124, SServicePageAddresses, 2, u"youtube.htm", false},
    {101125, STipsPageAddress, 0, u"quortips.htm", true},
};

WideString LineOf(const WideString& text, int line) {
  size_t start = 0;
  for (int i = 0; i < line; ++i) {
    const size_t cr = text.find(u'\r', start);
    if (cr == WideString::npos) return {};
    start = cr + 1;
  }
  const size_t end = text.find(u'\r', start);
  return text.substr(start, end == WideString::npos ? WideString::npos : end - start);
}

// A web address the launcher may be given: http or https, a host, nothing that could be read as
// something else (blanks, control characters, quotes).
bool IsWebAddress(const WideString& text) {
  WideString rest;
  if (SameTextAsciiW(text.substr(0, 8), u"https://"))
    rest = text.substr(8);
  else if (SameTextAsciiW(text.substr(0, 7), u"http://"))
    rest = text.substr(7);
  else
    return false;
  // A bare scheme, or a scheme followed directly by a third slash, names no host and is refused.
  if (rest.empty() || rest.front() == u'/') return false;
  // The whole text is checked, not just the part after the scheme. The limit 0x20 covers the space
  // as well as tabs and line breaks.
  return std::none_of(text.begin(), text.end(), [](char16_t c) { return c <= 0x20 || c == 0x7F || c == u'"' || c == u'\''; });
}

// The site check comes first, so without a configured site the command only reports that, even
// when a language pack supplies an address of its own.
void OpenWebPage(int32_t id) {
  if (!MakerWebSiteConfigured()) {
    ReportNoMakerWebSite();
    return;
  }
  const WideString address = WebPageAddress(id);
  if (!address.empty()) OpenLink(address);
}

void SetActiveWindowState(uint8_t state) {
  TDoc* doc = ActiveDocument();
  if (!doc || !doc->Form) return;
  // Window animation does not exist here: nothing to suspend around the change.
  ShowInState(doc->Form, state);
  RequestUIUpdate();
}

// The distances are taken afresh from the current scroll positions at every switch. With the first
// document at 100 and the second at 250, Offsets[0] becomes 150 and Offsets[1] becomes -150.
void ToggleSynchronizedScrolling() {
  TSideBySideState& pair = SideBySide();
  pair.Synchronized = !pair.Synchronized;
  // Each window keeps its distance from the other.
  if (pair.Docs[0] && pair.Docs[1]) {
    pair.Offsets[0] = pair.Docs[1]->ScrollY - pair.Docs[0]->ScrollY;
    pair.Offsets[1] = -pair.Offsets[0];
  }
  RequestUIUpdate();
}

// Does nothing unless both places of the pair are filled, so the layout commands may run without a
// side-by-side view.
void ArrangeSideBySideAgain() {
  TSideBySideState& pair = SideBySide();
  if (pair.Docs[0] && pair.Docs[1]) ShowDocsSideBySide(pair.Docs[0], pair.Docs[1]);
}

}  // namespace

THelpCommandHost& HelpCommandHost() {
  static THelpCommandHost host;
  return host;
}

WideString WebPageAddress(int32_t id) {
  for (const TWebPage& p : kWebPages) {
    if (p.Command != id) continue;
    // The language pack's line wins only when it passes IsWebAddress; an empty or malformed line
    // falls through to the choices below.
    if (p.Message) {
      const WideString own = LineOf(MsgW(p.Message), p.Line);
      if (IsWebAddress(own)) return own;
    }
    // The help host is asked only for entries marked as help pages, and only when it has installed
    // the function; otherwise the page comes from the web site.
    if (p.HelpPage && HelpCommandHost().HelpPageAddress) return HelpCommandHost().HelpPageAddress(p.Page);
    return u"https://" + Utf8ToWide(MakerWebHost) + u"/" + p.Page;
  }
  return {};
}

// Works in two passes: the states of all affected windows are recorded before the first one is
// minimised. Windows already minimised are skipped, so running the command twice does not
// overwrite their saved state with minimised.
void MinimizeAllDocuments() {
  std::vector<TDocFormBase*> collected;
  const std::vector<TDocFormBase*> forms = DocWindows();
  for (auto it = forms.rbegin(); it != forms.rend(); ++it) {
    TDocFormBase* f = *it;
    if (f->WindowState == kMinimized) continue;
    f->StateBeforeMinimizeAll = f->WindowState;
    f->StateFlags |= dfMinimizedByMinimizeAll;
    collected.push_back(f);
  }
  for (TDocFormBase* f : collected) ShowInState(f, kMinimized);
  if (!collected.empty()) UpdateUI();
}

// A window saved as 2 and still minimised goes back to 2; one that is now in state 0 only loses
// its mark.
void UndoMinimizeAll() {
  std::vector<TDocFormBase*> collected;
  for (TDocFormBase* f : DocWindows()) {
    if (!(f->StateFlags & dfMinimizedByMinimizeAll)) continue;
    // A window the user brought back meanwhile stays as the user left it.
    if (f->WindowState == kMinimized && f->StateBeforeMinimizeAll != kMinimized) collected.push_back(f);
    // The mark goes whether or not the window is restored, so a second undo leaves it alone.
    f->StateFlags &= ~dfMinimizedByMinimizeAll;
  }
  for (TDocFormBase* f : collected) ShowInState(f, f->StateBeforeMinimizeAll);
  if (!collected.empty()) UpdateUI();
}

// The documents and captions are built side by side, so the chosen index fits both lists. When
// leaving one out empties the list, the result is nullptr and nothing is asked.
TDoc* ChooseDocument(const WideString& caption, TDoc* leaveOut, int32_t helpId) {
  std::vector<TDoc*> docs;
  std::vector<WideString> captions;
  for (TDoc* doc : OpenDocumentList()) {
    if (doc == leaveOut) continue;
    docs.push_back(doc);
    WideString c;
    if (TForm* frame = DocFormFrame(doc->Form)) c = frame->Caption();
    // A document with no frame, or whose frame has an empty caption, is offered under its file
    // name.
    captions.push_back(c.empty() ? doc->FileName : c);
  }
  if (docs.empty()) return nullptr;
  const auto active = std::find(docs.begin(), docs.end(), GetActiveDoc());
  // When the active document is the one left out, the first entry is preselected.
  const int preselected = active == docs.end() ? 0 : static_cast<int>(active - docs.begin());
  const int chosen = ChooseDocumentHook ? ChooseDocumentHook(caption, captions, preselected)
                                        : ChooseFromList(caption, captions, preselected, helpId);
  // Covers a cancelled choice (-1) as well as an index beyond the list.
  if (chosen < 0 || chosen >= static_cast<int>(docs.size())) return nullptr;
  // The dialog may have run a long while: the document must still be open.
  return IsDocumentOpen(docs[static_cast<size_t>(chosen)]) ? docs[static_cast<size_t>(chosen)] : nullptr;
}

void ToggleSideBySide() {
  if (SideBySide().Shown) {
    // Two null documents end the view.
    ShowDocsSideBySide(nullptr, nullptr);
    return;
  }
  TDoc* target = ActiveDocument();
  if (!target) return;
  const std::vector<TDoc*>& docs = OpenDocumentList();
  if (docs.size() == 2) {
    ShowDocsSideBySide(target, docs[0] == target ? docs[1] : docs[0]);
    return;
  }
  // With a single document open the list is empty, so nothing happens. The target is checked again
  // because it may have been closed while the chooser was open.
  if (TDoc* other = ChooseDocument(MsgW(SViewSideBySideWith), target, 0); other && IsDocumentOpen(target))
    ShowDocsSideBySide(target, other);
}

void SwapSideBySideWindows() {
  TSideBySideState& pair = SideBySide();
  TDoc* a = pair.Docs[0];
  TDoc* b = pair.Docs[1];
  if (!a || !b) return;
  if (a->Form && b->Form) {
    // Placements and states are copied before either window moves. PlaceWindow changes both, so
    // without the copies the second window would just get its own rectangle back.
    const TRect pa = a->Form->Placement, pb = b->Form->Placement;
    const uint8_t sa = a->Form->WindowState, sb = b->Form->WindowState;
    PlaceWindow(a->Form, pb);
    PlaceWindow(b->Form, pa);
    a->Form->WindowState = sb;
    b->Form->WindowState = sa;
  }
  // Everything kept by index is swapped together, so that index 0 still describes Docs[0]. Offsets
  // of 150 and -150 become -150 and 150, which again is the second scroll position less the first.
  std::swap(pair.Docs[0], pair.Docs[1]);
  std::swap(pair.SavedPlacement[0], pair.SavedPlacement[1]);
  std::swap(pair.SavedState[0], pair.SavedState[1]);
  std::swap(pair.SavedZoom[0], pair.SavedZoom[1]);
  std::swap(pair.SavedZoomMode[0], pair.SavedZoomMode[1]);
  std::swap(pair.Offsets[0], pair.Offsets[1]);
}

void TCommandManager::ExecuteWindowCommand(TCommandId id) {
  switch (id) {
    case 90000: ArrangeWindows(true, false); break;
    case 90020: ArrangeWindows(false, true); break;
    case 90040: ArrangeWindows(false, false); break;
    case 90060: MinimizeAllDocuments(); break;
    case 90080: UndoMinimizeAll(); break;
    case 90100:
      if (TDoc* doc = ChooseDocument(MsgW(SActivateWindow), nullptr, kActivateHelpId)) doc->Activate();
      break;
    case 90160:
    case 90161:
    case 90162: SetActiveWindowState(static_cast<uint8_t>(id - 90160)); break;
    case 90400:
    case 90407: ToggleSideBySide(); break;
    case 90401: ToggleSynchronizedScrolling(); break;
    case 90402:
    case 90403:
      // The direction is stored even when no pair is shown.
      SideBySide().Stacked = id == 90402;
      ArrangeSideBySideAgain();
      break;
    case 90405: ArrangeSideBySideAgain(); break;
    case 90406: SwapSideBySideWindows(); break;
    default:
      // Nine ids stand for positions in the list of open documents: 90105 activates the first and
      // 90113 the ninth. A position past the end does nothing.
      if (id >= 90105 && id <= 90113) {
        const std::vector<TDoc*>& docs = OpenDocumentList();
        const size_t i = static_cast<size_t>(id - 90105);
        if (i < docs.size()) docs[i]->Activate();
      }
      break;
  }
  RequestUIUpdate();
}

void TCommandManager::ExecuteHelpCommand(TCommandId id) {
  THelpCommandHost& host = HelpCommandHost();
  if (id == 100000) {
    if (host.OpenHelpPage) host.OpenHelpPage(WideString());
  } else if (!WebPageAddress(id).empty()) {
    // This test has to precede the topic range: 100090 is a web page but also lies between 100060
    // and 101000, and would otherwise be shown as a topic.
    OpenWebPage(id);
  } else if (id >= 100060 && id <= 101000) {
    if (host.ShowTopic) host.ShowTopic(id);
  } else if (id == 101220) {
    PlayEventSound(kAboutSound);
    if (host.ShowAbout) host.ShowAbout();
  } else if (FileCommandHost().HelpCommand) {
    // The rest of the help menu (the update check) belongs to the shell.
    FileCommandHost().HelpCommand(id);
  }
  RequestUIUpdate();
}
