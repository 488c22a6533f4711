#!/usr/bin/env bash
# The web grabber of the real program under an X display (run it under xvfb-run) on hostile
# pages from a server this script starts on 127.0.0.1: the music-guide site's search page
# is five tables nested around a grid of 4,000 cells (seconds of layout though every bound
# holds), the CD-database site's a page of 100,000 nested DIVs, and the address box takes
# the grabber to 18 nested tables. While a page is busy the window answers a click on its
# tabs (a screenshot of it changes) before the page is laid out, Stop drops the layout under
# way (the page stays blank after the time the layout takes), closing the grabber while a
# page is busy closes it, and the program keeps running throughout. The answers take a
# fraction of a second on an idle machine; their guards (20 s of the program's idle time,
# tests/app/program_wait.sh) only catch a window that never answers.
#   x11_web_busy.sh TAGVANE_BINARY OUT
set -uo pipefail
X11_NAME="x11 web busy"
source "$(dirname "$(realpath "$0")")/x11_program.sh"

# The pages' server: its own process, stopped at exit by its pid.
server=0
pages=$scratch/pages.py
cat >"$pages" <<'EOF'
import http.server, sys

def slow():
    page = "<!DOCTYPE html><title>slow</title>" + "".join(
        "<table border=1><tr><td>level %d" % i for i in range(5)) + "<table>"
    for r in range(200):
        page += "<tr>" + "".join("<td>cell %d" % (r * 20 + c) for c in range(20))
    return page

PAGES = {
    "slow": slow(),
    "divs": "<!DOCTYPE html><title>divs</title>" + "<div>" * 100000 + "deep",
    "tables": "<!DOCTYPE html><title>tables</title>" + "".join(
        "<table border=1><tr><td>%d" % i for i in range(18)) + "innermost",
}

class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = PAGES.get(self.path.strip("/").split("/")[0], "<title>none</title>").encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
        with open(sys.argv[1], "a") as log:
            log.write(self.path + "\n")

    def log_message(self, *args):
        pass

httpd = http.server.HTTPServer(("127.0.0.1", 0), Handler)
with open(sys.argv[2], "w") as port:
    port.write(str(httpd.server_address[1]))
httpd.serve_forever()
EOF
/usr/bin/python3 "$pages" "$scratch/web.log" "$scratch/port" &
server=$!
# The server's work counts for the guards (program_wait.sh): it starts slowly on a loaded machine.
watch_pids+=("$server")
stop_server() {
  if [[ $server -gt 0 ]] && kill -0 "$server" 2>/dev/null; then kill "$server"; wait "$server" 2>/dev/null; fi
  server=0
}
trap 'stop_server; cleanup' EXIT
has_port() { [[ -s $scratch/port ]] || ended "$server"; }
wait_until 5 has_port
if [[ $server -le 0 || ! -s $scratch/port ]] || ! kill -0 "$server" 2>/dev/null; then
  fail "the pages' server did not start"
  exit 1
fi
port=$(cat "$scratch/port")
export TAGVANE_SITES="http://127.0.0.1:$port/slow/;http://127.0.0.1:$port/divs/"

# served PATH: waits for the server to have sent PATH (30 s idle as the guard).
sent() { grep -qx "$1" "$scratch/web.log" 2>/dev/null; }
served() { wait_until 30 sent "$1"; }
# shot FILE: the grabber window's picture.
shot() { import -window "$grabber" "$1" 2>/dev/null; }
# answers X Y WHAT [busy]: a click at (X, Y) of the grabber changes its picture; with "busy"
# (a click that shows the page) the page's area is still blank in the changed picture: the
# window answered while the page was being laid out, not once it was done.
answers() {
  shot "$scratch/before.png"
  local changed=0 clock=()
  idle_start clock
  wclick "$grabber" "$1" "$2"
  until idle_over clock 20; do
    shot "$scratch/after.png"
    if ! cmp -s <(convert "$scratch/before.png" rgb:-) <(convert "$scratch/after.png" rgb:-); then
      changed=1
      break
    fi
  done
  if ((changed == 0)); then
    fail "$3: no answer within 20 s idle ($(idle_seconds clock) s idle, 200 s in all)"
  elif [[ ${4:-} == busy ]] && [[ $(convert "$scratch/after.png" -crop 650x300+10+235 +repage -format %k info:) != 1 ]]; then
    fail "$3: the window answered only once the page was laid out"
  fi
  kill -0 "$pid" 2>/dev/null || fail "$3: the program ended"
}
# still: the grabber's picture is the same twice, a second apart (a lower bound between two
# shots, not a wait).
still() {
  shot "$scratch/still1.png"
  sleep 1
  shot "$scratch/still2.png"
  cmp -s <(convert "$scratch/still1.png" rgb:-) <(convert "$scratch/still2.png" rgb:-)
}
# blank: whether the page's area shows nothing but white.
blank() {
  shot "$scratch/page.png"
  [[ $(convert "$scratch/page.png" -crop 650x300+10+235 +repage -format %k info:) == 1 ]]
}
# laid_out WHAT: the page's area shows something (15 s idle as the guard).
shows_page() { ! blank; }
laid_out() { wait_until 15 shows_page || fail "$1: never laid out"; }
# go URL: the address box's text becomes URL, then Go.
go() {
  wclick "$grabber" "$TAB_WEB_X" "$TAB_Y"
  # Past the double-click time, so the two clicks stay two (a lower bound, not a wait).
  sleep 0.5
  wclick "$grabber" 536 207
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 20 "$1"
  wclick "$grabber" 689 207
}
# The grabber's places (its frame included): the tabs, the toolbar's Stop, the address box
# and Go on the tab "Web Page", the radio button "CD database", the title bar's close box.
TAB_WEB_X=37 TAB_RESULT_X=95 TAB_Y=182

