"""Drives a full-screen program in a private tmux server, for end-to-end tests.

The program runs under a small sh wrapper that records the terminal settings
before and after it and its exit status, so a test can check that the
terminal was given back whatever way the program ended.
"""
import itertools
import os
import shlex
import shutil
import subprocess
import tempfile
import time


_servers = itertools.count(1)


class Pane:
    """A program in a pane of its own tmux server. With interactive, the pane
    runs an interactive shell with job control instead, for commands typed in.
    With held, the program starts only at go(), so that the pane can be set up
    (its output recorded, its options set) first."""

    def __init__(self, command, width=80, height=25, env=None, interactive=False, prefix="", held=False):
        if shutil.which("tmux") is None:
            raise RuntimeError("tmux is needed for the end-to-end tests (apt-get install tmux)")
        self.dir = tempfile.mkdtemp(prefix="e2e-")
        self.go_file = os.path.join(self.dir, "go")
        if held:
            prefix = "while [ ! -e %s ]; do sleep 0.01; done; %s" % (self.go_file, prefix)
        self.socket = "e2e-%d-%d" % (os.getpid(), next(_servers))
        self.status_file = os.path.join(self.dir, "status")
        self.before = os.path.join(self.dir, "before")
        self.after = os.path.join(self.dir, "after")
        exports = "".join("export %s=%s; " % (k, shlex.quote(v)) for k, v in (env or {}).items())
        # The wrapper ignores the terminal's interrupt keys itself, so that only
        # the program answers them; the program sets its own handlers. The
        # settings after the program are written before its status.
        script = (
            "%s%strap '' INT QUIT TSTP; stty -g > %s; %s; s=$?; stty -g > %s; echo $s > %s.tmp; mv %s.tmp %s; sleep 600"
            % (exports, prefix, self.before, command, self.after, self.status_file, self.status_file, self.status_file)
        )
        if interactive:
            script = "%sPS1='$ ' exec sh -i" % exports
        self.tmux("new-session", "-d", "-x", str(width), "-y", str(height), "sh -c " + shlex.quote(script))
        self.tmux("set", "-g", "escape-time", "0")

    def tmux(self, *args, check=True):
        result = subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", *args],
                                capture_output=True, text=True)
        if check and result.returncode != 0:
            raise RuntimeError("tmux %s failed: %s" % (args[0], result.stderr.strip()))
        return result.stdout

    def go(self):
        """Starts the program of a held pane."""
        open(self.go_file, "w").close()

    def close(self):
        self.tmux("kill-server", check=False)
        shutil.rmtree(self.dir, ignore_errors=True)

    # ---- Reading -------------------------------------------------------------
    def screen(self, colours=False, blanks=False):
        """The pane's text; with blanks, rows keep their trailing blanks."""
        args = ["capture-pane", "-p"] + (["-e"] if colours else []) + (["-N"] if blanks else [])
        return self.tmux(*args)

    def rows(self):
        return self.screen().split("\n")

    def flags(self):
        out = self.tmux("display", "-p", "#{alternate_on} #{mouse_any_flag} #{cursor_flag}")
        alternate, mouse, cursor = out.split()
        return {"alternate": alternate == "1", "mouse": mouse == "1", "cursor": cursor == "1"}

    def cursor(self):
        x, y = self.tmux("display", "-p", "#{cursor_x},#{cursor_y}").strip().split(",")
        return int(x) + 1, int(y) + 1

    def wait_for(self, text, timeout=5.0):
        deadline = time.time() + timeout
        while time.time() < deadline:
            screen = self.screen()
            if text in screen:
                return screen
            time.sleep(0.02)
        raise AssertionError("%r did not appear; the screen shows:\n%s" % (text, self.screen()))

    def wait_gone(self, text, timeout=5.0):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if text not in self.screen():
                return
            time.sleep(0.02)
        raise AssertionError("%r did not go away" % text)

    def status(self, timeout=5.0):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if os.path.exists(self.status_file):
                with open(self.status_file) as f:
                    return int(f.read())
            time.sleep(0.02)
        raise AssertionError("the program did not end; the screen shows:\n%s" % self.screen())

    def terminal_restored(self):
        self.status()
        deadline = time.time() + 5
        while not os.path.exists(self.after) and time.time() < deadline:
            time.sleep(0.02)
        with open(self.before) as b, open(self.after) as a:
            return b.read() == a.read()

    def shell_command(self, line):
        """Types a command line into an interactive pane."""
        self.text(line)
        self.keys("Enter")

    def program_pid(self, name, timeout=5.0):
        shell = self.tmux("display", "-p", "#{pane_pid}").strip()
        deadline = time.time() + timeout
        while time.time() < deadline:
            out = subprocess.run(["pgrep", "-P", shell, "-x", name], capture_output=True, text=True).stdout.split()
            if out:
                return int(out[0])
            time.sleep(0.02)
        raise AssertionError("no process %s under the pane's shell" % name)

    # ---- Typing --------------------------------------------------------------
    def keys(self, *names):
        self.tmux("send-keys", *names)

    def text(self, text):
        self.tmux("send-keys", "-l", text)

    def raw(self, data):
        self.tmux("send-keys", "-H", *["%02x" % b for b in data])

    def click(self, button, column=40, row=13, hold=0.1):
        """A mouse click as a terminal reports it (SGR): the press, then the
        release hold seconds later. button: "left" or "right"."""
        code = {"left": 0, "right": 2}[button]
        self.raw(b"\x1b[<%d;%d;%dM" % (code, column, row))
        time.sleep(hold)
        self.raw(b"\x1b[<%d;%d;%dm" % (code, column, row))

    def paste(self, text, bracketed=False):
        """Writes text to the terminal in one piece, as a paste does; with
        bracketed, between the paste's brackets where the program asked for
        them (as terminals paste then)."""
        path = os.path.join(self.dir, "paste")  # from a file: a command line has a limit
        with open(path, "w") as f:
            f.write(text)
        self.tmux("load-buffer", "-b", "e2e", path)
        self.tmux("paste-buffer", "-d", "-b", "e2e", *(["-p"] if bracketed else []))

    def resize(self, width, height):
        self.tmux("resize-window", "-x", str(width), "-y", str(height))

    def record_output(self):
        path = os.path.join(self.dir, "output")
        self.tmux("pipe-pane", "-o", "cat >> " + shlex.quote(path))
        return path


