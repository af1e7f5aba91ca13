#!/usr/bin/env bash
# Installs every Debian package that building, running and testing zex needs.
# Idempotent: packages already installed are skipped; apt-get update runs at most once.
set -euo pipefail

PACKAGES=(
  # build (clang: the fuzz build, and the suite's check that every source compiles with it)
  cmake ninja-build g++ clang ccache pkg-config git
  # libraries
  libgtest-dev libgmock-dev zlib1g-dev libjpeg62-turbo-dev libicu-dev
  libcairo2-dev libfreetype-dev libfontconfig-dev libharfbuzz-dev librsvg2-dev
  libcurl4-openssl-dev libhunspell-dev libsdl2-dev libgtk-3-dev libcups2-dev
  libxkbcommon-dev libxtst-dev libxfixes-dev libsodium-dev nettle-dev
  # fonts with fixed metrics for layout tests
  fonts-liberation2 fonts-crosextra-carlito fonts-crosextra-caladea fonts-dejavu-core
  # the standard PostScript faces (URW), which fontconfig gives for the classic font names
  fonts-urw-base35
  # the faces that show the characters of symbol fonts that are not installed (Symbol, Wingdings)
  fonts-opensymbol
  # test tools
  xvfb python3 python3-pil imagemagick librsvg2-bin libharfbuzz-bin zip unzip sox openssl
  # the desktop clipboard read and written from outside the program
  xclip
  # the window manager, window queries and the fake desktop portal of the main-window tests
  openbox x11-utils python3-dbus python3-gi
  # the keyboard layouts of the typing tests (dead keys)
  x11-xkb-utils
  # the desktop entry's checker and the desktop's own lookups of types, handlers and launches
  desktop-file-utils shared-mime-info xdg-utils libglib2.0-bin
  # the icon theme that draws the file-type icons on the display
  adwaita-icon-theme hicolor-icon-theme
  python3-num2words python3-fonttools poppler-utils libxml2-utils
  # printer emulator, PDF checker, converter of markup documents
  cups-ipp-utils dbus-daemon qpdf pandoc
  # the EPUB checker (it brings a Java runtime)
  epubcheck
  # LibreOffice Writer and Draw share the core with a display; Draw reads and writes metafiles
  libreoffice-writer-nogui libreoffice-draw
  # readers of Word binary files that judge ours: the summary streams and the text
  python3-olefile antiword
  # the system's spell-check dictionaries and word lists that the language tools read and are judged by
  hunspell hunspell-en-us hunspell-en-gb hunspell-fr hunspell-de-de wamerican wbritish wfrench
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
