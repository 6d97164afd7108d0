#!/usr/bin/env bash
# Installs the Debian packages needed to build, run and test Corvalis.
# Idempotent: apt-get only acts on what is missing.
set -euo pipefail

packages=(
  # toolchain
  cmake ninja-build ccache g++ clang libclang-rt-14-dev pkg-config git
  # libraries
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev qt6-qpa-plugins qt6-svg-dev
  libtorrent-rasterbar-dev libboost-dev libssl-dev libcurl4-openssl-dev
  # the font compiled into the programs and drawn into the button pictures
  fonts-urw-base35
  # check the installed desktop menu entry and find its icon in the hicolor theme; the Debian
  # package's dependencies (cpack runs dpkg-shlibdeps)
  desktop-file-utils hicolor-icon-theme dpkg-dev
  # programs the system starts; the desktop's default applications
  openssh-client iputils-ping procps xdg-utils
  # test services and desktop; the service stand-in (localservice/) makes its certificates
  # with openssl, and the latency tests build a network namespace with iproute2
  openssh-server microsocks vsftpd opentracker xvfb trayer xdotool x11-utils
  # the benchmarks' heartbeat pings the program's window over an X connection of its own
  libxcb1-dev
  # a private session bus for the desktop's notification service stand-in, and a private
  # system bus with a stand-in session manager that announces waking from sleep
  dbus-daemon
  python3 curl openssl passwd
  # the built-in client's tests: a reference seeder and client, and the leak oracle's
  # network namespaces with packet counters
  python3-libtorrent iproute2 nftables
  # the external clients of this platform, run for real by their tests
  qbittorrent-nox deluged deluge-console
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
