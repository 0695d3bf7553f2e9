#!/usr/bin/python3
"""Writes the seed files of every fuzz target into corpus/TARGET/seed-NAME.

Plug-in seeds are calls in the byte layout of plugin_call.cpp; reader
seeds are small files of each kind the readers take, written by tifffile,
OpenCV and scipy. Run with Debian's python3 after changing the layout;
regression cases found by fuzzing are kept beside the seeds as they are.
"""
import io
import os
import struct
import sys

import cv2
import numpy as np
import PIL.Image
import scipy.io
import scipy.sparse
import tifffile

HERE = os.path.dirname(os.path.abspath(__file__))

# ---- plug-in calls -------------------------------------------------------

NATURAL = {'double': 0, 'single': 1, 'int8': 2, 'uint8': 3, 'int16': 4, 'uint16': 5, 'int32': 6, 'uint32': 7}
CLASS_ID = {'cell': 1, 'struct': 2, 'logical': 3, 'char': 4, 'double': 6, 'single': 7, 'int8': 8, 'uint8': 9,
            'int16': 10, 'uint16': 11, 'int32': 12, 'uint32': 13, 'int64': 14, 'uint64': 15, 'function': 16}
SPECIAL = ['nan', 'inf', '-inf', '-0', '0.5', '-0.5', '1.7', '-2.9', '2.9', '2^31-1', '2^31-0.5', '2^31', '-2^31',
           '-2^31-0.5', '-2^31-1', '2^32-1', '3e9', '1e300', '-1e300']


def call(nlhs, args, fail=None):
    head = bytes([nlhs, len(args)])
    head += bytes([0x80 | ((fail - 1) >> 8), (fail - 1) & 0xff]) if fail else b'\0'
    return head + b''.join(args)


def cls(name, natural=True):
    return bytes([NATURAL[name]]) if natural and name in NATURAL else bytes([0x80 + CLASS_ID[name]])


def small(m, n):
    return bytes([0, m, n])


def large(m, n):
    return bytes([4, m - 1, n - 1])


def row(n):
    return bytes([1, n >> 8, n & 0xff])


def column(m):
    return bytes([2, m >> 8, m & 0xff])


def value(v):
    if isinstance(v, str):
        return bytes([0x60 + SPECIAL.index(v)])
    if 0 <= v < 0x40:
        return bytes([v])
    if -32 <= v < 0:
        return bytes([0x3f - v])
    return b'\xff' + struct.pack('<d', float(v))


def raw(data):
    return b'\1' + data


def palette(values, indices):
    return bytes([2, len(values) - 1]) + b''.join(value(v) for v in values) + bytes(indices)


def runs(values, pairs, count):
    """Runs of palette entries (index, length) cut or stretched to `count` pixels."""
    out = bytes([3, len(values) - 1]) + b''.join(value(v) for v in values)
    filled = 0
    for i, n in pairs:
        n = min(n, count - filled)
        while n > 0:
            step = min(n, 256)
            out += bytes([i, step - 1])
            filled += step
            n -= step
        if filled == count:
            return out
    while filled < count:
        step = min(count - filled, 256)
        out += bytes([pairs[-1][0], step - 1])
        filled += step
    return out


def dense(klass, shape, values, form=0, natural=True):
    return cls(klass, natural) + bytes([form]) + shape + values


def same_shape(klass, values, form=0, natural=True):
    return cls(klass, natural) + bytes([0x80 | form]) + values


def huge(klass, e, layout=0, natural=True):
    return cls(klass, natural) + bytes([6, e, 0, 0, layout])


def nd(klass, dims, values):
    return cls(klass) + bytes([7, len(dims) - 3]) + bytes(dims) + values


ALL_TRUE = palette([1], [])
rng = np.random.default_rng(13)


def random_indices(count, k):
    return bytes(rng.integers(0, k, count, dtype=np.uint8))


