"""A headless LibreOffice of its own, driven through UNO.

The office runs with a user profile in a temporary folder (so it neither reads nor changes the profile
of whoever runs the tests, and a crashed earlier run leaves no lock behind), listens on a pipe named
after this process, and is killed when the session ends or when its time is up: a hung office must not
hang the test run.
"""
import os
import shutil
import subprocess
import tempfile
import threading
import time

import uno
from com.sun.star.beans import PropertyValue
from com.sun.star.connection import NoConnectException


def _props(**values):
    out = []
    for name, value in values.items():
        p = PropertyValue()
        p.Name = name
        p.Value = value
        out.append(p)
    return tuple(out)


class LibreOffice:
    def __init__(self, soffice="soffice", start_timeout=90, total_timeout=600):
        self.soffice = soffice
        self.start_timeout = start_timeout
        self.total_timeout = total_timeout
        self.timed_out = False

    def __enter__(self):
        self.profile = tempfile.mkdtemp(prefix="sc5-lo-profile-")
        pipe = "sc5lo%d" % os.getpid()
        self.process = subprocess.Popen(
            [self.soffice, "-env:UserInstallation=" + uno.systemPathToFileUrl(self.profile), "--headless",
             "--invisible", "--nologo", "--norestore", "--nodefault", "--nolockcheck",
             "--accept=pipe,name=%s;urp;StarOffice.ComponentContext" % pipe],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)
        self.watchdog = threading.Timer(self.total_timeout, self._expire)
        self.watchdog.daemon = True
        self.watchdog.start()
        try:
            self.desktop = self._connect(pipe)
        except BaseException:
            self._stop()
            raise
        return self

    def __exit__(self, *exc):
        try:
            self.desktop.terminate()
        except Exception:
            pass
        self._stop()
        return False

    def _connect(self, pipe):
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
        deadline = time.monotonic() + self.start_timeout
        while True:
            if self.process.poll() is not None:
                raise RuntimeError("soffice exited with %d before it accepted a connection" % self.process.returncode)
            try:
                ctx = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
                return ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
            except NoConnectException:
                if time.monotonic() > deadline:
                    raise RuntimeError("soffice did not accept a connection within %d s" % self.start_timeout)
                time.sleep(0.25)

    def _expire(self):
        self.timed_out = True
        self._kill()

    def _kill(self):
        if self.process.poll() is None:
            try:
                os.killpg(self.process.pid, 9)
            except ProcessLookupError:
                pass

    def _stop(self):
        self.watchdog.cancel()
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self._kill()
            self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)

    def load(self, path):
        """The document at `path`, read-only, not shown; close it with .close(True)."""
        url = uno.systemPathToFileUrl(os.path.abspath(path))
        doc = self.desktop.loadComponentFromURL(url, "_blank", 0, _props(Hidden=True, ReadOnly=True))
        if doc is None:
            raise RuntimeError("LibreOffice could not open " + path)
        return doc
