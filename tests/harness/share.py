"""A share that has stopped answering, as a hung NFS or SSHFS mount does: a small FUSE file
system that shows a folder's files as they are, answers every question about them at once, and
lets every read of their content wait until the test lets it go. Each read goes to the file
system as it is made (direct I/O), and one that waits holds its reader in the kernel, beyond
even SIGKILL, as on a real share.

    share = StalledShare(desk, "sound files", folder)   # the folder's files, now on the share
    ...                                                  # whatever reads them waits
    share.wait_for_reads(1)                              # a reader is stuck
    share.release()                                      # the reads are answered
    share.close()                                        # unmounted; the files are back

Started on the desk as its own program (python3 -m harness.share), so that it goes with the
desk. Needs root (or a FUSE allowed to users), /dev/fuse and Debian's python3-fusepy.
"""

import errno
import os
import subprocess
import sys
import time

from harness.desk import START_TIMEOUT, stop, wait_until

POLL = 0.02


def unavailable():
    """Why there can be no share here, or None."""
    if not os.path.exists("/dev/fuse"):
        return "no /dev/fuse"
    try:
        import fusepy  # noqa: F401
    except ImportError:
        return "no fusepy (python3-fusepy)"
    if os.geteuid() != 0:
        return "a FUSE mount needs root here"
    return None


class StalledShare:
    """The files of `folder` on a stalled share mounted in their place, until close()."""

    def __init__(self, desk, name, folder):
        self.desk = desk
        self.folder = folder
        self.backing = f"{folder}.on-the-share"
        self.control = os.path.join(desk.dir, f"share-{name}")
        os.mkdir(self.control)
        os.rename(folder, self.backing)
        os.mkdir(folder)
        self.process = desk.spawn(f"share-{name}", [
            "/usr/bin/python3", "-m", "harness.share", self.backing, folder, self.control],
            env=dict(desk.env, PYTHONPATH=os.path.dirname(os.path.dirname(__file__))))
        wait_until(lambda: self._check_running() and os.path.ismount(folder), START_TIMEOUT,
                   f"the share mounted on {folder}")

    def _check_running(self):
        assert self.process.poll() is None, \
            f"the share has ended:\n{self.desk.log(self.process.log_name)}"
        return True

    def reads_waiting(self):
        """How many reads have come to the share so far."""
        return self.desk.log(self.process.log_name, "out").count("read ")

    def wait_for_reads(self, count, timeout, what):
        wait_until(lambda: self.reads_waiting() >= count, timeout, what)

    def release(self):
        """Every read waiting is answered, and every read from now on at once."""
        with open(os.path.join(self.control, "release"), "w"):
            pass

    def close(self):
        """Lets every read go, unmounts the share and puts the files back in their folder."""
        self.release()
        stop(self.process)  # FUSE unmounts on SIGTERM
        if os.path.ismount(self.folder):
            subprocess.run(["umount", "-l", self.folder], check=False)
        os.rmdir(self.folder)
        os.rename(self.backing, self.folder)


def serve(backing, mountpoint, control):
    """The file system itself, in the foreground, until SIGTERM."""
    from fusepy import FUSE, FuseOSError, Operations

    release = os.path.join(control, "release")

    class Stalled(Operations):
        def _real(self, path):
            return os.path.join(backing, path.lstrip("/"))

        def getattr(self, path, fh=None):
            try:
                status = os.lstat(self._real(path))
            except OSError as error:
                raise FuseOSError(error.errno) from None
            return {key: getattr(status, key) for key in (
                "st_mode", "st_size", "st_nlink", "st_uid", "st_gid", "st_atime", "st_mtime",
                "st_ctime")}

        def readdir(self, path, fh):
            return [".", "..", *os.listdir(self._real(path))]

        def open(self, path, flags):
            if flags & (os.O_WRONLY | os.O_RDWR):
                raise FuseOSError(errno.EROFS)
            return 0

        def read(self, path, size, offset, fh):
            print(f"read {path} {offset} {size}", flush=True)
            while not os.path.exists(release):
                time.sleep(POLL)
            with open(self._real(path), "rb") as f:
                f.seek(offset)
                return f.read(size)

    FUSE(Stalled(), mountpoint, foreground=True, ro=True, direct_io=True)


if __name__ == "__main__":
    serve(*sys.argv[1:4])
