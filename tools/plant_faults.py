#!/usr/bin/env python3
"""Plants faults in the program's sources one at a time and runs the suite on
each: a fault that no test fails on points at a missing test.

    tools/plant_faults.py [options] FILE...        e.g. src/number/*.cpp

A campaign, its survivors tried again after new tests, and its kill rate:

    tools/plant_faults.py --work /tmp/faults --presets default,soft \
        --later-presets unseen --sample 200 --seed 1 --workers 3 --jobs 2 src/march/*.cpp
    tools/plant_faults.py --work /tmp/faults --presets default,soft \
        --later-presets unseen --rerun survived --workers 3 --jobs 2
    tools/plant_faults.py --work /tmp/faults --summary

The mutants. Each is one small change to one line of one FILE: a comparison
flipped at its boundary (< to <=, == to !=), && and || swapped, + to -,
* to /, & to |, += to -=, a ! removed, an integer constant one more or one
less, true and false swapped, std::min and std::max swapped, a memory order
weakened, or a one-line statement removed (a wake, a store, a break).
Comments, strings and preprocessor lines are left alone. --list prints them.

How it runs. The tool works in copies of the tree under --work, one per
worker (the tracked and untracked files of the tree it sits in; only the
files that differ are copied again, so builds stay incremental), with a
build folder per preset in each; the tree it is run from is never written.
For a mutant it writes the change into the copy, builds (warnings are
errors) and compares every object file with the pristine build's. The same
objects: that build cannot see the change. Otherwise it runs the suite there
(ctest --stop-on-failure, under --timeout). The next preset is tried only
while no test has failed, or, with --later-presets unseen, only while no
build could see the change (the software format's branches, seen by the
soft preset alone). The file is put back after every mutant whatever happens
(Ctrl-C and SIGTERM included), and every copy is made pristine again at
start, so that nothing a killed run left behind lasts.

Results. One line per mutant in --report (tab-separated: id, file:line,
change, status, preset, seconds, detail), written as each ends; a run that
is stopped and started again with the same options goes on where it was.
Status: killed, timeout (the suite hung: killed too), survived, same-code
(no build could tell it from the original), build-failed. The sample
(--sample N of all the mutants of the files, --seed) is deterministic and
tried in the order drawn, so that the mutants of a run stopped early are a
sample too. --summary prints the kill rate by folder from the report,
leaving out the mutants listed in --equivalent: lines "file<TAB>original
<TAB>mutated<TAB>reason", both lines stripped, matched on their text and
not their number, so that a row stays found as its line moves and is stale
once the line changes. --rerun survived tries the report's survivors again,
after new tests, found by their text in the tree as it is then.

The last campaign over the whole program, of 25 December 2026 on the tree of
then (samples drawn with --seed 1; the sanitize preset not among its
presets): src/number 213 mutants that are not equivalent, all caught;
src/march 392, 4 survived; src/front_end and main.cpp 250, 8 survived:
98.6 % of the whole program. Those left alive: a stack array of the batch power
made too small (which the sanitize preset catches), the clamps for a direct
caller's 0 or 2^32 threads, a Taylor coefficient off by 1e-23, a partial
write to the terminal, and the moments around a real stop and a resize that
need a shell's own session to reach. The release store in store_and_wake
(wait_word.cpp) is caught with probability only, as a real race is: nearly
always on two CPUs of the worker's own, seldom beside a busy neighbour; give
such files a quiet machine. Campaigns since, over the new logic of 1.4.0
alone, left none alive that is not listed as equivalent: the parallel march
32 of 32 sampled, the notes and the reader 150 in two runs, --explain 16.

Only the Python 3 standard library; needs cmake, ctest and the presets of
CMakePresets.json. --workers W with --jobs J each: at most W * J CPUs; each
worker's builds and tests are also bound to J CPUs of their own.
"""

import argparse
import hashlib
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import threading
import time
from dataclasses import dataclass
from pathlib import Path

# ---------------------------------------------------------------- mutants


