"""The errors a plug-in call ends with, as Python exceptions."""


class PluginError(ValueError):
    """A plug-in refused its arguments.

    The message is the plug-in's own text, the one MATLAB and Octave show
    (see the message table of the README), without the trailing line feed
    some of the texts end with. Callers may match on it.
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
