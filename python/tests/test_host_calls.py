"""The extension's own entries, called as any caller can reach them: what
they cannot take raises TypeError or ValueError and never reaches the host
(None once crashed the interpreter); what the plug-ins check stays theirs."""

import numpy as np
import pytest

from labelmex import _host, plugins

USAGE = " Usage:  [image_out] = fragment_merge(image_in)"
image = _host.to_host(np.array([[1, 0], [0, 2]], np.int32), "image")


@pytest.mark.parametrize("call, error, text", [
    (lambda p: p.call(1, [None]), TypeError, "args[0] is NoneType, not a HostArray"),
    (lambda p: p.call(1, [image, None]), TypeError, "args[1] is NoneType"),
    (lambda p: p.call(1, [np.ones((2, 2))]), TypeError, "args[0] is ndarray"),
    (lambda p: p.call(1, [1]), TypeError, "args[0] is int"),
    (lambda p: p.call(1, "ab"), TypeError, "args[0] is str"),
    (lambda p: p.call(1, image), TypeError, "incompatible function arguments"),
    (lambda p: p.call(1, None), TypeError, "incompatible function arguments"),
    (lambda p: p.call("1", [image]), TypeError, "incompatible function arguments"),
    (lambda p: p.call(1.0, [image]), TypeError, "incompatible function arguments"),
    (lambda p: p.call(-1, [image]), ValueError, "nlhs must lie in 0..1024, not -1"),
    (lambda p: p.call(1025, [image]), ValueError, "not 1025"),
    (lambda p: p.call(2**31 - 1, [image]), ValueError, "not 2147483647"),
    (lambda p: p.call(2**40, [image]), ValueError, "not 1099511627776"),
    (lambda p: p.call(2**70, [image]), TypeError, "incompatible function arguments"),
    (lambda p: p.call(1, [image], fail_allocation=-1), ValueError, "fail_allocation must be 0"),
    (lambda p: _host.Plugin.call(1, [None]), TypeError, "incompatible function arguments"),
    (lambda p: _host.to_host(None, "image"), TypeError, "incompatible function arguments"),
    (lambda p: _host.to_host(np.ones((2, 2)), None), TypeError, "incompatible function arguments"),
    (lambda p: _host.repair_warning(None), TypeError, "incompatible function arguments"),
    (lambda p: _host.repair_warning(np.ones((2, 2))), TypeError, "incompatible function arguments"),
    (lambda p: _host.HostArray(), TypeError, "No constructor defined"),
    (lambda p: _host.Plugin(None), TypeError, "incompatible"),
])
def test_what_the_extension_cannot_take_is_refused(call, error, text):
    with pytest.raises(error) as refused:
        call(plugins._FRAGMENT_MERGE)
    assert text in str(refused.value)


@pytest.mark.parametrize("nlhs, args, message", [
    (1, [], "Invalid number input arguments.\n" + USAGE),
    (1, [image] * 3, "Invalid number input arguments.\n" + USAGE),
    (0, [image], "Invalid number output arguments.\n" + USAGE),
    (2, [image], "Invalid number output arguments.\n" + USAGE),
    (1024, [image], "Invalid number output arguments.\n" + USAGE),
])
def test_counts_in_range_reach_the_plugins_own_checks(nlhs, args, message):
    assert plugins._FRAGMENT_MERGE.call(nlhs, args) == (message, [])


def test_any_sequence_of_host_arrays_is_taken():
    for args in ([image], (image,), [image, image]):
        message, (out,) = plugins._FRAGMENT_MERGE.call(1, args)
        assert message is None
        assert out.tolist() == [[1, 0], [0, 2]]
