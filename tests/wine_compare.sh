#!/bin/sh
# Usage: wine_compare.sh LINUX_BUILD WINDOWS_BUILD
# Runs the Windows programs under Wine beside the Linux programs on the same
# mailbox and date, and compares what they write byte for byte. The Windows
# configuration names its directories with backslashes, one with a closing
# backslash and one without.
set -eu
linux=$(cd "$1" && pwd)
windows=$(cd "$2" && pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
export WINEDEBUG=-all
work=$(mktemp -d "${TMPDIR:-/tmp}/wine-compare.XXXXXX")
# A Wine prefix of its own, made without asking to install Mono or Gecko.
export WINEPREFIX="$work/prefix"
export WINEDLLOVERRIDES="mscoree,mshtml="
passed=0
failed=0

pass() { passed=$((passed + 1)); echo "ok: $1"; }
fail() { failed=$((failed + 1)); echo "FAILED: $1"; }

# The Windows path of a directory of this machine, on Wine's drive Z:.
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }

# mailbox DIR: the example mailbox under today's call-log names.
mailbox() {
    mkdir -p "$1/logs" "$1/reports"
    set -- "$1" $(env -u TZ date '+%Y %m %d')
    year=$(($2 - 1900))
    cp "$top/examples/logs/year.log" "$1/logs/IN$year.ASC"
    cp "$top/examples/logs/month.log" "$1/logs/IN$year$3.ASC"
    cp "$top/examples/logs/day.log" "$1/logs/IN$year$3$4.ASC"
}

# run CASE ARGS...: runs both builds, each in a mailbox of its own.
run() {
    case=$1
    shift
    mailbox "$work/$case/linux"
    mailbox "$work/$case/windows"
    printf 'Beispielbox\nreports\nlogs\n' > "$work/$case/linux/rufzahl.cfg"
    printf 'Beispielbox\r\n%s\\\r\n%s\r\n' "$(windows_path "$work/$case/windows/reports")" \
        "$(windows_path "$work/$case/windows/logs")" > "$work/$case/windows/rufzahl.cfg"
    [ -n "${prepare:-}" ] && $prepare "$work/$case"
    linux_status=0
    (cd "$work/$case/linux" && "$linux/tabrik" "$@" > ../linux.out) || linux_status=$?
    windows_status=0
    (cd "$work/$case/windows" && wine "$windows/tabrik.exe" "$@" > ../windows.out) || windows_status=$?
}

# same CASE STATUS: both ended with STATUS, printed the same (but for CR) and wrote the same reports.
same() {
    if [ "$linux_status" != "$2" ] || [ "$windows_status" != "$2" ]; then
        fail "$1: status $linux_status on Linux, $windows_status under Wine, $2 expected"
        return
    fi
    if ! tr -d '\r' < "$work/$1/windows.out" | cmp -s - "$work/$1/linux.out"; then
        fail "$1: the console output differs"
        return
    fi
    if ! diff -r "$work/$1/linux/reports" "$work/$1/windows/reports" > /dev/null; then
        fail "$1: the reports differ"
        return
    fi
    pass "$1 ($(ls "$work/$1/linux/reports" | wc -l) report files alike)"
}

run all_kinds
same all_kinds 6
[ "$(ls "$work/all_kinds/linux/reports" | wc -l)" -eq 12 ] && pass "all_kinds: twelve reports" ||
    fail "all_kinds: not twelve reports"

run no_yearly -j
same no_yearly 6
run only_daily -m -Y
same only_daily 6
run ignored_arguments -x --help plain
same ignored_arguments 6

remove_configuration() { rm "$1/linux/rufzahl.cfg" "$1/windows/rufzahl.cfg"; }
prepare=remove_configuration
run no_configuration
same no_configuration 1

remove_day_log() { rm "$1"/linux/logs/IN???????.ASC "$1"/windows/logs/IN???????.ASC; }
prepare=remove_day_log
run missing_day_log
same missing_day_log 6
prepare=

mkdir -p "$work/envdate/linux" "$work/envdate/windows"
printf 'an old and much longer batch file than the new one\r\n' > "$work/envdate/linux/ENVS2.BAT"
cp "$work/envdate/linux/ENVS2.BAT" "$work/envdate/windows/ENVS2.BAT"
linux_status=0
(cd "$work/envdate/linux" && "$linux/envdate") || linux_status=$?
windows_status=0
(cd "$work/envdate/windows" && wine "$windows/envdate.exe") || windows_status=$?
if [ "$linux_status" = 0 ] && [ "$windows_status" = 0 ] &&
    cmp -s "$work/envdate/linux/ENVS2.BAT" "$work/envdate/windows/ENVS2.BAT" &&
    [ "$(wc -c < "$work/envdate/windows/ENVS2.BAT")" -eq 43 ]; then
    pass "envdate: the same 43 bytes"
else
    fail "envdate: status $linux_status and $windows_status, or the files differ"
fi

# The prefix goes only once its server has saved it and ended.
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
rm -rf "$work"
echo "wine: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
