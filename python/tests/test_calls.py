"""The calls outside a capture, the exported helpers and captures over a process pool."""

import math
import os

import pytest

import qelvoae
from conftest import BUNDLED_SCENES, SOURCE_DIR, TUNING

FLAT_TUNING = SOURCE_DIR / "examples" / "tuning" / "default.xml"


@pytest.mark.parametrize("main, expected, changed", [
    ([0, -2000, 0, 2000], (0, -1000, 0, 3000), True),          # preview 1 EV above the ZSL exposure
    ([0, 1000, 2000, 3000], (0, 2000, 3000, 4000), True),      # four distinct EVs: processed
    ([500, 500, 500], (500, 500, 500), False),                 # one EV: nothing to shift
    ([], (), False),
])
def test_ev_arrays_shift_by_the_preview_to_zsl_ev(main, expected, changed):
    result = qelvoae.recalc_ev_array(main, iso_zsl=100, expo_zsl=10000, iso_preview=100, expo_preview=20000,
                                     sub_evs=[0] * len(main) or None)
    assert (result.main, result.changed) == (expected, changed)


def test_an_empty_sub_array_takes_the_main_count():
    result = qelvoae.recalc_ev_array([0, -2000, 2000], sub_evs=[], iso_zsl=100, expo_zsl=10000, iso_preview=100,
                                     expo_preview=20000)
    assert (result.main, result.sub) == ((0, -1000, 3000), (0, 0, 0))


def test_ev_array_refusals():
    with pytest.raises(qelvoae.CallError, match=r"^numEV > 4u is true, return ERROR!$"):
        qelvoae.recalc_ev_array([0, 1, 2, 3, 4], iso_zsl=100, expo_zsl=10000, iso_preview=100, expo_preview=20000)
    for bad, error in (([0] * 20, ValueError), ([2**31], ValueError), ([0.5], TypeError)):
        with pytest.raises(error):
            qelvoae.recalc_ev_array(bad, iso_zsl=100, expo_zsl=1, iso_preview=100, expo_preview=1)
    with pytest.raises(ValueError, match="frame_types holds 1 values for 2 main EVs"):
        qelvoae.recalc_ev_array([0, 1], frame_types=[2], iso_zsl=1, expo_zsl=1, iso_preview=1, expo_preview=1)


def test_short_frames_take_their_own_exposure_even_in_a_manual_refresh():
    result = qelvoae.recalc_ev_array([0, -2000, 0], frame_types=[0, 2, 3], iso_zsl=100, expo_zsl=10000,
                                     iso_preview=100, expo_preview=20000, fix_short_frame_ev=True, iso_short=100,
                                     expo_short=2500, refresh_manual_ae_flag=True)
    assert result.main == (0, -2000, 0)


def test_manual_refresh_of_a_long_and_an_extra_short_frame():
    result = qelvoae.refresh_manual_ae(TUNING, main=[(50, 20000, 1), (200, 20000, 3)], iso_zsl_ref=200,
                                       expo_zsl_ref=20000, iso_base=200, expo_base=20000, expo_min=100,
                                       frame_count=3)
    assert result.main == (qelvoae.ManualFrame(50, 20000, 1), qelvoae.ManualFrame(200, 20000, 3))
    assert result.ev_array[:3] == (0, -2000, 0)


def test_manual_refresh_refusals():
    with pytest.raises(qelvoae.CallError, match="frameType=7 is error"):
        qelvoae.refresh_manual_ae(TUNING, main=[(100, 1000, 7)], iso_zsl_ref=100, expo_zsl_ref=1000, iso_base=100,
                                  expo_base=1000)
    for main, error in (([(2**16, 1000, 1)], ValueError), ([(100, 1000, 1)] * 16, ValueError),
                        ([(100, -1, 1)], ValueError)):
        with pytest.raises(error):
            qelvoae.refresh_manual_ae(TUNING, main=main, iso_zsl_ref=100, expo_zsl_ref=1000, iso_base=100,
                                      expo_base=1000)
    with pytest.raises(ValueError, match="tuning path is 300 bytes"):
        qelvoae.refresh_manual_ae("/" + "x" * 299, main=[], iso_zsl_ref=1, expo_zsl_ref=1, iso_base=1, expo_base=1)