FLOOD = {
    'readme-row': call(2, [dense('uint8', small(1, 5), raw(bytes([5, 0, 0, 0, 7]))), same_shape('logical', ALL_TRUE)]),
    'column-ties': call(2, [dense('int16', column(3), raw(struct.pack('<3h', 5, 0, 7)))
                            , same_shape('logical', ALL_TRUE)]),
    'cells-on-random-mask': call(2, [dense('uint16', small(16, 16), runs([0, 3, 9, 0, 200], [(k % 5, 1 + k % 13) for k in range(60)], 256)),
                                     same_shape('logical', palette([0, 1, 1], random_indices(256, 3)))]),
    'nan-inf-fractions-in-double': call(2, [dense('double', small(6, 6), palette([0, 0, 'nan', 'inf', '-0', '2.9', '-2^31-1'], random_indices(36, 7))),
                                   same_shape('logical', palette([0, 1], random_indices(36, 2)))]),
    'uint32-above-2^31': call(1, [dense('uint32', small(4, 5), raw(struct.pack('<20I', *([0] * 9 + [2**31, 4294967295] + [0] * 9)))),
                                  same_shape('logical', ALL_TRUE)]),
    'single-fractions': call(2, [dense('single', small(5, 5), palette([0, '0.5', '-0.5', '1.7', '-2.9'], random_indices(25, 5))),
                                 same_shape('logical', ALL_TRUE)]),
    'long-row': call(2, [dense('int32', row(4096), runs([0, 7], [(0, 4095), (1, 1)], 4096)), same_shape('logical', ALL_TRUE)]),
    'long-column': call(2, [dense('int8', column(700), runs([0, -3, 0, 4], [(0, 100), (1, 1), (0, 200), (3, 2), (0, 397)], 700)),
                            same_shape('logical', palette([1, 1, 1, 0], random_indices(700, 4)))]),
    'wide-block': call(2, [dense('uint8', large(200, 120), runs([0, 1, 2], [(k % 3, 200) for k in range(130)], 24000)),
                           same_shape('logical', palette([1, 1, 0], random_indices(24000, 3)))]),
    'lists-grow-then-fail': call(2, [dense('uint8', small(2, 11), raw(bytes([1, 1] + [0] * 8 + [2, 2] + [0] * 8 + [3, 3]))),
                                     same_shape('logical', ALL_TRUE)], fail=6),
    'huge-shape-only': call(1, [huge('uint8', 31), huge('logical', 31)]),
    'huge-column': call(2, [huge('double', 31, layout=1), huge('logical', 31, layout=1)]),
    'pages': call(2, [nd('uint8', [3, 2, 2], raw(bytes([1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2]))), same_shape('logical', ALL_TRUE)]),
    'double-mask': call(1, [dense('uint8', small(2, 2), raw(bytes([1, 0, 0, 0]))), same_shape('double', ALL_TRUE, natural=False)]),
    'complex-marker': call(1, [dense('uint8', small(2, 2), raw(bytes([1, 0, 0, 0])), form=4), same_shape('logical', ALL_TRUE)]),
    'sparse-mask': call(1, [dense('uint8', small(2, 2), raw(bytes([1, 0, 0, 0]))), same_shape('logical', b'', form=5)]),
    'mismatch': call(1, [dense('uint8', small(3, 4), raw(bytes(12))), dense('logical', small(4, 3), ALL_TRUE, natural=False)]),
    'logical-marker': call(1, [dense('logical', small(2, 2), ALL_TRUE, natural=False), same_shape('logical', ALL_TRUE)]),
    'three-results': call(3, [dense('uint8', small(2, 2), raw(bytes([1, 0, 0, 0]))), same_shape('logical', ALL_TRUE)]),
    'one-argument': call(1, [dense('uint8', small(2, 2), raw(bytes([1, 0, 0, 0])))]),
}

STRAY_PIXEL_IMAGE = np.array([[0, 0, 0, 0, 0, 0, 0], [0, 1, 1, 0, 1, 0, 0], [0, 1, 1, 0, 2, 2, 0],
                         [0, 0, 0, 0, 2, 2, 0], [0, 0, 0, 0, 0, 0, 0]], dtype=np.uint8)


def column_major(a):
    return np.asfortranarray(a).tobytes(order='F')