@dataclass(frozen=True)
class Mutant:
    file: str  # relative to the tree
    line: int  # 1-based
    column: int  # 0-based, in the line
    operator: str
    original: str  # the whole line
    mutated: str  # the whole line, changed

    @property
    def ident(self):
        return f"{self.file}:{self.line}:{self.column}:{self.operator}"

    def change(self):
        return f"{self.original.strip()}  =>  {self.mutated.strip()}"


def code_mask(lines):
    """Each line with comments and string and character literals blanked,
    and preprocessor lines blanked whole: mutants are looked for in what is
    left, at the same columns."""
    masked = []
    in_block = False
    for text in lines:
        out = list(text)
        i = 0
        if not in_block and text.lstrip().startswith("#"):
            masked.append(" " * len(text))
            continue
        while i < len(text):
            if in_block:
                end = text.find("*/", i)
                stop = len(text) if end < 0 else end + 2
                for j in range(i, stop):
                    out[j] = " "
                in_block = end < 0
                i = stop
                continue
            c = text[i]
            if text.startswith("//", i):
                for j in range(i, len(text)):
                    out[j] = " "
                break
            if text.startswith("/*", i):
                in_block = True
                continue
            if c in "\"'":
                # A digit separator is not a character literal: 1'000.
                if c == "'" and i > 0 and text[i - 1].isalnum() and i + 1 < len(text) and text[i + 1].isalnum():
                    i += 1
                    continue
                j = i + 1
                while j < len(text) and text[j] != c:
                    j += 2 if text[j] == "\\" else 1
                for k in range(i, min(j + 1, len(text))):
                    out[k] = " "
                i = j + 1
                continue
            i += 1
        masked.append("".join(out))
    return masked


# Binary operators as clang-format writes them, with a space on each side
# (template brackets and pointer declarators have none).
SPACED = [
    ("comparison", " < ", " <= "),
    ("comparison", " <= ", " < "),
    ("comparison", " > ", " >= "),
    ("comparison", " >= ", " > "),
    ("comparison", " == ", " != "),
    ("comparison", " != ", " == "),
    ("logic", " && ", " || "),
    ("logic", " || ", " && "),
    ("arithmetic", " + ", " - "),
    ("arithmetic", " - ", " + "),
    ("arithmetic", " * ", " / "),
    ("arithmetic", " / ", " * "),
    ("arithmetic", " % ", " / "),
    ("bits", " & ", " | "),
    ("bits", " | ", " & "),
    ("bits", " ^ ", " | "),
    ("shift", " << ", " >> "),
    ("shift", " >> ", " << "),
    ("assignment", " += ", " -= "),
    ("assignment", " -= ", " += "),
    ("assignment", " |= ", " &= "),
]

WORDS = [
    ("boolean", "true", "false"),
    ("boolean", "false", "true"),
    ("min-max", "std::min", "std::max"),
    ("min-max", "std::max", "std::min"),
    ("min-max", "fmin", "fmax"),
    ("min-max", "fmax", "fmin"),
]

NUMBER = re.compile(r"(?<![\w.])(0[xX][0-9a-fA-F']+|[0-9][0-9']*)([uU]?[lL]{0,2}[uU]?)(?![\w.'])")
NEGATION = re.compile(r"!(?=[\w(])")
STATEMENT = re.compile(
    r"^\s*("
    r"[\w.\[\]:>-]+(\([^;]*\))?\s*(=|\+=|-=|\*=|/=|\|=|&=|<<=|>>=)\s.*;"  # an assignment
    r"|[\w.:\[\]>-]+(<[\w:, ]*>)?\(.*\);"  # a call
    r"|(\+\+|--)[\w.\[\]>-]+;|[\w.\[\]>-]+(\+\+|--);"  # an increment
    r"|break;|continue;"
    r")\s*$"
)
ORDER = re.compile(r"std::memory_order_(seq_cst|acq_rel|acquire|release)\b")


def weaker_order(line, order):
    if order == "seq_cst":
        if ".store(" in line:
            return "release"
        if ".load(" in line:
            return "acquire"
        return "acq_rel"
    return "relaxed"


