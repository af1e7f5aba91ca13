// The status bar and the notifications: the zoom slider's arithmetic, the panels dropped for room,
// the progress display, the notification queue and window, its mark-up, the missing fonts, and
// the outside text that must never become mark-up or open anything but a web page.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commands/HotKeys.h"
#include "commands/StandIns.h"
#include "commands/ToolCommands.h"
#include "controls/HyperBox.h"
#include "controls/PopupWindows.h"
#include "controls/SchemeColors.h"
#include "dialogs/BrowseStringList.h"
#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/Fonts.h"
#include "document/Managers.h"
#include "document/SharedObjects.h"
#include "files/Dispatcher.h"
#include "foundation/ColorModes.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/Download.h"
#include "foundation/FormBase.h"
#include "foundation/InterfaceLink.h"
#include "foundation/MenuResources.h"
#include "foundation/MessageDialogs.h"
#include "foundation/NotificationStore.h"
#include "foundation/ShellHelpers.h"
#include "panels/PanelHooks.h"
#include "panels/SearchEngine.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Fonts.h"
#include "platform/gfx/Region.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menus.h"
#include "shell/DropDowns.h"
#include "shell/Help.h"
#include "shell/IdleWork.h"
#include "shell/MainForm.h"
#include "shell/Notifications.h"
#include "shell/StandIns.h"
#include "shell/StatusBar.h"
#include "shell/StatusTexts.h"
#include "tests/shell/RecordingLauncher.h"
#include "tests/shell/MainWindowOnTheClock.h"
#include "tests/support/ScratchHome.h"

