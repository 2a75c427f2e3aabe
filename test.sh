#!/usr/bin/env bash
# Set up, build and run the whole test suite headless: ./test.sh [extra ctest arguments]
set -euo pipefail
cd "$(dirname "$0")"
scripts/bootstrap.sh
export QT_QPA_PLATFORM=offscreen
cmake --preset default >/dev/null
cmake --build --preset default
ctest --preset default "$@"
# The data-file reader and the text parser also run under AddressSanitizer/UBSan.
cmake --preset asan >/dev/null
cmake --build --preset asan --target sanitized_tests
ctest --preset asan
