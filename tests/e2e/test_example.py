"""End-to-end test of the example form of every field kind, in tmux."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from tmux_harness import Pane, settled_size  # noqa: E402

PROGRAM = os.environ.get("ALL_FIELDS", "all_fields")


class ExampleTest(unittest.TestCase):
    def finish(self, pane):
        """F10, then No to "Again?"; the screen with the stored values."""
        pane.keys("F10")
        screen = pane.wait_for("Stored: ")
        pane.wait_for("Again? ")
        pane.keys("n")
        self.assertEqual(pane.status(), 0)
        self.assertTrue(pane.terminal_restored())
        return screen

    def test_out_of_range_prompt_and_esc_puts_the_old_value_back(self):
        pane = Pane(PROGRAM)
        self.addCleanup(pane.close)
        pane.wait_for("Percent 0-100")
        for _ in range(4):
            pane.keys("Tab")
        pane.keys("BSpace", "BSpace")  # Percent was 50
        pane.text("150")
        pane.keys("Tab")
        screen = pane.wait_for("Error value must be in the range 0 to 100")
        self.assertIn("Error value must be in the range 0 to 100 - press any key & correct", screen.split("\n")[23])
        pane.keys("Escape")
        pane.wait_gone("Error value")
        rows = pane.screen().split("\n")
        self.assertEqual(rows[7][21:24], "50·")  # the variable's value is back
        self.assertIn("| 50% |", self.finish(pane))

    def test_a_field_message_goes_when_the_form_ends_in_its_field(self):
        for ending in ["Escape", "F10"]:
            with self.subTest(ending=ending):
                pane = Pane(PROGRAM)
                self.addCleanup(pane.close)
                pane.wait_for("Percent 0-100")
                pane.keys("Tab", "Tab")  # to Remark, whose message shows on row 20
                pane.wait_for("Anything you like")
                pane.keys(ending)
                screen = pane.wait_for("Again? ")
                self.assertNotIn("Anything you like", screen)
                self.assertEqual(screen.split("\n")[19].strip(), "")
                pane.keys("n")
                self.assertEqual(pane.status(), 0)

    def test_letters_outside_ascii_are_refused_in_the_field_they_are_typed_in(self):
        # é, ü and ½ have the codes of mouse actions in code page 437; typed,
        # they are characters the * picture refuses with a beep.
        pane = Pane(PROGRAM)
        self.addCleanup(pane.close)
        pane.wait_for("Percent 0-100")
        pane.keys("Tab", "Tab")  # to Remark (*), row 6 from column 22
        pane.wait_for("Anything you like")
        self.assertEqual(pane.cursor(), (22, 6))
        output = pane.record_output()
        settled_size(output)
        pane.text("José ü 3½ café")
        pane.wait_for("Jos  3 caf·")
        rows = pane.rows()
        self.assertEqual(rows[5][21:33], "Jos  3 caf··")
        self.assertEqual(rows[4][21:25], "····")  # Surname got nothing
        self.assertEqual(pane.cursor(), (32, 6))  # still in Remark
        settled_size(output)
        with open(output, "rb") as f:
            self.assertEqual(f.read().count(b"\a"), 4)  # one beep for each refused letter
        pane.text("!")
        pane.wait_for("Jos  3 caf!")
        pane.keys("F10")
        self.assertIn("Stored:  |  | ", pane.wait_for("Again? "))  # Code and Surname still empty
        # At the yes/no prompt, à (the left button's code) and ä (the right
        # button's) are refused too, instead of answering.
        before = settled_size(output)
        pane.text("àä")
        settled_size(output)
        with open(output, "rb") as f:
            self.assertEqual(f.read()[before:].count(b"\a"), 2)
        self.assertIn("Again? ", pane.screen())
        pane.keys("n")
        self.assertEqual(pane.status(), 0)
        self.assertTrue(pane.terminal_restored())

    def test_a_paste_of_refused_characters_does_not_stall_the_form(self):
        # 300 refused keys each holding up the next for its 150 ms tone would
        # keep the form busy for 45 s; pasted, they all ring at once.
        pane = Pane(PROGRAM)
        self.addCleanup(pane.close)
        pane.wait_for("Percent 0-100")
        output = pane.record_output()
        settled_size(output)
        pane.paste("x" * 300)  # Code (#) takes digits only
        pane.text("7")
        pane.wait_for("Code (#)           7·········", timeout=5)
        settled_size(output)
        with open(output, "rb") as f:
            self.assertEqual(f.read().count(b"\a"), 300)  # every refused key still rang
        self.assertIn("Stored: 7 |", self.finish(pane))


if __name__ == "__main__":
    unittest.main(verbosity=2)
