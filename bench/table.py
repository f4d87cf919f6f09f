"""Prints the benchmark table from bench/out/results.tsv.

    python3 bench/table.py RESULTS RUNS NPROC LIMIT_SECONDS

RESULTS has one line per run: N, row, run number, then "WALL USER SYS MAXRSS_KIB
STATUS CHECK" (tab-separated, the last field blank-separated).
"""
import statistics
import sys

ROWS = {
    "a": "nixwarden, no backup",
    "b": "nixwarden, backup",
    "c": "bare append loop",
    "d": "sed -i '$r fix.ini'",
    "e": "cp -p into a new dir",
    "f": "nixwarden in tmux 80x25",
    "g": "the calls the promise needs, in a loop",
    "p": "row a to its first page",
    "t": "nixwarden -r, no backup, 10 pages a directory",
    "s": "find -exec sed -i '$r fix.ini' {} + on that tree",
    "u": "nixwarden -r now, backup, on that tree",
}


def load(path):
    runs = {}
    with open(path) as lines:
        for line in lines:
            n, row, _run, rest = line.rstrip("\n").split("\t")
            wall, _user, _sys, rss, status, check = rest.split()
            runs.setdefault((int(n), row), []).append(
                {"wall": float(wall), "rss": int(rss), "status": status, "check": check})
    return runs


class Figure:
    """The median wall time of one row at one size, and what went wrong."""

    def __init__(self, runs):
        self.timedOut = any(r["status"] == "timeout" for r in runs)
        self.failed = any(r["check"] != "ok" or r["status"] not in ("0", "timeout") for r in runs)
        timed = [r["wall"] for r in runs if r["status"] != "timeout"]
        self.seconds = None if self.timedOut or not timed else statistics.median(timed)
        self.spread = (min(timed), max(timed)) if timed else None
        self.rssMiB = max(r["rss"] for r in runs) / 1024.0
        self.count = len(runs)

    def text(self, limit):
        if self.timedOut:
            return f">{limit:.0f}"
        mark = "!" if self.failed else ""
        # (milliseconds at least: a small site's runs take a few)
        digits = 4 if self.seconds < 0.1 else 3
        return f"{self.seconds:.{digits}f}{mark}"


def secondsOf(*figures):
    """The sum of the figures' median seconds, or None when one is missing."""
    if any(f is None or f.seconds is None for f in figures):
        return None
    return sum(f.seconds for f in figures)


def ratio(top, bottom):
    if top is None or bottom is None or bottom == 0:
        return None
    return top / bottom


def fmt(value, width=7, digits=2):
    return f"{value:{width}.{digits}f}" if value is not None else f"{'-':>{width}}"


def fixedCost(figures):
    """Row a's seconds at 10 pages less what 10 pages cost at 10,000: all but the pages."""
    small, large = secondsOf(figures.get((10, "a"))), secondsOf(figures.get((10000, "a")))
    if small is None or large is None:
        return None
    return small - 10 * large / 10000


