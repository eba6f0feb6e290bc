#!/usr/bin/env python3
# The runner's judgement on made-up runs: how a qbcobc run is classed against the plain one,
# what the exceptions table excuses, how outputs are normalised, and how the oracle sorts
# the lines where gcov and qbr report disagree.
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import oracle  # noqa: E402
import run_corpus as rc  # noqa: E402


def step(command, status=0, stdout="", stderr="", line=1):
    return {"line": line, "command": command, "compile": bool(rc.COMPILE_COMMAND.search(command)),
            "status": status, "stdout": stdout, "stderr": stderr}


PLAIN = [step("$COMPILE prog.cob"), step("$COBCRUN_DIRECT ./prog", stdout="abc\n")]


def record(hits, counts=None, plain=PLAIN, plain2=None, recording=None, ident="run_x:1"):
    runs = {"cobc": {"skipped": False, "steps": plain},
            "hits": {"skipped": False, "steps": hits, "recording": recording or []},
            "counts": {"skipped": False, "steps": counts or hits, "recording": []}}
    if plain2 is not None:
        runs["cobc2"] = {"skipped": False, "steps": plain2}
    return rc.summarise({"id": ident, "title": "t", "runs": runs})


class ClassifyTest(unittest.TestCase):
    CASES = [
        ("identical", PLAIN, None),
        ("refused", [step("$COMPILE prog.cob", 1, stderr="qbcobc: prog.cob:3: cannot instrument: x")],
         None),
        ("failed to compile", [step("$COMPILE prog.cob", 1, stderr="syntax error")], None),
        ("differing", [PLAIN[0], step("$COBCRUN_DIRECT ./prog", stdout="abd\n")], None),
        ("differing", [PLAIN[0], step("$COBCRUN_DIRECT ./prog", 1, stdout="abc\n")], None),
        ("differing", [PLAIN[0], step("$COBCRUN_DIRECT ./prog", stdout="abc\n", stderr="w")],
         None),
        ("not recorded", PLAIN, ["no results file"]),
    ]

    def test_categories(self):
        for want, hits, recording in self.CASES:
            with self.subTest(want=want, hits=hits):
                r = record(hits, recording=recording)
                self.assertEqual(r["category"]["hits"], want)
                self.assertEqual(rc.overall(r), want)

    def test_the_worst_mode_counts(self):
        refused = [step("$COMPILE prog.cob", 1, stderr="cannot instrument: counts")]
        r = record(PLAIN, counts=refused)
        self.assertEqual(r["category"], {"hits": "identical", "counts": "refused"})
        self.assertEqual(rc.overall(r), "refused")

    def test_a_compile_that_fails_with_cobc_too_is_compared_not_refused(self):
        plain = [step("$COMPILE -std=mf-strict prog.cob", 1, stderr="e1"), *PLAIN]
        same = record(plain, plain=plain)
        self.assertTrue(same["compiled"])
        self.assertEqual(rc.overall(same), "identical")
        other = record([step("$COMPILE -std=mf-strict prog.cob", 1, stderr="e2"), *PLAIN],
                       plain=plain)
        self.assertEqual(rc.overall(other), "differing")

    def test_a_test_none_of_whose_compiles_succeeds_is_not_compiled(self):
        plain = [step("$COMPILE prog.cob", 1, stderr="e")]
        self.assertFalse(record(plain, plain=plain)["compiled"])

    def test_plain_cobc_differing_from_itself(self):
        r = record(PLAIN, plain2=[PLAIN[0], step("$COBCRUN_DIRECT ./prog", stdout="abd\n")])
        self.assertEqual(rc.overall(r), "nondeterministic")


class ExceptionsTest(unittest.TestCase):
    def write(self, text):
        path = os.path.join(tempfile.mkdtemp(), "exceptions.txt")
        with open(path, "w") as f:
            f.write(text)
        return path

    def test_table_and_failures(self):
        path = self.write("# comment | with bars | in it\n"
                          "run_x:1 | refused | FUNCTION-ID\n"
                          "run_x:2 | differing | -fdump lists the inserted items\n"
                          "run_x:3 | refused | mended since\n")
        table = rc.read_exceptions(path)
        self.assertEqual(sorted(table), ["run_x:1", "run_x:2", "run_x:3"])
        refused = [step("$COMPILE prog.cob", 1, stderr="cannot instrument: y")]
        records = [record(refused, ident="run_x:1"),          # excused
                   record(refused, ident="run_x:2"),          # listed as another category
                   record(PLAIN, ident="run_x:3"),            # identical now
                   record(refused, ident="run_x:4"),          # not listed
                   record(PLAIN, ident="run_x:5")]            # fine
        messages = rc.failures(records, table)
        self.assertEqual(len(messages), 3, messages)
        self.assertIn("run_x:2", messages[0])
        self.assertIn("listed as differing", messages[0])
        self.assertIn("run_x:3: identical now", messages[1])
        self.assertIn("run_x:4", messages[2])
        rc.prune_exceptions(path, records)
        self.assertEqual(sorted(rc.read_exceptions(path)), ["run_x:1", "run_x:2"])

    def test_a_line_without_a_reason_is_refused(self):
        with self.assertRaises(SystemExit):
            rc.read_exceptions(self.write("run_x:1 | refused |\n"))


