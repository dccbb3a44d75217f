"""The histogram and Bayer-grid fields of a capture from numpy arrays.

The same derivation as the tool's for a photo (docs/qelvoae-tool.md, "Statistics from a photo"),
applied to linear 12-bit data, the levels an ISP takes its statistics on:

1. each pixel's luma is ``(19 R + 38 G + 7 B + 32) >> 6``, the library's weights;
2. ``rawHist`` counts every pixel once in bin ``luma >> 4``; ``moonHist`` is the same histogram;
3. the image is divided into 64 columns and 48 rows of blocks (pixel (x, y) in column
   ``x * 64 // width`` and row ``y * 48 // height``, block ``row * 64 + column``); each block gets
   its pixel count, the sums of its red, green and blue levels, the red and blue sums divided by
   ``gainR / gainG`` and ``gainB / gainG`` (rounded, saturated at 2^32 - 1; a zero gain leaves the
   sum) so the library's white balance restores the image's colours, and ``ySum`` =
   round(4 * sum of luma / pixel count); blocks 3072 to 4095 stay empty;
4. the scene luma (``curLuma``, ``avgLuma``) is the rounded mean bin of ``rawHist``.

A CFA mosaic is first reduced to one RGB pixel per 2 x 2 cell: its red and blue sample and the mean
of its two green samples, rounded up at a half. :func:`srgb_to_linear12` turns an 8-bit sRGB photo
(read by any imaging library) into the 12-bit levels the tool derives from it.
"""

from __future__ import annotations

import ctypes
from dataclasses import dataclass
from typing import Any, Tuple

import numpy as np

from . import records as r

__all__ = ["ImageStatistics", "srgb_to_linear12", "mosaic_to_rgb", "image_statistics", "mosaic_statistics",
           "LEVEL_MAX", "GRID_COLUMNS", "GRID_ROWS", "CFA_PATTERNS"]

