"""A client for driving the game from a test framework (pytest, unittest...).

It starts ``varnok run -`` (or ``varnok play --script -`` for a window session), sends script
commands one at a time on the game's standard input, and reads what they print and the trace the
game writes. A command that fails ends the game's run; the client raises ``ExpectationFailed``
(exit status 1) or ``ScriptError`` (status 2), carrying the script line and the game's message.

Standard library only.

    from varnok_driver import Session

    with Session(seed=3) as game:
        game.wait(4)
        game.expect("scene MainMenu")
        game.tap("Canvas/PlayButton")
        game.await_trace("scene.start GamePlay", 10)
"""

import os
import re
import shutil
import subprocess
import tempfile
import uuid

__all__ = ["Session", "DriverError", "ExpectationFailed", "ScriptError"]


class DriverError(Exception):
    """The game refused a command or an expectation did not hold; the run has ended."""

    def __init__(self, status, line, command, message, stderr):
        self.status = status  # the game's exit status: 1 expectation failed, 2 script error
        self.line = line  # the script line number the game names (int), or None
        self.command = command  # that line's text as the game read it
        self.message = message  # what the game said was wrong
        self.stderr = stderr  # everything it wrote on standard error
        where = f"line {line}: {command}: " if line is not None else ""
        super().__init__(where + message)


class ExpectationFailed(DriverError, AssertionError):
    """An ``expect`` or ``await`` did not hold (exit status 1)."""


class ScriptError(DriverError):
    """A command the game could not run: unknown, bad arguments, nothing to act on (status 2)."""


_MESSAGE = re.compile(r"^(?P<script>.*?):(?P<line>\d+): (?P<text>.*)\n\s+(?P<kind>expectation failed|script error): "
                      r"(?P<message>.*)", re.M | re.S)


def _quote(text):
    """A word as the script reads it: in double quotes, with " and \\ escaped."""
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


