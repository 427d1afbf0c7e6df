"""A PostgreSQL server of its own for a test or a benchmark run.

The extension is installed with `cmake --install --component
postgresql-server` (the server's own folders) into a private copy of the
server's installation (DESTDIR), beside links to the server's own files, and
the server is started from there: it finds its share and library directories
relative to its executable, so it loads this build's extension while the
system's directories stay untouched. The server listens on a Unix socket in a
temporary directory only, runs as the `postgres` system user when started by
root, and is stopped and its directories removed by stop(), which the `with`
form and the signal handlers make sure to reach.
"""
import csv
import io
import os
import pwd
import shutil
import signal
import subprocess
import tempfile

SERVER_USER = "postgres"
PORT = 5432  # the socket's name; the socket directory is the server's own
INSTALLED_FILES = ("matchkey.control", "matchkey--0.1.0.sql", "matchkey--0.1.0--0.2.0.sql",
                   "matchkey--0.2.0--0.3.0.sql", "matchkey--0.3.0--0.4.0.sql", "matchkey--0.4.0.sql")


class Unavailable(Exception):
    """The machine cannot run the server; the message says why."""


def pg_config(pg_config_path, name):
    return subprocess.run([pg_config_path, "--" + name], capture_output=True, text=True,
                          check=True, timeout=30).stdout.strip()


def _link_tree(real_dir, private_dir):
    """Links every entry of real_dir into private_dir, going into the
    directories that already exist there (those the install made)."""
    for entry in os.listdir(real_dir):
        real, private = os.path.join(real_dir, entry), os.path.join(private_dir, entry)
        if os.path.isdir(private) and not os.path.islink(private):
            _link_tree(real, private)
        elif not os.path.lexists(private):
            os.symlink(real, private)


def _copy_program(real, private):
    # A symlink would not do: the server resolves links to find its own place.
    try:
        os.link(real, private)
    except OSError:
        shutil.copy2(real, private)


def _raise_interrupt(signum, _frame):
    raise KeyboardInterrupt(f"signal {signum}")


