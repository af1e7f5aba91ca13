/*
 * Builds the pop-up window that lists the current notifications, carries out its links and raises
 * the standing notifications from the idle step. ShowNotificationForm turns the store's list into
 * mark-up whose links carry list indexes, so an index is good only while the list stays as it was.
 * A click enters NotificationLinkClick, which records the link in NotificationState, does the part
 * that needs the item and closes the window. UpdateNotifications, called when idle, then has
 * RunPendingNotificationAction do the rest, before it looks at the settings and fonts that may
 * call for new items.
 */
#include "shell/Notifications.h"

#include <algorithm>
#include <map>

#include "commands/StandIns.h"
#include "commands/ToolCommands.h"
#include "commands/ViewCommands.h"
#include "controls/HyperBox.h"
#include "controls/SchemeColors.h"
#include "document/CharFormat.h"
#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/Fonts.h"
#include "document/StandIns.h"
#include "files/Dispatcher.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/InterfaceLink.h"
#include "foundation/MessageDialogs.h"
#include "foundation/Messages.h"
#include "foundation/Paths.h"
#include "foundation/ShellHelpers.h"
#include "foundation/Sounds.h"
#include "foundation/Units.h"
#include "foundation/ConfigLinks.h"
#include "panels/FindPanel.h"
#include "panels/FindWindow.h"
#include "panels/SearchEngine.h"
#include "platform/gfx/Fonts.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/Hints.h"
#include "platform/ui/SystemMetrics.h"
#include "shell/Help.h"
#include "shell/Instance.h"
#include "shell/MainForm.h"
#include "shell/MainLayout.h"
#include "shell/StandIns.h"
#include "shell/StatusBar.h"
#include "shell/UpdateCheck.h"

