#!/usr/bin/env bash
# The package as a site installs it: made by CPack from this build, installed with apt (which
# resolves what dpkg-shlibdeps computed), then the installed site tool makes a demo site and checks
# it, the installed program starts under Xvfb as far as its login window, and --version and --help
# answer without a display; finally the package is removed. Skipped (77) without root, dpkg or apt.
# No "| grep -q" here: grep leaving early kills the writer and pipefail counts that as a failure.
set -uo pipefail
BUILD=$1
if [ "$(id -u)" -ne 0 ] || ! command -v dpkg >/dev/null || ! command -v apt-get >/dev/null; then
  echo "skipped: needs root, dpkg and apt-get"
  exit 77
fi
if [[ "$(dpkg-query -W -f='${Status}' quiln 2>/dev/null)" == *"ok installed"* ]]; then
  echo "skipped: a quiln package is installed already; not touching it"
  exit 77
fi
fail() { echo "FAILED: $*"; exit 1; }
work=$(mktemp -d)
xvfb=""
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  dpkg -P quiln >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

(cd "$BUILD" && cpack -G DEB -B "$work/pkg" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/pkg/quiln_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || fail "no package written"
depends=$(dpkg-deb -f "$deb" Depends)
case "$depends" in
  *libqt6widgets*) ;;
  *) fail "dependencies not computed: $depends" ;;
esac
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$deb" >"$work/apt.log" 2>&1 ||
  { tail -20 "$work/apt.log"; fail "install"; }

for f in /usr/bin/quiln /usr/bin/quiln-admin /usr/share/applications/quiln.desktop \
         /usr/share/icons/hicolor/scalable/apps/quiln.svg /usr/share/doc/quiln/README.md \
         /lib/systemd/system/quiln-backup.timer /usr/share/man/man1/quiln-admin.1.gz; do
  [ -e "$f" ] || fail "$f not installed"
done
# Every document and picture the installed guide links to is installed beside it.
while read -r link; do
  [ -e "/usr/share/doc/quiln/$link" ] || fail "the guide links to $link, which is not installed"
done < <(grep -oE '\]\([^)#:]+' /usr/share/doc/quiln/README.md | cut -c3-)
version=$(dpkg-deb -f "$deb" Version)
[ "$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM /usr/bin/quiln --version)" = "quiln $version" ] ||
  fail "quiln --version: $(/usr/bin/quiln --version)"
[ "$(/usr/bin/quiln-admin --version)" = "quiln-admin $version" ] || fail "quiln-admin --version"
[[ "$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM /usr/bin/quiln --help)" == "Usage: quiln"* ]] || fail "quiln --help"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM /usr/bin/quiln 2>&1); status=$?
[ $status -eq 1 ] && [ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] || fail "without a display: status $status, '$out'"
/usr/bin/quiln-admin >/dev/null 2>&1; [ $? -eq 2 ] || fail "quiln-admin without a command must exit 2"

echo demo12 >"$work/pw"
/usr/bin/quiln-admin create-site --demo "$work/site" --password-file "$work/pw" >"$work/create.log" 2>&1 ||
  { cat "$work/create.log"; fail "create-site"; }
/usr/bin/quiln-admin check "$work/site" >"$work/check.log" 2>&1 || { cat "$work/check.log"; fail "check"; }

# The installed program on a private X server, as far as the login window.
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
  exec 3< <(Xvfb -displayfd 1 -noreset -nolisten tcp -screen 0 1024x768x24 2>/dev/null)
  xvfb=$!
  read -r -t 30 display <&3 || fail "Xvfb did not start"
  (cd "$work/site" && DISPLAY=":$display" QT_QPA_PLATFORM=xcb /usr/bin/quiln QUILN.INI >"$work/quiln.log" 2>&1) &
  program=$!
  found=""
  for _ in $(seq 120); do
    found=$(DISPLAY=":$display" xdotool search --onlyvisible --name "ส่วนการระบุชื่อผู้ใช้โปรแกรม" 2>/dev/null | head -1)
    [ -n "$found" ] && break
    sleep 0.5
  done
  kill "$program" 2>/dev/null
  wait "$program" 2>/dev/null
  [ -n "$found" ] || { cat "$work/quiln.log"; fail "the installed program showed no login window"; }
fi

dpkg -P quiln >/dev/null 2>&1 || fail "remove"
[ ! -e /usr/bin/quiln ] || fail "/usr/bin/quiln left after removal"
echo "package $(basename "$deb") installed, tried and removed"
