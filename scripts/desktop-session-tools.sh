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
