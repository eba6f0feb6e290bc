#!/usr/bin/env python3
# The corpus test: every run test of GnuCOBOL's own test suite is built and run with plain
# cobc and with qbcobc (the library preloaded and recording), in hits and in counts mode, and
# the two runs must agree on every command's exit status, standard output and standard
# error, and leave results that match the block maps. With --oracle, the counts build's line
# counts (from qbr report) are compared with GnuCOBOL's gcov route on the same tests.
import argparse
import concurrent.futures
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import atextract  # noqa: E402
import fetch_corpus  # noqa: E402
import oracle  # noqa: E402

STEP_TIMEOUT = 60
SKIPPED = 77  # ctest's SKIP_RETURN_CODE
COMPILE_COMMAND = re.compile(r"\$\{?(COMPILE|COMPILE_ONLY|COMPILE_MODULE|COBC)\b(?!RUN)")
CATEGORIES = ["identical", "refused", "failed to compile", "differing", "not recorded",
              "nondeterministic"]


def cobc_info(cobc):
    """The COB_HAS_* and other variables the suite's atlocal derives from cobc --info."""
    info = subprocess.run([cobc, "--info"], capture_output=True, text=True).stdout
    indexed = re.search(r"indexed file handler\s*:\s*(\S+)", info, re.I)
    isam = "no" if not indexed or indexed.group(1).lower() == "disabled" else "db"
    return {
        "COB_HAS_ISAM": isam,
        "COB_HAS_XML2": "no" if re.search(r"XML library.*disabled", info, re.I) else "yes",
        "COB_HAS_JSON": "no" if re.search(r"JSON library.*disabled", info, re.I) else "yes",
        "COB_HAS_CURSES": "no" if re.search(r" screen .*disabled", info, re.I) else "yes",
        "COB_HAS_64_BIT_POINTER": "yes" if re.search(r"64bit-mode\s*:\s*yes", info) else "no",
        "COB_BIGENDIAN": "no" if re.search(r"little-endian", info, re.I) else "yes",
        "COB_OBJECT_EXT": "o",
        "COB_EXE_EXT": "",
    }


def base_environment(cobc):
    """The environment of the suite's atlocal: libcob's and cobc's own variables unset."""
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("COB_", "COBC_", "COBCPY", "QUILBRANE", "QBCOBC"))}
    for k in ("LANG", "LANGUAGE", "LC_CTYPE", "LC_MESSAGES"):
        env.pop(k, None)
    env.update(cobc_info(cobc))
    runtime_empty = "/etc/gnucobol/runtime_empty.cfg"
    env.update({
        "LC_ALL": "C", "AWK": "awk", "GREP": "grep", "SED": "sed", "PATHSEP": ":",
        "COB_UNIX_LF": "1", "COB_STACKTRACE": "0", "DB_HOME": "",
        "COB_IS_RUNNING_IN_TESTMODE": "1", "COBCRUN": "cobcrun", "COBCRUN_DIRECT": "",
    })
    if os.path.isfile(runtime_empty):
        env["COB_RUNTIME_CONFIG"] = runtime_empty
    return env


def compiler_variables(cobc_command):
    flags = "-debug -Wall -fno-diagnostics-show-option"
    return {"COBC": cobc_command, "FLAGS": flags,
            "COMPILE": f"{cobc_command} -x {flags}",
            "COMPILE_ONLY": f"{cobc_command} -fsyntax-only {flags}",
            "COMPILE_MODULE": f"{cobc_command} -m {flags}"}


class Variant:
    """One way of building and running a test: plain cobc, qbcobc in a mode, gcov route."""

    def __init__(self, name, cobc_command, extra_env=None, records=False, mode=None):
        self.name, self.cobc_command = name, cobc_command
        self.extra_env, self.records, self.mode = extra_env or {}, records, mode


def expected_status(status):
    if status in ("", None):
        return 0
    return int(status) if status.isdigit() else None


# cobc names its temporary files after its process id; a C compiler's warning quotes them.
TEMPORARY = re.compile(r"(/tmp/cob)\d+(_\d+)")