FRAGMENT = {
    'stray-pixel': call(1, [dense('uint8', small(5, 7), raw(column_major(STRAY_PIXEL_IMAGE)))]),
    'stray-pixel-second-argument': call(1, [dense('uint8', small(5, 7), raw(column_major(STRAY_PIXEL_IMAGE))),
                                            dense('char', small(1, 3), raw(b'abcdef'), natural=False)]),
    'one-row': call(1, [dense('uint8', small(1, 5), raw(bytes([3, 5, 3, 0, 0])))]),
    'fractions': call(1, [dense('double', small(4, 4), palette([0, '1.7', '2.9', '0.5'], random_indices(16, 4)))]),
    'many-split-labels': call(1, [dense('uint16', small(24, 24), palette([0, 1, 2, 3, 5, 8, 13, 21], random_indices(576, 8)))]),
    'regions-in-runs': call(1, [dense('int32', large(64, 64), runs([0, 4, 9, 4, 30, 0, 9, 60], [(k % 8, 1 + (k * 37) % 97) for k in range(90)], 4096))]),
    'largest-label-2^31-1': call(1, [dense('double', small(10, 10), palette([0, '2^31-1', 1], random_indices(100, 3)))]),
    'label-2^20-split': call(1, [dense('int32', small(5, 5), raw(struct.pack('<25i', *[1048576 if k in (6, 18) else (2 if k == 12 else 0) for k in range(25)])))]),
    'negative-label': call(1, [dense('int8', small(3, 3), raw(bytes([0, 1, 0, 0, 0xff, 0, 0, 1, 0])))]),
    'nan-label': call(1, [dense('single', small(3, 3), palette([0, 'nan', 2], random_indices(9, 3)))]),
    'uint32-wraps-negative': call(1, [dense('uint32', small(2, 2), raw(struct.pack('<4I', 1, 0, 0, 2**31)))]),
    'all-zero': call(1, [dense('uint8', small(6, 3), b'\0')]),
    'fail-intake-copy': call(1, [dense('uint8', small(5, 7), raw(column_major(STRAY_PIXEL_IMAGE)))], fail=1),
    'fail-neighbour-rule': call(1, [dense('uint8', small(5, 7), raw(column_major(STRAY_PIXEL_IMAGE)))], fail=2),
    'fail-neighbour-rule-all-zero': call(1, [dense('uint8', small(5, 7), b'\0')], fail=2),
    'fail-piece-mask': call(1, [dense('uint8', small(5, 7), raw(column_major(STRAY_PIXEL_IMAGE)))], fail=122),
    'fail-contact-table': call(1, [dense('uint8', small(5, 7), raw(column_major(STRAY_PIXEL_IMAGE)))], fail=125),
    'huge-shape-only': call(1, [huge('int32', 16)]),
    'huge-pages': call(1, [huge('uint8', 20, layout=2)]),
    'pages': call(1, [nd('uint8', [2, 2, 2], raw(bytes([1, 1, 0, 0, 0, 0, 1, 1])))]),
    'sparse': call(1, [dense('double', small(3, 3), b'', form=5)]),
    'complex': call(1, [dense('double', small(3, 3), b'\0', form=4)]),
    'empty': call(1, [dense('uint8', small(0, 4), b'')]),
    'int64-image': call(1, [dense('int64', small(2, 2), raw(bytes(32)), natural=False)]),
    'function-handle': call(1, [dense('function', small(1, 1), b'', natural=False)]),
    'no-result': call(0, [dense('uint8', small(2, 2), raw(bytes([1, 0, 0, 1])))]),
    'three-arguments': call(1, [dense('uint8', small(2, 2), raw(bytes([1, 0, 0, 1])))] * 3),
}

# A fuzzed labeller after the call: 0xA5, then per bwlabel call an
# operation, a value and a 16-bit window position (fuzzed_labeller.cpp).
def labeller(*answers):
    return b'\xa5' + b''.join(bytes([op, value, position >> 8, position & 0xff]) for op, value, position in answers)


STRAY = call(1, [dense('uint8', small(5, 7), raw(column_major(STRAY_PIXEL_IMAGE)))])
HONEST = (0, 0, 0)
FRAGMENT.update({
    'labeller-honest': STRAY + labeller(HONEST, HONEST),
    'labeller-fails': STRAY + labeller((1, 0, 0)),
    'labeller-fraction': STRAY + labeller((2, 4, 5)),
    'labeller-single-class': STRAY + labeller((3, 1, 0)),
    'labeller-wrong-size': STRAY + labeller((4, 0, 0)),
    'labeller-count-nan': STRAY + labeller((5, 5, 0)),
    'labeller-count-one-more': STRAY + labeller((5, 8, 0), HONEST),
    'labeller-pieces-renumbered': STRAY + labeller((6, 0, 0), HONEST),
    'labeller-pieces-merged': STRAY + labeller((7, 0, 0), HONEST),
    'labeller-no-count': STRAY + labeller((8, 1, 0)),
    'labeller-int32-count': STRAY + labeller((9, 0, 0)),
    'labeller-second-label-spoiled': STRAY + labeller(HONEST, (2, 2, 0)),
})

# Answers the plug-in once used although they break the contract, and
# rewrote pixels that were not the label's.
REGRESSION_FRAGMENT = {
    'labeller-piece-off-the-mask': STRAY + labeller((2, 1, 0)),   # window pixel (0, 0) is margin
    'labeller-mask-pixel-left-out': STRAY + labeller((2, 0, 5)),  # window pixel (1, 1) is label 1's
}

# ---- files -----------------------------------------------------------------