def main():
    path, runCount, nproc, limit = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4])
    figures = {key: Figure(runs) for key, runs in load(path).items()}
    sizes = sorted({n for n, _ in figures})
    rows = [row for row in ROWS if any(r == row for _, r in figures)]

    print(f"nproc {nproc}; wall seconds, median of {runCount} runs, each on a fresh copy of the site")
    print()
    print("rows: " + "; ".join(f"{row} {ROWS[row]}" for row in rows))
    print()
    print(f"{'pages':>7} " + " ".join(f"{row:>9}" for row in rows))
    for n in sizes:
        cells = [figures[(n, row)].text(limit) if (n, row) in figures else "-" for row in rows]
        print(f"{n:>7} " + " ".join(f"{cell:>9}" for cell in cells))
    print()
    print(f"{'pages':>7} {'a/c':>7} {'b/c':>7} {'d/c':>7} {'e/c':>7} {'f/c':>7} {'g/c':>7} {'a/g':>7} {'b/(c+e)':>8} "
          f"{'f/a':>7} {'RSS a MiB':>10}")
    for n in sizes:
        t = {row: secondsOf(figures.get((n, row))) for row in ROWS}
        a = figures.get((n, "a"))
        print(f"{n:>7} " + " ".join([fmt(ratio(t['a'], t['c'])), fmt(ratio(t['b'], t['c'])),
                                     fmt(ratio(t['d'], t['c'])), fmt(ratio(t['e'], t['c'])),
                                     fmt(ratio(t['f'], t['c'])), fmt(ratio(t['g'], t['c'])),
                                     fmt(ratio(t['a'], t['g'])),
                                     fmt(ratio(t['b'], secondsOf(figures.get((n, "c")), figures.get((n, "e")))), 8),
                                     fmt(ratio(t['f'], t['a'])), fmt(a.rssMiB if a else None, 10, 1)]))
    treeSizes = [n for n in sizes if any((n, row) in figures for row in "tsu")]
    if treeSizes:
        print()
        print(f"{'pages':>7} {'t/a':>7} {'s/t':>7} {'u/(c+e)':>8} {'RSS t MiB':>10}")
        for n in treeSizes:
            t = {row: secondsOf(figures.get((n, row))) for row in ROWS}
            tree = figures.get((n, "t"))
            print(f"{n:>7} " + " ".join([fmt(ratio(t['t'], t['a'])), fmt(ratio(t['s'], t['t'])),
                                         fmt(ratio(t['u'], secondsOf(figures.get((n, "c")), figures.get((n, "e")))), 8),
                                         fmt(tree.rssMiB if tree else None, 10, 1)]))
    growth = ratio(secondsOf(figures.get((100000, "a"))), secondsOf(figures.get((10000, "a"))))
    print()
    print(f"growth of a, t(100000)/t(10000): {fmt(growth, 0)}")
    fixed = fixedCost(figures)
    if fixed is not None:
        print(f"fixed cost of a, t(10) less 10 pages at the rate of 10000: {fixed * 1000:.2f} ms")
    notes = []
    if any(f.failed for f in figures.values()):
        notes.append("! a run of that row failed its check or exited non-zero (bench/out/faults/)")
    if any(f.timedOut for f in figures.values()):
        notes.append(f">{limit:.0f} a run was killed at the time limit; the row was given up at that size")
    for note in notes:
        print(note)

    print()
    print("goals")
    goals = []
    # a over the bare loop, and over the loop that makes the calls the promise needs: each
    # with its first bound and the stricter one set later
    for n, bound in ((10, 3.0), (10000, 2.0), (100000, 2.0), (10000, 1.5), (100000, 1.3)):
        goals.append((f"a/c at {n} pages", ratio(secondsOf(figures.get((n, "a"))), secondsOf(figures.get((n, "c")))),
                      bound, "<="))
    for n, bound in ((10000, 1.15), (100000, 1.15), (10000, 1.05), (100000, 1.0)):
        goals.append((f"a/g at {n} pages", ratio(secondsOf(figures.get((n, "a"))), secondsOf(figures.get((n, "g")))),
                      bound, "<="))
    goals.append(("a t(100000)/t(10000)", growth, 11.0, "<="))
    for n in (10000, 100000):
        goals.append((f"b/(c+e) at {n} pages", ratio(secondsOf(figures.get((n, "b"))),
                                                      secondsOf(figures.get((n, "c")), figures.get((n, "e")))),
                      2.0, "<="))
    goals.append(("fixed cost of a, ms", fixed * 1000 if fixed is not None else None, 2.0, "<="))
    a100 = figures.get((100000, "a"))
    goals.append(("peak RSS of a at 100000, MiB", a100.rssMiB if a100 else None, 29.2, "<="))
    # the tree of 1,000 directories of 10 pages: beside one directory of its 10,000 pages, and
    # beside find -exec sed over the same tree (s/t at least 5); with the backup, beside the
    # bare loop and a copy of the pages made and put on disk
    goals.append(("t/a at 10000 pages", ratio(secondsOf(figures.get((10000, "t"))), secondsOf(figures.get((10000, "a")))),
                  1.3, "<="))
    goals.append(("s/t at 10000 pages", ratio(secondsOf(figures.get((10000, "s"))), secondsOf(figures.get((10000, "t")))),
                  5.0, ">="))
    goals.append(("u/(c+e) at 10000 pages", ratio(secondsOf(figures.get((10000, "u"))),
                                                  secondsOf(figures.get((10000, "c")), figures.get((10000, "e")))),
                  2.0, "<="))
    tree10k = figures.get((10000, "t"))
    goals.append(("peak RSS of t at 10000, MiB", tree10k.rssMiB if tree10k else None, 64.0, "<="))
    # f over a at the one size row f ran (-f SIZE): the first bound and the stricter one,
    # asked at 10,000 and at 100,000 pages
    fn = [n for n, row in figures if row == "f"]
    if fn:
        n = fn[0]
        for bound in (3.0, 1.1):
            goals.append((f"f/a at {n} pages",
                          ratio(secondsOf(figures.get((n, "f"))), secondsOf(figures.get((n, "a")))), bound, "<="))
    for name, value, bound, op in goals:
        if value is None:
            verdict = "not measured"
        else:
            met = value <= bound if op == "<=" else value >= bound if op == ">=" else value < bound
            verdict = "met" if met else "MISSED"
        print(f"  {name:<30} {fmt(value, 8)}  {op} {bound:<5g} {verdict}")


if __name__ == "__main__":
    main()
