#!/usr/bin/env bash
# Installs what is missing, builds the release configuration and starts Veltro Studio.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh
cmake --preset release
cmake --build --preset release -j "$(nproc)"
exec ./build/release/desktop/gtk/veltro-studio "$@"
