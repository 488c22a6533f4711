#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the program need,
# only those that are missing, so a second run costs nothing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config python3
  clang libclang-rt-14-dev lld
  clang-format  # the layout check of the test command
  libgtest-dev libgmock-dev libbenchmark-dev
  libssl-dev  # OpenSSL: the independent reference of the cipher tests
  libsqlite3-dev  # SQLite: the oracle of the table engine's index order, and its benchmark peer
  sqlite3  # its program: the file-size peer of the table engine's tests and benchmarks
  trash-cli  # trash-list and trash-restore: the oracle of the shell's trash
  pcre2-utils  # pcre2test: the regular-expression cross-checks
  liblzma-dev  # xz: the reference of the BLOB compression benchmark
  qt6-base-dev libtag1-dev zlib1g-dev libjpeg62-turbo-dev libicu-dev
  unicode-data
  # independent tools the tests cross-check our files against
  ffmpeg python3-mutagen id3v2 eyed3 flac vorbis-tools
  kid3-cli  # a second reader of WMA attributes and ID3v1 text
  lame musepack-tools
  # the program's window under a virtual display
  xvfb xauth fonts-dejavu-core
  xclip  # the desktop's side of the clipboard check
  unrtf  # reads the tree's RTF export back as text
  pandoc poppler-utils  # an independent RTF writer; pdfinfo and pdftotext read printed PDFs
  python3-pil icoutils  # read and write the .ico files the icon list stores
  giflib-tools libgif-dev  # gifbuild makes and dumps the GIF test files; giflib is the benchmark's peer
  # the tray check's own session bus, its stand-in watcher (GLib's D-Bus) and gdbus's calls
  dbus-daemon python3-gi libglib2.0-bin
  libxtst6  # moves the pointer for the drag check (through python3's ctypes)
  xdotool imagemagick  # drive the real program's window and take its screenshots
  x11-apps  # xwd: the window's pixels, cheaply, for the X11 checks' waits for a window at rest
  tesseract-ocr  # reads the status bar's selection count off the screen for the X11 checks
  x11-utils  # xwininfo and xprop: the map state of a window the tray check hides, a dialog's owner
  openbox  # a real window manager: stacking of dialogs over their window, minimise by the manager
  trayer  # a system tray of the XEmbed kind (no StatusNotifier host): the tray check docks there
  x11-xserver-utils  # xrandr: the monitors the screen check reads
  xserver-xephyr  # two monitors side by side for the screen check (Xvfb keeps one)
  desktop-file-utils  # desktop-file-validate checks the installed desktop entry
  # fonts the drawing layer maps the Windows faces to
  fonts-dejavu-extra fonts-noto-cjk
  # the web engine (curl fetches, gumbo parses) and its tests' oracles
  libcurl4-openssl-dev libgumbo-dev ca-certificates python3-html5lib python3-lxml
  liblitehtml-dev  # lays out and paints the web view's pages
  stress-ng  # keeps every core busy beside the suite and the X11 checks (tools/README.md)
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
