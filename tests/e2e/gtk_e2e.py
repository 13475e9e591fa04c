#!/usr/bin/env python3
"""Drives the desktop program under Xvfb as a person would.

Run 1: start with the virtual controller, click "USB_Update", type the image's path into the
file chooser, follow the status line through the phases, wait for the success message and
close it; then check the window, the update log (its lines, and byte for byte against the
command line's log of the same update) and the virtual controller's flash.
Run 2: start with the virtual controller unplugged, check that the button is disabled and the
status line says why, plug the controller in and see the button enabled, pull it out with
Ctrl+U and see it disabled; plug it in again and press Enter, which must leave the idle
window open.
Run 3: the status line for a controller that does not answer and one of an unsupported type.
Run 4: close the window while the controller is being erased: Enter answers No and the
update goes on; Yes ends the program without finishing the update. Then the question left
open until the update ends: it goes, and the success message takes its place.
Run 5: Escape in the pause before the end of an update: the question, then the success
message in its place; the program stays until closed.
Run 6: the notices of seven ends, each on the screen (a screenshot) and in the window's
state: an image cut short (nothing erased), a text file that is no image, a file shorter than
the image head (an English headline), an image another program holds open, a controller
unplugged in the middle of the transfer and one unplugged during the erase (the status line
on two lines), and one that never confirms saving the image head (written, not fully
verified: a notice, not the success message). After an unplug the log and the image are let go:
another process takes each for writing.

Screenshots go to the output folder. Waits are long enough to fail a hang, never a slow
machine.
"""

import argparse
import fcntl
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
SCENARIO = "slow-erase"  # a healthy controller whose erase takes long enough to be watched

# A text file that a user might pick by mistake, renamed .dat.
RELEASE_NOTES = "These are the release notes of version 2.16.\nThe firmware fixes the rumble.\n"

# Template 102: the dialog is 273 x 159 dialog units; the button's centre lies at
# (7 + 259 / 2, 128 + 23 / 2).
BUTTON_CENTRE = ((7 + 259 / 2) / 273, (128 + 23 / 2) / 159)

# The status line's texts that the runs expect.
STATUS_NONE = "No controller: hold LB + RB while plugging the cable in."
STATUS_READY = "Controller ready: click USB_Update and choose the firmware file."
STATUS_SILENT = "The controller does not answer: re-plug it holding LB + RB."
STATUS_WRONG_TYPE = "Controller type 0x2030 is not supported: check it is the right one."
STATUS_DONE = "Done, every block matches: re-plug the controller to update again."
STATUS_UNPLUGGED_WRITING = ("Disconnected while writing, firmware incomplete: re-plug the "
                            "controller to update again.")
