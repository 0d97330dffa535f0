#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing Veltro Studio need.
# Runs as root or through sudo; packages already present are left alone.
set -euo pipefail

packages=(
  build-essential g++ cmake ninja-build pkg-config git
  libexpected-dev nlohmann-json3-dev libicu-dev libspdlog-dev libfmt-dev
  libssl-dev libsodium-dev librnp-dev
  libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev
  libpng-dev libjpeg62-turbo-dev libtiff-dev libwebp-dev liblcms2-dev
  netpbm libjpeg-turbo-progs libtiff-tools webp libpython3.11-testsuite
  libvips-tools liblcms2-utils imagemagick
  libcurl4-openssl-dev libcpp-httplib-dev libplist-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev
  libx11-dev webkit2gtk-driver xvfb xauth fonts-dejavu-core
  g++-mingw-w64-x86-64-posix
  libarchive-dev liblzma-dev libzip-dev 7zip libarchive-tools python3 xz-utils zip unzip
  librsvg2-dev libfontconfig-dev libcairo2-dev
  clang-16 libclang-rt-16-dev
)

# The front end builds with node and npm; a machine that already has them (from
# any source) keeps its own, since Debian's npm conflicts with other node builds.
if ! command -v npm >/dev/null 2>&1; then
  packages+=(nodejs npm)
fi

# Vite 7 needs node 20.19 or newer; say so plainly instead of failing later
# inside the front-end build.
check_node() {
  local version
  version="$(node -p 'process.versions.node' 2>/dev/null || echo 0.0.0)"
  if ! node -e 'const [a,b]=process.versions.node.split(".").map(Number);process.exit(a>20||(a===20&&b>=19)?0:1)' 2>/dev/null; then
    echo "setup: node $version is too old for the front-end build (20.19 or newer needed)" >&2
    exit 1
  fi
}

# The front end's node modules, exactly as the lockfile pins them; refreshed
# when the lockfile is newer than the last install. Runs as the calling user.
frontend_modules() {
  local frontend
  frontend="$(cd "$(dirname "$0")/.." && pwd)/frontend"
  [ -f "$frontend/package-lock.json" ] || return 0
  local stamp="$frontend/node_modules/.package-lock.json"
  if [ ! -d "$frontend/node_modules" ] || [ ! -f "$stamp" ] || [ "$frontend/package-lock.json" -nt "$stamp" ]; then
    echo "setup: npm ci in frontend/"
    (cd "$frontend" && npm ci)
  fi
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  check_node
  frontend_modules
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

echo "setup: installing ${missing[*]}"
"${sudo_cmd[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
check_node
frontend_modules
