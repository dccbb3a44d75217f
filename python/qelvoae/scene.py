"""Scene input: the tool's scene JSON and raw dumps, as the host records of one capture.

A scene JSON names host record fields by their record names; every field has a default, and a few
are derived from others (docs/qelvoae-tool.md, "Scene fields"). :meth:`Scene.load` reads one into
the same bytes ``qelvoae dump-raw`` writes for it. A raw dump is the records themselves: one
``CommonInParamT`` followed by whole ``FrameInParamT`` records.
"""

from __future__ import annotations

import ctypes
import json
import math
import os
from dataclasses import dataclass, replace
from typing import Any, Dict, List, Mapping, NamedTuple, Optional, Sequence, Tuple, Union

from . import records as r
from .plan import Source

__all__ = ["Scene", "SceneError", "fill_isp_bracket"]

PathLike = Union[str, "os.PathLike[str]"]


class SceneError(ValueError):
    """A scene or raw dump that cannot be read into host records; the message says which field and why."""


# ------------------------------------------------------------------ the scene fields

class _Field(NamedTuple):
    name: str
    kind: str  # "scalar", "array", "object", "objects"
    path: Tuple[str, ...]  # attributes from the table's base: "common"/"frame" at the top level
    default: Any = 0  # scalars; "index" for the element's index, None for a derived value
    min_count: int = 0
    max_count: int = 0
    table: Tuple["_Field", ...] = ()
    derived: bool = False  # arrays: filled from other fields when not given


def _s(name: str, path: Tuple[str, ...], default: Any = 0) -> _Field:
    return _Field(name, "scalar", path, default)


def _meta(name: str, default: Any = 0) -> _Field:
    return _s(name, ("common", "metaData", name), default)


def _frame(name: str, default: Any = 0) -> _Field:
    return _s(name, ("frame", name), default)


_FRAME_ENTRY = (
    _s("frameType", ("frameType",), "index"),
    _s("evComp", ("evComp",)),
    _s("iso", ("iso",)),
    _s("expoTime", ("expoTime",)),
)
_BASE_AE = (
    _Field("mainFrames", "objects", ("mainFrames",), max_count=r.FRAME_SLOTS, table=_FRAME_ENTRY, derived=True),
    _Field("subFrames", "objects", ("subFrames",), max_count=r.FRAME_SLOTS, table=_FRAME_ENTRY, derived=True),
    _s("baseAeMode", ("baseAeMode",), None),
    _s("aeSyncRatio", ("aeSyncRatio",), 1.0),
)
_CAM = tuple(_s(n, (n,)) for n in ("prevcameraID", "phyCameraID", "camWord3", "camValue4", "camValue5", "camValue6",
                                   "camValue7", "camHalf8Lo", "camHalf8Hi"))
_BLOCK = tuple(_s(n, (n,)) for n in ("ySum", "rSum", "gSum", "bSum", "pixelCount"))
_FACE = (_Field("faceData", "array", ("faceData",), min_count=0, max_count=60),)

