"""A terminal for end-to-end tests that answers a program's questions.

tmux answers none of the questions a program asks to learn the cursor's shape
and colour, so tests of what a program does with the answers run it on a
pseudo-terminal of their own: the program's questions get the answers a test
gives, as xterm or rxvt would give them, and everything the program writes is
recorded.
"""
import fcntl
import os
import re
import select
import signal
import struct
import subprocess
import termios
import threading
import time

# What programs ask, as the terminals of today are asked.
CURSOR_SHAPE = b"\x1bP$q q\x1b\\"
CURSOR_COLOUR = b"\x1b]12;?\x07"
DEVICE_ATTRIBUTES = b"\x1b[c"


# The program's output read for the screen: cursor positions, text, and the
# sequences that change neither (colours, modes, strings to the terminal).
_OUTPUT_PARTS = re.compile(rb"\x1b\[(?P<position>[0-9;]*)H|\x1b\[[0-9;?]*[A-Za-z]|\x1b[\]P][^\x07\x1b]*(?:\x07|\x1b\\)"
                           rb"|\x1b.|(?P<text>[^\x1b\r\n]+)|[\r\n]")


class AnsweringTerminal:
    """command on a pseudo-terminal of width x height; answers maps each
    question (bytes) to the answer (bytes) the terminal gives, or to what it
    does (a function called with the terminal)."""

    def __init__(self, command, answers, width=80, height=25, env=None):
        self.answers = dict(answers)
        self.output = b""
        self.lock = threading.Lock()
        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", height, width, 0, 0))
        self.master = master
        environment = dict(os.environ, TERM="xterm")
        environment.update(env or {})
        self.process = subprocess.Popen(
            command, stdin=slave, stdout=slave, stderr=slave, env=environment,
            start_new_session=True, preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        os.close(slave)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        pending = b""  # output not yet looked at for questions
        while True:
            ready, _, _ = select.select([self.master], [], [], 0.1)
            if not ready:
                if self.process.poll() is not None:
                    return
                continue
            try:
                data = os.read(self.master, 65536)
            except OSError:
                return
            if not data:
                return
            with self.lock:
                self.output += data
            pending += data
            for question, answer in self.answers.items():
                while question in pending:
                    pending = pending.replace(question, b"", 1)
                    if callable(answer):
                        answer(self)
                    else:
                        os.write(self.master, answer)
            pending = pending[-16:]

    def written(self):
        with self.lock:
            return self.output

    def wait_for(self, text, timeout=5.0):
        """Until text is written as it is (the bytes, not the screen)."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            if text in self.written():
                return
            time.sleep(0.02)
        raise AssertionError("%r was never written; the program wrote %r" % (text, self.written()[-400:]))

    def screen(self):
        """The screen's rows as the program's output left them: the program
        writes only the cells that change, so a text may never be written in
        one piece."""
        rows = [bytearray(b" " * 80) for _ in range(25)]
        row = col = 0
        for m in _OUTPUT_PARTS.finditer(self.written()):
            if m.group("position") is not None:
                row, col = (int(n or 1) - 1 for n in (m.group("position").split(b";") + [b"", b""])[:2])
            elif m.group("text"):
                for byte in m.group("text"):
                    if 0 <= row < 25 and 0 <= col < 80:
                        rows[row][col] = byte
                    col += 1
        return [bytes(r) for r in rows]

    def wait_for_screen(self, text, timeout=5.0):
        """Until a row of the screen shows text."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            if any(text in row for row in self.screen()):
                return
            time.sleep(0.02)
        raise AssertionError("%r never showed; the screen was %r" % (text, self.screen()))

    def send(self, data):
        os.write(self.master, data)

    def resize(self, width, height):
        """The window takes a new size, as a terminal's does (the program gets SIGWINCH)."""
        fcntl.ioctl(self.master, termios.TIOCSWINSZ, struct.pack("HHHH", height, width, 0, 0))

    def status(self, timeout=5.0):
        status = self.process.wait(timeout)
        self.reader.join(2)
        return status

    def close(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        self.reader.join(2)
        os.close(self.master)