namespace {

constexpr int32_t kBoxWidth = 280;
constexpr int32_t kFontsHelpTopic = 225500;
constexpr int kBackupOptionsCommand = 123;
constexpr int kSoundSettingsCommand = 641;
constexpr int kFullScreenCommand = 7000;
constexpr int kControlBoardCommand = 6500;
constexpr int kSearchResultsPanel = 8;
constexpr uint8_t kFontSearchGlyph = 9;
// The literal is in two pieces on purpose: a hex escape takes every hex digit that follows, so
// "\x0E255" in one piece would be read as a single escape and not as the code followed by the
// number 255.
constexpr char16_t kRed[] =
    u"\x0E"
    u"255\x0E";
constexpr char16_t kColorEnd[] = u"\x0E\x0E";

std::vector<TNotificationForm*>& ClosedForms() {
  static std::vector<TNotificationForm*> forms;
  return forms;
}

// The open windows, oldest first. The constructor adds a window and CloseWindow takes it out, so a
// window waiting to be freed is no longer found here.
std::vector<TNotificationForm*>& Forms() {
  static std::vector<TNotificationForm*> forms;
  return forms;
}

WideString W(const char* utf8) { return Utf8ToWide(utf8); }

// The item a link's second id names (nullptr when it went meanwhile).
TNotification* ItemAt(uint32_t index) {
  // Callers cast a link's signed id to uint32_t, so a negative id becomes a huge index and gets
  // nullptr from the same range test.
  auto& list = NotificationState().Notifications;
  return index < list.size() ? list[index].get() : nullptr;
}

void FreeAll() {
  // The loop ends only because FreeNotification takes the item out of this list. Working from the
  // back leaves the indexes of the remaining items unchanged.
  auto& list = NotificationState().Notifications;
  while (!list.empty()) FreeNotification(list.back().get());
}

// The kind's own text and links.
void AppendKindText(WideString& m, const TNotification& n, int32_t index) {
  switch (n.Kind) {
    case 0:
      m += u"New version of Quorvale - ";
      m += kRed;
      m += HB::kBold;
      // The text is stripped before it goes between the bold and colour codes, since a code of its
      // own could end them early.
      m += StripHyperBoxCodes(Utf8ToWide(n.Text));
      m += HB::kBold;
      m += kColorEnd;
      m += u" - is available.\r\r";
      m += MakeHyperBoxLink2(kLinkUpdateDetails, index, u"Click here for details.");
      break;
    case 1:
      // A downloaded text never brings mark-up of its own: its web link is the item's address.
      m += StripHyperBoxCodes(Utf8ToWide(n.Text));
      if (!n.Url.empty()) {
        m += u"\r";
        // This link is put together by hand because it carries a target as well as its ids: the
        // header "500:2" for item 2, then the address as target, then the address again as the
        // visible text. NotificationLinkClick reads the target back from link.Target.
        WideString link{HB::kLink, HB::kHeader};
        link += Utf8ToWide(std::to_string(kLinkWeb) + ":" + std::to_string(index));
        link += HB::kHeaderEnd;
        link += HB::kTarget;
        link += StripHyperBoxCodes(Utf8ToWide(n.Url));
        link += HB::kTarget;
        link += StripHyperBoxCodes(Utf8ToWide(n.Url));
        link += HB::kLink;
        m += link;
      }
      break;
    case 2:
      m += kRed;
      m += u"Check for updates failed. Please make sure that your computer is online, and your security software "
           u"(antivirus, firewall, etc) does not prevent Quorvale from accessing the internet.";
      m += kColorEnd;
      break;
    case 3:
      m += u"The Backup Files tool of Quorvale has been turned off. Enabling the Backup Files is recommended to "
           u"improve safety. When the Backup Files is enabled, Quorvale can create automatic and regular backups of "
           u"your documents as you work on them. Successive versions of each document are saved to a special "
           u"backup folder. In this way, you will always be able to go back to earlier versions of any document.\r\r";
      m += MakeHyperBoxLink2(kLinkBackup, index, u"Click here to enable and customize the Backup Files tool.");
      break;
    case 4:
    case 5:
      m += StripHyperBoxCodes(Utf8ToWide(n.Text));
      break;
    case 6:
      // The finished sentence is stripped, not just the template, so the language name that Format
      // put in is covered too.
      m += StripHyperBoxCodes(W(
          Format("The proofing module for language %s is unavailable or not completely installed.", {n.Text}).c_str()));
      m += u"\r";
      m += MakeHyperBoxLink2(kLinkProofing, index, u"Click here to download and install it now.");
      break;
    case 7:
    case 8:
      m += n.Kind == 7 ? u"The \"Standard\" sound scheme available for download from the Quorvale site includes sounds "
                         u"for various events plus the sounds of multiple typewriters."
                       : u"The updated version of the \"Standard\" sound scheme is available for download from the "
                         u"Quorvale site.";
      m += u"\r";
      m += MakeHyperBoxLink2(kLinkSoundScheme, index, u"Click here to download and install it now.");
      break;
    case 9:
      m += u"The following fonts used in your documents are unavailable on this system:";
      for (size_t i = 0; i < n.Fonts.size(); ++i) {
        // One number carries both the item and the font: font 3 of item 2 gives 2003, which
        // FontOfLink splits again. This holds for fewer than 1000 fonts in an item.
        const int32_t arg = index * 1000 + static_cast<int32_t>(i);
        m += u"\r";
        m += MakeHyperBoxLink2(kLinkFontFragments, arg, StripHyperBoxCodes(Utf8ToWide(n.Fonts[i])));
        m += u" ";
        WideString glyph{HB::kGlyph};
        glyph += Utf8ToWide(std::to_string(kFontSearchGlyph));
        glyph += HB::kGlyph;
        m += MakeHyperBoxLink2(kLinkFontSearch, arg, glyph);
      }
      m += u"\rThe corresponding document fragments are currently displayed using substitute fonts.\r";
      m += MakeHyperBoxLink2(kLinkHelp, index, u"Click here for information on installing fonts.");
      break;
    default:
      break;
  }
}

// The font entry of a 1100 or 1200 link.
const std::string* FontOfLink(int32_t arg) {
  // Undoes the packing of AppendKindText: 2003 gives item 2 and font 3. Either part being out of
  // range gives nullptr, so a link whose item has gone does nothing.
  TNotification* n = ItemAt(static_cast<uint32_t>(arg / 1000));
  const size_t i = static_cast<size_t>(arg % 1000);
  return n && i < n->Fonts.size() ? &n->Fonts[i] : nullptr;
}

// The font name a click on a fragments link leaves for the idle step. It is a copy of the text,
// because the item and its index may have changed by the time RunPendingNotificationAction uses
// it.
std::string& PendingFont() {
  static std::string font;
  return font;
}

}  // namespace