namespace {

// Converts to UTF-8 so that a failed comparison prints readable text.
std::string U(const WideString& w) { return WideToUtf8(w); }

// ---- The zoom slider

TZoomSlider Slider() {
  // The middle of the track is x 200 and stands for 100 percent. The left half spreads 10 to 100
  // over 100 pixels, the right half 100 to 500 over the same length.
  TZoomSlider z;
  z.Track = {100, 5, 300, 9};  // half = 100
  z.ZoomOut = {80, 0, 92, 12};
  z.ZoomIn = {308, 0, 320, 12};
  z.Button = 12;
  // Within three pixels of the middle the zoom is exactly 100, which is why x 197 and x 203 both
  // give 100 below.
  z.Snap = 3;
  return z;
}

TEST(ZoomSlider, ZoomAtX) {
  const TZoomSlider z = Slider();
  // On the left x 150 is halfway, 10 + 90 * 50 / 100 = 55, and x 196 is 96.4, which goes down to
  // 95. On the right the values go up to the next ten: x 204 is 116 and gives 120, x 206 is 124
  // and gives 130.
  struct TCase {
    int X, Zoom;
  } cases[] = {
      {50, 10},   {100, 10},  {101, 10},  {150, 55},  {197, 100}, {200, 100}, {203, 100}, {196, 95},
      {204, 120}, {205, 120}, {206, 130}, {250, 300}, {299, 500}, {300, 500}, {400, 500},
  };
  for (const TCase& c : cases) EXPECT_EQ(z.ZoomAtX(c.X), c.Zoom) << "x " << c.X;
  // Below 100 multiples of 5, above multiples of 10.
  for (int x = 100; x <= 300; ++x) {
    const int zoom = z.ZoomAtX(x);
    EXPECT_EQ(zoom % (zoom < 100 ? 5 : 10), 0) << "x " << x;
  }
}

TEST(ZoomSlider, ThumbOffset) {
  const TZoomSlider z = Slider();
  // The offset is counted from the middle of the track and undoes the mapping of ZoomAtX: 55 is
  // half of the way from 100 down to 10, so -50, and 300 is half of the way from 100 up to 500, so
  // 50.
  struct TCase {
    int Zoom, Offset;
  } cases[] = {{10, -100}, {55, -50}, {100, 0}, {300, 50}, {500, 100}};
  for (const TCase& c : cases) EXPECT_EQ(z.ThumbOffset(c.Zoom), c.Offset) << c.Zoom;
  // The thumb stays on the track at the ends.
  EXPECT_EQ(z.Thumb(5).left, z.Thumb(10).left);
  EXPECT_EQ(z.Thumb(900).left, z.Thumb(500).left);
}

// ---- Outside text

TEST(OutsideText, CodesNeverBecomeMarkup) {
  // The literal is cut into pieces because a hexadecimal escape swallows every hexadecimal digit
  // that follows: \x02 directly before 500 would be read as one number.
  const WideString forged =
      u"Font\x01\x02"
      u"500\x03"
      u"click\x01";
  // Only the codes go. The digits and words between them stay as plain text, which can no longer
  // form a link.
  const WideString clean = StripHyperBoxCodes(forged);
  EXPECT_EQ(U(clean), "Font500click");
  THyperBox box(nullptr);
  box.Text = clean;
  box.BreakLines(300);
  // The links are read after BreakLines has laid out the text, so this checks what a click could
  // reach and not just the characters.
  EXPECT_TRUE(box.Links().empty());
  // Line breaks and tabs are codes too; other text stays.
  EXPECT_EQ(U(StripHyperBoxCodes(u"a\tb\rc\u00E9")), "abc\xC3\xA9");
}

TEST(OutsideText, FontSearchAddressIsEncoded) {
  GeneralOptions.FontSearchUrl = "https://search.example.org/?q=%s";
  // The ampersand, the space and the number sign are all encoded, so a font's name cannot add a
  // parameter to the address or cut it off with a fragment.
  EXPECT_EQ(FontSearchAddress(u"A&B #1"), "https://search.example.org/?q=A%26B%20%231");
  EXPECT_EQ(FontSearchAddress(u"x/y?z"), "https://search.example.org/?q=x%2Fy%3Fz");
  // The option is global, so the default goes back in. The rows below pass their address as an
  // argument and do not depend on it.
  GeneralOptions.FontSearchUrl = kDefaultFontSearchUrl;
  // A valid address uses https, names a host, has no space and contains %s as its only
  // placeholder. Each refused row breaks one of these rules, such as the second placeholder %d.
  struct TCase {
    const char* Url;
    bool Valid;
  } cases[] = {{"https://search.example.org/?q=%s", true},
               {"http://search.example.org/?q=%s", false},
               {"https://search.example.org/?q=", false},
               {"https://search.example.org/?q=%s&x=%d", false},
               {"https:///?q=%s", false},
               {"https://a.org/?q=%s b", false},
               {"file:///tmp/%s", false}};
  for (const TCase& c : cases) EXPECT_EQ(IsValidFontSearchUrl(c.Url), c.Valid) << c.Url;
}

TEST_F(OpenLinkTest, NewsLinksOpenOnlyWebAddresses) {
  const std::string folder = files;
  // The script exists and is executable, so its refusal below cannot be put down to a missing
  // file.
  const std::string file = MakeFile("run.sh", "#!/bin/sh\n", true);
  // OpenWebAddress takes less than OpenLink does: ftp and mailto addresses and files, which
  // OpenLink passes to the launcher, are refused here. So are https without a host and an address
  // with a space.
  const char* refused[] = {
      "javascript:alert(1)", "file:///etc/passwd", "ftp://host/x", "mailto:a@b.c", "https:", "https://host/a b", "/etc",
      "relative/path"};
  for (const char* target : refused) EXPECT_FALSE(OpenWebAddress(Utf8ToWide(target))) << target;
  EXPECT_FALSE(OpenWebAddress(Utf8ToWide(folder)));
  EXPECT_FALSE(OpenWebAddress(Utf8ToWide(file)));
  EXPECT_FALSE(OpenWebAddress(Utf8ToWide("file://" + file)));
  // A single look at the log covers all the refusals above, because a start by any of them would
  // have left a line in it.
  EXPECT_EQ(Launches(), "");
  EXPECT_TRUE(OpenWebAddress(u"https://example.org/news?id=1"));
  EXPECT_EQ(Launches(), "[https://example.org/news?id=1]\n");
  // The scheme is recognised in capitals too, and the address reaches the launcher as it was
  // typed.
  EXPECT_TRUE(OpenWebAddress(u"HTTP://example.org/"));
  EXPECT_EQ(Launches(), "[HTTP://example.org/]\n");
  // A refusal is silent: the caller learns of it from the result alone, and no message box
  // appears.
  EXPECT_TRUE(messages.empty());
}

// ---- The notification store

class NotificationStore : public ::testing::Test {
 protected:
  void SetUp() override {
    // The store is shared by the whole process, so it is emptied before and after each test. What
    // an earlier test had posted would otherwise suppress the same kind here.
    ResetNotifications();
    saved_ = GeneralOptions;
  }
  void TearDown() override {
    ResetNotifications();
    GeneralOptions = saved_;
  }
  // A copy of all the general options, since the tests write the news keys into them.
  TGeneralOptions saved_;
};

TEST_F(NotificationStore, KindsPostOncePerRunAndReadItemsComeFirst) {
  EXPECT_FALSE(NotificationPending());
  PostNotification(3, NotificationOptionId(3), false);
  PostNotification(3, NotificationOptionId(3), false);
  EXPECT_EQ(NotificationState().Pending.size(), 1u);
  // A queued item keeps the status bar shown (its switch is off meanwhile).
  EXPECT_TRUE(NotificationPending());
  // A switched-off optional message posts nothing.
  OptionalMessageByte(46) = 0x82;
  PostNotification(7, NotificationOptionId(7), false);
  EXPECT_EQ(NotificationState().Pending.size(), 1u);
  TNotification* read = CreateNotification(4, "seen");
  // Kind 3 was queued before this item. Marking this one as read is what brings it to the front of
  // the list.
  read->Read = true;
  EXPECT_TRUE(ProcessPendingNotifications());
  const auto& list = NotificationState().Notifications;
  ASSERT_EQ(list.size(), 2u);
  EXPECT_TRUE(list[0]->Read);
  EXPECT_EQ(list[1]->Kind, 3);
  EXPECT_EQ(list[1]->OptionId, 8);
  EXPECT_EQ(NotificationState().BlinkCount, 14);
  // Seven blinks of 500 ms each way.
  uint32_t now = NotificationState().BlinkTick;
  int toggles = 0;
  for (int i = 0; i < 100; ++i) toggles += StepNotificationBlink(now += 100);
  EXPECT_EQ(toggles, 14);
  // An even number of changes leaves the panel in its unlit phase.
  EXPECT_FALSE(NotificationState().BlinkPhase);
  EXPECT_FALSE(NotificationPending());
  // Removing a kind frees its items and counts as posting it.
  RemoveNotifications(3);
  // The list is a reference into the store, so it shows the removal without being fetched again.
  EXPECT_EQ(list.size(), 1u);
  PostNotification(3, 8, false);
  EXPECT_TRUE(NotificationState().Pending.empty());
}

TEST_F(NotificationStore, NewsKeysGoToTheSettings) {
  // The keys are kept in one string with two bars between them.
  GeneralOptions.Notif1 = "a||b";
  GeneralOptions.Notif2 = "";
  LoadNewsLists();
  EXPECT_EQ(NotificationState().DismissedNews, (std::vector<std::string>{"a", "b"}));
  TNotification* news = CreateNotification(1, "text");
  // The key must be set before the item is marked read, because that is when it is added to the
  // dismissed ones and written back to the settings.
  news->Key = "c";
  ProcessPendingNotifications();
  MarkNotificationsRead();
  EXPECT_EQ(GeneralOptions.Notif1, "a||b||c");
}

TEST_F(NotificationStore, MarkupOfTwoItems) {
  CreateNotification(3, "");
  TNotification* fonts = CreateNotification(9, "");
  // The code inside the name has to vanish: the mark-up below shows the face as "Odd Face", with
  // no link of its own.
  fonts->Fonts = {
      "Odd \x01"
      "Face"};
  ProcessPendingNotifications();
  // With item 0 read and item 1 unread both forms of the bullet occur: the unread one has extra
  // codes around the dot. The mark-up runs from the newest item back, so the fonts at index 1 come
  // first.
  NotificationState().Notifications[0]->Read = true;
  const std::string m = U(BuildNotificationMarkup());
  // A link holds its id, a colon and the index of its item. For a font the second number is item *
  // 1000 + font, so the first font of item 1 gives 1000.
  std::string expected =
      "\x01\x02"
      "100\x03"
      "Dismiss all for now\x01\r"
      "\x11\x0E"
      "255\x0E\xE2\x97\x8F\x0E\x0E\xC2\xA0"
      "The following fonts used in your documents are unavailable on this system:\r"
      "\x01\x02"
      "1100:1000\x03"
      "Odd Face\x01 \x01\x02"
      "1200:1000\x03\x12"
      "9\x12\x01"
      "\rThe corresponding document fragments are currently displayed using substitute fonts.\r"
      "\x01\x02"
      "600:1\x03"
      "Click here for information on installing fonts.\x01"
      "\r\r\x01\x02"
      "200:1\x03"
      "Dismiss for now\x01"
      "\r\x01\x02"
      "300:1\x03"
      "Do not report missing fonts\x01\r"
      "\x11\xE2\x97\x8F\xC2\xA0The Backup Files tool of Quorvale has been turned off.";
  EXPECT_EQ(m.substr(0, expected.size()), expected);
  // The links of the other item carry index 0, although that item stands second in the text.
  EXPECT_NE(m.find("\x01\x02"
                   "800:0\x03"
                   "Click here to enable and customize the Backup Files tool.\x01\r\r"
                   "\x01\x02"
                   "200:0\x03"
                   "Dismiss for now\x01\r\x01\x02"
                   "300:0\x03"
                   "Do not show again\x01"),
            std::string::npos);
}

TEST_F(NotificationStore, NewsTextBringsNoLinksOfItsOwn) {
  // The text tries to bring a link with id 800, and the address below has a code inside it.
  // Neither may survive into the links of the finished mark-up.
  TNotification* news = CreateNotification(1,
                                           "Read \x01\x02"
                                           "800\x03"
                                           "this\x01 now");
  news->Url = "https://example.org/\x01news";
  ProcessPendingNotifications();
  THyperBox box(nullptr);
  box.Text = BuildNotificationMarkup();
  box.BreakLines(300);
  std::vector<std::pair<int, std::string>> links;
  for (const auto& l : box.Links()) links.push_back({l->Id, l->Target});
  // What remains are the links the mark-up adds itself, with the code gone from the address. With
  // a single item there is no link to dismiss them all.
  EXPECT_EQ(
      links,
      (std::vector<std::pair<int, std::string>>{
          {kLinkWeb, "https://example.org/news"}, {kLinkCheckAtStart, ""}, {kLinkDismiss, ""}, {kLinkOption, ""}}));
}

TEST(NotificationWindow, Placement) {
  const TRect work{0, 0, 1000, 700};
  // The window's right edge lies one pixel inside the panel's right edge and its bottom one pixel
  // above the panel: 922 - 1 - 280 = 641 and 680 - 1 - 200 = 479. The other rows push it past an
  // edge of the work area, where it is held: 121 - 280 is negative and becomes 0.
  struct TCase {
    const char* Name;
    TRect Panel;
    int W, H;
    TPoint At;
  } cases[] = {
      {"above the panel", {900, 680, 922, 700}, 280, 200, {921 - 280, 679 - 200}},
      {"right edge limited", {990, 680, 1012, 700}, 280, 200, {1000 - 280, 479}},
      {"kept inside left", {100, 680, 122, 700}, 280, 200, {0, 479}},
      {"kept inside top", {900, 100, 922, 120}, 280, 200, {641, 0}},
  };
  for (const TCase& c : cases) {
    const TPoint at = PlaceNotificationWindow(c.Panel, c.W, c.H, 1, work);
    EXPECT_EQ(at.x, c.At.x) << c.Name;
    EXPECT_EQ(at.y, c.At.y) << c.Name;
  }
}

TEST(MissingFonts, MappedAndInstalledFacesAreNotReported) {
  const std::vector<WideString> missing =
      MissingFonts({u"Arial", u"Calibri", u"Liberation Serif", u"Zexless Nonexistent Face", u"Arial"});
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(U(missing[0]), "Zexless Nonexistent Face");
}

// ---- The bar in the main window on the fake clock

class Bar : public MainWindowOnTheClock {
 protected:
  // The texts of the message boxes shown. The hook answers each with OK, so no test stops at one.
  std::vector<std::string> boxes;
  uint32_t saved = 0;
  TStatusBar* SB() { return Main()->StatusBar(); }