music=$HOME/Album
album_folder "$music" 2

if start_on "$music"; then
  select_rows 295
  xdotool key --clearmodifiers shift+F5
  grabber=$(window_named '^(WebGrabber|slow)$')
  if [[ -z "$grabber" ]]; then
    fail "no web grabber"
    import -window root "$out/x11_web_busy_no_grabber.png"
  else
    served /slow/h.htm || fail "the slow page was never asked for"
    # Busy laying the page out: the tab "Web Page" shows at a click.
    answers "$TAB_WEB_X" "$TAB_Y" "the slow page" busy
    import -window root "$out/x11_web_busy_slow.png"
    # Stop drops the layout: the window answers at once, and the page stays blank past the
    # time its layout takes.
    wclick "$grabber" 165 207
    # The stopped page has no search form, so the search ends there and the grabber turns to
    # its Result tab by itself; once the window is still, the Web Page tab and then the Result
    # tab must each answer a click.
    wait_until 60 still || fail "after Stop: the window never came to rest"
    wclick "$grabber" "$TAB_WEB_X" "$TAB_Y"
    wait_until 60 still || fail "after Stop: the window never came to rest"
    answers "$TAB_RESULT_X" "$TAB_Y" "after Stop"
    wclick "$grabber" "$TAB_WEB_X" "$TAB_Y"
    # What must not come (the stopped page laid out) is looked for past the time the layout
    # takes idle: twelve seconds of the program's idle time.
    pause_idle 12
    wait_until 10 blank || fail "Stop left the slow page to be laid out"
    import -window root "$out/x11_web_busy_stopped.png"

    # Eighteen nested tables from the address box: laid out, titled.
    go "http://127.0.0.1:$port/tables/"
    served /tables/ || fail "the nested tables were never asked for"
    laid_out "the nested tables"
    window_named '^tables$' 10 >/dev/null || fail "the nested tables' title"
    import -window root "$out/x11_web_busy_tables.png"

    # The CD-database site: 100,000 nested DIVs are refused with the reason shown.
    # Past the double-click time between the clicks (lower bounds, not waits).
    wclick "$grabber" 22 70
    sleep 0.5
    wclick "$grabber" "$TAB_WEB_X" "$TAB_Y"
    sleep 0.5
    wclick "$grabber" 294 207
    served /divs/freedb_search.php || fail "the nested DIVs were never asked for"
    window_named '^page too complex$' 10 >/dev/null ||
      fail "the nested DIVs were not refused"
    wclick "$grabber" "$TAB_WEB_X" "$TAB_Y"
    laid_out "the refusal of the nested DIVs"
    import -window root "$out/x11_web_busy_divs.png"

    # The slow page again, laid out when nobody stops it.
    go "http://127.0.0.1:$port/slow/whole"
    served /slow/whole || fail "the slow page was never asked for again"
    answers "$TAB_RESULT_X" "$TAB_Y" "the slow page again"
    wclick "$grabber" "$TAB_WEB_X" "$TAB_Y"
    laid_out "the slow page"
    import -window root "$out/x11_web_busy_slow_whole.png"

    # Closed while busy: the grabber goes (in a fraction of a second idle; the guard is 20 s).
    go "http://127.0.0.1:$port/slow/closed"
    served /slow/closed || fail "the slow page was never asked for a third time"
    builder=$(xdotool search --onlyvisible --name '^Set filenames$' 2>/dev/null | head -1)
    wclick "$grabber" 772 9
    wait_until 20 gone "$grabber" || fail "the grabber did not close within 20 s idle"
    kill -0 "$pid" 2>/dev/null || fail "the program ended with the grabber"
  fi
  # The builder's Close.
  xdotool mousemove 412 556 click 1
  [[ -z "${builder:-}" ]] || wait_until 20 gone "$builder" || fail "the builder's Close left it open"
  stop
fi

[[ $failures -eq 0 ]] && echo "x11 web busy: ok (screenshots in $out)"
[[ $failures -eq 0 ]]
