#!/usr/bin/env python3
"""Differential comparison of two builds of zeltlist and zeltmake.

    python3 tests/compare/compare_builds.py --old /tmp/refbin --new build/default/bin
    python3 tests/compare/compare_builds.py --old OLD --new NEW --count 500 --seed 7 \
        --keep /tmp/differences --family random-sources --family arguments

--old and --new name folders that hold zeltlist and zeltmake. Each case runs
both builds on the same input, each in a fresh temporary folder that is its
working folder, with the same relative file names, and compares standard
output, standard error, the exit code, the output image (or its absence) and
every file left in the folder. Families: fixtures, samples, fuzz-corpus,
worst-cases, random-images, random-sources, arguments. --count sets the cases
of each random family, --seed makes them the same from run to run. A case
that differs is saved under --keep DIR with a repro.sh that takes a folder of
programs. Exit status 0 when every case is identical, 1 on any difference,
2 when the comparison cannot run. Python 3.11 standard library only.
"""

import argparse
import collections
import concurrent.futures
import dataclasses
import hashlib
import os
import random
import re
import shlex
import shutil
import stat
import subprocess
import sys
import tempfile
import time
from pathlib import Path

# --- The image format, as far as the inputs need it ------------------------

UNIT_COUNT = 139
PROGRAMS_OFFSET = 284
HEADER_OFFSET = 278
HEADER_WORDS = (278, 110, 29)
MAX_IMAGE = 65535
GLOBAL_AREA = 16
GLOBAL_OFFSETS = (0, 6, 10)
GLOBAL_PIECES = (6, 4, 6)
GOTO = 3
OPERAND_BYTES = (0, 1, 0, 2, 1, 1, 2, 1, 0, 1, 0, 0, 1, 1, 2, 0)
COMMAND_NAMES = (
    ("CMD_0", "RESET", "TASK_WAIT"), ("CMD_1", "WAIT1", "WAIT"), ("CMD_2", "CMD_2", "DEAD_WAIT"),
    ("CMD_3", "GOTO", "GOTO"), ("CMD_4", "SHOW", "SHOW"), ("CMD_5", "WALK", "WALK"),
    ("CMD_6", "WALK_F", "WALK_SHOW"), ("CMD_7", "WAIT2", "WAIT_HSTSLW"), ("CMD_8", "CMD_8", "WAIT_HST"),
    ("CMD_9", "WAIT3", "WAIT_SLW"), ("CMD_A", "SOUND", "SOUND"), ("CMD_B", "SHOOT", "SHOOT"),
    ("CMD_C", "WAIT4", "WAIT_LOAD"), ("CMD_D", "FLOAT", "FLOAT"), ("CMD_E", "FLOAT_A", "FLOAT_SHOW"),
    ("CMD_F", "CMD_F", "NEUTRALIZE"),
)
ALL_NAMES = sorted({name.encode() for row in COMMAND_NAMES for name in row})
PIECE = 1 << 16  # zeltmake reads a source file in pieces of this size


def event_count(unit):
    return 7 if unit < 105 else 6 if unit < 110 else 3


def instruction_length(op):
    return 1 + OPERAND_BYTES[op]


def word_at(data, at):
    return data[at] | data[at + 1] << 8


def put_word(data, at, value):
    data[at] = value & 0xFF
    data[at + 1] = (value >> 8) & 0xFF


# --- Cases and their outcomes ----------------------------------------------


@dataclasses.dataclass
class Case:
    name: str
    tool: str                                   # "zeltlist" or "zeltmake"
    args: list                                  # str or bytes, relative to the working folder
    files: dict = dataclasses.field(default_factory=dict)  # path -> bytes, or int: a sparse file of that size
    dirs: list = dataclasses.field(default_factory=list)
    stdin: bytes | None = None                  # None: /dev/null
    output: str | None = None                   # the image a run may write
    stdout_to: str | None = None                # a file for standard output (such as /dev/full) instead of a pipe
    stdin_file: bool = False                    # stdin from a file outside the working folder instead of a pipe


@dataclasses.dataclass
class Outcome:
    stdout: bytes
    stderr: bytes
    code: object                                # int, or "timeout"
    image: bytes | None
    tree: tuple


TIMEOUT = 60
HASHED_FILE_LIMIT = 1 << 26
ENVIRONMENT = {"PATH": "/usr/bin:/bin", "LC_ALL": "C"}


