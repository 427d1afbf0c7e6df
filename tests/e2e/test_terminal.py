"""End-to-end tests of the terminal backend, through terminal_check in tmux."""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from tmux_harness import Pane, bytes_for_one_key, idle_ticks, process_ends, settled_size  # noqa: E402
from answering_terminal import CURSOR_COLOUR, CURSOR_SHAPE, DEVICE_ATTRIBUTES, AnsweringTerminal  # noqa: E402

PROGRAM = os.environ.get("TERMINAL_CHECK", "terminal_check")
NAME = os.path.basename(PROGRAM)
READY = "Type here:"
# What the program sets while it runs, and what gives it back: Alt keys as an
# ESC prefix (xterm's own setting restored), the cursor colour.
MODES = [(b"\x1b[?1036h", b"\x1b[?1036r"), (b"\x1b]12;", b"\x1b]112")]
# Cursor shapes (DECSCUSR) and cursor colours (OSC 12) among written bytes.
SHAPES = re.compile(rb"\x1b\[(\d*) q")
COLOURS = re.compile(rb"\x1b\](?:12;([^\x07\x1b?]*)|112)\x07")  # not the question "12;?"
# Runs the program, then keeps whatever input is still pending in a file.
LEFTOVER = "(%s; s=$?; old=$(stty -g); stty -icanon min 0 time 2; cat > %s; stty \"$old\"; exit $s)"


def cell_backgrounds(capture, width, height):
    """The background of every cell of capture-pane -e -N output: the SGR
    background code in force there ("" for the terminal's own)."""
    rows = [["" for _ in range(width)] for _ in range(height)]
    bg = ""
    for y, line in enumerate(capture.split("\n")[:height]):
        x = 0
        for part in re.split(r"(\x1b\[[0-9;]*m)", line):
            if part.startswith("\x1b["):
                codes = part[2:-1].split(";") if part[2:-1] else ["0"]
                for code in codes:
                    if code in ("0", "49"):
                        bg = ""
                    elif code.isdigit() and (40 <= int(code) <= 47 or 100 <= int(code) <= 107):
                        bg = code
                continue
            for _ in part:
                if x < width:
                    rows[y][x] = bg
                x += 1
    return rows


def end_process_group(leader):
    try:
        os.killpg(leader, signal.SIGKILL)
    except ProcessLookupError:
        pass


