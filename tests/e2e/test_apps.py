"""End-to-end tests of addrkey and namekey on a terminal, driven in tmux."""
import os
import re
import signal
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from tmux_harness import Pane, bytes_for_one_key, idle_ticks, peak_memory_kib, settled_size  # noqa: E402

ADDRKEY = os.environ.get("ADDRKEY", "addrkey")
NAMEKEY = os.environ.get("NAMEKEY", "namekey")


class ProgramTest(unittest.TestCase):
    program = None
    ready = None

    def start(self):
        pane = Pane(self.program)
        self.addCleanup(pane.close)
        pane.wait_for(self.ready)
        return pane

    def row(self, pane, y):
        return pane.screen(blanks=True).split("\n")[y - 1]

    def wait_cursor(self, pane, position, timeout=5.0):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if pane.cursor() == position:
                return
            time.sleep(0.02)
        self.assertEqual(pane.cursor(), position)

    def assert_still_running(self, pane, seconds=0.6):
        time.sleep(seconds)
        self.assertFalse(os.path.exists(pane.status_file), "the program ended by itself:\n" + pane.screen())

    def check_arguments(self):
        """--help and --version answer and end; other arguments are refused."""
        name = os.path.basename(self.program)
        cases = [("--help", 0, "Usage: %s [--help | --version]" % name),
                 ("--version", 0, "%s 0." % name),
                 ("-h", 2, "unexpected argument \"-h\""),
                 ("--help more", 2, "unexpected argument \"more\""),
                 ("name", 2, "Usage: %s" % name)]
        for arguments, status, shown in cases:
            with self.subTest(arguments=arguments):
                pane = Pane("%s %s" % (self.program, arguments))
                self.addCleanup(pane.close)
                self.assertEqual(pane.status(), status)
                screen = pane.wait_for(shown)
                self.assertNotIn(self.ready, screen)
                self.assertTrue(pane.terminal_restored())

    def answer_no_and_check_the_end(self, pane):
        pane.wait_for("Again? ")
        pane.keys("n")
        self.assertEqual(pane.status(), 0)
        self.assertTrue(pane.terminal_restored())
        self.assertEqual(pane.flags(), {"alternate": False, "mouse": False, "cursor": True})


