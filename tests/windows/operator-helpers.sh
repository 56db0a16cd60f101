# Shell functions for the drivers that work the Windows program under with-wine through X as an
# operator would. Sourced by a driver after it sets `probe` (the window-probe.exe); `window`,
# `left` and `top` are set by findMainWindow.

source "$(dirname "${BASH_SOURCE[0]}")/shell-helpers.sh"
probe() { wine "$probe" "$@" 2>/dev/null | tr -d '\r'; }
# The value of one "key value" line of the probe's output.
valueOf() { sed -n "s/^$1 //p" <<<"$2"; }
visibleWindow() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1 || true; }
waitForWindow() {
    local id
    for _ in $(seq 100); do
        id=$(visibleWindow "$1")
        [ -n "$id" ] && { echo "$id"; return; }
        sleep 0.1
    done
    fail "no window \"$1\""
}
waitUntilGone() {
    for _ in $(seq 100); do
        [ -z "$(visibleWindow "$1")" ] && return
        sleep 0.1
    done
    fail "the window \"$1\" stays"
}
# One X window, by its id: a box of the same title may follow it at once.
waitUntilWindowGone() {
    for _ in $(seq 100); do
        xdotool search --onlyvisible --name . 2>/dev/null | grep -qx "$1" || return 0
        sleep 0.1
    done
    fail "the window \"$2\" stays"
}
keys() {
    xdotool windowfocus --sync "$1"
    shift
    xdotool key --delay 50 "$@"
}
# Sets status to the exit status of a program started in the background, within 10 s.
waitForExit() {
    for _ in $(seq 100); do
        kill -0 "$1" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$1" 2>/dev/null && fail "the program $2 is still running"
    status=0
    wait "$1" || status=$?
}

# Waits for the main window and sets window, and left and top, the client area's place in the X
# window: without a window manager the X window is the client area; with wine's frames
# (CORRIGEX_WINE_FRAMES=1), the whole. Sets parts to the probe's check of the window.
findMainWindow() {
    window=$(waitForWindow 'Corrigex base de dados')
    parts=$(probe parts) || fail "the window differs from its description:"$'\n'"$parts"
    left=0 top=0
    if [ "${CORRIGEX_WINE_FRAMES:-1}" = 1 ]; then
        local clientLeft clientTop outerLeft outerTop
        IFS=', ' read -r clientLeft clientTop _ <<<"$(valueOf client "$parts")"
        IFS=', ' read -r outerLeft outerTop _ <<<"$(valueOf outer "$parts")"
        left=$((clientLeft - outerLeft)) top=$((clientTop - outerTop))
    fi
}
# A click at a place in the main window's client area, the window brought up first: a console
# window covers the step buttons, and may come up (again) as it starts.
click() {
    local under
    for _ in $(seq 20); do
        xdotool windowraise "$window"
        under=$(xdotool mousemove --window "$window" $((left + $1)) $((top + $2)) \
            getmouselocation --shell | sed -n 's/^WINDOW=//p')
        [ "$under" = "$window" ] && { xdotool click 1; return; }
        sleep 0.1
    done
    fail "another window covers the main window at $1,$2"
}
# A step's button, at its designed place.
clickStep() { click 96 $((98 + 32 * ($1 - 1))); }
steps() { valueOf steps "$(probe state)"; }

# Types a path into the path box, clicked at its designed place. xdotool types an accent by
# remapping a spare key, and wine now and then reads the key before the new mapping: type again
# over it until the box holds the path.
typePath() {
    local state
    click 60 20
    for attempt in 1 2 3 4 5 6; do
        keys "$window" End shift+Home BackSpace
        # Slower at each attempt: a loaded machine loses more of the remapped keys.
        xdotool type --delay $((40 * attempt)) "$1"
        state=$(probe state)
        [ "$(valueOf path "$state")" = "$1" ] && return
        echo "typing the path again" >&2
    done
    fail "path box holds $(valueOf path "$state")"
}

# Waits for the message box TITLE, checks that it says TEXT, and answers it with a key.
answerBox() {
    local title=$1 text=$2 key=$3 box id
    id=$(waitForWindow "$title")
    box=$(probe box "$title")
    [ "$(valueOf text "$box")" = "$text" ] ||
        fail "expected the box \"$text\", it says \"$(valueOf text "$box")\""
    keys "$id" "$key"
    waitUntilWindowGone "$id" "$title"
}
# An information box of the program's, answered with OK.
tellBox() { answerBox Corrigexbase "$1" Return; }
# The record of Passo 1's login check: gfix -L in the working folder FOLDER on database DB, the
# user and password in ISC_USER and ISC_PASSWORD, never among its arguments.
# Before Passo 1 asks anything, gfix is asked for its release when the file reads as a database:
# versionCheckRecord <working folder>.
versionCheckRecord() {
    field program gfix
    field cwd "$(windows "$1")"
    field arg -z
    echo end
}
loginCheckRecord() {
    field program gfix
    field cwd "$(windows "$1")"
    field arg -L
    field arg "$2"
    field env "ISC_USER=$3"
    field env "ISC_PASSWORD=$4"
    echo end
}
# What Passo 1's analysis found, told once its console ended; by default, no damage.
noDamage='A análise do PASSO 1 não encontrou danos na base de dados. Os próximos passos refazem a base a partir de um backup especial, o que reorganiza seus dados e índices.'
analysisBox() { tellBox "${1:-$noDamage}"; }
# Passo 5's report of what the repair cost, answered with OK: its first line names the database.
reportBox() {
    local id box
    id=$(waitForWindow Corrigexbase)
    box=$(probe box Corrigexbase)
    [ "$(valueOf text "$box")" = "Relatório do reparo de \"$1\"" ] ||
        fail "expected the report of \"$1\", the box says \"$(valueOf text "$box")\""
    keys "$id" Return
    waitUntilWindowGone "$id" Corrigexbase
}
# No box is open (wine takes a moment to show the next one).
expectNoBox() {
    sleep 0.5
    local shown
    shown=$(xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null |
        grep -vx 'Corrigex base de dados' || true)
    [ -z "$shown" ] || fail "$1: a window \"$shown\" shows"
}

# The text on the console's screen once its script waits at the pause.
waitForPause() {
    local text
    waitForWindow 'comand.bat' >/dev/null
    for _ in $(seq 150); do
        text=$(probe console)
        grep -q '^Pressione qualquer tecla para continuar' <<<"$text" && {
            printf '%s\n' "$text"
            return
        }
        sleep 0.1
    done
    fail "the console did not reach its pause:"$'\n'"$text"
}
# A key ends the console's pause, pressed once the console is clicked: after a message box of
# the main window, wine ignored keys sent or typed into the console until it was clicked. The
# click is at a place clear of the main window, in case the console goes meanwhile. xdotool
# fails with BadWindow when the window goes as it takes the key: the key is pressed again only
# while the console stays.
endConsole() {
    local id
    id=$(waitForWindow 'comand.bat')
    for _ in $(seq 5); do
        xdotool windowraise "$id" mousemove --window "$id" 100 50 click 1 \
            windowfocus --sync "$id" key space 2>/dev/null || true
        for _ in $(seq 30); do
            # Wine may make the console's X window again as it starts: look it up anew.
            id=$(visibleWindow 'comand.bat')
            [ -z "$id" ] && return
            sleep 0.1
        done
    done
    fail "the console stays after its key"
}
