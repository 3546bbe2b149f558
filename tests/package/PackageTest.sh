#!/usr/bin/env bash
# The Debian package as a user gets it: made by CPack from this build into a
# scratch folder, looked at as dpkg sees it, unpacked, and its quillory-cli run
# from the unpacked tree with nothing of the build folder to lean on.
#   PackageTest.sh BUILD-FOLDER SCRATCH-FOLDER
set -euo pipefail
build=$1
scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch/home"
fail() {
  echo "package test: $*" >&2
  exit 1
}

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
debs=("$scratch"/out/quillory_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single quillory_*.deb"
deb=${debs[0]}

# Depends names Debian packages only: a file path there (what CPack writes
# when a library belongs to no package) cannot be installed by apt.
depends=$(dpkg-deb -f "$deb" Depends)
package='^[a-z0-9][a-z0-9+.-]+(:[a-z0-9-]+)?( \((<<|<=|=|>=|>>) [A-Za-z0-9.+~:-]+\))?$'
IFS=',|' read -r -a alternatives <<<"$depends"
for a in "${alternatives[@]}"; do
  a=$(echo "$a" | sed 's/^ *//; s/ *$//')
  [[ $a =~ $package ]] ||
    fail "Depends names \"$a\", not a package: $depends"
done
# The libraries' packages found by dpkg-shlibdeps, and what Qt loads unlinked.
for p in libqt6widgets6 libsqlite3-0 qt6-image-formats-plugins qt6-translations-l10n; do
  [[ ", $depends," == *", $p"[\ ,]* ]] || fail "Depends lacks $p: $depends"
done

# Nothing that dpkg -r would leave behind: no maintainer scripts that could
# make files of their own, no configuration files (kept after removal), and
# every file under /usr.
control=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed 's|^\./||' | grep -v '^$' | sort | tr '\n' ' ')
[ "$control" = "control md5sums " ] || fail "control files beyond control and md5sums: $control"
dpkg-deb -c "$deb" | awk '{print $6}' >"$scratch/contents"
outside=$(grep -v '^\./usr/' "$scratch/contents" | grep -vx '\./' || true)
[ -z "$outside" ] || fail "files outside /usr: $outside"
for f in bin/quillory bin/quillory-cli bin/quillory-mdb \
  share/applications/quillory.desktop share/mime/packages/quillory.xml \
  share/icons/hicolor/scalable/apps/quillory.svg \
  share/quillory/docs/manual/index.html share/quillory/quillory-cards.qyc share/quillory/quillory.labels.tsv \
  share/quillory/address.qyt share/doc/quillory/copyright share/doc/quillory/changelog.gz; do
  grep -qx "\./usr/$f" "$scratch/contents" || fail "the package lacks /usr/$f"
done

root=$scratch/root
dpkg-deb -x "$deb" "$root"

# The manual stands on its own: every page and picture it links to is in the
# package, and it loads nothing from elsewhere (no scripts, no outside
# addresses, no fonts).
manual=$root/usr/share/quillory/docs/manual
for page in "$manual"/*.html; do
  if grep -qiE '<script|https?://|@import|url\(' "$page"; then fail "$(basename "$page") loads something from outside"; fi
  for target in $(grep -oE '(href|src)="[^"#]+' "$page" | sed 's/^[a-z]*="//'); do
    [ -f "$manual/$target" ] || fail "$(basename "$page") links to $target, which is not in the package"
  done
done
[ "$(ls "$manual"/*.html | wc -l)" -gt 10 ] || fail "the manual has too few pages"
for program in "$root"/usr/bin/*; do
  name=$(basename "$program")
  # A page for every program (lintian asks for one): packaging/man/NAME.1.
  [ -f "$root/usr/share/man/man1/$name.1.gz" ] || fail "no manual page for $name (packaging/man/$name.1)"
  if readelf -S --wide "$program" | grep -q '\.symtab'; then fail "$name is not stripped"; fi
done

# The unpacked command-line tool: it starts on the system's libraries alone
# and finds its data files (templates, label sheets) beside itself in
# /usr/share/quillory.
cli=("$root/usr/bin/quillory-cli")
run() { env -u LD_LIBRARY_PATH HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/home" TMPDIR="$scratch" \
  QT_QPA_PLATFORM=offscreen "${cli[@]}" "$@"; }
[[ $(run help) == "Usage: quillory-cli "* ]] || fail "quillory-cli help printed no usage"
[[ $(run template list "$root/usr/share/quillory/address.qyt") == *住所録* ]] ||
  fail "quillory-cli lists no template in the packaged address.qyt"
printf '氏名,郵便番号,住所\r\n山田 太郎,100-0001,東京都千代田区千代田1-1\r\n' >"$scratch/names.csv"
run import "$scratch/names.csv" "$scratch/names.qyp" >/dev/null
label=$(grep -v '^#' "$root/usr/share/quillory/quillory.labels.tsv" | head -n 1 | cut -f 1)
run print "$scratch/names.qyp" --design "$root/usr/share/quillory/quillory-cards.qyc" --name 宛名ラベル \
  --label-sheet "$label" -o "$scratch/labels.pdf"
[ "$(head -c 4 "$scratch/labels.pdf")" = "%PDF" ] || fail "quillory-cli printed no PDF on the label sheet \"$label\""

# lintian, where it is installed (scripts/install-deps installs it): errors
# fail the test, warnings are shown.
if command -v lintian >/dev/null; then
  lintian --fail-on error "$deb" || fail "lintian found errors"
fi
echo "package test: $(basename "$deb") checked"