class AddrkeyTest(ProgramTest):
    program = ADDRKEY
    ready = "Address:"

    def test_help_version_and_other_arguments(self):
        self.check_arguments()

    def test_screen_and_the_key_parts(self):
        pane = self.start()
        rows = pane.screen().split("\n")
        self.assertEqual(rows[4][10:19], "Address: ")
        self.assertEqual(rows[6][13:19], "City: ")
        self.assertIn("St: ", rows[6])
        self.assertIn("Zip: ", rows[6])
        self.assertEqual(pane.cursor(), (20, 5))
        pane.text("123 Main St.")
        pane.keys("Tab", "Tab", "Tab", "Tab")
        self.wait_cursor(pane, (50, 7))
        pane.text("1234")  # not full: no auto-advance
        pane.text("5")
        pane.keys("F10")
        pane.wait_for("Apt     - 0")
        self.assertEqual(self.row(pane, 13)[11:26], "zipcode - 12345")
        self.assertEqual(self.row(pane, 14)[11:26], "Street  - 5    ")
        self.assertEqual(self.row(pane, 15)[11:24], "Street# - 123")
        self.assertEqual(self.row(pane, 16)[11:23], "Apt     - 0 ")
        self.assertEqual(self.row(pane, 22)[24:34], "│Again? N│")
        self.answer_no_and_check_the_end(pane)

    def test_zip_with_a_hyphen_shows_four_blanks(self):
        pane = self.start()
        pane.keys("BTab")
        self.wait_cursor(pane, (50, 7))
        pane.text("123-4")
        pane.keys("F10")
        pane.wait_for("Apt     - 0")
        self.assertEqual(self.row(pane, 13)[11:25], "zipcode -     ")
        self.answer_no_and_check_the_end(pane)

    def test_yes_shows_the_previous_address_with_the_cursor_in_field_one(self):
        pane = self.start()
        pane.text("9 Elm")
        pane.keys("F10")
        pane.wait_for("Again? N")
        pane.keys("y")
        pane.wait_gone("Again?")
        screen = pane.wait_for("Address: 9 Elm")
        self.assertNotIn("zipcode", screen)
        self.wait_cursor(pane, (25, 5))  # in field 1, after its text
        pane.keys("F10")
        pane.wait_for("Again? Y")  # a new pass starts only after a yes
        pane.keys("n")
        self.assertEqual(pane.status(), 0)

    def test_ring_navigation_and_auto_advance(self):
        pane = self.start()
        pane.keys("BTab")
        self.wait_cursor(pane, (50, 7))  # Shift-Tab in field 1: the zip
        pane.keys("Tab")
        self.wait_cursor(pane, (20, 5))  # Tab in the zip: field 1
        pane.keys("Down", "Down")
        self.wait_cursor(pane, (20, 7))
        pane.keys("Tab")
        self.wait_cursor(pane, (41, 7))
        pane.text("IL")  # the state field typed full moves on
        self.wait_cursor(pane, (50, 7))
        pane.keys("Up")
        self.wait_cursor(pane, (42, 7))  # the full state field: its last cell
        pane.keys("F10")
        self.answer_no_and_check_the_end(pane)

    def test_a_line_typed_past_its_field_keys_as_the_batch_tool_cuts_it(self):
        # 40 characters: the 39th fills the field, the 40th goes on into the city.
        # matchkey address cuts the line at the same place (its test of the same text).
        pane = self.start()
        pane.keys("Tab")
        self.wait_cursor(pane, (20, 6))
        pane.text("Rear entrance of the old building Apt 12")
        self.wait_cursor(pane, (21, 7))
        pane.keys("F10")
        pane.wait_for("Apt     - ")
        self.assertEqual(self.row(pane, 16)[11:23], "Apt     - 1 ")
        self.answer_no_and_check_the_end(pane)

    def test_escape_ends_without_storing_the_current_field(self):
        pane = self.start()
        pane.text("12 Oak Rd")
        pane.keys("Tab")
        pane.text("Apt 4B")
        pane.keys("Escape")
        pane.wait_for("Again? ")
        self.assertEqual(self.row(pane, 15)[11:23], "Street# - 12")
        self.assertEqual(self.row(pane, 16)[11:23], "Apt     - 0 ")  # Apt 4B was not stored
        pane.keys("n")
        self.assertEqual(pane.status(), 0)

    def test_left_click_moves_on_and_typing_goes_on(self):
        pane = self.start()
        pane.text("12 Oak Rd")
        pane.wait_for("Address: 12 Oak Rd")
        pane.click("left")
        self.wait_cursor(pane, (20, 6))  # the next field, once
        time.sleep(0.4)
        self.assertEqual(pane.cursor(), (20, 6))
        pane.text("Apt 4B")
        pane.wait_for("         Apt 4B")
        pane.keys("F10")
        pane.wait_for("Again? N")
        self.assertEqual(self.row(pane, 15)[11:23], "Street# - 12")
        self.assertEqual(self.row(pane, 16)[11:23], "Apt     - 5 ")
        self.answer_no_and_check_the_end(pane)

    def test_a_pointer_moved_without_a_button_changes_nothing(self):
        pane = self.start()
        output = pane.record_output()
        pane.text("123 Main St.")
        pane.wait_for("Address: 123 Main St.")
        # The pointer crosses the window, three cells left and up and down.
        pane.raw(b"".join(b"\x1b[<35;%d;%dM" % (40 - i, 13 + i % 3) for i in range(8)))
        pane.text(" Springfield")
        pane.wait_for("Address: 123 Main St. Springfield")
        self.wait_cursor(pane, (44, 5))
        self.assertEqual(self.row(pane, 7)[49:54], "·····")  # nothing in Zip
        # A nudge while "Erase all entries!" asks does not answer it.
        pane.keys("M-e")
        pane.wait_for("Are you sure?")
        pane.raw(b"\x1b[<35;41;13M\x1b[<35;44;11M")
        time.sleep(0.3)
        self.assertIn("Are you sure?", pane.screen())
        pane.text("y")
        pane.wait_gone("Are you sure?")
        pane.wait_gone("Springfield")
        with open(output, "rb") as f:
            self.assertEqual(f.read().count(b"\a"), 1)  # the question's own beep only
        pane.keys("F10")
        self.answer_no_and_check_the_end(pane)

    def test_a_left_click_on_a_field_goes_to_that_field(self):
        pane = self.start()
        pane.text("12 Oak Rd")
        pane.wait_for("Address: 12 Oak Rd")
        for column, row, cursor in [(25, 7, (20, 7)), (52, 7, (50, 7)), (42, 7, (41, 7)), (58, 5, (29, 5)),
                                    (12, 5, (20, 6))]:  # the last on the label: the next field
            with self.subTest(click=(column, row)):
                pane.click("left", column, row)
                self.wait_cursor(pane, cursor)
        pane.click("left", 30, 7)
        self.wait_cursor(pane, (20, 7))
        pane.text("Springfield")
        pane.wait_for("City: Springfield")
        pane.keys("F10")
        self.answer_no_and_check_the_end(pane)

    def test_a_click_puts_the_cursor_on_the_letter_clicked(self):
        pane = self.start()
        pane.text("123 Main St.")
        pane.wait_for("Address: 123 Main St.")
        pane.keys("Tab")
        self.wait_cursor(pane, (20, 6))
        pane.click("left", 24, 5)  # on the M
        self.wait_cursor(pane, (24, 5))
        pane.text("X")
        pane.wait_for("Address: 123 XMain St.")
        pane.click("left", 50, 5)  # past the text: after it
        self.wait_cursor(pane, (33, 5))
        pane.keys("F10")
        self.answer_no_and_check_the_end(pane)

    def test_a_paste_stays_in_its_field_as_text(self):
        pane = self.start()
        pane.paste("12 Oak Rd\tApt 4B\r" + "x" * 2000, bracketed=True)
        pane.wait_for("Address: 12 Oak Rd Apt 4B xxx")
        self.wait_cursor(pane, (58, 5))  # the field's last position: the rest was dropped
        pane.keys("Tab")  # typed keys act as before
        self.wait_cursor(pane, (20, 6))
        pane.text("Apt 4B")
        pane.wait_for("         Apt 4B")
        self.assertEqual(self.row(pane, 7)[19:30], "···········")  # nothing reached City
        pane.keys("F10")
        self.answer_no_and_check_the_end(pane)

    def test_right_click_ends_the_form_and_the_prompt_waits(self):
        pane = self.start()
        pane.text("12 Oak Rd")
        pane.keys("Tab")
        pane.text("Apt 4B")
        pane.wait_for("         Apt 4B")
        pane.click("right")
        pane.wait_for("Again? N")
        self.assertEqual(self.row(pane, 16)[11:23], "Apt     - 0 ")  # like Esc: Apt 4B was not stored
        self.assert_still_running(pane)
        pane.keys("y")
        pane.wait_gone("Again?")
        pane.keys("Down")
        self.wait_cursor(pane, (20, 6))
        pane.text("Apt 4B")
        pane.keys("F10")
        pane.wait_for("Again? Y")
        self.assertEqual(self.row(pane, 16)[11:23], "Apt     - 5 ")
        pane.keys("Enter")  # yes again: the form comes back
        pane.wait_gone("Again?")
        pane.keys("F10")
        pane.wait_for("Again? Y")
        pane.keys("n")
        self.assertEqual(pane.status(), 0)

    def test_an_80x24_terminal_is_asked_once_to_grow(self):
        pane = Pane(self.program, 80, 24, held=True)
        self.addCleanup(pane.close)
        output = pane.record_output()
        pane.go()
        screen = pane.wait_for("This one is 80x24")  # tmux does not resize when asked
        # Under tmux the advice is tmux's, not a terminal's size at its start.
        self.assertIn("enlarge the pane", screen)
        self.assertNotIn("-geometry", screen)
        pane.resize(80, 25)
        pane.wait_for(self.ready)
        pane.resize(80, 24)
        pane.wait_for("This one is 80x24")
        pane.resize(100, 30)
        pane.wait_for(self.ready)
        settled_size(output)
        with open(output, "rb") as f:
            self.assertEqual(re.findall(rb"\x1b\[8;\d+;\d+t", f.read()), [b"\x1b[8;25;80t"])
        pane.keys("F10")
        self.answer_no_and_check_the_end(pane)

    def test_measurements(self):
        started = time.time()
        pane = Pane(self.program)
        self.addCleanup(pane.close)
        pane.wait_for(self.ready)
        first_screen_ms = (time.time() - started) * 1000
        pid = pane.program_pid(os.path.basename(self.program))
        idle = idle_ticks(pid)
        per_key = bytes_for_one_key(pane, "a", "b", "Address: a", "Address: ab")
        peak = peak_memory_kib(pid)
        print("\naddrkey: first screen %.0f ms (with tmux), idle CPU %d ticks in 3 s, "
              "%d bytes for one typed character, peak memory %d KiB" % (first_screen_ms, idle, per_key, peak),
              file=sys.stderr)
        self.assertLessEqual(idle, 2)
        self.assertLessEqual(per_key, 64)
        pane.keys("F10")
        pane.wait_for("Again? ")
        pane.keys("n")
        self.assertEqual(pane.status(), 0)

    def test_signal_restores_the_terminal(self):
        pane = self.start()
        os.kill(pane.program_pid(os.path.basename(self.program)), signal.SIGTERM)
        self.assertEqual(pane.status(), 128 + signal.SIGTERM)
        self.assertTrue(pane.terminal_restored())


