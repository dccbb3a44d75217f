#!/usr/bin/env python3
"""Validates the records of `qelvoae run --json` against docs/qelvoae-output.schema.json, and those
of `qelvoae compare --json` against docs/qelvoae-compare.schema.json.

Usage: check_output_schema.py TOOL SCHEMA FIXTURES SOURCE_DIR

Runs the tool on the bundled scenes, the test fixtures, a folder of photos with a broken one, the
camera raw seeds of the fuzz corpus (decodable and refused ones) and a raw dump, and checks every
record (plans and error records alike) against the schema.
"""
import json
import os
import re
import struct
import subprocess
import sys
import tempfile
import zlib

import jsonschema


def png(path, width, height, level):
    """A grey PNG written with zlib alone, so the test needs no imaging library."""
    row = b"\x00" + bytes([level, level, level]) * width
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(row * height)) + chunk(b"IEND", b""))


def records(tool, args):
    run = subprocess.run(tool + ["run", "--json"] + args, capture_output=True, text=True, check=False)
    lines = [json.loads(line) for line in run.stdout.splitlines()]
    if not lines:
        raise AssertionError(f"no record from {args}: exit {run.returncode}, {run.stderr}")
    return lines


def main():
    tool, schema_path, fixtures, source = sys.argv[1:5]
    # A cross-built tool starts through the build's emulator (space-separated words).
    tool = os.environ.get("QAE_TOOL_EMULATOR", "").split() + [tool]
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    validator_class = jsonschema.validators.validator_for(schema)
    validator_class.check_schema(schema)
    validator = validator_class(schema)

    version = subprocess.run(tool + ["--version"], capture_output=True, text=True, check=True).stdout
    shown = int(re.search(r"^output schema: (\d+)", version, re.M).group(1))
    assert schema["properties"]["schemaVersion"]["const"] == shown, "schema file and tool disagree on the version"

    checked = []
    with tempfile.TemporaryDirectory() as tmp:
        folder = os.path.join(tmp, "photos")
        os.mkdir(folder)
        for i, level in enumerate((20, 118, 255)):
            png(os.path.join(folder, f"p{i}.png"), 64, 48, level)
        with open(os.path.join(folder, "p9.png"), "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n truncated")
        dump = os.path.join(tmp, "c.raw")
        subprocess.run(tool + ["dump-raw", "--image", os.path.join(folder, "p1.png"), "--out", dump],
                       capture_output=True, check=True)
        runs = [
            [],
            ["--scene", os.path.join(source, "examples/scenes/ellip.json")],
            ["--scene", os.path.join(source, "examples/scenes/moon.json")],
            ["--scene", os.path.join(source, "examples/scenes/supernight.json")],
            ["--scene", os.path.join(fixtures, "dual.json")],
            ["--scene", os.path.join(fixtures, "stagger.json")],
            ["--image", folder, "--jobs", "2"],
            ["--image", os.path.join(tmp, "missing.jpg")],
            ["--raw", dump, os.path.join(tmp, "missing.raw")],
            ["--iso", "1600", "--expo-us", "40000", "--lv", "-20"],
            ["--image"] + [os.path.join(source, "fuzz/raw_files", name)
                           for name in ("rggb.dng", "masked.dng", "monochrome.dng")],
            ["--explain", "--scene", os.path.join(fixtures, "dual.json")],
            ["--explain", "--scene", os.path.join(source, "examples/scenes/supernight.json")],
            ["--explain", "--scene", os.path.join(fixtures, "moon_no_sub.json")],
        ]
        for args in runs:
            checked += records(tool, args)

    assert any("why" in f for r in checked for f in r.get("mainFrames", [])), "--explain gives why objects"
    assert any("reason" in r.get("error", {}) for r in checked), "a refused capture names its cause"
    kinds = {("error" in r, r["source"]["kind"]) for r in checked}
    expected = {(False, "scene"), (False, "image"), (False, "camera-raw"), (False, "raw"), (True, "image"),
                (True, "camera-raw"), (True, "raw")}
    assert expected <= kinds, f"the runs should give plans and errors of every kind, got {kinds}"
    for record in checked:
        errors = sorted(validator.iter_errors(record), key=str)
        if errors:
            raise AssertionError(f"{record['source']}: {errors[0].message} at {list(errors[0].absolute_path)}")

    # The check can fail: a changed version, an unknown measurement, a plan with an error.
    plan = next(r for r in checked if "error" not in r)
    broken = [dict(plan, schemaVersion=1), dict(plan, measurements=dict(plan["measurements"], newKey=1)),
              dict(plan, error={"exitCode": 6, "message": "x"}), {k: v for k, v in plan.items() if k != "tool"}]
    for record in broken:
        assert not validator.is_valid(record), f"the schema accepts a broken record: {sorted(record)}"
    print(f"{len(checked)} records valid against {os.path.basename(schema_path)}")
    with tempfile.TemporaryDirectory() as tmp:
        check_compare(tool, schema, os.path.join(os.path.dirname(schema_path), "qelvoae-compare.schema.json"),
                      source, corpus(source, tmp))


def corpus(source, tmp):
    """The bundled scenes (one per mode) and three photos in `tmp`, one of them broken."""
    for i, level in enumerate((20, 118)):
        png(os.path.join(tmp, f"p{i}.png"), 64, 48, level)
    with open(os.path.join(tmp, "p9.png"), "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n truncated")
    return [os.path.join(source, "examples/scenes"), tmp]


def with_run_schema(validator_class, schema, run_schema):
    """A validator of `schema` that finds run's schema by its $id: through the referencing library
    where jsonschema has it (4.18 on), else through the older resolver (Debian's 4.10)."""
    try:
        from referencing import Registry, Resource
    except ImportError:
        resolver = jsonschema.RefResolver.from_schema(schema, store={run_schema["$id"]: run_schema})
        return validator_class(schema, resolver=resolver)
    registry = Registry().with_resource(run_schema["$id"], Resource.from_contents(run_schema))
    return validator_class(schema, registry=registry)


def check_compare(tool, run_schema, schema_path, source, inputs):
    """compare --json: its records against their schema, whose captures are run's records."""
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    validator_class = jsonschema.validators.validator_for(schema)
    validator_class.check_schema(schema)
    validator = with_run_schema(validator_class, schema, run_schema)
    against = os.path.join(source, "examples/tuning/default.xml")
    run = subprocess.run(tool + ["compare", "--against", against, "--json"] + inputs, capture_output=True, text=True,
                         check=False)
    assert run.returncode == 11, f"one photo is broken: exit 11, not {run.returncode}: {run.stderr}"
    lines = [json.loads(line) for line in run.stdout.splitlines()]
    assert len(lines) == 8 and "summary" in lines[-1], f"7 inputs and the summary, got {len(lines)} lines"
    for record in lines:
        errors = sorted(validator.iter_errors(record), key=str)
        if errors:
            raise AssertionError(f"compare record: {errors[0].message} at {list(errors[0].absolute_path)}")
    entry = next(r for r in lines if "slots" in r and r["slots"])
    broken = [dict(entry, flags=["louder"]), dict(entry, a=dict(entry["a"], schemaVersion=1)),
              {k: v for k, v in entry.items() if k != "failed"}, {"summary": {}}]
    for record in broken:
        assert not validator.is_valid(record), f"the compare schema accepts a broken record: {sorted(record)}"
    print(f"{len(lines)} compare records valid against {os.path.basename(schema_path)}")


if __name__ == "__main__":
    main()
