#!/usr/bin/env python3
"""Drives the desktop program under Xvfb as a person would.

Run 1: start with the virtual controller, click "USB_Update", type the image's path into the
file chooser, wait for the success message and close it; then check the window, the update
log (its lines, and byte for byte against the command line's log of the same update) and the
virtual controller's flash.
Run 2: start with the virtual controller unplugged, check that the button is disabled, plug
the controller in and see the button enabled, pull it out with Ctrl+U and see it disabled.

Screenshots go to the output folder. Waits are long enough to fail a hang, never a slow
machine.
"""

import argparse
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

TITLE = "Halvex Update v2.16"
HEAD_LENGTH = 28
CHUNK = 46
VIRTUAL_UPDATE_START = 0x2000  # where the virtual controller's update area begins
IMAGE_BODY = VIRTUAL_UPDATE_START + 0x2A00  # three erase units, the last one partly used
WAIT = 60  # seconds before a wait counts as a hang

# Template 102: the dialog is 273 x 159 dialog units; the button's centre lies at
# (7 + 259 / 2, 128 + 23 / 2).
BUTTON_CENTRE = ((7 + 259 / 2) / 273, (128 + 23 / 2) / 159)


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(what, probe, timeout=WAIT):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        result = probe()
        if result:
            return result
        time.sleep(0.1)
    raise Failure("gave up waiting for " + what)


class Display:
    """A private Xvfb server on a free display number."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten",
             "tcp"], pass_fds=[write_end], stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as announced:
            number = announced.readline().strip()
        check(number, "Xvfb did not start")
        self.name = ":" + number

    def close(self):
        self.server.terminate()
        self.server.wait()


class Program:
    """One run of halvex-update, and the X tools that act on it."""

    def __init__(self, display, folder, arguments, output):
        self.display = display
        self.folder = folder
        self.output = output
        self.state_file = os.path.join(folder, "state.txt")
        self.flash_file = os.path.join(folder, "flash.bin")
        self.env = dict(os.environ, DISPLAY=display.name, GSETTINGS_BACKEND="memory",
                        NO_AT_BRIDGE="1", GIO_USE_VFS="local", LANGUAGE="", LC_ALL="C.UTF-8", LANG="C.UTF-8",
                        HALVEX_DUMP_STATE=self.state_file,
                        HALVEX_VIRTUAL_FLASH_DUMP=self.flash_file)
        self.stderr = open(os.path.join(folder, "stderr.txt"), "w+")
        self.process = subprocess.Popen([os.path.join(folder, "halvex-update")] + arguments,
                                        cwd=folder, env=self.env, stderr=self.stderr)
        self.window = self.windows_named(TITLE, sync=True)[0]

    def xdotool(self, *arguments, timeout=WAIT):
        done = subprocess.run(["xdotool"] + list(arguments), env=self.env, capture_output=True,
                              text=True, timeout=timeout)
        return done.stdout.split()

    def windows_named(self, name, sync=False):
        search = ["search"] + (["--sync"] if sync else []) + ["--onlyvisible", "--name",
                                                              "^" + name + "$"]
        return self.xdotool(*search)

    def my_windows(self):
        return self.xdotool("search", "--onlyvisible", "--pid", str(self.process.pid))

    def other_window(self, known):
        """Waits for a visible window of the program that is none of `known`."""
        return wait_for("a new window",
                        lambda: next((w for w in self.my_windows() if w not in known), None))

    def focus(self, window):
        self.xdotool("windowfocus", "--sync", window)

    def key(self, window, *keys):
        self.focus(window)
        self.xdotool("key", *keys)

    def click_button(self):
        geometry = dict(line.split("=") for line in self.xdotool("getwindowgeometry", "--shell",
                                                                  self.window))
        x = int(int(geometry["WIDTH"]) * BUTTON_CENTRE[0])
        y = int(int(geometry["HEIGHT"]) * BUTTON_CENTRE[1])
        self.xdotool("mousemove", "--window", self.window, "--sync", str(x), str(y))
        self.xdotool("click", "1")

    def screenshot(self, name, window="root"):
        path = os.path.join(self.output, name)
        subprocess.run(["import", "-window", window, path], env=self.env, check=True,
                       timeout=WAIT)
        return path

    def state(self):
        """The window's state as the program reports it on SIGUSR2."""
        if os.path.exists(self.state_file):
            os.remove(self.state_file)
        self.process.send_signal(signal.SIGUSR2)
        text = wait_for("the window's state", lambda: os.path.exists(self.state_file) and
                        open(self.state_file, encoding="utf-8").read())
        return dict(line.split("=", 1) for line in text.splitlines())

    def close(self):
        self.key(self.window, "Escape")
        try:
            code = self.process.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end when its window was closed")
        check(code == 0, "the program ended with %d" % code)

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.stderr.seek(0)
        return self.stderr.read()


def image_facts(image):
    file_content, pid = struct.unpack_from("<II", image, 8)
    return file_content, pid