// ---- The window

TNotificationForm::TNotificationForm(TComponent* owner) : TPopupStayOnTopForm(owner) {
  // Shown without activation, as a pop-up; a click outside, a key or leaving the application
  // closes it.
  SetKind(wkPopup);
  Box = new THyperBox(this);
  Box->SetParent(this);
  Box->ShowBorder = false;
  Box->BackColor = Theme::kTooltipBack;
  Box->TextColor = Theme::kTooltipText;
  Box->Color = Box->BackColor;
  // Busy is above zero while NotificationLinkClick runs. A dismissal that the action itself sets
  // off is ignored then, and the click handler closes the window at its end.
  SetHandler(CM_POPUPDISMISS, [this](TMessage&) {
    if (Busy == 0) CloseWindow();
  });
  SetHandler(WM_CANCELMODE, [this](TMessage&) { CloseWindow(); });
  ++OpenNotificationWindows();
  Forms().push_back(this);
}

// Does nothing for a window that was closed before, which is how FreeClosedNotificationForms
// deletes it.
TNotificationForm::~TNotificationForm() { CloseWindow(); }

void TNotificationForm::CloseWindow() {
  // The flag is set before anything else, so a second call, also one made from within Hide,
  // returns here. Without it the window count would be lowered twice and the form queued twice for
  // deletion.
  if (closed_) return;
  closed_ = true;
  Hide();
  // Reading is recorded at closing, not at showing. Paths that will show the window again set
  // KeepUnread first, so the red bullets survive the replacement.
  if (!KeepUnread) {
    MarkNotificationsRead();
    RequestUIUpdate();
  }
  std::erase(Forms(), this);
  --OpenNotificationWindows();
  // Freed later: the box's click handler that closed it may still be running.
  if (!destroying_) ClosedForms().push_back(this);
}

void FreeClosedNotificationForms() {
  // The list is taken out before the loop, so the loop never walks a vector that a running
  // destructor could change. The clear is needed because a moved-from vector has no guaranteed
  // content.
  std::vector<TNotificationForm*> closed = std::move(ClosedForms());
  ClosedForms().clear();
  for (TNotificationForm* f : closed) {
    f->destroying_ = true;
    delete f;
  }
}

// The newest open window, or nullptr. ShowNotificationForm closes the others before it creates
// one.
TNotificationForm* CurrentNotificationForm() { return Forms().empty() ? nullptr : Forms().back(); }

WideString BuildNotificationMarkup() {
  const auto& list = NotificationState().Notifications;
  WideString m;
  const bool several = list.size() > 1;
  if (several) {
    m += MakeHyperBoxLink(kLinkDismissAll, u"Dismiss all for now");
    m += u"\r";
  }
  bool updateLineDone = false;
  // Runs from the end of the list, so the item added last stands at the top. Each link still gets
  // the item's real list index i, not its place in the window.
  for (int32_t i = static_cast<int32_t>(list.size()) - 1; i >= 0; --i) {
    const TNotification& n = *list[static_cast<size_t>(i)];
    if (several) m += HB::kSeparator;
    if (!n.Read) m += kRed;
    m += u"\u25CF";
    if (!n.Read) m += kColorEnd;
    m += u"\u00A0";
    AppendKindText(m, n, i);
    // The check at startup concerns kinds 0, 1 and 2 together, so its box is written once, under
    // the first of them in display order, however many are listed.
    if (n.Kind <= 2 && !updateLineDone) {
      updateLineDone = true;
      m += u"\r";
      WideString box{(GeneralOptions.Flags & 0x10) ? HB::kChecked : HB::kCheck};
      m += MakeHyperBoxLink2(kLinkCheckAtStart, i, box + u"Automatically check for updates and news at startup");
    }
    m += u"\r\r";
    m += MakeHyperBoxLink2(kLinkDismiss, i, u"Dismiss for now");
    // Items of kind 1 get the link even without an option id: the click then hides that one piece
    // of news by its key. Other kinds need an option id to be switched off.
    if (n.Kind == 1 || n.OptionId != 0) {
      m += u"\r";
      const WideString caption = n.OptionId == 40   ? WideString(u"Do not suggest to install\rmissing proofing modules")
                                 : n.OptionId == 48 ? WideString(u"Do not report missing fonts")
                                                    : WideString(u"Do not show again");
      m += MakeHyperBoxLink2(kLinkOption, i, caption);
    }
    if (i > 0) m += u"\r";
  }
  return m;
}

