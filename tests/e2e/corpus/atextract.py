# Reads the run tests of an autotest suite (.at files) the way m4 and autom4te would
# expand them: AT_SETUP groups, their AT_DATA files, AT_CHECK commands and AT_SKIP_IF
# conditions, with one level of m4 quotes and the quadrigraphs undone. check_against_script()
# compares the result with the suite's generated shell script, read as text.
import os
import re
from dataclasses import dataclass, field

QUADRIGRAPHS = [("@<:@", "["), ("@:>@", "]"), ("@S|@", "$"), ("@%:@", "#"),
                ("@{:@", "("), ("@:}@", ")"), ("@&t@", "")]


def undo_quadrigraphs(text):
    for graph, char in QUADRIGRAPHS:
        text = text.replace(graph, char)
    return text


def strip_line_ends(text):
    """autom4te drops the blanks at the end of every output line."""
    return re.sub(r"[ \t]+$", "", text, flags=re.M)


def finish(text):
    return strip_line_ends(undo_quadrigraphs(text))


def rescan(text):
    """AT_DATA's contents are read by m4 once more: one more level of quotes goes (a '#'
    comment keeps its quotes to the end of its line)."""
    out, depth, i = [], 0, 0
    while i < len(text):
        c = text[i]
        if c == "#" and depth == 0:
            end = text.find("\n", i)
            end = len(text) if end < 0 else end
            out.append(text[i:end])
            i = end
            continue
        if c == "[":
            depth += 1
            if depth == 1:
                i += 1
                continue
        elif c == "]" and depth > 0:
            depth -= 1
            if depth == 0:
                i += 1
                continue
        out.append(c)
        i += 1
    return "".join(out)


@dataclass
class Check:
    command: str
    status: str  # "0", "1", "ignore", "" (= 0) ...
    stdout: str
    stderr: str
    line: int
    if_fail: list = field(default_factory=list)  # nested checks run when this one fails
    if_pass: list = field(default_factory=list)


@dataclass
class Step:
    """A file written (kind "data") or a check run (kind "check"), in the test's order."""
    kind: str
    line: int
    name: str = ""      # data: the file name
    contents: str = ""  # data: the file's bytes as text
    check: Check = None


@dataclass
class TestCase:
    file: str   # base name of the .at file
    line: int   # line of AT_SETUP
    title: str
    keywords: str = ""
    skip_if: list = field(default_factory=list)   # shell conditions: skipped when one is true
    xfail_if: list = field(default_factory=list)
    steps: list = field(default_factory=list)

    @property
    def ident(self):
        return f"{os.path.splitext(self.file)[0]}:{self.line}"


class M4Error(Exception):
    pass


class Scanner:
    """Just enough of m4 with autotest's [ ] quotes to split macro calls into arguments."""
    WORD = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")

    def __init__(self, text):
        self.text = text
        self.pos = 0

    def line_at(self, pos):
        return self.text.count("\n", 0, pos) + 1

    def quoted(self):
        """At '[': returns the quoted text with the outer quotes removed."""
        depth, start = 0, self.pos
        while self.pos < len(self.text):
            c = self.text[self.pos]
            if c == "[":
                depth += 1
            elif c == "]":
                depth -= 1
                if depth == 0:
                    self.pos += 1
                    return self.text[start + 1:self.pos - 1]
            self.pos += 1
        raise M4Error(f"unterminated quote from line {self.line_at(start)}")

    def arguments(self):
        """At '(': the call's arguments, each with one level of quotes removed."""
        args, current, depth = [], [], 0
        self.pos += 1
        at_start = True
        self.arg_lines = []
        while self.pos < len(self.text):
            c = self.text[self.pos]
            if at_start and c in " \t\n":
                self.pos += 1
                continue
            if at_start:
                # The line an argument starts on, inside its quotes when it is quoted.
                self.arg_lines.append(self.line_at(self.pos))
            at_start = False
            if c == "[":
                current.append(self.quoted())
                continue
            if c == "#":  # a comment runs to the end of the line, copied as it is
                end = self.text.find("\n", self.pos)
                end = len(self.text) if end < 0 else end
                current.append(self.text[self.pos:end])
                self.pos = end
                continue
            if c == "(":
                depth += 1
            elif c == ")":
                if depth == 0:
                    self.pos += 1
                    args.append("".join(current))
                    return args
                depth -= 1
            elif c == "," and depth == 0:
                args.append("".join(current))
                current, at_start = [], True
                self.pos += 1
                continue
            current.append(c)
            self.pos += 1
        raise M4Error("unterminated macro call")

    def calls(self):
        """Yields (name, args, line) for every macro call at the top level."""
        while self.pos < len(self.text):
            c = self.text[self.pos]
            if c == "[":
                self.quoted()
                continue
            if c == "#":
                end = self.text.find("\n", self.pos)
                self.pos = len(self.text) if end < 0 else end
                continue
            m = self.WORD.match(self.text, self.pos)
            if not m:
                self.pos += 1
                continue
            name, start = m.group(0), self.pos
            self.pos = m.end()
            if name == "dnl":
                end = self.text.find("\n", self.pos)
                self.pos = len(self.text) if end < 0 else end + 1
                continue
            args, self.arg_lines = [], []
            if self.pos < len(self.text) and self.text[self.pos] == "(":
                args = self.arguments()
            self.call_arg_lines = self.arg_lines
            yield name, args, self.line_at(start)


def arg(args, i):
    return args[i] if i < len(args) else ""


