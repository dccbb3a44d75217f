"""Captures through the package against the tool's records for the same input, refusals, the log."""

import json
import os
import subprocess
import sys

import jsonschema
import pytest

import qelvoae
from conftest import SCENES, SOURCE_DIR, TUNING, run_tool

SCHEMA = json.loads((SOURCE_DIR / "docs" / "qelvoae-output.schema.json").read_text())


def tool_record(*args):
    done = run_tool("run", "--json", "--tuning", str(TUNING), *args)
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout)


def same_as_tool(mine, tool):
    """Every field of the package's record equals the tool's (the two share one version).

    Fields the tool's record has beyond the package's are the schema's business (the record is
    validated against it): the tool may carry optional fields the package does not make.
    """
    assert mine["tool"]["version"] == qelvoae.__version__
    assert_within(mine, tool, "record")


def assert_within(mine, tool, where):
    if isinstance(mine, dict):
        assert isinstance(tool, dict), where
        for key, value in mine.items():
            assert key in tool, f"{where}.{key}"
            assert_within(value, tool[key], f"{where}.{key}")
    elif isinstance(mine, list):
        assert isinstance(tool, list) and len(mine) == len(tool), where
        for i, (a, b) in enumerate(zip(mine, tool)):
            assert_within(a, b, f"{where}[{i}]")
    else:
        assert mine == tool, f"{where}: {mine!r} != {tool!r}"


@pytest.mark.parametrize("scene", SCENES, ids=lambda p: p.name)
def test_capture_of_a_scene_is_the_tools(library, scene):
    # Every scene the tool plans gets the same plan; one it refuses is refused with the same records.
    tool_run = run_tool("run", "--json", "--tuning", str(TUNING), "--scene", str(scene))
    tool = json.loads(tool_run.stdout)
    try:
        plan = library.capture(qelvoae.Scene.load(scene))
    except qelvoae.CaptureError as refused:
        assert "error" in tool, f"the tool planned {scene.name}: {refused}"
        assert [r.text for r in refused.log if r.level >= qelvoae.LogLevel.ERROR] == tool["error"]["records"]
        assert str(refused) == tool["error"]["records"][0]
        return
    assert tool_run.returncode == 0, tool_run.stderr
    record = plan.to_dict()
    jsonschema.validate(record, SCHEMA)
    same_as_tool(record, tool)


def test_capture_of_a_raw_dump_is_the_tools(library, tmp_path):
    raw = tmp_path / "moon.raw"
    done = run_tool("dump-raw", "--scene", str(SOURCE_DIR / "examples" / "scenes" / "moon.json"), "--out", str(raw))
    assert done.returncode == 0, done.stderr
    record = library.capture(qelvoae.Scene.load_raw(raw)).to_dict()
    assert record["source"] == {"kind": "raw", "file": str(raw), "scene": ""}
    assert record["input"]["values"]["iso"]["from"] == "raw dump"
    same_as_tool(record, tool_record("--raw", str(raw)))


def test_plan_fields_follow_the_output_record(library):
    scene = qelvoae.Scene.load(SOURCE_DIR / "examples" / "scenes" / "supernight.json")
    plan = library.capture(scene)
    record = plan.to_dict()
    long = plan.frame(qelvoae.LONG_FRAME)
    assert (long.slot, long.name, long.ev) == (4, "LONG_FRAME", long.ev_milli / 1000)
    assert [f.ev_milli for f in plan.main_frames] == list(plan.exif.ev)
    assert [f.exposure_us for f in plan.main_frames] == list(plan.exif.expo)
    assert len(plan.super_night_frames) == len(record["superNightFrames"]) > 0
    assert plan.exif.version == plan.stat.version == qelvoae.LIBRARY_VERSION
    words = plan.exif.words()
    assert words["aeLV"] == scene.common.metaData.aeLV
    assert words["tripod"] == scene.common.tripod
    assert plan.measurements()["runMessage"] == "QelvoAE-V2 run success, no exceptions."


