#!/usr/bin/env bash
# Runs a command on a crowded machine, the way CI shares its machine with other work: N busy
# loops at normal priority beside it, the command itself at nice 15. Tests that still pass here do
# not depend on how fast the machine happens to be.
#
# Each loop is a session of its own, as other people's jobs on a shared machine are. Where the
# kernel groups the scheduling by session (autogroup, /proc/sys/kernel/sched_autogroup_enabled),
# every session then gets its share of the cores and nice only orders the command's own processes.
# With -s the loops share the command's session instead, and nice 15 leaves the command about 1 %
# of a core beside five loops a core: a starved single suite, far too slow for the whole test run.
#
# Usage: tools/load.sh [-n N] [-t SECONDS] [-s] -- CMD [ARGS...]
#   -n N        busy loops (default: five per core)
#   -t SECONDS  the longest any busy loop lives (default 3600), should the script itself be killed
#               without a chance to end them
#   -s          the loops run in the command's session
# Exits with the command's status. The busy loops end with the command; Ctrl-C, SIGTERM or a hang-up
# ends the command and everything it started (SIGTERM to its process group, SIGKILL to what is
# left of it after 20 s) and then the loops. Nothing else is touched.
set -uo pipefail

loops=$(($(nproc) * 5))
limit=3600
session="their own sessions"

usage()
{
    echo "usage: $0 [-n N] [-t SECONDS] [-s] -- CMD [ARGS...]" >&2
    exit 2
}

while [ $# -gt 0 ]; do
    case "$1" in
    -n)
        [ $# -ge 2 ] || usage
        loops="$2"
        shift 2
        ;;
    -t)
        [ $# -ge 2 ] || usage
        limit="$2"
        shift 2
        ;;
    -s)
        session="the command's session"
        shift
        ;;
    --)
        shift
        break
        ;;
    *) usage ;;
    esac
done
[ $# -gt 0 ] || usage
case "$loops$limit" in
*[!0-9]*) usage ;;
esac

pids=()
# shellcheck disable=SC2317 # called through the trap
stop_load()
{
    [ ${#pids[@]} -gt 0 ] || return 0
    kill -TERM "${pids[@]}" 2>/dev/null
    wait "${pids[@]}" 2>/dev/null
    pids=()
}
trap stop_load EXIT
command=
# The command runs in a process group of its own, so the signal reaches what it started as well:
# ctest and its suites, not only the shell of scripts/test.sh.
# shellcheck disable=SC2317 # called through the traps
stop_command()
{
    [ -n "$command" ] || return 0
    kill -TERM -- "-$command" 2>/dev/null
    wait "$command"
    # A suite may outlive ctest by a moment (a test on a signal reports where it was); one that
    # is still there after 20 s is not going to end by itself.
    local i
    for ((i = 0; i < 100; ++i)); do
        kill -0 -- "-$command" 2>/dev/null || return 0
        sleep 0.2
    done
    kill -KILL -- "-$command" 2>/dev/null
}
trap 'stop_command; exit 130' INT
trap 'stop_command; exit 143' TERM
# A closed terminal hangs up only the foreground group, which the command is not in.
trap 'stop_command; exit 129' HUP

loop=(timeout "$limit" sh -c 'while :; do :; done')
# A background job of this script is no process group leader, so setsid makes it one in place:
# the pid it leaves is the loop's own.
[ "$session" != "their own sessions" ] || loop=(setsid "${loop[@]}")
for ((i = 0; i < loops; ++i)); do
    "${loop[@]}" &
    pids+=($!)
done

echo "load: $loops busy loops in $session, for at most ${limit}s; running at nice 15: $*" >&2
start=$(date +%s.%N)
# In the background, so that a signal reaches the traps at once and not only when the command
# has ended. Job control gives the job a process group of its own (its leader's pid is $!) and
# leaves the session, and with it the scheduling group, as it is. The terminal's foreground stays
# with this script, so that Ctrl-C reaches the traps; the command needs no terminal input, and a
# read from the terminal fails at once (TTIN and TTOU ignored) instead of stopping it for good.
set -m
(
    trap '' TTIN TTOU
    exec nice -n 15 "$@"
) <&0 &
command=$!
set +m
wait "$command"
status=$?
end=$(date +%s.%N)
awk -v s="$start" -v e="$end" -v c="$status" \
    'BEGIN { printf "load: command ended with status %d after %.1f s\n", c, e - s }' >&2
exit "$status"