  void SetUp() override {
    ResetNotifications();
    MainWindowOnTheClock::SetUp();
    saved = ViewOptions.SBarPanels3;
    SetMessageDlgHook([this](const std::string& text, uint8_t, uint16_t) {
      boxes.push_back(text);
      return int(mrOk);
    });
  }
  void TearDown() override {
    // The hook holds a pointer to this fixture, so it is taken off first.
    SetMessageDlgHook(nullptr);
    ViewOptions.SBarPanels3 = saved;
    FreeClosedNotificationForms();
    ResetNotifications();
    MainWindowOnTheClock::TearDown();
  }
  TDoc* Open(const std::string& name, const std::string& rtf = "{\\rtf1 two words\\par}") {
    // Opens through the dispatcher, as a user's file would be. The result is the last of the open
    // documents, or null when none is open.
    GetDocDispatcher().OpenPath(Utf8ToWide(Put(name, rtf)));
    return OpenDocumentList().empty() ? nullptr : OpenDocumentList().back();
  }
  std::vector<int> ShownPanels() {
    std::vector<int> shown;
    for (int p = 0; p < kStatusPanelCount; ++p)
      if (!SB()->GetPanelRect(p).IsEmpty()) shown.push_back(p);
    return shown;
  }
};

TEST_F(Bar, NarrowBarsDropTheLeftGroupFromTheRight) {
  ViewOptions.SBarPanels3 = 0x1FFFFF;  // every panel
  // Without a notification panel 20 would be hidden as well and add its bit to each of the masks
  // expected below.
  CreateNotification(4, "x");
  ProcessPendingNotifications();
  TStatusBar* bar = SB();
  // The bar is narrower than the window: a separator closes it at the right.
  int full = bar->Separator();
  // The width at which everything just fits: all the panels, a separator after each of panels 0 to
  // 14, and the closing one counted above.
  for (int p = 0; p < kStatusPanelCount; ++p) full += bar->Panels[p].Width + (p <= 14 ? bar->Separator() : 0);
  // At full - 1 dropping panel 13 makes enough room. At full - w13 - 1 the bar is still one pixel
  // short without it, so panel 12 has to go too.
  const int w13 = bar->Panels[13].Width + bar->Separator(), w12 = bar->Panels[12].Width + bar->Separator();
  struct TCase {
    const char* Name;
    int Width;
    uint32_t Hidden;
  } cases[] = {
      {"room for all", full + 10, 0},
      {"one short", full - 1, 1u << 13},
      {"13 and 12 go", full - w13 - 1, (1u << 13) | (1u << 12)},
      {"12 does not stay alone", full - w13 - w12, (1u << 13) | (1u << 12)},
  };
  for (const TCase& c : cases) {
    bar->SetBounds(0, bar->Top(), c.Width, bar->Height());
    bar->UpdateHiddenPanels();
    EXPECT_EQ(bar->HiddenPanels, c.Hidden) << c.Name;
    // The right group sits at the right edge.
    EXPECT_EQ(bar->GetPanelRect(20).right, c.Width - bar->Separator()) << c.Name;
  }
  // Without notifications panel 20 goes; a read-only document hides panel 6.
  bar->SetBounds(0, bar->Top(), 3000, bar->Height());
  // At a width of 3000 nothing is dropped for room, so a bit set from here on comes from the state
  // of the notifications or of the document.
  ResetNotifications();
  bar->UpdateHiddenPanels();
  EXPECT_EQ(bar->HiddenPanels, 1u << 20);
  TDoc* doc = Open("a.rtf");
  ASSERT_NE(doc, nullptr);
  doc->SetFlag(dsReadOnly, true);
  bar->UpdateHiddenPanels();
  EXPECT_TRUE(bar->HiddenPanels >> 6 & 1);
  doc->SetFlag(dsReadOnly, false);
}

TEST_F(Bar, BlinkAndReadingRepaintTheNotificationPanel) {
  TStatusBar* bar = SB();
  // Whether the bar's own place waits for a paint (other parts of the window may too).
  const auto barDirty = [bar] {
    TRegion r = bar->InvalidRegion();
    r.Intersect(TRegion(bar->ClientRect()));
    return !r.IsEmpty();
  };
  CreateNotification(4, "news");
  ProcessPendingNotifications();
  UpdateUI();
  // Painting clears the region that waits for a paint. Without this the first step, which changes
  // nothing, would already find the bar marked.
  form->Buffer();
  ASSERT_FALSE(bar->GetPanelRect(kPanelNotifications).IsEmpty());
  // Each blink step, the reading of the items and the last item's going ask for a paint.
  struct TStep {
    const char* Name;
    std::function<void()> Act;
  } steps[] = {
      {"nothing changed", [] {}},
      {"blink off", [] { StepNotificationBlink(NotificationState().BlinkTick + 500); }},
      {"blink on", [] { StepNotificationBlink(NotificationState().BlinkTick + 500); }},
      {"read", [] {
         StopNotificationBlink();
         MarkNotificationsRead();
       }},
      {"gone", [] { RemoveNotifications(4); }},
  };
  // The steps share one state and must run in this order: the item read in the fourth is removed
  // in the fifth. The paint at the end of each round keeps one step's mark from counting for the
  // next.
  for (const TStep& step : steps) {
    step.Act();
    UpdateUI();
    // Making one side a std::string compares the texts and not the addresses of the two literals.
    EXPECT_EQ(barDirty(), step.Name != std::string("nothing changed")) << step.Name;
    form->Buffer();
  }
  EXPECT_TRUE(bar->GetPanelRect(kPanelNotifications).IsEmpty());
}

TEST_F(Bar, ProgressRepaintsOnlyForNewBlocks) {
  TStatusBar* bar = SB();
  // With 160 units over sixteen blocks a block covers ten. Position 5 is still in block 0 and
  // position 10 is the first to fill one.
  bar->ProgressMin = 0;
  bar->ProgressMax = 160;
  bar->SetMessage(1, u"Working");
  form->Buffer();  // painted up to date
  form->Buffer();
  // The bar must be painted up to date before this count is taken, or a paint still owed would be
  // charged to the progress below.
  const int paints = bar->PaintCount;
  bar->SetProgress(5);  // still block 0
  form->Buffer();
  EXPECT_EQ(bar->PaintCount, paints);
  bar->SetProgress(10);  // block 1
  form->Buffer();
  EXPECT_EQ(bar->PaintCount, paints + 1);
  // Positions outside the range are held at its ends and are not refused.
  bar->SetProgress(-20);
  EXPECT_EQ(bar->ProgressPos, 0);
  bar->SetProgress(999);
  EXPECT_EQ(bar->ProgressPos, 160);
  // A download's progress through the bar as its target.
  ASSERT_EQ(MainStatusBarProgress(), bar);
  MainStatusBarProgress()->SetProgressRange(1000);
  MainStatusBarProgress()->SetProgressPosition(500);
  EXPECT_EQ(bar->MessageKind, 1);
  // The new range ends at 1000, so 500 is half of it and fills eight of the sixteen blocks.
  EXPECT_EQ(bar->ProgressBlocks(bar->ProgressPos), 8);
}

TEST_F(Bar, WindowLinksAndDeferredActions) {
  // The Backup Files tool is off: its standing notification stays.
  const uint32_t flags = LoadSaveOptions.Flags;
  LoadSaveOptions.Flags &= ~lsfBackups;
  CreateNotification(3, "");
  // The link clicks below name an item by its index in the list: the backup item is 0, this one is
  // 1 and the news added later is 2.
  CreateNotification(9, "")->Fonts = {"Face A"};
  ProcessPendingNotifications();
  ShowNotificationForm();
  TNotificationForm* w = CurrentNotificationForm();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(OpenNotificationWindows(), 1);
  // A new arrival replaces the window and leaves the items unread.
  CreateNotification(4, "news");
  UpdateNotifications();
  TNotificationForm* w2 = CurrentNotificationForm();
  ASSERT_NE(w2, nullptr);
  EXPECT_NE(w2, w);
  EXPECT_FALSE(NotificationState().Notifications[0]->Read);
  // "Dismiss for now" on one item keeps the others unread and shows the window again.
  THyperBoxHLink link;
  link.Id = kLinkDismiss;
  link.SecondId = 2;  // the news item, newest last
  NotificationLinkClick(link);
  // The click closes the window at once. The items left over appear again only with the next
  // UpdateNotifications.
  EXPECT_EQ(CurrentNotificationForm(), nullptr);
  EXPECT_EQ(NotificationState().Notifications.size(), 2u);
  EXPECT_FALSE(NotificationState().Notifications[0]->Read);
  UpdateNotifications();
  ASSERT_NE(CurrentNotificationForm(), nullptr);
  // "Do not report missing fonts" frees every option-48 item, stores 0x82 and tells so.
  OptionalMessageByte(48) = 0;
  link.Id = kLinkOption;
  link.SecondId = 1;
  NotificationLinkClick(link);
  UpdateNotifications();
  // This is the value that keeps an optional message from being posted, as the store's test shows
  // with byte 46.
  EXPECT_EQ(OptionalMessageByte(48), 0x82);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("You have just disabled an optional message."), std::string::npos);
  ASSERT_EQ(NotificationState().Notifications.size(), 1u);
  // A dismissal (Esc, a click outside) marks what was shown read.
  CurrentNotificationForm()->Perform(CM_POPUPDISMISS, 1);
  EXPECT_TRUE(NotificationState().Notifications[0]->Read);
  // The panel goes with the last item.
  link.Id = kLinkDismissAll;
  ShowNotificationForm();
  NotificationLinkClick(link);
  EXPECT_TRUE(NotificationState().Notifications.empty());
  SB()->UpdateHiddenPanels();
  EXPECT_TRUE(SB()->GetPanelRect(kPanelNotifications).IsEmpty());
  // The option bytes outlast the test. Left at 0x82, this one would keep later missing-font
  // notifications from being posted.
  OptionalMessageByte(48) = 0;
  LoadSaveOptions.Flags = flags;
}

