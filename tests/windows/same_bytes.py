#!/usr/bin/env python3
"""Same bytes on both platforms: each scenario of the table is recorded by the Linux library
(through qbhost built natively) and by quilbrane.dll (through qbhost.exe under Wine), in
folders of their own, and every file the runs leave (results files, trace files, logs) and
the console output are compared byte for byte after the differences that must be:

  - file names: a program's file name is its module's path, which differs by folder, by
    separator and by drive (the results entry's file-name field and its position and length
    fields, the trace headers' names, DEBUG lines);
  - the date and time of the run (results header, summary heading);
  - line ends: the log file and the console end lines with CR LF on Windows, LF elsewhere
    (ini files the reader rewrites are compared as they are);
  - <PID> in a name: the process identifiers differ.
  - the kept journal file ("-journal-spare") is not compared: it is scratch space holding the
    last run's journal, whose length follows the module paths.

Usage: same_bytes.py LINUX_LIBRARY WINDOWS_BIN [WINDOWS_BIN ...]
Exit status 0 when all agree, 1 when one differs, 77 when the Linux library is missing."""
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))

# Each scenario: ini lines, then the runs (each a list of host commands; "A", "B", "C" are the
# program modules, loaded as programs 0, 1, 2 with the given mode and item count).
PROGRAMS = {"A": ("PROGA", 2, 12), "B": ("PROGB", 1, 20), "C": ("PROGC", 3, 6)}


def prog(letter, mode=None, items=None):
    name, default_mode, default_items = PROGRAMS[letter]
    number = "ABC".index(letter)
    return ["prog", str(number), "@" + name, str(mode or default_mode), str(items or default_items)]


def enter(letter):
    return ["enter", str("ABC".index(letter))]


def hit(letter, n, times=1):
    return ["hit", str("ABC".index(letter)), str(n), str(times)]


def trace(letter, value):
    return ["trace", str("ABC".index(letter)), str(value)]


RUN_AB = prog("A") + enter("A") + hit("A", 1) + hit("A", 5, 3) + enter("A") + \
    prog("B") + enter("B") + hit("B", 2) + hit("B", 20)
RUN_AB2 = prog("A") + enter("A") + hit("A", 2) + hit("A", 5) + \
    prog("B") + enter("B") + hit("B", 3)

SCENARIOS = [
    ("new file", ["RESULT results/new.qbr"], [RUN_AB]),
    ("accumulate", ["RESULT results/acc.qbr ACCUMULATE", "LOGNAME results/acc.log"],
     [RUN_AB, RUN_AB2, RUN_AB]),
    ("several programs and counts", ["RESULT results/many.qbr ACCUMULATE"],
     [RUN_AB + prog("C", 2) + enter("C") + hit("C", 6, 70000) + hit("C", 1, 16777300),
      prog("C", 2) + enter("C") + hit("C", 6, 5)]),
    ("bit maps", ["RESULT results/bits.qbr ACCUMULATE"],
     [prog("B", 1, 77) + enter("B") + hit("B", 1) + hit("B", 8) + hit("B", 9) + hit("B", 77),
      prog("B", 1, 77) + enter("B") + hit("B", 40)]),
    ("trace", ["RESULT results/trace.qbr", "LOGNAME results/trace.log", "DEBUG YES"],
     [prog("C") + enter("C") + hit("C", 2) + trace("C", 1) + trace("C", 513) +
      trace("C", 65534) + prog("A") + enter("A") + enter("C") + trace("C", 7)]),
    ("commit trace", ["RESULT results/ct.qbr", "COMMIT-TRACE YES"],
     [prog("C") + enter("C") + [x for v in range(300) for x in trace("C", v)]]),
    ("pid in the name", ["RESULT results/job-<PID>.qbr", "LOGNAME results/job-<pid>.log"],
     [RUN_AB]),
    ("run numbering", ["RESULT results/run-??"], [RUN_AB, RUN_AB2, RUN_AB]),
    ("stop hook", ["RESULT results/hook.qbr ACCUMULATE", "DEBUG YES", "LOGNAME results/hook.log"],
     [["caps", "8"] + RUN_AB, ["caps", "8"] + RUN_AB2]),
    ("stored procedure", ["RESULT results/sp.qbr ACCUMULATE", "STOREDPROCEDURE YES", "DEBUG YES",
                          "LOGNAME results/sp.log"],
     [RUN_AB + ["cancel", "PROGA", "cancel", "PROGB"] + RUN_AB2 + ["cancel", "PROGA",
                                                                   "cancel", "PROGB"]]),
    ("without time stamps", ["RESULT results/nots.qbr ACCUMULATE", "TIMESTAMP NO",
                             "ECHOLOG NO", "LOGNAME results/nots.log"],
     [RUN_AB, RUN_AB2]),
    ("bad ini value", ["RESULT results/bad.qbr", "DEBUG maybe", "ECHOLOG sometimes"], [RUN_AB]),
    # The ini reader's updates and write-back through QZINI, on a CRLF file of the program's
    # own (not the configuration): a key changed, one added to a new section, one removed.
    ("ini updates and write-back", ["RESULT results/ini.qbr"],
     [["iniset", "app.ini", "Paths", "data", "/srv/new data",
       "iniset", "app.ini", "Added", "key", "value",
       "iniset", "app.ini", "Paths", "old", "",
       "iniset", "app.ini", "paths", "Case", "mixed"] + RUN_AB]),
    # Both runs end through qbrt_end_run_unit: a run ended by the host and a later one
    # ended at process exit is not compared (the Linux library then reuses the results
    # file's state after its destructor ran; reported, not ours to change here).
    ("end of run unit and a new run", ["RESULT results/twice.qbr ACCUMULATE"],
     [RUN_AB + ["endrun"] + RUN_AB2 + ["endrun"]]),
]


