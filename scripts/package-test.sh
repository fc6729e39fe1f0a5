#!/usr/bin/env bash
# Builds the Debian package, checks its control fields and contents, has
# lintian check it (no error and no warning allowed), installs it on this
# machine, runs the headless station exactly as its systemd unit does, reads
# a value over the remote protocol and removes the package again (purge),
# also when a step fails.
#
# Needs root and a machine where the package is not installed yet: CI runs
# it (scripts/test.sh with CI=true); elsewhere run it by hand.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" -ne 0 ]; then
  echo "package-test: needs root (it installs and removes the package)" >&2
  exit 1
fi
if dpkg-query -W -f='${Status}' rigvane 2>/dev/null | grep -q 'installed'; then
  echo "package-test: a rigvane package is installed already; not touching it" >&2
  exit 1
fi

scripts/setup
# The Windows forwarder the package carries for the game PC.
cmake --preset windows >/dev/null
cmake --build --preset windows
# Release binaries without the tests and benchmarks the package does not hold.
cmake --preset package >/dev/null
cmake --build --preset package
rm -f build/package/rigvane_*.deb
(cd build/package && cpack -G DEB >/dev/null)
debs=(build/package/rigvane_*_amd64.deb)
deb=${debs[0]}
[ -f "$deb" ] || { echo "package-test: no package built" >&2; exit 1; }

fail() {
  echo "package-test: $*" >&2
  exit 1
}

# --- control fields and contents -------------------------------------------
version=$(sed -n 's/^project(rigvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ "$(basename "$deb")" = "rigvane_${version}_amd64.deb" ] || fail "unexpected file name $deb"
info=$(dpkg-deb -I "$deb")
for want in "Package: rigvane" "Version: $version" "Architecture: amd64"; do
  grep -qx " $want" <<<"$info" || fail "control lacks '$want'"
done
depends=$(dpkg-deb -f "$deb" Depends)
for want in adduser fonts-bebas-neue qt6-qpa-plugins libqt6widgets6 libc6 libsodium23; do
  grep -q "$want" <<<"$depends" || fail "Depends lacks $want: $depends"
done
for script in postinst prerm postrm; do
  grep -q "$script" <<<"$info" || fail "control archive lacks $script"
done
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for want in ./usr/bin/rigvane ./usr/bin/rigvane-sim ./usr/bin/rigvane-game \
  ./usr/bin/rigvane-remote ./usr/bin/rigvane-bridge ./usr/bin/rigvane-log ./usr/bin/rigvane-tune \
  ./usr/lib/systemd/system/rigvane-station.service \
  ./usr/share/applications/rigvane.desktop \
  ./usr/share/icons/hicolor/scalable/apps/rigvane.svg \
  ./usr/libexec/rigvane/rigvane-console ./usr/share/rigvane/ZK2Control.ini \
  ./usr/share/rigvane/windows/rigvane-forward.exe ./usr/share/rigvane/windows/README.txt; do
  grep -qx -- "$want" <<<"$contents" || fail "package lacks $want"
done

# --- lintian: no error and no warning ---------------------------------------
# Informational tags are shown but pass; an override belongs in the package
# with its reason, not here. A lintian that cannot run fails too.
lintian --fail-on error,warning --tag-display-limit 0 "$deb" ||
  fail "lintian reports errors or warnings (or could not check the package)"
echo "package-test: lintian reports no error and no warning"

# --- install, run as the service would, remove -----------------------------
remote_port=$(sed -n 's/^CONPort=//p' packaging/ZK2Control.ini)
if ss -Hlun "sport = :$remote_port" | grep -q .; then
  fail "UDP port $remote_port is in use here; the installed station needs it"
fi

station_pid=""
systemd=0
[ -d /run/systemd/system ] && systemd=1
cleanup() {
  local rc=$?
  if [ -n "$station_pid" ] && kill -0 "$station_pid" 2>/dev/null; then
    kill -TERM "$station_pid" 2>/dev/null || true
    for _ in $(seq 1 100); do kill -0 "$station_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$station_pid" 2>/dev/null || true
  fi
  if [ "$systemd" = 1 ]; then systemctl stop rigvane-station.service 2>/dev/null || true; fi
  if dpkg-query -W -f='${Status}' rigvane 2>/dev/null | grep -q 'installed'; then
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq rigvane >/dev/null 2>&1 ||
      dpkg --purge rigvane >/dev/null 2>&1 || true
  fi
  exit $rc
}
trap cleanup EXIT INT TERM

DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "./$deb" >/dev/null
getent passwd rigvane >/dev/null || fail "no rigvane user after the install"
[ "$(stat -c %U /var/lib/rigvane)" = rigvane ] || fail "/var/lib/rigvane is not the service user's"
[ -f /var/lib/rigvane/ZK2Control.ini ] || fail "no first configuration in /var/lib/rigvane"
[ -L /etc/systemd/system/multi-user.target.wants/rigvane-station.service ] ||
  fail "the first install did not enable the service"
for p in rigvane rigvane-sim rigvane-game rigvane-remote rigvane-bridge rigvane-log rigvane-tune; do
  [ "$("/usr/bin/$p" --version)" = "$p $version" ] || fail "$p --version"
done

unit=/usr/lib/systemd/system/rigvane-station.service
exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
user=$(sed -n 's/^User=//p' "$unit")
log=$(mktemp)
if [ "$systemd" = 1 ]; then
  systemctl start rigvane-station.service
else
  # No systemd here: the unit's command line as its user, exec'd straight
  # into the station as systemd does, so the signals below reach it.
  # shellcheck disable=SC2086
  (cd /var/lib/rigvane && exec setpriv --reuid="$user" --regid="$user" --init-groups -- \
    $exec_start) >"$log" 2>&1 &
  station_pid=$!
fi

state=""
for _ in $(seq 1 100); do
  state=$(/usr/bin/rigvane-remote --timeout 300 "127.0.0.1:$remote_port" 'lblState;' 2>/dev/null || true)
  [ -n "$state" ] && break
  sleep 0.2
done
[[ "$state" == lblState=MS_* ]] || { cat "$log" >&2; fail "no answer over the remote protocol"; }
echo "package-test: the installed station answers: $state"

# SIGTERM: the station's own shutdown, which writes its settings and exits 0.
if [ "$systemd" = 1 ]; then
  systemctl stop rigvane-station.service
else
  kill -TERM "$station_pid"
  rc=0
  wait "$station_pid" || rc=$?
  station_pid=""
  [ "$rc" -eq 0 ] || { cat "$log" >&2; fail "the station exited with $rc on SIGTERM"; }
  grep -q "Wrote preset / config file." "$log" || fail "no clean shutdown in the log"
fi
[ "$(stat -c %U /var/lib/rigvane/ZK2Control.ini)" = rigvane ] || fail "settings not the user's"
rm -f "$log"

DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq rigvane >/dev/null
[ ! -e /usr/bin/rigvane ] || fail "/usr/bin/rigvane left behind"
[ ! -e /var/lib/rigvane ] || fail "/var/lib/rigvane left behind by purge"
! getent passwd rigvane >/dev/null || fail "rigvane user left behind by purge"
[ ! -e /etc/systemd/system/multi-user.target.wants/rigvane-station.service ] ||
  fail "the service is still enabled after purge"
echo "package-test: installed, ran, answered and removed cleanly"