TEST_F(Bar, ProgressAndPanelsInTheLightAndTheDarkScheme) {
  ASSERT_NE(Open("a.rtf"), nullptr);
  UpdateUI();
  TStatusBar* bar = SB();
  const uint8_t mode = ColorModeBytes[0];
  // The side of one progress block, worked out from the bar's height. A height of 23 gives 22 * 3
  // / 10 = 6, and 24 gives 23 * 3 / 10 = 6 plus 1 for the odd 23, so 7.
  const int32_t h = bar->Height(), b = (h - 1) * 3 / 10 + ((h - 1) & 1);
  struct TLook {
    // Blocks and Frame count the pixels that have exactly the colour of a filled block or of the
    // progress frame. Luma starts as a sum of brightness and is turned into an average at the end.
    long long Blocks = 0, Frame = 0, Luma = 0;
  } looks[2][2];  // [scheme][progress]
  for (uint8_t dark : {0, 1}) {
    ColorModeBytes[0] = dark;
    // The colours are derived from the mode byte, so they have to be computed again after it
    // changes and before anything is painted.
    ComputeToolbarScheme();
    for (int progress : {0, 1}) {
      bar->ProgressMin = 0;
      bar->ProgressMax = 160;
      bar->ProgressPos = 60;  // six blocks of sixteen
      bar->SetMessage(progress ? 1 : 0, progress ? u"Saving the document..." : u"");
      TServiceBitmap& sb = ServiceBitmapForControl(bar->Width(), bar->Height(), 1);
      // The bar paints straight into a bitmap, so the result does not depend on what the window
      // has been asked to repaint.
      bar->Paint32(sb);
      TLook& look = looks[dark][progress];
      TBitmap picture;
      picture.SetSize(bar->Width(), h);
      picture.SetPixelFormat(pf24bit);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < bar->Width(); ++x) {
          const uint32_t c = sb.GetPixel(x, y);
          picture.SetPixel(x, y, static_cast<TColor>(c));
          look.Blocks += c == 0xEE687B;
          look.Frame += c == 0x696969;
          // Red, in the low byte, counts three parts, green six and blue one. Divided by ten this
          // gives a brightness from 0 to 255.
          look.Luma += ((c & 0xFF) * 3 + ((c >> 8) & 0xFF) * 6 + ((c >> 16) & 0xFF)) / 10;
        }
      look.Luma /= static_cast<long long>(bar->Width()) * h;
      // The pictures are for a person to look at; no check here reads them back.
      picture.Canvas().SaveToPngFile(::testing::TempDir() + "/statusbar-" + (dark ? "dark" : "light") +
                                     (progress ? "-progress" : "-panels") + ".png");
    }
  }
  // The mode and the scheme are global, so both are restored as soon as painting is over. The
  // checks below need only the numbers gathered in looks.
  ColorModeBytes[0] = mode;
  ComputeToolbarScheme();
  bar->SetMessage(0, u"");
  for (int dark : {0, 1}) {
    // Six filled blocks of b by b pixels: with b at 6 that makes 216.
    EXPECT_EQ(looks[dark][1].Blocks, 6LL * b * b) << "scheme " << dark;
    // The upper and lower lines over sixteen blocks alone would be 2 * 16 * b pixels, 192 for a b
    // of 6. The frame's sides must bring the count above that.
    EXPECT_GT(looks[dark][1].Frame, 2LL * (16 * b)) << "scheme " << dark;
    EXPECT_EQ(looks[dark][0].Blocks, 0) << "scheme " << dark;
  }
  // The dark bar must be darker by more than 60 steps of 255 on average, so a scheme that changes
  // only a few pixels does not pass.
  EXPECT_LT(looks[1][0].Luma + 60, looks[0][0].Luma);
  EXPECT_LT(looks[1][1].Luma + 60, looks[0][1].Luma);
}

