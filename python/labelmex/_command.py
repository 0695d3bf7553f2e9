"""The console script labelmex: the command bundled with the package.

The package carries the labelmex command in bin/, beside the plug-ins it
loads (plugins/) and the host libraries, when it was built with it (the
default; LABELMEX_COMMAND=OFF at install time leaves it out, and this
script with it).
"""

import os
import signal
import sys

COMMAND = os.path.join(os.path.dirname(os.path.abspath(__file__)), "bin", "labelmex")


def main():
    """Replaces this process by the bundled command, with the same arguments.

    exec rather than a child process: the exit status, a death by a signal,
    and every signal sent to this process id (Ctrl-C, a scheduler's SIGTERM)
    are the command's own, which removes its staged files on the signals it
    handles as it does when run directly.
    """
    # Python ignores SIGPIPE and SIGXFSZ, and ignored signals stay ignored
    # across exec; the command gets the dispositions a shell would give it, so
    # that `labelmex ... | head` ends it as it ends the command run directly.
    for name in ("SIGPIPE", "SIGXFSZ"):
        signal.signal(getattr(signal, name), signal.SIG_DFL)
    try:
        os.execv(COMMAND, [COMMAND] + sys.argv[1:])
    except OSError as e:
        sys.exit(f"labelmex: cannot run the command bundled with the Python package, {COMMAND}: {e.strerror}")