def parse_checks(text, base_line):
    """The AT_CHECKs of a run-if-fail or run-if-pass argument that starts on base_line."""
    checks = []
    scanner = Scanner(text)
    for name, args, line in scanner.calls():
        if name == "AT_CHECK":
            checks.append(make_check(args, base_line + line - 1,
                                     [base_line + n - 1 for n in scanner.call_arg_lines]))
    return checks


def make_check(args, line, arg_lines):
    def nested(i):
        return parse_checks(arg(args, i), arg_lines[i]) if i < len(arg_lines) else []
    return Check(command=finish(arg(args, 0)), status=arg(args, 1).strip(),
                 stdout=finish(arg(args, 2)), stderr=finish(arg(args, 3)), line=line,
                 if_fail=nested(4), if_pass=nested(5))


def parse_at_file(path):
    """Every AT_SETUP ... AT_CLEANUP group of one .at file."""
    with open(path, encoding="latin-1") as f:
        text = f.read()
    base = os.path.basename(path)
    tests, current = [], None
    scanner = Scanner(text)
    for name, args, line in scanner.calls():
        if name == "AT_SETUP":
            current = TestCase(file=base, line=line, title=finish(arg(args, 0)))
        elif current is None:
            continue
        elif name == "AT_KEYWORDS":
            current.keywords = finish(arg(args, 0))
        elif name == "AT_SKIP_IF":
            current.skip_if.append(finish(arg(args, 0)))
        elif name == "AT_XFAIL_IF":
            current.xfail_if.append(finish(arg(args, 0)))
        elif name == "AT_DATA":
            current.steps.append(Step(kind="data", line=line, name=finish(arg(args, 0)),
                                      contents=finish(rescan(arg(args, 1)))))
        elif name == "AT_CHECK":
            current.steps.append(Step(kind="check", line=line,
                                      check=make_check(args, line, scanner.call_arg_lines)))
        elif name == "AT_CLEANUP":
            tests.append(current)
            current = None
        elif name.startswith(("AT_", "m4_")) and name not in ("AT_CAPTURE_FILE", "AT_BANNER"):
            raise M4Error(f"{base}:{line}: {name} is not handled")
    return tests


def run_test_files(testsuite_src):
    """The run tests' .at files, the interactive screen tests left out."""
    return sorted(os.path.join(testsuite_src, n) for n in os.listdir(testsuite_src)
                  if n.startswith("run_") and n.endswith(".at") and "manual" not in n)


def extract(testsuite_src):
    tests = []
    for path in run_test_files(testsuite_src):
        tests.extend(parse_at_file(path))
    return tests


# --- the generated script ---------------------------------------------------------------

GROUP = re.compile(r"^#AT_START_(\d+)\nat_fn_group_banner \d+ '([^']+)'", re.M)
HEREDOC = re.compile(r"^cat >(\S+) <<'_ATEOF'\n(.*?)^_ATEOF\n", re.M | re.S)
EMPTY_DATA = re.compile(r"^: >(\S+)\n", re.M)
COMMAND = re.compile(r"^\( \$at_check_trace; (.*?)\n\) >>\"\$at_stdout\" 2>>\"\$at_stderr\"",
                     re.M | re.S)


def script_groups(script_text):
    """{"file.at:line": (files in order [(name, contents)], commands in order)}."""
    groups = {}
    starts = list(GROUP.finditer(script_text))
    for i, m in enumerate(starts):
        end = script_text.find(f"#AT_STOP_{m.group(1)}\n", m.end())
        body = script_text[m.end():end]
        data = []
        for d in re.finditer(HEREDOC.pattern + "|" + EMPTY_DATA.pattern, body, re.M | re.S):
            if d.group(1) is not None:
                data.append((d.group(1), d.group(2)))
            else:
                data.append((d.group(3), ""))
        groups[m.group(2)] = (data, [c.group(1) for c in COMMAND.finditer(body)])
    return groups


def flat_checks(checks):
    for c in checks:
        yield c
        yield from flat_checks(c.if_fail)
        yield from flat_checks(c.if_pass)


def data_as_script_writes(contents):
    """A file's contents as the heredoc gives them: each line ends with a newline."""
    if contents and not contents.endswith("\n"):
        contents += "\n"
    return contents


def check_against_script(tests, script_path):
    """Differences between the extraction and the generated script, as messages."""
    with open(script_path, encoding="latin-1") as f:
        groups = script_groups(f.read())
    problems = []
    for t in tests:
        key = f"{t.file}:{t.line}"
        if key not in groups:
            problems.append(f"{key}: not in the generated script")
            continue
        data, commands = groups[key]
        ours = [(s.name, data_as_script_writes(s.contents)) for s in t.steps if s.kind == "data"]
        if ours != data:
            for i, (a, b) in enumerate(zip(ours, data)):
                if a != b:
                    problems.append(f"{key}: file {i + 1} ({a[0]}) differs from the script's "
                                    f"({b[0]})")
                    break
            else:
                problems.append(f"{key}: {len(ours)} files, the script writes {len(data)}")
        checks = [c.command for s in t.steps if s.kind == "check"
                  for c in flat_checks([s.check])]
        if checks != commands:
            for i, (a, b) in enumerate(zip(checks, commands)):
                if a != b:
                    problems.append(f"{key}: command {i + 1} differs: {a!r} / script {b!r}")
                    break
            else:
                problems.append(f"{key}: {len(checks)} commands, the script runs {len(commands)}")
    return problems
