#!/usr/bin/env bash
# Builds the program and starts it. Installs missing packages first.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
# Unity batches, as the CI's gcc build compiles them: a source that leans on a batch
# neighbour for a declaration cannot break this build without failing that one first.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_UNITY_BUILD=ON -DTAGVANE_BENCH=OFF >/dev/null
cmake --build build/release -j "$(nproc)" --target tagvane
exec build/release/app/tagvane "$@"
