#!/usr/bin/env bash
# Prints the digest of a compiled bundle folder: one "SHA-256  path" line per
# file, sorted by path. content/bundle.digest holds the demo bundle's, which a
# test compares with a fresh compile of content/. After a change to content/
# or to the content compiler that is meant to change the bundle, rebuild the
# content and write the digest again:
#   cmake --build --preset ci --target content
#   bash scripts/bundle-digest.sh build/ci/content/bundle > content/bundle.digest
set -euo pipefail
dir=${1:?usage: bundle-digest.sh BUNDLE_FOLDER}
cd "$dir"
find . -type f -printf '%P\n' | LC_ALL=C sort | xargs -r -d '\n' sha256sum --
