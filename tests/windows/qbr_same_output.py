#!/usr/bin/env python3
"""qbr.exe under Wine against the Linux build's qbr: summary, merge and report --format lcov
on the inputs the report golden files are made from (tests/unit/qbr/golden/app.info and
tests/e2e/report/golden/pay.info). The Linux report tests make those inputs; run with
QB_KEEP_TEMP they leave them in a folder of this script's, where both programs then read
them, the Linux one first.

Every output is compared byte for byte. What must differ, and nothing else:
  - standard output and error output end lines with CR LF on Windows (the C streams of a
    Windows console program are in text mode): the Windows text must be the Linux text with
    each LF turned into CR LF, with no bare LF left;
  - a name given to qbr.exe as a Windows path (drive letter, backslashes) comes back as
    given: with it put back to the Unix name the text must be the Linux text.
Files qbr writes (-o) are equal as they are: no line ends, no names differ.

Then what qbr.exe cannot do, which it must say plainly: doctor does not check the loading of
the recorder, and report --changed-since cannot run git.

Usage: qbr_same_output.py LINUX_BUILD QBR_EXE SOURCE_DIR
Exit status 0 when all agree, 1 when one differs, 77 when the Linux build is missing."""
import os
import shutil
import subprocess
import sys
import tempfile

# The report tests whose fixtures make the inputs, and the golden file of their lcov output.
INPUTS = {
    "unit": ("bin/qbr_tests", "ReportGoldenTest.EachFormatMatchesItsGoldenFile",
             "tests/unit/qbr/golden/app.info"),
    "e2e": ("bin/e2e_report_tests", "ReportE2eTest.EveryFormatMatchesItsGoldenFile",
            "tests/e2e/report/golden/pay.info"),
}

# name, inputs, arguments, files the command writes (compared as bytes, then removed),
# whether its standard output is the lcov text of the golden file. "@WIN@name" is the
# file's absolute name as a Windows path (Z: is the Unix root under Wine) for qbr.exe and
# the Unix path for qbr; "@DOT@name" is ".\\name" for qbr.exe and "./name" for qbr.
CASES = [
    ("summary", "unit", ["summary", "results.qbr"], [], False),
    ("report lcov", "unit", ["report", "--format", "lcov", "--map-dir", "maps", "results.qbr"],
     [], True),
    ("report lcov to a file", "unit",
     ["report", "--format", "lcov", "--map-dir", "maps", "-o", "out.info", "results.qbr"],
     ["out.info"], False),
    ("merge", "unit", ["merge", "-o", "merged.qbr", "results.qbr", "results.qbr"],
     ["merged.qbr"], False),
    # The output exists already: replaced through a temporary file and a rename over it.
    ("merge over an existing file", "unit",
     ["merge", "-o", "results-copy.qbr", "results.qbr", "results.qbr", "results.qbr"],
     ["results-copy.qbr"], False),
    ("merge into one of its inputs", "unit", ["merge", "-o", "results.qbr", "results.qbr"], [],
     False),
    ("summary of a name with a backslash", "unit", ["summary", "@DOT@results.qbr"], [], False),
    ("report lcov of a Windows path", "unit",
     ["report", "--format", "lcov", "--map-dir", "maps", "@WIN@results.qbr"], [], True),
    ("summary", "e2e", ["summary", "results/pay.qbr"], [], False),
    ("report lcov", "e2e", ["report", "--strict", "--format", "lcov", "results/pay.qbr"], [],
     True),
    ("merge", "e2e", ["merge", "-o", "results/merged.qbr", "results/pay.qbr",
                      "results/pay.qbr"], ["results/merged.qbr"], False),
    ("summary of two files", "e2e", ["summary", "results/pay.qbr", "results/pay.qbr"], [], False),
]


