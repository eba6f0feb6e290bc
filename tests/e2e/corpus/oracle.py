# The oracle on the corpus: the line counts qbr report derives from a counts-mode run against
# GnuCOBOL's own coverage route (C with #line directives, gcc --coverage, read with gcov),
# on every line both report. Lines holding several statements are left out (gcov adds up
# the statements' entries, the map's line count is the largest), and lines where cobc puts
# the code of a jump's target (EXIT PERFORM, EXIT PARAGRAPH/SECTION, NEXT SENTENCE) are
# counted apart; doc/qbcobc-oracle.md says why each kind differs.
import json
import os
import re
import subprocess

GOAL = 99.9
JUMP = re.compile(r"\b(EXIT\s+(PERFORM|PARAGRAPH|SECTION)|NEXT\s+SENTENCE|GO\s+TO|GOBACK|"
                  r"STOP\s+RUN|EXIT\s+PROGRAM|CONTINUE)\b", re.I)


def gcov_cobc_command(cobc):
    return f"{cobc} -save-temps -fgen-c-line-directives -A --coverage -Q --coverage"


def parse_gcov_text(text, directory):
    """{canonical source path: {line: count}}, summed over the reports of several objects."""
    lines, current = {}, None
    for raw in text.splitlines():
        parts = raw.split(":", 2)
        if len(parts) < 3:
            continue
        count, number = parts[0].strip(), parts[1].strip()
        if not number.isdigit():
            continue
        if number == "0":
            if parts[2].startswith("Source:"):
                path = os.path.join(directory, parts[2][len("Source:"):])
                current = lines.setdefault(os.path.realpath(path), {})
            continue
        if current is None or count == "-":
            continue
        count = count.rstrip("*")
        value = 0 if count in ("#####", "=====", "%%%%%", "$$$$$") else int(count)
        current[int(number)] = current.get(int(number), 0) + value
    return {p: l for p, l in lines.items() if not p.endswith((".c", ".h"))}


def gcov_lines(directory, gcov):
    """Runs gcov on every C file cobc kept that has coverage notes."""
    merged = {}
    for name in sorted(os.listdir(directory)):
        if not name.endswith(".c") or not os.path.exists(
                os.path.join(directory, name[:-2] + ".gcno")):
            continue
        p = subprocess.run([gcov, "-t", name], cwd=directory, capture_output=True,
                           text=True, errors="replace")
        for path, lines in parse_gcov_text(p.stdout, directory).items():
            target = merged.setdefault(path, {})
            for line, count in lines.items():
                target[line] = target.get(line, 0) + count
    return {p: {str(k): v for k, v in l.items()} for p, l in merged.items()}


def parse_lcov(text):
    lines, current = {}, None
    for raw in text.splitlines():
        if raw.startswith("SF:"):
            current = lines.setdefault(os.path.realpath(raw[3:]), {})
        elif raw.startswith("DA:") and current is not None:
            number, count = raw[3:].split(",")[:2]
            current[number] = int(count)
    return lines


def statements_per_line(directory):
    """{path: {line: number of statements starting on it}} over the maps in directory."""
    per = {}
    for root, _, files in os.walk(directory):
        for name in files:
            if not name.endswith(".qbmap"):
                continue
            try:
                with open(os.path.join(root, name), encoding="utf-8",
                          errors="surrogateescape") as f:
                    m = json.load(f)
            except (OSError, ValueError):
                continue
            sources = [os.path.realpath(s) for s in m.get("sources", [])]
            for block in m.get("blocks", []):
                for source, line in block.get("statements", []):
                    if source < len(sources):
                        target = per.setdefault(sources[source], {})
                        target[str(line)] = target.get(str(line), 0) + 1
    return per


def qbr_lines(directory, results_file, qbr):
    """The line counts qbr report gives the counts run, and the lines with several
    statements."""
    if not os.path.exists(results_file):
        return {"lines": {}, "several": {}}
    p = subprocess.run([qbr, "report", "--latest", "--map-dir", directory, results_file],
                       capture_output=True, text=True, errors="replace")
    return {"lines": parse_lcov(p.stdout), "several": {
        path: [n for n, c in lines.items() if c > 1]
        for path, lines in statements_per_line(directory).items()}}


def source_line(path, number, cache={}):
    if path not in cache:
        try:
            with open(path, encoding="latin-1") as f:
                cache[path] = f.read().splitlines()
        except OSError:
            cache[path] = []
    text = cache[path]
    return text[number - 1] if 0 < number <= len(text) else ""


def compare(record):
    """Per-test tallies: compared, equal, several statements, jump lines, other differences."""
    gcov = record["runs"]["gcov"].get("gcov", {})
    qbr = record["runs"].get("counts", {}).get("qbr", {"lines": {}, "several": {}})
    tally = {"compared": 0, "equal": 0, "several": 0, "jump": 0, "other": []}
    for path, lines in qbr["lines"].items():
        glines = gcov.get(path)
        if glines is None:
            continue
        several = set(qbr["several"].get(path, []))
        for number, count in lines.items():
            if number not in glines:
                continue
            if number in several:
                tally["several"] += 1
                continue
            tally["compared"] += 1
            if glines[number] == count:
                tally["equal"] += 1
            elif JUMP.search(source_line(path, int(number))):
                tally["jump"] += 1
            else:
                tally["other"].append(f"{os.path.basename(path)}:{number} gcov {glines[number]}"
                                      f" qbr {count}: {source_line(path, int(number)).strip()}")
    return tally


def report(records, out):
    """Prints the agreement; returns 1 when it is below the goal."""
    total = {"compared": 0, "equal": 0, "several": 0, "jump": 0, "other": 0, "tests": 0}
    worst = []
    for r in records:
        if r["skipped"] or "gcov" not in r["runs"] or r.get("category", {}).get("counts") != \
                "identical":
            continue
        t = compare(r)
        total["tests"] += 1
        for k in ("compared", "equal", "several", "jump"):
            total[k] += t[k]
        total["other"] += len(t["other"])
        worst.extend(f"{r['id']} {o}" for o in t["other"])
    share = 100.0 * total["equal"] / total["compared"] if total["compared"] else 0.0
    print(f"oracle: {total['tests']} tests identical in counts mode; {total['compared']} lines "
          f"compared with gcov, {total['equal']} equal ({share:.2f}%); {total['jump']} differ on "
          f"a jump's line, {total['other']} differ otherwise; {total['several']} lines with "
          f"several statements left out", file=out)
    for w in worst[:200]:
        print(f"oracle: differs: {w}", file=out)
    if total["compared"] == 0 or share < GOAL:
        print(f"oracle: FAIL agreement below {GOAL}%", file=out)
        return 1
    return 0
