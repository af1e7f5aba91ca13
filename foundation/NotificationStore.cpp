/*
 * Carries notifications from whoever raises them to the visible list. An item waits in Pending
 * until ProcessPendingNotifications moves it to Notifications, gives it its option id and, if it
 * is unread, starts the sound and the blinking. All functions share one static state, whose record
 * of posted kinds keeps PostNotification from queuing a kind twice. The news lists are mirrored to
 * GeneralOptions on each change made through AddNewsKey and RemoveNewsKey, so LoadNewsLists has to
 * run before the first change or the stored keys are overwritten.
 */
#include "foundation/NotificationStore.h"

#include <algorithm>

#include "foundation/ConfigMan.h"
#include "foundation/InterfaceLink.h"
#include "foundation/MessageDialogs.h"
#include "foundation/Sounds.h"
#include "platform/rtl/DateTime.h"

namespace {

constexpr int kNewsKind = 1;
constexpr int kMissingFontsKind = 9;
constexpr int kArrivalSound = 900;
// Fourteen toggles of 500 ms blink for about seven seconds. The number is even, so the phase ends
// at false, where it started.
constexpr int kBlinkToggles = 14;
constexpr uint32_t kBlinkPeriodMs = 500;

// Empty items are dropped: "a||||b" gives "a" and "b", and an empty setting gives an empty list.
std::vector<std::string> SplitList(const std::string& stored) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= stored.size()) {
    const size_t end = stored.find("||", start);
    std::string item = stored.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!item.empty()) out.push_back(std::move(item));
    if (end == std::string::npos) break;
    start = end + 2;
  }
  return out;
}

// The separator is not escaped, so a key must not contain "||".
std::string JoinList(const std::vector<std::string>& list) {
  std::string out;
  for (const std::string& s : list) {
    if (!out.empty()) out += "||";
    out += s;
  }
  return out;
}

void StoreNewsLists() {
  const TNotificationState& s = NotificationState();
  GeneralOptions.Notif1 = JoinList(s.DismissedNews);
  GeneralOptions.Notif2 = JoinList(s.HiddenNews);
}

void NotePosted(uint8_t kind) {
  std::vector<uint8_t>& posted = NotificationState().PostedKinds;
  if (std::find(posted.begin(), posted.end(), kind) == posted.end()) posted.push_back(kind);
}

}  // namespace

TNotificationState& NotificationState() {
  static TNotificationState s;
  return s;
}

void ResetNotifications() { NotificationState() = TNotificationState(); }

void LoadNewsLists() {
  TNotificationState& s = NotificationState();
  s.DismissedNews = SplitList(GeneralOptions.Notif1);
  s.HiddenNews = SplitList(GeneralOptions.Notif2);
}

// The list has to be one of the two in the state, because StoreNewsLists writes those back and not
// the vector passed in.
void AddNewsKey(std::vector<std::string>& list, const std::string& key) {
  if (key.empty() || std::find(list.begin(), list.end(), key) != list.end()) return;
  list.push_back(key);
  StoreNewsLists();
}

void RemoveNewsKey(const std::string& key) {
  TNotificationState& s = NotificationState();
  const size_t before = s.DismissedNews.size() + s.HiddenNews.size();
  std::erase(s.DismissedNews, key);
  std::erase(s.HiddenNews, key);
  if (s.DismissedNews.size() + s.HiddenNews.size() != before) StoreNewsLists();
}

uint8_t NotificationOptionId(uint8_t kind) {
  static constexpr uint8_t kOptions[10] = {0, 0, 0, 8, 45, 21, 40, 46, 47, 48};
  return kind < 10 ? kOptions[kind] : 0;
}

TNotification* CreateNotification(uint8_t kind, const std::string& text) {
  auto item = std::make_unique<TNotification>();
  item->Kind = kind;
  item->Text = text;
  // The queue owns the item. The pointer stays valid when the item moves on to the list, since
  // only the unique_ptr changes place.
  TNotification* raw = item.get();
  NotificationState().Pending.push_back(std::move(item));
  NotePosted(kind);
  return raw;
}

bool ShouldPostNotification(uint8_t kind, uint8_t optionId) {
  const std::vector<uint8_t>& posted = NotificationState().PostedKinds;
  if (std::find(posted.begin(), posted.end(), kind) != posted.end()) return false;
  // Bit 7 of the option byte means that the user switched the message off.
  return optionId == 0 || !(OptionalMessageByte(optionId) & 0x80);
}

