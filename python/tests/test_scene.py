"""Scene JSON and raw dumps read into the same records as the tool's."""

import pytest

import qelvoae
from conftest import SCENES, run_tool


@pytest.mark.parametrize("scene", SCENES, ids=lambda p: p.name)
def test_a_scene_gives_the_tools_raw_dump(scene, tmp_path):
    raw = tmp_path / "scene.raw"
    done = run_tool("dump-raw", "--scene", str(scene), "--out", str(raw))
    assert done.returncode == 0, done.stderr
    assert qelvoae.Scene.load(scene).to_raw() == raw.read_bytes()


def test_defaults_and_derived_fields_are_the_tools(tmp_path):
    # A scene with no ISP bracket, no histogram and faces given: every derived value at once.
    text = '{"iso": 800, "expoTime": 10000, "curLuma": 300, "faceInfo": [{}, {"faceData": [1, 2]}]}'
    (tmp_path / "s.json").write_text(text)
    done = run_tool("dump-raw", "--scene", str(tmp_path / "s.json"), "--out", str(tmp_path / "s.raw"))
    assert done.returncode == 0, done.stderr
    scene = qelvoae.Scene.from_json(text)
    assert scene.to_raw() == (tmp_path / "s.raw").read_bytes()
    assert scene.common.faceNum == 2
    assert [f.expoTime for f in scene.frame.baseAe.mainFrames] == [10000, 625, 2500, 10000, 40000, 0]


def test_raw_dump_round_trip_keeps_every_frame_record():
    scene = qelvoae.Scene.load(SCENES[0])
    data = scene.to_raw() + bytes(scene.frames)
    again = qelvoae.Scene.from_raw_bytes(data)
    assert len(again.frames) == 2 and again.to_raw() == data
    copy = again.copy()
    copy.set("aeLV", -40)
    assert again.common.metaData.aeLV != -40


@pytest.mark.parametrize("text", [
    '{"temperature": 300}',
    '{"iso": 1.5}',
    '{"iso": true}',
    '{"iso": 99999999999999999999}',
    '{"faceLuma": "x"}',
    '{"faceLuma": 1e39}',
    '{"frameInfoMode": "%s"}' % ("x" * 32),
    '{"frameInfo": 5}',
    '{"touchRect": [1, 2]}',
    '{"commonInfo": 3}',
    '{"rawHist": [1, 2]}',
    '{"blocks": [{"ySum": -1}]}',
    '{"faceInfo": [{"faceData": [300]}]}',
    '{"baseAe": {"mainFrames": [{}, {}, {}, {}, {}, {}, {}]}}',
    '{"baseAe": 5}',
    '[1]',
    '{"exposure": 1, "isoo": 2}',
    '{"iso": 400}\0',
    '{"iso": 400,',
    '{"iso": NaN}',
    '{"iso": 1e400}',
])
def test_bad_scenes_are_refused_as_the_tool_refuses_them(tmp_path, text):
    path = tmp_path / "x.json"
    path.write_bytes(text.encode())
    done = run_tool("dump-raw", "--scene", str(path), "--out", str(tmp_path / "x.raw"))
    assert done.returncode == (4 if "malformed JSON" in done.stderr else 5), done.stderr
    tool = done.stderr.strip().removeprefix("qelvoae: error: ")
    with pytest.raises(qelvoae.SceneError) as refused:
        qelvoae.Scene.load(path)
    mine = str(refused.value)
    syntax = f"scene '{path}': malformed JSON: "
    if tool.startswith(syntax) and "NUL byte" not in tool:
        assert mine.startswith(syntax)  # the two parsers word their syntax errors their own way
    elif "99999999999999999999" in text:
        # The tool's parser reads an integer beyond 64 bits as a float; both refuse it as an i32.
        assert "field 'iso'" in mine and "(i32, -2147483648..2147483647)" in mine and "(i32" in tool
    else:
        assert mine == tool


@pytest.mark.parametrize("size", [0, 788, 788 + 218040 - 1, 788 + 218040 + 1])
def test_a_raw_dump_of_the_wrong_size_is_refused(size):
    with pytest.raises(qelvoae.SceneError, match=f"holds {size} bytes, not a CommonInParamT"):
        qelvoae.Scene.from_raw_bytes(bytes(size))


@pytest.mark.parametrize("path, value, error", [
    ("aeLV", 2**31, qelvoae.SceneError),
    ("baseAe.aeSyncRatio", float("inf"), qelvoae.SceneError),
    ("baseAe", 1, qelvoae.SceneError),
    ("rawHist", 1, qelvoae.SceneError),
    ("nope", 1, qelvoae.SceneError),
])
def test_set_is_checked(path, value, error):
    scene = qelvoae.Scene.default()
    before = scene.to_raw()
    with pytest.raises(error):
        scene.set(path, value)
    assert scene.to_raw() == before


def test_set_by_path_reaches_nested_records():
    scene = qelvoae.Scene.default()
    scene.set("baseAe.aeSyncRatio", 2.0)
    scene.set("subCamInfo.phyCameraID", 3)
    scene.set("frameInfoMode", "HighRes")
    assert (scene.frame.baseAe.aeSyncRatio, scene.frame.subCamInfo.phyCameraID) == (2.0, 3)
    assert scene.frame.frameInfoMode == b"HighRes"