class Platform:
    def __init__(self, name, work, host, library, module_source, module_suffix, env):
        self.name, self.work, self.host, self.library = name, work, host, library
        self.module_source, self.module_suffix, self.env = module_source, module_suffix, env

    def path(self, unix_path):
        return unix_path

    def run(self, commands, folder):
        argv = list(self.host) + ["lib", self.path(self.library)]
        for word in commands:
            if word.startswith("@"):
                module = os.path.join(folder, word[1:])
                if not os.path.exists(module):
                    shutil.copy(self.module_source, module)
                word = self.path(module) + self.module_suffix
            argv.append(word)
        env = dict(os.environ, **self.env)
        env["QUILBRANE"] = self.path(os.path.join(folder, "qb.ini"))
        done = subprocess.run(argv, cwd=folder, env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=120)
        return done.returncode, done.stdout


class Windows(Platform):
    def path(self, unix_path):
        return "Z:" + unix_path.replace("/", "\\")


def normalize_results(data):
    """The results file with the run's date and time blanked and every entry's file name
    reduced to its base name."""
    out = bytearray(data[:22])
    out[0:14] = b"D" * 14
    at = 22
    end = min(int.from_bytes(data[14:18], "big"), len(data))
    while at + 315 <= end:
        length = int.from_bytes(data[at + 4:at + 8], "big")
        if length < 315 or at + length > end:
            break
        entry = bytearray(data[at:at + length])
        entry[0:4] = b"\0" * 4  # the writer's in-memory link
        start = int.from_bytes(entry[26:28], "big")
        name_length = int.from_bytes(entry[28:30], "big")
        base = bytes(entry[50 + start - 1:50 + start - 1 + name_length])
        entry[26:28] = (1).to_bytes(2, "big")
        entry[30:32] = len(base).to_bytes(2, "big")
        entry[50:315] = base.ljust(265, b" ")
        out += entry
        at += length
    out += data[at:]
    return bytes(out)


def normalize_trace(data):
    """trace.out with every header's file name reduced to its base name."""
    out = bytearray()
    at = 0
    while at + 1 < len(data):
        if data[at:at + 2] == b"\xff\xff" and at + 2 < len(data):
            name_end = data.find(b"\xff\xff\xff", at + 3)
            if name_end < 0:
                break
            name = data[at + 3:name_end]
            base = re.split(rb"[/\\]", name)[-1]
            out += b"\xff\xff\x00" + base + b"\xff" * (3 if len(base) % 2 == 0 else 4)
            at = name_end + 3 + (1 if (name_end - at - 3) % 2 else 0)
        else:
            out += data[at:at + 2]
            at += 2
    return bytes(out)


def normalize_text(data, folders):
    text = data.replace(b"\r\n", b"\n").decode("utf-8", "replace")
    for folder in folders:
        text = text.replace(folder, "<dir>")
    # Paths below the scenario's folder: one separator.
    text = re.sub(r"<dir>[\\/]", "<dir>/", text)
    text = re.sub(r"\d\d \w\w\w \d\d \d\d:\d\d", "<date>", text)
    # <PID> in a name: the summary heading pads the name to a fixed column.
    text = re.sub(r"job-\d+\.qbr +", "job-<PID>.qbr ", text)
    return text


def collect(folder):
    """Every file a scenario left, by a name with <PID> numbers replaced."""
    found = {}
    for root, _, files in os.walk(folder):
        for name in files:
            full = os.path.join(root, name)
            relative = os.path.relpath(full, folder).replace(os.sep, "/")
            if name.startswith("PROG") or name == "qb.ini":
                continue
            # The kept journal file is scratch space for the next run: it holds the last
            # journal, whose length follows the module paths, and is never read as data.
            if name.endswith("-journal-spare"):
                continue
            relative = re.sub(r"job-\d+", "job-<PID>", relative)
            with open(full, "rb") as f:
                found[relative] = f.read()
    return found