# Defaults describe an ordinary indoor AIRAW still: ISO 400 at 1/50 s under 50 Hz mains, mid-tone scene.
SCENE_FIELDS: Tuple[_Field, ...] = (
    # CommonInParamT
    _s("frameCnt", ("common", "frameCnt"), 1),
    _s("faceNum", ("common", "faceNum"), None),
    _Field("faceInfo", "objects", ("common", "faceInfo"), max_count=r.MAX_FACES, table=_FACE),
    _Field("commonInfo", "array", ("common", "commonInfo"), min_count=16, max_count=16),
    _s("captureFrameNum", ("common", "captureFrameNum"), 3),
    _s("tripod", ("common", "tripod")),
    _s("algoType", ("common", "algoType")),
    # AeMetaData
    _Field("touchRect", "array", ("common", "metaData", "touchRect"), min_count=4, max_count=4),
    _meta("metaWord4"), _meta("metaWord5"), _meta("snapShotMode", 1), _meta("bandingStep"), _meta("aeLV", 60),
    _meta("maxISO", 6400), _meta("curLuma", 50), _meta("frequency", 100), _meta("rowDepth"), _meta("expoMin", 10),
    _meta("metaWord14"), _meta("metaWord15"), _meta("dr", 100), _meta("expoMinSub"), _meta("maxISOSub", 6400),
    _meta("aeState", 1), _meta("faceLuma", 0.0), _meta("expoSubStagger"), _meta("isoSubStagger"),
    # FrameInParamT
    _Field("rawHist", "array", ("frame", "statistics", "rawHist"), min_count=r.HIST_BINS, max_count=r.HIST_BINS,
           derived=True),
    _Field("moonHist", "array", ("frame", "statistics", "moonHist"), min_count=r.HIST_BINS, max_count=r.HIST_BINS,
           derived=True),
    _frame("aeTarget", 50), _frame("expoTime", 20000), _frame("iso", 400),
    _Field("blocks", "objects", ("frame", "awbStatistics", "blocks"), max_count=r.AWB_BLOCKS, table=_BLOCK),
    _s("gainR", ("frame", "awbStatistics", "gainR"), 256),
    _s("gainG", ("frame", "awbStatistics", "gainG"), 256),
    _s("gainB", ("frame", "awbStatistics", "gainB"), 256),
    _frame("expoSub"), _frame("isoSub"), _frame("faceEvComp"), _frame("fiMain", 33333), _frame("vtsMain", 3000),
    _frame("fiSub"), _frame("vtsSub"), _frame("expoRatioForSeamless", 100), _frame("sceneSpeedLv"), _frame("zsl"),
    _frame("NightMode"), _frame("torch"), _frame("stagger"), _frame("va", 0.0), _frame("isHdr"),
    _frame("isoManual"), _frame("expoManual"), _frame("temperature", 35), _frame("frameInfoMode", "MainQ"),
    _frame("avgLuma", 50.0), _frame("reservedInfo"),
    _Field("mainCamInfo", "object", ("frame", "mainCamInfo"), table=_CAM),
    _Field("subCamInfo", "object", ("frame", "subCamInfo"), table=_CAM),
    _Field("baseAe", "object", ("frame", "baseAe"), table=_BASE_AE),
    _frame("finalRecomendRes"), _frame("finalRecomendPrivRes"), _frame("frameInfo", ""), _frame("capInterval"),
    _frame("isBokeh"), _frame("isSportsCap"), _frame("hostEllipState", 1),
)

# The ISP's own bracket around an exposure: EV of slots 0..4.
_ISP_BRACKET_EV = (0, -4000, -2000, 0, 2000)
# The derived histogram: a triangle of this many pixels, this many bins either side of the luma.
_DEFAULT_HIST_PIXELS = 1000000
_DEFAULT_HIST_HALF_WIDTH = 40


def _resolve(base: Any, path: Sequence[str]) -> Tuple[Any, str]:
    """The record holding a field and the field's name."""
    for name in path[:-1]:
        base = getattr(base, name)
    return base, path[-1]


def _shown(value: Any) -> str:
    text = json.dumps(value, separators=(",", ":"))
    return text[:40] + "..." if len(text) > 40 else text


def _check_kind(holder: Any, name: str) -> Tuple[str, Any, int]:
    return type(holder)._checks_[name]


def _store_scalar(holder: Any, name: str, value: Any, path: str) -> None:
    kind, scalar, size = _check_kind(holder, name)
    if kind == "name":
        if not isinstance(value, str) or len(value.encode("utf-8")) >= size:
            raise SceneError(f"field '{path}' must be a string of at most {size - 1} bytes, got {_shown(value)}")
        setattr(holder, name, value)
        return
    _store_number(holder, name, scalar, value, path)


def _store_number(holder: Any, name: str, scalar: r.ScalarType, value: Any, path: str,
                  index: Optional[int] = None) -> None:
    if scalar.name == "f32":
        if isinstance(value, bool) or not isinstance(value, (int, float)) or not math.isfinite(value) \
                or abs(value) > 3.4028234663852886e38:
            raise SceneError(f"field '{path}' must be a number within the f32 range, got {_shown(value)}")
    else:
        where = f"{scalar.name}, {scalar.lo}..{scalar.hi}"
        if isinstance(value, bool) or not isinstance(value, int):
            raise SceneError(f"field '{path}' must be an integer ({where}), got {_shown(value)}")
        if not scalar.lo <= value <= scalar.hi:  # type: ignore[operator]
            raise SceneError(f"field '{path}' = {_shown(value)} is out of range ({where})")
    if index is None:
        setattr(holder, name, value)
    else:
        getattr(holder, name)[index] = value


class _Walk:
    def __init__(self) -> None:
        self.given: Dict[str, int] = {}
        self.unknown: List[str] = []


