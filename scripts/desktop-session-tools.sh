# Sourced by the scripts that drive the built program on a virtual display: checks that the program
# is built and the desktop tools are installed. Usage: need_desktop_tools <script name> <program> <tools…>
need_desktop_tools() {
  local name=$1 program=$2
  shift 2
  if [ ! -x "$program" ]; then
    echo "$name: $program is not built yet: cmake --build $build --target zorvika-davurod" >&2
    exit 1
  fi
  local tool
  for tool in "$@" Xvfb openbox xdotool dbus-run-session /usr/libexec/at-spi-bus-launcher; do
    command -v "$tool" > /dev/null || { echo "$name: $tool is missing" >&2; exit 1; }
  done
  /usr/bin/python3 -c 'import pyatspi' 2> /dev/null || { echo "$name: python3-pyatspi is missing" >&2; exit 1; }
}

# Starts a virtual display with a window manager on it and says, on the session bus, that
# assistive technologies are on (Qt's bridge answers only then). Exports DISPLAY; adds the
# processes it started to desktop_pids, for the caller's trap. Usage: start_desktop_session <log folder>
start_desktop_session() {
  local out=$1 display=:$((90 + RANDOM % 400))
  Xvfb "$display" -screen 0 1920x1200x24 -nolisten tcp > "$out/xvfb.log" 2>&1 &
  desktop_pids="${desktop_pids:-} $!"
  export DISPLAY=$display
  for _ in $(seq 50); do xdotool getdisplaygeometry > /dev/null 2>&1 && break; sleep 0.1; done
  openbox > "$out/openbox.log" 2>&1 &
  desktop_pids="$desktop_pids $!"
  sleep 0.5
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
    string:org.a11y.Status string:IsEnabled variant:boolean:true > /dev/null
}