def normalise(text, cwd):
    return TEMPORARY.sub(r"\1@PID@\2", text.replace(cwd, "@DIR@"))


def run_check(check, cwd, env, out, maps=None):
    started = time.monotonic()
    # Its own process group, so that a command that hangs is ended with all it started.
    p = subprocess.Popen(["/bin/sh", "-c", check.command], cwd=cwd, env=env,
                         stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, start_new_session=True)
    try:
        stdout, stderr = p.communicate(timeout=STEP_TIMEOUT)
        status = p.returncode
    except subprocess.TimeoutExpired:
        os.killpg(p.pid, signal.SIGKILL)
        stdout, stderr = p.communicate()
        status = "timeout"
    normal = lambda b: normalise(b.decode("latin-1"), cwd)  # noqa: E731
    out.append({"line": check.line, "command": check.command,
                "compile": bool(COMPILE_COMMAND.search(check.command)), "status": status,
                "stdout": normal(stdout), "stderr": normal(stderr),
                "seconds": round(time.monotonic() - started, 2)})
    if maps is not None:
        note_maps(cwd, maps)
    want = expected_status(check.status)
    failed = want is not None and status != want
    for nested in (check.if_fail if failed else check.if_pass):
        run_check(nested, cwd, env, out, maps)


def run_variant(test, variant, directory, env_base):
    """Writes the test's files and runs its commands in directory; returns what they did."""
    os.makedirs(directory)
    env = dict(env_base)
    env.update(compiler_variables(variant.cobc_command))
    env.update(variant.extra_env)
    result = {"skipped": False, "steps": []}
    if variant.records:
        result["maps"] = {}
    for condition in test.skip_if:
        if subprocess.run(["/bin/sh", "-c", condition], env=env, cwd=directory,
                          stdin=subprocess.DEVNULL, capture_output=True).returncode == 0:
            result["skipped"] = True
            return result
    for step in test.steps:
        if step.kind == "data":
            path = os.path.join(directory, step.name)
            with open(path, "wb") as f:
                f.write(atextract.data_as_script_writes(step.contents).encode("latin-1"))
        else:
            run_check(step.check, directory, env, result["steps"], result.get("maps"))
    return result


def note_maps(directory, seen):
    """Adds every block map now in directory to seen: {"module stamp": [item counts]}, so
    that the entries of modules compiled again later in the test still find theirs."""
    for root, _, files in os.walk(directory):
        for name in files:
            if not name.endswith(".qbmap"):
                continue
            path = os.path.join(root, name)
            stamp = os.stat(path).st_mtime_ns
            written = seen.setdefault("\0written", {})
            if written.get(path, stamp) != stamp:
                seen["\0rewritten"] = True
            written[path] = stamp
            try:
                with open(path, encoding="utf-8", errors="surrogateescape") as f:
                    m = json.load(f)
                key, value = f"{m['module']} {m['timestamp']}", [m["item_count"], m["mode"]]
            except (OSError, ValueError, KeyError) as e:
                key, value = f"{name} unreadable", [str(e), ""]
            if value not in seen.setdefault(key, []):
                seen[key].append(value)


def check_recording(results_file, qbr, mode, steps, seen):
    """Problems with what the instrumented run left: every map readable and of the mode
    built, every results entry with a map of its module and stamp that has its item count."""
    problems = []
    for key, values in seen.items():
        if key.startswith("\0"):
            continue
        for count, map_mode in values:
            if key.endswith(" unreadable"):
                problems.append(f"{key.split()[0]}: unreadable map: {count}")
            elif map_mode != mode:
                problems.append(f"map of {key}: mode {map_mode}, built {mode}")
    ran = any(not s["compile"] for s in steps)
    if not os.path.exists(results_file):
        if seen and ran:
            problems.append("no results file")
        return problems
    p = subprocess.run([qbr, "export", "--strict", results_file], capture_output=True, text=True)
    if p.returncode != 0:
        return problems + [f"qbr export: {p.stderr.strip()}"]
    for e in json.loads(p.stdout)["programs"]:
        values = seen.get(f"{e['program']} {e['timestamp']}")
        if values is None:
            problems.append(f"entry {e['program']} {e['timestamp']} has no map")
        elif e["items"] not in [v[0] for v in values]:
            problems.append(f"entry {e['program']} {e['timestamp']}: {e['items']} items, its "
                            f"map {' or '.join(str(v[0]) for v in values)}")
    return problems


