# Sourced by the screenshot scripts: a virtual screen with a window manager,
# and the steps they take on it. The caller sets display, size, work (a
# temporary folder), out (where the PNGs go) and the array pids (processes
# to end afterwards).

# Fails with the name of the first program the screenshots need that is missing.
require_screen_tools() {
  local tool
  for tool in Xvfb openbox xdotool xwininfo import; do
    command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 1; }
  done
}

# Starts Xvfb at $display ($size) and openbox; XDG_* are the caller's to set first.
start_screen() {
  export DISPLAY=$display
  Xvfb "$display" -screen 0 "${size}x24" -nolisten tcp >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.1; done
  openbox >"$work/openbox.log" 2>&1 &
  pids+=($!)
  sleep 1
}

shot() { import -window root "$out/$1.png"; echo "$out/$1.png"; }
# The id of the first window whose title matches the pattern ^$1$, waiting for it.
window() {
  local id
  for _ in $(seq 150); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1) && [ -n "$id" ] && {
      echo "$id"; return; }
    sleep 0.1
  done
  echo "no window \"$1\"; the screen as it was: $out/failed.png" >&2
  import -window root "$out/failed.png"
  exit 1
}
gone() {
  for _ in $(seq 100); do xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0; sleep 0.1; done
  echo "the window \"$1\" stays; the screen as it was: $out/failed.png" >&2
  import -window root "$out/failed.png"
  exit 1
}
