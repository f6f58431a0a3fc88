#!/usr/bin/env bash
# Installs every Debian package Vendrel needs to build, test, package and run its demo
# (lld links the programs, much faster than the default linker; rsvg-convert renders the PNG icons, dpkg-dev and file let CPack compute the .deb's
# dependencies, lintian checks the .deb in the tests; Qt Charts' CMake package needs Qt6OpenGL,
# which Debian's qt6-charts-dev does not pull in, hence libqt6opengl6-dev; qt6-translations-l10n
# gives the standard buttons and Qt's file dialog their Chinese (qtbase_zh_CN.qm); clang, libfuzzer-14-dev and the sanitizer
# runtimes of libclang-rt-14-dev, only recommended by clang, build the fuzz targets; zlib1g-dev
# decodes compressed answers; libssl-dev carries the https requests and openssl (the command-line
# tool) makes the test CA and certificates; nginx-light is the real web server of the proxy
# end-to-end tests and their TLS terminator;
# libsecret-1-dev keeps the data file's key in the desktop keyring, and gnome-keyring,
# libsecret-tools and dbus (dbus-run-session) give its tests a real Secret Service of their own;
# clang-format and clang-tidy are the lint; devscripts brings hardening-check, which the install
# test runs on the programs; appstream brings appstreamcli, which validates the metainfo;
# libxlsxwriter-dev writes the spreadsheet exports and python3-openpyxl reads them back in the
# tests; lighttpd and haproxy are the other real front ends of the proxy end-to-end tests; locales
# gives localedef the character maps for the zh_CN.GBK locale the character-set tests run under).
# Non-interactive and idempotent: packages already present are left alone.
set -euo pipefail

PACKAGES=(
    build-essential cmake pkg-config git ccache lld
    libboost-dev libpcre2-dev libsqlcipher-dev libssl-dev nlohmann-json3-dev zlib1g-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    qt6-base-dev qt6-base-dev-tools libqt6svg6 qt6-qpa-plugins
    qt6-charts-dev libqt6opengl6-dev qt6-translations-l10n
    libgl1-mesa-dev
    fonts-wqy-microhei
    xvfb xauth imagemagick x11-utils
    curl python3 nginx-light openssl
    librsvg2-bin desktop-file-utils
    dpkg-dev file lintian
    clang libfuzzer-14-dev libclang-rt-14-dev clang-format clang-tidy devscripts
    libsecret-1-dev gnome-keyring libsecret-tools dbus dbus-daemon
    appstream libxlsxwriter-dev python3-openpyxl lighttpd haproxy locales
)

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
if [ "${#missing[@]}" -eq 0 ]; then
    echo "setup: all packages present"
else
    export DEBIAN_FRONTEND=noninteractive
    echo "setup: installing ${missing[*]}"
    $SUDO apt-get update -qq
    $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# A Chinese locale in GBK, for the tests of what the programs read and write under it.
if ! locale -a 2>/dev/null | grep -qix 'zh_CN\.gbk'; then
    echo "setup: generating the zh_CN.GBK locale"
    $SUDO localedef -i zh_CN -f GBK zh_CN.GBK
fi
