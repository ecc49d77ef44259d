#!/bin/sh
# Runs trawlex from the build folder given as $1 on the bundled example.
set -e
build=${1:-build}
"$build/trawlex" || true