TPoint PlaceNotificationWindow(const TRect& panel, int32_t width, int32_t height, int32_t separator,
                               const TRect& workArea) {
  // Example: a panel from x 1700 to 1800 with top 1050, a window of 280 by 200, separator 1 and a
  // work area 1920 wide give right 1799, x 1519 and y 849.
  const int32_t right = std::min(panel.right - separator, workArea.right);
  int32_t x = right - width;
  int32_t y = panel.top - separator - height;
  // The left and top edges are limited last and so win: a window larger than the work area runs
  // over its right or bottom edge and keeps its beginning in view.
  x = std::max(x, workArea.left);
  y = std::max(y, workArea.top);
  return {x, y};
}

void ShowNotificationForm() {
  FreeClosedNotificationForms();
  if (NotificationState().Notifications.empty()) return;
  StopNotificationBlink();
  UpdateUI();
  // A window already open is replaced; its items stay as they are.
  for (TNotificationForm* old : std::vector<TNotificationForm*>(Forms())) {
    // The loop walks a copy of Forms(), because CloseWindow erases the window from the original.
    // KeepUnread must be set before the call, which otherwise marks the items as read.
    old->KeepUnread = true;
    old->CloseWindow();
  }
  auto* form = new TNotificationForm(nullptr);
  THyperBox& box = *form->Box;
  box.Text = BuildNotificationMarkup();
  const int32_t width = ScaleByGuiFont(kBoxWidth);
  // The height of 100 is only provisional. The text is broken at the final width first to count
  // its lines, and once more after the real height is known.
  box.SetBounds(0, 0, width, 100);
  box.BreakLines(width);
  const int32_t lineHeight = std::max(1, box.GetLineHeight());
  const TMonitorMetrics monitor =
      InterfaceMetrics().Monitors.empty() ? TMonitorMetrics{} : InterfaceMetrics().Monitors.front();
  // At most two thirds of the monitor's height: 1080 pixels and a line height of 18 give 720 / 18
  // = 40 lines. The lower limits of 1 keep the division valid and at least one line showing.
  const int32_t maxLines = std::max(1, monitor.Bounds.Height() * 2 / 3 / lineHeight);
  const int32_t lines = std::min<int32_t>(maxLines, static_cast<int32_t>(box.Lines().size()));
  const int32_t height = lines * lineHeight + 2 * box.TopMargin;
  box.SetBounds(0, 0, width, height);
  box.BreakLines(width);
  form->SetBounds(0, 0, width, height);
  TStatusBar* bar = MainForm() ? MainForm()->StatusBar() : nullptr;
  TRect panel = bar ? bar->GetPanelRect(kPanelNotifications) : TRect{};
  if (bar && !panel.IsEmpty()) {
    // ScreenToClient of the screen's origin is the negated position of the bar, so subtracting it
    // yields screen coordinates. With the bar at y 1050, o.y is -1050 and a panel top of 2 becomes
    // 1052.
    const TPoint o = bar->ScreenToClient({0, 0});
    panel = {panel.left - o.x, panel.top - o.y, panel.right - o.x, panel.bottom - o.y};
  } else {
    // Without a visible panel an empty rectangle in the lower right corner of the work area serves
    // as the anchor, so the same placement code works.
    panel = {monitor.WorkArea.right, monitor.WorkArea.bottom, monitor.WorkArea.right, monitor.WorkArea.bottom};
  }
  const TPoint at = PlaceNotificationWindow(panel, width, height, bar ? bar->Separator() : 1, monitor.WorkArea);
  form->SetBounds(at.x, at.y, width, height);
  box.OnLinkClick = [](THyperBox&, THyperBoxHLink& link, TPoint, bool) { NotificationLinkClick(link); };
  box.OnLinkHint = [](THintInfo& hint, int32_t id, int32_t secondId) {
    // The second id of other links is a plain item index, which may by chance decode to a font as
    // well. The tests of the link id below keep the hint to the two font links.
    const std::string* font = FontOfLink(secondId);
    if (!font) return;
    if (id == kLinkFontFragments)
      hint.HintStr = Utf8ToWide(Format("Show document fragments formatted with the \"%s\" font", {*font}));
    else if (id == kLinkFontSearch)
      hint.HintStr = Utf8ToWide(Format("Search for the \"%s\" font on the Web", {*font}));
  };
  box.Show();
  form->Show();
}

