# Shared by tools/run and tools/test: installs missing Debian packages, configures and builds.
# Sourced, not run.

VELOTRIX_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
VELOTRIX_BUILD="${VELOTRIX_BUILD:-$VELOTRIX_ROOT/build}"

# Everything the project needs to build, test and run.
VELOTRIX_PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev libgl-dev libsqlite3-dev libxlsxwriter-dev mdbtools-dev
  python3-openpyxl python3-pyftpdlib python3-openssl openssl tinyproxy vsftpd
  fonts-dejavu-core
  libqt6svg6 desktop-file-utils
  qt6-translations-l10n lintian appstream
)

velotrix_ensure_packages() {
  local missing=()
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Устанавливаю пакеты: ${missing[*]}"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then sudo="sudo"; else
      echo "Нужны права root для установки пакетов: ${missing[*]}" >&2
      return 1
    fi
  fi
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
}

# velotrix_build [CMAKE_OPTION...]: configures (the options apply to an existing build folder too) and builds.
velotrix_build() {
  export CCACHE_BASEDIR="$VELOTRIX_ROOT"
  export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
  # Debug info carries the build folder; without this every clone would miss the cache.
  export CCACHE_NOHASHDIR=1
  local generator=()
  command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
  if [ ! -f "$VELOTRIX_BUILD/CMakeCache.txt" ]; then
    cmake -S "$VELOTRIX_ROOT" -B "$VELOTRIX_BUILD" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
  elif [ $# -gt 0 ]; then
    cmake "$VELOTRIX_BUILD" "$@" >/dev/null
  fi
  cmake --build "$VELOTRIX_BUILD" --parallel "$(nproc)"
}
