// The notification window: a pop-up above the status bar's "Notifications" panel that lists the
// current notifications with links to act on them or dismiss them, the two halves of a link's
// action (in the window, and after it has closed), and the idle step that raises the standing
// notifications. The store and the queue are foundation/NotificationStore.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/FormBase.h"
#include "foundation/NotificationStore.h"

class THyperBox;
struct THyperBoxHLink;

// Link ids of the window's mark-up.
enum : int32_t {
  kLinkDismissAll = 100,
  kLinkDismiss = 200,
  kLinkOption = 300,
  kLinkUpdateDetails = 400,
  kLinkWeb = 500,
  kLinkHelp = 600,
  kLinkCheckAtStart = 700,
  kLinkBackup = 800,
  kLinkProofing = 900,
  kLinkSoundScheme = 1000,
  kLinkFontFragments = 1100,
  kLinkFontSearch = 1200,
};

class TNotificationForm : public TPopupStayOnTopForm {
 public:
  explicit TNotificationForm(TComponent* owner);
  ~TNotificationForm() override;
  const char* ClassName() const override { return "TNotificationForm"; }
  uint8_t Busy = 0;
  // Closing leaves the items unread.
  bool KeepUnread = false;
  THyperBox* Box = nullptr;
  // Closes the window: unless KeepUnread the items count as read. It is freed by the next idle
  // step or window.
  void CloseWindow();
  bool destroying_ = false;

 private:
  bool closed_ = false;
};
// Frees the windows closed since the last call.
void FreeClosedNotificationForms();

// The mark-up of the window for the current items (UTF-16).
WideString BuildNotificationMarkup();
// Where the window goes: above the panel's rectangle (screen coordinates), inside the work area.
TPoint PlaceNotificationWindow(const TRect& panel, int32_t width, int32_t height, int32_t separator,
                               const TRect& workArea);
// Shows the window for the current items (nothing without items); a window already open is
// replaced.
void ShowNotificationForm();
TNotificationForm* CurrentNotificationForm();
// The first half of a link action, in the window.
void NotificationLinkClick(const THyperBoxHLink& link);
// The second half, from the idle step once the window has closed.
void RunPendingNotificationAction();
// Sets up the search for the text formatted with a font (the missing-font link): the find
// criteria hold the font alone, and the Control Board shows the search results.
void ShowFontFragments(const std::string& font);
// The idle step: the queue, the deferred action, the standing notifications (kinds 3 and 7) and
// the missing fonts (kind 9).
void UpdateNotifications();
// The missing faces among those named (sorted, once each): neither the face nor its
// metric-compatible family is installed.
std::vector<WideString> MissingFonts(const std::vector<WideString>& faces);
// The web-search address for a font name (the name percent-encoded into the settings' address).
std::string FontSearchAddress(const WideString& font);
