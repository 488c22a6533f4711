#!/usr/bin/env python3
"""A media player on the session bus as the desktop's players answer there (MPRIS), through
GLib's own D-Bus, standing in for one in the player checks.

  mpris_player.py NAME LOG [options]
      owns org.mpris.MediaPlayer2.NAME, answers org.mpris.MediaPlayer2 and its .Player (and
      .TrackList with --tracklist) at /org/mpris/MediaPlayer2, and writes to LOG one line
      per call, "Method arg1 arg2" (arguments as GLib prints them), after "ready" once the
      name is owned. Play makes it "Playing" (PropertiesChanged), Pause "Paused", Stop
      "Stopped", OpenUri "Playing"; Quit answers, then the player ends.
  options:
      --identity TEXT   its Identity (default "Stand-in NAME")
      --no-openuri      OpenUri is answered as an unknown method
      --tracklist       HasTrackList true, with AddTrack
      --vanish-on M     on method M the player ends without answering
      --silent-on M     method M is never answered
      --status S        the PlaybackStatus at start (default "Stopped")
"""
import argparse
import os

from gi.repository import Gio, GLib

XML = """
<node>
  <interface name="org.mpris.MediaPlayer2">
    <method name="Raise"/><method name="Quit"/>
    <property name="CanQuit" type="b" access="read"/>
    <property name="CanRaise" type="b" access="read"/>
    <property name="HasTrackList" type="b" access="read"/>
    <property name="Identity" type="s" access="read"/>
    <property name="DesktopEntry" type="s" access="read"/>
    <property name="SupportedUriSchemes" type="as" access="read"/>
    <property name="SupportedMimeTypes" type="as" access="read"/>
  </interface>
  <interface name="org.mpris.MediaPlayer2.Player">
    <method name="Next"/><method name="Previous"/><method name="Pause"/><method name="PlayPause"/>
    <method name="Stop"/><method name="Play"/>
    <method name="Seek"><arg type="x" direction="in"/></method>
    <method name="OpenUri"><arg type="s" direction="in"/></method>
    <property name="PlaybackStatus" type="s" access="read"/>
    <property name="CanGoNext" type="b" access="read"/>
    <property name="CanGoPrevious" type="b" access="read"/>
    <property name="CanPlay" type="b" access="read"/>
    <property name="CanPause" type="b" access="read"/>
    <property name="CanSeek" type="b" access="read"/>
    <property name="CanControl" type="b" access="read"/>
  </interface>
  <interface name="org.mpris.MediaPlayer2.TrackList">
    <method name="AddTrack">
      <arg type="s" direction="in"/><arg type="o" direction="in"/><arg type="b" direction="in"/>
    </method>
    <property name="Tracks" type="ao" access="read"/>
    <property name="CanEditTracks" type="b" access="read"/>
  </interface>
</node>
"""


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("name")
    ap.add_argument("log")
    ap.add_argument("--identity")
    ap.add_argument("--no-openuri", action="store_true")
    ap.add_argument("--tracklist", action="store_true")
    ap.add_argument("--vanish-on", default="")
    ap.add_argument("--silent-on", default="")
    ap.add_argument("--status", default="Stopped")
    a = ap.parse_args()
    state = {"PlaybackStatus": a.status}
    loop = GLib.MainLoop()
    node = Gio.DBusNodeInfo.new_for_xml(XML)
    kept = []  # invocations never answered stay alive

    def log(line):
        with open(a.log, "a") as f:
            f.write(line + "\n")

    def props(iface):
        if iface == "org.mpris.MediaPlayer2":
            return {
                "CanQuit": GLib.Variant("b", True),
                "CanRaise": GLib.Variant("b", False),
                "HasTrackList": GLib.Variant("b", a.tracklist),
                "Identity": GLib.Variant("s", a.identity or "Stand-in " + a.name),
                "DesktopEntry": GLib.Variant("s", a.name),
                "SupportedUriSchemes": GLib.Variant("as", ["file"]),
                "SupportedMimeTypes": GLib.Variant("as", ["audio/mpeg"]),
            }
        if iface == "org.mpris.MediaPlayer2.Player":
            return {
                "PlaybackStatus": GLib.Variant("s", state["PlaybackStatus"]),
                "CanGoNext": GLib.Variant("b", True),
                "CanGoPrevious": GLib.Variant("b", True),
                "CanPlay": GLib.Variant("b", True),
                "CanPause": GLib.Variant("b", True),
                "CanSeek": GLib.Variant("b", False),
                "CanControl": GLib.Variant("b", True),
            }
        return {"Tracks": GLib.Variant("ao", []), "CanEditTracks": GLib.Variant("b", True)}

    def set_status(conn, status):
        state["PlaybackStatus"] = status
        conn.emit_signal(None, "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties", "PropertiesChanged",
                         GLib.Variant("(sa{sv}as)", ("org.mpris.MediaPlayer2.Player",
                                                     {"PlaybackStatus": GLib.Variant("s", status)}, [])))

    def on_call(conn, sender, path, iface, method, params, invocation):
        log(" ".join([method] + [str(v) for v in params.unpack()]))
        if method == a.vanish_on:
            os._exit(0)
        if method == a.silent_on:
            kept.append(invocation)
            return
        if method == "OpenUri" and a.no_openuri:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", "No OpenUri here")
            return
        if iface == "org.mpris.MediaPlayer2.TrackList" and not a.tracklist:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", "No track list here")
            return
        invocation.return_value(None)
        status = {"Play": "Playing", "OpenUri": "Playing", "Pause": "Paused", "Stop": "Stopped"}.get(method)
        if status:
            set_status(conn, status)
        if method == "Quit":
            conn.flush_sync(None)
            GLib.idle_add(loop.quit)

    def on_get(conn, sender, path, iface, prop):
        return props(iface).get(prop)

    def on_bus(conn, name):
        for iface in node.interfaces:
            conn.register_object("/org/mpris/MediaPlayer2", iface, on_call, on_get, None)

    Gio.bus_own_name(Gio.BusType.SESSION, "org.mpris.MediaPlayer2." + a.name, Gio.BusNameOwnerFlags.NONE, on_bus,
                     lambda conn, name: log("ready"), lambda *x: loop.quit())
    loop.run()


if __name__ == "__main__":
    main()
