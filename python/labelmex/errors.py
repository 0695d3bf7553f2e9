"""The errors a plug-in call ends with, as Python exceptions, and the
warning of a call that will take long."""


class PluginError(ValueError):
    """A plug-in refused its arguments.

    The message is the plug-in's own text, the one MATLAB and Octave show
    (see the message table of the README), without the trailing line feed
    some of the texts end with. Callers may match on it.
    """


class SlowRepairWarning(UserWarning):
    """fragment_merge has far more work ahead than the image's size suggests.

    The repair asks the labeller about each label on the label's bounding
    box grown by one pixel, so its time follows those windows' total area.
    For ordinary segmentations that is a few times the image (at most about
    9 times); labels that each reach across the image make every window the
    whole image. The warning is given, before the call starts, when the
    windows cover more than 100 times the image's pixels, with the figures;
    Ctrl-C then stops the call with KeyboardInterrupt. The result is the
    same as ever, only slow.
    """


# Every out-of-memory message of the plug-ins starts so, whatever its case,
# full stop or line feed.
_OUT_OF_HEAP = "error: out of heap space"

# The loader's own messages: the call went wrong on the host's side.
_HOST_ERROR = "host error: "


def failure(message):
    """The exception for a call that ended with `message`.

    One trailing line feed is dropped, as the labelmex command does.
    """
    if message.endswith("\n"):
        message = message[:-1]
    if message.lower().startswith(_OUT_OF_HEAP):
        return MemoryError(message)
    if message.startswith(_HOST_ERROR):
        return RuntimeError(message)
    return PluginError(message)