std::string FontSearchAddress(const WideString& font) {
  // Every byte but the unreserved ones is encoded: "&", "#", "/" or "?" in a name would otherwise
  // change the address.
  std::string encoded;
  static const char kHex[] = "0123456789ABCDEF";
  // The bytes are taken as unsigned, so that c >> 4 stays within 0 to 15. A space becomes "%20",
  // and a letter outside ASCII gives one group per UTF-8 byte, "é" becoming "%C3%A9".
  for (unsigned char c : WideToUtf8(font)) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 15];
    }
  }
  std::string address = IsValidFontSearchUrl(GeneralOptions.FontSearchUrl) ? GeneralOptions.FontSearchUrl
                                                                           : std::string(kDefaultFontSearchUrl);
  // Replaces the first "%s" only. The address must contain one: with no match, find returns npos
  // and replace throws.
  return address.replace(address.find("%s"), 2, encoded);
}

void NotificationLinkClick(const THyperBoxHLink& link) {
  TNotificationForm* form = CurrentNotificationForm();
  if (form) ++form->Busy;
  TNotificationState& s = NotificationState();
  // Recorded before the switch, since the cases below free items or replace the argument.
  // RunPendingNotificationAction picks up both values.
  s.PendingLinkId = link.Id;
  s.PendingLinkArg = static_cast<uint32_t>(link.SecondId);
  // For the two font links SecondId is the packed number, so item is not theirs. Their cases go
  // through FontOfLink instead.
  TNotification* item = ItemAt(static_cast<uint32_t>(link.SecondId));
  const auto keepUnread = [form] {
    if (form) form->KeepUnread = true;
  };
  switch (link.Id) {
    case kLinkDismissAll:
      FreeAll();
      break;
    case kLinkDismiss:
      if (item) FreeNotification(item);
      // The window will be shown again for what is left, so those items must not count as read
      // yet.
      keepUnread();
      break;
    case kLinkOption:
      if (item) {
        // The argument changes its meaning here from a list index to an option id. Zero tells the
        // second half that no option is to be switched off.
        s.PendingLinkArg = item->OptionId;
        if (item->OptionId == 0) {
          // The key is stored before the item is freed, as it belongs to the item.
          AddNewsKey(s.HiddenNews, item->Key);
          FreeNotification(item);
        } else {
          // The option id is copied because the loop may free item itself. It frees every item
          // with this option, going backwards so that a removal does not shift items still to be
          // visited.
          const uint8_t option = item->OptionId;
          auto& list = s.Notifications;
          for (size_t i = list.size(); i-- > 0;)
            if (list[i]->OptionId == option) FreeNotification(list[i].get());
        }
      } else {
        s.PendingLinkArg = 0;
      }
      keepUnread();
      break;
    case kLinkWeb:
      OpenWebAddress(Utf8ToWide(link.Target));
      break;
    case kLinkHelp:
      HelpManager().ShowTopic(kFontsHelpTopic);
      break;
    case kLinkCheckAtStart:
      keepUnread();
      break;
    case kLinkBackup:
      if (item) FreeNotification(item);
      break;
    case kLinkProofing:
      if (item) {
        // The item's own argument replaces the index, because the item is gone when the download
        // is queued.
        s.PendingLinkArg = static_cast<uint32_t>(item->Arg);
        FreeNotification(item);
      }
      break;
    case kLinkSoundScheme:
      // With other instances running the item stays, since the second half then only asks to close
      // them and the user needs the link again afterwards.
      if (item && CountInstanceSockets() <= 1) FreeNotification(item);
      break;
    case kLinkFontFragments:
      if (const std::string* font = FontOfLink(link.SecondId)) PendingFont() = *font;
      break;
    case kLinkFontSearch:
      if (const std::string* font = FontOfLink(link.SecondId))
        OpenWebAddress(Utf8ToWide(FontSearchAddress(Utf8ToWide(*font))));
      break;
    default:
      break;
  }
  if (form) {
    --form->Busy;
    form->CloseWindow();
  }
}

