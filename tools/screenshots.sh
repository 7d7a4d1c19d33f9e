#!/usr/bin/env bash
# Drives Quillet on the sample installation like a user, on a virtual screen
# with a window manager, and saves what the screen shows at each step as PNG.
#
#   tools/screenshots.sh [--das] [--delay-ms D] [--file PATH] BUILD_DIR OUT_DIR [WIDTHxHEIGHT] [DISPLAY_NUMBER]
#
# BUILD_DIR holds a built quillet and quillet-cli beside their hklm.reg (the
# sample installation); nothing is built here. Needs Xvfb, openbox, xdotool,
# xwininfo (x11-utils) and import (imagemagick). Size defaults to 1600x1000.
# The run signs in as admin/quillet, and writes its export, the export log and
# the connection settings (system.ini) into a temporary folder that is removed
# afterwards.
#
# --das serves the sample data directory with the build's quillet-das-server
# on a free port and connects to it by its URL (http://127.0.0.1:PORT)
# instead of the local server; --delay-ms D (implies --das) makes each of its
# answers D ms late and adds screens taken while requests are out.
#
# --file PATH opens that database file with 打开文件 at the end (instead of
# the sample's demo.dxl) and goes on in it: the progress window while it is
# read (twice, a moment apart), its first view, a click (and a second) on its
# second column's header (tests/data/browse/resort.dxl has columns the user
# may sort by), the next page, 跳到, the
# first document's detail and an export of the view from document
# QUILLET_SHOT_FILE_START (default 1; a large file wants one near its end).
#
# Positions in the window are those of the sample's layout with the default
# fonts (tree rows of 18 pixels below the server root, toolbar buttons of 67);
# another font may need QUILLET_SHOT_TREE_TOP and QUILLET_SHOT_ROW set.
set -euo pipefail

usage() {
  echo "usage: $0 [--das] [--delay-ms D] [--file PATH] BUILD_DIR OUT_DIR [WIDTHxHEIGHT] [DISPLAY_NUMBER]" >&2
  exit 2
}
das= delay= file=
while [ $# -gt 0 ]; do
  case $1 in
    --das) das=1; shift ;;
    --file) [ $# -ge 2 ] || usage; file=$(realpath "$2"); shift 2 ;;
    --delay-ms) [ $# -ge 2 ] && [[ $2 =~ ^[0-9]+$ ]] || usage; das=1 delay=$2; shift 2 ;;
    --) shift; break ;;
    -*) usage ;;
    *) break ;;
  esac
