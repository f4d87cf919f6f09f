#!/usr/bin/env python3
"""The backup and the log on disk, in order: the real program under strace.

A run with backup over a small site is traced, and the order of its calls is checked: the
copies are put on disk (one syncfs) after the last copy is closed and before the first page
is opened for its fix; the log is put on disk (one fdatasync) after the last page line and
before "Log file saved ..." is written; there is no flush per page. Then the flushes are made
to fail by injection: a failed syncfs is a backup failure (the handler's question with its
code, and no "Backup files were saved ..." whatever the answer), a failed fdatasync is said as
a log that could not be written. With another interpreter named by COMSPEC, what each of its
commands wrote is put on disk when it has ended.

Exit status: 0 when every check holds, 1 otherwise, 77 when strace is not there (a skip).

    python3 tests/flush_order.py --program build/nixwarden
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

from fault_injection import strace_missing

FIX = b"<script>window.open=function(){};</script>\r\n"
PAGES = {"p%02d.htm" % i: b"<p>page %d</p>\r\n" % i for i in range(1, 13)}
BACKED_UP = "Backup files were saved to directory \\NWBACKUP."
LOG_SAVED = "Log file saved to NIXWARD.LOG (in case stuff scrolled offscreen too fast)."
LINE = re.compile(r"^\d+\s+(\w+)\((.*)\)\s+=\s+(-?\d+)")


def make_site():
    root = tempfile.mkdtemp(prefix="nwflush")
    for name, body in list(PAGES.items()) + [("fix.ini", FIX)]:
        with open(os.path.join(root, name), "wb") as f:
            f.write(body)
    return root


def run(program, replies, strace_options, comspec=None):
    """Runs the program in a fresh site under strace; gives its lines, the trace and the site."""
    site = make_site()
    trace = os.path.join(site, "..", os.path.basename(site) + ".trace")
    command = ["strace", "-f", "-qq", "-o", trace] + strace_options + ["--", program]
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TERM": "dumb", "HOME": site,
           "ASAN_OPTIONS": "detect_leaks=0"}
    if comspec:
        env["COMSPEC"] = comspec
    done = subprocess.run(command, input=replies, cwd=site, env=env, capture_output=True, timeout=60)
    with open(trace) as f:
        calls = [m.groups() for m in map(LINE.match, f) if m]
    os.unlink(trace)
    lines = done.stdout.decode("latin-1").split("\r\n")
    return lines, calls, site


def order_of(calls):
    """The positions that matter, from the calls with the file each descriptor stands for."""
    fds = {}
    seen = {"copyClosed": [], "pageOpened": [], "pageClosed": [], "syncfs": [], "fdatasync": [], "logSaved": []}
    for i, (call, args, ret) in enumerate(calls):
        first = args.split(",")[0].strip()
        if call == "openat" and int(ret) >= 0:
            path = re.findall(r'"((?:[^"\\]|\\.)*)"', args)[0]
            fds[int(ret)] = path
            if os.path.basename(path) in PAGES and "NWBACKUP" not in path and "O_RDWR" in args:
                seen["pageOpened"].append(i)
        elif call == "close" and first.isdigit():
            path = fds.pop(int(first), "")
            if "NWBACKUP/" in path:
                seen["copyClosed"].append(i)
            elif os.path.basename(path) in PAGES:
                seen["pageClosed"].append(i)
        elif call == "syncfs":
            seen["syncfs"].append((i, fds.get(int(first), "")))
        elif call == "fdatasync":
            seen["fdatasync"].append((i, fds.get(int(first), "")))
        elif call == "write" and first == "1" and "Log file saved" in args:
            seen["logSaved"].append(i)
    return seen


def check_order(program, failures):
    lines, calls, site = run(program, b"\r\ny\r\n", ["-e", "trace=openat,close,syncfs,fdatasync,write"])
    seen = order_of(calls)
    shutil.rmtree(site, ignore_errors=True)
    if BACKED_UP not in lines or LOG_SAVED not in lines:
        failures.append("the traced run did not end with its backup and log lines: %r" % lines[-6:])
    if len(seen["copyClosed"]) != len(PAGES) or len(seen["pageOpened"]) != len(PAGES):
        failures.append("%d copies closed and %d pages opened, not %d each"
                        % (len(seen["copyClosed"]), len(seen["pageOpened"]), len(PAGES)))
        return
    # one flush of each kind, whatever the number of pages
    if len(seen["syncfs"]) != 1:
        failures.append("%d syncfs calls, not one" % len(seen["syncfs"]))
        return
    if len(seen["fdatasync"]) != 1:
        failures.append("%d fdatasync calls, not one" % len(seen["fdatasync"]))
        return
    flush, flushed = seen["syncfs"][0]
    if not flushed.endswith("/NWBACKUP"):
        failures.append("syncfs of %r, not of NWBACKUP" % flushed)
    if not max(seen["copyClosed"]) < flush < min(seen["pageOpened"]):
        failures.append("syncfs at call %d: the last copy closed at %d, the first page opened at %d"
                        % (flush, max(seen["copyClosed"]), min(seen["pageOpened"])))
    log, logged = seen["fdatasync"][0]
    if os.path.basename(logged).lower() != "nixward.log":
        failures.append("fdatasync of %r, not of the log" % logged)
    if not (seen["logSaved"] and max(seen["pageClosed"]) < log < seen["logSaved"][0]):
        failures.append("fdatasync of the log at call %d, not between the last page (%d) and %r"
                        % (log, max(seen["pageClosed"]), seen["logSaved"]))


def check_failed_flushes(program, failures):
    inject_syncfs = ["-e", "trace=syncfs", "-e", "inject=syncfs:error=EIO"]
    for answer, changed in ((b"n", False), (b"y", True)):
        lines, _, site = run(program, b"\r\ny\r\n" + answer + b"\r\n", inject_syncfs)
        pages = {name: open(os.path.join(site, name), "rb").read() for name in PAGES}
        shutil.rmtree(site, ignore_errors=True)
        what = "syncfs failed, answered %s" % answer.decode()
        for expected in ("Copies could not be flushed to disk",
                         "An unexpected error occured while backing up files. ( 57 , 0 )",
                         "Ignore this error and Continue?" + answer.decode()):
            if expected not in lines:
                failures.append("%s: no line %r" % (what, expected))
        if BACKED_UP in lines:
            failures.append("%s: the backup was said saved" % what)
        if any(pages[n] != PAGES[n] + (FIX if changed else b"") for n in PAGES):
            failures.append("%s: the pages are not as the answer has them" % what)
    lines, _, site = run(program, b"\r\nn\r\n", ["-e", "trace=fdatasync", "-e", "inject=fdatasync:error=EIO"])
    shutil.rmtree(site, ignore_errors=True)
    if LOG_SAVED in lines or "Log file NIXWARD.LOG could not be written in full: Device I/O error" not in lines:
        failures.append("fdatasync failed: the summary's log line is wrong: %r" % lines[-3:])


def check_external_interpreter(program, failures):
    """Another interpreter makes the copies: what it wrote is put on disk when it has ended."""
    true = shutil.which("true")
    if true is None:
        return
    _, calls, site = run(program, b"\r\ny\r\n", ["-e", "trace=syncfs,wait4"], comspec=true)
    shutil.rmtree(site, ignore_errors=True)
    names = [call for call, _, _ in calls]
    # one wait for each command (the copy, the listing), each followed by its flush
    if names[:4] != ["wait4", "syncfs", "wait4", "syncfs"]:
        failures.append("with another interpreter the calls were %r, not a flush after each command" % names)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", default=os.path.join(os.path.dirname(__file__), "..", "build", "nixwarden"))
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    if (missing := strace_missing("flush order test")) is not None:
        print(missing)
        return 77
    failures = []
    check_order(program, failures)
    check_failed_flushes(program, failures)
    check_external_interpreter(program, failures)
    for failure in failures:
        print("FAIL: " + failure)
    if not failures:
        print("ok: the copies are on disk before the first page changes, the log before it is said saved")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