void PostNotification(uint8_t kind, uint8_t optionId, bool remove) {
  if (remove)
    RemoveNotifications(kind);
  else if (ShouldPostNotification(kind, optionId))
    CreateNotification(kind, std::string());
  // Noted even when the option suppressed the item, so switching the option back on does not bring
  // the kind up later in the same run.
  NotePosted(kind);
}

void RemoveNotifications(int kind, std::optional<int32_t> arg) {
  TNotificationState& s = NotificationState();
  const auto matches = [&](const std::unique_ptr<TNotification>& n) {
    return n->Kind == kind && (!arg || n->Arg == *arg);
  };
  std::erase_if(s.Pending, matches);
  const size_t before = s.Notifications.size();
  std::erase_if(s.Notifications, matches);
  if (s.Notifications.size() != before) {
    s.BlinkCount = 0;
    RequestUIUpdate();
  }
  // The kind is an int here; without the range test the cast would mark another kind, 257 becoming
  // 1.
  if (kind >= 0 && kind < 256) NotePosted(static_cast<uint8_t>(kind));
}

bool ProcessPendingNotifications() {
  TNotificationState& s = NotificationState();
  if (s.Pending.empty()) return false;
  bool unread = false;
  // The queue is emptied before anything else happens, so an item posted while this runs waits for
  // the next call.
  std::vector<std::unique_ptr<TNotification>> arrived = std::move(s.Pending);
  s.Pending.clear();
  for (std::unique_ptr<TNotification>& item : arrived) {
    item->OptionId = NotificationOptionId(item->Kind);
    if (item->Read) {
      // A read arrival goes behind the older read items and before the first unread one, which
      // keeps the list's order.
      const auto firstUnread =
          std::find_if(s.Notifications.begin(), s.Notifications.end(), [](const auto& n) { return !n->Read; });
      s.Notifications.insert(firstUnread, std::move(item));
    } else {
      unread = true;
      s.Notifications.push_back(std::move(item));
    }
  }
  if (unread) {
    PlayEventSound(kArrivalSound);
    s.BlinkPhase = false;
    s.BlinkCount = kBlinkToggles;
    s.BlinkTick = GetTickCount();
  }
  RequestUIUpdate();
  return true;
}

void FreeNotification(TNotification* item) {
  TNotificationState& s = NotificationState();
  const auto it =
      std::find_if(s.Notifications.begin(), s.Notifications.end(), [item](const auto& n) { return n.get() == item; });
  // The item is dereferenced only once it is found in the list; a pointer to a pending or already
  // freed item does nothing.
  if (it == s.Notifications.end()) return;
  if (item->Kind == kMissingFontsKind)
    for (const std::string& font : item->Fonts)
      if (std::find(s.ReportedFonts.begin(), s.ReportedFonts.end(), font) == s.ReportedFonts.end())
        s.ReportedFonts.push_back(font);
  // The key must be saved before the erase below, which destroys the item holding it.
  if (item->Kind == kNewsKind) AddNewsKey(s.DismissedNews, item->Key);
  s.Notifications.erase(it);
}

void MarkNotificationsRead() {
  TNotificationState& s = NotificationState();
  for (auto& n : s.Notifications) {
    n->Read = true;
    if (n->Kind == kNewsKind) AddNewsKey(s.DismissedNews, n->Key);
  }
}

bool AnyUnreadNotification() {
  const auto& list = NotificationState().Notifications;
  return std::any_of(list.begin(), list.end(), [](const auto& n) { return !n->Read; });
}

bool StepNotificationBlink(uint32_t now) {
  TNotificationState& s = NotificationState();
  // The unsigned difference stays right when the tick counter wraps past zero.
  if (s.BlinkCount == 0 || now - s.BlinkTick < kBlinkPeriodMs) return false;
  s.BlinkPhase = !s.BlinkPhase;
  --s.BlinkCount;
  s.BlinkTick = now;
  RequestUIUpdate();
  return true;
}

void StopNotificationBlink() {
  TNotificationState& s = NotificationState();
  s.BlinkPhase = false;
  s.BlinkCount = 0;
}

bool NotificationPending() {
  const TNotificationState& s = NotificationState();
  return !s.Pending.empty() || s.BlinkCount != 0;
}
