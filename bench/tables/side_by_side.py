#!/usr/bin/env python3
"""The ticket table bench beside the reference runtime's, phase by phase, as ratios.

    bench/tables/side_by_side.py BENCH_TABLES REFERENCE_BENCH [RECORDS] [ROUNDS]

BENCH_TABLES is build/bench/tables/bench_tables; REFERENCE_BENCH the reference runtime's bench of
the same work (it takes FOLDER RECORDS and prints a tab-separated line per phase). The two run in
turn (ours, the reference, ours, ...): one round of each not counted, then ROUNDS (default 5).
Each phase's ratio is taken round by round and the median given, for processor and wall time.
Processor time: ours is the child's getrusage per phase (the bench prints it); the reference's is
read from the kernel's accounting of its threads (/proc/PID/task/*/schedstat) as each phase line
comes, so that both include the opening and closing around the timed loop. Before each run the
disks are synced, so that neither program's phases share the machine with the writing back of the
other's files.
"""
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

PHASES = [  # ours, the reference's
    ("append (exclusive, no index)", "append (exclusive, no index)"),
    ("index build dtos(date)+time+ticket", "index build dtos(date)+time+ticket"),
    ("index build, key by the expression engine", "index build dtos(date)+time+ticket"),
    ("soft seeks of a date prefix (exclusive)", "soft seeks of a date prefix (exclusive)"),
    ("soft seeks of a date prefix (shared)", "soft seeks of a date prefix (shared)"),
    ("appends with index upkeep (exclusive)", "appends with index upkeep (exclusive)"),
    ("appends with index upkeep (shared)", "appends with index upkeep (shared)"),
]


def ours(binary, folder, records):
    out = subprocess.run([binary, folder, str(records)], check=True, capture_output=True, text=True).stdout
    phases = {}
    for line in out.splitlines():
        m = re.match(r"(.+?)\s+([\d.]+) s\s+cpu\s+([\d.]+) s", line)
        if m:
            phases[m.group(1).strip()] = (float(m.group(2)), float(m.group(3)))
    return phases


def threads_cpu(pid):
    total = 0
    try:
        for tid in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                total += int(f.read().split()[0])
    except FileNotFoundError:
        pass
    return total / 1e9


def reference(binary, folder, records):
    os.makedirs(folder, exist_ok=True)
    p = subprocess.Popen([binary, folder, str(records)], stdout=subprocess.PIPE, text=True)
    phases, last = {}, 0.0
    for line in p.stdout:
        cpu = threads_cpu(p.pid)
        parts = line.rstrip("\n").split("\t")
        if len(parts) >= 2:
            phases[parts[0].strip()] = (float(parts[1]), cpu - last)
        last = cpu
    if p.wait() != 0:
        sys.exit(f"{binary} failed")
    return phases


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    bench, ref = sys.argv[1], sys.argv[2]
    records = int(sys.argv[3]) if len(sys.argv) > 3 else 1_000_000
    rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 5
    with open("/proc/loadavg") as f:
        load_before = f.read().split()[0]
    with tempfile.TemporaryDirectory() as tmp:
        q, r = [], []
        for i in range(rounds + 1):
            # Each program starts with the other's files written out: the kernel writing back the
            # last run's few hundred megabytes beside a phase slows it by up to half.
            os.sync()
            a = ours(bench, os.path.join(tmp, "ours"), records)
            os.sync()
            b = reference(ref, os.path.join(tmp, "ref"), records)
            shutil.rmtree(os.path.join(tmp, "ref"), ignore_errors=True)
            if i > 0:
                q.append(a)
                r.append(b)
    with open("/proc/loadavg") as f:
        load_after = f.read().split()[0]
    print(f"{records} records, {rounds} rounds, load {load_before} before and {load_after} after")
    print("| phase | ours wall / processor | reference wall / processor | ratio processor (wall) | range of the processor ratio |")
    print("|---|---|---|---|---|")
    for mine, theirs in PHASES:
        med = lambda rows, name, k: statistics.median(x[name][k] for x in rows)
        cpu = [q[i][mine][1] / r[i][theirs][1] for i in range(rounds)]
        wall = [q[i][mine][0] / r[i][theirs][0] for i in range(rounds)]
        print(f"| {mine} | {med(q, mine, 0):.3f} s / {med(q, mine, 1):.3f} s | {med(r, theirs, 0):.3f} s / "
              f"{med(r, theirs, 1):.3f} s | **{statistics.median(cpu):.2f}** ({statistics.median(wall):.2f}) | "
              f"{min(cpu):.2f}-{max(cpu):.2f} |")


if __name__ == "__main__":
    main()