LEVEL_MAX = 4095  # 12-bit linear full scale
GRID_COLUMNS = 64  # the grid the library's luma reader walks: 64 x 48 blocks, row by row
GRID_ROWS = 48
_U32_MAX = 2**32 - 1
_LUMA_WEIGHTS = (19, 38, 7)  # over 64
# The u32 words of an AwbBlockT that ImageStatistics.blocks holds, in its column order.
_BLOCK_WORDS = [getattr(r.AwbBlockT, name).offset // 4 for name in ("ySum", "rSum", "gSum", "bSum", "pixelCount")]
# Where the colours of a 2 x 2 cell sit: (row, column) of R, of the two greens and of B.
CFA_PATTERNS = {
    "RGGB": ((0, 0), (0, 1), (1, 0), (1, 1)),
    "GRBG": ((0, 1), (0, 0), (1, 1), (1, 0)),
    "GBRG": ((1, 0), (0, 0), (1, 1), (0, 1)),
    "BGGR": ((1, 1), (0, 1), (1, 0), (0, 0)),
}


@dataclass(frozen=True)
class ImageStatistics:
    """The statistics of one image: the histogram, the grid blocks and the scene luma."""

    raw_hist: np.ndarray  # 256 u32 counts
    blocks: np.ndarray  # (4096, 5) u32: ySum, rSum, gSum, bSum, pixelCount
    luma: int  # the rounded mean bin

    def apply(self, frame: Any, common: Any) -> None:
        """Writes ``rawHist``, ``moonHist``, the grid, ``curLuma`` and ``avgLuma`` into the records."""
        frame.statistics.rawHist = self.raw_hist
        frame.statistics.moonHist = self.raw_hist
        words = np.zeros((r.AWB_BLOCKS, ctypes.sizeof(r.AwbBlockT) // 4), dtype="<u4")
        words[:, _BLOCK_WORDS] = self.blocks
        blocks = frame.awbStatistics.blocks
        ctypes.memmove(ctypes.addressof(blocks), words.tobytes(), ctypes.sizeof(blocks))
        common.metaData.curLuma = self.luma
        frame.avgLuma = float(self.luma)


def _integer_array(name: str, array: Any, ndim: int) -> np.ndarray:
    if not isinstance(array, np.ndarray):
        raise TypeError(f"{name} must be a numpy array, got {type(array).__name__}")
    if array.dtype.kind not in "iu":
        raise TypeError(f"{name} must hold integers, got dtype {array.dtype}")
    if array.ndim != ndim:
        raise ValueError(f"{name} must have {ndim} dimensions, got shape {array.shape}")
    if array.size == 0:
        raise ValueError(f"{name} has no pixels (shape {array.shape})")
    return array


def srgb_to_linear12(srgb: np.ndarray) -> np.ndarray:
    """8-bit sRGB values to 12-bit linear levels: round(4095 x linear), the sRGB curve undone."""
    if not isinstance(srgb, np.ndarray) or srgb.dtype != np.uint8:
        raise TypeError(f"srgb must be a numpy array of uint8, got {getattr(srgb, 'dtype', type(srgb).__name__)}")
    c = np.arange(256) / 255.0
    linear = np.where(c <= 0.04045, c / 12.92, ((c + 0.055) / 1.055) ** 2.4) * LEVEL_MAX
    table = np.floor(linear + 0.5).astype(np.uint16)  # positive: half away from zero
    return table[srgb]


def mosaic_to_rgb(cfa: np.ndarray, pattern: str = "RGGB") -> np.ndarray:
    """One RGB pixel per 2 x 2 cell of a CFA mosaic of 12-bit levels: R, (G1 + G2 + 1) >> 1, B."""
    _integer_array("cfa", cfa, 2)
    if pattern not in CFA_PATTERNS:
        raise ValueError(f"unknown CFA pattern {pattern!r}: use one of {', '.join(CFA_PATTERNS)}")
    h, w = cfa.shape
    if h % 2 or w % 2:
        raise ValueError(f"a CFA mosaic has an even number of rows and columns, got shape {cfa.shape}")
    _check_levels("cfa", cfa)
    (ry, rx), (g1y, g1x), (g2y, g2x), (by, bx) = CFA_PATTERNS[pattern]
    data = cfa.astype(np.int64)
    green = (data[g1y::2, g1x::2] + data[g2y::2, g2x::2] + 1) >> 1
    return np.stack([data[ry::2, rx::2], green, data[by::2, bx::2]], axis=-1)


def _check_levels(name: str, array: np.ndarray) -> None:
    lo, hi = int(array.min()), int(array.max())
    if lo < 0 or hi > LEVEL_MAX:
        raise ValueError(f"{name} holds levels {lo}..{hi}; 12-bit linear levels lie in 0..{LEVEL_MAX}")


def _rounded(x: np.ndarray) -> np.ndarray:
    # Half away from zero, as the tool rounds; every value here is positive.
    return np.floor(x + 0.5)


def _unbalanced(sums: np.ndarray, gain: int, gain_g: int) -> np.ndarray:
    if gain == 0:
        return sums
    raw = _rounded(sums.astype(np.float64) * (gain_g if gain_g else 1) / gain)
    return np.where(raw >= _U32_MAX, _U32_MAX, raw).astype(np.uint64)


def image_statistics(rgb: np.ndarray, gains: Tuple[int, int, int] = (256, 256, 256)) -> ImageStatistics:
    """The statistics of a linear image: shape (height, width, 3), integer levels 0..4095.

    ``gains`` are the scene's white-balance words (``gainR``, ``gainG``, ``gainB``). ValueError
    for a wrong shape, levels out of range or an image too large for the 32-bit sums.
    """
    _integer_array("rgb", rgb, 3)
    if rgb.shape[2] != 3:
        raise ValueError(f"rgb must have 3 channels in its last dimension, got shape {rgb.shape}")
    gain_r, gain_g, gain_b = (int(g) for g in gains)
    for g in (gain_r, gain_g, gain_b):
        if not 0 <= g <= _U32_MAX:
            raise ValueError(f"a gain is a u32 word, got {g}")
    h, w = rgb.shape[:2]
    block_pixels = -(-w // GRID_COLUMNS) * -(-h // GRID_ROWS)
    if w * h > _U32_MAX or block_pixels * LEVEL_MAX > _U32_MAX:
        raise ValueError(f"an image of {w} x {h} pixels does not fit the 32-bit statistics")
    _check_levels("rgb", rgb)
    data = rgb.astype(np.int64)
    red, green, blue = data[..., 0], data[..., 1], data[..., 2]
    luma = (_LUMA_WEIGHTS[0] * red + _LUMA_WEIGHTS[1] * green + _LUMA_WEIGHTS[2] * blue + 32) >> 6
    hist = np.bincount((luma >> 4).ravel(), minlength=r.HIST_BINS).astype(np.uint32)
    column = np.arange(w) * GRID_COLUMNS // w
    row = np.arange(h) * GRID_ROWS // h
    index = (row[:, None] * GRID_COLUMNS + column[None, :]).ravel()
    cells = GRID_COLUMNS * GRID_ROWS

    def sums(values: np.ndarray) -> np.ndarray:
        return np.bincount(index, weights=values.ravel().astype(np.float64), minlength=cells).astype(np.uint64)

    n = np.bincount(index, minlength=cells).astype(np.uint64)
    y_sum, r_sum, g_sum, b_sum = sums(luma), sums(red), sums(green), sums(blue)
    blocks = np.zeros((r.AWB_BLOCKS, 5), dtype=np.uint32)
    filled = n > 0
    grid = np.stack([
        np.where(filled, (4 * y_sum + n // 2) // np.maximum(n, 1), 0),
        np.where(filled, _unbalanced(r_sum, gain_r, gain_g), 0),
        g_sum,
        np.where(filled, _unbalanced(b_sum, gain_b, gain_g), 0),
        n,
    ], axis=1)
    blocks[:cells] = grid.astype(np.uint32)
    total = int(hist.sum())
    weighted = int((np.arange(r.HIST_BINS, dtype=np.uint64) * hist).sum())
    mean = (weighted + total // 2) // total
    return ImageStatistics(hist, blocks, mean)


def mosaic_statistics(cfa: np.ndarray, pattern: str = "RGGB",
                      gains: Tuple[int, int, int] = (256, 256, 256)) -> ImageStatistics:
    """The statistics of a CFA mosaic of 12-bit levels (see :func:`mosaic_to_rgb`)."""
    return image_statistics(mosaic_to_rgb(cfa, pattern), gains)
