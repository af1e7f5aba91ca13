#!/usr/bin/python3
"""A small stand-in for the desktop portal's session monitoring, for tests.

It owns org.freedesktop.portal.Desktop on the session bus and serves CreateMonitor, Inhibit and
QueryEndResponse of org.freedesktop.portal.Inhibit. The test drives it through org.zex.FakePortal:
EmitState(u) sends StateChanged with that session state to every monitor, Counts() tells how many
inhibitors are held and how many query-end responses came.
"""
import os
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

PATH = "/org/freedesktop/portal/desktop"
INHIBIT = "org.freedesktop.portal.Inhibit"


class Request(dbus.service.Object):
    def __init__(self, bus, path, portal):
        super().__init__(bus, path)
        self.portal = portal
        self.path = path

    @dbus.service.method("org.freedesktop.portal.Request", in_signature="", out_signature="")
    def Close(self):
        self.portal.inhibitors.discard(self.path)
        self.remove_from_connection()

    @dbus.service.signal("org.freedesktop.portal.Request", signature="ua{sv}")
    def Response(self, response, results):
        pass


class Session(dbus.service.Object):
    @dbus.service.method("org.freedesktop.portal.Session", in_signature="", out_signature="")
    def Close(self):
        self.remove_from_connection()


class Portal(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, PATH)
        self.bus = bus
        self.sessions = []
        self.inhibitors = set()
        self.responses = 0
        self.serial = 0

    def request_path(self, sender, token):
        name = sender[1:].replace(".", "_")
        return "%s/request/%s/%s" % (PATH, name, token)

    @dbus.service.method(INHIBIT, in_signature="sa{sv}", out_signature="o", sender_keyword="sender")
    def CreateMonitor(self, window, options, sender=None):
        self.serial += 1
        token = str(options.get("handle_token", "t%d" % self.serial))
        request = Request(self.bus, self.request_path(sender, token), self)
        session_path = "%s/session/%s/m%d" % (PATH, sender[1:].replace(".", "_"), self.serial)
        Session(self.bus, session_path)
        self.sessions.append(session_path)

        def answer():
            request.Response(dbus.UInt32(0), {"session_handle": dbus.String(session_path)})
            return False

        GLib.idle_add(answer)
        return dbus.ObjectPath(request.path)

    @dbus.service.method(INHIBIT, in_signature="sua{sv}", out_signature="o", sender_keyword="sender")
    def Inhibit(self, window, flags, options, sender=None):
        self.serial += 1
        request = Request(self.bus, self.request_path(sender, "i%d" % self.serial), self)
        if flags & 1:
            self.inhibitors.add(request.path)
        return dbus.ObjectPath(request.path)

    @dbus.service.method(INHIBIT, in_signature="o", out_signature="")
    def QueryEndResponse(self, session):
        self.responses += 1

    @dbus.service.signal(INHIBIT, signature="oa{sv}")
    def StateChanged(self, session, state):
        pass

    @dbus.service.method("org.zex.FakePortal", in_signature="u", out_signature="")
    def EmitState(self, state):
        for s in self.sessions:
            self.StateChanged(dbus.ObjectPath(s), {"screensaver-active": False, "session-state": dbus.UInt32(state)})

    @dbus.service.method("org.zex.FakePortal", in_signature="", out_signature="")
    def Quit(self):
        GLib.idle_add(self.loop.quit)

    @dbus.service.method("org.zex.FakePortal", in_signature="", out_signature="uu")
    def Counts(self):
        return dbus.UInt32(len(self.inhibitors)), dbus.UInt32(self.responses)


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName("org.freedesktop.portal.Desktop", bus)
    portal = Portal(bus)
    portal.loop = GLib.MainLoop()
    print("address " + os.environ["DBUS_SESSION_BUS_ADDRESS"], flush=True)
    portal.loop.run()
    del name, portal


if __name__ == "__main__":
    sys.exit(main())