image = np.zeros((6, 9), dtype=np.uint16)
image[1:3, 1:4] = 3
image[4, 5:8] = 513
image[0, 8] = 3


def tiff(data, **kw):
    buffer = io.BytesIO()
    tifffile.imwrite(buffer, data, **kw)
    return buffer.getvalue()


def cv2_encode(ext, data, params=()):
    ok, encoded = cv2.imencode(ext, data, list(params))
    assert ok
    return encoded.tobytes()


TIFF = {
    'uint8.tif': tiff(image.astype(np.uint8)),
    'uint16-deflate.tif': tiff(image, compression='zlib'),
    'int16.tif': tiff(image.astype(np.int16) - 2),
    'int32.tif': tiff(image.astype(np.int32) * 70000),
    'uint32.tif': tiff(image.astype(np.uint32) + 2**31),
    'int8.tif': tiff(image.astype(np.int8)),
    'float32-nan-inf-fractions.tif': tiff(np.array([[np.nan, np.inf, -0.0], [1.7, -2.9, 3e9]], dtype=np.float32)),
    'float64.tif': tiff(image.astype(np.float64) / 2),
    'bilevel.tif': tiff(image > 0),
    'strips.tif': tiff(image, rowsperstrip=2),
    'lzw.tif': cv2_encode('.tif', image, [cv2.IMWRITE_TIFF_COMPRESSION, 5]),
    'packbits.tif': cv2_encode('.tif', image.astype(np.uint8), [cv2.IMWRITE_TIFF_COMPRESSION, 32773]),
    'rgb.tif': tiff(np.zeros((3, 4, 3), dtype=np.uint8), photometric='rgb'),
    'tiled.tif': tiff(np.zeros((32, 32), dtype=np.uint8), tile=(16, 16)),
    'two-pages.tif': tiff(np.stack([image, image])),
    'big-endian.tif': tiff(image, byteorder='>'),
    'jpeg.tif': cv2_encode('.tif', image.astype(np.uint8), [cv2.IMWRITE_TIFF_COMPRESSION, 7]),
    # What the command keeps besides pixels: resolutions, ImageJ's and
    # OME's descriptions.
    'imagej-calibrated.tif': tiff(image, imagej=True, resolution=(1 / 0.325, 1 / 0.325),
                                  metadata={'unit': 'um', 'spacing': 2.0, 'min': 0, 'max': 9}),
    'ome.tif': tiff(image.astype(np.float32), ome=True, resolution=(1 / 0.325, 1 / 0.325),
                    metadata={'PhysicalSizeX': 0.325, 'PhysicalSizeXUnit': 'um'}),
}


def strip_tiff(width, height, bits, compression, data):
    """A little-endian grey TIFF of one strip, its data at byte 200."""
    def entry(tag, kind, value):
        return struct.pack('<HHI', tag, kind, 1) + (struct.pack('<HH', value, 0) if kind == 3 else struct.pack('<I', value))
    entries = [entry(256, 4, width), entry(257, 4, height), entry(258, 3, bits), entry(259, 3, compression),
               entry(262, 3, 1), entry(273, 4, 200), entry(277, 3, 1), entry(278, 4, height), entry(279, 4, len(data))]
    head = b'II*\0' + struct.pack('<IH', 8, len(entries)) + b''.join(entries) + struct.pack('<I', 0)
    return head.ljust(200, b'\0') + data


# 2^27 rows of CCITT RLE in 2 bytes: the decoder went on over nothing, an
# error a row, for 3 s (11 s under the sanitizers), until the rows a file
# can hold (8 a byte) bounded fax data.
REGRESSION_TIFF = {
    'fax-rows-beyond-the-file': strip_tiff(8, 1 << 27, 1, 2, b'\x00\xff'),
}

PNG = {
    'grey8.png': cv2_encode('.png', image.astype(np.uint8)),
    'grey16.png': cv2_encode('.png', image),
    'grey16-best-compression.png': cv2_encode('.png', image * 100, [cv2.IMWRITE_PNG_COMPRESSION, 9]),
    'colour.png': cv2_encode('.png', np.zeros((3, 4, 3), dtype=np.uint8)),
    'grey-alpha.png': cv2_encode('.png', np.zeros((3, 4, 4), dtype=np.uint8)),
    'bilevel.png': cv2_encode('.png', (image > 0).astype(np.uint8), [cv2.IMWRITE_PNG_BILEVEL, 1]),
}


def animated_png(*frames):
    buffer = io.BytesIO()
    first, *rest = [PIL.Image.fromarray(f) for f in frames]
    first.save(buffer, format='PNG', save_all=True, append_images=rest)
    return buffer.getvalue()