def make_inputs(build, kind, work):
    binary, test, _ = INPUTS[kind]
    box = os.path.join(work, kind)
    os.makedirs(box)
    env = dict(os.environ, TMPDIR=box, QB_KEEP_TEMP="1")
    run = subprocess.run([os.path.join(build, binary), "--gtest_filter=" + test], env=env,
                         capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit(f"{binary} {test} failed:\n{run.stdout}{run.stderr}")
    # The fixture's folder is the one that holds a results file.
    for root, _, files in os.walk(box):
        if any(f.endswith(".qbr") for f in files):
            return root if kind == "unit" else os.path.dirname(root)
    sys.exit(f"{binary} {test} left no results file in {box}")


def windows_name(path):
    return "Z:" + path.replace("/", "\\")


# The argument as each program is given it: (Linux, Windows).
def names(arg, folder):
    if arg.startswith("@WIN@"):
        unix = os.path.join(folder, arg[5:])
        return unix, windows_name(unix)
    if arg.startswith("@DOT@"):
        return "./" + arg[5:], ".\\" + arg[5:]
    return arg, arg


def run(program, args, folder, windows):
    args = [names(a, folder)[1 if windows else 0] for a in args]
    done = subprocess.run(program + args, cwd=folder, capture_output=True)
    return done.returncode, done.stdout, done.stderr


def take(folder, names):
    files = {}
    for name in names:
        path = os.path.join(folder, name)
        with open(path, "rb") as f:
            files[name] = f.read()
        os.remove(path)
    return files


def windows_only(wine_qbr, folder):
    failures = []
    os.environ["QUILBRANE"] = "quilbrane.ini"  # the fixture's: RESULT results.qbr ACCUMULATE
    status, out, _ = run(wine_qbr, ["doctor"], folder, True)
    del os.environ["QUILBRANE"]
    if status != 0 or b"note     the recorder library is not checked on Windows" not in out \
            or b"is a valid results file" not in out:
        failures.append("doctor")
    print(("ok     " if "doctor" not in failures else "WRONG  ") + "doctor on Windows")
    if shutil.which("git"):
        subprocess.run(["git", "init", "-q", folder], check=True)
        status, _, err = run(wine_qbr, ["report", "--format", "lcov", "--map-dir", "maps",
                                        "--changed-since", "HEAD", "results.qbr"], folder, True)
        ok = status != 0 and b"the Windows build of qbr does not start other programs" in err
        print(("ok     " if ok else "WRONG  ") + "report --changed-since on Windows")
        if not ok:
            print(f"    status {status}: {err.decode(errors='replace')}")
            failures.append("--changed-since")
    return failures


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    build, exe, source = (os.path.abspath(a) for a in sys.argv[1:])
    if not all(os.path.exists(os.path.join(build, p)) for p in
               ["bin/qbr"] + [INPUTS[k][0] for k in INPUTS]):
        print(f"no Linux build in {build} (make build first): skipped")
        return 77
    linux_qbr = [os.path.join(build, "bin/qbr")]
    wine_qbr = [shutil.which("wine") or "wine", exe]
    work = tempfile.mkdtemp(prefix="qbr-same-")
    failures = []
    try:
        folders = {kind: make_inputs(build, kind, work) for kind in INPUTS}
        shutil.copyfile(os.path.join(folders["unit"], "results.qbr"),
                        os.path.join(folders["unit"], "results-copy.qbr"))
        for name, kind, args, written, golden in CASES:
            folder = folders[kind]
            label = f"{kind}: {name}"
            copy = os.path.join(folder, "results-copy.qbr")
            before = open(copy, "rb").read() if os.path.exists(copy) else None
            status, out, err = run(linux_qbr, args, folder, False)
            linux_files = take(folder, written)
            if before is not None:  # the same starting point for the second program
                with open(copy, "wb") as f:
                    f.write(before)
            w_status, w_out, w_err = run(wine_qbr, args, folder, True)
            win_files = take(folder, written)
            problems = []
            if w_status != status:
                problems.append(f"exit status {w_status}, Linux {status}")
            for what, lin, win in (("output", out, w_out), ("error output", err, w_err)):
                for a in args:
                    unix, windows = names(a, folder)
                    win = win.replace(windows.encode(), unix.encode())
                if win.replace(b"\r\n", b"\n") != lin:
                    problems.append(f"{what} differs:\n--- Linux\n{lin.decode(errors='replace')}"
                                    f"--- Windows\n{win.decode(errors='replace')}")
                elif win.count(b"\n") != win.count(b"\r\n"):
                    problems.append(f"{what}: a line of qbr.exe does not end in CR LF")
            for f in written:
                if linux_files[f] != win_files[f]:
                    problems.append(f"{f} differs ({len(linux_files[f])} bytes on Linux, "
                                    f"{len(win_files[f])} on Windows)")
                elif not linux_files[f]:
                    problems.append(f"{f} is empty")
            if golden:
                with open(os.path.join(source, INPUTS[kind][2]), "rb") as g:
                    expected = g.read()
                text = out.replace(folder.encode(), b"@DIR@").replace(
                    os.path.join(source, "tests/e2e/report/app").encode(), b"@APP@")
                if text != expected:
                    problems.append(f"the Linux output is not {INPUTS[kind][2]}: the inputs "
                                    "are not those of the golden file")
            if status != 0 and name != "merge into one of its inputs":
                problems.append(f"qbr failed: {err.decode(errors='replace')}")
            if name == "merge into one of its inputs" and status == 0:
                problems.append("merging into an input was not refused")
            print(("same   " if not problems else "DIFFER ") + label)
            for p in problems:
                print("    " + p)
            if problems:
                failures.append(label)
        print(f"{len(CASES) - len(failures)} of {len(CASES)} cases the same")
        failures += windows_only(wine_qbr, folders["unit"])
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