def normalized(relative, data, folders):
    if relative.endswith(".qbr") or "/run-" in relative:
        return normalize_results(data)
    if relative == "trace.out":
        return normalize_trace(data)
    if relative.endswith(".ini"):
        return data  # the ini reader writes the same bytes everywhere, CR LF included
    return normalize_text(data, folders).encode()


def run_scenario(platform, title, ini_lines, runs):
    folder = os.path.join(platform.work, re.sub(r"\W+", "-", title))
    os.makedirs(folder)
    with open(os.path.join(folder, "qb.ini"), "wb") as f:
        f.write(b"".join(b"%s\r\n" % line.encode() for line in ["[QUILBRANE]"] + ini_lines))
    with open(os.path.join(folder, "app.ini"), "wb") as f:
        f.write(b"; settings of the application\r\n[Paths]\r\ndata=/srv/data\r\n"
                b"old=gone soon\r\n\r\n[Other]\nlf=only\n")
    console = b""
    for commands in runs:
        status, output = platform.run(commands, folder)
        console += output + b"(exit %d)\n" % status
    return folder, console


def main():
    linux_library = os.path.abspath(sys.argv[1])
    windows_bins = [os.path.abspath(b) for b in sys.argv[2:]]
    if not os.path.exists(linux_library):
        print("skipped: no Linux library at " + linux_library)
        return 77
    work = tempfile.mkdtemp(prefix="qbsame.")
    try:
        native = os.path.join(work, "native")
        os.makedirs(native)
        subprocess.run(["cc", "-O1", "-o", os.path.join(native, "qbhost"),
                        os.path.join(HERE, "qbhost.c"), "-ldl"], check=True)
        subprocess.run(["cc", "-O1", "-shared", "-fPIC", "-fno-optimize-sibling-calls", "-o",
                        os.path.join(native, "qbprog.so"), os.path.join(HERE, "qbprog.c")],
                       check=True)
        platforms = [Platform("linux", os.path.join(work, "linux"),
                              [os.path.join(native, "qbhost")], linux_library,
                              os.path.join(native, "qbprog.so"), "", {})]
        for index, bin_dir in enumerate(windows_bins):
            prefix = os.environ.get("QB_WINEPREFIXES", "").split(os.pathsep)
            env = {"WINEDEBUG": "-all"}
            if index < len(prefix) and prefix[index]:
                env["WINEPREFIX"] = prefix[index]
            platforms.append(Windows("windows-%d" % index, os.path.join(work, "win%d" % index),
                                     ["wine", os.path.join(bin_dir, "qbhost.exe")],
                                     os.path.join(bin_dir, "quilbrane.dll"),
                                     os.path.join(bin_dir, "qbprog.dll"),
                                     # a trailing dot: a module file without extension
                                     ".", env))
        def record(platform, scenario):
            title, ini_lines, runs = scenario
            folder, console = run_scenario(platform, title, ini_lines, runs)
            folders = [platform.path(folder), folder]
            files = {name: normalized(name, data, folders)
                     for name, data in collect(folder).items()}
            files["<console>"] = normalize_text(console, folders).encode()
            raw_logs = [data for name, data in collect(folder).items() if name.endswith(".log")]
            return platform, files, raw_logs

        # The platforms record side by side (Wine's start-up dominates); the scenarios of
        # one platform run one after another.
        with concurrent.futures.ThreadPoolExecutor(len(platforms)) as pool:
            recorded = list(pool.map(
                lambda p: [record(p, scenario) for scenario in SCENARIOS], platforms))
        failures = 0
        for index, (title, _, _) in enumerate(SCENARIOS):
            views = [recorded[p][index] for p in range(len(platforms))]
            reference = views[0][1]
            agreed = True
            # Equal is not enough where both could fail alike: every update must succeed.
            if "iniset" in str(SCENARIOS[index][2]):
                done = reference["<console>"].count(b"open 0, set 0, close 0")
                if done != str(SCENARIOS[index][2]).count("iniset"):
                    print("%s: only %d updates succeeded" % (title, done))
                    agreed = False
            for platform, files, raw_logs in views[1:]:
                if sorted(files) != sorted(reference):
                    print("%s: %s: files %s, Linux %s" % (title, platform.name, sorted(files),
                                                          sorted(reference)))
                    agreed = False
                    continue
                for name in sorted(files):
                    if files[name] != reference[name]:
                        agreed = False
                        print("%s: %s: %s differs" % (title, platform.name, name))
                        sys.stdout.write("  linux:   %r\n  windows: %r\n" %
                                         (reference[name][:400], files[name][:400]))
                for log in raw_logs:
                    if log and not log.endswith(b"\r\n"):
                        agreed = False
                        print("%s: %s: a log line without CR LF" % (title, platform.name))
            names = ", ".join(n for n in sorted(reference))
            print("%-32s %s (%s)" % (title, "same" if agreed else "DIFFERENT", names))
            failures += not agreed
        return 1 if failures else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
