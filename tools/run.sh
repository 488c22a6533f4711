#!/usr/bin/env bash
# Builds the program and starts it; "tools/run.sh debug" starts it with its debug log.
# Installs missing packages first.
set -euo pipefail
cd "$(dirname "$0")/.."
# The program puts its windows, pop-ups and hints at screen positions, which X11 allows
# and a native Wayland client does not: X11, or XWayland under a Wayland desktop, unless
# the user chose a platform.
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-xcb}
if [[ $QT_QPA_PLATFORM == xcb* && -z ${DISPLAY:-} ]]; then
  echo "Norlith Tagvane needs an X display: run it under X11 or XWayland, or give it a virtual one with xvfb-run." >&2
  exit 1
fi
tools/deps.sh
# The build the test command tests, in the same folder: its suite and X11 checks run here.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_UNITY_BUILD=ON -DTAGVANE_BENCH=OFF >/dev/null
cmake --build build/release -j "$(nproc)" --target tagvane
exec build/release/app/tagvane "$@"
