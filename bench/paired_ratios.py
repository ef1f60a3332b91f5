#!/usr/bin/env python3
"""Whole-process speed of runo-tool against its yardsticks, pinned to few processors.

Runs each pair of commands in turn (A B A B ...) and prints, for each pair, the median wall
time, CPU time and peak memory of either side and the median of the pair-by-pair ratios A/B:
pairing keeps the ratio meaningful when the machine's speed drifts during the run.

  bench/paired_ratios.py BUILD [--cpus 0,1] [--runs 5] [--old OLD_RUNO_TOOL] [--work DIR]

BUILD is the build folder (its tools/runo-tool and bench/makecatalogue are used). The pairs:
  copy     runo-tool copy           vs xmllint --noout of the same catalogue as XML
  import   runo-tool import         vs xmllint --stream --noout (--huge: no limit on text sizes)
each on the 100,000-disc catalogue (12 tracks a disc) and the 1,000,000-disc one (12 tracks a
disc), the copy's yardstick only where xmllint's tree fits in memory. xmllint reads the XML
converted to UTF-8. With --old also copy, import and find (all fields) against the older
runo-tool. --cpus all runs unpinned. The catalogues are made once in the work folder and kept.
"""

import argparse
import os
import statistics
import subprocess
import sys
import time

CATALOGUES = {
    "100k": ("2000", "100000", "1200000", "7"),
    "1M-12": ("20000", "1000000", "12000000", "11"),
}

DOM_LIMIT = 512 << 20

TO_UTF8 = """
import sys
text = open(sys.argv[1], "rb").read().decode("cp932")
head, _, rest = text.partition("?>")
open(sys.argv[2], "wb").write((head.replace('"Shift_JIS"', '"UTF-8"') + "?>" + rest).encode("utf-8"))
"""


def run_once(argv):
    start = time.monotonic()
    with open(os.devnull, "wb") as null:
        proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=null, stderr=null)
        _, status, usage = os.wait4(proc.pid, 0)
    wall = time.monotonic() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("failed: " + " ".join(argv))
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0


def paired(name, a, b, runs, before=None):
    if before:
        subprocess.run(before, check=True)
    run_once(a)  # warm-up, not counted
    run_once(b)
    fa, fb, ratios = [], [], []
    for _ in range(runs):
        if before:
            subprocess.run(before, check=True)
        ra = run_once(a)
        if before:
            subprocess.run(before, check=True)
        rb = run_once(b)
        fa.append(ra)
        fb.append(rb)
        ratios.append(ra[0] / rb[0])

    def med(rows, i):
        return statistics.median(r[i] for r in rows)

    print(f"{name:28s} A {med(fa, 0):7.3f} s wall {med(fa, 1):7.3f} s cpu {med(fa, 2):7.0f} MiB | "
          f"B {med(fb, 0):7.3f} s wall {med(fb, 1):7.3f} s cpu {med(fb, 2):7.0f} MiB | "
          f"A/B {statistics.median(ratios):.3f} ({min(ratios):.3f}..{max(ratios):.3f})", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("--cpus", default="0,1")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--old")
    parser.add_argument("--work", default=os.path.join(os.environ.get("TMPDIR", "/tmp"), "runo-paired"))
    parser.add_argument("--only", help="comma-separated catalogue names (" + ",".join(CATALOGUES) + ")")
    args = parser.parse_args()

    tool = os.path.join(args.build, "tools", "runo-tool")
    make = os.path.join(args.build, "bench", "makecatalogue")
    os.makedirs(args.work, exist_ok=True)
    if args.cpus != "all":
        # The children inherit the mask, and the program's worker count follows it.
        os.sched_setaffinity(0, {int(c) for c in args.cpus.split(",")})
    print(f"processors: {sorted(os.sched_getaffinity(0))}")

    names = args.only.split(",") if args.only else list(CATALOGUES)
    for name in names:
        cat = os.path.join(args.work, name + ".runo")
        xml = os.path.join(args.work, name + ".xml")
        if not os.path.exists(cat):
            subprocess.run([make, cat, *CATALOGUES[name]], check=True)
        if not os.path.exists(xml):
            subprocess.run([tool, "export", cat, xml], check=True)
        # xmllint reads "Shift_JIS" with the system's SHIFT_JIS, which lacks code page 932's
        # characters (①, ～): its yardstick reads the same document in UTF-8.
        utf8 = os.path.join(args.work, name + ".utf8.xml")
        if not os.path.exists(utf8):
            # In a process of its own: the runs' peak memory would otherwise count this
            # script's (a child's peak starts from its parent's).
            subprocess.run([sys.executable, "-c", TO_UTF8, xml, utf8], check=True)
        print(f"{name}: {os.path.getsize(cat)} bytes, as XML {os.path.getsize(xml)} bytes ({os.path.getsize(utf8)} in UTF-8)")
        out = os.path.join(args.work, "out.runo")
        drop = ["rm", "-f", out]
        if os.path.getsize(utf8) < DOM_LIMIT:
            paired(f"{name} copy / xmllint", [tool, "copy", cat, out], ["xmllint", "--noout", utf8], args.runs)
        else:
            # xmllint's tree of a document this large takes over ten times its size in memory.
            print(f"{name} copy / xmllint: not run, the XML is over {DOM_LIMIT >> 20} MiB")
        paired(f"{name} import / xmllint stream", [tool, "import", out, xml], ["xmllint", "--stream", "--huge", "--noout", utf8],
               args.runs, before=drop)
        if args.old:
            paired(f"{name} copy new / old", [tool, "copy", cat, out], [args.old, "copy", cat, out], args.runs)
            paired(f"{name} import new / old", [tool, "import", out, xml], [args.old, "import", out, xml], args.runs,
                   before=drop)
            paired(f"{name} find new / old", [tool, "find", cat, "空", "--field", "all"],
                   [args.old, "find", cat, "空", "--field", "all"], args.runs)


if __name__ == "__main__":
    main()