class Session:
    """One run of the game, driven command by command.

    binary: the ``varnok`` program (default: $VARNOK_BIN, else ``varnok`` on PATH).
    seed, ads, network, start_scene, scenes, dt: the run's options, as on the command line.
    extra: further words for the command line.
    window: run in a window (``varnok play --script -``) instead of headless.
    data_dir: where the store lives (default: a fresh temporary directory).
    """

    def __init__(self, binary=None, seed=1, ads=None, network=None, start_scene=None, scenes=(), dt=None,
                 extra=(), window=False, data_dir=None, timeout=60):
        self.binary = binary or os.environ.get("VARNOK_BIN") or shutil.which("varnok") or "varnok"
        self._tmp = tempfile.mkdtemp(prefix="varnok-client-")
        self.data_dir = data_dir or os.path.join(self._tmp, "data")
        self.trace_path = os.path.join(self._tmp, "trace.txt")
        self.timeout = timeout
        self._sent = []  # (line, is the client's own echo), so an error can name the caller's line
        self._trace_seen = 0  # lines of the trace that await_trace has looked at
        args = [self.binary] + (["play", "--script", "-"] if window else ["run", "-"])
        args += ["--seed", str(seed), "--data-dir", self.data_dir, "--trace", self.trace_path]
        for flag, value in (("--ads", ads), ("--network", network), ("--start-scene", start_scene), ("--dt", dt)):
            if value is not None:
                args += [flag, str(value)]
        for d in scenes:
            args += ["--scenes", str(d)]
        args += list(extra)
        self._proc = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                      text=True, bufsize=1)

    # ---- the run's life

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def close(self):
        """Ends the run (the game sees the end of its script) and removes the temporary files."""
        if self._proc.poll() is None:
            try:
                self._proc.stdin.close()
            except OSError:
                pass
            try:
                self._proc.wait(self.timeout)
            except subprocess.TimeoutExpired:
                self._proc.kill()
                self._proc.wait()
        for stream in (self._proc.stdout, self._proc.stderr):
            stream.close()
        shutil.rmtree(self._tmp, ignore_errors=True)

    # ---- commands

    def send(self, line):
        """Runs one script command; returns what it printed on standard output, as a list of lines.

        Raises ExpectationFailed or ScriptError when the game stopped at it."""
        token = "varnok-client-" + uuid.uuid4().hex
        self._write(line)
        self._write("echo " + token, sync=True)
        out = []
        while True:
            got = self._proc.stdout.readline()
            if not got:  # the game ended: at this command, or it quit
                self._raise_from_exit()
                return out
            got = got.rstrip("\n")
            if got == token:
                return out
            out.append(got)

    def _write(self, line, sync=False):
        if self._proc.poll() is not None:
            self._raise_from_exit()
            raise ScriptError(self._proc.returncode, None, line, "the game has ended", "")
        self._sent.append((line, sync))
        try:
            self._proc.stdin.write(line + "\n")
            self._proc.stdin.flush()
        except BrokenPipeError:
            self._raise_from_exit()

    def _raise_from_exit(self):
        try:
            status = self._proc.wait(self.timeout)
        except subprocess.TimeoutExpired:
            self._proc.kill()
            status = self._proc.wait()
        err = self._proc.stderr.read()
        if status == 0:
            return
        m = _MESSAGE.search(err)
        line, command = None, ""
        if m:
            # The game counts the client's own `echo` lines too; the caller's count leaves them out.
            n = int(m.group("line"))
            line = sum(1 for _, sync in self._sent[:n] if not sync)
            command = self._sent[n - 1][0] if 0 < n <= len(self._sent) else m.group("text")
        message = m.group("message").strip() if m else err.strip() or f"the game exited with status {status}"
        cls = ExpectationFailed if status == 1 else ScriptError
        raise cls(status, line, command, message, err)

    def ended(self):
        """Whether the run is over (the game quit)."""
        return self._proc.poll() is not None

    # ---- the usual commands, spelled as Python

    def frames(self, n):
        self.send(f"frames {int(n)}")

    def wait(self, seconds):
        self.send(f"wait {seconds}")

    def tap(self, path):
        self.send("tap " + _quote(path))

    def call(self, method, arg=None):
        self.send(f"call {method}" + ("" if arg is None else " " + _arg(arg)))

    def set(self, ref, value):
        self.send(f"set {ref} {_arg(value)}")

    def expect(self, what):
        """An expectation, the words after ``expect``: ``game.expect("scene MainMenu")``."""
        self.send("expect " + what)

    def expect_field(self, ref, value):
        self.send(f"expect field {ref} {_arg(value)}")

    def expect_trace(self, regex):
        self.send("expect trace " + _quote(regex))

    def await_trace(self, regex, seconds=10):
        """Runs frames until a trace line after the cursor matches REGEX whole; returns that line
        (without its time stamp). Raises ExpectationFailed when SECONDS pass first."""
        self.send(f"await trace {_quote(regex)} {seconds}")
        pattern = re.compile(regex)
        lines = self.trace()
        for i in range(self._trace_seen, len(lines)):
            text = lines[i].split(" ", 1)[1] if " " in lines[i] else ""
            if pattern.fullmatch(text):
                self._trace_seen = i + 1
                return text
        return None

    def field(self, ref):
        """The printed value of a field (``show field REF``): "3", "true", "\"text\"", "none"."""
        out = self.send("show field " + ref)
        return out[-1] if out else None

    def pref(self, key):
        """The stored value of KEY (an int), or None when the store has none."""
        for line in self.send("dump prefs"):
            k, _, v = line.rpartition(" ")
            if k == key:
                return int(v)
        return None

    def trace(self):
        """Every trace line so far, time stamps included."""
        try:
            with open(self.trace_path, encoding="utf-8", errors="replace") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []


def _arg(value):
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, (int, float)):
        return str(value)
    return _quote(str(value))
