# Timing for the benchmark scripts, sourced by them: one run of a command, and the median of a
# column of figures.

# Wall and user + system seconds of one run of a command: "WALL CPU", to the microsecond, from
# wait4's resource use of the child, with its standard output and error sent to /dev/null. With
# --fresh FILE first, FILE is removed before the run, as the command writes it anew. A command
# that fails ends the benchmark, naming the script that timed it.
timed() {
    python3 -c '
import os, sys, time
script, command = sys.argv[1], sys.argv[2:]
if command[:1] == ["--fresh"]:
    try:
        os.unlink(command[1])
    except FileNotFoundError:
        pass
    command = command[2:]
start = time.monotonic()
pid = os.fork()
if pid == 0:
    fd = os.open(os.devnull, os.O_WRONLY)
    os.dup2(fd, 1)
    os.dup2(fd, 2)
    os.execvp(command[0], command)
_, status, use = os.wait4(pid, 0)
wall = time.monotonic() - start
if status != 0:
    sys.exit(script + ": failed: " + " ".join(command))
print("%.4f %.4f" % (wall, use.ru_utime + use.ru_stime))
' "$(basename "$0")" "$@"
}

# The median of the numbers on standard input, one a line.
median() {
    sort -g | awk '{t[NR] = $1} END {print (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2}'
}