def test_manual_refresh_in_an_open_library_leaves_it_usable(library):
    with pytest.raises(qelvoae.LibraryBusyError):
        qelvoae.refresh_manual_ae(TUNING, main=[], iso_zsl_ref=1, expo_zsl_ref=1, iso_base=1, expo_base=1)
    library.capture(qelvoae.Scene.load(BUNDLED_SCENES[0]))
    result = library.refresh_manual_ae(main=[(200, 20000, 3)], iso_zsl_ref=200, expo_zsl_ref=20000, iso_base=200,
                                       expo_base=20000)
    assert result.main == (qelvoae.ManualFrame(200, 20000, 3),)
    # The refresh removed the library's context; the Library opened a fresh one.
    assert library.capture(qelvoae.Scene.load(BUNDLED_SCENES[0])).stat.runMessage.startswith(b"QelvoAE-V2 run success")


@pytest.mark.parametrize("bins, target, expected", [
    ({255: 1000}, 200, (-350, 255)),  # 1000 x log2(200 / 255) = -350.49
    ({10: 1990, 100: 5, 200: 5}, 150, (0, 150)),  # the top 0.5 %: 5 pixels at 200 and 5 at 100
    ({10: 1990, 100: 5, 200: 5}, 75, (-1000, 150)),
])
def test_calc_ev_meters_the_brightest_pixels(bins, target, expected):
    hist = [bins.get(b, 0) for b in range(256)]
    assert qelvoae.calc_ev(hist, target) == expected
    with pytest.raises(ValueError):
        qelvoae.calc_ev(hist[:255], target)


def test_check_records_answers_as_the_library():
    scene = qelvoae.Scene.default()
    assert qelvoae.check_records(scene) == qelvoae.CHECK_OK
    assert qelvoae.check_records(scene.common) == qelvoae.CHECK_NO_FRAMES
    scene.set("iso", 0)
    assert qelvoae.check_records(scene.common, scene.frame) == qelvoae.CHECK_BAD_FRAME


def test_table_exposures_follow_the_light_value(library):
    scene = qelvoae.Scene.load(BUNDLED_SCENES[0])
    library.capture(scene)
    frames = library.table_exposures([0, -2000, 0, 0, 2000], 50)
    lv = [math.log2(f.iso * f.exposure_us) for f in frames]
    # Preview and short frames keep the ISP's exposure once an AIRAW capture ran; the others are
    # looked up at the ISP's light value plus their EV.
    assert (frames[0].iso, frames[0].exposure_us) == (scene.frame.iso, scene.frame.expoTime)
    assert lv[4] > lv[3]
    assert abs(lv[4] - lv[3] - 2) < 0.5


def capture_ev(path):
    with qelvoae.Library(TUNING) as lib:
        return os.getpid(), lib.capture(qelvoae.Scene.load(path))


def test_map_captures_is_a_serial_loop_in_order(library):
    inputs = BUNDLED_SCENES * 2
    parallel = qelvoae.map_captures(capture_ev, inputs, processes=3)
    library.close()
    serial = [capture_ev(p) for p in inputs]
    assert [plan.to_dict() for _, plan in parallel] == [plan.to_dict() for _, plan in serial]
    assert os.getpid() not in {pid for pid, _ in parallel}


def test_a_forked_child_opens_its_own_library(library):
    # The parent's context is open on the realistic tuning; the child's Library must load the flat
    # one, not find the parent's context (nor its claim) in place.
    parents = library.capture(qelvoae.Scene.load(BUNDLED_SCENES[0])).main_frames[4].ev_milli
    read, write = os.pipe()
    pid = os.fork()
    if pid == 0:
        try:
            with qelvoae.Library(FLAT_TUNING) as lib:
                plan = lib.capture(qelvoae.Scene.load(BUNDLED_SCENES[0]))
                os.write(write, str(plan.main_frames[4].ev_milli).encode())
        finally:
            os._exit(0)
    os.close(write)
    child = os.read(read, 64).decode()
    os.waitpid(pid, 0)
    library.close()
    with qelvoae.Library(FLAT_TUNING) as own:
        expected = own.capture(qelvoae.Scene.load(BUNDLED_SCENES[0])).main_frames[4].ev_milli
    assert child == str(expected) != str(parents)


def fails_on_moon(path):
    if "moon" in str(path):
        raise RuntimeError(f"no plan for {path.name}")
    return path.name


def test_map_captures_raises_what_a_worker_raised():
    with pytest.raises(RuntimeError, match="no plan for moon.json"):
        qelvoae.map_captures(fails_on_moon, BUNDLED_SCENES, processes=2)
    assert qelvoae.map_captures(fails_on_moon, [], processes=2) == []
    with pytest.raises(ValueError):
        qelvoae.map_captures(fails_on_moon, BUNDLED_SCENES, processes=0)
