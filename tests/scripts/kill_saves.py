#!/usr/bin/env python3
"""Kills saves with SIGKILL at random moments and checks what the next open finds.

Two kinds of save: the window's (runo_savekill save, which saves through CRUNODoc again and
again) and `runo-tool copy`. After every kill, `runo_savekill check` opens the catalogue as
the window does and says which version it holds; the catalogue and every fact of its sidecar
must be of that one version, and it must be the version before the save that was cut short or
the one it was writing.

usage: kill_saves.py RUNO_SAVEKILL RUNO_TOOL [--kills N] [--discs N] [--seed N]
"""

import argparse
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time


def check(helper, catalogue):
    """The version the catalogue opens as, whether a pending sidecar was there, and whether
    the pair belongs together."""
    result = subprocess.run([helper, "check", catalogue], capture_output=True, text=True)
    fields = result.stdout.split()
    if len(fields) != 3:
        return None, False, False
    return int(fields[0]), fields[2] == "pending", result.returncode == 0


def timed(command):
    start = time.monotonic()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return time.monotonic() - start


def kill_window_saves(helper, folder, kills, discs, rng, outcomes, failures):
    catalogue = os.path.join(folder, "window.runo")
    # One save to start from, and how long a save takes.
    took = timed([helper, "save", catalogue, str(discs), "2"]) / 2
    on_disk, _, ok = check(helper, catalogue)
    if not ok:
        failures.append("window: the first save does not open as a pair")
        return
    for _ in range(kills):
        process = subprocess.Popen([helper, "save", catalogue, str(discs)], stdout=subprocess.PIPE, text=True)
        first = process.stdout.readline()
        if not first.startswith("saving"):
            failures.append("window: the saver did not start: %r" % first)
            process.kill()
            process.wait()
            return
        time.sleep(rng.uniform(0, 3 * took))
        process.send_signal(signal.SIGKILL)
        rest = process.stdout.read()
        process.wait()
        lines = [first.strip()] + [line for line in rest.splitlines() if line]
        state, number = lines[-1].split()
        number = int(number)
        version, pending, ok = check(helper, catalogue)
        if state == "saving":
            before = number - 1 if number > 1 else on_disk
            allowed = {before: "mid-save, old pair", number: "mid-save, new pair"}
        else:
            allowed = {number: "between saves"}
        if not ok or version not in allowed:
            failures.append("window: after %s the open found version %s (pair %s)" % (lines[-1], version, ok))
            outcome = "inconsistent"
        else:
            outcome = allowed[version]
            if pending:
                outcome += ", completed at open" if version == number else ", pending sidecar dropped at open"
        outcomes["window: " + outcome] = outcomes.get("window: " + outcome, 0) + 1
        on_disk = version


def kill_copies(helper, tool, folder, kills, discs, rng, outcomes, failures):
    sources = {}
    for version in (1, 2):
        sources[version] = os.path.join(folder, "source%d.runo" % version)
        subprocess.run([helper, "source", sources[version], str(discs), str(version)], check=True)
    target = os.path.join(folder, "copy.runo")
    took = timed([tool, "copy", sources[1], target])
    on_disk, _, ok = check(helper, target)
    if not ok or on_disk != 1:
        failures.append("copy: the first copy does not open as a pair")
        return
    landed = 0
    tries = 0
    # The time a copy takes swings with the machine's load: the kill's window shrinks after a
    # copy that finished first and grows back after one that was killed, so that the kills land
    # on a busy machine too.
    span = took
    while landed < kills and tries < 10 * kills:
        tries += 1
        new = 3 - on_disk
        process = subprocess.Popen([tool, "copy", sources[new], target], stderr=subprocess.DEVNULL)
        # Half the kills anywhere in the copy, half in its last part, where the catalogue and
        # the sidecar are put in place.
        time.sleep(rng.uniform(0, span) if rng.random() < 0.5 else rng.uniform(0.6 * span, 1.1 * span))
        finished = process.poll() is not None
        span = span * 0.75 if finished else min(took, span * 1.1)
        if not finished:
            process.send_signal(signal.SIGKILL)
            landed += 1
        process.wait()
        version, pending, ok = check(helper, target)
        if finished:
            allowed = {new: "copy finished before the kill"}
        else:
            allowed = {on_disk: "mid-copy, old pair", new: "mid-copy, new pair"}
        if not ok or version not in allowed:
            failures.append("copy: killed copying %d over %d, the open found %s (pair %s)" % (new, on_disk, version, ok))
            outcome = "inconsistent"
        else:
            outcome = allowed[version]
            if pending:
                outcome += ", completed at open" if version == new else ", pending sidecar dropped at open"
        outcomes["copy: " + outcome] = outcomes.get("copy: " + outcome, 0) + 1
        if version in (1, 2):
            on_disk = version
    if landed < kills:
        failures.append("copy: only %d of %d kills landed before the copy finished" % (landed, kills))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("helper")
    parser.add_argument("tool")
    parser.add_argument("--kills", type=int, default=100)
    parser.add_argument("--discs", type=int, default=20000)
    parser.add_argument("--seed", type=int, default=None)
    args = parser.parse_args()
    seed = args.seed if args.seed is not None else random.randrange(1 << 30)
    rng = random.Random(seed)
    folder = tempfile.mkdtemp(prefix="runo-kill-")
    outcomes = {}
    failures = []
    try:
        kill_window_saves(args.helper, folder, args.kills, args.discs, rng, outcomes, failures)
        kill_copies(args.helper, args.tool, folder, args.kills, args.discs, rng, outcomes, failures)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print("seed %d, %d kills of each" % (seed, args.kills))
    for outcome in sorted(outcomes):
        print("  %4d  %s" % (outcomes[outcome], outcome))
    for failure in failures:
        print("FAILED: " + failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
