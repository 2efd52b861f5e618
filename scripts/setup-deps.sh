#!/usr/bin/env bash
# Installs every build and test dependency from Debian's packages.
# Idempotent: when everything is present it does nothing.
set -euo pipefail

PACKAGES=(
  # build
  cmake ninja-build ccache g++ clang libclang-rt-14-dev pkg-config make
  # test and benchmark frameworks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # libraries
  qtbase5-dev qttools5-dev-tools libtinyxml-dev zlib1g-dev libssl-dev
  gsoap libgsoap-dev libsecret-1-dev libspdlog-dev
  protobuf-compiler libprotobuf-dev
  libisal-dev
  libx11-dev
  # test peers and tools
  python3 iproute2 socat ncat libc-bin xvfb libxml2-utils python3-spyne python3-zeep
  apache2-utils python3-impacket iputils-ping openssl tzdata python3-protobuf
  # writes the widget-kit test font (tests/fixtures/uikit/make_test_font.py)
  python3-fonttools
  python3-zfec
  # draws the reference pictures of the whiteboard rendering test and compares them
  imagemagick
  # the pixel arrays of the screenshot comparison (scripts/compare_screenshots.py)
  python3-numpy
  # finds the client's windows under Xvfb in the start-up test
  xdotool
  # reads the meeting window's texts from the end-to-end tests' screenshots (tests/e2e)
  tesseract-ocr tesseract-ocr-eng
  # finds Chinese text in the English run's screenshots (tests/e2e)
  tesseract-ocr-chi-sim
  # reads what the client copied to the clipboard (tests/e2e, test_e2e_contacts)
  xclip
  # the stacking order of the start-up box and the welcome window (tests/app, xwininfo)
  x11-utils
  # paints the shared Xvfb desktop in the floating share window's test (xsetroot)
  x11-xserver-utils
  # the Unihan readings of the widget kit's pinyin table, and the tests' reader of them
  unicode-data libbz2-dev
  libqt5sql5-sqlite
  # test peers and tools
  python3 iproute2 socat ncat libc-bin xvfb libxml2-utils python3-spyne python3-zeep
  apache2-utils python3-impacket iputils-ping openssl tzdata python3-protobuf
  sqlite3
  # audio codecs, resampling and voice detection; speech, conversion and a second AMR-WB decoder
  libvo-amrwbenc-dev libopencore-amrwb-dev libresample1-dev libwebrtc-audio-processing-dev
  ffmpeg sox espeak-ng
  # sound through PulseAudio; the audio tests start their own daemon with a null sink
  libpulse-dev pulseaudio
  # the output-queue and test-sound tests record the null sink's monitor (parec), keep the sink
  # running (pacat) and read its latency (pactl)
  pulseaudio-utils
  # the VNC Authentication and password-file checks of the screen-sharing tests
  libvncserver-dev
  # the package download's benchmark baseline
  curl
  # the contact store's benchmark baseline (the sqlite3 C API)
  libsqlite3-dev
  # a private session bus with a keyring for the credential-store test
  dbus gnome-keyring libsecret-tools libglib2.0-bin
  # the development probe measures the turns of the main loop on GLib's main context
  libglib2.0-dev
  # whiteboards saved as TIFF, and the tests' reader of those files
  libtiff-dev libtiff-tools
  # the toolkit's Chinese translation copied beside the client, and a Chinese font for the
  # message-box screenshots
  qttranslations5-l10n fonts-wqy-microhei
  # video conversion, the H.264 encoder and the decoders; the x264 program makes reference streams
  libyuv-dev libx264-dev libavcodec-dev libavutil-dev x264
  # JPEG in the Tight encoding of screen sharing; djpeg checks its payloads
  libjpeg62-turbo-dev zlib1g-dev libjpeg-turbo-progs
  # the sharer's desktop: shared-memory capture, Damage, XTEST and the screen saver; xwd reads
  # the root window in its tests
  libxext-dev libxdamage-dev libxtst-dev libxss-dev x11-apps
  # the login-item launcher's autostart entry: checked with desktop-file-validate, run with dex
  desktop-file-utils dex
  # the web view of the Google and Facebook sign-in and of the contact import
  qtwebengine5-dev
  # the main window's measured widths: Liberation Sans answers "Arial" through fontconfig, and
  # a CJK font for the meeting subjects
  fonts-liberation fonts-noto-cjk
  # Liberation Sans, the metric twin of the "Arial" the video tiles' name labels ask for
  fonts-liberation
  # the HTTP requests of the contact import (libcurl's easy interface)
  libcurl4-openssl-dev
  # the contact import's JSON reader (RapidJSON's event parser, headers only)
  rapidjson-dev
  # the file types and their icons of the documents page's rows, in its icon test and screenshot
  shared-mime-info adwaita-icon-theme
  # the Debian package (`make package`, tests/package): its dependencies from dpkg-shlibdeps,
  # checked with lintian
  dpkg-dev lintian
  # a loaded machine for the suite's runs under load (stress-ng --cpu N beside make test)
  stress-ng
)

# Proxies that the tests start themselves, with their own configuration, on loopback. Their
# system services are kept from starting while they install (a service that fails to start
# would fail the install) and from starting at boot.
DAEMONS=(dante-server tinyproxy squid)
DAEMON_SERVICES=(danted tinyproxy squid)

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

missing=()
for p in "${PACKAGES[@]}"; do
  installed "$p" || missing+=("$p")
done
missing_daemons=()
for p in "${DAEMONS[@]}"; do
  installed "$p" || missing_daemons+=("$p")
done

[ ${#missing[@]} -eq 0 ] && [ ${#missing_daemons[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup-deps: installing ${missing[*]}"
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
if [ ${#missing_daemons[@]} -gt 0 ]; then
  echo "setup-deps: installing ${missing_daemons[*]} without starting their services"
  policy=/usr/sbin/policy-rc.d
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | $SUDO tee "$policy" >/dev/null
    $SUDO chmod 755 "$policy"
    trap '$SUDO rm -f "$policy"' EXIT
  fi
  $SUDO apt-get install -y -qq --no-install-recommends "${missing_daemons[@]}"
  if [ -d /run/systemd/system ] && command -v systemctl >/dev/null 2>&1; then
    $SUDO systemctl disable --now "${DAEMON_SERVICES[@]}" >/dev/null 2>&1 || true
  fi
fi