// The commands the bar runs, each with its command target, on a fake command layer.
struct TRan {
  int Id;
  TDoc* Target;
};
// These lists stand outside the fixture so that the fake commands can reach them without capturing
// anything.
std::vector<TRan> ran;
std::vector<TDoc*> targets;
// SetUp does not empty this list, so a test that reads it clears it first.
std::vector<int32_t> goToParams;

class BarCommands : public Bar {
 protected:
  TCommandLinks saved_;
  void SetUp() override {
    Bar::SetUp();
    // Saved after the base has set up the window, and put back in TearDown before the base takes
    // the window down.
    saved_ = CommandLinks();
    ran.clear();
    targets.clear();
    // The active document is asked for at the moment of the command, so a document pushed as the
    // target is the one recorded.
    CommandLinks().Execute = [](TCommandId id) { ran.push_back({id, ActiveDocument()}); };
    CommandLinks().ExecuteWithParam = [](TCommandId id, void* param) {
      ran.push_back({id, ActiveDocument()});
      // The value is copied out during the call, because the parameter is a pointer to something
      // that belongs to the caller.
      if (id == 203600) goToParams.push_back(*static_cast<int32_t*>(param));
      // The zoom command is carried out on the document, since the slider's tests read the result
      // from its Zoom.
      if (id == 206100) GetActiveDoc()->Zoom = static_cast<TZoomCommandParams*>(param)->Percent;
    };
    CommandLinks().IsEnabled = [](TCommandId) { return true; };
    // The document pushed last is the target. With none pushed it is the active document, as for
    // an ordinary click.
    CommandLinks().Active = [] { return targets.empty() ? GetActiveDoc() : targets.back(); };
    CommandLinks().Push = [](TDoc* d) { targets.push_back(d); };
    // Each Pop must follow a Push: taking the last element from an empty vector is undefined.
    CommandLinks().Pop = [] { targets.pop_back(); };
  }
  void TearDown() override {
    CommandLinks() = saved_;
    Application().SetKeyDown(VK_SHIFT, false);
    Bar::TearDown();
  }
  TPoint Centre(const TRect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
  // The bar with every panel, wide enough for all, the mouse inside.
  TStatusBar* WideBar() {
    // Twenty-one bits, one for each of the panels 0 to 20.
    ViewOptions.SBarPanels3 = 0x1FFFFF;
    TStatusBar* bar = SB();
    bar->SetBounds(0, bar->Top(), 3000, bar->Height());
    bar->MouseInside = true;
    return bar;
  }
};

TEST_F(BarCommands, HeldZoomButtonRepeatsAndTheReleaseAddsNone) {
  TDoc* doc = Open("a.rtf");
  ASSERT_NE(doc, nullptr);
  doc->Zoom = 100;
  TStatusBar* bar = SB();
  bar->SetBounds(0, bar->Top(), 1000, bar->Height());
  bar->MouseInside = true;
  const TZoomSlider z = bar->ZoomSlider();
  const TPoint in = Centre(z.ZoomIn);
  // The ticks below are this time plus an offset, so two seconds of holding pass without any
  // waiting.
  const uint32_t t0 = GetTickCount();
  bar->MouseDown(in);
  ASSERT_EQ(bar->PressedZoomPart, kZoomInPart);
  // The 100 ms timer for two seconds: the first step after 350 ms, then one a tick.
  std::vector<int> zooms;
  for (uint32_t t = 100; t <= 2000; t += 100) {
    bar->RepeatTick100(t0 + t);
    zooms.push_back(doc->Zoom);
  }
  EXPECT_EQ(zooms[2], 100);  // 300 ms
  EXPECT_EQ(zooms[3], 110);  // 400 ms
  // The ticks from 400 to 2000 ms make 17 steps of 10, so 100 becomes 270. The release below must
  // leave it there, because the holding has already stepped.
  EXPECT_EQ(zooms.back(), 100 + 10 * 17);
  bar->MouseUp(in, false);
  EXPECT_EQ(doc->Zoom, 270);
  // A quick click steps once on the release.
  bar->MouseDown(in);
  bar->MouseUp(in, false);
  EXPECT_EQ(doc->Zoom, 280);
  // A click on the track's middle gives exactly 100.
  bar->MouseDown({z.Track.left + z.Half() + 1, in.y});
  bar->MouseUp({z.Track.left + z.Half() + 1, in.y}, false);
  EXPECT_EQ(doc->Zoom, 100);
  // A quick second click on the thumb opens the Zoom dialog; a slow one does not.
  const TPoint thumb = Centre(z.Thumb(100));
  ran.clear();
  // Moves the previous click two seconds into the past, so that the next one counts as a slow
  // click. That click sets the time afresh, and the one straight after it is therefore quick.
  bar->LastThumbClick = GetTickCount() - 2000;
  bar->MouseDown(thumb);
  bar->MouseUp(thumb, false);
  EXPECT_TRUE(ran.empty());
  bar->MouseDown(thumb);
  bar->MouseUp(thumb, false);
  ASSERT_EQ(ran.size(), 1u);
  EXPECT_EQ(ran[0].Id, 6200);
}

TEST_F(BarCommands, PanelActions) {
  TDoc* a = Open("a.rtf");
  TDoc* b = Open("b.rtf");
  ASSERT_TRUE(a && b);
  TStatusBar* bar = WideBar();
  const auto click = [&](int panel, TPoint p, bool shift) {
    bar->MouseDown(p);
    bar->MouseUp(p, shift);
  };
  // Shift-click on a view panel runs the view command for every open document as its target.
  ran.clear();
  click(14, Centre(bar->GetPanelRect(14)), true);
  // One run for each open document, in the order they were opened, although only b is active.
  ASSERT_EQ(ran.size(), 2u);
  EXPECT_EQ(ran[0].Id, 8100);
  EXPECT_EQ(ran[0].Target, a);
  EXPECT_EQ(ran[1].Target, b);
  ran.clear();
  click(16, Centre(bar->GetPanelRect(16)), false);
  ASSERT_EQ(ran.size(), 1u);
  EXPECT_EQ(ran[0].Id, 8101);
  // Panel 0 in the print layout view: the left half goes to a page, the right half to a
  // section only when there are several.
  b->ViewKind = 0;
  const TRect r0 = bar->GetPanelRect(0);
  goToParams.clear();
  click(0, {r0.left + 2, r0.top + 2}, false);
  click(0, {r0.right - 2, r0.top + 2}, false);
  b->ViewKind = 1;
  click(0, {r0.left + 2, r0.top + 2}, false);
  click(1, Centre(bar->GetPanelRect(1)), false);
  // In the order of the clicks: the left half gives 0, the right half 0 as well because there is
  // just one section, the other view 1, and panel 1 gives 3.
  EXPECT_EQ(goToParams, (std::vector<int32_t>{0, 0, 1, 3}));
  // Without a document only panels 19 and 20 react and give hints.
  CreateNotification(4, "x");
  ProcessPendingNotifications();
  bar->UpdateHiddenPanels();
  // Shows that panel 3 has a hint while a document is open, so the empty hint below comes from the
  // closing.
  EXPECT_FALSE(bar->HintAt(Centre(bar->GetPanelRect(3))).Text.empty());
  while (!OpenDocumentList().empty()) GetDocDispatcher().CloseDoc(OpenDocumentList().back(), true);
  bar->UpdateHiddenPanels();
  EXPECT_EQ(bar->PanelAt(Centre(bar->GetPanelRect(3))), kNoPanel);
  EXPECT_TRUE(bar->HintAt(Centre(bar->GetPanelRect(3))).Text.empty());
  EXPECT_EQ(bar->PanelAt(Centre(bar->GetPanelRect(20))), kPanelNotifications);
  EXPECT_EQ(U(bar->HintAt(Centre(bar->GetPanelRect(20))).Text), "Notifications");
  EXPECT_EQ(U(bar->HintAt(Centre(bar->GetPanelRect(19))).Text), "Color mode");
}

TEST_F(BarCommands, HintsOfThePanels) {
  TDoc* doc = Open("a.rtf");
  ASSERT_NE(doc, nullptr);
  TStatusBar* bar = WideBar();
  struct TCase {
    const char* Name;
    int Panel;
    // Runs just before the hint is asked for. What it sets lasts into the following rows, so the
    // order of the rows counts.
    std::function<void()> State;
    const char* Hint;
  } cases[] = {
      {"caret", 0, [] {}, "Caret position in document. Click to go to another document location."},
      {"unmodified", 2, [doc] { doc->Modified = false; }, "Modified/Unmodified"},
      {"modified", 2, [doc] { doc->Modified = true; }, "Modified/Unmodified.\r\rClick to save changes."},
      {"overwrite", 3, [] {}, "Insert/Overwrite mode. Click to toggle."},
      {"language", 5, [] {}, "Current language. Click to change.\r\rRight-click for options."},
      {"spelling off", 6, [bar] { bar->SpellIndicator = {true, false, 2, 0}; },
       "Automatic spellchecking disabled.\r\rRight-click for options."},
      {"spelling done", 6, [bar] { bar->SpellIndicator = {true, true, 2, 0}; },
       "Automatic spellchecking complete. No misspelling to report.\r\rRight-click for options."},
      {"spelling excluded", 6, [bar] { bar->SpellIndicator = {}; }, ""},
      {"words of the document", 9, [bar] { bar->CountsOfSelection = false; },
       "Number of words in document.\r\rClick to open the dialog with detailed statistics."},
      {"words of the selection", 9, [bar] { bar->CountsOfSelection = true; },
       "Number of words in selection.\r\rClick to open the dialog with detailed statistics."},
      {"writing time", 11, [] {}, "Writing time (Hours:Minutes:Seconds).\r\rRight-click for options."},
      {"zoom", 18, [] {}, "Zoom level. Click to open the Zoom dialog."},
      {"colour mode", 19, [] {}, "Color mode"},
  };
  for (const TCase& c : cases) {
    c.State();
    const TRect r = bar->GetPanelRect(c.Panel);
    const TStatusBar::THint hint = bar->HintAt({r.left + 2, (r.top + r.bottom) / 2});
    EXPECT_EQ(U(hint.Text), c.Hint) << c.Name;
    if (!hint.Text.empty()) {
      EXPECT_EQ(hint.Reshow, 100u) << c.Name;
      // ScreenToClient of the origin gives the bar's own position with its sign turned, so
      // subtracting it turns a bar coordinate into a screen one: for a bar at screen x 40 it is
      // -40, and the panel's left edge plus 40 is expected.
      EXPECT_EQ(hint.Place.x, r.left - bar->ScreenToClient({0, 0}).x) << c.Name;
    }
  }
  doc->Modified = false;
  // On the zoom track the hint names the zoom under the mouse and is asked again soon.
  const TZoomSlider z = bar->ZoomSlider();
  // The last pixel of the track stands for the largest zoom. Unlike the panels' hints, this one is
  // placed at the mouse and not at a left edge.
  const TPoint onTrack{z.Track.right - 1, (z.Track.top + z.Track.bottom) / 2};
  const TStatusBar::THint track = bar->HintAt(onTrack);
  EXPECT_EQ(U(track.Text), "Zoom 500%");
  EXPECT_EQ(track.Reshow, 10u);
  EXPECT_EQ(track.Place.x, onTrack.x - bar->ScreenToClient({0, 0}).x);
}

TEST_F(BarCommands, RightClickMenusAndTheBookmarkList) {
  const std::string rtf = "{\\rtf1 {\\*\\bkmkstart alpha}one{\\*\\bkmkend alpha}\\par two\\par "
      "{\\*\\bkmkstart beta}three{\\*\\bkmkend beta}\\par}";
  TDoc* doc = Open("marks.rtf", rtf);
  ASSERT_NE(doc, nullptr);
  TStatusBar* bar = WideBar();
  bar->SpellIndicator = {true, true, 2, 0};
  // With bookmarks panels 0 and 1 open their list instead of a menu; the second goes there.
  EXPECT_EQ(bar->MenuFor(kPanelLineColumn, {}), nullptr);
  // MenuFor has opened this list as a side effect. It returned null so that no menu comes up over
  // it.
  TBrowseStrListForm* list = BrowseStrList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Items, (std::vector<WideString>{u"alpha", u"beta"}));
  // Down moves from alpha to beta and Enter goes there. The bookmark lies in the third paragraph,
  // which has index 2.
  driver->PressKey(VK_DOWN);
  driver->PressKey(VK_RETURN);
  driver->Pump();
  EXPECT_FALSE(BrowseStrListOpen());
  EXPECT_EQ(doc->Caret.Pos.Par, 2);
  // Inside a header or footer the bar's own menu comes instead.
  TPopupMenu own(nullptr);
  // The menu is a local variable, so the bar must let go of it before the test ends.
  bar->PopupMenu = &own;
  TField* editing = doc->ActiveHeaderFooter;
  // The pointer only has to be non-null to look like an open header or footer. It does not lead to
  // a real field, so it may not be followed, and the true value goes back right after the check.
  doc->ActiveHeaderFooter = reinterpret_cast<TField*>(&own);
  EXPECT_EQ(bar->MenuFor(kPanelPageSection, {}), &own);
  doc->ActiveHeaderFooter = editing;
  // Panel 5 offers the languages used last when there are any.
  LangManager()->History.Clear();
  EXPECT_EQ(bar->MenuFor(5, {}), &own);
  LangManager()->AddToHistory(0x0409);
  ASSERT_NE(DropDownMenus(), nullptr);
  EXPECT_EQ(bar->MenuFor(5, {}), DropDownMenus()->LanguageMenu);
  // Asking for the menu also sets the command it is being filled for, so the language chosen from
  // it ends up in the right place.
  EXPECT_EQ(DropDownMenus()->FillingCommand, 12440);
  LangManager()->History.Clear();
  // The spelling and the writing panels have menus of their own.
  TPopupMenu* spelling = bar->MenuFor(kPanelSpelling, {});
  ASSERT_NE(spelling, nullptr);
  EXPECT_NE(spelling, &own);
  // The two writing panels share one menu.
  EXPECT_EQ(bar->MenuFor(11, {}), bar->MenuFor(12, {}));
  EXPECT_NE(bar->MenuFor(11, {}), &own);
  EXPECT_EQ(bar->MenuFor(kPanelZoom, {}), &own);
  bar->PopupMenu = nullptr;
}

