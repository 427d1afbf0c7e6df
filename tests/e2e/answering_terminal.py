"""A terminal for end-to-end tests that answers a program's questions.

tmux answers none of the questions a program asks to learn the cursor's shape
and colour, so tests of what a program does with the answers run it on a
pseudo-terminal of their own: the program's questions get the answers a test
gives, as xterm or rxvt would give them, and everything the program writes is
recorded.
"""
import fcntl
import os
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


class AnsweringTerminal:
    """command on a pseudo-terminal of width x height; answers maps each
    question (bytes) to the answer (bytes) the terminal gives."""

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
                    os.write(self.master, answer)
            pending = pending[-16:]

    def written(self):
        with self.lock:
            return self.output

    def wait_for(self, text, timeout=5.0):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if text in self.written():
                return
            time.sleep(0.02)
        raise AssertionError("%r was never written; the program wrote %r" % (text, self.written()[-400:]))

    def send(self, data):
        os.write(self.master, data)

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
