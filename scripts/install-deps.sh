#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the window need.
# Idempotent: quick when everything is present; apt-get update only when something is missing.
set -euo pipefail
PKGS=(
  build-essential cmake pkg-config dpkg-dev
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libgl-dev
  libsqlite3-dev sqlite3
  libpq-dev postgresql
  libpugixml-dev libxlsxwriter-dev libicu-dev qt6-translations-l10n libzip-dev libfontconfig-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  fonts-noto-cjk fonts-arphic-uming poppler-utils xvfb xauth unzip lintian
  dbus at-spi2-core python3-pyatspi xdotool openbox
  clang libclang-rt-14-dev clang-format
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
