#!/usr/bin/env bash
# Third-party sources that are compiled into the Windows binaries come from Debian source packages, at
# the version of the installed binary package where there is one (so soapcpp2 and stdsoap2.cpp match).
# Only the main archive: the security archive's source pool is not reachable from every machine.
# A private sources list keeps the machine's own apt configuration untouched. Nothing lands in git.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dest="$root/third_party/src"
cache="$root/third_party/cache"

# package -> directory that proves it is unpacked
declare -A wanted=(
  [gsoap]="gsoap/gsoap/stdsoap2.cpp"
  [pugixml]="pugixml/src/pugixml.cpp"
  [zlib]="zlib/contrib/minizip/unzip.c"
)

need=()
for p in "${!wanted[@]}"; do [ -e "$dest/${wanted[$p]}" ] || need+=("$p"); done
[ ${#need[@]} -eq 0 ] && exit 0

mkdir -p "$cache/lists/partial" "$cache/archives/partial" "$dest"
cat > "$cache/sources.list" <<LIST
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main
LIST
apt_opts=(-o Dir::Etc::SourceList="$cache/sources.list" -o Dir::Etc::SourceParts=/dev/null
          -o Dir::State::Lists="$cache/lists" -o Dir::Cache="$cache" -o APT::Sandbox::User=root)
apt-get "${apt_opts[@]}" update -qq

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for p in "${need[@]}"; do
  spec=$p
  # Match the installed tool where one exists (gsoap's soapcpp2 must agree with stdsoap2.cpp).
  v=$(dpkg-query -W -f='${Version}' "$p" 2>/dev/null || true)
  [ -n "$v" ] && spec="$p=$v"
  echo "fetch-sources: $spec"
  (cd "$work" && apt-get "${apt_opts[@]}" source -qq "$spec" >/dev/null 2>&1 || apt-get "${apt_opts[@]}" source -qq "$p" >/dev/null)
  dir=$(find "$work" -maxdepth 1 -mindepth 1 -type d -name "$p-*" | head -n1)
  rm -rf "${dest:?}/$p"
  mv "$dir" "$dest/$p"
  rm -rf "${work:?}"/*
done