def mutants_of(root, path):
    text = (root / path).read_text()
    lines = text.split("\n")
    masked = code_mask(lines)
    found = []

    def add(number, column, operator, mutated):
        if mutated != lines[number]:
            found.append(Mutant(path, number + 1, column, operator, lines[number], mutated))

    for n, (line, code) in enumerate(zip(lines, masked)):
        if not code.strip():
            continue
        for operator, old, new in SPACED:
            start = code.find(old)
            while start >= 0:
                add(n, start, operator, line[:start] + new + line[start + len(old):])
                start = code.find(old, start + 1)
        for operator, old, new in WORDS:
            for m in re.finditer(r"(?<![\w:])" + re.escape(old) + r"\b", code):
                add(n, m.start(), operator, line[:m.start()] + new + line[m.end():])
        for m in NEGATION.finditer(code):
            add(n, m.start(), "negation", line[:m.start()] + line[m.end():])
        for m in NUMBER.finditer(code):
            digits, suffix = m.group(1), m.group(2)
            value = int(digits.replace("'", ""), 0)
            hexadecimal = digits[:2] in ("0x", "0X")
            for delta in (1, -1):
                if value + delta < 0:
                    continue
                new = (hex(value + delta) if hexadecimal else str(value + delta)) + suffix
                # Two names, so that one more and one less are two mutants.
                operator = "constant" if delta > 0 else "constant-less"
                add(n, m.start(), operator, line[:m.start()] + new + line[m.end():])
        for m in ORDER.finditer(code):
            new = "std::memory_order_" + weaker_order(code, m.group(1))
            add(n, m.start(), "memory-order", line[:m.start()] + new + line[m.end():])
        if STATEMENT.match(code) and not code.strip().startswith(("return", "case", "default")):
            indent = len(line) - len(line.lstrip())
            add(n, indent, "statement", line[:indent] + ";")
    return found


# ---------------------------------------------------------------- the trees


def run(command, cwd, log, timeout=None, cpus=None):
    """Runs a command in a process group of its own, its output into the log;
    returns its exit status, or None when the timeout ended it."""
    if cpus:
        command = ["taskset", "-c", ",".join(str(c) for c in sorted(cpus))] + command
    with open(log, "ab") as out:
        out.write(("\n$ " + " ".join(command) + "\n").encode())
        out.flush()
        process = subprocess.Popen(command, cwd=cwd, stdout=out, stderr=subprocess.STDOUT,
                                   stdin=subprocess.DEVNULL, start_new_session=True)
        with RUNNING_LOCK:
            RUNNING.add(process)
        try:
            return process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            kill_group(process)
            process.wait()
            return None
        finally:
            with RUNNING_LOCK:
                RUNNING.discard(process)
            if STOP.is_set():
                kill_group(process)


def kill_group(process):
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except (ProcessLookupError, PermissionError):
        pass


RUNNING = set()
RUNNING_LOCK = threading.Lock()
STOP = threading.Event()


