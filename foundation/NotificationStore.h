// The notifications the program raises on its own (a new version, the backup tool switched off,
// a missing proofing module, a sound scheme to download, fonts missing on this system, news):
// the queue they arrive in, the list the status bar announces and the window shows, and the
// blinking of the status bar's icon. The window and the link actions live in the shell; the
// store sits down here so that every layer can post and remove notifications.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Kinds: 0 new version, 1 news item, 2 update check failed, 3 Backup Files off, 4 and 5 texts of
// their own, 6 proofing module missing, 7 sound scheme available, 8 sound scheme updated,
// 9 fonts missing.
struct TNotification {
  uint8_t Kind = 0;
  std::string Key;  // a news item's identity
  std::string Url;
  std::string Text;      // UTF-8
  uint8_t OptionId = 0;  // the optional message that switches the kind off (0: none)
  int32_t Arg = 0;       // kind 6: the language
  bool Read = false;
  // Kind 9: the missing fonts it reports (UTF-8 names, sorted).
  std::vector<std::string> Fonts;
};

struct TNotificationState {
  // Read items first, unread ones at the end.
  std::vector<std::unique_ptr<TNotification>> Notifications;
  std::vector<std::unique_ptr<TNotification>> Pending;
  // Kinds posted or removed during this run: each is posted at most once.
  std::vector<uint8_t> PostedKinds;
  // Keys of news items seen or dismissed ("Notif1") and of those never to show again ("Notif2").
  std::vector<std::string> DismissedNews, HiddenNews;
  // Fonts already reported as missing (never reported twice in a run).
  std::vector<std::string> ReportedFonts;
  int32_t BlinkCount = 0;
  uint32_t BlinkTick = 0;
  bool BlinkPhase = false;
  // The link chosen in the window, run once the window has closed.
  int32_t PendingLinkId = 0;
  uint32_t PendingLinkArg = 0;
};
TNotificationState& NotificationState();
// Forgets every item and the lists (tests; the start-up procedure reads the lists afterwards).
void ResetNotifications();
// Reads the two news lists from GeneralOptions.Notif1 and Notif2.
void LoadNewsLists();

// The optional message that switches a kind off.
uint8_t NotificationOptionId(uint8_t kind);
// A new item with its text, queued (its kind counts as posted).
TNotification* CreateNotification(uint8_t kind, const std::string& text);
// True when the kind was not posted in this run and its optional message is not switched off.
bool ShouldPostNotification(uint8_t kind, uint8_t optionId);
// With remove the kind's items go; otherwise an item with empty text is queued when due.
void PostNotification(uint8_t kind, uint8_t optionId, bool remove);
// Frees every current and pending item of the kind (only those with that Arg when one is given).
void RemoveNotifications(int kind, std::optional<int32_t> arg = std::nullopt);
// Moves the queue into the list, starts the sound and the blinking for unread arrivals and asks
// for a refresh. True when anything arrived.
bool ProcessPendingNotifications();
// An item leaves the list: kind 9's fonts count as reported, a news item's key as dismissed.
void FreeNotification(TNotification* item);
// Every current item is marked read; news keys count as dismissed.
void MarkNotificationsRead();
bool AnyUnreadNotification();
// A notification keeps the status bar shown: one is queued or its icon blinks.
bool NotificationPending();
// One step of the status-bar icon's blinking (the main window's 100 ms timer): true when the
// phase changed.
bool StepNotificationBlink(uint32_t now);
void StopNotificationBlink();
// Adds a key to a news list once and writes the list back to the settings.
void AddNewsKey(std::vector<std::string>& list, const std::string& key);
// Takes a key out of both news lists (an old item's) and writes them back when it was there.
void RemoveNewsKey(const std::string& key);