class Server:
    def __init__(self, pg_config_path, cmake, build_dir, settings=()):
        self.pg_config_path = pg_config_path
        self.cmake = cmake
        self.build_dir = build_dir
        self.settings = list(settings)
        self.root = None
        self.started = False

    # ---- running commands -----------------------------------------------

    def _as_server_user(self, command):
        return ["runuser", "-u", SERVER_USER, "--", *command] if os.geteuid() == 0 else command

    def _run(self, command, timeout=60, env=None, **kwargs):
        # PGPORT, PGHOST and the like from the caller's environment would steer
        # the commands away from this server
        clean = {k: v for k, v in (env or os.environ).items() if not k.startswith("PG")}
        return subprocess.run(command, capture_output=True, text=True, timeout=timeout, env=clean, **kwargs)

    def psql(self, sql, db="postgres", check=True, stop_on_error=True, timeout=120, user="postgres",
             client_encoding="UTF8"):
        """Runs sql in one session; returns (status, stdout, stderr). With
        check, a failure raises; without stop_on_error, psql goes on after an
        error (and its status says nothing of it). A client_encoding of None
        keeps the database's (for one that cannot be converted to UTF-8)."""
        command = [self.psql_program, *self.connection(db, user), "-q", "-A", "-t", "-v", "VERBOSITY=verbose"]
        if client_encoding:
            command += ["-c", f"SET client_encoding = '{client_encoding}'"]
        command += ["-f", "-"]
        if stop_on_error:
            command += ["-v", "ON_ERROR_STOP=1"]
        result = self._run(command, timeout=timeout, input=sql)
        if check and result.returncode != 0:
            raise AssertionError(f"psql failed ({result.returncode}):\n{result.stderr}\nSQL:\n{sql[:2000]}")
        return result.returncode, result.stdout, result.stderr

    def connection(self, db="postgres", user="postgres"):
        """psql's arguments to reach this server (without a startup file)."""
        return ["-X", "-h", self.socket_dir, "-p", str(PORT), "-U", user, "-d", db]

    def query(self, sql, db="postgres"):
        """The rows of one query as lists of text; a NULL comes back as ""."""
        _, out, _ = self.psql(f"COPY ({sql}) TO STDOUT WITH (FORMAT csv)", db=db)
        return list(csv.reader(io.StringIO(out, newline="")))

    def server_log(self):
        with open(self.log_file, encoding="utf-8", errors="replace") as f:
            return f.read()

    # ---- start and stop -------------------------------------------------

    def check_available(self):
        if not self.pg_config_path or not os.access(self.pg_config_path, os.X_OK):
            raise Unavailable(f"pg_config not found ({self.pg_config_path!r})")
        self.bindir = pg_config(self.pg_config_path, "bindir")
        self.pkglibdir = pg_config(self.pg_config_path, "pkglibdir")
        self.sharedir = pg_config(self.pg_config_path, "sharedir")
        for program in ("postgres", "pg_ctl", "initdb", "psql"):
            if not os.access(os.path.join(self.bindir, program), os.X_OK):
                raise Unavailable(f"{program} is not in {self.bindir} (install postgresql-15)")
        if os.geteuid() == 0:
            try:
                pwd.getpwnam(SERVER_USER)
            except KeyError:
                raise Unavailable(f"running as root, and there is no {SERVER_USER!r} user to run the server as")
            if shutil.which("runuser") is None:
                raise Unavailable("running as root, and runuser is missing to start the server as another user")
        self.psql_program = os.path.join(self.bindir, "psql")

    def __enter__(self):
        self.previous_handlers = {s: signal.signal(s, _raise_interrupt)
                                  for s in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)}
        try:
            self.start()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *_):
        self.stop()
        for s, handler in self.previous_handlers.items():
            signal.signal(s, handler)

    def start(self):
        self.check_available()
        self.root = tempfile.mkdtemp(prefix="matchkey-pg-")
        os.chmod(self.root, 0o755)
        self._install()
        self.data_dir = os.path.join(self.root, "data")
        self.socket_dir = os.path.join(self.root, "socket")
        self.log_file = os.path.join(self.root, "server.log")
        for d in (self.data_dir, self.socket_dir):
            os.mkdir(d, 0o700)
        open(self.log_file, "w").close()
        if os.geteuid() == 0:
            user = pwd.getpwnam(SERVER_USER)
            for path in (self.data_dir, self.socket_dir, self.log_file):
                os.chown(path, user.pw_uid, user.pw_gid)
        bindir = self.root + self.bindir
        result = self._run(self._as_server_user(
            [os.path.join(bindir, "initdb"), "-D", self.data_dir, "-A", "trust", "-U", "postgres",
             "-E", "UTF8", "--no-locale", "--no-sync"]), timeout=120)
        if result.returncode != 0:
            raise AssertionError(f"initdb failed:\n{result.stdout}\n{result.stderr}")
        with open(os.path.join(self.data_dir, "postgresql.conf"), "a") as conf:
            conf.write(f"listen_addresses = ''\nunix_socket_directories = '{self.socket_dir}'\nport = {PORT}\n"
                       "fsync = off\nlog_min_messages = warning\n")
            for line in self.settings:
                conf.write(line + "\n")
        result = self._run(self._as_server_user(
            [os.path.join(bindir, "pg_ctl"), "-D", self.data_dir, "-l", self.log_file, "-w", "-t", "60",
             "start"]), timeout=90)
        self.started = True
        if result.returncode != 0:
            raise AssertionError(f"pg_ctl start failed:\n{result.stdout}\n{result.stderr}\n{self.server_log()}")

    def _install(self):
        """The extension into the server's folders below the private root,
        then the server's own files around it."""
        env = dict(os.environ, DESTDIR=self.root)
        result = self._run([self.cmake, "--install", self.build_dir, "--component", "postgresql-server"], env=env)
        if result.returncode != 0:
            raise AssertionError(f"cmake --install failed:\n{result.stdout}\n{result.stderr}")
        expected = [self.root + os.path.join(self.pkglibdir, "matchkey.so")]
        expected += [self.root + os.path.join(self.sharedir, "extension", f) for f in INSTALLED_FILES]
        missing = [p for p in expected if not os.path.isfile(p)]
        if missing:
            raise AssertionError(f"cmake --install did not put {missing} where pg_config says "
                                 f"(it wrote:\n{result.stdout})")
        os.makedirs(self.root + self.bindir)
        for program in ("postgres", "pg_ctl", "initdb"):
            _copy_program(os.path.join(self.bindir, program), os.path.join(self.root + self.bindir, program))
        _link_tree(self.pkglibdir, self.root + self.pkglibdir)
        _link_tree(self.sharedir, self.root + self.sharedir)

    def stop(self):
        if self.root is None:
            return
        if self.started:
            pg_ctl = os.path.join(self.root + self.bindir, "pg_ctl")
            stopped = False
            for mode in ("fast", "immediate"):
                try:
                    result = self._run(self._as_server_user(
                        [pg_ctl, "-D", self.data_dir, "-m", mode, "-w", "-t", "30", "stop"]), timeout=45)
                    if result.returncode == 0 or "Is server running?" in result.stderr:
                        stopped = True
                        break
                except subprocess.TimeoutExpired:
                    pass
            if not stopped:
                self._kill_postmaster()
            self.started = False
        shutil.rmtree(self.root, ignore_errors=True)
        self.root = None

    def _kill_postmaster(self):
        try:
            with open(os.path.join(self.data_dir, "postmaster.pid")) as f:
                pid = int(f.readline())
            os.kill(pid, signal.SIGKILL)
        except (OSError, ValueError):
            pass