STATUS_CLOSING = "Closing the update, a few seconds..."
STATUS_UNPLUGGED_ERASING = ("Disconnected while erasing, nothing written: re-plug the controller "
                            "to update again.")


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
    """A private Xvfb server on a free display number. It never resets: by default an X
    server resets when its last client leaves and refuses connections meanwhile, so a program
    started while the tools' short connections come and go would now and then find no
    display."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten",
             "tcp", "-noreset"], pass_fds=[write_end], stderr=subprocess.DEVNULL)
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

    end_limit = WAIT  # seconds from closing the window to the program's end

    def __init__(self, display, work, name, arguments, accessible=False):
        """Starts a copy of the program in a folder of its own, where its log lands; an
        `accessible` one shows its window to assistive technologies on the session's bus."""
        self.work = work
        self.folder = os.path.join(work.path, name)
        os.makedirs(self.folder)
        shutil.copy(work.program, self.folder)
        self.output = work.output
        self.state_file = os.path.join(self.folder, "state.txt")
        self.flash_file = os.path.join(self.folder, "flash.bin")
        # English, no desktop services to wait for, and the two dumps that the checks read.
        self.env = dict(os.environ, DISPLAY=display.name, GSETTINGS_BACKEND="memory",
                        NO_AT_BRIDGE="1", GIO_USE_VFS="local", LANGUAGE="", LC_ALL="C.UTF-8",
                        LANG="C.UTF-8", HALVEX_UI_LANGUAGE="1033",
                        HALVEX_DUMP_STATE=self.state_file,
                        HALVEX_VIRTUAL_FLASH_DUMP=self.flash_file)
        if accessible:
            del self.env["NO_AT_BRIDGE"]
        self.stderr = open(os.path.join(self.folder, "stderr.txt"), "w+")
        self.process = subprocess.Popen(
            [os.path.join(self.folder, os.path.basename(work.program))] + arguments,
            cwd=self.folder, env=self.env, stderr=self.stderr)
        try:
            self.window = self.first_window(TITLE)
        except BaseException:
            self.kill()
            raise

    def first_window(self, title):
        """Waits for the program's window. A program that ends before it shows one fails at
        once, with what it wrote to standard error, rather than after the wait for a hang."""
        def shown():
            code = self.process.poll()
            if code is not None:
                raise Failure("the program ended with %d before it showed its window: %s" %
                              (code, self.kill().strip() or "it wrote nothing"))
            return next(iter(self.windows_named(title)), None)
        return wait_for("the window " + title, shown)

    def xdotool(self, *arguments, timeout=WAIT):
        done = subprocess.run(["xdotool"] + list(arguments), env=self.env, capture_output=True,
                              text=True, timeout=timeout)
        return done.stdout.split()

    def windows_named(self, name):
        return self.xdotool("search", "--onlyvisible", "--name", "^" + name + "$")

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

    def state(self, timeout=WAIT):
        """The window's state as the program reports it on SIGUSR2."""
        if os.path.exists(self.state_file):
            os.remove(self.state_file)
        self.process.send_signal(signal.SIGUSR2)
        text = wait_for("the window's state", lambda: os.path.exists(self.state_file) and
                        open(self.state_file, encoding="utf-8").read(), timeout=timeout)
        return dict(line.split("=", 1) for line in text.splitlines())

    def close(self):
        self.key(self.window, "Escape")
        self.wait_for_end("its window was closed")

    def wait_for_end(self, cause):
        try:
            code = self.process.wait(timeout=self.end_limit)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end within %d s when %s" % (self.end_limit, cause))
        check(code == 0, "the program ended with %d when %s" % (code, cause))

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.stderr.seek(0)
        return self.stderr.read()


def file_content(image):
    """The body length that the image's head announces."""
    return struct.unpack_from("<I", image, 8)[0]


def update_area(image):
    return image[HEAD_LENGTH + VIRTUAL_UPDATE_START:HEAD_LENGTH + file_content(image)]