void ShowFontFragments(const std::string& font) {
  int32_t handle = 0;
  TStringList& registry = FontRegistry();
  // Takes the first registered font whose name matches exactly. If there is none, the function
  // returns before it has changed any window or search setting.
  for (int i = 0; i < registry.Count() && handle == 0; ++i) {
    auto* f = reinterpret_cast<TRegFont*>(registry.GetObject(i));
    if (f && WideToUtf8(f->FaceName) == font) handle = FontHandle(f);
  }
  if (handle == 0) return;
  HideFloatingWindows();
  // Full screen is left only when it would hide the Control Board, and the board's command is run
  // only when the board is off, so that the results can be seen.
  if (FullScreenMode() && !(CurrentBarSettings().FS_GUI & fsControlBoard)) ExecuteCommand(kFullScreenCommand);
  if (!ViewOptions.ControlBoard[0]) ExecuteCommand(kControlBoardCommand);
  ShowControlBoardPanel(kSearchResultsPanel);
  // A formatting search for the font alone: no text, every other criterion off.
  ResetSearchFormats();
  FindFormat().Char.Font = handle;
  // The find panel's "Format" box shows it, its text is empty and its search starts again.
  ConfigLinks().FindSize = 1;
  auto& history = ConfigLinks().FindHistory;
  // An empty entry at the front stands for an empty search text. It is added only when the front
  // is not empty already, so repeated clicks do not pile up blanks.
  if (history.empty() || !history.front().empty()) history.insert(history.begin(), WideString());
  ClearFindHighlights();
  FindStateChanged(true);
  if (TFindPanel* panel = FindPanel()) panel->SearchChanged();
  if (TMainForm2* form = MainForm()) form->UpdateControlBoards();
}

void RunPendingNotificationAction() {
  TNotificationState& s = NotificationState();
  if (s.PendingLinkId == 0) return;
  const int32_t id = s.PendingLinkId;
  const uint32_t arg = s.PendingLinkArg;
  // Cleared before the action runs. The actions can open dialogs, and an idle step running
  // meanwhile must not find the same link pending and start it again.
  s.PendingLinkId = 0;
  switch (id) {
    case kLinkDismiss:
      ShowNotificationForm();
      break;
    case kLinkOption:
      if (arg != 0) {
        // Bit 0x80 is in both values and is the bit that UpdateMissingFonts tests: option 48 gets
        // 0x82, after which missing fonts are no longer looked for.
        OptionalMessageByte(static_cast<int>(arg)) = arg == 40 ? 0x81 : 0x82;
        ShowInfo(std::string(Msg(SYouHaveJustDisabledAn)) + "\rYou can enable it again on the Options dialog.");
      }
      ShowNotificationForm();
      break;
    case kLinkCheckAtStart:
      GeneralOptions.Flags ^= 0x10;
      ShowNotificationForm();
      break;
    case kLinkUpdateDetails:
      CheckForUpdatesNow();
      break;
    case kLinkBackup:
      LoadSaveOptions.Flags |= lsfBackups;
      ExecuteCommand(kBackupOptionsCommand);
      break;
    case kLinkProofing:
      if (ProofingHost().QueueDictionaryDownload) ProofingHost().QueueDictionaryDownload(static_cast<int32_t>(arg));
      break;
    case kLinkFontFragments:
      ShowFontFragments(PendingFont());
      PendingFont().clear();
      break;
    case kLinkSoundScheme:
      // Counted again here, not remembered from the click: another instance may have started or
      // ended in between.
      if (CountInstanceSockets() > 1) {
        ShowInfo("Please close other running instances of Quorvale.");
      } else if (DownloadStandardScheme(false)) {
        ExecuteCommand(kSoundSettingsCommand);
      }
      break;
    default:
      break;
  }
  RequestUIUpdate();
}

// ---- The idle step