TEST_F(BarCommands, SpellingAndTargetPanels) {
  TDoc* doc = Open("a.rtf");
  ASSERT_NE(doc, nullptr);
  TStatusBar* bar = WideBar();
  // With checking as you type, a click steps the checker and gives Esc back to the document.
  bar->SpellIndicator = {true, true, 4, 0};
  // Esc is taken by hand here, so that the check after the click shows it was given back.
  HotKeyManager().RegisterEscHotKey();
  const TPoint spell = Centre(bar->GetPanelRect(kPanelSpelling));
  bar->MouseDown(spell);
  bar->MouseUp(spell, false);
  EXPECT_FALSE(HotKeyManager().EscHotKeyRegistered);
  // A target whose start was never set is cleared before the dialog opens.
  doc->WritingTarget = 500;
  doc->WritingTargetRef = 0x7FFFFFFF;
  const TPoint target = Centre(bar->GetPanelRect(kPanelTarget));
  bar->MouseDown(target);
  bar->MouseUp(target, false);
  EXPECT_EQ(doc->WritingTarget, 0);
  // A set target stays.
  doc->WritingTarget = 500;
  // The only difference from the case before is a start that has been set, and that alone keeps
  // the target of 500.
  doc->WritingTargetRef = 10;
  bar->MouseDown(target);
  bar->MouseUp(target, false);
  EXPECT_EQ(doc->WritingTarget, 500);
  doc->WritingTarget = 0;
}

