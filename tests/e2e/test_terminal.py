"""End-to-end tests of the terminal backend, through terminal_check in tmux."""
import os
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from tmux_harness import Pane, bytes_for_one_key, idle_ticks, process_ends  # noqa: E402

PROGRAM = os.environ.get("TERMINAL_CHECK", "terminal_check")
NAME = os.path.basename(PROGRAM)
READY = "Type here:"


def end_process_group(leader):
    try:
        os.killpg(leader, signal.SIGKILL)
    except ProcessLookupError:
        pass


class TerminalTest(unittest.TestCase):
    def start(self, width=80, height=25, env=None):
        pane = Pane(PROGRAM, width, height, env)
        self.addCleanup(pane.close)
        return pane

    def assert_restored(self, pane):
        self.assertTrue(pane.terminal_restored(), "terminal settings differ after the program")
        self.assertEqual(pane.flags(), {"alternate": False, "mouse": False, "cursor": True})

    def test_boxes_colours_and_code_page(self):
        pane = self.start()
        screen = pane.wait_for(READY)
        rows = screen.split("\n")
        self.assertIn("┌────────┐  ╔════════╗  ╓────────╖  ╒════════╕  ██████████", rows[2])
        self.assertIn("└────────┘  ╚════════╝  ╙────────╜  ╘════════╛", rows[5])
        self.assertIn("Code page 437: · ☼ é £ ß ░▒▓█", screen)
        coloured = pane.screen(colours=True).split("\n")
        # Yellow on blue boxes; the colour chart's bright white on green.
        self.assertRegex(coloured[2], r"\x1b\[(93|38;5;11)m")
        self.assertTrue(pane.flags()["alternate"])

    def test_named_keys_give_their_codes(self):
        pane = self.start()
        pane.wait_for(READY)
        table = [
            ("F1", 187), ("F11", 139), ("F12", 140), ("S-F1", 212), ("C-F2", 223), ("M-F3", 234),
            ("Home", 199), ("End", 207), ("PPage", 201), ("NPage", 209), ("IC", 210), ("DC", 211),
            ("Up", 200), ("Down", 208), ("Left", 203), ("Right", 205), ("C-Left", 243), ("C-Right", 244),
            ("C-Home", 247), ("C-End", 245), ("C-PPage", 138), ("C-NPage", 246),
            ("BTab", 143), ("M-e", 146), ("M-d", 160), ("M-1", 248), ("M-0", 135),
            ("Enter", 13), ("Tab", 9), ("C-s", 19), ("C-q", 17), ("C-a", 1),
        ]
        for name, code in table:
            with self.subTest(key=name):
                pane.keys(name)
                pane.wait_for("Last key code: %d\n" % code)
                pane.keys("z")  # a different code in between
                pane.wait_for("Last key code: 122\n")
        pane.keys("Escape")
        pane.wait_for("Last key code: 27\n")
        pane.text("é")
        pane.wait_for("Last key code: 130\n")
        pane.keys("BSpace")
        pane.wait_for("Last key code: 8\n")

    def test_typing_is_shown_with_the_cursor_after_it(self):
        pane = self.start()
        pane.wait_for(READY)
        pane.text("hello")
        pane.wait_for("Type here: hello")
        self.assertEqual(pane.cursor(), (18, 19))

    def test_boxed_yes_no_prompt(self):
        pane = self.start()
        pane.wait_for(READY)
        for key, answer in [("y", "yes"), ("Enter", "no"), ("n", "no")]:
            with self.subTest(key=key):
                pane.keys("C-p")
                screen = pane.wait_for("│Again? N│")
                rows = screen.split("\n")
                self.assertEqual(rows[20][24:34], "┌────────┐")
                self.assertEqual(rows[22][24:34], "└────────┘")
                self.assertEqual(pane.cursor(), (33, 22))
                pane.keys(key)
                pane.wait_for("Answer: %s" % answer)
                self.assertNotIn("Again?", pane.screen())
                pane.keys("z")
                pane.wait_for("Last key code: 122\n")

    def test_mouse_movement(self):
        pane = self.start()
        pane.wait_for(READY)
        self.assertTrue(pane.flags()["mouse"])
        pane.raw(b"\x1b[<35;40;13M")  # the pointer seen first: no movement yet
        pane.raw(b"\x1b[<35;40;10M")  # three rows up
        pane.wait_for("Last key code: 128\n")
        pane.raw(b"\x1b[<35;45;10M")  # five columns right
        pane.wait_for("Last key code: 131\n")

    def test_endings_give_their_status_and_restore_the_terminal(self):
        endings = [("F10", 0), ("F5", 10), ("F6", 12), ("F7", 128 + signal.SIGSEGV), ("F8", 128 + signal.SIGABRT)]
        for key, status in endings:
            with self.subTest(ending=key):
                pane = self.start()
                pane.wait_for(READY)
                pane.keys(key)
                self.assertEqual(pane.status(), status)
                self.assert_restored(pane)

    def test_stop_messages_are_seen_after_the_screen_is_gone(self):
        for key, message in [("F5", "stopped as after a form error"), ("F6", "Out of memory")]:
            with self.subTest(ending=key):
                pane = self.start()
                pane.wait_for(READY)
                pane.keys(key)
                pane.status()
                pane.wait_for(message)

    def test_signals_restore_the_terminal(self):
        for sig in [signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT]:
            with self.subTest(signal=sig.name):
                pane = self.start()
                pane.wait_for(READY)
                os.kill(pane.program_pid(NAME), sig)
                self.assertEqual(pane.status(), 128 + sig)
                self.assert_restored(pane)

    def test_ctrl_c_interrupts(self):
        pane = self.start()
        pane.wait_for(READY)
        pane.keys("C-c")
        self.assertEqual(pane.status(), 128 + signal.SIGINT)
        self.assert_restored(pane)

    def test_suspend_restores_and_fg_redraws(self):
        pane = Pane(None, interactive=True)
        self.addCleanup(pane.close)
        pane.wait_for("$")
        pane.shell_command("stty -g > %s" % pane.before)
        pane.shell_command(PROGRAM)
        pane.wait_for(READY)
        pane.text("abc")
        pane.wait_for("Type here: abc")
        pane.keys("C-z")
        pane.wait_for("Stopped")
        self.assertEqual(pane.flags(), {"alternate": False, "mouse": False, "cursor": True})
        pane.shell_command("fg")
        pane.wait_for("Type here: abc")
        self.assertTrue(pane.flags()["alternate"])
        pane.keys("F10")
        pane.wait_gone("Type here")
        pane.shell_command("s=$?; stty -g > %s; echo $s > %s" % (pane.after, pane.status_file))
        self.assertEqual(pane.status(), 0)
        self.assert_restored(pane)

    def test_small_terminal_shows_a_notice_until_resized(self):
        pane = self.start(width=60, height=20)
        pane.wait_for("of at least 80 columns and 25 rows")
        pane.resize(80, 25)
        pane.wait_for(READY)
        pane.keys("F10")
        self.assertEqual(pane.status(), 0)

    def test_idle_program_uses_no_cpu(self):
        pane = self.start()
        pane.wait_for(READY)
        used = idle_ticks(pane.program_pid(NAME))
        print("idle CPU: %d ticks in 3 s" % used, file=sys.stderr)
        self.assertLessEqual(used, 2)

    def test_one_typed_character_costs_few_bytes(self):
        pane = self.start()
        pane.wait_for(READY)
        cost = bytes_for_one_key(pane, "a", "b", "Type here: a", "Type here: ab")
        print("one typed character: %d bytes" % cost, file=sys.stderr)
        # This program also rewrites its two status lines for every key; the
        # 64-byte target for typing into a form field is tested in test_apps.
        self.assertLessEqual(cost, 100)

    def test_a_thousand_pasted_keys_all_arrive_in_order(self):
        pane = self.start()
        pane.wait_for(READY)
        text = "".join("abcdefghijklmnopqrstuvwxyz0123456789"[i % 36] for i in range(1000))
        pane.paste(text)
        pane.wait_for("Keys read: 1000 [%s]" % text[-30:], timeout=10)

    def test_unknown_term_gets_the_plain_ansi_screen(self):
        pane = self.start(env={"TERM": "xyzzy"})
        pane.wait_for(READY)
        pane.keys("F10")
        self.assertEqual(pane.status(), 0)
        self.assert_restored(pane)

    def test_input_gone_with_hangup_ignored_ends_without_spinning(self):
        pane = Pane(PROGRAM, prefix="trap '' HUP; ")
        self.addCleanup(pane.close)
        pane.wait_for(READY)
        pid = pane.program_pid(NAME)
        # The pane's shell ignores the hangup as well, so it outlives the
        # terminal; it leads the pane's process group, which ends with the test.
        shell = int(pane.tmux("display", "-p", "#{pane_pid}"))
        self.addCleanup(end_process_group, shell)
        pane.tmux("kill-server", check=False)
        self.assertTrue(process_ends(pid), "the program goes on without its terminal")

    def test_input_gone_ends_the_program(self):
        pane = self.start()
        pane.wait_for(READY)
        pid = pane.program_pid(NAME)
        pane.tmux("kill-server", check=False)
        self.assertTrue(process_ends(pid), "the program goes on without its terminal")


class NoTerminalTest(unittest.TestCase):
    def test_input_or_output_not_a_terminal(self):
        for stdin in [subprocess.DEVNULL, subprocess.PIPE]:
            result = subprocess.run([PROGRAM], stdin=stdin, capture_output=True, text=True, timeout=5)
            self.assertEqual(result.returncode, 1)
            self.assertIn("must be a terminal", result.stderr)
            self.assertEqual(result.stdout, "")

    def test_dumb_or_missing_term(self):
        for env in [{"TERM": "dumb"}, {"TERM": ""}]:
            with self.subTest(env=env):
                pane = Pane(PROGRAM, env=env)
                self.addCleanup(pane.close)
                self.assertEqual(pane.status(), 1)
                pane.wait_for("cannot show a full screen")


if __name__ == "__main__":
    unittest.main(verbosity=2)
