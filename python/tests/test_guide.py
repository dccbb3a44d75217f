"""The worked example of docs/python.md, run as written in a fresh interpreter."""

import json
import os
import re
import subprocess
import sys

from conftest import BUILD_DIR, SOURCE_DIR, run_tool


def guide_example():
    text = (SOURCE_DIR / "docs" / "python.md").read_text()
    blocks = re.findall(r"```python\n(.*?)```", text, re.S)
    assert len(blocks) == 1, "the guide has one Python example"
    return blocks[0]


def test_the_guides_example_runs(tmp_path):
    data = BUILD_DIR / "share" / "qelvoae"
    assert (data / "tuning" / "typical.xml").is_file(), f"no bundled data in {data}"
    code = guide_example().replace("/usr/share/qelvoae", str(data))
    env = dict(os.environ, PYTHONPATH=str(SOURCE_DIR / "python"), MPLBACKEND="Agg", PYTHONDONTWRITEBYTECODE="1")
    done = subprocess.run([sys.executable, "-c", code], cwd=tmp_path, env=env, capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    assert len(lines) == 13
    # Each step is the tool's capture of the scene at that light value.
    for lv, line in zip((60, 0, -60), (lines[0], lines[6], lines[12])):
        tool = run_tool("run", "--json", "--tuning", str(data / "tuning" / "typical.xml"),
                        "--scene", str(data / "scenes" / "supernight.json"), "--lv", str(lv))
        long = json.loads(tool.stdout)["mainFrames"][4]
        assert line == (f"aeLV {lv:4d}: long frame {long['evComp'] / 1000:+.3f} EV, ISO {long['iso']}, "
                        f"{long['expoTime']} us")
    try:
        import matplotlib  # noqa: F401
    except ImportError:
        return
    assert (tmp_path / "long_ev.png").read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


def test_the_package_version_is_the_headers():
    import qelvoae

    header = (SOURCE_DIR / "jni" / "include" / "QelvoAEV2.h").read_text()
    number = int(re.search(r"^#define QAE_LIBRARY_VERSION (\d+)$", header, re.M).group(1))
    assert qelvoae.LIBRARY_VERSION == number
    assert qelvoae.__version__ == f"{number // 10000}.{number // 100 % 100}.{number % 100}"
    # The tool states the same version.
    assert run_tool("--version").stdout.splitlines()[0] == f"qelvoae {qelvoae.__version__}"
