#!/usr/bin/env python3
"""Faults at every file call: the real program, run under strace's fault injection.

A small run (three pages; without backup, with backup, with a command-line tail, and --undo on
pages that carry the fix once) is first
traced once to find every file and directory system call the program itself makes (those of
the loader before main are left alone). Then each call at each of its positions is made to
fail with each error that makes sense for it, one run per case, and after every run the six
rules are checked:

  1. the run ends by itself (no signal, no hang, no sanitizer report) with the status that says
     how: 0 after a summary with every page fixed (or restored), 1 after a summary with a page
     left, 3 without a summary;
  2. every page holds its old bytes, or its old bytes and exactly one fix; every copy in
     NWBACKUP is whole, or it is not there and the run said so;
  3. a page reported converted holds the fix, a page that holds it is reported converted, the
     summary's counts match the lines printed;
  4. "Backup files were saved ..." only with every page copied whole and the copies put on
     disk; "Log file saved ..." only with every page line in the log and the log put on disk,
     otherwise a line says the log is not complete;
  5. nothing changes without a message (a page left as it was, a copy missing, a log cut short);
  6. nothing outside the page directory and the starting directory is written.

One run starts in public_html beside a sibling public_ftp holding the same files: both short
names begin PUBLIC~, and rule 6 then also holds the sibling to every byte it had, so that a
directory whose reading failed never comes to name the other.

The undo is judged by the same rules for its own work: every page holds its bytes with the fix
or without it, a page cut back is reported restored and only such a page, a page left with its
fix after a summary has a red line, the counts and the log match the lines.

A tree run (-r) over pages at three levels is judged by the same rules, each page by its path
from the top, the copies in NWBACKUP's directories of the same names; a page of a directory
passed over is said by that directory's red line.

A run over 300 pages in the working directory, and its undo, have the drive open pages ahead
on a helper thread: strace -f follows it, and counts each thread's calls apart, so a position
there falls on that call of each thread; a few positions per call of each thread are taken.

Also runs under a file size limit, and two double faults. Prints one table line per case:
scenario, call, error, position, what the call was working on, and the outcome.

What strace cannot do faithfully, and how it is judged:
  - an injected call is not performed: a "failed" close leaves the descriptor open, a "failed"
    write writes nothing; only what the program then did and said is judged;
  - a short write (retval=1) writes nothing at all; a program that writes the rest writes it at
    the old offset, one byte short: a copy made by such a retried write is not judged;
  - a call of the loader, the C library's start-up or a sanitizer's runtime is never injected
    (positions count from the program's own first call, and calls on descriptors the program did
    not open are left alone).

Exit status: 0 when every row holds, 1 otherwise, 77 when strace is not there (a skip).

    python3 tests/fault_injection.py --program build/nixwarden [--jobs 8] [--sample N]
"""
import argparse
import concurrent.futures
import os
import re
import resource
import shutil
import subprocess
import sys
import tempfile

FIX = b"<script>window.open=function(){};</script>\r\n"
# Pages a little longer than the listing, so that a file size limit can fall between them.
PAGES = {"a.htm": b"<p>page a</p>\r\n" * 80, "b.htm": b"<p>page b</p>\r\n" * 94, "c.htm": b"<p>page c</p>\r\n" * 107}
# Enough pages in the working directory for the drive to open them ahead on its helper thread:
# the faults then fall on that thread's calls too (strace -f follows it).
# A tree of pages at three levels, by host path from the top.
TREE = {"a.htm": b"<p>page a</p>\r\n" * 80, "sub/b.htm": b"<p>page b</p>\r\n" * 94,
        "sub/deep/c.htm": b"<p>page c</p>\r\n" * 107}
MANY = {"p%03d.htm" % i: b"<p>page %d</p>\r\n" % i * (20 + i % 7) for i in range(1, 301)}
# The positions kept per call of the tree run besides those inside a page, a copy or the log.
TREE_SAMPLE = 12
# The positions kept per call of the runs over many pages (the first, the last and some between).
MANY_SAMPLE = 5
# Other files between the pages, so that the listing needs a second refill and the line of the
# last page lies across the two: a read that fails there fails in the middle of a line.
OTHERS = {"b%02d.txt" % i: b"other" for i in range(1, 11)}
# File size limits that cut the copies and the appends one after the other, and none. At a
# page's own length its append cannot put a byte: that is when the system sends SIGXFSZ.
LIMITS = (1100, 1200, 1230, 1300, 1410, 1430, 1500, 1605, 1700)

