#!/usr/bin/env bash
# The team install: builds the Debian package of a build folder, unpacks it into a temporary root,
# checks what it holds and what it depends on, and starts the unpacked qvhost --screenshot and
# qvserver with a home of their own and no library path (nothing of the user's is touched). Also
# installs into a prefix with cmake --install and starts qvhost from there.
#   scripts/package-test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d /tmp/qvpkg.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "package-test: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$work"/out/*.deb)
dpkg-deb -x "$deb" "$work/root"
# Our libraries' folder: under the architecture's folder, out of ldconfig's way.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
lib=usr/lib/$multiarch/qvZTFZRWH
for f in usr/bin/qvhost usr/bin/qvserver $lib/libqvZTFZRWH.so $lib/libqvCommon.so \
         $lib/libqvSkin.so usr/share/applications/qvztfzrwh.desktop \
         usr/share/icons/hicolor/scalable/apps/qvztfzrwh.svg usr/share/doc/qvztfzrwh/copyright \
         usr/share/doc/qvztfzrwh/changelog.gz usr/share/man/man1/qvhost.1.gz usr/share/man/man1/qvserver.1.gz; do
  [ -e "$work/root/$f" ] || fail "the package lacks /$f"
done
depends=$(dpkg-deb -f "$deb" Depends)
for p in libqt6widgets6 libpq5 libsqlite3-0 qt6-qpa-plugins qt6-translations-l10n fonts-arphic-uming; do
  [[ ", $depends," == *", $p"[\ ,]* ]] || fail "the package does not depend on $p: $depends"
done
# No maintainer script: nothing of ours needs ldconfig.
dpkg-deb -e "$deb" "$work/control"
# The team's settings: a conffile, which an upgrade never overwrites, all of it comments until IT
# sets a key, and each key under a comment that says what it means.
conf=etc/qvZTFZRWH/qvhost.ini
[ "$(cat "$work/control/conffiles" 2>/dev/null)" = "/$conf" ] ||
  fail "the package's conffiles are '$(cat "$work/control/conffiles" 2>/dev/null)', not /$conf"
[ -f "$work/root/$conf" ] || fail "the package lacks /$conf"
[ "$(stat -c %a "$work/root/$conf")" = 644 ] || fail "/$conf is $(stat -c %a "$work/root/$conf"), not 644"
if grep -vnE '^(;|\[[A-Za-z]+\]$|$)' "$work/root/$conf"; then fail "/$conf sets a key instead of showing it"; fi
keys=$(grep -cE '^;[A-Za-z]+=' "$work/root/$conf")
[ "$keys" -ge 10 ] || fail "/$conf shows only $keys keys"
awk '/^;[A-Za-z]+=/ { if (prev !~ /^; ./ && prev !~ /^;[A-Za-z]+=/) { print FILENAME ":" NR ": " $0; bad = 1 } }
     { prev = $0 } END { exit bad }' "$work/root/$conf" || fail "a key of /$conf has no comment saying what it means"
for k in Store Schema User Language LockTimeout StatementTimeout GridRowColor AccountDateStep; do
  grep -q "^;$k=" "$work/root/$conf" || fail "/$conf does not show $k"
done
for f in postinst postrm preinst prerm triggers; do
  [ ! -e "$work/control/$f" ] || fail "the package has a $f: $(cat "$work/control/$f")"
done
maintainer=$(dpkg-deb -f "$deb" Maintainer)
[[ "$maintainer" =~ ^[^\<\>]+\ \<[^@]+@[^@\>]+\.[^@\>]+\>$ && "$maintainer" != *localhost* ]] ||
  fail "the package's maintainer is '$maintainer'"
# The manual pages read as pages: each has its NAME section and groff has nothing to say.
for m in qvhost qvserver; do
  page=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$work/root/usr/share/man/man1/$m.1.gz" 2>"$work/man.err") ||
    fail "man $m failed: $(cat "$work/man.err")"
  [[ "$page" =~ NAME[[:space:]]+$m[[:space:]]+-[[:space:]] ]] || fail "the manual page of $m has no NAME line"
  [ ! -s "$work/man.err" ] || fail "man $m: $(cat "$work/man.err")"
done
grep -q '^Keywords=' "$work/root/usr/share/applications/qvztfzrwh.desktop" || fail "the desktop entry has no Keywords"
# Stripped, with the debug symbols in the -dbgsym package beside it.
for f in usr/bin/qvhost $lib/libqvZTFZRWH.so; do
  ! readelf -S "$work/root/$f" | grep -q '\.debug_info' || fail "/$f is not stripped"