def _holder(f: _Field, bases: Mapping[str, Any]) -> Tuple[Any, str]:
    if f.path[0] in bases:
        return _resolve(bases[f.path[0]], f.path[1:])
    return _resolve(bases[""], f.path)


def _apply_defaults(table: Sequence[_Field], bases: Mapping[str, Any], index: int = 0) -> None:
    """Scalar defaults of a table and of its nested objects; arrays start out zero."""
    for f in table:
        holder, name = _holder(f, bases)
        if f.kind == "scalar" and f.default is not None:
            setattr(holder, name, index if f.default == "index" else f.default)
        elif f.kind == "object":
            _apply_defaults(f.table, {"": getattr(holder, name)})


def _read_object(table: Sequence[_Field], obj: Any, bases: Mapping[str, Any], prefix: str, walk: _Walk) -> None:
    if not isinstance(obj, dict):
        raise SceneError(f"field '{prefix or '(scene)'}' must be an object, got {_shown(obj)}")
    by_name = {f.name: f for f in table}
    for key, value in obj.items():
        path = f"{prefix}.{key}" if prefix else key
        f = by_name.get(key)
        if f is None:
            walk.unknown.append(path)
            continue
        _read_field(f, value, bases, path, walk)
        walk.given[path] = len(value) if isinstance(value, list) else 1


def _read_field(f: _Field, value: Any, bases: Mapping[str, Any], path: str, walk: _Walk) -> None:
    holder, name = _holder(f, bases)
    if f.kind == "scalar":
        _store_scalar(holder, name, value, path)
    elif f.kind == "array":
        _read_array(f, holder, name, value, path)
    elif f.kind == "object":
        _read_object(f.table, value, {"": getattr(holder, name)}, path, walk)
    else:
        _read_objects(f, holder, name, value, path, walk)


def _read_array(f: _Field, holder: Any, name: str, value: Any, path: str) -> None:
    _, scalar, _ = _check_kind(holder, name)
    n = len(value) if isinstance(value, list) else 0
    if not isinstance(value, list) or not f.min_count <= n <= f.max_count:
        count = str(f.max_count) if f.min_count == f.max_count else f"at most {f.max_count}"
        got = f"{n} entries" if isinstance(value, list) else _shown(value)
        raise SceneError(f"field '{path}' must be an array of {count} {scalar.name} values, got {got}")
    array = getattr(holder, name)
    ctypes.memset(ctypes.addressof(array), 0, ctypes.sizeof(array))
    for i, v in enumerate(value):
        _store_number(holder, name, scalar, v, f"{path}[{i}]", index=i)


def _read_objects(f: _Field, holder: Any, name: str, value: Any, path: str, walk: _Walk) -> None:
    if not isinstance(value, list) or len(value) > f.max_count:
        got = f"{len(value)} entries" if isinstance(value, list) else _shown(value)
        raise SceneError(f"field '{path}' must be an array of at most {f.max_count} objects, got {got}")
    array = getattr(holder, name)
    ctypes.memset(ctypes.addressof(array), 0, ctypes.sizeof(array))
    for i, element in enumerate(value):
        bases = {"": array[i]}
        _apply_defaults(f.table, bases, i)
        _read_object(f.table, element, bases, f"{path}[{i}]", walk)


def _round_half_away(x: float) -> int:
    return int(math.floor(x + 0.5)) if x >= 0 else -int(math.floor(-x + 0.5))


def fill_isp_bracket(frames: Any, iso: int, expo_time: int) -> None:
    """Writes the ISP's own bracket around an exposure into six ``EVCompISOExpoTime`` entries.

    EV 0, -4, -2, 0, +2 in slots 0 to 4, the time scaled by 2^EV and rounded (at least 1 µs), slot 5
    zero: what the tool derives for a scene without ``baseAe.mainFrames``.
    """
    ctypes.memset(ctypes.addressof(frames), 0, ctypes.sizeof(frames))
    for slot, ev in enumerate(_ISP_BRACKET_EV):
        scaled = _round_half_away(expo_time * 2.0 ** (ev / 1000.0))
        frames[slot].frameType = slot
        frames[slot].evComp = ev
        frames[slot].iso = iso
        frames[slot].expoTime = 1 if scaled < 1 else min(scaled, 2**31 - 1)


