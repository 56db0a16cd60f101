#!/usr/bin/env bash
# Installs the build into a temporary prefix, checks what went where, then starts the installed
# CorrigexBase under X (DISPLAY set, as with-xvfb does): its window shows, and Passo 1 runs
# the console installed beside it on a stand-in gfix.exe.
set -euo pipefail
build=$1
tmp=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
for file in bin/CorrigexBase bin/CorrigexConsole bin/corrigex-acompanhar bin/corrigex-resgate \
    share/applications/corrigexbase.desktop \
    share/icons/hicolor/scalable/apps/corrigexbase.svg; do
    [ -f "$prefix/$file" ] || fail "$file was not installed"
done
[ -x "$prefix/bin/CorrigexBase" ] && [ -x "$prefix/bin/CorrigexConsole" ] &&
    [ -x "$prefix/bin/corrigex-acompanhar" ] && [ -x "$prefix/bin/corrigex-resgate" ] ||
    fail "not executable"

desktop=$prefix/share/applications/corrigexbase.desktop
for line in 'Name=Corrigex base de dados' 'Icon=corrigexbase' 'Exec=CorrigexBase'; do
    grep -qxF "$line" "$desktop" || fail "the desktop entry lacks $line"
done
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the desktop entry"
else
    echo "desktop-file-validate is not installed: the desktop entry was not validated"
fi
grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/corrigexbase.svg" || fail "icon is no SVG"

work=$tmp/work
mkdir -p "$work"
: >"$work/EMPRESA.GDB"
printf '#!/bin/sh\necho "gfix de teste"\n' >"$work/gfix.exe"
chmod +x "$work/gfix.exe"
transcript=$tmp/transcript.txt
cd "$work"
env -u QT_QPA_PLATFORM CORRIGEX_CONSOLE_TRANSCRIPT="$transcript" "$prefix/bin/CorrigexBase" &
pids+=($!)
main=$(timeout 20 xdotool search --sync --onlyvisible --pid "${pids[0]}" | head -1) ||
    fail "the installed CorrigexBase showed no window"

xdotool windowfocus --sync "$main" mousemove --window "$main" 160 20 click 1
xdotool type --delay 5 "$work/EMPRESA.GDB"
xdotool mousemove --window "$main" 96 98 click 1
question=$(timeout 20 xdotool search --sync --onlyvisible --name '^ATENÇÃO$' | head -1) ||
    fail "Passo 1 asked no question"
xdotool windowfocus --sync "$question" key Return

console=$(timeout 20 xdotool search --sync --onlyvisible --name '^comand\.bat$' | head -1) ||
    fail "no console window comand.bat"
consolePid=$(xdotool getwindowpid "$console")
pids+=("$consolePid")
[ "$(readlink -f "/proc/$consolePid/exe")" = "$(readlink -f "$prefix/bin/CorrigexConsole")" ] ||
    fail "the console is not the installed one: $(readlink -f "/proc/$consolePid/exe")"
for _ in $(seq 100); do
    grep -q 'Pressione qualquer tecla' "$transcript" 2>/dev/null && break
    sleep 0.1
done
grep -q 'gfix de teste' "$transcript" || fail "the stand-in gfix.exe did not run"
grep -q 'Concluido com sucesso.' "$transcript" || fail "Passo 1 did not succeed"
# Ended, it stays a zombie until CorrigexBase looks at it again.
running() {
    local stat
    stat=$(cat "/proc/$consolePid/stat" 2>/dev/null) || return 1
    stat=${stat##*) }
    [ "${stat%% *}" != Z ]
}
xdotool windowfocus --sync "$console" key space
for _ in $(seq 100); do
    running || break
    sleep 0.1
done
! running || fail "the console did not end at a key"
echo "installed into $prefix: window, desktop entry, icon and console all found"