def plant(work, case):
    for folder in case.dirs:
        os.makedirs(os.path.join(work, folder), exist_ok=True)
    for name, content in case.files.items():
        path = os.path.join(work, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as file:
            if isinstance(content, int):
                file.truncate(content)
            else:
                file.write(content)


def snapshot(work):
    entries = []
    for root, dirs, files in os.walk(work):
        dirs.sort()
        for name in dirs:
            entries.append((os.path.relpath(os.path.join(root, name), work), "folder", 0, ""))
        for name in sorted(files):
            path = os.path.join(root, name)
            info = os.lstat(path)
            digest = ""
            if stat.S_ISREG(info.st_mode) and info.st_size <= HASHED_FILE_LIMIT:
                with open(path, "rb") as file:
                    digest = hashlib.sha256(file.read()).hexdigest()[:16]
            entries.append((os.path.relpath(path, work), "file", info.st_size, digest))
    return tuple(sorted(entries))


def run_case(bindir, case, scratch):
    work = tempfile.mkdtemp(prefix="run", dir=scratch)
    try:
        plant(work, case)
        command = [os.path.join(bindir, case.tool)] + list(case.args)
        feed = {"input": case.stdin} if case.stdin is not None else {"stdin": subprocess.DEVNULL}
        if case.stdin_file:
            with open(work + ".stdin", "wb") as file:
                file.write(case.stdin)
            feed = {"stdin": open(work + ".stdin", "rb")}
        sink = open(case.stdout_to, "wb") if case.stdout_to else subprocess.PIPE
        try:
            done = subprocess.run(command, cwd=work, stdout=sink, stderr=subprocess.PIPE, timeout=TIMEOUT,
                                  env=ENVIRONMENT, **feed)
            stdout, stderr, code = done.stdout or b"", done.stderr, done.returncode
        except subprocess.TimeoutExpired as expired:
            stdout, stderr, code = expired.stdout or b"", expired.stderr or b"", "timeout"
        finally:
            if case.stdout_to:
                sink.close()
            if case.stdin_file:
                feed["stdin"].close()
                os.remove(work + ".stdin")
        image = None
        if case.output is not None:
            path = os.path.join(work, case.output)
            if os.path.isfile(path) and not os.path.islink(path) and os.path.getsize(path) <= HASHED_FILE_LIMIT:
                with open(path, "rb") as file:
                    image = file.read()
        return Outcome(stdout, stderr, code, image, snapshot(work))
    finally:
        shutil.rmtree(work, ignore_errors=True)


def describe_bytes(label, old, new):
    at = next((i for i in range(min(len(old), len(new))) if old[i] != new[i]), min(len(old), len(new)))
    line = old[:at].count(b"\n") + 1
    return (f"{label}: old {len(old)} bytes, new {len(new)} bytes, first difference at byte {at} "
            f"(line {line}): old {old[max(0, at - 30):at + 50]!r} new {new[max(0, at - 30):at + 50]!r}")


# Set by --ignore-stderr: builds that add notes on standard error are still
# compared on everything else.
IGNORE_STDERR = False


def differences(old, new):
    found = []
    if old.code != new.code:
        found.append(f"exit code: old {old.code}, new {new.code}")
    if old.stdout != new.stdout:
        found.append(describe_bytes("stdout", old.stdout, new.stdout))
    if old.stderr != new.stderr and not IGNORE_STDERR:
        found.append(describe_bytes("stderr", old.stderr, new.stderr))
    if old.image != new.image:
        if old.image is None or new.image is None:
            found.append(f"output image: old {'none' if old.image is None else len(old.image)}, "
                         f"new {'none' if new.image is None else len(new.image)} bytes")
        else:
            found.append(describe_bytes("output image", old.image, new.image))
    if old.tree != new.tree:
        only_old = sorted(set(old.tree) - set(new.tree))
        only_new = sorted(set(new.tree) - set(old.tree))
        found.append(f"files left: old only {only_old[:6]}, new only {only_new[:6]}")
    return found


def message_kind(stdout):
    """The error message of a run, digits left out, so that a family can tell how many kinds it reached."""
    lines = stdout.split(b"\n")
    for line in lines[:2] + lines[-3:]:
        if line.startswith((b"Error", b"Internal", b"Usage", b"but share")):
            line = re.sub(rb"^(Error: Label ).*?(: not found\.| has zero value\.|$)", rb"\1NAME\2", line.rstrip(b"\r"))
            line = re.sub(rb"^(Error: duplicate label: ).*", rb"\1NAME", line)
            return re.sub(rb"[0-9]+", b"#", line)[:50]
    return b""


def save_case(keep, family, index, case, old, new, found):
    folder = Path(keep) / family / f"{index:05d}"
    if folder.exists():
        shutil.rmtree(folder)
    files = folder / "files"
    files.mkdir(parents=True)
    plant(str(files), case)
    if case.stdin is not None:
        (folder / "stdin.bin").write_bytes(case.stdin)
    for side, outcome in (("old", old), ("new", new)):
        (folder / f"{side}.stdout").write_bytes(outcome.stdout)
        (folder / f"{side}.stderr").write_bytes(outcome.stderr)
        if outcome.image is not None:
            (folder / f"{side}.image").write_bytes(outcome.image)
    words = " ".join(shlex.quote(os.fsdecode(arg)) for arg in case.args)
    feed = ' < "$here/stdin.bin"' if case.stdin_file else " < /dev/null" if case.stdin is None else ""
    pipe = 'cat "$here/stdin.bin" | ' if case.stdin is not None and not case.stdin_file else ""
    if case.stdout_to:
        feed += f" > {shlex.quote(case.stdout_to)}"
    script = ("#!/bin/sh\n# Usage: repro.sh FOLDER-OF-PROGRAMS; runs the case in a fresh copy of files/.\n"
              'here=$(cd "$(dirname "$0")" && pwd); bin=$(cd "$1" && pwd)\n'
              'work=$(mktemp -d); cp -a "$here/files/." "$work/"; cd "$work"\n'
              f'{pipe}"$bin/{case.tool}" {words}{feed}\necho "exit code $?; the files left, in $work:"; ls -la "$work"\n')
    (folder / "repro.sh").write_bytes(os.fsencode(script))
    (folder / "repro.sh").chmod(0o755)
    report = [f"family: {family}", f"case {index}: {case.name}", f"program: {case.tool}",
              f"arguments: {[os.fsdecode(arg) for arg in case.args]!r}",
              f"folders made first: {case.dirs!r}",
              f"files planted: {[(n, c if isinstance(c, int) else len(c)) for n, c in case.files.items()]!r}",
              f"standard input: {'stdin.bin' if case.stdin is not None else '/dev/null'}"
              f"{' (a file)' if case.stdin_file else ' (a pipe)' if case.stdin is not None else ''}",
              f"standard output: {case.stdout_to or 'a pipe'}",
              f"old exit code {old.code}, new exit code {new.code}", ""] + found
    (folder / "case.txt").write_text("\n".join(report) + "\n", errors="backslashreplace")
    return folder


# --- Helpers shared by the families -----------------------------------------


class Context:
    def __init__(self, args, scratch):
        self.repo = Path(args.repo).resolve()
        self.old = os.path.abspath(args.old)
        self.new = os.path.abspath(args.new)
        self.scratch = scratch
        self.count = args.count
        self.seed = args.seed
        self._listings = {}
        self._worst = {}
        self._worst_tool = None

    def rng(self, family):
        return random.Random(f"{self.seed}/{family}")

    def read(self, relative):
        return (self.repo / relative).read_bytes()

    def list_with_old(self, image):
        """The old zeltlist's exit code and listing of an image."""
        key = hashlib.sha256(image).digest()
        if key not in self._listings:
            outcome = run_case(self.old, Case("listing", "zeltlist", ["in.img"], {"in.img": image}), self.scratch)
            self._listings[key] = (outcome.code, outcome.stdout)
        return self._listings[key]

    def worst_case(self, size):
        if size not in self._worst:
            self._worst[size] = self._make_worst_case(size)
        return self._worst[size]

    def _make_worst_case(self, size):
        if self._worst_tool is None:
            tool = os.path.join(self.scratch, "make_worst_case")
            command = ["g++", "-std=c++20", "-O2", "-I", "defs", "bench/make_worst_case.cpp",
                       "defs/script_defs.cpp", "-o", tool]
            try:
                built = subprocess.run(command, cwd=self.repo, capture_output=True, timeout=300)
                self._worst_tool = tool if built.returncode == 0 else ""
            except (OSError, subprocess.TimeoutExpired):
                self._worst_tool = ""
            if not self._worst_tool:
                print("note: bench/make_worst_case.cpp did not build; using the same layout written here",
                      file=sys.stderr)
        if self._worst_tool:
            target = os.path.join(self.scratch, f"worst{size}.img")
            subprocess.run([self._worst_tool, str(size), target], check=True, capture_output=True)
            return Path(target).read_bytes()
        return worst_case_image(size)


def worst_case_image(size):
    """The layout of bench/make_worst_case.cpp, for when it cannot be built."""
    one_byte = [op for op in range(16) if op != GOTO and OPERAND_BYTES[op] == 0]
    pointers = sum(event_count(unit) for unit in range(UNIT_COUNT))
    code_start = PROGRAMS_OFFSET + 2 * pointers
    global_area = size - GLOBAL_AREA
    chain = global_area - code_start - pointers
    runs, spare = divmod(chain, 3)
    image = bytearray(size)
    program = PROGRAMS_OFFSET
    for unit in range(UNIT_COUNT):
        put_word(image, 2 * unit, program)
        program += 2 * event_count(unit)
    for i, value in enumerate(HEADER_WORDS):
        put_word(image, HEADER_OFFSET + 2 * i, value)
    starts, gotos, at = [], [], code_start
    for run in range(runs):
        last = pointers * (run + 1) // runs
        for event in range(len(starts), last):
            starts.append(at)
            image[at] = one_byte[event % len(one_byte)]
            at += 1
            if event == 0:
                for extra in range(spare):
                    image[at] = one_byte[(extra + 1) % len(one_byte)]
                    at += 1
        gotos.append(at)
        at += 3
    for run in range(runs):
        image[gotos[run]] = GOTO
        put_word(image, gotos[run] + 1, gotos[(run + 1) % runs])
    for pointer in range(pointers):
        put_word(image, PROGRAMS_OFFSET + 2 * pointer, starts[pointer])
    for number, offset in enumerate(GLOBAL_OFFSETS):
        at = global_area + offset
        end = global_area + GLOBAL_OFFSETS[number + 1] if number + 1 < len(GLOBAL_OFFSETS) else size
        while at + 3 < end:
            image[at] = one_byte[at % len(one_byte)]
            at += 1
        image[at] = GOTO
        put_word(image, at + 1, gotos[0])
    return bytes(image)


def hex_to_bytes(text):
    """The image a tests/golden/images/*.hex description gives (the rules of tests/tools/hex2bin.cpp)."""
    def hex_value(digits, count):
        if len(digits) != count or not all(c in b"0123456789abcdefABCDEF" for c in digits):
            raise ValueError(f"bad hex {digits!r}")
        return int(digits, 16)

    data = bytearray()
    for number, line in enumerate(text.split(b"\n"), 1):
        for word in line.split(b"#", 1)[0].split():
            repeat = 1
            if b"*" in word:
                word, count = word.split(b"*", 1)
                repeat = int(count)
            if word.startswith(b"@"):
                if hex_value(word[1:], 4) != len(data):
                    raise ValueError(f"line {number}: {word!r} but the next byte is at {len(data)}")
            elif word.startswith(b"w"):
                value = hex_value(word[1:], 4)
                data += bytes((value & 0xFF, value >> 8)) * repeat
            else:
                data += bytes((hex_value(word, 2),)) * repeat
    return bytes(data)


def make_case(name, source, stdin=False, old_output=None, stale=None):
    """zeltmake on a source, by name or through a pipe, maybe with an old image and a stale file planted."""
    files = {}
    if old_output is not None:
        files["out.img"] = old_output
    if stale is not None:
        files["out.img.tmp0"] = stale
    if stdin:
        return Case(name + " (piped)", "zeltmake", ["/dev/stdin", "out.img"], files, stdin=source, output="out.img")
    files["in.src"] = source
    return Case(name, "zeltmake", ["in.src", "out.img"], files, output="out.img")


def list_case(name, image, stdin=False):
    if stdin:
        return Case(name + " (piped)", "zeltlist", ["/dev/stdin"], stdin=image)
    return Case(name, "zeltlist", ["in.img"], {"in.img": image})


# --- Random valid images, the mutations of images ---------------------------


def random_operand(rng):
    return rng.choice((0, 0, 1, 2, 5, 10, 127, 128, 200, 254, 255, rng.randrange(256)))


def random_instructions(rng, length):
    """Instructions other than GOTO that fill exactly `length` bytes."""
    code = []
    while length > 0:
        op = rng.choice([op for op in range(16) if op != GOTO and instruction_length(op) <= length])
        code += [op] + [random_operand(rng) for _ in range(OPERAND_BYTES[op])]
        length -= instruction_length(op)
    return code


def random_valid_image(rng):
    """An image that lists: programs shared by units of one event count, runs of code ending in GOTOs."""
    program_counts, unit_program = [], [0] * UNIT_COUNT
    for units, count in ((range(0, 105), 7), (range(105, 110), 6), (range(110, 139), 3)):
        shared = min(len(units), rng.choice((1, 1, 2, 3, 5, 12, len(units))))
        ids = list(range(len(program_counts), len(program_counts) + shared))
        program_counts += [count] * shared
        order = list(units)
        rng.shuffle(order)
        for i, unit in enumerate(order):
            unit_program[unit] = ids[i] if i < shared else rng.choice(ids)
    layout = list(range(len(program_counts)))
    rng.shuffle(layout)
    program_offsets, at = {}, PROGRAMS_OFFSET
    for program in layout:
        program_offsets[program] = at
        at += 2 * program_counts[program]
    code, starts, run_starts, gotos = bytearray(), [], [], []
    runs = rng.randint(1, 40)
    for run in range(runs):
        run_starts.append(at + len(code))
        for _ in range(rng.randint(0, 8)):
            instruction = random_instructions(rng, rng.choice((1, 2, 3)))
            starts.append(at + len(code))
            code += bytes(instruction[:instruction_length(instruction[0])])
        if run == runs - 1 or rng.random() < 0.85:
            starts.append(at + len(code))
            gotos.append(at + len(code))
            code += bytes((GOTO, 0, 0))
    if rng.random() < 0.1:
        code += bytes(rng.randrange(16) for _ in range(rng.randint(1, 20)))  # bytes no event reaches
    size = at + len(code) + GLOBAL_AREA
    image = bytearray(size)
    image[at:at + len(code)] = code
    global_area = size - GLOBAL_AREA
    global_starts = [global_area + offset for offset in GLOBAL_OFFSETS]
    for start, piece in zip(global_starts, GLOBAL_PIECES):
        image[start:start + piece - 3] = bytes(random_instructions(rng, piece - 3))
        image[start + piece - 3] = GOTO
        gotos.append(start + piece - 3)

    def target():
        pick = rng.random()
        if pick < 0.6:
            return rng.choice(run_starts)
        return rng.choice(starts) if pick < 0.95 else rng.choice(global_starts)

    for goto in gotos:
        put_word(image, goto + 1, target())
    for unit in range(UNIT_COUNT):
        put_word(image, 2 * unit, program_offsets[unit_program[unit]])
    for i, value in enumerate(HEADER_WORDS):
        put_word(image, HEADER_OFFSET + 2 * i, value)
    for program, offset in program_offsets.items():
        for slot in range(program_counts[program]):
            put_word(image, offset + 2 * slot, target())
    return bytes(image)


def code_map(image):
    """Event pointers, instruction starts and GOTOs reachable from the events, as the lister walks them."""
    size = len(image)
    pointers, work = [], []
    if size >= 2 * UNIT_COUNT:
        programs = {word_at(image, 2 * unit): event_count(unit) for unit in range(UNIT_COUNT)}
        for program, count in programs.items():
            for slot in range(count):
                if program + 2 * slot + 2 <= size:
                    pointers.append(program + 2 * slot)
                    work.append(word_at(image, program + 2 * slot))
    if size >= GLOBAL_AREA:
        work += [size - GLOBAL_AREA + offset for offset in GLOBAL_OFFSETS]
    starts, gotos = set(), []
    while work and len(starts) < 100000:
        at = work.pop()
        while at < size and at not in starts and image[at] < 16:
            starts.add(at)
            if image[at] == GOTO:
                if at + 3 <= size:
                    gotos.append(at)
                    work.append(word_at(image, at + 1))
                break
            at += instruction_length(image[at])
    return pointers, sorted(starts), gotos


def random_offset(rng, image, starts):
    size = len(image)
    return rng.choice((
        rng.randrange(size + 32), rng.randrange(max(1, size - 20), size + 4), 0, 1, 0xFFFF, size, size - 1,
        size - GLOBAL_AREA, size - GLOBAL_AREA - 1, size - 3, rng.choice(starts) if starts else 0,
        (rng.choice(starts) + 1) if starts else 1, PROGRAMS_OFFSET, HEADER_OFFSET, rng.randrange(1 << 16),
    )) & 0xFFFF


def mutate_image(rng, image):
    data = bytearray(image)
    for _ in range(rng.choice((1, 1, 1, 2, 2, 3, 4))):
        pointers, starts, gotos = code_map(bytes(data))
        kind = rng.randrange(17)
        if kind == 0 and data:  # flip bytes
            for _ in range(rng.randint(1, 8)):
                data[rng.randrange(len(data))] ^= rng.randrange(1, 256)
        elif kind == 1 and data:  # small values, which are opcodes
            for _ in range(rng.randint(1, 8)):
                data[rng.randrange(len(data))] = rng.randrange(20)
        elif kind == 2:  # truncate
            cut = rng.choice((rng.randrange(len(data) + 1), 277, 278, 279, 283, 284, 285,
                              len(data) - 1, len(data) - 2, len(data) - 3, len(data) - GLOBAL_AREA,
                              rng.randrange(300), max(0, len(data) - rng.randrange(40))))
            del data[max(0, cut):]
        elif kind == 3:  # extend
            more = rng.choice((1, 2, 3, 16, 17, rng.randrange(200), MAX_IMAGE - len(data),
                               MAX_IMAGE + 1 - len(data)))
            filler = rng.choice((b"\0", b"\x03", bytes((rng.randrange(256),))))
            tail = bytes(rng.randrange(256) for _ in range(max(0, more))) if rng.random() < 0.5 \
                else filler * max(0, more)
            data += tail
        elif kind == 4 and pointers:  # an event pointer to anywhere
            put_word(data, rng.choice(pointers), random_offset(rng, data, starts))
        elif kind == 5 and gotos:  # a GOTO target to anywhere
            put_word(data, rng.choice(gotos) + 1, random_offset(rng, data, starts))
        elif kind == 6 and len(data) >= 2 * UNIT_COUNT:  # a unit on another program, or on anything
            programs = sorted({word_at(data, 2 * unit) for unit in range(UNIT_COUNT)})
            value = rng.choice(programs) if rng.random() < 0.6 else random_offset(rng, data, starts)
            put_word(data, 2 * rng.randrange(UNIT_COUNT), value)
        elif kind == 7 and len(data) > HEADER_OFFSET:  # random bytes after the unit table
            start = rng.choice((HEADER_OFFSET, PROGRAMS_OFFSET, rng.randrange(HEADER_OFFSET, len(data) + 1)))
            length = rng.choice((len(data) - start, rng.randrange(64), rng.randrange(2000)))
            low = rng.random() < 0.5
            data[start:start + length] = bytes(rng.randrange(16 if low else 256) for _ in range(max(0, length)))
        elif kind == 8 and len(data) >= HEADER_OFFSET + 6:  # header words
            put_word(data, HEADER_OFFSET + 2 * rng.randrange(3), rng.randrange(1 << 16))
        elif kind == 9 and len(data) >= GLOBAL_AREA:  # the global area
            for _ in range(rng.randint(1, 6)):
                data[len(data) - 1 - rng.randrange(GLOBAL_AREA)] = rng.randrange(20)
        elif kind == 10 and starts:  # an operand byte or opcode at an instruction start
            at = rng.choice(starts)
            data[at] = rng.choice((rng.randrange(16), 16, 0xFF, GOTO))
        elif kind == 11 and len(data) > 4:  # a chunk copied elsewhere
            start = rng.randrange(len(data))
            chunk = data[start:start + rng.randint(1, 64)]
            at = rng.randrange(len(data))
            data[at:at + len(chunk)] = chunk
        # Changes that keep the image listable, so that more runs list it to the end.
        elif kind == 12 and starts:  # an operand byte
            # Earlier changes may have cut the image or left bytes that are no opcode.
            with_operands = [at for at in starts if at < len(data) and data[at] < 16 and data[at] != GOTO
                             and 0 < OPERAND_BYTES[data[at]] and at + OPERAND_BYTES[data[at]] < len(data)]
            if with_operands:
                at = rng.choice(with_operands)
                data[at + rng.randint(1, OPERAND_BYTES[data[at]])] = random_operand(rng)
        elif kind == 13 and gotos:  # a GOTO to another instruction
            put_word(data, rng.choice(gotos) + 1, rng.choice(starts))
        elif kind == 14 and pointers and starts:  # an event to another instruction
            put_word(data, rng.choice(pointers), rng.choice(starts))
        elif kind == 15 and starts:  # another command of the same length
            at = rng.choice(starts)
            if at < len(data) and data[at] < 16 and data[at] != GOTO:
                data[at] = rng.choice([op for op in range(16)
                                       if op != GOTO and OPERAND_BYTES[op] == OPERAND_BYTES[data[at]]])
        elif kind == 16 and len(data) >= 2 * UNIT_COUNT:  # a unit on another program of its event count
            unit = rng.randrange(UNIT_COUNT)
            same = [word_at(data, 2 * u) for u in range(UNIT_COUNT) if event_count(u) == event_count(unit)]
            put_word(data, 2 * unit, rng.choice(same))
    return bytes(data)


def random_bytes_image(rng, size):
    mode = rng.randrange(3)
    if mode == 0:
        return rng.randbytes(size)
    data = bytearray(rng.randrange(16) for _ in range(size))
    if mode == 2 and size >= 2 * UNIT_COUNT:  # a unit table that points into the image
        for unit in range(UNIT_COUNT):
            put_word(data, 2 * unit, rng.randrange(size))
    return bytes(data)


# --- The mutations of sources -------------------------------------------------

LINE_END = re.compile(rb"\r\n|\r|\n")
LABEL_LINE = re.compile(rb"^[ \t]*([^ \t;:\r\n]+):[ \t]*(;.*)?$")
INSTRUCTION = re.compile(rb"^([ \t]*)([^ \t;:]+)([ \t]*)([^;]*?)([ \t]*(;.*)?)$")

OPERANDS = (
    b"256", b"-1", b"$FF", b"40000", b"", b"0", b"255", b"$100", b"$ff", b"$fF", b"+255", b"-0", b"0255",
    b"$00FF", b"$", b"+", b"-", b"32767", b"32768", b"-32768", b"-32769", b"65535", b"65536", b"65537",
    b"99999999999999999999", b"0x10", b"1e2", b"12a", b"$G", b" 7", b"7 ", b"1,2", b"1,", b",1", b"1 ,2",
    b"\t9", b"$-1", b"-$1", b"+$1F", b"\xa05", b"5\xa0", b"0000000000000000000000000000012", b"$0000000FF",
    b"1,2,3", b",", b",,", b"5\x00", b"\x00", b"$8000", b"-$8000", b"-$8001", b"$7FFF",
)
BAD_COMMANDS = (
    b"WAITX", b"WAI", b"GOTO_", b"CMD_G", b"CMD_10", b"CMD_", b"TASK_WAIT1", b"X" * 17, b"WAIT_HSTSLWW",
    b"NEUTRALIZEX", b"\xa0WAIT", b"W\x00AIT", b"WAIT\xa0", b"SOUND:", b"SO;UND", b"WAIT_HSTSLW_", b"E0", b"U0",
    b"NEUTRALIZ", b"FLOAT_SHOWW", b"\xc3\x84RGER", b"1", b"$3", b"GOT0", b"WAIT\x0c5", b"WAIT\x0b",
)
ODD_LINES = (
    b"a: b:", b"a:b:", b"a:b", b":", b"::", b"a::", b":a", b"a :", b" a:", b"a: ;c", b"a:\tWAIT 1", b"a b:",
    b";", b"; comment: with colon", b"\t", b"   ", b"\x1a", b"\xef\xbb\xbf", b"\xef\xbb\xbfUNITS:", b"UNITS:",
    b"PROGRAMS:", b"EVENTS:", b"units:", b"Events:", b"programs :", b"E0 x", b"U0 x", b"GOTO", b"GOTO x y",
    b"\x00", b"\x00:", b"\xa0:", b"x\xa0:", b"\xa0", b"SOUND", b"WAIT 5", b"Label_0000:", b"Prog_011C:",
    b"\tE7\tEvent_0000", b"U139 Prog_011C", b"E-1 x", b"e6 x", b"u0 y", b"\x80\xff:", b"\x7f",
)
LINE_ENDS = (b"\r", b"\n", b"\r\n", b"\n\r", b"\r\r\n", b"\r\n\n", b"\x1a\r\n", b"\r\x1a\n", b"", b"\r\n\r\n")


class Source:
    def __init__(self, data):
        self.lines = []
        at = 0
        for end in LINE_END.finditer(data):
            self.lines.append([data[at:end.start()], end.group()])
            at = end.end()
        if at < len(data):
            self.lines.append([data[at:], b""])

    def bytes(self):
        return b"".join(text + end for text, end in self.lines)

    def section_lines(self):
        """Indexes of the lines that open UNITS, PROGRAMS and EVENTS, where found."""
        found = {}
        for i, (text, _) in enumerate(self.lines):
            match = LABEL_LINE.match(text)
            if match and match.group(1).upper() in (b"UNITS", b"PROGRAMS", b"EVENTS"):
                found.setdefault(match.group(1).upper(), i)
        return found

    def labels(self):
        return [(i, LABEL_LINE.match(text).group(1)) for i, (text, _) in enumerate(self.lines)
                if LABEL_LINE.match(text)]

    def instructions(self):
        found = []
        for i, (text, _) in enumerate(self.lines):
            match = INSTRUCTION.match(text)
            if match and not text.lstrip().startswith(b";"):
                found.append((i, match))
        return found

    def place_in_events(self, rng):
        """A random place in the EVENTS section, or anywhere when there is none."""
        events = self.section_lines().get(b"EVENTS")
        if events is None or rng.random() < 0.2:
            return rng.randrange(len(self.lines) + 1)
        return rng.randint(events + 1, len(self.lines))

    def line_end(self, rng):
        return self.lines[rng.randrange(len(self.lines))][1] if self.lines else b"\r\n"


def random_case_word(rng, word):
    mode = rng.randrange(3)
    if mode == 0:
        return word.lower()
    if mode == 1:
        return word.upper()
    return bytes(c ^ 0x20 if 0x41 <= (c & ~0x20) <= 0x5A and rng.random() < 0.5 else c for c in word)


def random_name(rng, length=None):
    length = length or rng.randint(1, 12)
    alphabet = b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_$.-"
    return bytes(rng.choice(alphabet) for _ in range(length))


def long_line(rng, length):
    kind = rng.randrange(7)
    if kind == 0:
        return (b"; " + b"c" * length)[:length]
    if kind == 1:  # an instruction pushed to the end by blanks
        word = rng.choice((b"SOUND", b"WAIT 5", b"GOTO x", b"Bad:Label", b"WAIT 256"))
        return b"\t" + b" " * max(0, length - 1 - len(word)) + word
    if kind == 2:  # a command with a long operand list
        return (b"\tWALK_SHOW\t" + b",".join(b"1" for _ in range(length)))[:length]
    if kind == 3:  # a label line of that length
        return b"L" * max(1, length - 1) + b":"
    if kind == 4:
        return b" " * length
    if kind == 5:  # words, then something beyond the first 255 characters
        return b"SOUND" + b" " * max(0, length - 14) + b"Bad:Label"
    return bytes(rng.choice(b"abc \t:;$,0123456789\xa0") for _ in range(length))


def filler(length):
    """Comment and blank lines of exactly `length` bytes."""
    whole, rest = divmod(length, 100)
    text = (b";" + b"f" * 97 + b"\r\n") * whole
    if rest >= 3:
        text += b";" + b"f" * (rest - 3) + b"\r\n"
    elif rest == 2:
        text += b"\r\n"
    elif rest == 1:
        text += b"\n"
    return text


def mutate_source(rng, data):
    source = Source(data)
    for _ in range(rng.choice((1, 1, 1, 2, 2, 3))):
        mutate_once(rng, source)
    if rng.random() < 0.2:
        return align_to_piece(rng, source)
    return source.bytes()


def mutate_once(rng, source):
    lines = source.lines
    if not lines:
        lines.append([rng.choice(ODD_LINES), rng.choice(LINE_ENDS)])
        return
    kind = rng.randrange(26)
    pick = rng.randrange(len(lines))
    if kind == 0:
        del lines[pick]
    elif kind == 1:
        lines.insert(rng.randrange(len(lines) + 1), list(lines[pick]))
    elif kind == 2:
        other = rng.randrange(len(lines))
        lines[pick], lines[other] = lines[other], lines[pick]
    elif kind == 3:
        line = lines.pop(pick)
        lines.insert(rng.randrange(len(lines) + 1), line)
    elif kind in (4, 5):  # an operand, or the number of a unit or event line
        found = source.instructions()
        if found:
            i, match = rng.choice(found)
            operands = match.group(4).split(b",")
            if rng.random() < 0.8 or not operands:
                value = rng.choice(OPERANDS + (str(rng.randint(-70000, 70000)).encode(),))
                operands[rng.randrange(len(operands))] = value
            else:
                operands.append(rng.choice(OPERANDS))
            word = match.group(2)
            if word[:1] in b"UuEe" and rng.random() < 0.5:
                word = word[:1] + rng.choice((b"139", b"-1", b"$8A", b"7", b"6", b"3", b"", b" 5", b"$",
                                              b"00", b"+0", b"65536", str(rng.randint(0, 140)).encode()))
            lines[i][0] = match.group(1) + word + match.group(3) + b",".join(operands) + match.group(5)
    elif kind in (6, 7):  # a command name
        found = source.instructions()
        if found:
            i, match = rng.choice(found)
            mode = rng.randrange(3)
            word = match.group(2)
            if mode == 0:
                word = random_case_word(rng, word)
            elif mode == 1:
                word = random_case_word(rng, rng.choice(ALL_NAMES))
            else:
                word = rng.choice(BAD_COMMANDS + (random_name(rng), word + random_name(rng, 1), word[:-1]))
            lines[i][0] = match.group(1) + word + match.group(3) + match.group(4) + match.group(5)
    elif kind == 8:  # rename a label where it is defined
        found = source.labels()
        if found:
            i, name = rng.choice(found)
            lines[i][0] = lines[i][0].replace(name + b":", rng.choice((name + b"X", random_name(rng),
                                                                          random_case_word(rng, name))) + b":", 1)
    elif kind == 9:  # undefine a label
        found = source.labels()
        if found:
            del lines[rng.choice(found)[0]]
    elif kind == 10:  # a label defined twice
        found = source.labels()
        if found:
            i, name = rng.choice(found)
            lines.insert(rng.randrange(len(lines) + 1), [random_case_word(rng, name) + b":", lines[i][1]])
    elif kind == 11:  # a GOTO to a label that is missing, or to another one
        gotos = [(i, m) for i, m in source.instructions() if m.group(2).upper() in (b"GOTO", b"CMD_3")]
        if gotos:
            i, match = rng.choice(gotos)
            labels = source.labels()
            target = rng.choice((b"Nowhere", random_name(rng), match.group(4) + b"x", match.group(4)[:-1],
                                 random_case_word(rng, rng.choice(labels)[1]) if labels else b"x",
                                 b"UNITS", b"EVENTS", b"Prog_011C", b"Label_0000", b"a b", b""))
            lines[i][0] = match.group(1) + match.group(2) + match.group(3) + target + match.group(5)
    elif kind == 12:  # comments
        comment = rng.choice((b"; note", b";", b";;; : colons: here", b"\t; tab", b"; \x1b\xa0\xff", b";GOTO x"))
        if rng.random() < 0.5:
            lines.insert(pick, [comment, source.line_end(rng)])
        else:
            lines[pick][0] += rng.choice((b"", b" ", b"\t")) + comment
    elif kind == 13:  # tabs and blank runs between and around the words
        text = lines[pick][0]
        blanks = rng.choice((b"\t", b"\t\t", b" " * rng.randint(1, 40), b" \t ", b"\t" * 9))
        if rng.random() < 0.5:
            text = re.sub(rb"[ \t]+", lambda _: blanks, text)
        else:
            spot = rng.randrange(len(text) + 1)
            text = text[:spot] + blanks + text[spot:]
        lines[pick][0] = text
    elif kind == 14:  # blank lines
        lines[pick:pick] = [[rng.choice((b"", b" ", b"\t")), source.line_end(rng)] for _ in range(rng.randint(1, 30))]
    elif kind in (15, 16):  # a character inside a line
        text = lines[pick][0]
        spot = rng.randrange(len(text) + 1)
        byte = rng.choice((b":", b";", b"\x1a", b"\x00", b"\xa0", b"\xa0", bytes((rng.randrange(0x80, 0x100),)),
                           b"\r", b"\n", b",", b"$", b"\xef\xbb\xbf", b"\x0c", b"\x0b"))
        if rng.random() < 0.3 and b" " in text:
            text = text.replace(b" ", byte, 1)
        else:
            text = text[:spot] + byte + text[spot:]
        lines[pick][0] = text
    elif kind == 17:  # a line end
        lines[pick][1] = rng.choice(LINE_ENDS)
    elif kind == 18:  # all line ends alike
        end = rng.choice((b"\n", b"\r", b"\r\n", b"\n\r"))
        for line in lines:
            if line[1]:
                line[1] = end
    elif kind == 19:  # a long line
        length = rng.choice((254, 255, 256, 257, 300, 5000, rng.randint(200, 600)))
        lines.insert(source.place_in_events(rng), [long_line(rng, length), source.line_end(rng)])
    elif kind == 20:  # a label of 254 or 255 characters, defined and jumped to
        length = rng.choice((253, 254, 255, 256))
        name = random_name(rng, 1) * (length - 1)
        found = source.instructions()
        lines.insert(source.place_in_events(rng), [rng.choice((b"", b"\t", b" ")) + name + b":", source.line_end(rng)])
        if found:
            i, match = rng.choice(found)
            lines[i][0] = match.group(1) + b"GOTO" + match.group(3) + name
    elif kind == 21:  # an odd line
        lines.insert(pick, [rng.choice(ODD_LINES), source.line_end(rng)])
    elif kind == 22:  # the source ends somewhere: in a section, at a section label, inside a line
        sections = source.section_lines()
        if sections and rng.random() < 0.6:
            at = rng.choice(list(sections.values())) + rng.choice((0, 1, 1, 2, rng.randrange(20)))
        else:
            at = pick
        del lines[at + 1:]
        if lines:
            mode = rng.randrange(4)
            if mode == 1:
                lines[-1][1] = b""
            elif mode == 2:
                lines[-1][1] = b"\r"
            elif mode == 3:
                lines[-1][0] = lines[-1][0][:rng.randrange(len(lines[-1][0]) + 1)]
                lines[-1][1] = b""
    elif kind == 23:  # the start: byte-order marks, Ctrl-Z, blank lines
        lines.insert(0, [rng.choice((b"\xef\xbb\xbf", b"\xef\xbb\xbf\xef\xbb\xbf", b"\xef\xbb", b"\x1a",
                                     b"\xef\xbb\xbf;", b"\xef\xbb\xbf\xef\xbb\xbfUNITS:")), b""])
        if rng.random() < 0.5:
            lines[0][0] += lines[1][0] if len(lines) > 1 else b""
            if len(lines) > 1:
                lines[0][1] = lines[1][1]
                del lines[1]
    elif kind == 24:  # a section label in another case or in another place
        sections = source.section_lines()
        if sections:
            i = rng.choice(list(sections.values()))
            if rng.random() < 0.5:
                lines[i][0] = random_case_word(rng, lines[i][0])
            else:
                lines.insert(rng.randrange(len(lines) + 1), list(lines[i]))
    else:  # many instructions, which may make the image too large
        found = source.instructions()
        if found:
            i, _ = rng.choice(found)
            line = rng.choice((b"SOUND", b"\tWAIT\t1", b"GOTO " + (source.labels() or [(0, b"x")])[0][1]))
            lines[i + 1:i + 1] = [[line, b"\r\n"] for _ in range(rng.choice((1, 10, 1000, 22000, 65535)))]


def align_to_piece(rng, source):
    """Puts the end of one line at or near a boundary of the pieces a source file is read in.

    The first piece ends at byte 65536 exactly; a line longer than the 256
    characters the reader wants ahead, ending there, makes its line end
    straddle two pieces. An error line behind it shows whether the lines
    were counted alike."""
    lines = source.lines
    boundary = PIECE * rng.choice((1, 1, 1, 2)) + rng.choice((-2, -1, -1, 0, 0, 0, 1, 2, rng.randint(-300, 300)))
    starts, at = [], 0
    for text, end in lines:
        starts.append(at)
        at += len(text) + len(end)
    candidates = [i for i, start in enumerate(starts) if start + len(lines[i][0]) + 300 <= boundary]
    if not candidates:
        return source.bytes()
    i = rng.choice(candidates[-200:] if rng.random() < 0.3 else candidates)
    if rng.random() < 0.6:
        length = rng.choice((255, 256, 257, 300, 1000, 5000))
        lines[i] = [rng.choice((b"; " + b"c" * (length - 2), b" " * length, b"\t" * length, long_line(rng, length))),
                    lines[i][1]]
        if starts[i] + len(lines[i][0]) > boundary:
            lines[i][0] = lines[i][0][:boundary - starts[i]]
    if rng.random() < 0.5:
        lines[i][1] = rng.choice(LINE_ENDS)
    if rng.random() < 0.6:
        place = i + 1 if rng.random() < 0.5 else len(lines)
        lines.insert(place, [rng.choice((b"BOGUS 1", b"\tWAIT 256", b"GOTO Nowhere", b"a:b")), b"\r\n"])
    pad = filler(boundary - (starts[i] + len(lines[i][0])))
    head = b"".join(text + end for text, end in lines[:i])
    return head + pad + b"".join(text + end for text, end in lines[i:])


# --- The families --------------------------------------------------------------


def family_fixtures(ctx):
    golden = ctx.repo / "tests" / "golden"
    for path in sorted((golden / "make").glob("*.src")):
        yield Case(f"make {path.name}", "zeltmake", [path.name, "out.img"], {path.name: path.read_bytes()},
                   output="out.img")
    images = []
    for path in sorted((golden / "images").glob("*.hex")):
        try:
            images.append((path.stem, hex_to_bytes(path.read_bytes())))
        except ValueError as error:
            print(f"note: {path.name} left out: {error}", file=sys.stderr)
    for stem, image in images:
        yield Case(f"list {stem}.hex", "zeltlist", [f"{stem}.img"], {f"{stem}.img": image})
    for stem, image in images:
        yield make_case(f"make the old listing of {stem}.hex", ctx.list_with_old(image)[1])
    for name, source in golden_table_sources(golden):
        yield make_case(f"make {name} (joined as in make_cases.cmake)", source)


CMAKE_STRING = r'"((?:[^"\\]|\\.)*)"'


def golden_table_sources(golden):
    """The sources that tests/golden/make_cases.cmake joins from its parts and tails, where it says so plainly."""
    try:
        text = (golden / "make_cases.cmake").read_text(encoding="utf-8")
    except OSError:
        return []
    strings, parts, sources = {}, {"NO_PREFIX": []}, []

    def unescape(value):
        def variable(match):
            if match.group(1) not in strings:
                raise KeyError(match.group(1))
            return strings[match.group(1)]
        value = re.sub(r"\$\{(\w+)\}", variable, value)
        value = re.sub(r"\\(.)", lambda m: {"n": "\n", "t": "\t", "r": "\r"}.get(m.group(1), m.group(1)), value)
        return value.encode("utf-8")

    def expand(items):
        joined = []
        for item in items:
            variable = re.fullmatch(r"\$\{(\w+)\}", item)
            if variable:
                joined += parts[variable.group(1)]
            else:
                joined.append((golden / item).read_bytes())
        return joined

    statement = re.compile(
        r"string\(REPEAT " + CMAKE_STRING + r" (\d+) (\w+)\)|string\(ASCII (\d+) (\w+)\)"
        r"|zelt_generated_file\((\w+) \S+ " + CMAKE_STRING + r"\)"
        r"|^set\((\w+)((?:\s+(?:\$\{\w+\}|[\w./-]+\.src))+)\s*\)"
        r"|^zelt_make_case\((\w+)\s+INPUT_PARTS((?:\s+(?:\$\{\w+\}|[\w./-]+\.(?:src|out)))+)"
        r"|^zelt_make_error\((\w+)\s+(\w+)\s+" + CMAKE_STRING + r"(?:\s+" + CMAKE_STRING + r")?([^)]*)\)",
        re.M)
    for match in statement.finditer(text):
        try:
            if match.group(3):
                strings[match.group(3)] = unescape(match.group(1)).decode() * int(match.group(2))
            elif match.group(5):
                strings[match.group(5)] = chr(int(match.group(4)))
            elif match.group(6):
                parts[match.group(6)] = [unescape(match.group(7))]
            elif match.group(8):
                parts[match.group(8)] = expand(match.group(9).split())
            elif match.group(10):
                sources.append((match.group(10), b"".join(expand(match.group(11).split()))))
            elif match.group(12):
                tail = unescape(match.group(14))
                if tail:
                    tail = tail.replace(b"\n", b"\r\n") + b"\r\n"
                    if "NO_FINAL_LINE_END" in match.group(16):
                        tail = tail[:-2]
                sources.append((match.group(12), b"".join(expand([f"${{{match.group(13)}}}"])) + tail))
        except (KeyError, OSError, ValueError):
            continue
    return sources


def family_samples(ctx):
    image = ctx.read("samples/units.img")
    source = ctx.read("samples/units.src")
    yield Case("list samples/units.img", "zeltlist", ["units.img"], {"units.img": image})
    yield Case("make samples/units.src", "zeltmake", ["units.src", "units.img"], {"units.src": source},
               output="units.img")
    listing = ctx.list_with_old(image)[1]
    yield Case("make the listing of units.img", "zeltmake", ["units.lst", "units.new"], {"units.lst": listing},
               output="units.new")
    yield make_case("make the listing of units.img", listing, stdin=True)
    yield make_case("make samples/units.src", source, stdin=True)
    yield list_case("list samples/units.img", image, stdin=True)
    minimal = ctx.repo / "samples" / "minimal_example.img"
    if minimal.exists():
        yield list_case("list samples/minimal_example.img", minimal.read_bytes())
        yield make_case("make the listing of minimal_example.img", ctx.list_with_old(minimal.read_bytes())[1])


def family_fuzz_corpus(ctx):
    corpus = ctx.repo / "fuzz" / "corpus"
    images = sorted(p for p in (corpus / "list").iterdir() if p.is_file()) if (corpus / "list").is_dir() else []
    sources = sorted(p for p in (corpus / "make").iterdir() if p.is_file()) if (corpus / "make").is_dir() else []
    for path in images:
        yield list_case(f"list fuzz/corpus/list/{path.name}", path.read_bytes())
    for path in sources:
        yield make_case(f"make fuzz/corpus/make/{path.name}", path.read_bytes())
    for path in images:
        code, listing = ctx.list_with_old(path.read_bytes())
        if code == 0:
            yield make_case(f"make the listing of fuzz/corpus/list/{path.name}", listing)


WORST_SIZES = (4096, 16384, 65535)


def family_worst_cases(ctx):
    for size in WORST_SIZES + (2859, 2860, 2861, 65534):
        image = ctx.worst_case(size)
        yield list_case(f"list the worst case of {size} bytes", image)
        listing = ctx.list_with_old(image)[1]
        yield make_case(f"make the listing of the worst case of {size} bytes", listing)
        if size in WORST_SIZES:
            yield list_case(f"list the worst case of {size} bytes", image, stdin=True)
            yield make_case(f"make the listing of the worst case of {size} bytes", listing, stdin=True)
            yield make_case(f"make the listing of the worst case of {size} bytes over an old image", listing,
                            old_output=b"old image\n", stale=b"stale\n")


def random_valid_images(ctx, count=24):
    """A fixed set of random valid images, the same for every family of one seed."""
    if not hasattr(ctx, "valid_images"):
        rng = ctx.rng("valid-images")
        ctx.valid_images = [random_valid_image(rng) for _ in range(count)]
    return ctx.valid_images


def family_random_images(ctx):
    rng = ctx.rng("random-images")
    corpus = ctx.repo / "fuzz" / "corpus" / "list"
    corpus_images = [p.read_bytes() for p in sorted(corpus.iterdir())[:64]] if corpus.is_dir() else []
    bases = ([("units.img", ctx.read("samples/units.img"), 25)]
             + [(f"random valid image {i}", image, 1.25) for i, image in enumerate(random_valid_images(ctx))]
             + [(f"worst case {size}", ctx.worst_case(size), weight)
                for size, weight in zip(WORST_SIZES, (7, 5, 3))]
             + [(f"fuzz corpus image {i}", image, 0.15) for i, image in enumerate(corpus_images)])
    minimal = ctx.repo / "samples" / "minimal_example.img"
    if minimal.exists():
        bases.append(("minimal_example.img", minimal.read_bytes(), 10))
    weights = [weight for _, _, weight in bases]
    special = (0, 1, 2, 16, 17, 100, 277, 278, 279, 280, 283, 284, 285, 300, 4096, 65534, 65535, 65536, 65537)
    made = 0
    for size in special:
        for copy in range(2):
            yield list_case(f"list {size} random bytes ({copy})", random_bytes_image(rng, size))
            made += 1
    while made < ctx.count:
        made += 1
        roll = rng.random()
        if roll < 0.12:
            size = rng.choice((rng.randrange(300), rng.randrange(70000), rng.randrange(2000)))
            image, name = random_bytes_image(rng, size), f"list {size} random bytes"
        elif roll < 0.22:
            image = random_valid_image(rng)
            name = "list a fresh random valid image"
            if rng.random() < 0.5:
                image = mutate_image(rng, image)
                name += ", mutated"
        else:
            base_name, base, _ = rng.choices(bases, weights)[0]
            image, name = mutate_image(rng, base), f"list a mutation of {base_name}"
        yield list_case(f"{name} #{made}", image, stdin=made % 10 == 0)


def family_random_sources(ctx):
    rng = ctx.rng("random-sources")
    sample_listing = ctx.list_with_old(ctx.read("samples/units.img"))[1]
    bases = [("the listing of units.img", sample_listing, 25), ("samples/units.src", ctx.read("samples/units.src"), 15)]
    for i, image in enumerate(random_valid_images(ctx)):
        code, listing = ctx.list_with_old(image)
        if code == 0:
            bases.append((f"the listing of random valid image {i}", listing, 1.25))
    for size, weight in zip(WORST_SIZES, (6, 3, 1)):
        bases.append((f"the listing of worst case {size}", ctx.list_with_old(ctx.worst_case(size))[1], weight))
    minimal = ctx.repo / "samples" / "minimal_example.img"
    if minimal.exists():
        bases.append(("the listing of minimal_example.img", ctx.list_with_old(minimal.read_bytes())[1], 10))
    corpus = ctx.repo / "fuzz" / "corpus" / "make"
    if corpus.is_dir():
        files = sorted(p for p in corpus.iterdir() if p.is_file())
        bases += [(f"fuzz/corpus/make/{p.name}", p.read_bytes(), 10 / len(files)) for p in files]
    weights = [weight for _, _, weight in bases]
    empty = (b"", b"\xef\xbb\xbf", b"\x1a", b"\r", b"\n", b"\r\n", b" ", b";", b"UNITS:", b"\xef\xbb\xbf\x1a",
             b"UNITS:\r\nPROGRAMS:\r\nEVENTS:\r\n", b"\x00", b"\r\r\r", b"\n\r")
    made = 0
    for source in empty:
        made += 1
        yield make_case(f"make the short source {source!r}", source)
        yield make_case(f"make the short source {source!r}", source, stdin=True)
    while made < ctx.count:
        made += 1
        base_name, base, _ = rng.choices(bases, weights)[0]
        source = mutate_source(rng, base)
        old_output = rng.randbytes(rng.randint(0, 40)) if rng.random() < 0.2 else None
        stale = b"stale" if rng.random() < 0.05 else None
        name = f"make a mutation of {base_name} #{made}"
        yield make_case(name, source, old_output=old_output, stale=stale)
        if made % 5 == 0:
            yield make_case(name, source, stdin=True, old_output=old_output)


def family_arguments(ctx):
    image = ctx.read("samples/units.img")
    good = ctx.list_with_old(image)[1]
    bad = good.replace(b"\tWAIT        ", b"\tWAIT        300 ;", 1)
    old = b"an old image that a failed run leaves as it was\n"
    src = {"a.src": good}
    yield Case("zeltmake without arguments", "zeltmake", [])
    yield Case("zeltmake with one argument", "zeltmake", ["a.src"], dict(src))
    yield Case("zeltmake with one argument, an output", "zeltmake", ["out.img"], {"out.img": old}, output="out.img")
    yield Case("zeltmake with three arguments", "zeltmake", ["a.src", "out.img", "out.img"], dict(src),
               output="out.img")
    yield Case("zeltmake with four arguments", "zeltmake", ["a.src", "out.img", "x", "y"], dict(src), output="out.img")
    yield Case("zeltmake with a missing source", "zeltmake", ["missing.src", "out.img"], output="out.img")
    yield Case("zeltmake with a missing source over an old image", "zeltmake", ["missing.src", "out.img"],
               {"out.img": old}, output="out.img")
    yield Case("zeltmake with a folder as source", "zeltmake", ["dir.src", "out.img"], dirs=["dir.src"],
               output="out.img")
    yield Case("zeltmake with an empty source name", "zeltmake", ["", "out.img"], output="out.img")
    yield Case("zeltmake with an empty output name", "zeltmake", ["a.src", ""], dict(src))
    for output, dirs in (("missing/out.img", []), ("out.img", ["out.img"]), (".", []), ("..", []), ("sub/", ["sub"]),
                         ("out.img/", []), ("sub/out.img", ["sub"]), ("./out.img", []), ("sub/../out.img", ["sub"])):
        for text, label in ((good, "a good"), (bad, "a bad"), (b"; nothing but a comment\r\n", "a comment-only")):
            yield Case(f"zeltmake {label} source to {output!r} (folders {dirs})", "zeltmake", ["a.src", output],
                       {"a.src": text}, dirs=list(dirs), output=output.rstrip("/") or None)
    for text, label in ((good, "good"), (bad, "bad")):
        yield Case(f"zeltmake a {label} source onto itself", "zeltmake", ["a.src", "a.src"], {"a.src": text},
                   output="a.src")
        yield Case(f"zeltmake a {label} source over an old image", "zeltmake", ["a.src", "out.img"],
                   {"a.src": text, "out.img": old}, output="out.img")
        yield Case(f"zeltmake a {label} source over an empty old image", "zeltmake", ["a.src", "out.img"],
                   {"a.src": text, "out.img": b""}, output="out.img")
        for stale in ((0,), (1,), (0, 1, 2, 3, 4), tuple(range(99)), tuple(range(100)), tuple(range(1, 100))):
            files = {"a.src": text, **{f"out.img.tmp{n}": b"stale %d\n" % n for n in stale}}
            yield Case(f"zeltmake a {label} source beside stale out.img.tmp{stale[0]}..{stale[-1]}", "zeltmake",
                       ["a.src", "out.img"], files, output="out.img")
            yield Case(f"zeltmake a {label} source over an old image beside stale out.img.tmp{stale[0]}..{stale[-1]}",
                       "zeltmake", ["a.src", "out.img"], {**files, "out.img": old}, output="out.img")
        yield Case(f"zeltmake a {label} source beside a folder out.img.tmp0", "zeltmake", ["a.src", "out.img"],
                   {"a.src": text}, dirs=["out.img.tmp0"], output="out.img")
        yield Case(f"zeltmake a {label} source piped", "zeltmake", ["/dev/stdin", "out.img"], stdin=text,
                   output="out.img")
        yield Case(f"zeltmake a {label} source on standard input from a file", "zeltmake", ["/dev/stdin", "out.img"],
                   stdin=text, output="out.img", stdin_file=True)
        yield Case(f"zeltmake a {label} source with names beyond ASCII", "zeltmake", ["quelle-ö.src", "bild ü.img"],
                   {"quelle-ö.src": text}, output="bild ü.img")
        yield Case(f"zeltmake a {label} source with names that are no UTF-8", "zeltmake",
                   [b"q\xff.src", b"b\xfe.img"], {os.fsdecode(b"q\xff.src"): text}, output=os.fsdecode(b"b\xfe.img"))
    yield Case("zeltmake an empty pipe", "zeltmake", ["/dev/stdin", "out.img"], stdin=b"", output="out.img")
    yield Case("zeltmake /dev/null", "zeltmake", ["/dev/null", "out.img"], output="out.img")
    yield Case("zeltlist without arguments", "zeltlist", [])
    yield Case("zeltlist with two arguments", "zeltlist", ["a.img", "b.img"], {"a.img": image})
    yield Case("zeltlist with three arguments", "zeltlist", ["a.img", "a.img", "a.img"], {"a.img": image})
    yield Case("zeltlist with an empty name", "zeltlist", [""])
    yield Case("zeltlist with a folder", "zeltlist", ["dir.img"], dirs=["dir.img"])
    yield Case("zeltlist with the working folder", "zeltlist", ["."])
    yield Case("zeltlist /dev/null", "zeltlist", ["/dev/null"])
    for name in ("missing.img", "fehlt ä.img", "sub/missing.img", b"\xff\xfe.img", "x" * 222, "x" * 223,
                 "x" * 240, "x" * 254, "x" * 255, "x" * 256, "x" * 300, "d/" * 200 + "x"):
        yield Case(f"zeltlist with the missing file {os.fsdecode(name)[:40]!r} ({len(name)} characters)", "zeltlist",
                   [name])
    for size in (65536, 65537, 100000, 1 << 20):
        yield Case(f"zeltlist a file of {size} bytes", "zeltlist", ["big.img"], {"big.img": image * (size // len(image))
                                                                                 + image[:size % len(image)]})
        yield Case(f"zeltlist {size} bytes piped", "zeltlist", ["/dev/stdin"], stdin=bytes(size))
    yield Case("zeltlist a sparse file of 4 GiB and 5 bytes", "zeltlist", ["huge.img"], {"huge.img": (1 << 32) + 5})
    yield Case("zeltlist a sparse file of 4 GiB - 1 bytes", "zeltlist", ["huge.img"], {"huge.img": (1 << 32) - 1})
    yield Case("zeltlist an empty pipe", "zeltlist", ["/dev/stdin"], stdin=b"")
    yield Case("zeltlist standard input from a file", "zeltlist", ["/dev/stdin"], stdin=image, stdin_file=True)
    yield Case("zeltlist standard input from a large file", "zeltlist", ["/dev/stdin"], stdin=bytes(70000),
               stdin_file=True)
    yield Case("zeltlist an image named beyond ASCII", "zeltlist", ["bild-ü.img"], {"bild-ü.img": image})
    worst = ctx.worst_case(MAX_IMAGE)
    for case in (Case("zeltlist", "zeltlist", ["a.img"], {"a.img": image}),
                 Case("zeltlist the largest worst case", "zeltlist", ["a.img"], {"a.img": worst}),
                 Case("zeltlist a bad image", "zeltlist", ["a.img"], {"a.img": image[:300]}),
                 Case("zeltlist a missing file", "zeltlist", ["missing.img"]),
                 Case("zeltlist without arguments", "zeltlist", []),
                 Case("zeltmake a good source", "zeltmake", ["a.src", "out.img"], {"a.src": good}, output="out.img"),
                 Case("zeltmake a bad source", "zeltmake", ["a.src", "out.img"], {"a.src": bad, "out.img": old},
                      output="out.img"),
                 Case("zeltmake without arguments", "zeltmake", [])):
        case.name += " with standard output on /dev/full"
        case.stdout_to = "/dev/full"
        yield case


FAMILIES = {
    "fixtures": family_fixtures,
    "samples": family_samples,
    "fuzz-corpus": family_fuzz_corpus,
    "worst-cases": family_worst_cases,
    "random-images": family_random_images,
    "random-sources": family_random_sources,
    "arguments": family_arguments,
}


# --- Running a family ------------------------------------------------------------


def broken_promises(case, outcome):
    """What a run did to the files planted beside it: only a successful run may replace its output."""
    left = {entry[0]: entry for entry in outcome.tree}
    found = []
    for name, content in case.files.items():
        if isinstance(content, int) or (name == case.output and outcome.code == 0):
            continue
        entry = left.get(os.path.normpath(name))
        if entry is None or entry[3] != hashlib.sha256(content).hexdigest()[:16]:
            what = "removed" if entry is None else "changed"
            found.append(f"{name} was {what} by a run with exit code {outcome.code}")
    return found


def compare(ctx, case):
    old = run_case(ctx.old, case, ctx.scratch)
    new = run_case(ctx.new, case, ctx.scratch)
    found = differences(old, new)
    for side, outcome in (("old", old), ("new", new)):
        found += [f"{side}: {promise}" for promise in broken_promises(case, outcome)]
    return old, new, found


def run_family(ctx, pool, jobs, family, args):
    started = time.monotonic()
    pending = collections.deque()
    total, failing, codes, messages = 0, [], collections.Counter(), set()

    def settle():
        index, case, future = pending.popleft()
        old, new, found = future.result()
        codes[old.code] += 1
        messages.add(message_kind(old.stdout))
        if found:
            folder = save_case(args.keep, family, index, case, old, new, found) \
                if args.keep and len(failing) < args.keep_max else None
            failing.append((index, case, found, folder))

    for case in FAMILIES[family](ctx):
        pending.append((total, case, pool.submit(compare, ctx, case)))
        total += 1
        while len(pending) >= 4 * jobs:
            settle()
    while pending:
        settle()
    seconds = time.monotonic() - started
    spread = ", ".join(f"{code}: {count}" for code, count in sorted(codes.items(), key=str))
    kinds = len(messages - {b""})
    coverage = f"old exit codes {spread}; {kinds} kinds of message; {seconds:.1f} s"
    if not failing:
        print(f"{family}: {total} cases, all identical ({coverage})")
    else:
        print(f"{family}: {total} cases, {len(failing)} differ ({coverage})")
        for index, case, found, folder in failing[:args.show]:
            print(f"  case {index}: {case.name}")
            print(f"    {case.tool} {' '.join(shlex.quote(os.fsdecode(a)) for a in case.args)}"
                  f"{' (source on standard input)' if case.stdin is not None else ''}")
            for line in found:
                print(f"    {line}")
            if folder:
                print(f"    saved in {folder}")
        if not args.keep:
            print("  (--keep DIR saves the failing inputs)")
    sys.stdout.flush()
    return not failing


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--old", required=True, help="folder holding the old zeltlist and zeltmake")
    parser.add_argument("--new", required=True, help="folder holding the new zeltlist and zeltmake")
    parser.add_argument("--count", type=int, default=3000, help="cases of each random family (default 3000)")
    parser.add_argument("--seed", default="1", help="seed of the random cases (default 1)")
    parser.add_argument("--repo", default=str(Path(__file__).resolve().parents[2]),
                        help="repository root (default: the one holding this script)")
    parser.add_argument("--keep", help="folder where the inputs of differing cases are saved")
    parser.add_argument("--keep-max", type=int, default=20, help="differing cases saved per family (default 20)")
    parser.add_argument("--show", type=int, default=3, help="differences shown per family (default 3)")
    parser.add_argument("--ignore-stderr", action="store_true",
                        help="leave standard error out of the comparison")
    parser.add_argument("--jobs", type=int, default=min(4, os.cpu_count() or 1), help="parallel cases")
    parser.add_argument("--family", action="append", choices=list(FAMILIES),
                        help="run only this family (may be repeated)")
    args = parser.parse_args()
    global IGNORE_STDERR
    IGNORE_STDERR = args.ignore_stderr
    for side in (args.old, args.new):
        for tool in ("zeltlist", "zeltmake"):
            if not os.access(os.path.join(side, tool), os.X_OK):
                print(f"error: {os.path.join(side, tool)} is no program", file=sys.stderr)
                return 2
    if not (Path(args.repo) / "samples" / "units.img").is_file():
        print(f"error: {args.repo} holds no samples/units.img", file=sys.stderr)
        return 2
    scratch = tempfile.mkdtemp(prefix="compare-builds-")
    try:
        ctx = Context(args, scratch)
        all_same = True
        started = time.monotonic()
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            for family in args.family or list(FAMILIES):
                all_same &= run_family(ctx, pool, args.jobs, family, args)
        verdict = "all identical" if all_same else "DIFFERENCES FOUND"
        print(f"{verdict} (seed {args.seed}, count {args.count}, {time.monotonic() - started:.0f} s)")
        return 0 if all_same else 1
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
