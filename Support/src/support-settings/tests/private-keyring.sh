#!/bin/sh
# Runs a test program against a keyring of its own, never the user's:
#   private-keyring.sh keyring PROGRAM [ARGS...]
#     a private session bus (dbus-run-session) with nothing activatable on it,
#     and gnome-keyring-daemon unlocked with an empty password, in a
#     temporary HOME; the daemon's process id is in ORLO_KEYRING_DAEMON_PID.
#   private-keyring.sh none PROGRAM [ARGS...]
#     no session bus at all.
# ORLO_TEST_KEYRING tells the program which ("private" or "none"). Without
# the tools the run fails.
set -u
mode=$1
shift

# Listing the tests needs no keyring.
for arg in "$@"; do
  [ "$arg" = --gtest_list_tests ] && exec "$@"
done

missing=""
for tool in dbus-run-session dbus-daemon dbus-send gnome-keyring-daemon; do
  command -v "$tool" >/dev/null 2>&1 || missing="$missing $tool"
done
if [ "$mode" = keyring ] && [ -n "$missing" ]; then
  echo "private-keyring: missing:$missing (scripts/install-deps installs them)" >&2
  exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/orlo-keyring-XXXXXX") || exit 1
daemon=""
cleanup() {
  if [ -n "$daemon" ]; then kill "$daemon" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -m 700 "$work/home" "$work/run"

# Nothing of the caller's desktop session reaches the program.
unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY GNOME_KEYRING_CONTROL SSH_AUTH_SOCK \
  XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run"

case "$mode" in
  none)
    ORLO_TEST_KEYRING=none "$@"
    exit $?
    ;;
  keyring) ;;
  *)
    echo "private-keyring: unknown mode $mode" >&2
    exit 2
    ;;
esac

# A session bus that starts nothing on demand: a killed or locked keyring
# stays so, and no prompt can be shown.
cat > "$work/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$work/run</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF

# Inside the session: start and unlock the daemon (a new login keyring with
# an empty password), wait until it owns its name, then run the program.
inner='
  printf "\n" | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 1
  tries=0
  while :; do
    pid=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets 2>/dev/null |
      sed -n "s/.*uint32 //p")
    [ -n "$pid" ] && break
    tries=$((tries + 1))
    if [ $tries -gt 100 ]; then echo "private-keyring: the keyring did not start" >&2; exit 1; fi
    sleep 0.1
  done
  echo "$pid" > "$ORLO_KEYRING_WORK/daemon"
  ORLO_KEYRING_DAEMON_PID=$pid ORLO_TEST_KEYRING=private "$@"
  rc=$?
  kill "$pid" 2>/dev/null
  exit $rc
'
ORLO_KEYRING_WORK="$work" dbus-run-session --config-file="$work/bus.conf" -- sh -c "$inner" sh "$@"
rc=$?
# The daemon normally ends with its bus; in case it does not.
[ -f "$work/daemon" ] && daemon=$(cat "$work/daemon")
exit $rc
