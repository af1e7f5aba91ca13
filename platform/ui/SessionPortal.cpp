/*
 * Connects to the session bus over a private connection, asks the desktop portal to monitor the
 * session, and turns its state signals into the QueryEnd and Ending callbacks. Start subscribes to
 * the signals before it asks for the monitor. The session handle comes back later through
 * OnResponse or with the first state signal. Calls to the portal block, while signals need a
 * running main loop. Stop undoes everything and is the common way out for a restart, a failed
 * start and destruction.
 */
#include "platform/ui/SessionPortal.h"

#include <gio/gio.h>

#include <cstdlib>
#include <string>

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kInhibit = "org.freedesktop.portal.Inhibit";
constexpr guint kInhibitLogout = 1;
// The two session-state values that OnStateChanged passes on; other values raise no callback.
constexpr guint kStateQueryEnd = 2, kStateEnding = 3;
constexpr gint kCallTimeoutMs = 5000;

}  // namespace

// Its raw address is the user data of both signal subscriptions, so Stop must unsubscribe before
// this object goes away.
struct TSessionPortal::TImpl {
  // Owned here; a non-null value is what Started reports.
  GDBusConnection* Bus = nullptr;
  TEvents Events;
  guint ResponseSubscription = 0;
  guint StateSubscription = 0;
  std::string Session;      // the monitor's session handle, once the portal answered
  std::string Inhibitor;    // the request handle of the held logout
  // Counts up over restarts and is not reset by Stop, so a new monitor gets a token different from
  // the last one's.
  int Serial = 0;

  // The request path the portal will use for a token of ours (subscribed to before the call, so
  // that no answer is missed).
  std::string RequestPath(const std::string& token) const {
    // The portal's path uses the unique bus name without its colon and with dots as underscores:
    // ":1.42" becomes "1_42", giving ".../request/1_42/zex_monitor_1".
    std::string sender = g_dbus_connection_get_unique_name(Bus);
    if (!sender.empty() && sender[0] == ':') sender.erase(0, 1);
    for (char& c : sender)
      if (c == '.') c = '_';
    return std::string(kPortalPath) + "/request/" + sender + "/" + token;
  }

  static void OnResponse(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                         GVariant* params, gpointer self) {
    auto* im = static_cast<TImpl*>(self);
    // Zero means success, so the starting value of 1 counts as a refusal.
    guint32 response = 1;
    GVariant* results = nullptr;
    g_variant_get(params, "(u@a{sv})", &response, &results);
    const gchar* session = nullptr;
    // The "&s" lookup borrows the text from results, so it must be copied into Session before
    // results is released.
    if (response == 0 && results && g_variant_lookup(results, "session_handle", "&s", &session) && session)
      im->Session = session;
    if (results) g_variant_unref(results);
    // A request is answered once. Setting the id to zero keeps Stop from unsubscribing it a second
    // time.
    if (im->ResponseSubscription) {
      g_dbus_connection_signal_unsubscribe(im->Bus, im->ResponseSubscription);
      im->ResponseSubscription = 0;
    }
  }

  static void OnStateChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                             GVariant* params, gpointer self) {
    auto* im = static_cast<TImpl*>(self);
    const gchar* session = nullptr;
    GVariant* state = nullptr;
    g_variant_get(params, "(&o@a{sv})", &session, &state);
    guint32 sessionState = 0;
    const bool known = state && g_variant_lookup(state, "session-state", "u", &sessionState);
    if (state) g_variant_unref(state);
    // Only our own monitor's session counts.
    if (!known || !session || (!im->Session.empty() && im->Session != session)) return;
    // A state signal may come before the monitor's own answer. Its handle is kept then, because
    // QueryEndResponse and Stop need one.
    if (im->Session.empty()) im->Session = session;
    if (sessionState == kStateQueryEnd && im->Events.QueryEnd) im->Events.QueryEnd();
    if (sessionState == kStateEnding && im->Events.Ending) im->Events.Ending();
  }

  // Blocks for up to five seconds. Returns a reply the caller must release, or null on failure;
  // the reason is dropped. A null replyType accepts whatever comes back.
  GVariant* Call(const char* method, GVariant* params, const char* replyType) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(Bus, kPortalName, kPortalPath, kInhibit, method, params,
                                                  replyType ? G_VARIANT_TYPE(replyType) : nullptr,
                                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, &error);
    if (error) g_error_free(error);
    return reply;
  }
};

TSessionPortal::TSessionPortal() : impl_(std::make_unique<TImpl>()) {}
TSessionPortal::~TSessionPortal() { Stop(); }

