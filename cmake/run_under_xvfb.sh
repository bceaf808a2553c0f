#!/usr/bin/env bash
# Runs a command under an Xvfb server of its own. Window tests start many servers at once, and
# this Xvfb keeps no lock files, so a display number is claimed here first (an atomic mkdir that
# names its owner) before a server is started on it; a number whose server will not start, or
# whose claim belongs to a live process, is passed over.
set -u
dir=$(mktemp -d) || exit 1
claim=""
server=""
cleanup() {
    if [ -n "$server" ]; then
        kill "$server" 2>/dev/null
        wait "$server" 2>/dev/null
    fi
    [ -n "$claim" ] && rm -rf "$claim"
    rm -rf "$dir"
}
trap cleanup EXIT

# Claims display N: true when this process now owns it. A claim left by a process that died is
# taken over.
claim_display() {
    local path="/tmp/hvq9-xvfb-$1.claim"
    if mkdir "$path" 2>/dev/null; then
        echo $$ >"$path/owner"
        claim=$path
        return 0
    fi
    local owner
    owner=$(cat "$path/owner" 2>/dev/null)
    if [ -n "$owner" ] && ! kill -0 "$owner" 2>/dev/null; then
        rm -rf "$path"
        if mkdir "$path" 2>/dev/null; then
            echo $$ >"$path/owner"
            claim=$path
            return 0
        fi
    fi
    return 1
}

# Starts a server on display N and waits until it accepts connections (it writes its number).
start_server() {
    : >"$dir/display"
    Xvfb ":$1" -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" 2>"$dir/log" &
    server=$!
    for _ in $(seq 300); do
        if grep -q '^[0-9][0-9]*$' "$dir/display" 2>/dev/null; then
            return 0
        fi
        if ! kill -0 "$server" 2>/dev/null; then
            wait "$server" 2>/dev/null
            server=""
            return 1
        fi
        sleep 0.1
    done
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
    server=""
    return 1
}

number=""
for n in $(seq 100 611); do
    # A display some other server already serves is left alone.
    [ -e "/tmp/.X11-unix/X$n" ] && continue
    claim_display "$n" || continue
    if start_server "$n"; then
        number=$n
        break
    fi
    rm -rf "$claim"
    claim=""
done
if [ -z "$number" ]; then
    echo "run_under_xvfb: no Xvfb server could be started:" >&2
    cat "$dir/log" >&2 2>/dev/null
    exit 1
fi
DISPLAY=":$number" "$@"
status=$?
exit "$status"