# The errors that make sense for each call; "short" is a write that puts one byte only.
ERRORS = {
    "openat": ["EIO", "EACCES", "EINTR", "EMFILE", "ENOSPC", "EROFS"],
    "close": ["EIO", "EINTR", "ENOSPC"],
    "read": ["EIO", "EINTR", "EAGAIN"],
    "pread64": ["EIO", "EINTR", "EAGAIN"],
    "write": ["EIO", "ENOSPC", "EINTR", "short"],
    "pwrite64": ["EIO", "ENOSPC", "EINTR", "EAGAIN", "EFBIG", "short"],
    "newfstatat": ["EIO", "EACCES", "EINTR"],
    "getdents64": ["EIO", "EACCES", "EINTR"],
    "ftruncate": ["EIO", "EINTR", "EROFS"],
    "flock": ["EINTR", "EAGAIN", "ENOLCK"],
    "fcntl": ["EINTR", "EAGAIN"],
    "mkdir": ["EIO", "ENOSPC", "EACCES", "EROFS", "EINTR"],
    "chdir": ["EIO", "EACCES", "EINTR"],
    "getcwd": ["EIO", "EACCES", "EINTR"],
    "unlink": ["EIO", "EACCES"],
    "utimensat": ["EIO", "EPERM"],
    "fchmod": ["EIO", "EPERM"],
    "fchown": ["EIO", "EPERM"],
    # the backup's copies put on disk before the first page changes, and the log before the
    # summary says it was saved
    "syncfs": ["EIO", "ENOSPC", "EROFS"],
    "fdatasync": ["EIO", "ENOSPC", "EROFS"],
    "statfs": ["EIO"],
    "lseek": ["EIO"],
}
MARK_CALL = "rt_sigaction"  # the program's first own call sets its handler for SIGINT

SCENARIOS = {
    # name: (arguments, standard input, pages live in start/site)
    "plain": ([], b"site/\r\nn\r\nfix.ini\r\n", True),
    "backup": ([], b"site/\r\ny\r\ny\r\ny\r\ny\r\n", True),
    "tail": (["go"], b"y\r\ny\r\ny\r\n", False),
    # the tail's run, started in public_html beside public_ftp (the same files in both)
    "sibling": (["go"], b"y\r\ny\r\ny\r\n", False),
    # the pages carry the fix once already; the undo cuts it off
    "undo": (["--undo"], b"fix.ini\r\nfix.ini\r\n", False),
    # 300 pages in the working directory, without backup, and undone
    "many": ([], b"\r\nn\r\nfix.ini\r\n", False),
    "manyundo": (["--undo"], b"fix.ini\r\nfix.ini\r\n", False),
    # the tail's run over a tree, from its top
    "tree": (["-r", "go"], b"y\r\ny\r\ny\r\n", False),
}
UNDO_SCENARIOS = ("undo", "manyundo")
SMALL_SCENARIOS = ("plain", "backup", "tail", "undo")
# Runs from the command-line tail: the current directory, backed up, its pages named alone.
TAIL_SCENARIOS = ("tail", "sibling", "tree")
TREE_SCENARIOS = ("tree",)
# The starting directory of a scenario (start, unless named here), and the sibling whose short
# name begins the same as its own.
START_NAMES = {"sibling": "public_html"}
SIBLING = "public_ftp"


# The summary's lines for the pages left as they were, one for each reason; together they count
# every red page line.
LEFT_LINE = re.compile(r"^ ?(\d+)  (files were locked or in use and couldn't be modified\."
                       r"|files were symbolic links and couldn't be modified\."
                       r"|entries were not regular files and couldn't be modified\."
                       r"|files were the same files as other pages and couldn't be modified\."
                       r"|files were gone and couldn't be modified\."
                       r"|files couldn't be modified: .*\."
                       r"|files were left changed and couldn't be put back\.)$")


def left_count(out):
    """The pages the summary says were left as they were, for every reason."""
    return sum(int(m.group(1)) for m in (LEFT_LINE.match(l) for l in out) if m)


def pages_of(scenario):
    """The pages of a scenario's site, by host name."""
    return MANY if scenario.startswith("many") else TREE if scenario in TREE_SCENARIOS else PAGES
# The line of a run refused because another run holds its directory.
ANOTHER_RUN = "Another Nixwarden run is working on this directory; try again when it is done."

def parse_args():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", default=os.path.join(os.path.dirname(__file__), "..", "build", "nixwarden"))
    parser.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 1))
    parser.add_argument("--sample", type=int, default=0,
                        help="keep at most about this many positions per call and error (0: all)")
    parser.add_argument("--scenario", action="append", help="only these scenarios")
    parser.add_argument("--call", action="append", help="only these calls")
    parser.add_argument("--timeout", type=float, default=20.0)
    parser.add_argument("--keep", action="store_true", help="keep the scratch directories of failed rows")
    return parser.parse_args()


# ---------------------------------------------------------------------------------------------
# The scratch directory of one run