bool TSessionPortal::Started() const { return impl_->Bus != nullptr; }

// True means that the portal took the request, not that the session handle is known yet. An
// earlier monitor is stopped even when this returns false.
bool TSessionPortal::Start(TEvents events) {
  Stop();
  // Without an address GLib would try to start a bus of its own.
  const char* address = getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!address || !*address) return false;
  TImpl& im = *impl_;
  GError* error = nullptr;
  // A connection of our own: it closes with the monitor, whatever else of the process uses the bus.
  im.Bus = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (!im.Bus) {
    if (error) g_error_free(error);
    return false;
  }
  // Stored before the subscriptions are made, so that a signal finds its callbacks in place.
  im.Events = std::move(events);
  const std::string token = "zex_monitor_" + std::to_string(++im.Serial);
  im.ResponseSubscription = g_dbus_connection_signal_subscribe(
      im.Bus, kPortalName, "org.freedesktop.portal.Request", "Response", im.RequestPath(token).c_str(), nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, &TImpl::OnResponse, &im, nullptr);
  im.StateSubscription =
      g_dbus_connection_signal_subscribe(im.Bus, kPortalName, kInhibit, "StateChanged", kPortalPath, nullptr,
                                         G_DBUS_SIGNAL_FLAGS_NONE, &TImpl::OnStateChanged, &im, nullptr);
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  GVariant* reply = im.Call("CreateMonitor", g_variant_new("(sa{sv})", "", &options), "(o)");
  // Stop also removes both subscriptions and the connection, so Started is false after a failed
  // call.
  if (!reply) {
    Stop();
    return false;
  }
  g_variant_unref(reply);
  return true;
}

// Does nothing without a connection, so it may be called repeatedly. The logout is released first,
// while the bus is still there to carry the call.
void TSessionPortal::Stop() {
  TImpl& im = *impl_;
  if (!im.Bus) return;
  ReleaseLogout();
  if (im.ResponseSubscription) g_dbus_connection_signal_unsubscribe(im.Bus, im.ResponseSubscription);
  if (im.StateSubscription) g_dbus_connection_signal_unsubscribe(im.Bus, im.StateSubscription);
  im.ResponseSubscription = im.StateSubscription = 0;
  if (!im.Session.empty())
    g_dbus_connection_call(im.Bus, kPortalName, im.Session.c_str(), "org.freedesktop.portal.Session", "Close",
                           nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
  // The session's Close was sent without waiting for an answer; flushing gets it out before the
  // connection closes.
  g_dbus_connection_flush_sync(im.Bus, nullptr, nullptr);
  g_dbus_connection_close_sync(im.Bus, nullptr, nullptr);
  g_object_unref(im.Bus);
  im.Bus = nullptr;
  im.Session.clear();
  im.Events = {};
}

// While a logout is held, a second call keeps the first hold and its reason. After a failed call
// Inhibitor stays empty, so a later call tries again.
void TSessionPortal::HoldLogout(const std::string& reason) {
  TImpl& im = *impl_;
  if (!im.Bus || !im.Inhibitor.empty()) return;
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "reason", g_variant_new_string(reason.c_str()));
  GVariant* reply = im.Call("Inhibit", g_variant_new("(sua{sv})", "", kInhibitLogout, &options), "(o)");
  if (!reply) return;
  const gchar* handle = nullptr;
  g_variant_get(reply, "(&o)", &handle);
  if (handle) im.Inhibitor = handle;
  g_variant_unref(reply);
}

void TSessionPortal::ReleaseLogout() {
  TImpl& im = *impl_;
  if (!im.Bus || im.Inhibitor.empty()) return;
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(im.Bus, kPortalName, im.Inhibitor.c_str(),
                                                "org.freedesktop.portal.Request", "Close", nullptr, nullptr,
                                                G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
  if (reply) g_variant_unref(reply);
  if (error) g_error_free(error);
  // Forgotten even if the call failed, so that HoldLogout can take a new hold.
  im.Inhibitor.clear();
}

bool TSessionPortal::HoldingLogout() const { return !impl_->Inhibitor.empty(); }

// Without a session handle there is nothing to answer for, and the call does nothing.
void TSessionPortal::QueryEndResponse() {
  TImpl& im = *impl_;
  if (!im.Bus || im.Session.empty()) return;
  GVariant* reply = im.Call("QueryEndResponse", g_variant_new("(o)", im.Session.c_str()), nullptr);
  if (reply) g_variant_unref(reply);
}
