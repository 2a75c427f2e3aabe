#!/usr/bin/env bash
# Installs the Debian packages the build needs (only the missing ones) and makes sure the
# BLAS/LAPACK alternatives point at OpenBLAS: the reference BLAS is 20-80x slower.
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools qt6-svg-dev
  libqcustomplot-dev libarmadillo-dev libopenblas0-pthread libopenblas-dev libmatio-dev
  nlohmann-json3-dev libgtest-dev libbenchmark-dev fonts-liberation fonts-dejavu-core
  libxcb1-dev xvfb xauth xdotool parallel
  python3-dev pybind11-dev python3-pybind11 python3-numpy python3-pytest python3-matplotlib python3-pandas
  python3-sphinx python3-myst-parser)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "bootstrap: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

arch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || echo x86_64-linux-gnu)
for lib in libblas.so.3 liblapack.so.3; do
  target=/usr/lib/$arch/openblas-pthread/$lib
  current=$(update-alternatives --query "$lib-$arch" 2>/dev/null | awk '/^Value:/ {print $2}')
  if [ -e "$target" ] && [ "$current" != "$target" ]; then
    sudo_cmd=()
    [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
    "${sudo_cmd[@]}" update-alternatives --set "$lib-$arch" "$target"
  fi
done