def step_differences(plain, other):
    """Messages for every command whose status, stdout or stderr differ."""
    diffs = []
    if len(plain) != len(other):
        diffs.append(f"{len(plain)} commands ran, {len(other)} with qbcobc")
    for a, b in zip(plain, other):
        for key in ("status", "stdout", "stderr"):
            if a[key] != b[key]:
                diffs.append({"line": a["line"], "command": a["command"], "what": key,
                              "cobc": a[key], "qbcobc": b[key]})
    return diffs


def classify(plain, other, recording):
    """The category of a qbcobc run against the plain run of the same test."""
    for a, b in zip(plain, other):
        if a["compile"] and a["status"] == 0 and b["status"] != 0:
            if "cannot instrument" in b["stderr"]:
                return "refused"
            return "failed to compile"
    if step_differences(plain, other):
        return "differing"
    if recording:
        return "not recorded"
    return "identical"


def first_message(run, plain):
    """The compiler's message of the first compile command that failed where cobc's did
    not."""
    for p, s in zip(plain["steps"], run["steps"]):
        if s["status"] != 0 and s["compile"] and p["status"] == 0:
            lines = s["stderr"].splitlines()
            refusal = [ln for ln in lines if "cannot instrument" in ln]
            if refusal:
                return refusal[0]
            said = [i for i, ln in enumerate(lines) if "cobc said" in ln]
            if said:  # the instrumented source's errors follow
                errors = [ln for ln in lines[said[0] + 1:] if "error:" in ln]
                return " / ".join([lines[said[0]]] + (errors or lines[said[0] + 1:])[:3])
            return " / ".join(lines[:2])
    return ""


def first_difference(a, b):
    """The first line where two outputs differ, with its number."""
    la, lb = str(a).split("\n"), str(b).split("\n")
    for i in range(max(len(la), len(lb))):
        x = la[i] if i < len(la) else "<end>"
        y = lb[i] if i < len(lb) else "<end>"
        if x != y:
            return i + 1, x, y
    return 0, "", ""


def run_test(test, args, env_base, root):
    """All the variants of one test; returns its record."""
    ident = test.ident.replace(":", "_")
    record = {"id": test.ident, "title": test.title, "runs": {}}
    for variant in args.variants:
        directory = os.path.join(root, ident, variant.name)
        env = dict(env_base)
        results_file = os.path.join(root, ident, f"{variant.name}.qbr")
        if variant.records:
            ini = os.path.join(root, ident, f"{variant.name}.ini")
            with open(ini, "w") as f:
                f.write(f"[QUILBRANE]\nRESULT {results_file} ACCUMULATE\nECHOLOG OFF\n")
            env.update({"COB_PRE_LOAD": args.library, "QUILBRANE": ini})
        run = run_variant(test, variant, directory, env)
        if variant.records and not run["skipped"]:
            run["recording"] = check_recording(results_file, args.qbr, variant.mode,
                                               run["steps"], run["maps"])
        if variant.name == "gcov" and not run["skipped"]:
            run["gcov"] = oracle.gcov_lines(directory, args.gcov)
        if variant.name == "counts" and args.oracle and not run["skipped"]:
            run["qbr"] = oracle.qbr_lines(directory, results_file, args.qbr)
        record["runs"][variant.name] = run
    if not args.keep:
        shutil.rmtree(os.path.join(root, ident), ignore_errors=True)
    return record


