#!/usr/bin/env bash
# Builds the normal configuration and makes the Debian package from it:
# build/normal/orvel_<version>_<architecture>.deb. The package is made of what the build made;
# CPack builds nothing itself.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh normal
cd build/normal
cpack -G DEB
