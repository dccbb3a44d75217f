"""Histogram and Bayer grid from numpy arrays, against the tool's statistics of the same photo."""

import struct
import zlib

import numpy as np
import pytest

import qelvoae
from conftest import SOURCE_DIR, run_tool
from qelvoae import statistics

DAYLIGHT = SOURCE_DIR / "examples" / "scenes" / "default.json"  # white balance 480 / 256 / 400


def write_png(path, rgb):
    """An 8-bit RGB PNG written with zlib alone."""
    h, w, _ = rgb.shape
    rows = b"".join(b"\x00" + rgb[y].tobytes() for y in range(h))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
                     chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def photo(h, w, seed):
    """Noise with a clipped corner and a dark band: every bin range and uneven blocks."""
    rgb = np.random.default_rng(seed).integers(0, 256, size=(h, w, 3), dtype=np.uint8)
    rgb[: h // 3, : w // 2] = 255
    rgb[-(h // 4):, :, 1:] //= 16
    return rgb


@pytest.mark.parametrize("h, w", [(97, 131), (48, 64), (30, 20), (480, 640)])
def test_statistics_of_a_photo_are_the_tools(tmp_path, h, w):
    rgb = photo(h, w, h * w)
    write_png(tmp_path / "p.png", rgb)
    done = run_tool("dump-raw", "--scene", str(DAYLIGHT), "--image", str(tmp_path / "p.png"),
                    "--out", str(tmp_path / "p.raw"))
    assert done.returncode == 0, done.stderr
    scene = qelvoae.Scene.load(DAYLIGHT)
    scene.set_image(statistics.srgb_to_linear12(rgb))
    assert scene.to_raw() == (tmp_path / "p.raw").read_bytes()
    assert scene.source.origins == {"curLuma": "pixels"}


def test_documented_levels_and_luma():
    assert statistics.srgb_to_linear12(np.array([0, 118, 255], dtype=np.uint8)).tolist() == [0, 742, 4095]
    grey = np.full((48, 64, 3), 742, dtype=np.uint16)
    stats = statistics.image_statistics(grey)
    assert stats.luma == 46 and stats.raw_hist[46] == 48 * 64
    assert stats.blocks[0].tolist() == [4 * 742, 742, 742, 742, 1]
    assert not stats.blocks[3072:].any()


def test_gains_unbalance_red_and_blue():
    flat = np.full((96, 128, 3), 1000, dtype=np.uint16)
    block = statistics.image_statistics(flat, gains=(512, 256, 0)).blocks[0]
    # 4 pixels of 1000: red divided by 512 / 256, blue left alone by a zero gain.
    assert block.tolist() == [4000, 2000, 4000, 4000, 4]


def test_a_mosaic_is_its_cells():
    rgb = np.random.default_rng(7).integers(0, 4096, size=(24, 32, 3))
    for pattern, ((ry, rx), (g1y, g1x), (g2y, g2x), (by, bx)) in statistics.CFA_PATTERNS.items():
        cfa = np.zeros((48, 64), dtype=np.uint16)
        cfa[ry::2, rx::2] = rgb[..., 0]
        cfa[g1y::2, g1x::2] = rgb[..., 1]
        cfa[g2y::2, g2x::2] = np.minimum(rgb[..., 1] + 1, 4095)
        cfa[by::2, bx::2] = rgb[..., 2]
        expected = rgb.copy()
        expected[..., 1] = (rgb[..., 1] + np.minimum(rgb[..., 1] + 1, 4095) + 1) >> 1
        assert (statistics.mosaic_to_rgb(cfa, pattern) == expected).all(), pattern
        scene, reference = qelvoae.Scene.default(), qelvoae.Scene.default()
        scene.set_mosaic(cfa, pattern)
        reference.set_image(expected)
        assert scene.to_raw() == reference.to_raw()


@pytest.mark.parametrize("array, error", [
    (np.zeros((8, 8, 3), dtype=np.float32), TypeError),
    ([[[0, 0, 0]]], TypeError),
    (np.zeros((8, 8), dtype=np.uint16), ValueError),
    (np.zeros((8, 8, 4), dtype=np.uint16), ValueError),
    (np.zeros((0, 8, 3), dtype=np.uint16), ValueError),
    (np.full((8, 8, 3), 4096, dtype=np.uint16), ValueError),
    (np.full((8, 8, 3), -1, dtype=np.int32), ValueError),
])
def test_bad_images_are_refused(array, error):
    scene = qelvoae.Scene.default()
    before = scene.to_raw()
    with pytest.raises(error):
        scene.set_image(array)
    assert scene.to_raw() == before


@pytest.mark.parametrize("cfa, pattern, error", [
    (np.zeros((7, 8), dtype=np.uint16), "RGGB", ValueError),
    (np.zeros((8, 8), dtype=np.uint16), "RGBG", ValueError),
    (np.zeros((8, 8, 1), dtype=np.uint16), "RGGB", ValueError),
    (np.zeros((8, 8), dtype=np.float64), "RGGB", TypeError),
])
def test_bad_mosaics_are_refused(cfa, pattern, error):
    with pytest.raises(error):
        qelvoae.Scene.default().set_mosaic(cfa, pattern)


def test_too_large_an_image_for_the_sums_is_refused():
    # 70,400 x 48,000 pixels: blocks of 1,100,000 pixels could sum past 2^32 at full scale.
    huge = np.lib.stride_tricks.as_strided(np.zeros(3, dtype=np.uint16), (48000, 70400, 3), (0, 0, 2))
    with pytest.raises(ValueError, match="does not fit the 32-bit statistics"):
        statistics.image_statistics(huge)
