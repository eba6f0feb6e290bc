#!/usr/bin/env python3
# The extractor on small .at texts whose expansion by autom4te is known: quotes, quadrigraphs,
# blanks at line ends, nested checks, skips; and its check against a generated script.
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atextract  # noqa: E402

AT_TEXT = r"""## comment with AT_SETUP([not a test]) in it
AT_SETUP([First @<:@one@:>@])
AT_KEYWORDS([fundamental])
AT_SKIP_IF([test "$COB_HAS_ISAM" = "no"])
AT_DATA([dump.c], [
#include <stdio.h> /* [kept] after a hash */
int f (unsigned char *data) { return data[[0]]; }
])
AT_DATA([prog.cob], [
       PROCEDURE        DIVISION.   
           DISPLAY "a, b (c)" @S|@ @%:@ x@&t@y
])
AT_DATA([empty], [])
AT_CHECK([$COMPILE prog.cob], [0], [], [])
AT_CHECK([$COBCRUN_DIRECT ./prog], [0],
[a, b (c)
])
AT_CLEANUP

AT_SETUP([Second])
AT_XFAIL_IF(true)
AT_CHECK([test "$X" = "yes"], [0], [], [],
# when it fails
  AT_CHECK([echo failed > r], [0], [], [])
,
  AT_CHECK([echo passed > r], [0], [], [])
)
AT_CLEANUP
"""


class ExtractTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.path = os.path.join(self.dir, "run_x.at")
        with open(self.path, "w") as f:
            f.write(AT_TEXT)
        self.tests = atextract.parse_at_file(self.path)

    def test_groups_titles_and_conditions(self):
        self.assertEqual([t.title for t in self.tests], ["First [one]", "Second"])
        first, second = self.tests
        self.assertEqual(first.ident, "run_x:2")
        self.assertEqual(first.keywords, "fundamental")
        self.assertEqual(first.skip_if, ['test "$COB_HAS_ISAM" = "no"'])
        self.assertEqual(second.xfail_if, ["true"])

    def test_data_files_lose_one_more_level_of_quotes_except_in_comments(self):
        data = [s for s in self.tests[0].steps if s.kind == "data"]
        self.assertEqual([d.name for d in data], ["dump.c", "prog.cob", "empty"])
        self.assertEqual(data[0].contents,
                         "\n#include <stdio.h> /* [kept] after a hash */\n"
                         "int f (unsigned char *data) { return data[0]; }\n")
        # Quadrigraphs undone, blanks at the end of the line dropped.
        self.assertEqual(data[1].contents, '\n       PROCEDURE        DIVISION.\n'
                         '           DISPLAY "a, b (c)" $ # xy\n')
        self.assertEqual(data[2].contents, "")

    def test_checks_keep_commas_and_parentheses_of_quoted_arguments(self):
        checks = [s.check for s in self.tests[0].steps if s.kind == "check"]
        self.assertEqual([c.command for c in checks], ["$COMPILE prog.cob",
                                                        "$COBCRUN_DIRECT ./prog"])
        self.assertEqual(checks[1].status, "0")
        self.assertEqual(checks[1].stdout, "a, b (c)\n")
        self.assertEqual(checks[1].line, 15)

    def test_checks_nested_in_run_if_fail_and_run_if_pass(self):
        check = self.tests[1].steps[0].check
        self.assertEqual([c.command for c in check.if_fail], ["echo failed > r"])
        self.assertEqual([c.command for c in check.if_pass], ["echo passed > r"])
        self.assertEqual([check.line, check.if_fail[0].line, check.if_pass[0].line],
                         [22, 24, 26])
        self.assertEqual([c.command for c in atextract.flat_checks([check])],
                         ['test "$X" = "yes"', "echo failed > r", "echo passed > r"])

    def test_unterminated_quote_is_an_error(self):
        with open(self.path, "w") as f:
            f.write("AT_SETUP([x])\nAT_DATA([f], [never closed)\n")
        with self.assertRaises(atextract.M4Error):
            atextract.parse_at_file(self.path)


SCRIPT = """#AT_START_1
at_fn_group_banner 1 'run_x.at:2' \\
  "First [one]" "  " 4
cat >dump.c <<'_ATEOF'

#include <stdio.h> /* [kept] after a hash */
int f (unsigned char *data) { return data[0]; }
_ATEOF


cat >prog.cob <<'_ATEOF'

       PROCEDURE        DIVISION.
           DISPLAY "a, b (c)" $ # xy
_ATEOF


: >empty
( $at_check_trace; $COMPILE prog.cob
) >>"$at_stdout" 2>>"$at_stderr" 5>&-
( $at_check_trace; $COBCRUN_DIRECT ./prog
) >>"$at_stdout" 2>>"$at_stderr" 5>&-
#AT_STOP_1
#AT_START_2
at_fn_group_banner 2 'run_x.at:20' \\
  "Second" "  " 4
( $at_check_trace; test "$X" = "yes"
) >>"$at_stdout" 2>>"$at_stderr" 5>&-
( $at_check_trace; echo failed > r
) >>"$at_stdout" 2>>"$at_stderr" 5>&-
( $at_check_trace; echo passed > r
) >>"$at_stdout" 2>>"$at_stderr" 5>&-
#AT_STOP_2
"""


class ScriptCheckTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()
        with open(os.path.join(self.dir, "run_x.at"), "w") as f:
            f.write(AT_TEXT)
        self.tests = atextract.parse_at_file(os.path.join(self.dir, "run_x.at"))
        self.script = os.path.join(self.dir, "testsuite")

    def check(self, script):
        with open(self.script, "w") as f:
            f.write(script)
        return atextract.check_against_script(self.tests, self.script)

    def test_agreeing_script(self):
        self.assertEqual(self.check(SCRIPT), [])

    def test_a_file_that_differs_is_named(self):
        problems = self.check(SCRIPT.replace("data[0]", "data[[0]]"))
        self.assertEqual(problems, ["run_x.at:2: file 1 (dump.c) differs from the script's "
                                    "(dump.c)"])

    def test_a_missing_command_and_a_missing_group_are_found(self):
        problems = self.check(SCRIPT.replace("( $at_check_trace; echo passed > r\n"
                                             ") >>\"$at_stdout\" 2>>\"$at_stderr\" 5>&-\n", "")
                              .replace("'run_x.at:2'", "'run_x.at:3'"))
        self.assertEqual(problems, ["run_x.at:2: not in the generated script",
                                    "run_x.at:20: 3 commands, the script runs 2"])


if __name__ == "__main__":
    unittest.main()
