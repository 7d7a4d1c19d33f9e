#!/usr/bin/env bash
# The first start of an installed Quillet as a new user, on a virtual screen
# with a window manager, a screenshot at each step:
#
#   tools/screenshots-firststart.sh PREFIX OUT_DIR [WIDTHxHEIGHT] [DISPLAY_NUMBER]
#
# PREFIX is an installation (`DESTDIR=/tmp/stage cmake --install build
# --prefix /usr` gives /tmp/stage/usr; a package installs into /usr). The
# user has an empty home and a folder of DXL files of their own (the sample's
# demo database, named as Domino names its exports): the folder dialog of the
# first start chooses it, 连接服务器 signs in without a password (the folder
# has no names database), a view is opened and exported. Needs Xvfb,
# openbox, xdotool, xwininfo (x11-utils) and import (imagemagick).
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 PREFIX OUT_DIR [WIDTHxHEIGHT] [DISPLAY_NUMBER]" >&2; exit 2; }
prefix=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
size=${3:-1600x1000}
display=:${4:-78}
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/tools/xscreen.sh"
require_screen_tools
[ -x "$prefix/bin/quillet" ] || { echo "$prefix holds no installed quillet" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A new user: nothing in the home folder, no session bus, no keyring.
export HOME=$work/home XDG_RUNTIME_DIR=$work/run
unset XDG_CONFIG_HOME XDG_STATE_HOME XDG_DATA_HOME DBUS_SESSION_BUS_ADDRESS QUILLET_DATA_DIR
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# Typed into the folder dialog: xdotool drops CJK characters, so the folder's
# name is ASCII (the database's is Chinese, and copied, not typed).
data=$HOME/my-dxl
mkdir -p "$data"
cp "$top/sample/data/demo.dxl" "$data/客户档案.xml"

start_screen

click() { xdotool mousemove --window "$main" "$1" "$2" click 1; sleep "${3:-1}"; }
button() { click $((40 + 67 * $1)) 48 "${2:-1}"; }
tree_top=${QUILLET_SHOT_TREE_TOP:-83}
row=${QUILLET_SHOT_ROW:-18}
node() { click 100 $((tree_top + row * $1)) "${2:-1.5}"; }

(cd "$HOME" && exec "$prefix/bin/quillet") >"$work/quillet.log" 2>&1 &
pids+=($!)
caption='选择Domino数据目录\(存放DXL、NSF数据库的文件夹\)'  # a pattern: its brackets escaped
dialog=$(window "$caption")
xdotool windowactivate --sync "$dialog"
sleep 1
shot 01-first-start-folder-dialog
xdotool key ctrl+a; xdotool type --delay 20 "$data"
sleep 0.5
shot 02-folder-typed
xdotool key Return
gone "$caption"
main=$(window QuilletV3.5)
sleep 1.5
shot 03-main-window

button 0 0.8
dialog=$(window 连接服务器)
xdotool windowactivate --sync "$dialog"
xdotool key Tab ctrl+a; xdotool type --delay 20 me
sleep 0.3
shot 04-connect-no-password
xdotool key Tab Tab Return
gone 连接服务器
sleep 1.5
xdotool mousemove --window "$main" 11 "$tree_top" click 1
sleep 0.5
shot 05-own-data-directory
node 1
shot 06-views
node 2 2
shot 07-documents

button 2 1
dialog=$(window 另存为)
xdotool windowactivate --sync "$dialog"
# xdotool types CJK text unreliably: the workbook's folder is named in ASCII.
mkdir -p "$HOME/export"
xdotool type --delay 10 "$HOME/export/customers.xls"
xdotool key Return
window '请输入从第几个文档开始导出!' >/dev/null
xdotool key Return
for _ in $(seq 600); do xdotool search --onlyvisible --name '^QuilletV3.4$' >/dev/null 2>&1 && break; sleep 0.1; done
sleep 0.5
shot 08-export-done
xdotool key Return
sleep 0.5
ls "$HOME/export"
ls -la "$HOME/.config/quillet" "$HOME/.local/state/quillet"
