#!/usr/bin/env python3
"""The allocations of a run, from callgrind's output file: the calls of malloc, calloc,
realloc and aligned allocation (operator new comes through malloc), counted on every call
arc into them, whoever calls. Works on a program linked statically as on one that is not.

    bench/allocations.py callgrind.out
"""
import re
import sys

ALLOCATORS = {
    "malloc", "calloc", "realloc", "aligned_alloc", "memalign", "posix_memalign", "valloc", "pvalloc",
    "__libc_malloc", "__libc_calloc", "__libc_realloc", "__libc_memalign",
}


def allocations(path):
    names = {}     # callgrind writes a name once, then its number in parentheses
    called = None  # the function the next calls= line is to
    count = 0
    name_line = re.compile(r"^c?fn=(?:\((\d+)\))?\s*(.*)$")
    with open(path, encoding="utf-8", errors="replace") as lines:
        for line in lines:
            if line.startswith(("fn=", "cfn=")):
                number, name = name_line.match(line.rstrip("\n")).groups()
                if number is not None and name:
                    names[number] = name
                elif number is not None:
                    name = names.get(number, "")
                if line.startswith("cfn="):
                    called = name
            elif line.startswith("calls=") and called is not None:
                if called.split("'")[0] in ALLOCATORS:
                    count += int(line[len("calls="):].split()[0])
                called = None
    return count


if __name__ == "__main__":
    print(allocations(sys.argv[1]))
