#!/usr/bin/env python3
"""halvex-flash.exe under Wine, where the test suite's own process driver cannot reach.

1. The same update into the virtual controller leaves the same log, byte for byte, as the
   Linux halvex-flash leaves for the same image and scenario.
2. Ctrl-C reaches the program through a console (a pseudo-terminal as Wine's console): the
   first warns, the second stops after the current exchange, with exit code 5.

Closing the console is not played here: Wine ends its process on the terminal's hang-up
before any control event reaches the program.

Run with Wine's environment set up (WINEPREFIX, a running wineserver), as scripts/test-windows.sh
does.
"""
import argparse
import os
import pty
import subprocess
import sys
import tempfile
import time

# A run that takes longer than this has hung; the controller's pauses last seconds.
HANG_SECONDS = 120
# Wine started as the test programs are (cmake/mingw-w64-x86_64.cmake says why).
WINE = ["setarch", "--addr-no-randomize", "wine"]


def run(command):
    return subprocess.run(command, capture_output=True, timeout=HANG_SECONDS)


def same_log(linux, windows, folder, scenario):
    image = os.path.join(folder, "sample.dat")
    subprocess.run([linux, "sample-image", image, "--size", "0x5000"], check=True,
                   capture_output=True)
    logs = {}
    for name, command in (("linux", [linux]), ("windows", WINE + [windows])):
        log = os.path.join(folder, f"{name}-{scenario}.txt")
        result = run(command + ["flash", image, "--device", f"virtual:{scenario}", "--log", log])
        if result.returncode != 0:
            return f"{name} {scenario}: exit {result.returncode}: {result.stderr.decode()}"
        with open(log, "rb") as file:
            logs[name] = file.read()
    if not logs["linux"] or logs["linux"] != logs["windows"]:
        return f"{scenario}: the logs differ ({len(logs['linux'])} and {len(logs['windows'])} bytes)"
    return None


class ConsoleRun:
    """halvex-flash.exe with a pseudo-terminal as its console (standard input) and its output
    in files, so that the output reads as the program wrote it."""

    def __init__(self, windows, arguments, folder):
        self.out_path = os.path.join(folder, "console.out")
        self.err_path = os.path.join(folder, "console.err")
        self.pid, self.terminal = pty.fork()
        if self.pid == 0:
            out = os.open(self.out_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC)
            err = os.open(self.err_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC)
            os.dup2(out, 1)
            os.dup2(err, 2)
            os.execvp(WINE[0], WINE + [windows] + arguments)
        self.deadline = time.monotonic() + HANG_SECONDS

    def output(self):
        text = ""
        for path in (self.out_path, self.err_path):
            if os.path.exists(path):
                with open(path, encoding="utf-8", errors="replace") as file:
                    text += file.read()
        return text

    def wait_for(self, text):
        while text not in self.output():
            if time.monotonic() > self.deadline or os.waitpid(self.pid, os.WNOHANG)[0] != 0:
                return False
            self.drain()
            time.sleep(0.05)
        return True

    def drain(self):
        # Wine's console echoes to the terminal; reading keeps it from filling up.
        try:
            os.set_blocking(self.terminal, False)
            os.read(self.terminal, 65536)
        except (BlockingIOError, OSError):
            pass

    def finish(self):
        while time.monotonic() < self.deadline:
            self.drain()
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid != 0:
                return os.waitstatus_to_exitcode(status)
            time.sleep(0.05)
        os.kill(self.pid, 9)
        return None


def ctrl_c_twice(windows, folder, image):
    console = ConsoleRun(windows, ["flash", image, "--device", "virtual:slow-erase", "--log",
                                   os.path.join(folder, "ctrl-c.txt")], folder)
    if not console.wait_for("Erasing unit 1 of 3"):
        return "Ctrl-C: the erase never began: " + console.output()
    os.write(console.terminal, b"\x03")
    if not console.wait_for("Press Ctrl-C again to stop after the exchange under way"):
        return "Ctrl-C: no warning after the first press: " + console.output()
    os.write(console.terminal, b"\x03")
    code = console.finish()
    if code != 5 or "Stopped at your request" not in console.output():
        return f"Ctrl-C: exit {code}: " + console.output()
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--windows", required=True, help="halvex-flash.exe")
    parser.add_argument("--linux", required=True, help="the Linux halvex-flash")
    options = parser.parse_args()
    results = []
    with tempfile.TemporaryDirectory() as folder:
        for scenario in ("normal", "lost-ack"):
            results.append(same_log(options.linux, options.windows, folder, scenario))
        image = os.path.join(folder, "sample.dat")  # written by the first comparison
        results.append(ctrl_c_twice(options.windows, folder, image))
    failures = [result for result in results if result]
    for failure in failures:
        print(failure, file=sys.stderr)
    print(f"{len(results) - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
