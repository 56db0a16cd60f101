# Shell functions for every driver of a Windows program under with-wine.

# A Linux path as wine's drive Z: shows it.
windows() { printf 'Z:%s' "${1//\//\\}"; }
# One field of the recording tools' records (tools/RecordingTool.cpp).
field() { printf '%s %s %s\n' "$1" "$(printf '%s' "$2" | wc -c)" "$2"; }
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
