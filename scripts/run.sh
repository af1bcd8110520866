#!/usr/bin/env bash
# The program's main job: installs what is missing and builds everything.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh normal
echo "Build fertig: build/normal"