def _default_histogram(luma: int) -> List[int]:
    centre = 0 if luma < 0 else min(luma, 255)
    weights = [max(_DEFAULT_HIST_HALF_WIDTH + 1 - abs(b - centre), 0) for b in range(r.HIST_BINS)]
    total = sum(weights)
    hist = [w * _DEFAULT_HIST_PIXELS // total for w in weights]
    hist[centre] += _DEFAULT_HIST_PIXELS - sum(hist)
    return hist


def _apply_derived(given: Mapping[str, int], common: Any, frame: Any) -> None:
    if "faceNum" not in given:
        common.faceNum = given.get("faceInfo", 0)
    if "baseAe.baseAeMode" not in given:
        frame.baseAe.baseAeMode = common.metaData.snapShotMode
    if "baseAe.mainFrames" not in given and frame.iso > 0 and frame.expoTime > 0:
        fill_isp_bracket(frame.baseAe.mainFrames, frame.iso, frame.expoTime)
    if "baseAe.subFrames" not in given and frame.isoSub > 0 and frame.expoSub > 0:
        fill_isp_bracket(frame.baseAe.subFrames, frame.isoSub, frame.expoSub)
    if "rawHist" not in given:
        frame.statistics.rawHist = _default_histogram(common.metaData.curLuma)
    if "moonHist" not in given:
        ctypes.memmove(frame.statistics.moonHist, frame.statistics.rawHist, ctypes.sizeof(frame.statistics.moonHist))


def _reject_constant(name: str) -> Any:
    raise ValueError(f"{name} is not JSON")


def _finite_float(text: str) -> float:
    value = float(text)
    if math.isinf(value):
        raise ValueError(f"number overflow parsing '{text}'")
    return value


# ------------------------------------------------------------------ the scene

class Scene:
    """The host records of one capture: a ``CommonInParamT`` and one or more ``FrameInParamT``.

    The library reads the first frame record (``frame``). ``source`` says where the records came
    from, for :meth:`qelvoae.Plan.to_dict`.
    """

    def __init__(self, common: Optional[Any] = None, frames: Optional[Any] = None,
                 source: Optional[Source] = None) -> None:
        self.common = common if common is not None else r.CommonInParamT()
        self.frames = frames if frames is not None else (r.FrameInParamT * 1)()
        if not isinstance(self.common, r.CommonInParamT):
            raise TypeError(f"common must be a CommonInParamT, got {type(self.common).__name__}")
        if isinstance(self.frames, r.FrameInParamT):
            array = (r.FrameInParamT * 1)()
            array[0] = self.frames
            self.frames = array
        if not isinstance(self.frames, ctypes.Array) or self.frames._type_ is not r.FrameInParamT \
                or len(self.frames) < 1:
            raise TypeError("frames must be a FrameInParamT or a non-empty array of them")
        self.source = source or Source()

    @property
    def frame(self) -> Any:
        """The first frame record, the one the library reads."""
        return self.frames[0]

    # ---- reading

    @classmethod
    def default(cls) -> "Scene":
        """The records of an empty scene JSON: every field at its default."""
        return cls.from_json("{}")

    @classmethod
    def from_json(cls, text: Union[str, bytes], label: str = "scene", file: str = "") -> "Scene":
        """The records of a scene JSON text; :class:`SceneError` (its message starting with ``label``)."""
        if isinstance(text, bytes):
            text = text.decode("utf-8")
        if "\0" in text:
            raise SceneError(f"{label}: malformed JSON: a NUL byte at offset {text.index(chr(0))} (a scene is text)")
        try:
            document = json.loads(text, parse_constant=_reject_constant, parse_float=_finite_float)
        except ValueError as e:
            raise SceneError(f"{label}: malformed JSON: {e}") from None
        scene = cls(source=Source("scene", file, file, {}))
        bases = {"common": scene.common, "frame": scene.frame}
        _apply_defaults(SCENE_FIELDS, bases)
        walk = _Walk()
        try:
            _read_object(SCENE_FIELDS, document, bases, "", walk)
        except SceneError as e:
            raise SceneError(f"{label}: {e}") from None
        if walk.unknown:
            names = ", ".join(f"'{n}'" for n in walk.unknown)
            raise SceneError(f"{label}: unknown field{'s' if len(walk.unknown) > 1 else ''} {names}")
        _apply_derived(walk.given, scene.common, scene.frame)
        return scene

    @classmethod
    def load(cls, path: PathLike) -> "Scene":
        """Reads a scene JSON file (OSError when it cannot be read)."""
        name = os.fspath(path)
        with open(name, "rb") as f:
            return cls.from_json(f.read(), f"scene '{name}'", name)

    @classmethod
    def from_raw_bytes(cls, data: bytes, label: str = "raw dump", file: str = "") -> "Scene":
        """The records of a raw dump held in memory."""
        common_size, frame_size = ctypes.sizeof(r.CommonInParamT), ctypes.sizeof(r.FrameInParamT)
        rest = len(data) - common_size
        if len(data) < common_size + frame_size or rest % frame_size:
            raise SceneError(f"{label} holds {len(data)} bytes, not a CommonInParamT ({common_size}) followed by "
                             f"whole FrameInParamT records ({frame_size} bytes each)")
        common = r.CommonInParamT.from_buffer_copy(data, 0)
        frames = (r.FrameInParamT * (rest // frame_size)).from_buffer_copy(data, common_size)
        return cls(common, frames, Source("raw", file, "", {}))

    @classmethod
    def load_raw(cls, path: PathLike) -> "Scene":
        """Reads a raw dump file: ``qelvoae dump-raw``'s output or a host's own."""
        name = os.fspath(path)
        with open(name, "rb") as f:
            return cls.from_raw_bytes(f.read(), f"raw dump '{name}'", name)

    # ---- writing

    def to_raw(self) -> bytes:
        """The records as a raw dump: the common record, then every frame record."""
        return bytes(self.common) + bytes(self.frames)

    def save_raw(self, path: PathLike) -> None:
        """Writes the records as a raw dump, which ``qelvoae run --raw`` replays."""
        with open(os.fspath(path), "wb") as f:
            f.write(self.to_raw())

    def copy(self) -> "Scene":
        """An independent copy of the records."""
        common = r.CommonInParamT.from_buffer_copy(bytes(self.common))
        frames = (r.FrameInParamT * len(self.frames)).from_buffer_copy(bytes(self.frames))
        return Scene(common, frames, replace(self.source, origins=dict(self.source.origins)))

    def set(self, path: str, value: Any) -> None:
        """Sets one scene field by its path (``"aeLV"``, ``"baseAe.aeSyncRatio"``), range-checked.

        Changing ``iso`` or ``expoTime`` does not redo the ISP's bracket: call
        :func:`fill_isp_bracket` with ``frame.baseAe.mainFrames`` for that.
        """
        table: Sequence[_Field] = SCENE_FIELDS
        bases: Dict[str, Any] = {"common": self.common, "frame": self.frame}
        parts = path.split(".")
        for i, part in enumerate(parts):
            f = next((x for x in table if x.name == part), None)
            if f is None:
                raise SceneError(f"field '{path}' is no scene field")
            holder, name = _holder(f, bases)
            if f.kind == "object" and i < len(parts) - 1:
                table, bases = f.table, {"": getattr(holder, name)}
                continue
            if f.kind != "scalar" or i < len(parts) - 1:
                raise SceneError(f"field '{path}' is not a single value")
            _store_scalar(holder, name, value, path)
            return

    def set_image(self, rgb: Any) -> None:
        """Histograms, Bayer grid and scene luma from a linear image (height, width, 3) of 12-bit levels.

        The derivation of :mod:`qelvoae.statistics`, with this scene's white-balance gains; like the
        tool's ``--image``, it sets ``rawHist``, ``moonHist``, ``blocks``, ``curLuma`` and ``avgLuma``.
        """
        from . import statistics

        self._apply(statistics.image_statistics(rgb, self._gains()))

    def set_mosaic(self, cfa: Any, pattern: str = "RGGB") -> None:
        """As :meth:`set_image`, from a CFA mosaic (height, width) of 12-bit levels."""
        from . import statistics

        self._apply(statistics.mosaic_statistics(cfa, pattern, self._gains()))

    def _gains(self) -> Tuple[int, int, int]:
        awb = self.frame.awbStatistics
        return awb.gainR, awb.gainG, awb.gainB

    def _apply(self, stats: Any) -> None:
        stats.apply(self.frame, self.common)
        self.source = replace(self.source, origins={**self.source.origins, "curLuma": "pixels"})

    def __repr__(self) -> str:
        return f"<Scene {self.source.kind} {self.source.file!r}, {len(self.frames)} frame record(s)>"