done
ls "$work"/out/*-dbgsym*.ddeb >/dev/null 2>&1 || fail "no -dbgsym package beside $(basename "$deb")"
# Our libraries are found through the programs' own run path, never the build tree's.
for f in usr/bin/qvhost usr/bin/qvserver $lib/libqvZTFZRWH.so; do
  runpath=$(readelf -d "$work/root/$f" | sed -n 's/.*R\(UN\)\?PATH.*\[\(.*\)\]/\2/p')
  [[ "$runpath" == *'$ORIGIN'* && "$runpath" != *"$build"* ]] || fail "/$f has the run path '$runpath'"
done
"$(dirname "$0")/check-runpath.sh" "$work/root" >/dev/null || fail "an unpacked file's run path searches the working folder"

run() {  # PROGRAM ARGS...: with nothing of the caller's environment
  mkdir -p "$work/home" "$work/runtime"; chmod 700 "$work/runtime"
  env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data" \
    XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=offscreen "$@"
}
check_png() {
  [ "$(head -c 8 "$1" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$1 is no PNG"
  [ "$(stat -c %s "$1")" -gt 10000 ] || fail "$1 is too small to show the window"
}

# With no store configured the installed program asks; a screenshot has nobody to ask.
if run "$work/root/usr/bin/qvhost" --screenshot "$work/none.png" 2>"$work/none.err"; then fail "the unpacked qvhost started with no store"; fi
grep -q "^qvhost: no store is configured: give --store CONN or --demo" "$work/none.err" ||
  { cat "$work/none.err" >&2; fail "the unpacked qvhost did not say that no store is configured"; }
[ ! -e "$work/home/data/qvZTFZRWH" ] || fail "the unpacked qvhost made a store nobody chose"
run "$work/root/usr/bin/qvhost" --demo --screenshot "$work/shot.png" 2>"$work/qvhost.err" || { cat "$work/qvhost.err" >&2; fail "the unpacked qvhost failed"; }
check_png "$work/shot.png"
[ -f "$work/home/data/qvZTFZRWH/demo.db" ] || fail "the unpacked qvhost made no demo store in its home"
run "$work/root/usr/bin/qvserver" init --demo --store "sqlite:$work/team.db" >/dev/null || fail "the unpacked qvserver failed"
# The PostgreSQL store loads from the package's own folder: an unreachable server is the answer.
[ -f "$work/root/$lib/libqvpgstore.so" ] || fail "the package lacks /$lib/libqvpgstore.so"
if run "$work/root/usr/bin/qvserver" call Get_fundinfo_ztfzr "" --store "host=127.0.0.1 port=1 user=x connect_timeout=2" \
    >/dev/null 2>"$work/pg.err"; then fail "the unpacked qvserver reached a server on port 1"; fi
grep -q "无法连接数据库服务器" "$work/pg.err" || { cat "$work/pg.err" >&2; fail "the unpacked qvserver did not load its PostgreSQL store"; }

cmake --install "$build" --prefix "$work/prefix" >/dev/null
[ -f "$work/prefix/etc/qvZTFZRWH/qvhost.ini" ] || fail "the prefix install put the settings file elsewhere"
"$(dirname "$0")/check-runpath.sh" "$work/prefix" >/dev/null || fail "an installed file's run path searches the working folder"
run "$work/prefix/bin/qvhost" --store "sqlite:$work/team.db" --screenshot "$work/prefix.png" 2>"$work/prefix.err" ||
  { cat "$work/prefix.err" >&2; fail "qvhost installed into a prefix failed"; }
check_png "$work/prefix.png"
echo "package-test: $(basename "$deb") ($(stat -c %s "$deb") bytes) unpacked and started"
# Lintian's verdict, where it is installed: no error and no warning; its notes are shown.
if command -v lintian >/dev/null; then
  lintian --display-info "$deb" >"$work/lintian.out" 2>&1 || true
  sed 's/^/lintian: /' "$work/lintian.out"
  if grep -qE '^[EW]: ' "$work/lintian.out"; then fail "lintian reports errors or warnings"; fi
  echo "package-test: lintian has no error and no warning"
else
  echo "package-test: lintian not tried (not installed)"
fi
