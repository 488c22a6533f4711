#!/usr/bin/env bash
# Builds the program and starts it. Installs missing packages first.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAGVANE_BENCH=OFF >/dev/null
cmake --build build/release -j "$(nproc)" --target tagvane
exec build/release/app/tagvane "$@"
