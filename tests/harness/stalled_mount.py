"""A folder whose files never give their bytes, as on a network mount whose server has gone (a
hung NFS or SSHFS share): a small FUSE file system (Debian's python3-fusepy) in which every file
can be looked at and opened, and every read waits for good.

    with StalledMount(desk, folder, {"default-GM.sf3": 6 * 2**20}):
        ...   # a read of folder/default-GM.sf3 never returns

It is unmounted at the end, which lets every read waiting on it fail.
"""

import errno
import os
import stat
import subprocess
import sys
import threading
import time

from harness.desk import START_TIMEOUT, stop, wait_until


class StalledMount:
    def __init__(self, desk, folder, files):
        """files: the name and size of each file."""
        self.desk = desk
        self.folder = folder
        self.files = files
        self.process = None

    def __enter__(self):
        os.makedirs(self.folder, exist_ok=True)
        here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
        self.process = self.desk.spawn(
            "stalled-mount",
            [sys.executable, "-m", "harness.stalled_mount", self.folder,
             *(f"{name}={size}" for name, size in self.files.items())],
            env={**os.environ, "PYTHONPATH": here}, cwd=here)
        wait_until(lambda: os.path.ismount(self.folder), START_TIMEOUT,
                   "the stalled file system to be mounted")
        return self

    def __exit__(self, *exception):
        subprocess.run(["umount", "--lazy", self.folder], capture_output=True)
        stop(self.process)


def serve(folder, files):
    import fusepy  # only the file system's own process needs it

    class Stalled(fusepy.Operations):
        def getattr(self, path, fh=None):
            now = time.time()
            times = {"st_atime": now, "st_mtime": now, "st_ctime": now}
            if path == "/":
                return {"st_mode": stat.S_IFDIR | 0o755, "st_nlink": 2, **times}
            if path[1:] in files:
                return {"st_mode": stat.S_IFREG | 0o444, "st_nlink": 1,
                        "st_size": files[path[1:]], **times}
            raise fusepy.FuseOSError(errno.ENOENT)

        def readdir(self, path, fh):
            return [".", "..", *files]

        def read(self, path, size, offset, fh):
            threading.Event().wait()

    fusepy.FUSE(Stalled(), folder, foreground=True, ro=True)


if __name__ == "__main__":
    serve(sys.argv[1], {name: int(size) for name, size in
                        (argument.split("=") for argument in sys.argv[2:])})