def summarise(record):
    """Adds the test's categories (per qbcobc mode) to its record."""
    runs = record["runs"]
    plain = runs["cobc"]
    record["skipped"] = plain["skipped"]
    if plain["skipped"]:
        return record
    # Some tests also show cobc refusing a source on purpose: a test counts as compiled when
    # any of its compile commands succeeds, and the failing ones are compared like the rest.
    record["compiled"] = any(s["status"] == 0 for s in plain["steps"] if s["compile"])
    if "cobc2" in runs:
        record["deterministic"] = not step_differences(plain["steps"], runs["cobc2"]["steps"])
    record["category"] = {}
    for mode in ("hits", "counts"):
        if mode in runs:
            run = runs[mode]
            record["category"][mode] = classify(plain["steps"], run["steps"],
                                                run.get("recording"))
            record.setdefault("differences", {})[mode] = step_differences(plain["steps"],
                                                                          run["steps"])
    return record


def read_exceptions(path):
    """{test id: (category, reason)} from the table; '#' starts a comment."""
    table = {}
    if not path or not os.path.exists(path):
        return table
    with open(path) as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            parts = [p.strip() for p in line.split("|")]
            if len(parts) != 3 or not parts[2]:
                raise SystemExit(f"{path}:{number}: want 'test id | category | reason'")
            table[parts[0]] = (parts[1], parts[2])
    return table


def overall(record):
    """The worst category over the modes."""
    if not record.get("deterministic", True):
        return "nondeterministic"
    cats = record.get("category", {}).values()
    for c in CATEGORIES[1:]:
        if c in cats:
            return c
    return "identical"


def prune_exceptions(path, records):
    identical = {r["id"] for r in records
                 if not r["skipped"] and r.get("compiled") and overall(r) == "identical"}
    with open(path) as f:
        lines = f.readlines()
    kept = [ln for ln in lines if ln.startswith("#") or ln.split("|")[0].strip() not in identical]
    with open(path, "w") as f:
        f.writelines(kept)
    print(f"corpus: {len(lines) - len(kept)} identical tests removed from {path}")


def print_figures(records, exceptions, out=sys.stdout):
    ran = [r for r in records if not r["skipped"]]
    compiled = [r for r in ran if r["compiled"]]
    counts = {c: sum(1 for r in compiled if overall(r) == c) for c in CATEGORIES}
    print(f"corpus: {len(records)} tests extracted, {len(records) - len(ran)} skipped "
          f"(AT_SKIP_IF), {len(compiled)} compiled by cobc", file=out)
    if any("deterministic" in r for r in ran):
        flaky = [r["id"] for r in ran if not r.get("deterministic", True)]
        print(f"corpus: plain cobc twice: {len(ran) - len(flaky)} identical, "
              f"{len(flaky)} not: {' '.join(flaky)}", file=out)
    print("corpus: through qbcobc (worst of hits and counts): " +
          ", ".join(f"{counts[c]} {c}" for c in CATEGORIES), file=out)
    for mode in ("hits", "counts"):
        per = {c: sum(1 for r in compiled if r["category"].get(mode) == c) for c in CATEGORIES}
        if any(per.values()):
            print(f"corpus:   {mode}: " + ", ".join(f"{per[c]} {c}" for c in CATEGORIES), file=out)
    excused = sum(1 for r in compiled if overall(r) != "identical" and r["id"] in exceptions)
    print(f"corpus: {excused} of them listed in the exceptions table", file=out)


def failures(records, exceptions):
    """Messages for every test not identical and not excused, and for stale exceptions."""
    messages = []
    for r in records:
        if r["skipped"] or not r["compiled"]:
            continue
        cat = overall(r)
        if cat == "identical":
            if r["id"] in exceptions:
                messages.append(f"{r['id']}: identical now; remove it from the exceptions table")
            continue
        if r["id"] in exceptions:
            listed = exceptions[r["id"]][0]
            if listed != cat:
                messages.append(f"{r['id']} ({r['title']}): {cat} now, listed as {listed}: "
                                f"{describe(r)}")
            continue
        messages.append(f"{r['id']} ({r['title']}): {cat}: {describe(r)}")
    return messages