std::vector<WideString> MissingFonts(const std::vector<WideString>& faces) {
  std::vector<WideString> missing;
  for (const WideString& face : faces) {
    if (face.empty()) continue;
    // The font system always answers some family: the face counts as there only when the answer
    // is the face itself or its metric-compatible stand-in. Answers are kept: asking costs a
    // font match.
    static std::map<WideString, bool> known;
    // The stored value is true for a missing face. Faces differing only in case have separate
    // entries, though the comparison below ignores ASCII case.
    auto it = known.find(face);
    if (it == known.end()) {
      const WideString got = AsciiLowerW(ResolveFontFamily(face));
      it = known.emplace(face, got != AsciiLowerW(face) && got != AsciiLowerW(MetricCompatibleFamily(face))).first;
    }
    if (it->second) missing.push_back(face);
  }
  // The fixed order matters to UpdateMissingFonts, which compares the list with the previous one:
  // the same fonts met in another order must not count as a change.
  std::sort(missing.begin(), missing.end());
  missing.erase(std::unique(missing.begin(), missing.end()), missing.end());
  return missing;
}

namespace {

// The faces the open documents use.
std::vector<WideString> DocumentFaces() {
  std::vector<WideString> faces;
  const std::vector<TDoc*>& docs = OpenDocumentList();
  if (docs.empty()) return faces;
  TStringList& registry = FontRegistry();
  for (int i = 0; i < registry.Count(); ++i) {
    auto* font = reinterpret_cast<TRegFont*>(registry.GetObject(i));
    if (!font || font->Untracked) continue;
    // UsedBy holds the serial numbers of documents, and one open document that uses the font is
    // enough. The break adds the face once however many use it.
    for (TDoc* doc : docs)
      if (font->UsedBy.FindSortedInt(doc->Serial) >= 0) {
        faces.push_back(font->FaceName);
        break;
      }
  }
  return faces;
}

void UpdateMissingFonts() {
  TNotificationState& s = NotificationState();
  if (OptionalMessageByte(48) & 0x80) return;
  // The fonts of the open documents change rarely: looked at every two seconds at most, not on
  // every idle pass.
  static uint32_t lastLook = 0;
  // The separate flag lets the first call through even when the tick count is still below 2000.
  // The unsigned difference stays right when the counter wraps round.
  static bool looked = false;
  const uint32_t now = GetTickCount();
  if (looked && now - lastLook < 2000) return;
  looked = true;
  lastLook = now;
  std::vector<std::string> fonts;
  for (const WideString& face : MissingFonts(DocumentFaces())) {
    const std::string name = WideToUtf8(StripHyperBoxCodes(face));
    if (std::find(s.ReportedFonts.begin(), s.ReportedFonts.end(), name) == s.ReportedFonts.end()) fonts.push_back(name);
  }
  static std::vector<std::string> last;
  // Only a changed list touches the notification. An item the user has dismissed therefore stays
  // away until the set of missing fonts becomes a different one.
  if (fonts == last) return;
  last = fonts;
  // The old item is removed before the test for an empty list, so it disappears as well when the
  // last missing font is no longer in use.
  RemoveNotifications(9);
  if (fonts.empty()) return;
  TNotification* item = CreateNotification(9, std::string());
  item->Fonts = fonts;
}

}  // namespace

void UpdateNotifications() {
  FreeClosedNotificationForms();
  // Comes before the settings are examined: a click on the backup link sets lsfBackups here, and
  // in the other order kind 3 would be posted again in the same pass.
  RunPendingNotificationAction();
  // Standing notifications from the settings.
  if (LoadSaveOptions.Flags & lsfBackups)
    RemoveNotifications(3);
  else
    PostNotification(3, NotificationOptionId(3), false);
  // Suggested only while no sound scheme is chosen and the scheme's file is not in the data
  // folder.
  if (SoundSettings && SoundSettings->SchemeName.empty() && !FileExists(GetDataFilePath(u"Standard.qsn")))
    PostNotification(7, NotificationOptionId(7), false);
  UpdateCheckNotifications();
  UpdateMissingFonts();
  // An open window is rebuilt when the queue brought a change, since its links hold indexes into
  // the old list. With no window open nothing pops up here.
  if (ProcessPendingNotifications() && CurrentNotificationForm()) ShowNotificationForm();
}