def check_log(log, image):
    """The log's lines, read as the format lays them out."""
    check(log[:2] == b"\xff\xfe", "the log does not start with the byte-order mark")
    lines = log[2:].decode("utf-16-le").split("\r\n")
    check(lines[-1] == "", "the log does not end with a line end")
    lines = lines[:-1]
    check(lines[:4] == ["打开文件", "打开文件成功", "读取crc", "开始升级"],
          "launch and start lines: %r" % lines[:4])
    check(lines[4] == "fileContent:%x---ret:1" % file_content(image),
          "flash-info line: " + lines[4])
    check(lines[-1] == "写入成功", "last line: " + lines[-1])

    groups = lines[5:-1]
    chunks = -(-len(update_area(image)) // CHUNK)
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
    area = update_area(image)
    check(flash[:len(area)] == area, "the virtual flash differs from the image's update area")
    check(flash[len(area):] == b"\xff" * (len(flash) - len(area)),
          "the virtual flash holds bytes beyond the update area")


class Work:
    """The programs under test, a scratch folder and the folder for screenshots."""

    def __init__(self, arguments):
        self.program = arguments.program
        self.flash_tool = arguments.flash_tool
        self.output = arguments.output
        self.path = tempfile.mkdtemp(prefix="halvex-e2e-")

    def sample_image(self, folder):
        path = os.path.join(folder, "sample.dat")
        subprocess.run([self.flash_tool, "sample-image", path, "--size", hex(IMAGE_BODY)],
                       check=True, stdout=subprocess.DEVNULL, timeout=WAIT)
        with open(path, "rb") as file:
            return path, file.read()

    def reference_log(self, image_path):
        """The log that the command line leaves for the same update of the same controller."""
        path = os.path.join(self.path, "reference-1.txt")
        subprocess.run([self.flash_tool, "flash", image_path, "--device", "virtual:" + SCENARIO,
                        "--log", path], check=True, stdout=subprocess.DEVNULL, timeout=WAIT)
        return read_bytes(path)


def read_bytes(path):
    with open(path, "rb") as file:
        return file.read()


def check_finished_window(state, success_label):
    """The window after a successful update: label shown, button disabled, progress at 0."""
    check(state["success.visible"] == "1" and state["success.text"] == success_label,
          "success label after the update: %r" % state)
    check(state["button.enabled"] == "0", "the button is enabled after the update")
    check(state["progress"] == "0", "progress after the update: " + state["progress"])


def check_update_files(program, work, image, image_path):
    """The log the program left (kept with the test output) and the virtual flash."""
    log = read_bytes(os.path.join(program.folder, "1.txt"))
    shutil.copy(os.path.join(program.folder, "1.txt"), os.path.join(work.output, "1.txt"))
    check_log(log, image)
    check(log == work.reference_log(image_path),
          "the log differs from the one the command line leaves for the same update")
    check_flash(read_bytes(program.flash_file), image)


def check_hotplug(program, plug):
    """Started without a controller: the button and the status line follow the virtual cable,
    plugged by `plug` and pulled with Ctrl+U, and the title stays."""
    state = program.state()
    check(state["button.enabled"] == "0", "button enabled without a controller")
    check(state["status"] == STATUS_NONE, "status without a controller: " + state["status"])
    plug()
    wait_for("the button to be enabled after plugging in",
             lambda: program.state()["button.enabled"] == "1")
    check(program.state()["status"] == STATUS_READY, "status once plugged in")
    program.key(program.window, "ctrl+u")
    wait_for("the button to be disabled after unplugging",
             lambda: program.state()["button.enabled"] == "0")
    state = program.state()
    check(state["title"] == TITLE, "title after unplugging")
    check(state["status"] == STATUS_NONE, "status after unplugging: " + state["status"])


def check_enter_keeps_window(program, plug):
    """Enter on an idle window whose button does not have the focus (it was disabled while no
    controller was there, and plugging one in does not give the focus back) does nothing: the
    program goes on, with no box open."""
    plug()
    wait_for("the button to be enabled after plugging in",
             lambda: program.state()["button.enabled"] == "1")
    program.key(program.window, "Return")
    time.sleep(1)  # the fault ended the program at once
    check(program.process.poll() is None, "Enter on the idle window ended the program")
    check(program.state()["notice"] == "", "Enter on the idle window opened a box")


def check_stopped_update(program, image):
    """An update stopped by closing the window: no success in the log, flash not finished."""
    lines = read_bytes(os.path.join(program.folder, "1.txt"))[2:].decode("utf-16-le")
    check("写入成功" not in lines.split("\r\n"), "the stopped update was logged as a success")
    area = update_area(image)
    check(read_bytes(program.flash_file)[:len(area)] != area,
          "the update went on to the end after it was stopped")


def follow_update(program, running, success_message, screenshot, screenshot_status):
    """Reads the status line while the update runs, from the state `running`, until the success
    message comes, and keeps a screenshot of the window once the status starts with
    `screenshot_status`. Returns the statuses in the order they were seen."""
    statuses = []

    def see(status):
        if not statuses or status != statuses[-1]:
            statuses.append(status)
            if status.startswith(screenshot_status):
                program.screenshot(screenshot, program.window)

    see(running["status"])
    deadline = time.monotonic() + WAIT
    while not success_message():
        check(time.monotonic() < deadline, "gave up waiting for the success message")
        try:
            # Short: the success message can come between the look for it and the question,
            # and hold the keys that ask for the state.
            see(program.state(timeout=5)["status"])
        except Failure:
            continue
    return statuses


def check_probe_statuses(start):
    """A controller that never answers, and one of an unsupported type, each in a program
    started by `start(scenario)`: the button stays disabled and the status line says which."""
    errors = ""
    for scenario, expected in (("silent", STATUS_SILENT), ("wrong-type", STATUS_WRONG_TYPE)):
        program = start(scenario)
        try:
            wait_for("the status line to say %r" % expected,
                     lambda: program.state()["status"] == expected)
            check(program.state()["button.enabled"] == "0",
                  "button enabled with the %s controller" % scenario)
            program.close()
        finally:
            errors += program.kill()
    return errors


def choose_image(program, image_path):
    """Clicks the button and types the image's path into the file chooser."""
    program.click_button()
    chooser = program.other_window([program.window])
    program.key(chooser, "ctrl+l")
    program.xdotool("type", "--delay", "10", image_path)
    program.xdotool("key", "Return")


def run_update(display, work):
    program = Program(display, work, "update", ["--virtual=" + SCENARIO])
    try:
        image_path, image = work.sample_image(program.folder)
        state = program.state()
        check(state["title"] == TITLE and state["button.enabled"] == "1" and
              state["success.visible"] == "0" and state["progress"] == "0" and
              state["status"] == STATUS_READY, "window at start: %r" % state)
        choose_image(program, image_path)

        # The erase of the slow controller takes seconds, and the window must go on answering
        # meanwhile: the update runs beside the dialog, not on its thread.
        def success_message():
            return next((w for w in program.windows_named(TITLE) if w != program.window), None)

        def update_running():
            state = program.state()
            return state if state["button.enabled"] == "0" else None

        running = wait_for("the update to start", update_running)
        check(not success_message() and running["success.visible"] == "0",
              "the window answered only once the update had ended")
        statuses = follow_update(program, running, success_message, "status-erasing.png",
                                 "Erasing unit 2 ")
        for phase in ("Erasing unit 1 of 3...", "Erasing unit 3 of 3...", "Writing ",
                      "Closing the update, a few seconds..."):
            check(any(status.startswith(phase) for status in statuses),
                  "the status line never said %r: %r" % (phase, statuses))
        figures = [int(s.split()[1]) for s in statuses if s.startswith("Writing ")]
        check(figures == sorted(figures), "the writing figures go back: %r" % figures)
        message = wait_for("the success message", success_message)
        program.screenshot("update-success-message.png")
        program.key(message, "Return")
        wait_for("the message to close", lambda: message not in program.my_windows())

        check_finished_window(program.state(), "Updated successful!")
        check(program.state()["status"] == STATUS_DONE,
              "status after the update: " + program.state()["status"])
        program.screenshot("halvex-update-linux.png", program.window)
        program.close()
    finally:
        errors = program.kill()

    check_update_files(program, work, image, image_path)
    return errors


def run_hotplug(display, work):
    program = Program(display, work, "hotplug", ["--virtual-unplugged"])
    try:
        plug = lambda: program.process.send_signal(signal.SIGUSR1)  # noqa: E731
        check_hotplug(program, plug)
        check_enter_keeps_window(program, plug)
        program.close()
    finally:
        errors = program.kill()
    return errors


def run_probe_statuses(display, work):
    return check_probe_statuses(
        lambda scenario: Program(display, work, "probe-" + scenario, ["--virtual=" + scenario]))


def ask_to_close_during_update(program):
    """Starts an update of the sample image and presses Escape while it runs: the question."""
    image_path, image = program.work.sample_image(program.folder)
    choose_image(program, image_path)
    wait_for("the update to start", lambda: program.state()["button.enabled"] == "0")
    program.key(program.window, "Escape")
    return image, program.other_window([program.window])


def run_question_closed_at_end(display, work):
    """The close question still open when the update ends goes away, the success message takes
    its place, and the program stays."""
    program = Program(display, work, "question", ["--virtual=" + SCENARIO])
    try:
        _, question = ask_to_close_during_update(program)
        check(program.state()["notice"].startswith("The firmware is being updated"),
              "the close question is not the open notice")
        wait_for("the question to go when the update ended",
                 lambda: question not in program.my_windows())
        wait_for("the success message", lambda: program.state()["notice"] ==
                 "Updated successful!")
        message = program.other_window([program.window, question])
        program.key(message, "Return")
        wait_for("the message to close", lambda: program.state()["notice"] == "")
        check(program.process.poll() is None, "the program ended with the question")
        check(program.state()["status"] == STATUS_DONE, "status after the update")
        program.close()
    finally:
        errors = program.kill()
    return errors


def run_close_during_update(display, work):
    """Closing while the controller is erased asks first; Yes stops the update and ends."""
    program = Program(display, work, "close", ["--virtual=" + SCENARIO])
    try:
        image, question = ask_to_close_during_update(program)
        program.screenshot("close-during-update.png")
        program.key(question, "Return")  # No is the default: the update goes on
        wait_for("the question to close", lambda: question not in program.my_windows())
        check(program.process.poll() is None and program.state()["button.enabled"] == "0",
              "Enter on the close question did not keep the update running")
        program.key(program.window, "Escape")
        question = program.other_window([program.window])
        program.key(question, "alt+y")  # Yes
        program.wait_for_end("the update was stopped")
    finally:
        errors = program.kill()

    check_stopped_update(program, image)
    return errors


def run_close_in_last_pause(display, work):
    """Escape in the pause before the end of the update still asks; the update then ends and
    says so, before the program can be closed."""
    program = Program(display, work, "last-pause", ["--virtual"])
    try:
        image_path, _ = work.sample_image(program.folder)
        choose_image(program, image_path)
        wait_for("the closing pause", lambda: program.state()["status"] == STATUS_CLOSING,
                 timeout=WAIT)
        program.key(program.window, "Escape")
        question = program.other_window([program.window])
        notice = program.state()["notice"]
        check(notice.startswith("The firmware is being updated"),
              "Escape in the closing pause did not ask: %r" % notice)
        wait_for("the question to go when the update ended",
                 lambda: question not in program.my_windows())
        wait_for("the success message", lambda: program.state()["notice"] ==
                 "Updated successful!")
        check(program.process.poll() is None, "the program ended in the closing pause")
        message = program.other_window([program.window, question])
        program.key(message, "Return")
        wait_for("the message to close", lambda: program.state()["notice"] == "")
        program.close()
    finally:
        errors = program.kill()
    return errors


def check_let_go(*paths):
    """Another program may take each file for writing, as a second window takes its log."""
    for path in paths:
        with open(path, "r+b") as other:
            try:
                fcntl.flock(other, fcntl.LOCK_EX | fcntl.LOCK_NB)
            except BlockingIOError:
                raise Failure("the program still holds %s after the attempt" % path)
            fcntl.flock(other, fcntl.LOCK_UN)


def show_notice(program, screenshot, *pieces):
    """Waits for the notice, checks that it says each piece, keeps a screenshot, closes it."""
    notice = wait_for("a notice", lambda: program.state()["notice"])
    for piece in pieces:
        check(piece in notice, "the notice does not say %r: %r" % (piece, notice))
    box = program.other_window([program.window])
    program.screenshot(screenshot, box)
    program.key(box, "Return")
    wait_for("the notice to close", lambda: program.state()["notice"] == "")
    return notice


def run_failure_notices(display, work):
    program = Program(display, work, "notices", ["--virtual"])
    try:
        image_path, image = work.sample_image(program.folder)
        cut_path = os.path.join(program.folder, "cut.dat")
        with open(cut_path, "wb") as cut:
            cut.write(image[:-100])
        choose_image(program, cut_path)
        show_notice(program, "notice-truncated-image.png", "Firmware update failure\\n",
                    "holds only %d of the %d body bytes" % (file_content(image) - 100,
                                                            file_content(image)),
                    "download the image again")
        check(program.state()["button.enabled"] == "1",
              "the button is disabled after a refused image")

        notes_path = os.path.join(program.folder, "notes.dat")
        with open(notes_path, "w", encoding="utf-8") as notes:
            notes.write(RELEASE_NOTES)
        choose_image(program, notes_path)
        show_notice(program, "notice-not-firmware-linux.png",
                    "this file is not a firmware image for this controller")

        # Shorter than the image head: an English headline in the English interface.
        short_path = os.path.join(program.folder, "short.dat")
        with open(short_path, "wb") as short:
            short.write(image[:20])
        choose_image(program, short_path)
        notice = show_notice(program, "notice-too-short-linux-en.png", "File does not match\\n",
                             "shorter than the 28-byte image head")
        check("文件不匹配" not in notice, "the English notice has a Chinese headline")

        with open(image_path, "rb") as held:
            fcntl.flock(held, fcntl.LOCK_EX)  # another program holding the image
            choose_image(program, image_path)
            show_notice(program, "notice-image-in-use.png", "cannot be opened",
                        "another program has it open")
        program.close()
    finally:
        errors = program.kill()
    check(read_bytes(program.flash_file) == b"\xff" * len(read_bytes(program.flash_file)),
          "a refused image reached the controller's flash")

    # Unplugged during the transfer, and during the erase: each told where it happened.
    for scenario, screenshot, where, expected_status, window_shot in (
            ("unplug-transfer", "halvex-update-linux-failure.png", "was disconnected after",
             STATUS_UNPLUGGED_WRITING, None),
            ("unplug-erase", "notice-unplug-erase-linux-en.png",
             "was disconnected while erasing unit 2 of 3; nothing was written yet",
             STATUS_UNPLUGGED_ERASING, "status-two-lines-linux-en.png")):
        program = Program(display, work, scenario, ["--virtual=" + scenario])
        try:
            image_path, _ = work.sample_image(program.folder)
            choose_image(program, image_path)
            show_notice(program, screenshot,
                        "Firmware update failure, please handle work in BOOT mode\\n", where,
                        "The log of this attempt is at " + os.path.join(program.folder, "1.txt"))
            status = program.state()["status"]
            check(status == expected_status, "status after the failure: " + status)
            check_let_go(os.path.join(program.folder, "1.txt"), image_path)
            if window_shot:
                program.screenshot(window_shot, program.window)
            program.close()
        finally:
            errors += program.kill()

    # Written, but blocks 0 and 1 never compared: what the command line calls exit 6.
    program = Program(display, work, "no-save-head", ["--virtual=no-save-head"])
    try:
        image_path, image = work.sample_image(program.folder)
        choose_image(program, image_path)
        notice = show_notice(program, "notice-head-unverified.png", "Firmware update failure\\n",
                             "blocks 0 and 1 were not checked")
        check("successful" not in notice, "the unverified update was called a success")
        state = program.state()
        check(state["success.visible"] == "0", "the success label shows after the notice")
        check(state["status"] == "Written, not fully verified: re-plug the controller to "
              "update again.", "status after the unverified update: " + state["status"])
        program.close()
    finally:
        errors += program.kill()
    return errors


def run_unknown_scenario(work):
    done = subprocess.run([work.program, "--virtual=no-such-scenario"], capture_output=True,
                          text=True, timeout=WAIT)
    check(done.returncode == 2, "an unknown scenario ends with %d, not 2" % done.returncode)
    check("unknown scenario" in done.stderr and "crc-mismatch" in done.stderr,
          "an unknown scenario does not list the scenarios")


def main(runs=None):
    """Runs each of `runs` (each takes the display and the work), by default every run here."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--flash-tool", required=True)
    parser.add_argument("--output", required=True)
    arguments = parser.parse_args()
    os.makedirs(arguments.output, exist_ok=True)

    work = Work(arguments)
    display = Display()
    try:
        if runs is None:
            run_unknown_scenario(work)
            runs = (run_update, run_hotplug, run_probe_statuses, run_close_during_update,
                    run_question_closed_at_end, run_close_in_last_pause, run_failure_notices)
        for run in runs:
            errors = run(display, work)
            if errors.strip():
                print("%s: the program wrote to standard error:\n%s" % (run.__name__, errors))
            print("%s: passed" % run.__name__)
    except Failure as failure:
        print("FAILED: %s" % failure)
        return 1
    finally:
        display.close()
        shutil.rmtree(work.path, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