def make_tree(scenario):
    root = tempfile.mkdtemp(prefix="nwfi")
    start = os.path.join(root, START_NAMES.get(scenario, "start"))
    os.mkdir(start)
    pages = os.path.join(start, "site") if SCENARIOS[scenario][2] else start
    os.makedirs(pages, exist_ok=True)
    # the run looks for the fix in its current directory, which the backup moves to the pages
    for where in {start, pages}:
        with open(os.path.join(where, "fix.ini"), "wb") as f:
            f.write(FIX)
    site = pages_of(scenario)
    for name, body in list(site.items()) + list(OTHERS.items()):
        os.makedirs(os.path.dirname(os.path.join(pages, name)), exist_ok=True)
        with open(os.path.join(pages, name), "wb") as f:
            f.write(body + FIX if scenario in UNDO_SCENARIOS and name in site else body)
    if scenario in START_NAMES:
        shutil.copytree(start, os.path.join(root, SIBLING))
    return root, start, pages


def sibling_changes(scenario, root):
    """What differs in the sibling from what make_tree put there: names of files changed, added
    or gone (nothing for a scenario without one)."""
    if scenario not in START_NAMES:
        return []
    sibling = os.path.join(root, SIBLING)
    made = dict(list(pages_of(scenario).items()) + list(OTHERS.items()) + [("fix.ini", FIX)])
    now = {}
    for name in (os.listdir(sibling) if os.path.isdir(sibling) else []):
        path = os.path.join(sibling, name)
        now[name] = None  # a directory (a backup made there), say
        if os.path.isfile(path):
            with open(path, "rb") as f:
                now[name] = f.read()
    return sorted(n for n in set(made) | set(now) if made.get(n) != now.get(n))


def run_program(program, scenario, strace_options, timeout, limit=None):
    arguments, stdin, _ = SCENARIOS[scenario]
    root, start, pages = make_tree(scenario)
    command = [program] + arguments
    if strace_options is not None:
        command = ["strace", "-f", "-qq"] + strace_options + ["--"] + command
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TERM": "dumb", "HOME": root,
           "ASAN_OPTIONS": "halt_on_error=1:detect_leaks=0", "UBSAN_OPTIONS": "halt_on_error=1"}

    def limited():
        if limit is not None:
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

    result = {"root": root, "start": start, "pages": pages, "timedOut": False}
    try:
        done = subprocess.run(command, input=stdin, cwd=start, env=env, capture_output=True,
                              timeout=timeout, preexec_fn=limited, start_new_session=True)
        result.update(out=done.stdout, err=done.stderr, status=done.returncode)
    except subprocess.TimeoutExpired as expired:
        result.update(out=expired.stdout or b"", err=expired.stderr or b"", status=None, timedOut=True)
    return result


# ---------------------------------------------------------------------------------------------
# The reference trace: every call of the program's own, and what it was working on

LINE = re.compile(r"^(\d+)\s+(\w+)\((.*)\)\s+=\s+(-?\d+|\?)")
UNFINISHED = re.compile(r"^(\d+)\s+(\w+)\((.*) <unfinished \.\.\.>$")
RESUMED = re.compile(r"^(\d+)\s+<\.\.\. (\w+) resumed>(.*)$")


def where_of(call, args, fds):
    """A short text for what a call works on: the file's last parts, or its kind."""
    def short(path):
        parts = path.rstrip("/").split("/")
        if "NWBACKUP" in parts:
            return "copy " + "/".join(parts[parts.index("NWBACKUP"):])
        name = parts[-1]
        if name.lower() in PAGES or name.lower() in MANY or name.lower() in TREE_NAMES:
            return "page " + name
        if name.lower() in ("nixward.log", "dir.tmp", "fix.ini"):
            return name.lower()
        return "dir " + (name or "/")

    quoted = re.findall(r'"((?:[^"\\]|\\.)*)"', args)
    first = args.split(",")[0].strip()
    if call in ("openat", "newfstatat", "utimensat") and first.isdigit() and quoted and quoted[0]:
        return "stat " + short(fds.get(int(first), "?") + "/" + quoted[0])
    if call in ("openat", "newfstatat", "mkdir", "chdir", "unlink", "statfs") and quoted and quoted[0]:
        text = short(quoted[0])
        return ("stat " + text) if call == "newfstatat" and not text.startswith("dir ") else text
    if first.isdigit():
        fd = int(first)
        if fd == 0:
            return "stdin"
        if fd in (1, 2):
            return "stdout" if fd == 1 else "stderr"
        if fd not in fds:
            return "unknown fd%d" % fd  # not opened by a traced call: a sanitizer's own pipe
        return short(fds[fd])
    return call


TREE_NAMES = {name.split("/")[-1] for name in TREE}