done
[ $# -ge 2 ] || usage
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
size=${3:-1600x1000}
display=:${4:-77}
top=$(cd "$(dirname "$0")/.." && pwd)
data=$top/sample/data

source "$top/tools/xscreen.sh"
require_screen_tools
[ -x "$build/quillet" ] && [ -x "$build/quillet-cli" ] && [ -f "$build/hklm.reg" ] ||
  { echo "$build holds no built sample installation" >&2; exit 1; }
[ -z "$das" ] || [ -x "$build/quillet-das-server" ] || { echo "$build holds no quillet-das-server" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill -CONT "${pids[i]}" 2>/dev/null || true; kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Settings of the window manager, of Qt's dialogs and of Quillet stay inside this run.
export XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state XDG_RUNTIME_DIR=$work/run
mkdir -p "$XDG_CONFIG_HOME" "$XDG_STATE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
start_screen

# Escape until the dialog is gone (the first may only close a completion list).
dismiss() {
  for _ in 1 2 3; do
    xdotool key Escape; sleep 0.5
    xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
  done
  gone "$1"
}
# With --delay-ms, the screen while a step's requests are out, named $1: taken
# half a delay after the step began, the program held meanwhile; then the
# step is given time for its requests.
during() {
  [ -n "$delay" ] || return 0
  sleep "$(awk "BEGIN { print $delay / 2000 }")"
  kill -STOP "$quillet"
  shot "$1"
  kill -CONT "$quillet"
  sleep "$(awk "BEGIN { print $delay * 8 / 1000 }")"
}
# click X Y [SECONDS [NAME]]: NAME is the screen taken while its requests are out.
click() {
  xdotool mousemove --window "$main" "$1" "$2" click 1
  [ -z "${4:-}" ] || during "$4"
  sleep "${3:-0.8}"
}
button() { click $((40 + 67 * $1)) 48 "${2:-0.8}" "${3:-}"; }  # toolbar button by its place, from 0
tree_top=${QUILLET_SHOT_TREE_TOP:-83}
row=${QUILLET_SHOT_ROW:-18}
node() { click 100 $((tree_top + row * $1)) "${2:-1.2}" "${3:-}"; }  # tree row, the server root being 0

if [ -n "$das" ]; then
  # customers.dxl closed to the data service, staff.dxl answered with the login page.
  "$build/quillet-das-server" "$data" --port 0 --user admin --password quillet ${delay:+--delay-ms "$delay"} \
    --closed apps/crm/customers.dxl --fault html:/apps/hr/staff.dxl/ >"$work/das.out" 2>"$work/das.log" &
  pids+=($!)
  url=
  for _ in $(seq 100); do
    url=$(sed -n 's/^quillet-das-server listening on //p' "$work/das.out")
    [ -z "$url" ] || break
    sleep 0.1
  done
  [ -n "$url" ] || { echo "quillet-das-server did not start:" >&2; cat "$work/das.log" >&2; exit 1; }
  echo "serving $data at $url${delay:+, answers $delay ms late}"
fi

(cd "$top" && exec "$build/quillet") >"$work/quillet.log" 2>&1 &
quillet=$!
pids+=($quillet)
main=$(window QuilletV3.5)
sleep 1.5
shot 01-start

# 连接服务器: keep the offered server (or give the stand-in's URL), sign in as admin.
button 0 0.5
dialog=$(window 连接服务器)
xdotool windowactivate --sync "$dialog"
shot 02-connect-dialog
if [ -n "$das" ]; then
  xdotool key ctrl+a; xdotool type --delay 20 "$url"
  shot 02-connect-dialog-url
fi
xdotool key Tab ctrl+a; xdotool type --delay 20 admin
xdotool key Tab ctrl+a; xdotool type --delay 20 quillet
xdotool key Tab Return  # Enter on the focused 确定
during 03-connecting
gone 连接服务器
sleep 1.5
xdotool mousemove --window "$main" 11 "$tree_top" click 1  # the root's expander
sleep 0.5
shot 03-server-tree

# The tree lists the data directory in the order the file system gives; a
# server's tree the top names of its database list, in the order it names them.
entries=()
if [ -n "$das" ]; then
  while IFS= read -r name; do entries+=("$name"); done < <(
    curl -sf -u admin:quillet "$url/api/data" | python3 -c '
import json, sys
seen = []
for db in json.load(sys.stdin):
    top = db["@filepath"].split("/")[0]
    if top not in seen:
        seen.append(top)
print("\n".join(seen))')
else
  while IFS= read -r name; do entries+=("$name"); done < <(ls -U -1 "$data" | grep -v '^\.')
fi
demo=0
for i in "${!entries[@]}"; do [ "${entries[i]}" = demo.dxl ] && demo=$((i + 1)); done
node "$demo" 1.2 04-views-waiting
shot 04-views
node $((demo + 1)) 2 05-first-page-waiting  # 全部文档
shot 05-first-page
# The filter box (Ctrl+F) narrows the page to the rows with a text; cleared again.
xdotool key ctrl+f; xdotool type --delay 20 release
sleep 0.5
shot 05-first-page-filtered
# Enter searches the whole view; the box emptied brings the page back.
xdotool key ctrl+a; xdotool type --delay 20 gamma; xdotool key Return
sleep 1.5
shot 05-whole-view-search
xdotool key ctrl+a BackSpace
sleep 1.5
xdotool mousemove --window "$main" 900 500
for _ in $(seq 12); do xdotool click 5; done
sleep 0.3
xdotool click 1  # a row of the scrolled list selected
sleep 0.5
shot 06-first-page-scrolled
button 6 2 07-next-page-waiting  # 下一页
shot 07-next-page-from-scrolled
for _ in $(seq 12); do xdotool mousemove --window "$main" 900 500 click 5; done
sleep 0.3
node $((demo + 2)) 2  # 按部门, after scrolling
shot 08-other-view-from-scrolled

# 打开文件: the dialog starts in the data directory.
if [ -z "$das" ]; then
  button 1 1
  dialog=$(window 打开)
  xdotool windowactivate --sync "$dialog"
  sleep 1
  shot 09-open-dialog-on-sample-data
  dismiss 打开
fi

# Document 92A, on the second page of 全部文档: found by typing its ID into the list.
node $((demo + 1)) 2
button 6 2
click 300 130 0.3
xdotool type --delay 50 92a
sleep 0.5
button 3 1 10-detail-waiting  # 文档详情
detail=$(window 文档详细资料)
sleep 0.5
shot 10-detail-92A
# The tip of LongText's value: its row in the grid, below the heading row.
item=$("$build/quillet-cli" doc "$data/demo.dxl" 92A | cut -f1 | grep -n -x LongText | cut -d: -f1)
xdotool mousemove --window "$detail" 300 $((16 + 1 + 24 * item + 12)); sleep 0.2
xdotool mousemove --window "$detail" 302 $((16 + 1 + 24 * item + 13)); sleep 1.5
shot 11-detail-92A-tooltip
xdotool windowactivate --sync "$detail" key Return
gone 文档详细资料

# 导出数据: the save dialog, the start number, the progress and the closing message.
button 2 1
dialog=$(window 另存为)
xdotool windowactivate --sync "$dialog"
shot 12-save-dialog
xdotool type --delay 10 "$work/export/demo.xls"; mkdir -p "$work/export"
xdotool key Return
dialog=$(window '请输入从第几个文档开始导出!')
shot 13-start-number
xdotool key Return
# The progress window (393 x 54, without a title of its own; 393 x 84 with its
# 停止 button) is told apart from the closing message by its size.
sizes() {  # WxH of each visible window of the program
  local id
  for id in $(xdotool search --onlyvisible --classname quillet 2>/dev/null); do
    (eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)" && echo "${WIDTH}x$HEIGHT") || true
  done
}
message_up() { xdotool search --onlyvisible --name '^QuilletV3.4$' >/dev/null 2>&1; }
progress_sizes='393x(54|84)'
# The sample's export is over in well under a second: the program is let run
# in short steps and held while the screen is looked at.
caught=
for _ in $(seq 300); do
  sleep 0.03
  kill -STOP "$quillet"
  if sizes | grep -qxE "$progress_sizes"; then
    shot 14-export-progress; caught=1
  fi
  kill -CONT "$quillet"
  [ -z "$caught" ] || break
  message_up && break  # the closing message: missed
done
[ -n "$caught" ] || echo "the progress window was not seen" >&2
if [ -n "$caught" ] && [ -n "$delay" ]; then
  sleep 3
  kill -STOP "$quillet"; shot 14-export-progress-later; kill -CONT "$quillet"
fi
for _ in $(seq 1200); do message_up && break; sleep 0.1; done
sleep 0.5
shot 15-export-done
xdotool key Return
sleep 0.5

if [ -n "$das" ]; then
  # The tip of the server's root, then the two databases the server refuses.
  xdotool mousemove --window "$main" 100 "$tree_top"; sleep 0.2
  xdotool mousemove --window "$main" 102 "$tree_top"; sleep 1.5
  shot 16-root-tip
  node 1 0.3; xdotool key Right; sleep 0.3  # apps opened
  xdotool key Down Right; sleep 0.3         # apps/crm opened
  node 3 1.5                                # customers.dxl
  shot 17-closed-database
  xdotool key Return; sleep 0.5
  node 4 0.3; xdotool key Right; sleep 0.3  # apps/hr opened: archive, staff.dxl
  node 6 1.5                                # staff.dxl
  shot 18-login-page
  xdotool key Return; sleep 0.5
  # A wrong password: the offered server is the URL now.
  button 0 0.5
  dialog=$(window 连接服务器)
  xdotool windowactivate --sync "$dialog"
  xdotool mousemove --window "$dialog" 150 45; sleep 0.2
  xdotool mousemove --window "$dialog" 152 46; sleep 1.5
  shot 19-connect-dialog-url-tip
  xdotool key Tab ctrl+a; xdotool type --delay 20 admin
  xdotool key Tab ctrl+a; xdotool type --delay 20 wrong
  xdotool key Tab Return
  gone 连接服务器
  for _ in $(seq 100); do message_up && break; sleep 0.1; done
  sleep 0.5
  shot 20-wrong-password
  xdotool key Return
  exit 0
fi

# 打开文件 on a database of the sample (or --file): the file tree, and the tip of its root.
button 1 1
dialog=$(window 打开)
xdotool windowactivate --sync "$dialog"
xdotool type --delay 10 "${file:-$data/demo.dxl}"; xdotool key Return
gone 打开
if [ -n "$file" ]; then
  # The progress window while the file is read: it counts, and is painted anew.
  seen=
  for _ in $(seq 100); do sizes | grep -qxE "$progress_sizes" && { seen=1; break; }; sleep 0.05; done
  if [ -n "$seen" ]; then
    shot 16-file-reading
    sleep 2
    sizes | grep -qxE "$progress_sizes" && shot 16-file-reading-later
  else
    echo "the progress window was not seen while the file was read" >&2
  fi
  for _ in $(seq 600); do sizes | grep -qxE "$progress_sizes" || break; sleep 0.1; done
fi
sleep 1
xdotool mousemove --window "$main" 11 "$tree_top" click 1
xdotool mousemove --window "$main" 100 "$tree_top"; sleep 0.2
xdotool mousemove --window "$main" 102 "$tree_top"; sleep 1.5
shot 16-file-tree
node 1 2
shot 17-file-view
[ -n "$file" ] || exit 0

# A click on the second column's header: the page re-sorted where the view
# lets the user sort by that column, else unchanged.
click 330 108 1
shot 17-file-view-header-clicked
click 330 108 1
shot 17-file-view-header-clicked-twice

# In the file opened: the next page, the first document's detail, an export.
button 6 2  # 下一页
shot 18-file-next-page
# 跳到 (Ctrl+G) a document in the middle of the view.
xdotool key ctrl+g
window 跳到 >/dev/null
sleep 0.3
shot 19-file-goto-dialog
xdotool key ctrl+a; xdotool type --delay 20 150; xdotool key Return
gone 跳到
sleep 2
shot 19-file-goto-page
button 4 2  # 首页
click 300 130 0.5  # the first row
button 3 1  # 文档详情
detail=$(window 文档详细资料)
sleep 0.5
shot 20-file-detail
xdotool windowactivate --sync "$detail" key Return
gone 文档详细资料
button 2 1
dialog=$(window 另存为)
xdotool windowactivate --sync "$dialog"
xdotool type --delay 10 "$work/export/file.xls"; mkdir -p "$work/export"
xdotool key Return
window '请输入从第几个文档开始导出!' >/dev/null
xdotool key ctrl+a; xdotool type --delay 20 "${QUILLET_SHOT_FILE_START:-1}"
xdotool key Return
for _ in $(seq 1200); do message_up && break; sleep 0.1; done
sleep 0.5
shot 21-file-export-done
xdotool key Return
sleep 0.5
find "$work/export" -type f | sed "s|$work/export/||" | sort >"$out/21-file-export-files.txt"
