#!/usr/bin/env python3
"""Runs `fwlogtool stats` and the insight commands in turns, the order reversed
every round, so that a change in the machine's load during the run weighs on
all of them alike (hyperfine runs one command after the other), and prints each
one's median wall time and its ratio to that of stats.

Usage: interleaved.py FWLOGTOOL LOG [ROUNDS]   (default 15 rounds)
"""
import os
import statistics
import subprocess
import sys
import time

COMMANDS = {
    "stats": ["stats"],
    "top": ["top"],
    "top --by Owner": ["top", "--by", "Owner"],
    "histogram": ["histogram"],
    "histogram --bucket minute": ["histogram", "--bucket", "minute"],
    "scans": ["scans"],
}


def main():
    tool, log = sys.argv[1], sys.argv[2]
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 15
    times = {name: [] for name in COMMANDS}
    for round_number in range(rounds):
        order = list(COMMANDS) if round_number % 2 == 0 else list(reversed(COMMANDS))
        for name in order:
            start = time.perf_counter()
            subprocess.run([tool] + COMMANDS[name] + [log], stdout=subprocess.DEVNULL, check=True)
            times[name].append(time.perf_counter() - start)
    stats = statistics.median(times["stats"])
    for name, runs in times.items():
        median = statistics.median(runs)
        print(f"{name:27s} median {median * 1000:6.1f} ms  {median / stats:4.2f} x stats")
    print("load average after the runs: %.2f %.2f %.2f" % os.getloadavg())


if __name__ == "__main__":
    main()
