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


def relative(path, directory):
    """A source's path as the test names it: the two builds run in folders of their own."""
    path = os.path.realpath(path)
    base = os.path.realpath(directory) + os.sep
    return path[len(base):] if path.startswith(base) else path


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
                current = lines.setdefault(relative(path, directory), {})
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


def parse_lcov(text, directory):
    lines, current = {}, None
    for raw in text.splitlines():
        if raw.startswith("SF:"):
            current = lines.setdefault(relative(raw[3:], directory), {})
        elif raw.startswith("DA:") and current is not None:
            number, count = raw[3:].split(",")[:2]
            current[number] = int(count)
    return lines


def statements_per_line(directory, entries=None):
    """{path: {line: number of statements starting on it}} over the maps in directory; adds
    to entries {path: [line]} the first statement of every program's text before its first
    paragraph or section header."""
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
            sources = [relative(s, directory) for s in m.get("sources", [])]
            for block in m.get("blocks", []):
                if entries is not None and block.get("kind") == "paragraph" and \
                        not block.get("paragraph") and not block.get("section") and \
                        block.get("statements"):
                    source, line = block["statements"][0]
                    if source < len(sources):
                        entries.setdefault(sources[source], []).append(str(line))
                for source, line in block.get("statements", []):
                    if source < len(sources):
                        target = per.setdefault(sources[source], {})
                        target[str(line)] = target.get(str(line), 0) + 1
            # A paragraph header on a statement's line: gcov adds the entries of both.
            for paragraph in m.get("paragraphs", []):
                source, line = paragraph.get("source", -1), str(paragraph.get("first_line"))
                if 0 <= source < len(sources) and line in per.get(sources[source], {}):
                    per[sources[source]][line] += 1
    return per


def qbr_lines(directory, results_file, qbr):
    """The line counts qbr report gives the counts run, and the lines with several
    statements."""
    if not os.path.exists(results_file):
        return {"lines": {}, "several": {}}
    p = subprocess.run([qbr, "report", "--latest", "--map-dir", directory, results_file],
                       capture_output=True, text=True, errors="replace")
    lines = parse_lcov(p.stdout, directory)
    texts = {}
    for path, numbers in lines.items():
        try:
            with open(os.path.join(directory, path), encoding="latin-1") as f:
                source = f.read().splitlines()
        except OSError:
            source = []
        texts[path] = {n: source[int(n) - 1] for n in numbers if 0 < int(n) <= len(source)}
    entries = {}
    several = {path: [n for n, c in per.items() if c > 1]
               for path, per in statements_per_line(directory, entries).items()}
    return {"lines": lines, "texts": texts, "several": several, "entries": entries}


def compare(record):
    """Per-test tallies: compared, equal, several statements, jump lines, other differences."""
    gcov = record["runs"]["gcov"].get("gcov", {})
    qbr = record["runs"].get("counts", {}).get("qbr", {"lines": {}, "several": {}})
    tally = {"compared": 0, "equal": 0, "several": 0, "jump": 0, "entry": 0, "ended": 0,
             "other": []}
    # A run that a run-time error ends stops inside a block: the statements after the failing
    # one are counted as run with their block.
    failed_run = any(not s["compile"] and s["status"] != 0
                     for s in record["runs"]["counts"]["steps"])
    for path, lines in qbr["lines"].items():
        glines = gcov.get(path)
        if glines is None:
            continue
        several = set(qbr["several"].get(path, []))
        entries = set(qbr.get("entries", {}).get(path, []))
        texts = qbr["texts"].get(path, {})

        def before(number, texts=texts):
            earlier = [int(n) for n in texts if int(n) < int(number)]
            return texts[str(max(earlier))] if earlier else ""
        for number, count in lines.items():
            if number not in glines:
                continue
            if number in several:
                tally["several"] += 1
                continue
            tally["compared"] += 1
            if glines[number] == count:
                tally["equal"] += 1
                continue
            text = qbr["texts"].get(path, {}).get(number, "")
            if number in entries and glines[number] in (2 * count, 3 * count):
                # Before the first header, cobc's debugging code enters an implicit section
                # and paragraph under the first statement's line: gcov counts each entry.
                tally["entry"] += 1
            elif glines[number] > count and (JUMP.search(text) or JUMP.search(before(number))):
                # cobc puts a jump's target under the jump's line or, for the end of an
                # inline PERFORM or a paragraph, under the last statement it saw.
                tally["jump"] += 1
            elif failed_run and glines[number] < count:
                tally["ended"] += 1
            else:
                tally["other"].append(f"{path}:{number} gcov {glines[number]} qbr {count}: "
                                      f"{text.strip()}")
    return tally


def report(records, out, minimum=GOAL):
    """Prints the agreement; returns 1 when it is below minimum."""
    total = {"compared": 0, "equal": 0, "several": 0, "jump": 0, "entry": 0, "ended": 0,
             "other": 0, "tests": 0}
    worst, recompiled = [], 0
    for r in records:
        if r["skipped"] or not r.get("compiled") or "gcov" not in r["runs"] or \
                r.get("category", {}).get("counts") != "identical":
            continue
        # A module built again in the same second keeps its time stamp, so the results
        # add up both builds' runs where gcov keeps the last build's: such tests are not
        # compared.
        if r["runs"]["counts"].get("maps", {}).get("\0rewritten"):
            recompiled += 1
            continue
        t = compare(r)
        total["tests"] += 1
        for k in ("compared", "equal", "several", "jump", "entry", "ended"):
            total[k] += t[k]
        total["other"] += len(t["other"])
        worst.extend(f"{r['id']} {o}" for o in t["other"])
    # The agreement leaves out the documented kinds of difference.
    documented = total["jump"] + total["entry"] + total["ended"]
    considered = total["compared"] - documented
    share = 100.0 * total["equal"] / considered if considered else 0.0
    print(f"oracle: {total['tests']} tests identical in counts mode compared ({recompiled} more "
          f"left out: a module built twice); {total['compared']} lines "
          f"compared with gcov, {total['equal']} equal; documented differences: "
          f"{total['entry']} first statements before any header (gcov 2 or 3 times the count), "
          f"{total['jump']} lines of a jump, {total['ended']} lines after a run-time error that "
          f"ended the run inside their block; {total['several']} lines with several statements "
          f"(or a header and a statement) left out", file=out)
    raw = 100.0 * total["equal"] / total["compared"] if total["compared"] else 0.0
    print(f"oracle: agreement {share:.2f}% of {considered} lines ({total['other']} differ); "
          f"{raw:.2f}% of all {total['compared']} lines compared, documented kinds included",
          file=out)
    for w in worst[:200]:
        print(f"oracle: differs: {w}", file=out)
    if share < GOAL:
        print(f"oracle: the goal is {GOAL}%", file=out)
    if considered == 0 or share < minimum:
        print(f"oracle: FAIL agreement below {minimum}%", file=out)
        return 1
    return 0