def describe(r, width=300):
    if overall(r) == "nondeterministic":
        d = step_differences(r["runs"]["cobc"]["steps"], r["runs"]["cobc2"]["steps"])[0]
        if isinstance(d, str):
            return f"[plain cobc twice] {d}"
        n, x, y = first_difference(d["cobc"], d["qbcobc"])
        return (f"[plain cobc twice] .at line {d['line']}: {d['what']} line {n}: {x[:width // 2]!r}"
                f" / {y[:width // 2]!r}")
    for mode in ("hits", "counts"):
        run = r["runs"].get(mode)
        if not run or r["category"].get(mode) == "identical":
            continue
        cat = r["category"][mode]
        if cat in ("refused", "failed to compile"):
            return f"[{mode}] " + first_message(run, r["runs"]["cobc"])[:width]
        if cat == "not recorded":
            return f"[{mode}] " + "; ".join(run["recording"])[:width]
        d = r["differences"][mode][0]
        if isinstance(d, str):
            return f"[{mode}] {d}"
        n, x, y = first_difference(d["cobc"], d["qbcobc"])
        return (f"[{mode}] .at line {d['line']} `{d['command'][:80]}`: {d['what']} line {n}: "
                f"cobc {x[:width // 2]!r} / qbcobc {y[:width // 2]!r}")
    return ""


def print_report(records, exceptions, out=sys.stdout):
    """Every test not identical, by category, with the first difference of each."""
    for cat in CATEGORIES[1:]:
        rows = [r for r in records if not r["skipped"] and r.get("compiled") and overall(r) == cat]
        if not rows:
            continue
        print(f"\n== {cat}: {len(rows)}", file=out)
        for r in rows:
            mark = " (excused)" if r["id"] in exceptions else ""
            print(f"{r['id']}  {r['title']}{mark}\n    {describe(r, 400)}", file=out)
    notc = [r for r in records if not r["skipped"] and not r.get("compiled")]
    if notc:
        print(f"\n== not compiled by cobc: {len(notc)}", file=out)
        for r in notc:
            print(f"{r['id']}  {r['title']}", file=out)


def show_test(test):
    print(f"# {test.ident}: {test.title}")
    for condition in test.skip_if:
        print(f"# skipped if: {condition}")
    for step in test.steps:
        if step.kind == "data":
            print(f"---- file {step.name} (line {step.line})")
            print(atextract.data_as_script_writes(step.contents), end="")
        else:
            for c in atextract.flat_checks([step.check]):
                print(f"---- run (line {c.line}, status {c.status or 0}): {c.command}")


def parse_arguments(argv):
    build = os.environ.get("QB_BUILD_DIR", os.path.join(HERE, "..", "..", "..", "build"))
    p = argparse.ArgumentParser(description=__doc__)
    p.add_argument("--corpus", help="the unpacked source package (default: the fetch cache)")
    p.add_argument("--cobc", default=shutil.which("cobc") or "cobc")
    p.add_argument("--qbcobc", default=os.path.join(build, "bin", "qbcobc"))
    p.add_argument("--library", default=os.path.join(build, "lib", "libquilbrane.so"))
    p.add_argument("--qbr", default=os.path.join(build, "bin", "qbr"))
    p.add_argument("--gcov", default=shutil.which("gcov") or "gcov")
    p.add_argument("--exceptions", default=os.path.join(HERE, "exceptions.txt"))
    p.add_argument("--jobs", type=int, default=os.cpu_count())
    p.add_argument("--only", help="regular expression on the test id (file:line) or title")
    p.add_argument("--modes", default="hits,counts", help="qbcobc modes to run")
    p.add_argument("--no-twice", action="store_true", help="build with plain cobc once only")
    p.add_argument("--oracle", action="store_true", help="also compare counts with gcov")
    p.add_argument("--oracle-min", type=float, default=oracle.GOAL,
                   help="fail when the oracle's agreement is below this percentage")
    p.add_argument("--report", action="store_true", help="list the tests of every category")
    p.add_argument("--prune-exceptions", action="store_true",
                   help="remove the tests that are identical now from the exceptions table")
    p.add_argument("--save", help="write every record as JSON to this file")
    p.add_argument("--load", help="report on records saved with --save instead of running")
    p.add_argument("--show", metavar="ID", help="print one test's files and commands and stop")
    p.add_argument("--work", help="folder for the test folders (default: a temporary one)")
    p.add_argument("--keep", action="store_true", help="keep every test's folder")
    args = p.parse_args(argv)
    for name in ("qbcobc", "library", "qbr"):
        setattr(args, name, os.path.abspath(getattr(args, name)))
    return args