def test_plans_of_two_scenes_differ_in_the_frames(library):
    # A plan copies the output record when it is made, not a view that a later capture rewrites.
    day = library.capture(qelvoae.Scene.load(SOURCE_DIR / "examples" / "scenes" / "default.json"))
    night = library.capture(qelvoae.Scene.load(SOURCE_DIR / "examples" / "scenes" / "ellip.json"))
    assert day.main_frames != night.main_frames
    assert day.stat.iso != night.stat.iso


@pytest.mark.parametrize("field, value, reason", [
    ("iso", 0, "META_ERROR"),
    ("expoTime", -5, "META_ERROR"),
])
def test_a_refused_capture_raises_with_its_reason(library, field, value, reason):
    scene = qelvoae.Scene.default()
    scene.set(field, value)
    with pytest.raises(qelvoae.CaptureError) as refused:
        library.capture(scene)
    assert str(refused.value) == reason
    assert refused.value.result == -1
    assert [r.text for r in refused.value.log] == [reason, "Parameters error 15!"]


def test_a_refused_tuning_raises_with_its_reason(tmp_path):
    bad = tmp_path / "bad.xml"
    bad.write_text("<AEConfig><Global>")
    with pytest.raises(qelvoae.InitError) as refused:
        qelvoae.Library(bad)
    assert str(refused.value) == "m_xmlDoc.LoadFile failed"
    with qelvoae.Library(TUNING):  # the refusal left no context behind
        pass


def test_one_library_per_process():
    with qelvoae.Library(TUNING) as first:
        with pytest.raises(qelvoae.LibraryBusyError, match="one global context"):
            qelvoae.Library(TUNING)
        assert first.capture(qelvoae.Scene.default()).main_frames
    with qelvoae.Library(TUNING) as second:
        assert second.is_open
    with pytest.raises(qelvoae.QelvoaeError, match="closed"):
        second.capture(qelvoae.Scene.default())


@pytest.mark.parametrize("level, lowest", [("debug", qelvoae.LogLevel.DEBUG), ("warn", qelvoae.LogLevel.WARN),
                                           ("error", None)])
def test_log_records_at_or_above_the_threshold(level, lowest):
    scene = qelvoae.Scene.default()
    scene.set("expoRatioForSeamless", 0)  # corrected with a warning
    with qelvoae.Library(TUNING, log_level="fatal") as lib:
        lib.log_level = level
        plan = lib.capture(scene)
    levels = {r.level for r in plan.log}
    assert (min(levels) if levels else None) == lowest
    assert ("expoRatioForSeamless==0, make it 100!" in [r.text for r in plan.log]) == (lowest is not None)


def test_bad_arguments_are_refused_before_the_library():
    with qelvoae.Library(TUNING) as lib:
        with pytest.raises(TypeError):
            lib.capture(qelvoae.Scene.default(), qelvoae.records.FrameInParamT())
        with pytest.raises(TypeError):
            lib.capture("scene.json", None)
        with pytest.raises(TypeError):
            lib.capture(qelvoae.Scene.default().common)
        with pytest.raises(ValueError):
            lib.table_exposures([0, 0, 0], 50)
        with pytest.raises(ValueError):
            lib.table_exposures([0] * 5, 55)
    with pytest.raises(ValueError):
        qelvoae.LogLevel.parse("verbose")


def test_a_library_that_cannot_be_loaded_is_named(tmp_path):
    code = "import qelvoae\ntry:\n    qelvoae.Library('t.xml')\nexcept OSError as e:\n    print(e)\n"
    env = dict(os.environ, QELVOAE_LIBRARY=str(tmp_path / "libQelvoAEV2.so.3"),
               PYTHONPATH=str(SOURCE_DIR / "python"), PYTHONDONTWRITEBYTECODE="1")
    done = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True, check=True)
    assert done.stdout.startswith(f"cannot load {tmp_path / 'libQelvoAEV2.so.3'}: ")