def settled_size(path, quiet=0.3, timeout=5.0):
    """The size of a growing file once it has stopped growing for a while."""
    deadline = time.time() + timeout
    last, since = -1, time.time()
    while time.time() < deadline:
        size = os.path.getsize(path) if os.path.exists(path) else 0
        if size != last:
            last, since = size, time.time()
        elif time.time() - since >= quiet:
            return size
        time.sleep(0.02)
    return last


def peak_memory_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime and stime, fields 14 and 15


def idle_ticks(pid, seconds=3):
    """CPU ticks the process uses while it waits for a key, over seconds."""
    time.sleep(0.3)
    before = cpu_ticks(pid)
    time.sleep(seconds)
    return cpu_ticks(pid) - before


def bytes_for_one_key(pane, first, second, shown_after_first, shown_after_second):
    """Terminal output bytes for typing second, once first has been shown."""
    path = pane.record_output()
    pane.text(first)
    pane.wait_for(shown_after_first)
    before = settled_size(path)
    pane.text(second)
    pane.wait_for(shown_after_second)
    return settled_size(path) - before


def process_ends(pid, timeout=5.0):
    """True when the process is gone within timeout seconds."""
    deadline = time.time() + timeout
    while os.path.exists("/proc/%d" % pid) and time.time() < deadline:
        time.sleep(0.02)
    return not os.path.exists("/proc/%d" % pid)