def main(argv):
    args = parse_arguments(argv)
    exceptions = read_exceptions(args.exceptions)
    if args.load:
        with open(args.load) as f:
            records = [summarise(r) for r in json.load(f)]
    else:
        corpus = args.corpus or fetch_corpus.corpus_dir()
        suite = os.path.join(corpus or "", "tests")
        if not corpus or not os.path.isfile(os.path.join(suite, "testsuite")):
            print(f"corpus: GnuCOBOL's test suite is not in the cache ({corpus}); run "
                  f".ci/setup test (or tests/e2e/corpus/fetch_corpus.py) to fetch it",
                  file=sys.stderr)
            if os.environ.get("QB_CORPUS_SKIP") == "1":
                print("corpus: skipped (QB_CORPUS_SKIP=1)")
                return SKIPPED
            return 1
        for tool in (args.qbcobc, args.library, args.qbr):
            if not os.path.exists(tool):
                print(f"corpus: {tool} is not built", file=sys.stderr)
                return 1
        tests = atextract.extract(os.path.join(suite, "testsuite.src"))
        problems = atextract.check_against_script(tests, os.path.join(suite, "testsuite"))
        print(f"corpus: {len(tests)} run tests extracted from {suite}; "
              f"{len(problems)} differ from the generated script")
        for p in problems:
            print(f"corpus: extraction: {p}")
        if problems:
            return 1
        if args.show:
            for t in tests:
                if t.ident == args.show:
                    show_test(t)
                    return 0
            print(f"corpus: no test {args.show}", file=sys.stderr)
            return 1
        if args.only:
            tests = [t for t in tests if re.search(args.only, t.ident) or
                     re.search(args.only, t.title)]
        args.variants = [Variant("cobc", args.cobc)]
        if not args.no_twice:
            args.variants.append(Variant("cobc2", args.cobc))
        modes = [m for m in args.modes.split(",") if m]
        if args.oracle and "counts" not in modes:
            modes.append("counts")  # the oracle reads the counts build's line counts
        for mode in modes:
            args.variants.append(Variant(mode, f"{args.qbcobc} --qb-mode={mode} "
                                         f"--qb-cobc={args.cobc}", records=True, mode=mode))
        if args.oracle:
            args.variants.append(Variant("gcov", oracle.gcov_cobc_command(args.cobc)))
        env_base = base_environment(args.cobc)
        root = args.work or tempfile.mkdtemp(prefix="qb-corpus-")
        os.makedirs(root, exist_ok=True)
        started = time.monotonic()
        records = []
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            futures = [pool.submit(run_test, t, args, env_base, root) for t in tests]
            for fut in concurrent.futures.as_completed(futures):
                records.append(summarise(fut.result()))
        records.sort(key=lambda r: (r["id"].split(":")[0], int(r["id"].split(":")[1])))
        print(f"corpus: {len(tests)} tests run in {time.monotonic() - started:.0f} s "
              f"with {args.jobs} workers")
        if not args.work and not args.keep:
            shutil.rmtree(root, ignore_errors=True)
        if args.save:
            with open(args.save, "w") as f:
                json.dump(records, f)
    print_figures(records, exceptions)
    if args.report:
        print_report(records, exceptions)
    status = 0
    if any("gcov" in r["runs"] for r in records):
        status |= oracle.report(records, sys.stdout, args.oracle_min)
    if args.prune_exceptions:
        prune_exceptions(args.exceptions, records)
        exceptions = read_exceptions(args.exceptions)
    messages = failures(records, exceptions)
    for m in messages:
        print(f"corpus: FAIL {m}")
    print(f"corpus: {len(messages)} failures")
    return 1 if messages or status else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