def tree_files(source):
    listed = subprocess.run(["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                            cwd=source, check=True, capture_output=True).stdout
    return [name for name in listed.decode().split("\0") if name]


def sync_tree(source, copy):
    """Makes the copy hold the tree's files, copying only those that differ."""
    for name in tree_files(source):
        src = source / name
        dst = copy / name
        if not src.is_file():
            continue
        if dst.is_file() and dst.read_bytes() == src.read_bytes():
            continue
        dst.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(src, dst)
        os.utime(dst)  # newer than any object built from what was there


def object_hashes(build):
    hashes = {}
    for path in build.rglob("*.o"):
        hashes[str(path.relative_to(build))] = hashlib.sha256(path.read_bytes()).hexdigest()
    return hashes


PRESET_FOLDER = {"default": "build", "soft": "build-soft", "sanitize": "build-sanitize",
                 "sanitize-thread": "build-sanitize-thread"}


class Worker:
    def __init__(self, index, source, work, presets, jobs, cpus, timeout, later_presets):
        self.index = index
        self.later_presets = later_presets
        self.copy = work / f"tree-{index}"
        self.log = work / f"worker-{index}.log"
        self.source = source
        self.presets = presets
        self.jobs = jobs
        self.cpus = cpus
        self.timeout = timeout
        self.pristine = {}  # preset: object hashes
        self.suite_time = {}

    def build_folder(self, preset):
        return self.copy / PRESET_FOLDER.get(preset, "build-" + preset)

    def build(self, preset):
        return run(["cmake", "--build", str(self.build_folder(preset)), "-j", str(self.jobs)],
                   self.copy, self.log, cpus=self.cpus) == 0

    def suite(self, preset, timeout):
        # Without the times of the last run ctest takes the tests in their
        # order, the layers from the ground up: a fault in the lower layers
        # fails first there, instead of after the longest tests.
        costs = self.build_folder(preset) / "Testing" / "Temporary" / "CTestCostData.txt"
        costs.unlink(missing_ok=True)
        return run(["ctest", "--test-dir", str(self.build_folder(preset)), "-j", str(self.jobs),
                    "--stop-on-failure", "--output-on-failure"],
                   self.copy, self.log, timeout=timeout, cpus=self.cpus)

    def prepare(self):
        self.copy.mkdir(parents=True, exist_ok=True)
        sync_tree(self.source, self.copy)
        for preset in self.presets:
            if not (self.build_folder(preset) / "CMakeCache.txt").exists():
                if run(["cmake", "--preset", preset], self.copy, self.log) != 0:
                    raise SystemExit(f"worker {self.index}: cmake --preset {preset} failed, see {self.log}")
            if not self.build(preset):
                raise SystemExit(f"worker {self.index}: the pristine build failed, see {self.log}")
            started = time.monotonic()
            status = self.suite(preset, None)
            if STOP.is_set():
                return
            if status != 0:
                raise SystemExit(f"worker {self.index}: the suite fails with no fault planted ({preset}), "
                                 f"see {self.log}")
            self.suite_time[preset] = time.monotonic() - started
            self.pristine[preset] = object_hashes(self.build_folder(preset))

    def failed_test(self):
        text = self.log.read_text(errors="replace")
        tail = text[text.rfind("\n$ "):]
        m = re.search(r"The following tests FAILED:\s*\n\s*\d+ - (\S+)", tail)
        return m.group(1) if m else ""

    def try_mutant(self, mutant):
        """Returns (status, preset, detail)."""
        path = self.copy / mutant.file
        original = path.read_bytes()
        lines = original.decode().split("\n")
        if lines[mutant.line - 1] != mutant.original:
            return "stale", "", "the line is no longer in the file"
        lines[mutant.line - 1] = mutant.mutated
        seen_by_a_build = False
        try:
            path.write_bytes("\n".join(lines).encode())
            for preset in self.presets:
                if STOP.is_set():
                    return "stopped", preset, ""
                if not self.build(preset):
                    return ("stopped", preset, "") if STOP.is_set() else ("build-failed", preset, "")
                if object_hashes(self.build_folder(preset)) == self.pristine[preset]:
                    continue
                if seen_by_a_build and self.later_presets == "unseen":
                    continue  # already tested in a build that sees it
                seen_by_a_build = True
                status = self.suite(preset, self.timeout or 3 * self.suite_time[preset] + 60)
                if STOP.is_set():
                    return "stopped", preset, ""
                if status is None:
                    return "timeout", preset, ""
                if status != 0:
                    return "killed", preset, self.failed_test()
            return ("survived" if seen_by_a_build else "same-code"), "", ""
        finally:
            path.write_bytes(original)
            os.utime(path)


# ---------------------------------------------------------------- reports

FIELDS = ["id", "where", "change", "status", "preset", "seconds", "detail"]


def read_report(report):
    """The report's rows by id and change: an id alone once named both
    constant mutants of a spot, and a rerun replaces a row of the same two."""
    done = {}
    if report.exists():
        for line in report.read_text().splitlines():
            parts = line.split("\t")
            if len(parts) == len(FIELDS) and parts[0] != "id":
                done[(parts[0], parts[2])] = dict(zip(FIELDS, parts))
    return done


def read_equivalents(path):
    known = {}
    if path and path.exists():
        for line in path.read_text().splitlines():
            if not line.strip() or line.startswith("#"):
                continue
            parts = line.split("\t")
            if len(parts) >= 4:
                known[(parts[0], parts[1].strip(), parts[2].strip())] = parts[3]
    return known


def change_of(row):
    """The file and the two stripped lines of a report row."""
    original, _, mutated = row["change"].partition("  =>  ")
    return row["where"].rsplit(":", 1)[0], original.strip(), mutated.strip()


def summary(report, equivalents):
    done = read_report(report)
    known = read_equivalents(equivalents)
    folders = {}
    survivors = []
    for (ident, _), row in sorted(done.items(), key=lambda item: by_ident_key(item[0][0])):
        folder = str(Path(ident.split(":")[0]).parent)
        counts = folders.setdefault(folder, {})
        status = row["status"]
        if status == "survived" and change_of(row) in known:
            status = "equivalent"
        counts[status] = counts.get(status, 0) + 1
        if status == "survived":
            survivors.append(row)
    lines = []
    for folder, counts in sorted(folders.items()):
        killed = counts.get("killed", 0) + counts.get("timeout", 0)
        alive = counts.get("survived", 0)
        rate = 100.0 * killed / (killed + alive) if killed + alive else 100.0
        detail = ", ".join(f"{counts[k]} {k}" for k in sorted(counts))
        lines.append(f"{folder}: {rate:.1f} % of {killed + alive} non-equivalent mutants caught ({detail})")
    for row in survivors:
        lines.append(f"  survived: {row['where']}  {row['change']}")
    return "\n".join(lines)


def again(root, rows):
    """The mutants of report rows, found again by their text in the tree as
    it is now, the nearest line of that text to where it was; their ids are
    kept, so that the new result replaces the old."""
    found = []
    for row in rows:
        file, original, mutated = change_of(row)
        old_line = int(row["where"].rsplit(":", 1)[1])
        lines = (root / file).read_text().split("\n")
        at = [n for n, text in enumerate(lines) if text.strip() == original]
        if not at:
            print(f"no longer in the tree: {row['where']}  {row['change']}", file=sys.stderr)
            continue
        n = min(at, key=lambda k: abs(k + 1 - old_line))
        indent = lines[n][: len(lines[n]) - len(lines[n].lstrip())]
        m = Mutant(file, n + 1, 0, "again", lines[n], indent + mutated)
        found.append((row["id"], m))
    return found


def by_ident_key(ident):
    file, line, column, operator = ident.rsplit(":", 3)
    return (file, int(line), int(column), operator)


# ---------------------------------------------------------------- main


def main():
    here = Path(__file__).resolve().parent.parent
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("files", nargs="*",
                        help="sources to plant faults in, relative to the tree (none for --summary "
                             "and --rerun, which take the report's)")
    parser.add_argument("--work", type=Path, default=here / "build-faults",
                        help="folder of the tool's copies and logs (default: build-faults)")
    parser.add_argument("--report", type=Path, help="report file (default: WORK/report.tsv)")
    parser.add_argument("--presets", default="default",
                        help="comma-separated presets each mutant is built and tested in, in order "
                             "(default: default; e.g. default,soft for the software format's branches)")
    parser.add_argument("--later-presets", choices=["survivors", "unseen"], default="survivors",
                        help="test a mutant in the presets after the first while it survives (default), "
                             "or only while no build has seen it: faster, for code that one preset "
                             "builds and another does not (#if branches)")
    parser.add_argument("--sample", type=int, default=0, help="mutants to try, drawn at random (0: all)")
    parser.add_argument("--seed", type=int, default=1, help="of the sample")
    parser.add_argument("--workers", type=int, default=1)
    parser.add_argument("--jobs", type=int, default=2, help="build and ctest jobs of each worker")
    parser.add_argument("--timeout", type=float, default=0,
                        help="seconds for one run of the suite (default: 3 times the pristine run + 60)")
    parser.add_argument("--rerun", default="",
                        help="comma-separated statuses of the report's mutants to try again, found by "
                             "their text in the tree as it is now (e.g. survived, after new tests)")
    parser.add_argument("--list", action="store_true", help="list the mutants, run nothing")
    parser.add_argument("--summary", action="store_true", help="print the kill rates of the report, run nothing")
    parser.add_argument("--equivalent", type=Path, default=here / "tools" / "equivalent_mutants.tsv",
                        help="mutants found equivalent, left out of the rates")
    args = parser.parse_args()

    source = here
    files = sorted({str(Path(f)) for f in args.files})
    mutants = [m for f in files for m in mutants_of(source, f)]
    if not files and not (args.summary or args.rerun):
        parser.error("no files to plant faults in")
    if args.sample and args.sample < len(mutants):
        # Tried in the order drawn: a run stopped early has tried a sample too.
        mutants = random.Random(args.seed).sample(mutants, args.sample)
    report = args.report or args.work / "report.tsv"

    if args.list:
        for m in mutants:
            print(f"{m.file}:{m.line}\t{m.operator}\t{m.change()}")
        print(f"{len(mutants)} mutants", file=sys.stderr)
        return 0
    if args.summary:
        print(summary(report, args.equivalent))
        return 0

    rerun = {s for s in args.rerun.split(",") if s}
    done = read_report(report)
    if rerun:
        # The report's own mutants, whatever the sample is now.
        known = read_equivalents(args.equivalent)
        todo = again(source, [row for row in done.values()
                              if row["status"] in rerun and change_of(row) not in known])
    else:
        tried = {(row["where"], row["change"]) for row in done.values()}
        todo = [(m.ident, m) for m in mutants
                if (m.ident, m.change()) not in done and (f"{m.file}:{m.line}", m.change()) not in tried]
    print(f"{len(mutants)} mutants, {len(todo)} to try", flush=True)
    if not todo:
        print(summary(report, args.equivalent))
        return 0

    def on_signal(number, frame):
        raise KeyboardInterrupt

    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGHUP, on_signal)

    args.work.mkdir(parents=True, exist_ok=True)
    if not report.exists():
        report.write_text("\t".join(FIELDS) + "\n")
    presets = [p for p in args.presets.split(",") if p]
    available = sorted(os.sched_getaffinity(0))
    workers = []
    for i in range(args.workers):
        cpus = set(available[i * args.jobs:(i + 1) * args.jobs]) or None
        workers.append(Worker(i, source, args.work, presets, args.jobs, cpus, args.timeout,
                              args.later_presets))

    queue = list(reversed(todo))
    queue_lock = threading.Lock()
    report_lock = threading.Lock()
    errors = []

    def work(worker):
        try:
            worker.prepare()
            while not STOP.is_set():
                with queue_lock:
                    if not queue:
                        return
                    ident, mutant = queue.pop()
                started = time.monotonic()
                status, preset, detail = worker.try_mutant(mutant)
                if status == "stopped":
                    return
                row = [ident, f"{mutant.file}:{mutant.line}", mutant.change(), status, preset,
                       f"{time.monotonic() - started:.0f}", detail]
                with report_lock:
                    with open(report, "a") as out:
                        out.write("\t".join(field.replace("\t", " ") for field in row) + "\n")
                    print(f"{status:12} {mutant.file}:{mutant.line}  {mutant.change()}", flush=True)
        except BaseException as error:  # noqa: BLE001 - reported, then the run stops
            errors.append(error)
            STOP.set()

    threads = [threading.Thread(target=work, args=(w,)) for w in workers]
    for t in threads:
        t.start()
    try:
        while any(t.is_alive() for t in threads):
            for t in threads:
                t.join(timeout=0.5)
    except KeyboardInterrupt:
        STOP.set()
        with RUNNING_LOCK:
            for process in list(RUNNING):
                kill_group(process)
        for t in threads:
            t.join()  # each puts its file back
        print("stopped; run again to go on", file=sys.stderr)
        return 130
    for error in errors:
        print(error, file=sys.stderr)
    print(summary(report, args.equivalent))
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