TEST_F(BarCommands, InstancesLineBetweenTheGroups) {
  const std::string rtf = "{\\rtf1 tide and tide and tide\\par}";
  TDoc* doc = Open("words.rtf", rtf);
  ASSERT_NE(doc, nullptr);
  TStatusBar* bar = SB();
  bar->SetBounds(0, bar->Top(), 1000, bar->Height());
  // Three instances of the selected word, all found.
  InstallPanelHooks();
  // Selects the first four characters, the word "tide", which occurs three times in the text.
  doc->SelectRange(0, 0, 0, 4, 0);
  doc->StartMatchHighlight();
  // The search works in slices and the state falls below zero when it ends. The limit of 100 turns
  // makes a search that never ends fail the check below instead of hanging the test.
  for (int i = 0; i < 100 && doc->MatchState >= 0; ++i) doc->RunMatchSearchSlice();
  ASSERT_EQ(doc->MatchState, -2);
  ASSERT_EQ(doc->MatchCount(), 3);
  UpdateUI();
  ASSERT_NE(bar->InstancesStrip, nullptr);
  EXPECT_NE(U(bar->InstancesStrip->Text).find("3"), std::string::npos);
  const TRect strip = bar->InstancesRect();
  ASSERT_FALSE(strip.IsEmpty());
  EXPECT_TRUE(bar->InstancesPanel->Visible());
  // It lies in the room between the left group and the right one.
  for (int p = 0; p < kStatusPanelCount; ++p) {
    const TRect r = bar->GetPanelRect(p);
    if (r.IsEmpty()) continue;
    EXPECT_TRUE(r.right <= strip.left || r.left >= strip.right) << "panel " << p;
  }
  // Short of room the right group gives way before the left one.
  const uint32_t shown = ViewOptions.SBarPanels3;
  // The room taken by the line and by every panel now shown. Taking panel 14's width away below
  // makes the bar too narrow by that much, so a panel has to go.
  int32_t need = strip.Width() + 2 * bar->Separator();
  for (int p = 0; p < kStatusPanelCount; ++p)
    if (!bar->GetPanelRect(p).IsEmpty()) need += bar->Panels[p].Width + (p <= 13 ? bar->Separator() : 0);
  bar->SetBounds(0, bar->Top(), need - bar->Panels[14].Width, bar->Height());
  bar->UpdateHiddenPanels();
  EXPECT_TRUE(bar->HiddenPanels >> 14 & 1);
  EXPECT_FALSE(bar->HiddenPanels >> 0 & 1);
  ViewOptions.SBarPanels3 = shown;
  bar->SetBounds(0, bar->Top(), 1000, bar->Height());
  // The links' hints, and what they do: 1 selects every instance, 4 closes the line.
  EXPECT_EQ(U(bar->InstancesLinkHint(1)), "Click to select all the highlighted instances.");
  EditOptions.Flags |= 0x40000;
  EXPECT_EQ(U(bar->InstancesLinkHint(1)),
            "Click to select all the highlighted instances.\r\rAlternatively, press the Enter key.");
  EditOptions.Flags &= ~0x40000u;
  EXPECT_EQ(U(bar->InstancesLinkHint(2)), "Options");
  EXPECT_EQ(U(bar->InstancesLinkHint(4)), "Close");
  bar->InstancesLinkClick(1, {});
  // One selected range for each instance found. With the instances selected, the line goes at the
  // next update.
  EXPECT_EQ(doc->Selection->Count(), 3);
  UpdateUI();
  EXPECT_FALSE(bar->InstancesPanel->Visible());
  // A search's count brings the line back without any highlighted word, so the line has two
  // sources that can show it.
  SearchCount() = {false, 5, false, 0};
  UpdateUI();
  EXPECT_TRUE(bar->InstancesPanel->Visible());
  bar->InstancesLinkClick(4, {});
  UpdateUI();
  EXPECT_FALSE(bar->InstancesPanel->Visible());
}