def png_with_size(data, dpi):
    buffer = io.BytesIO()
    PIL.Image.fromarray(data).save(buffer, format='PNG', dpi=dpi)
    return buffer.getvalue()


PNG.update({
    'animated-two-frames.png': animated_png(image.astype(np.uint8), image.astype(np.uint8) + 1),
    'animated-one-frame.png': animated_png(image.astype(np.uint8)),
    'pixel-size.png': png_with_size(image.astype(np.uint8), (300, 150)),
})


def mat(variables, **kw):
    buffer = io.BytesIO()
    scipy.io.savemat(buffer, variables, **kw)
    data = buffer.getvalue()
    if kw.get('format', '5') == '5':  # a fixed header text instead of the date, so that seeds do not change
        data = b'MATLAB 5.0 MAT-file, labelmex fuzz seed'.ljust(116) + data[116:]
    return data


MAT = {
    'uint16.mat': mat({'labels': image}),
    'uint16-compressed.mat': mat({'labels': image}, do_compression=True),
    'double.mat': mat({'labels': image.astype(np.float64)}),
    'logical.mat': mat({'mask': image > 0}),
    'int32.mat': mat({'labels': image.astype(np.int32)}, do_compression=True),
    'single.mat': mat({'labels': image.astype(np.float32)}),
    'int8.mat': mat({'labels': image.astype(np.int8)}),
    'uint32.mat': mat({'labels': image.astype(np.uint32)}),
    'int64.mat': mat({'labels': image.astype(np.int64)}),
    'complex.mat': mat({'labels': image + 1j}),
    'sparse.mat': mat({'labels': scipy.sparse.csc_matrix(image.astype(np.float64))}),
    'char.mat': mat({'name': 'labels'}),
    'pages.mat': mat({'labels': np.zeros((2, 3, 4), dtype=np.uint8)}),
    'two-variables.mat': mat({'labels': image, 'mask': image > 0}),
    'empty.mat': mat({'labels': np.zeros((0, 3), dtype=np.uint8)}),
    'v4.mat': mat({'labels': image.astype(np.float64)}, format='4'),
}


def mat_element(mi_type, data, declared=None):
    """A sub-element in the long form, padded to 8 bytes; its tag may declare another length."""
    e = struct.pack('<II', mi_type, len(data) if declared is None else declared) + data
    return e + bytes(-len(e) % 8)


def mat_matrix(flags, dims, name, rest):
    """A matrix element of one level-5 variable: flags, dimensions, a short name, then `rest`."""
    body = (mat_element(6, struct.pack('<II', flags, 0)) + mat_element(5, struct.pack(f'<{len(dims)}i', *dims)) +
            struct.pack('<I', 1 | len(name) << 16) + name.ljust(4, b'\0') + rest)
    return struct.pack('<II', 14, len(body)) + body


MAT_HEADER = b'MATLAB 5.0 MAT-file, labelmex fuzz seed'.ljust(124) + b'\x00\x01IM'

# Names from the file once went into messages as they were, control
# characters included. A char array flagged logical, whose data declares
# 4.2 GB in a file of 200 bytes, made matio calloc that length
# sign-extended, before the container check bounded every sub-element.
REGRESSION_MAT = {
    'variable-name-with-carriage-return': mat({'lab\rels': np.array([['x']])}),
    'variable-names-with-control-characters': mat({'lab\rels': np.zeros((2, 2), dtype=np.uint8),
                                                   'other\x1b[31m': np.zeros((1, 1))}),
    'char-data-declares-4-gib': MAT_HEADER + mat_matrix(4 | 0x200, [1, 10], b'a',
                                                        mat_element(16, b'0123456789', declared=0xfa000000)),
}


def write(target, seeds, folder='corpus', prefix='seed-'):
    folder = os.path.join(HERE, folder, target)
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(folder, prefix + name), 'wb') as f:
            f.write(data)


def main():
    write('marker_flood_fuzz', FLOOD)
    write('fragment_merge_fuzz', FRAGMENT)
    write('fragment_merge_fuzz', REGRESSION_FRAGMENT, prefix='regression-')
    write('mat_reader_fuzz', REGRESSION_MAT, prefix='regression-')
    write('tiff_reader_fuzz', TIFF)
    write('tiff_reader_fuzz', REGRESSION_TIFF, prefix='regression-')
    write('png_reader_fuzz', PNG)
    write('mat_reader_fuzz', MAT)
    return 0


if __name__ == '__main__':
    sys.exit(main())