def copies_in(backup_dir):
    """Every file below NWBACKUP, by its path from there."""
    copies = {}
    for where, _, names in os.walk(backup_dir):
        for name in names:
            path = os.path.join(where, name)
            with open(path, "rb") as f:
                copies[os.path.relpath(path, backup_dir)] = f.read()
    return copies


def passed_over(out):
    """The paths from the top of the directories a tree run said it passed over."""
    found = []
    for line in out:
        m = re.match(r"^(.*\\)(?: passed over: | is held by another run)", line)
        if m:
            # the top is named .\ and its pages by their names alone
            found.append("" if m.group(1) == ".\\" else m.group(1))
    return found


def reference(program, scenario, timeout):
    trace = tempfile.NamedTemporaryFile(prefix="nwfi-trace", delete=False)
    trace.close()
    calls = ",".join(sorted(ERRORS) + [MARK_CALL])
    result = run_program(program, scenario, ["-o", trace.name, "-e", "trace=" + calls], timeout)
    with open(trace.name) as f:
        lines = f.readlines()
    os.unlink(trace.name)
    shutil.rmtree(result["root"], ignore_errors=True)
    seen = {}
    started = False
    fds = {}
    phase = "start"
    positions = []  # (call, position, "phase: what it works on")
    pending = {}  # a call of one thread cut off by another's: its name and arguments
    main_pid = None
    before_start = {}  # the main thread's calls before the program's own first, by name
    for text in lines:
        # With more than one thread a call may be cut in two lines: put it back together.
        cut = UNFINISHED.match(text)
        if cut:
            pending[cut.group(1)] = (cut.group(2), cut.group(3))
            continue
        resumed = RESUMED.match(text)
        if resumed and resumed.group(1) in pending:
            call, head = pending.pop(resumed.group(1))
            text = "%s %s(%s%s" % (resumed.group(1), call, head, resumed.group(3))
        m = LINE.match(text)
        if not m:
            continue
        pid, call, args, ret = m.group(1), m.group(2), m.group(3), m.group(4)
        main_pid = main_pid or pid
        helper = pid != main_pid
        # strace counts the calls of each thread apart: a position is a thread's own
        seen[(pid, call)] = seen.get((pid, call), 0) + 1
        if call == MARK_CALL:
            if not started and "SIGINT" in args:
                started = True
                before_start = {c: n for (p, c), n in seen.items() if p == pid}
            continue
        where = where_of(call, args, fds)
        # the phase of the run a call belongs to, from the calls that open each one
        if helper:
            pass
        elif call in ("chdir", "mkdir") and phase == "start":
            phase = "backup"
        elif call == "openat" and where == "fix.ini":
            phase = "fix"
        elif call == "close" and where == "fix.ini":
            phase = "listing"
        elif call == "openat" and where == "nixward.log":
            phase = "log"
        elif call == "openat" and where == "dir.tmp" and "O_RDONLY" in args:
            phase = "walk"
        if call == "openat" and ret.lstrip("-").isdigit() and int(ret) >= 0:
            quoted = re.findall(r'"((?:[^"\\]|\\.)*)"', args)
            if quoted:
                path = quoted[0]
                first = args.split(",")[0].strip()
                if first.isdigit():
                    path = fds.get(int(first), "") + "/" + path
                fds[int(ret)] = path
        if call == "close" and args.strip().isdigit():
            fds.pop(int(args.strip()), None)
        # A position of the helper's falls on the main thread's call at that position too: one
        # the loader made before the program started is left alone, as the main thread's are.
        early = helper and seen[(pid, call)] <= before_start.get(call, 0)
        if started and not where.startswith("unknown fd") and not early:
            positions.append((call, seen[(pid, call)], ("ahead" if helper else phase) + ": " + where))
    return positions