TEST_F(BarCommands, DeferredActionsOfTheLinks) {
  const std::string rtf = "{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1 Nowhere Grotesk;}}\\f1 odd face\\par}";
  ASSERT_NE(Open("faces.rtf", rtf), nullptr);
  // Help on installing fonts goes to the help manager: here it says the site is not known.
  TNotification* fonts = CreateNotification(9, "");
  fonts->Fonts = {"Nowhere Grotesk"};
  TNotification* proofing = CreateNotification(6, "French");
  // The language travels in Arg; it is the value expected to reach the download below.
  proofing->Arg = 0x040C;
  ProcessPendingNotifications();
  THyperBoxHLink link;
  link.Id = kLinkHelp;
  link.SecondId = 0;
  boxes.clear();
  // Both remember earlier openings of the help, so they are put back here and the number of boxes
  // depends on this click alone.
  MakerWebSiteReported = false;
  HelpManager().LastOpening = 0;
  NotificationLinkClick(link);
  // Holds for either kind of build: the message appears only where no site is configured.
  EXPECT_EQ(boxes.size(), MakerWebSiteConfigured() ? 0u : 1u);
  // The proofing module's link asks for the language's download once the window has closed.
  std::vector<int32_t> downloads;
  // The replacement refers to a local list of this test, so the whole host is saved and put back
  // once the action has run.
  const TProofingHost savedHost = ProofingHost();
  ProofingHost().QueueDictionaryDownload = [&](int32_t language) { downloads.push_back(language); };
  link.Id = kLinkProofing;
  link.SecondId = 1;
  NotificationLinkClick(link);
  // The click only notes the action. It is carried out by RunPendingNotificationAction, so nothing
  // may have been asked for yet.
  EXPECT_TRUE(downloads.empty());
  RunPendingNotificationAction();
  EXPECT_EQ(downloads, (std::vector<int32_t>{0x040C}));
  ProofingHost() = savedHost;
  // A missing font's name sets up the search for its text: the font alone, the Control Board.
  ResetSearchFormats();
  // Left over on purpose from an imagined earlier search: the link must clear it, or only text in
  // this style would be found.
  FindFormat().Style = u"Heading 2";
  const auto board = ViewOptions.ControlBoard[0];
  ViewOptions.ControlBoard[0] = 0;
  ran.clear();
  link.Id = kLinkFontFragments;
  link.SecondId = 0;  // item 0, font 0
  NotificationLinkClick(link);
  RunPendingNotificationAction();
  TRegFont* face = nullptr;
  for (int i = 0; i < FontRegistry().Count(); ++i)
    if (auto* f = reinterpret_cast<TRegFont*>(FontRegistry().GetObject(i)); f && U(f->FaceName) == "Nowhere Grotesk")
      face = f;
  ASSERT_NE(face, nullptr);
  // The search holds the handle of the registry's entry, so the face opened with the document has
  // to be found by its name before the two can be compared.
  EXPECT_EQ(FindFormat().Char.Font, FontHandle(face));
  EXPECT_EQ(FindFormat().Style, u"");
  ASSERT_FALSE(ran.empty());
  EXPECT_EQ(ran[0].Id, 6500);
  ViewOptions.ControlBoard[0] = board;
  ResetSearchFormats();
}

}  // namespace