class NamekeyTest(ProgramTest):
    program = NAMEKEY
    ready = "Name:"

    def test_help_version_and_other_arguments(self):
        self.check_arguments()

    def test_name_key(self):
        pane = self.start()
        self.assertEqual(pane.cursor(), (20, 5))
        pane.text("Mr. John Q. Public Jr.")
        pane.keys("F10")
        pane.wait_for("Again? ")
        self.assertEqual(self.row(pane, 13)[11:22], "142  25  Q ")
        self.answer_no_and_check_the_end(pane)

    def test_enter_keeps_the_cursor_in_the_field(self):
        pane = self.start()
        pane.text("John Smith")
        self.wait_cursor(pane, (30, 5))
        pane.keys("Enter")
        self.wait_cursor(pane, (30, 5))
        self.assertNotIn("Again?", pane.screen())
        pane.keys("Tab", "Up")
        time.sleep(0.2)
        self.assertNotIn("Again?", pane.screen())
        pane.keys("F10")
        pane.wait_for("Again? ")
        self.assertEqual(self.row(pane, 13)[11:22], "253  25    ")
        pane.keys("y")
        pane.wait_for("Name:  John Smith")
        pane.keys("Escape")
        pane.wait_for("Again? Y")
        pane.keys("n")
        self.assertEqual(pane.status(), 0)

    def test_left_click_stays_in_the_field_and_typing_goes_on(self):
        pane = self.start()
        pane.text("John")
        pane.wait_for("Name:  John")
        pane.click("left")
        time.sleep(0.4)
        pane.text(" Smith")
        pane.wait_for("Name:  John Smith")
        pane.keys("F10")
        pane.wait_for("Again? ")
        self.assertEqual(self.row(pane, 13)[11:22], "253  25    ")
        self.answer_no_and_check_the_end(pane)

    def test_right_click_ends_the_form_and_the_prompt_waits(self):
        pane = self.start()
        pane.text("John Smith")
        pane.keys("F10")
        pane.wait_for("Again? N")
        pane.keys("y")
        pane.wait_gone("Again?")
        pane.click("right")
        pane.wait_for("Again? Y")
        self.assert_still_running(pane)
        pane.keys("Enter")
        pane.wait_gone("Again?")
        pane.keys("End")
        pane.text("son")
        pane.wait_for("Name:  John Smithson")
        pane.keys("F10")
        pane.wait_for("Again? Y")
        self.assertEqual(self.row(pane, 13)[11:22], "2532525    ")
        pane.keys("n")
        self.assertEqual(pane.status(), 0)

    def test_empty_name_shows_ten_blanks(self):
        pane = self.start()
        pane.keys("F10")
        pane.wait_for("Again? ")
        self.assertEqual(self.row(pane, 13)[:24], " " * 24)
        self.answer_no_and_check_the_end(pane)


if __name__ == "__main__":
    unittest.main(verbosity=2)