class NormaliseTest(unittest.TestCase):
    def test_folder_and_temporary_names(self):
        text = "/work/t/a/prog.cob:3: x\n/tmp/cob21827_0.c:118:24: warning"
        self.assertEqual(rc.normalise(text, "/work/t/a"),
                         "@DIR@/prog.cob:3: x\n/tmp/cob@PID@_0.c:118:24: warning")


class RunCheckTest(unittest.TestCase):
    def test_commands_run_in_the_folder_with_the_environment_and_nested_checks(self):
        import atextract
        d = tempfile.mkdtemp()
        nested = atextract.Check("echo failed", "0", "", "", 2)
        outer = atextract.Check('printf "%s" "$COBC"; pwd; exit 3', "0", "", "", 1,
                                if_fail=[nested])
        out = []
        rc.run_check(outer, d, {"COBC": "cobc -x", "PATH": os.environ["PATH"]}, out)
        self.assertEqual([(s["status"], s["stdout"]) for s in out],
                         [(3, "cobc -x@DIR@\n"), (0, "failed\n")])
        self.assertEqual([s["compile"] for s in out], [True, False])  # it names $COBC

    def test_a_hanging_command_is_ended_with_what_it_started(self):
        import atextract
        d = tempfile.mkdtemp()
        saved, rc.STEP_TIMEOUT = rc.STEP_TIMEOUT, 1
        try:
            out = []
            check = atextract.Check("(sleep 30; touch late) & sleep 30", "0", "", "", 1)
            rc.run_check(check, d, {"PATH": os.environ["PATH"]}, out)
        finally:
            rc.STEP_TIMEOUT = saved
        self.assertEqual(out[0]["status"], "timeout")
        self.assertLess(out[0]["seconds"], 10)


GCOV = """        -:    0:Source:prog.cob
        -:    0:Runs:1
        3:    5:           DISPLAY "abc"
        1:    7:           EXIT PERFORM
        2*:   8:           ADD 1 TO X
    #####:    9:           DISPLAY "NG"
        4:   10:           IF X = 1 DISPLAY "A"
        -:   11:       END-IF
        -:    0:Source:prog.c
        9:    3:x
"""


class OracleTest(unittest.TestCase):
    def test_gcov_text(self):
        lines = oracle.parse_gcov_text(GCOV, "/w")
        self.assertEqual(lines, {"prog.cob": {5: 3, 7: 1, 8: 2, 9: 0, 10: 4}})

    def test_kinds_of_difference(self):
        # 5: first statement before any header; 7: the line after EXIT PERFORM, where the
        # loop's end is; 8: equal; 9: after the run-time error; 10: two statements.
        gcov = {"prog.cob": {"5": 3, "7": 1, "8": 2, "9": 0, "10": 4}}
        qbr = {"lines": {"prog.cob": {"5": 1, "6": 1, "7": 0, "8": 2, "9": 2, "10": 1}},
               "texts": {"prog.cob": {"6": "EXIT PERFORM", "7": 'DISPLAY "NOT OK"',
                                      "9": 'DISPLAY "NG"'}},
               "several": {"prog.cob": ["10"]}, "entries": {"prog.cob": ["5"]}}
        failed = [step("$COMPILE prog.cob"), step("./prog", 1)]
        r = {"runs": {"gcov": {"gcov": gcov}, "counts": {"qbr": qbr, "steps": failed}}}
        t = oracle.compare(r)
        self.assertEqual((t["compared"], t["equal"], t["entry"], t["jump"], t["ended"],
                          t["several"], t["other"]), (4, 1, 1, 1, 1, 1, []))
        # Without the failed run, the statement after the error is a real difference; so is
        # a first statement whose gcov count is not 2 or 3 times qbr's, and a jump's line
        # where gcov counts less.
        r["runs"]["counts"]["steps"] = failed[:1]
        qbr["lines"]["prog.cob"]["5"] = 2
        qbr["lines"]["prog.cob"]["7"] = 3
        t = oracle.compare(r)
        self.assertEqual([o.split()[0] for o in t["other"]],
                         ["prog.cob:5", "prog.cob:7", "prog.cob:9"])


if __name__ == "__main__":
    unittest.main()