def check_log(log, image):
    """The log's lines, read as the format lays them out."""
    check(log[:2] == b"\xff\xfe", "the log does not start with the byte-order mark")
    lines = log[2:].decode("utf-16-le").split("\r\n")
    check(lines[-1] == "", "the log does not end with a line end")
    lines = lines[:-1]
    file_content, _ = image_facts(image)
    check(lines[:4] == ["打开文件", "打开文件成功", "读取crc", "开始升级"],
          "launch and start lines: %r" % lines[:4])
    check(lines[4] == "fileContent:%x---ret:1" % file_content, "flash-info line: " + lines[4])
    check(lines[-1] == "写入成功", "last line: " + lines[-1])

    groups = lines[5:-1]
    total = file_content - VIRTUAL_UPDATE_START
    chunks = -(-total // CHUNK)
    check(len(groups) == 4 * chunks,
          "%d lines between flash info and success, wanted 4 per chunk for %d chunks" %
          (len(groups), chunks))
    for index in range(chunks):
        write, sent, read, answer = groups[4 * index:4 * index + 4]
        frame = bytes(int(b, 16) for b in write[len("writebuffer:"):].split())
        check(write.startswith("writebuffer:") and len(frame) == 64, "frame dump: " + write)
        offset, = struct.unpack_from("<I", frame, 13)
        length, = struct.unpack_from("<H", frame, 5)
        start = HEAD_LENGTH + VIRTUAL_UPDATE_START + offset
        check(offset == index * CHUNK and frame[17:17 + length] == image[start:start + length],
              "chunk %d does not carry the image's bytes at its offset" % index)
        check(sent == "ret1" and read == "iResult0", "chunk %d: %s %s" % (index, sent, read))
        check(answer.startswith("readbuffer:0 5 0 0 3 0"), "chunk %d answer: %s" % (index, answer))


def check_flash(flash, image):
    file_content, _ = image_facts(image)
    area = image[HEAD_LENGTH + VIRTUAL_UPDATE_START:HEAD_LENGTH + file_content]
    check(flash[:len(area)] == area, "the virtual flash differs from the image's update area")
    check(flash[len(area):] == b"\xff" * (len(flash) - len(area)),
          "the virtual flash holds bytes beyond the update area")


def reference_log(flash_tool, image, folder):
    """The log that the command line leaves for the same update of the same controller."""
    path = os.path.join(folder, "reference-1.txt")
    subprocess.run([flash_tool, "flash", image, "--device", "virtual", "--log", path],
                   check=True, stdout=subprocess.DEVNULL, timeout=WAIT)
    with open(path, "rb") as log:
        return log.read()


def run_update(display, work, arguments):
    folder = os.path.join(work, "update")
    os.makedirs(folder)
    shutil.copy(arguments.program, folder)  # the log lies beside the program
    image_path = os.path.join(folder, "sample.dat")
    subprocess.run([arguments.flash_tool, "sample-image", image_path, "--size", hex(IMAGE_BODY)],
                   check=True, stdout=subprocess.DEVNULL, timeout=WAIT)
    with open(image_path, "rb") as file:
        image = file.read()

    program = Program(display, folder, ["--virtual"], arguments.output)
    try:
        state = program.state()
        check(state["title"] == TITLE and state["button.enabled"] == "1" and
              state["success.visible"] == "0" and state["progress"] == "0",
              "window at start: %r" % state)
        program.click_button()
        chooser = program.other_window([program.window])
        program.key(chooser, "ctrl+l")
        program.xdotool("type", "--delay", "10", image_path)
        program.xdotool("key", "Return")

        message = wait_for("the success message", lambda: next(
            (w for w in program.windows_named(TITLE) if w != program.window), None))
        program.screenshot("update-success-message.png")
        program.key(message, "Return")
        wait_for("the message to close", lambda: message not in program.my_windows())

        state = program.state()
        check(state["success.visible"] == "1" and state["success.text"] == "Updated successful!",
              "success label after the update: %r" % state)
        check(state["button.enabled"] == "0", "the button is enabled after the update")
        check(state["progress"] == "0", "progress after the update: " + state["progress"])
        program.screenshot("halvex-update-linux.png", program.window)
        program.close()
    finally:
        errors = program.kill()

    with open(os.path.join(folder, "1.txt"), "rb") as file:
        log = file.read()
    shutil.copy(os.path.join(folder, "1.txt"), os.path.join(arguments.output, "1.txt"))
    check_log(log, image)
    check(log == reference_log(arguments.flash_tool, image_path, work),
          "the log differs from the one the command line leaves for the same update")
    with open(program.flash_file, "rb") as file:
        check_flash(file.read(), image)
    return errors


def run_hotplug(display, work, arguments):
    folder = os.path.join(work, "hotplug")
    os.makedirs(folder)
    shutil.copy(arguments.program, folder)
    program = Program(display, folder, ["--virtual-unplugged"], arguments.output)
    try:
        check(program.state()["button.enabled"] == "0", "button enabled without a controller")
        program.process.send_signal(signal.SIGUSR1)
        wait_for("the button to be enabled after plugging in",
                 lambda: program.state()["button.enabled"] == "1")
        program.key(program.window, "ctrl+u")
        wait_for("the button to be disabled after unplugging",
                 lambda: program.state()["button.enabled"] == "0")
        check(program.state()["title"] == TITLE, "title after unplugging")
        program.close()
    finally:
        errors = program.kill()
    return errors


def run_unknown_scenario(arguments):
    done = subprocess.run([arguments.program, "--virtual=no-such-scenario"], capture_output=True,
                          text=True, timeout=WAIT)
    check(done.returncode == 2, "an unknown scenario ends with %d, not 2" % done.returncode)
    check("unknown scenario" in done.stderr and "crc-mismatch" in done.stderr,
          "an unknown scenario does not list the scenarios")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--flash-tool", required=True)
    parser.add_argument("--output", required=True)
    arguments = parser.parse_args()
    os.makedirs(arguments.output, exist_ok=True)

    run_unknown_scenario(arguments)
    display = Display()
    work = tempfile.mkdtemp(prefix="halvex-e2e-")
    try:
        for run in (run_update, run_hotplug):
            errors = run(display, work, arguments)
            if errors.strip():
                print("%s: the program wrote to standard error:\n%s" % (run.__name__, errors))
            print("%s: passed" % run.__name__)
    except Failure as failure:
        print("FAILED: %s" % failure)
        return 1
    finally:
        display.close()
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