class TerminalTest(unittest.TestCase):
    def start(self, width=80, height=25, env=None, command=PROGRAM):
        pane = Pane(command, width, height, env)
        self.addCleanup(pane.close)
        return pane

    def start_recorded(self, width=80, height=25, env=None, command=PROGRAM):
        """A pane whose output is recorded from before the program starts."""
        pane = Pane(command, width, height, env, held=True)
        self.addCleanup(pane.close)
        output = pane.record_output()
        pane.go()
        return pane, output

    def assert_modes(self, output, given_back=True):
        """Every mode the program sets is reset after the last time it was set
        (given_back), or set again after the last reset."""
        settled_size(output)
        with open(output, "rb") as f:
            data = f.read()
        for set_, reset in MODES:
            with self.subTest(mode=set_):
                self.assertTrue(set_ in data, "never set")
                if given_back:
                    self.assertGreater(data.rfind(reset), data.rfind(set_), "not given back")
                else:
                    self.assertGreater(data.rfind(set_), data.rfind(reset), "not set again")

    def start_answering(self, answers, env=None):
        terminal = AnsweringTerminal([PROGRAM], answers, env=env)
        self.addCleanup(terminal.close)
        terminal.wait_for(READY.encode())
        return terminal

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
                # The box goes with the answer; tmux may show the screen between two of its writes.
                pane.wait_gone("Again?")
                pane.keys("z")
                pane.wait_for("Last key code: 122\n")

    def test_mouse_movement(self):
        pane = self.start()
        pane.wait_for(READY)
        self.assertTrue(pane.flags()["mouse"])
        # Presses, releases and movement with a button held are reported;
        # the pointer's every crossing of the window is not asked for.
        self.assertEqual(pane.tmux("display", "-p", "#{mouse_all_flag} #{mouse_button_flag}").split(), ["0", "1"])
        # Without a button the pointer moves, but gives no key.
        pane.raw(b"\x1b[<35;40;13M\x1b[<35;40;10M\x1b[<35;45;10M\x1b[<35;30;20M")
        pane.keys("z")
        pane.wait_for("Keys read: 1 [z]")
        # Pressed, moved three rows up and let go in one go: the movement is
        # the key.
        pane.raw(b"\x1b[<0;40;13M\x1b[<32;40;10M\x1b[<0;40;10m")
        screen = pane.wait_for("Keys read: 2 [z.]")
        self.assertIn("Last key code: 128\n", screen)

    def test_a_held_button_repeats_and_shows_it_while_held(self):
        pane = self.start()
        pane.wait_for(READY)
        pane.raw(b"\x1b[<0;40;13M")
        pane.wait_for("Keys read: 3 [...]")  # about five a second
        self.assertIn("Last key code: 133\n", pane.screen())
        pane.raw(b"\x1b[<0;40;13m")

    def test_mouse_buttons_give_one_code_per_click(self):
        press, release = b"\x1b[<%d;40;13M", b"\x1b[<%d;40;13m"
        cases = [
            ("left click", [press % 0, 0.1, release % 0], 133),
            ("right click", [press % 2, 0.1, release % 2], 132),
            ("press and release in one read", [press % 0 + release % 0], 133),
        ]
        for name, steps, code in cases:
            with self.subTest(case=name):
                pane = self.start()
                pane.wait_for(READY)
                for step in steps:
                    if isinstance(step, float):
                        time.sleep(step)
                    else:
                        pane.raw(step)
                pane.wait_for("Last key code: %d\n" % code)
                time.sleep(0.5)
                pane.keys("z")
                pane.wait_for("Keys read: 2 [.z]")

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

    def test_alt_mode_and_cursor_colour_are_given_back_at_every_ending(self):
        endings = ["F10", "F5", "F6", "F7", "F8", "C-c", signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT]
        for ending in endings:
            with self.subTest(ending=getattr(ending, "name", ending)):
                pane, output = self.start_recorded()
                pane.wait_for(READY)
                if isinstance(ending, str):
                    pane.keys(ending)
                else:
                    os.kill(pane.program_pid(NAME), ending)
                pane.status()
                self.assert_modes(output)

    def test_cursor_shape_and_colour_are_given_back_as_the_terminal_reported_them(self):
        # As xterm answers: a steady underline of its own colour. F4 makes the
        # cursor a block while the program runs.
        answers = {CURSOR_SHAPE: b"\x1bP1$r4 q\x1b\\", CURSOR_COLOUR: b"\x1b]12;rgb:1111/2222/3333\x1b\\",
                   DEVICE_ATTRIBUTES: b"\x1b[?64;1;2c"}
        terminal = self.start_answering(answers)
        terminal.send(b"\x1bOS")  # F4
        terminal.wait_for(b"\x1b[2 q")
        terminal.send(b"\x1b[21~")  # F10
        self.assertEqual(terminal.status(), 0)
        written = terminal.written()
        self.assertEqual(SHAPES.findall(written)[-1], b"4")
        self.assertEqual(COLOURS.findall(written)[-1], b"rgb:1111/2222/3333")
        self.assertGreater(written.rfind(b"\x1b[?1036r"), written.rfind(b"\x1b[?1036h"))
        self.assertLess(written.find(b"\x1b[?1036s"), written.find(b"\x1b[?1036h"))
        self.assertNotIn(b"\x1b[?1036l", written)  # that would undo a metaSendsEscape the user has on

    def test_a_terminal_that_does_not_say_its_cursor_shape_keeps_it(self):
        # As tmux and screen answer: the device attributes only; and a
        # terminal that answers nothing at all.
        for answers in [{DEVICE_ATTRIBUTES: b"\x1b[?1;2c"}, {}]:
            with self.subTest(answers=answers):
                terminal = self.start_answering(answers)
                terminal.send(b"\x1bOS")  # F4: a block cursor wanted
                terminal.send(b"z")
                terminal.wait_for_screen(b"[.z]")
                terminal.send(b"\x1b[21~")
                self.assertEqual(terminal.status(), 0)
                written = terminal.written()
                self.assertEqual(SHAPES.findall(written), [])
                self.assertEqual(COLOURS.findall(written)[-1], b"")  # OSC 112: the terminal's own colour

    def test_rxvt_keeps_a_cursor_colour_it_does_not_say(self):
        # rxvt-unicode answers neither question and ignores OSC 112, so a
        # colour set could not be given back.
        terminal = self.start_answering({DEVICE_ATTRIBUTES: b"\x1b[?1;2c"}, env={"TERM": "rxvt-unicode-256color"})
        terminal.send(b"z")
        terminal.wait_for_screen(b"[z]")
        terminal.send(b"\x1b[21~")
        self.assertEqual(terminal.status(), 0)
        self.assertEqual(COLOURS.findall(terminal.written()), [])

    def test_answers_coming_late_are_no_keys(self):
        terminal = self.start_answering({})
        terminal.send(b"\x1bP1$r2 q\x1b\\\x1b]12;rgb:ffff/ffff/ffff\x07\x1b[?1;2cz")
        terminal.wait_for_screen(b"[z]")  # the only key read
        terminal.send(b"\x1b[21~")
        self.assertEqual(terminal.status(), 0)

    def test_a_window_grown_on_request_gets_its_size_back(self):
        # urxvt and xterm (where allowed) grow when asked, and stay so.
        ask = b"\x1b[8;25;80t"
        terminal = AnsweringTerminal([PROGRAM], {ask: lambda t: t.resize(80, 25)}, width=70, height=20)
        self.addCleanup(terminal.close)
        terminal.wait_for(READY.encode())
        terminal.send(b"\x1b[21~")
        self.assertEqual(terminal.status(), 0)
        written = terminal.written()
        self.assertEqual(written.count(ask), 1)
        self.assertGreater(written.rfind(b"\x1b[8;20;70t"), written.rfind(READY.encode()))

    def test_keys_typed_while_the_terminal_is_asked_are_kept(self):
        terminal = AnsweringTerminal([PROGRAM], {})
        self.addCleanup(terminal.close)
        terminal.send(b"abc")
        terminal.wait_for_screen(b"[abc]")
        terminal.send(b"\x1b[21~")
        self.assertEqual(terminal.status(), 0)

    def test_input_left_at_the_end_does_not_reach_the_shell(self):
        # More than one read takes: F10, then mouse reports that are still
        # waiting when the program ends.
        for ending, code in [("\x1b[21~", 0), ("\x1b[17~", 12)]:
            with self.subTest(ending=ending):
                leftover = os.path.join(tempfile.mkdtemp(prefix="e2e-left-"), "leftover")
                self.addCleanup(shutil.rmtree, os.path.dirname(leftover), True)
                pane = self.start(command=LEFTOVER % (PROGRAM, leftover))
                pane.wait_for(READY)
                pane.paste(ending + "\x1b[<35;40;13M" * 700)
                self.assertEqual(pane.status(), code)
                with open(leftover, "rb") as f:
                    self.assertEqual(f.read(), b"")

    def test_a_key_split_by_a_slow_link_is_still_that_key(self):
        # Down as ESC, then "[B" 50 ms later, as over a slow ssh link: still
        # Down. ESCDELAY, as curses programs take it, sets the wait.
        cases = [(None, 0.05, "Keys read: 1 [.]", "Last key code: 208\n"),
                 ({"ESCDELAY": "10"}, 0.15, "Keys read: 3 [.[B]", "Last key code: 66\n"),
                 ({"ESCDELAY": "1000"}, 0.4, "Keys read: 1 [.]", "Last key code: 208\n")]
        for env, gap, keys, last in cases:
            with self.subTest(env=env, gap=gap):
                pane = self.start(env=env)
                pane.wait_for(READY)
                pane.raw(b"\x1b")
                time.sleep(gap)
                pane.raw(b"[B")
                screen = pane.wait_for(keys)
                self.assertIn(last, screen)

    def test_shift_tab_on_the_linux_console(self):
        for term, code in [("linux", 143), ("xterm", None)]:
            with self.subTest(term=term):
                pane = self.start(env={"TERM": term})
                pane.wait_for(READY)
                pane.raw(b"\x1b\t")
                pane.keys("z")
                if code is None:  # Alt-Tab elsewhere: a key the keyboard drops
                    pane.wait_for("Keys read: 1 [z]")
                else:
                    pane.wait_for("Keys read: 2 [.z]")
                    self.assertIn("Last key code: 122", pane.screen())
                    pane.raw(b"\x1b\t")
                    pane.wait_for("Last key code: %d\n" % code)

    def test_a_terminal_without_an_alternate_screen_keeps_its_own_colours(self):
        # As GNU screen by default: what the program leaves stays on the
        # terminal's one screen.
        pane = Pane(PROGRAM, held=True)
        self.addCleanup(pane.close)
        pane.tmux("set", "-g", "alternate-screen", "off")
        pane.go()
        pane.wait_for(READY)
        pane.keys("F10")
        self.assertEqual(pane.status(), 0)
        backgrounds = cell_backgrounds(pane.tmux("capture-pane", "-p", "-e", "-N"), 80, 25)
        painted = [(x + 1, y + 1) for y in range(25) for x in range(80) if backgrounds[y][x] != ""]
        self.assertEqual(painted[:5], [], "%d cells keep the program's background" % len(painted))
        self.assertNotIn("Type here", pane.screen())

    def test_the_linux_console_gets_only_sequences_it_knows(self):
        pane, output = self.start_recorded(env={"TERM": "linux"})
        pane.wait_for(READY)
        self.assertFalse(pane.flags()["mouse"])
        pane.keys("F4")  # a block cursor wanted
        pane.keys("z")
        pane.wait_for("[.z]")
        pane.keys("F10")
        self.assertEqual(pane.status(), 0)
        settled_size(output)
        with open(output, "rb") as f:
            written = f.read()
        self.assertIn(b"Type here:", written)
        unknown = {"cursor shape": SHAPES, "mouse or screen mode": re.compile(rb"\x1b\[\?(1000|1002|1003|1006|1036|1049)"),
                   "OSC": re.compile(rb"\x1b\]"), "DCS": re.compile(rb"\x1bP")}
        for name, pattern in unknown.items():
            self.assertIsNone(pattern.search(written), name)

    def test_larger_terminal_is_painted_around_the_screen(self):
        pane = self.start(width=100, height=30)
        pane.wait_for(READY)
        backgrounds = cell_backgrounds(pane.tmux("capture-pane", "-p", "-e", "-N"), 100, 30)
        outside = [(x + 1, y + 1) for y in range(30) for x in range(100) if x >= 80 or y >= 25]
        unpainted = [cell for cell in outside if backgrounds[cell[1] - 1][cell[0] - 1] != "40"]
        self.assertEqual(unpainted[:5], [], "%d cells outside the screen keep the terminal's background" % len(unpainted))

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
        output = pane.record_output()
        pane.shell_command(PROGRAM)
        pane.wait_for(READY)
        pane.text("abc")
        pane.wait_for("Type here: abc")
        pane.keys("C-z")
        pane.wait_for("Stopped")
        self.assertEqual(pane.flags(), {"alternate": False, "mouse": False, "cursor": True})
        self.assert_modes(output)
        pane.shell_command("fg")
        pane.wait_for("Type here: abc")
        self.assertTrue(pane.flags()["alternate"])
        self.assert_modes(output, given_back=False)
        pane.keys("F10")
        pane.wait_gone("Type here")
        self.assert_modes(output)
        pane.shell_command("s=$?; stty -g > %s; echo $s > %s" % (pane.after, pane.status_file))
        self.assertEqual(pane.status(), 0)
        self.assert_restored(pane)

    def test_small_terminal_shows_a_notice_until_resized(self):
        pane = self.start(width=60, height=20)
        screen = pane.wait_for("This one is 60x20")
        # Broken between words within the window; inside tmux, tmux's advice.
        self.assertIn("enlarge the pane", screen)
        self.assertNotIn("-geometry", screen)
        words = set(("terminal_check needs a terminal of at least 80 columns and 25 rows. This one is 60x20: "
                     "please make it larger.").split())
        for row in screen.split("\n")[:2]:
            self.assertLessEqual(len(row), 60)
            self.assertTrue(set(row.split()) <= words, row)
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

    def test_a_long_bracketed_paste_arrives_whole_as_text(self):
        pane = self.start()
        pane.wait_for(READY)
        # F10 (ESC [ 21 ~) and F7 inside a paste are its text: they end nothing.
        letters = "".join("abcdefghijklmnopqrstuvwxyz0123456789"[i % 36] for i in range(100000))
        pane.paste(letters + "\x1b[21~\x1b[18~", bracketed=True)
        pane.wait_for("Keys read: 100008 [%s[21~[18~]" % letters[-22:], timeout=30)
        self.assertIn("(pasted)", pane.screen())
        pane.keys("F10")
        self.assertEqual(pane.status(), 0)
        self.assert_restored(pane)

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