def sample(positions, budget, every_page=True):
    """All positions, or at most about budget per call: always the first and the last, and (with
    every_page) every one inside a page's append, the backup copy and the log."""
    if budget <= 0:
        return distinct(positions)
    by_call = {}
    for p in positions:
        # the helper thread's calls are sampled apart from the main thread's
        by_call.setdefault((p[0], p[2].startswith("ahead: ")), []).append(p)
    kept = []
    for call, items in by_call.items():
        step = max(1, len(items) // budget)
        for i, p in enumerate(items):
            w = p[2]
            if (i == 0 or i == len(items) - 1 or i % step == 0
                    or (every_page and (": page " in w or ": copy " in w or w.endswith(": nixward.log")))):
                kept.append(p)
    return distinct(kept)


def distinct(positions):
    """One case for each call and position: strace counts each thread's calls apart, so a fault
    at a position falls on that call of every thread."""
    unique = {}
    for p in positions:
        unique.setdefault(p[:2], p)
    return list(unique.values())


# ---------------------------------------------------------------------------------------------
# The rules

def lines_of(out):
    text = out.decode("latin-1")
    return [l for l in re.split(r"\r\n|\n", text)]


def restore_lost_byte(out, starts):
    """The report after a short write to standard output that strace made: the program wrote the
    rest, so the first byte of one write is missing. The first line that begins none of the
    known ways but would with one byte more gets it back (a line the report does not hold yet)."""
    for i, line in enumerate(out):
        if any(line.startswith(k) for k in starts):
            continue
        for k in starts:
            if (k[0] + line).startswith(k) and k[0] + line not in out:
                out[i] = k[0] + line
                return out
    return out


def status_broken(result, summary, left):
    """Rule 1's status against how the run ended: its summary (with left pages not done) or none."""
    if result["timedOut"] or result["status"] not in (0, 1, 3):
        return []
    expected = 3 if summary is None else 1 if left else 0
    if result["status"] != expected:
        return ["1: status %s, not %s" % (result["status"], expected)]
    return []


def judge_undo(scenario, result, PAGES, short_stdout=False, unflushed=None):
    """The rules for the undo: every page holds its bytes with the fix, or its bytes without it;
    a page cut back is reported restored and one reported restored is cut back; a page left with
    its fix after a summary has a red line; the counts and the log match the lines."""
    broken = []
    out = lines_of(result["out"])
    if short_stdout:
        out = restore_lost_byte(out, ["Log file "] + [n.upper() for n in PAGES])
    err = result["err"].decode("latin-1")
    if result["timedOut"]:
        broken.append("1: hung")
    elif result["status"] not in (0, 1, 3):
        broken.append("1: status %s" % result["status"])
    if "Sanitizer" in err or "runtime error" in err:
        broken.append("1: sanitizer report")
    report_lost = bool(err.strip()) and not broken
    restored = {}
    for name, body in PAGES.items():
        try:
            with open(os.path.join(result["pages"], name), "rb") as f:
                now = f.read()
        except OSError:
            now = None
        if now not in (body, body + FIX):
            broken.append("2: page %s damaged (%s bytes)" % (name, "gone" if now is None else len(now)))
        restored[name] = now == body
    if report_lost:
        return broken, "report lost, said on standard error, %d restored" % sum(restored.values())
    said = {n: sum(1 for l in out if l == n.upper() + " restored successfully") for n in PAGES}
    red = {n: [l for l in out if l.startswith(n.upper() + " ") and l != n.upper() + " restored successfully"]
           for n in PAGES}
    summary = next((l for l in out if l.endswith(" total files restored.")), None)
    for name in PAGES:
        if said[name] > 1:
            broken.append("3: %s reported restored %d times" % (name, said[name]))
        if said[name] and not restored[name]:
            broken.append("3: %s reported restored, it still has the fix" % name)
        if restored[name] and not said[name]:
            broken.append("3: %s cut back, not reported" % name)
        if said[name] and red[name]:
            broken.append("3: %s reported both restored and %r" % (name, red[name][0]))
        if summary is not None and not restored[name] and not red[name]:
            broken.append("5: %s left with its fix, nothing said" % name)
    log_path = os.path.join(result["start"], "nixward.log")
    log = None
    if os.path.exists(log_path):
        with open(log_path, "rb") as f:
            log = f.read().decode("latin-1")
    page_lines = [l for l in out if any(l.startswith(n.upper() + " ") for n in PAGES)]
    log_lines = log.split("\r\n") if log is not None else []
    log_complete = log is not None and log.endswith("\r\n") and log_lines[3:-1] == page_lines
    if any(l.startswith("Log file saved to NIXWARD.LOG") for l in out) and not log_complete:
        broken.append("4: log said saved, it is not complete")
    if any(l.startswith("Log file saved to NIXWARD.LOG") for l in out) and unflushed == "fdatasync":
        broken.append("4: log said saved, it was not put on disk")
    if summary is not None:
        count = int(summary.split()[0])
        if count != sum(said.values()):
            broken.append("3: summary says %d restored, %d lines" % (count, sum(said.values())))
        locked = left_count(out)
        if locked != sum(len(v) for v in red.values()):
            broken.append("3: summary says %d left, %d red page lines" % (locked, sum(len(v) for v in red.values())))
    error_end = any(l.startswith(("An unexpected error has occured", "Module: ", ANOTHER_RUN)) or "module NOSCRIPT" in l
                    for l in out)
    if summary is None and not error_end:
        broken.append("5: ended without a summary or an error report")
    if not report_lost:
        broken += status_broken(result, summary, sum(1 for n in PAGES if not restored[n]))
    outside = sorted(set(os.listdir(result["root"])) - {os.path.basename(result["start"]), SIBLING})
    if outside:
        broken.append("6: written outside: %s" % outside)
    if changed := sibling_changes(scenario, result["root"]):
        broken.append("6: the sibling %s changed: %s" % (SIBLING, changed))
    ended = "summary" if summary is not None else "refused" if ANOTHER_RUN in out else "error report" if error_end else "ended early"
    account = ended + ", %d restored" % sum(restored.values())
    if any(red.values()):
        account += ", red: " + "; ".join(v[0] for v in red.values() if v)
    return broken, account


def judge(scenario, result, not_judged_copies=False, short_stdout=False, unflushed=None):
    """The broken rules, as short texts, and a one-line account of the run."""
    PAGES = pages_of(scenario)
    if scenario in UNDO_SCENARIOS:
        return judge_undo(scenario, result, PAGES, short_stdout, unflushed)
    broken = []
    out = lines_of(result["out"])
    err = result["err"].decode("latin-1")
    pages_dir = result["pages"]
    # the pages are named from the directory typed, or from the current one once the backup
    # has moved there
    def shown_as(name):
        upper = name.upper()
        if scenario in TREE_SCENARIOS:
            return upper.replace("/", "\\")
        if scenario in TAIL_SCENARIOS:
            return upper
        return "site/" + upper if any(l.startswith("site/" + upper + " ") for l in out) else upper
    if short_stdout:
        out = restore_lost_byte(out, ["site/", "Log file ", "Backup files ", "Directory "] +
                                [n.upper().replace("/", "\\") for n in PAGES])
    shown = {name: shown_as(name) for name in PAGES}

    # 1
    if result["timedOut"]:
        broken.append("1: hung")
    elif result["status"] not in (0, 1, 3):
        broken.append("1: status %s" % result["status"])
    if "Sanitizer" in err or "runtime error" in err:
        broken.append("1: sanitizer report")
    # Standard output that failed: the report is lost, and one line on standard error says so.
    # What the screen should have shown is then not judged; the files and the log still are.
    report_lost = bool(err.strip()) and not broken

    # 2: pages
    holds = {}
    for name, body in PAGES.items():
        path = os.path.join(pages_dir, name)
        try:
            with open(path, "rb") as f:
                now = f.read()
        except OSError:
            now = None
        if now == body:
            holds[name] = False
        elif now == body + FIX:
            holds[name] = True
        else:
            holds[name] = None
            broken.append("2: page %s damaged (%s bytes)" % (name, "gone" if now is None else len(now)))

    converted_lines = {n: sum(1 for l in out if l == shown[n] + " converted successfully") for n in PAGES}
    red_lines = {n: [l for l in out if l.startswith(shown[n] + " ") and l != shown[n] + " converted successfully"]
                 for n in PAGES}
    summary = next((l for l in out if l.endswith(" total files converted.")), None)
    error_end = any(l.startswith(("An unexpected error has occured", "Module: ", ANOTHER_RUN))
                    or " of module NOSCRIPT" in l or "module NOSCRIPT" in l for l in out)
    backup_error = any(l.startswith("An unexpected error occured while backing up files") for l in out)
    said_left = [l for l in out if l.startswith("Incomplete copy could not be removed - ")]

    # 2: copies
    backup_dir = os.path.join(pages_dir, "NWBACKUP")
    copies = copies_in(backup_dir) if os.path.isdir(backup_dir) else {}
    for name, body in copies.items():
        if name not in PAGES:
            broken.append("2: a stray file %s in NWBACKUP" % name)
        elif body != PAGES[name] and not (not_judged_copies and body == PAGES[name][1:]):
            if not any(l.endswith("/" + name) for l in said_left):
                broken.append("2: copy %s not whole (%d bytes), nothing said" % (name, len(body)))
    # a short write that strace made and the program finished writes the rest at the old offset;
    # a tree's directory passed over (and said) is left as it is, and needs no copy
    passed = passed_over(out)
    backed_up = [n for n in PAGES if not any(shown[n].startswith(d) for d in passed)]
    copied_whole = all(copies.get(n) == PAGES[n] or (not_judged_copies and copies.get(n) == PAGES[n][1:])
                       for n in backed_up)
    chose_backup = scenario in ("backup",) + TAIL_SCENARIOS

    if report_lost:
        out = []
        converted_lines = {n: 0 for n in PAGES}
        red_lines = {n: [] for n in PAGES}
        summary = None
        error_end = True
    # 3
    for name in PAGES:
        if report_lost:
            break
        if converted_lines[name] > 1:
            broken.append("3: %s reported converted %d times" % (name, converted_lines[name]))
        if converted_lines[name] and red_lines[name]:
            broken.append("3: %s reported both converted and %r" % (name, red_lines[name][0]))
        if holds[name] is True and not converted_lines[name]:
            broken.append("3: %s holds the fix, not reported converted" % name)
        if holds[name] is False and converted_lines[name]:
            broken.append("3: %s reported converted without the fix" % name)
    # the log is made in the current directory: the page directory once the backup moved there
    log_path = os.path.join(result["start"], "nixward.log")
    if not os.path.exists(log_path):
        log_path = os.path.join(pages_dir, "nixward.log")
    log = None
    if os.path.exists(log_path):
        with open(log_path, "rb") as f:
            log = f.read().decode("latin-1")
    log_lines = log.split("\r\n") if log is not None else []
    for name in PAGES:
        if shown[name] + " converted successfully" in log_lines and holds[name] is not True:
            broken.append("3: the log says %s converted, it is not" % name)
    if summary is not None:
        m = re.match(r"^ ?(-?\d+) +total files converted\.$", summary)
        count = int(m.group(1)) if m else -1
        if count != sum(converted_lines.values()):
            broken.append("3: summary says %d converted, %d lines" % (count, sum(converted_lines.values())))
        locked = left_count(out)
        if locked != sum(len(v) for v in red_lines.values()):
            broken.append("3: summary says %d left, %d red page lines" % (locked, sum(len(v) for v in red_lines.values())))
        if count + locked > len(PAGES):
            broken.append("3: counts exceed the pages")

    # 4
    if "Backup files were saved to directory \\NWBACKUP." in out and not copied_whole:
        broken.append("4: backup said saved, copies %s" % sorted(n for n in backed_up if copies.get(n) != PAGES[n]))
    if "Backup files were saved to directory \\NWBACKUP." in out and unflushed == "syncfs":
        broken.append("4: backup said saved, the copies were not put on disk")
    page_lines_shown = [l for l in out if any(l.startswith(shown[n] + " ") for n in PAGES)]
    log_body = log_lines[3:-1]
    if scenario in TREE_SCENARIOS:
        # a tree's log has its directory lines too, as the screen has them
        log_body = [l for l in log_body if any(l.startswith(shown[n] + " ") for n in PAGES)]
    log_complete = (log is not None and log.endswith("\r\n") and len(log_lines) >= 4
                    and log_lines[0] == "------" and log_lines[2] == "------"
                    and log_body == page_lines_shown)
    log_saved = any(l.startswith("Log file saved to NIXWARD.LOG") for l in out)
    log_not = any(l.startswith("Log file NIXWARD.LOG could not be written") for l in out)
    if log_saved and not log_complete:
        broken.append("4: log said saved, it is not complete")
    if log_saved and unflushed == "fdatasync":
        broken.append("4: log said saved, it was not put on disk")
    if report_lost:
        log_saved = log_not = False
    if summary is not None and not log_saved and not log_not:
        broken.append("4: the summary says nothing of the log")

    if not report_lost:
        broken += status_broken(result, summary, sum(1 for n in PAGES if holds[n] is not True))

    # 5
    if summary is not None:
        for name in PAGES:
            if any(shown[name].startswith(d) for d in passed):
                continue  # its directory's red line says it
            if holds[name] is False and not red_lines[name]:
                broken.append("5: %s left as it was, nothing said" % name)
        if chose_backup and not copied_whole and not backup_error and not said_left:
            broken.append("5: copies missing, nothing said")
    elif not error_end and not any("Continue?" in l and l.rstrip().endswith("n") for l in out):
        untouched = [n for n in PAGES if holds[n] is False]
        if untouched:
            broken.append("5: ended without a summary or an error report, %s untouched" % untouched)

    # 6
    outside = sorted(set(os.listdir(result["root"])) - {os.path.basename(result["start"]), SIBLING})
    if outside:
        broken.append("6: written outside: %s" % outside)
    if changed := sibling_changes(scenario, result["root"]):
        broken.append("6: the sibling %s changed: %s" % (SIBLING, changed))

    fixed = sum(1 for v in holds.values() if v)
    if report_lost:
        account = "report lost, said on standard error, %d fixed" % fixed
    elif summary is not None:
        account = "summary, %d fixed" % fixed
    elif ANOTHER_RUN in out:
        account = "refused, %d fixed" % fixed
    elif error_end:
        account = "error report, %d fixed" % fixed
    else:
        account = "ended early, %d fixed" % fixed
    if red_lines and any(red_lines.values()):
        account += ", red: " + "; ".join(v[0] for v in red_lines.values() if v)
    if backup_error:
        account += ", backup failure asked"
    if log_not:
        account += ", log not complete said"
    if said_left:
        account += ", incomplete copy said"
    return broken, account


# ---------------------------------------------------------------------------------------------

def inject_options(call, error, position):
    if error == "short":
        return ["-e", "trace=" + call, "-o", "/dev/null", "-e", "inject=%s:retval=1:when=%d" % (call, position)]
    return ["-e", "trace=" + call, "-o", "/dev/null", "-e", "inject=%s:error=%s:when=%d" % (call, error, position)]


def one_case(args, case):
    scenario, call, error, position, where, options, limit = case
    result = run_program(args.program, scenario, options, args.timeout, limit)
    retried_short = error == "short" and call == "write"
    # an injected flush is not made: what it was to put on disk is not there
    unflushed = call if call in ("syncfs", "fdatasync") and error != "short" else None
    broken, account = judge(scenario, result, not_judged_copies=retried_short,
                            short_stdout=retried_short and where.endswith(": stdout"), unflushed=unflushed)
    if broken and args.keep:
        account += " [kept %s]" % result["root"]
    else:
        shutil.rmtree(result["root"], ignore_errors=True)
    return case, broken, account


def strace_missing(test):
    """Why strace cannot inject faults here (the line to print for a skip), or None."""
    if shutil.which("strace") is None:
        return "SKIP: strace is not installed (apt-get install strace); the %s did not run" % test
    probe = subprocess.run(["strace", "-f", "-qq", "-o", "/dev/null", "-e", "inject=getpid:error=EIO:when=1",
                            "true"], capture_output=True)
    if probe.returncode != 0:
        return "SKIP: strace cannot trace here (%s)" % probe.stderr.decode(errors="replace").strip()
    return None


def main():
    args = parse_args()
    args.program = os.path.abspath(args.program)
    if (missing := strace_missing("fault injection test")) is not None:
        print(missing)
        return 77
    if not os.access(args.program, os.X_OK):
        print("no program at %s" % args.program)
        return 1

    cases = []
    for scenario in args.scenario or SCENARIOS:
        if scenario.startswith("many"):
            positions = sample(reference(args.program, scenario, args.timeout), MANY_SAMPLE, every_page=False)
        elif scenario in TREE_SCENARIOS and not args.sample:
            positions = sample(reference(args.program, scenario, args.timeout), TREE_SAMPLE)
        else:
            positions = sample(reference(args.program, scenario, args.timeout), args.sample)
        for call, position, where in positions:
            if args.call and call not in args.call:
                continue
            for error in ERRORS[call]:
                cases.append((scenario, call, error, position, where, inject_options(call, error, position), None))
        # a file size limit, at sizes that cut the copies, the pages and the log
        if not args.call and scenario in SMALL_SCENARIOS:
            for limit in LIMITS:
                cases.append((scenario, "ulimit-f", str(limit), 0, "whole run: file size limit", None, limit))
    # double faults: an append that comes up short and whose roll-back fails; a backup copy that
    # fails and whose removal fails
    if not args.call:
        for scenario in [s for s in args.scenario or SCENARIOS if s in SMALL_SCENARIOS]:
            positions = reference(args.program, scenario, args.timeout)
            pages = [p for p in positions if p[0] == "pwrite64" and ": page " in p[2]]
            truncs = [p for p in positions if p[0] == "ftruncate"]
            for write in pages[:1]:
                later = [t for t in truncs if t[1] >= 1]
                position = (later[-1][1] + 1) if later else 1
                options = ["-e", "trace=pwrite64,ftruncate", "-o", "/dev/null",
                           "-e", "inject=pwrite64:retval=1:when=%d" % write[1],
                           "-e", "inject=ftruncate:error=EIO:when=%d+" % position]
                cases.append((scenario, "pwrite64+ftruncate", "short+EIO", write[1], write[2], options, None))
            copies = [p for p in positions if p[0] == "write" and ": copy " in p[2]]
            for write in copies[:1]:
                options = ["-e", "trace=write,unlink", "-o", "/dev/null",
                           "-e", "inject=write:error=ENOSPC:when=%d" % write[1],
                           "-e", "inject=unlink:error=EACCES"]
                cases.append((scenario, "write+unlink", "ENOSPC+EACCES", write[1], write[2], options, None))

    rows = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for row in pool.map(lambda c: one_case(args, c), cases):
            rows.append(row)

    failed = 0
    print("%-7s %-18s %-13s %4s  %-28s -> %s" % ("run", "call", "error", "pos", "phase: working on", "outcome"))
    for case, broken, account in rows:
        scenario, call, error, position, where = case[:5]
        if broken:
            failed += 1
            outcome = "FAIL %s" % "; ".join(broken)
        else:
            outcome = "ok: " + account
        print("%-7s %-18s %-13s %4d  %-28s -> %s" % (scenario, call, error, position, where[:28], outcome))
    print("\n%d runs: %d hold every rule, %d broke one" % (len(rows), len(rows) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
