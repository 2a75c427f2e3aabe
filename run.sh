#!/usr/bin/env bash
# Set up, build and start a program: ./run.sh [zelk_gui|tarskel_gui] [program arguments]
set -euo pipefail
cd "$(dirname "$0")"
program=${1:-zelk_gui}
[ $# -gt 0 ] && shift
scripts/bootstrap.sh
cmake --preset default >/dev/null
cmake --build --preset default
exe=build/bin/$program
if [ ! -x "$exe" ]; then
  echo "run.sh: $program is not built yet; the build finished without it." >&2
  exit 0
fi
exec "$exe" "$@"
