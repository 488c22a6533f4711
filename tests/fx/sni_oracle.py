#!/usr/bin/env python3
"""The desktop's side of the tray check, on the session bus, through GLib's own D-Bus.

  sni_oracle.py watch LOG     stands in for the notification area's watcher: owns
                              org.kde.StatusNotifierWatcher, answers its calls and writes
                              a line "registered SERVICE" to LOG for each item that
                              registers (the line written after the answer went out)
  sni_oracle.py props SERVICE prints the item's properties, one "Name=value" a line:
                              texts as they are, IconPixmap as WxH:hex of its bytes per
                              picture, ToolTip as its title and text
"""
import sys

from gi.repository import Gio, GLib

WATCHER_XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>
"""


def watch(log_path):
    items = []
    loop = GLib.MainLoop()
    info = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML).interfaces[0]

    def on_call(conn, sender, path, iface, method, params, invocation):
        if method == "RegisterStatusNotifierItem":
            service = params.unpack()[0]
            # An object path names an item on the caller's own connection.
            name = sender + service if service.startswith("/") else service
            items.append(name)
            invocation.return_value(None)
            conn.emit_signal(None, path, iface, "StatusNotifierItemRegistered", GLib.Variant("(s)", (name,)))
            with open(log_path, "a") as log:
                log.write("registered %s\n" % name)
        else:
            invocation.return_value(None)

    def on_get(conn, sender, path, iface, prop):
        return {
            "RegisteredStatusNotifierItems": GLib.Variant("as", items),
            "IsStatusNotifierHostRegistered": GLib.Variant("b", True),
            "ProtocolVersion": GLib.Variant("i", 0),
        }[prop]

    def on_bus(conn, name):
        conn.register_object("/StatusNotifierWatcher", info, on_call, on_get, None)

    def on_name(conn, name):
        with open(log_path, "a") as log:
            log.write("watching\n")

    Gio.bus_own_name(Gio.BusType.SESSION, "org.kde.StatusNotifierWatcher", Gio.BusNameOwnerFlags.NONE, on_bus, on_name,
                     lambda *a: loop.quit())
    loop.run()


def props(service):
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    reply = bus.call_sync(service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "GetAll",
                          GLib.Variant("(s)", ("org.kde.StatusNotifierItem",)), GLib.VariantType("(a{sv})"),
                          Gio.DBusCallFlags.NONE, 5000, None)
    values = reply.unpack()[0]

    def pictures(p):
        return " ".join("%dx%d:%s" % (w, h, bytes(data).hex()) for w, h, data in p)

    for name in sorted(values):
        v = values[name]
        if name.endswith("Pixmap"):
            print("%s=%s" % (name, pictures(v)))
        elif name == "ToolTip":
            print("ToolTip.Title=%s" % v[2])
            print("ToolTip.Text=%s" % v[3])
        else:
            print("%s=%s" % (name, v))


if __name__ == "__main__":
    if sys.argv[1] == "watch":
        watch(sys.argv[2])
    else:
        props(sys.argv[2])
