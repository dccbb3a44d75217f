"""The host records of ``QelvoAEV2.h`` as ctypes structures.

Every record is described once, in :data:`RECORD_LAYOUTS`: its fields in header order with their
type and element count, and whether the header packs it. The ctypes classes are built from that
description, so they follow the same alignment rules as the C compiler; the layout test compares
every offset and size with ``offsetof``/``sizeof`` of a C program compiled against the header.

Writing a field checks the value against the field's C type first (an ISO of ``2**40`` or a luma
of ``-1`` in a ``u32`` is refused with :class:`ValueError` instead of being wrapped the way plain
ctypes would): integers must lie within the type's range, floats within the single-precision
range, names must fit their array with a terminating NUL. An array field takes any sequence or
numpy array of the right length.
"""

from __future__ import annotations

import ctypes
import math
import struct
from typing import Any, Dict, FrozenSet, Iterable, List, Mapping, NamedTuple, Optional, Sequence, Tuple, Type

__all__ = [
    "RECORD_LAYOUTS",
    "FieldSpec",
    "RecordLayout",
    "record_class",
    "ScalarType",
    "SCALAR_TYPES",
    "AeMetaData",
    "AeFaceInfo",
    "CommonInParamT",
    "AeStatistics",
    "AwbBlockT",
    "AWBStatistics",
    "CamInfoT",
    "EVCompISOExpoTime",
    "BaseAeResultT",
    "FrameInParamT",
    "AeExifAreaT",
    "SuperNightFrameT",
    "AeOutputData",
    "AeExpoParamT",
    "ManualAEParamsIps2QaeT",
    "QelvoAEStatInfoT",
    "FRAME_SLOTS",
    "MAX_FACES",
    "AWB_BLOCKS",
    "HIST_BINS",
    "NAME_LEN",
    "SUPER_NIGHT_FRAMES",
    "STAT_BUFFER_SIZE",
    "STAT_RECORD_OFFSET",
    "LIBRARY_VERSION",
]

# The header's sizes (QAE_* macros).
FRAME_SLOTS = 6
MAX_FACES = 10
AWB_BLOCKS = 4096
HIST_BINS = 256
NAME_LEN = 32
SUPER_NIGHT_FRAMES = 16
STAT_BUFFER_SIZE = 4212
STAT_RECORD_OFFSET = 116
LIBRARY_VERSION = 30047


class ScalarType(NamedTuple):
    """A C scalar type of the records: its ctypes type and, for integers, its range."""

    name: str
    ctype: Any
    lo: Optional[int]
    hi: Optional[int]


_FLT_MAX = struct.unpack("<f", b"\xff\xff\x7f\x7f")[0]

SCALAR_TYPES: Dict[str, ScalarType] = {
    "i32": ScalarType("i32", ctypes.c_int32, -(2**31), 2**31 - 1),
    "u32": ScalarType("u32", ctypes.c_uint32, 0, 2**32 - 1),
    "u16": ScalarType("u16", ctypes.c_uint16, 0, 2**16 - 1),
    "u8": ScalarType("u8", ctypes.c_uint8, 0, 2**8 - 1),
    "f32": ScalarType("f32", ctypes.c_float, None, None),
    # A zero-terminated name: char[n] in the header.
    "char": ScalarType("char", ctypes.c_char, None, None),
    "ptr_i32": ScalarType("ptr_i32", ctypes.POINTER(ctypes.c_int32), None, None),
    "ptr_u32": ScalarType("ptr_u32", ctypes.POINTER(ctypes.c_uint32), None, None),
    "ptr_u16": ScalarType("ptr_u16", ctypes.POINTER(ctypes.c_uint16), None, None),
    "ptr_u8": ScalarType("ptr_u8", ctypes.POINTER(ctypes.c_uint8), None, None),
}


class FieldSpec(NamedTuple):
    """One field: its name, a scalar type name or a record name, and its element count (0: not an array)."""

    name: str
    type: str
    length: int = 0


class RecordLayout(NamedTuple):
    """One record of the header: its fields in order; ``packed`` for ``#pragma pack(1)``."""

    fields: Tuple[FieldSpec, ...]
    packed: bool = False


def _f(name: str, type_: str, count: int = 0) -> FieldSpec:
    return FieldSpec(name, type_, count)


def _reserved(name: str, size: int) -> FieldSpec:
    return FieldSpec(name, "u8", size)


# The records in header order, each field as the header declares it. Reserved ranges keep the
# header's names, so a raw dump and the C records agree byte for byte.
RECORD_LAYOUTS: Dict[str, RecordLayout] = {
    "AeMetaData": RecordLayout((
        _f("touchRect", "i32", 4), _f("metaWord4", "i32"), _f("metaWord5", "i32"), _f("snapShotMode", "i32"),
        _f("bandingStep", "i32"), _f("aeLV", "i32"), _f("maxISO", "i32"), _f("curLuma", "i32"),
        _f("frequency", "i32"), _f("rowDepth", "i32"), _f("expoMin", "i32"), _f("metaWord14", "i32"),
        _f("metaWord15", "i32"), _f("dr", "u32"), _f("expoMinSub", "i32"), _f("maxISOSub", "i32"),
        _f("aeState", "i32"), _f("faceLuma", "f32"), _f("expoSubStagger", "i32"), _f("isoSubStagger", "i32"),
    )),
    "AeFaceInfo": RecordLayout((_f("faceData", "u8", 60),)),
    "CommonInParamT": RecordLayout((
        _f("frameCnt", "u8"), _reserved("reserved0", 3), _f("metaData", "AeMetaData"), _reserved("reserved1", 60),
        _f("faceNum", "i32"), _f("faceInfo", "AeFaceInfo", MAX_FACES), _f("commonInfo", "u8", 16),
        _f("captureFrameNum", "i32"), _f("tripod", "i32"), _f("algoType", "i32"),
    )),
    "AeStatistics": RecordLayout((
        _reserved("reserved0", 24576), _f("rawHist", "u32", HIST_BINS), _reserved("reserved1", 1152),
        _f("moonHist", "u32", HIST_BINS), _reserved("reserved2", 25344),
    )),
    "AwbBlockT": RecordLayout((
        _f("ySum", "u32"), _f("rSum", "u32"), _f("gSum", "u32"), _f("bSum", "u32"), _f("reserved0", "u32", 4),
        _f("pixelCount", "u32"), _f("reserved1", "u32"),
    )),
    "AWBStatistics": RecordLayout((
        _f("blocks", "AwbBlockT", AWB_BLOCKS), _f("gainR", "u32"), _f("gainG", "u32"), _f("gainB", "u32"),
    )),
    "CamInfoT": RecordLayout((
        _f("prevcameraID", "i32"), _f("phyCameraID", "i32"), _f("reserved2", "i32"), _f("camWord3", "i32"),
        _f("camValue4", "f32"), _f("camValue5", "f32"), _f("camValue6", "f32"), _f("camValue7", "f32"),
        _f("camHalf8Lo", "u16"), _f("camHalf8Hi", "u16"), _f("reserved9", "i32"),
    )),
    "EVCompISOExpoTime": RecordLayout((
        _f("frameType", "i32"), _f("evComp", "i32"), _f("iso", "i32"), _f("expoTime", "i32"),
    )),
    "BaseAeResultT": RecordLayout((
        _f("mainFrames", "EVCompISOExpoTime", FRAME_SLOTS), _f("subFrames", "EVCompISOExpoTime", FRAME_SLOTS),
        _f("baseAeMode", "i32"), _f("aeSyncRatio", "f32"), _reserved("reserved", 128),
    )),
    "FrameInParamT": RecordLayout((
        _reserved("reserved0", 24), _f("statistics", "AeStatistics"), _f("aeTarget", "i32"), _f("expoTime", "i32"),
        _f("iso", "i32"), _f("awbStatistics", "AWBStatistics"), _f("expoSub", "i32"), _f("isoSub", "i32"),
        _f("faceEvComp", "i32"), _f("fiMain", "i32"), _f("vtsMain", "i32"), _f("fiSub", "i32"), _f("vtsSub", "i32"),
        _f("expoRatioForSeamless", "i32"), _f("reserved1", "i32"), _f("sceneSpeedLv", "i32"), _f("zsl", "i32"),
        _f("NightMode", "i32"), _f("torch", "i32"), _f("stagger", "i32"), _f("va", "f32"), _f("isHdr", "i32"),
        _f("isoManual", "i32"), _f("expoManual", "i32"), _f("temperature", "u8"),
        _f("frameInfoMode", "char", NAME_LEN), _reserved("reserved2", 3), _f("avgLuma", "f32"),
        _f("reservedInfo", "i32"), _f("mainCamInfo", "CamInfoT"), _f("subCamInfo", "CamInfoT"),
        _f("baseAe", "BaseAeResultT"), _f("finalRecomendRes", "i32"), _f("finalRecomendPrivRes", "i32"),
        _f("frameInfo", "char", NAME_LEN), _f("capInterval", "i32"), _f("isBokeh", "u8"), _f("isSportsCap", "u8"),
        _f("hostEllipState", "u8"), _reserved("reserved3", 461),
    )),
    "AeExifAreaT": RecordLayout((
        _f("exifVersion", "i32"), _f("exifInputExpo", "i32"), _f("exifInputIso", "i32"),
        _f("exifSnapShotMode", "u8"), _f("exifFrameNum", "u8"), _f("exifEv", "i32", FRAME_SLOTS),
        _f("exifExpo", "i32", FRAME_SLOTS), _f("exifIso", "i32", FRAME_SLOTS), _f("exifInfo", "i32", 32),
    ), packed=True),
    "SuperNightFrameT": RecordLayout((_f("evComp", "i32"), _f("iso", "i32"), _f("expoTime", "i32"))),
    "AeOutputData": RecordLayout((
        _f("ellipFlag", "i32"), _f("mainFrames", "EVCompISOExpoTime", FRAME_SLOTS), _f("exif", "AeExifAreaT"),
        _reserved("reserved0", 2), _f("subFrames", "EVCompISOExpoTime", FRAME_SLOTS), _reserved("reserved1", 4),
        _f("statInfo", "ptr_u8"), _reserved("reserved2", 4), _f("aeTarget", "u8"), _f("curLuma", "u8"),
        _reserved("reserved3", 2), _f("superNightFrames", "SuperNightFrameT", SUPER_NIGHT_FRAMES),
        _f("isEllipSNight", "u8"), _f("redOverExpo", "u8"), _reserved("reserved4", 998),
    )),
    "AeExpoParamT": RecordLayout((
        _f("evArrayMain", "ptr_i32"), _f("frameNumMain", "i32"), _f("isoZsl", "i32"), _f("expoTimeZsl", "i32"),
        _f("isoPreview", "i32"), _f("expoTimePreview", "i32"), _f("refFrameIndex", "i32"),
        _f("evArraySub", "ptr_i32"), _f("frameNumSub", "i32"), _f("fixShortFrameEv", "u8"),
        _f("frameType", "u8", 19), _f("isoShortFrame", "i32"), _f("expoTimeShortFrame", "i32"),
        _f("refreshManualAeFlag", "u8"),
    )),
    "ManualAEParamsIps2QaeT": RecordLayout((
        _f("isoZslRef", "i32"), _f("expoTimeZslRef", "i32"), _f("isoBase", "i32"), _f("expoTimeBase", "i32"),
        _f("isoArray", "ptr_u16"), _f("expoTimeArray", "ptr_u32"), _f("frameTypeArray", "ptr_i32"),
        _f("aeCount", "u32", 2), _f("expoMin", "i32"), _f("bandingStep", "i32"), _f("stagger", "i32"),
        _f("aeLV", "i32"), _f("frameInfoMode", "char", NAME_LEN), _f("configPath", "char", 256),
        _f("frameCount", "u32"), _reserved("reserved0", 4), _f("evArray", "ptr_i32"), _f("isoStagger", "i32"),
        _f("expoTimeStagger", "i32"), _f("routerFrameNum", "u8"),
    )),
    "QelvoAEStatInfoT": RecordLayout((
        _f("versionTag", "char", 40), _f("productName", "i32"), _f("iso", "i32"), _f("expoTime", "i32"),
        _f("isoSub", "i32"), _f("expoSub", "i32"), _f("mainIso", "i32", FRAME_SLOTS),
        _f("mainExpoTime", "i32", FRAME_SLOTS), _f("mainEvComp", "i32", FRAME_SLOTS),
        _f("subIso", "i32", FRAME_SLOTS), _f("subExpoTime", "i32", FRAME_SLOTS), _f("subEvComp", "i32", FRAME_SLOTS),
        _f("runMessage", "char", 256), _f("frameInfoMode", "char", NAME_LEN), _f("frameInfo", "char", NAME_LEN),
        _f("touchRect", "i32", 4), _f("metaWord4", "i32"), _f("metaWord5", "i32"), _f("aeTarget", "i32"),
        _f("snapShotModeName", "char", NAME_LEN), _f("baseAeModeName", "char", NAME_LEN), _f("bandingStep", "i32"),
        _f("aeLV", "i32"), _f("maxISO", "i32"), _f("curLuma", "i32"), _f("frequency", "i32"), _f("rowDepth", "i32"),
        _f("expoMin", "i32"), _f("metaWord14", "i32"), _f("metaWord15", "i32"), _f("dr", "i32"),
        _f("expoMinSub", "i32"), _f("faceEvComp", "i32"), _f("fiMain", "i32"), _f("vtsMain", "i32"),
        _f("fiSub", "i32"), _f("vtsSub", "i32"), _f("expoRatioForSeamless", "i32"), _f("faceNum", "i32"),
        _f("touched", "u8"), _f("captureFrameNum", "i32"), _f("tripod", "i32"), _f("commonReserved", "i32"),
        _f("algoType", "i32"), _f("airawMode", "i32"), _f("ellipMode", "i32"), _f("statPresetA", "i32"),
        _f("statPresetB", "i32"), _f("statPresetC", "i32"), _f("statPresetD", "i32"), _f("ratioWords", "i32", 7),
        _f("evRangeWords", "i32", 4), _f("overExpoR", "i32"), _f("evLongTab", "i32"), _f("evLongLv", "i32"),
        _f("longExpoEV1", "i32"), _f("evShortTab", "i32"), _f("evShortLv", "i32"), _f("shortExpoEV1", "i32"),
        _f("bandingValue", "i32"), _f("cameraName", "char", NAME_LEN), _reserved("reserved0", 8),
        _f("isOpenAwb", "i32"), _reserved("reserved1", 24), _f("isOpenExpoPreset", "i32"),
        _f("isOpenBandingCheck", "i32"), _reserved("reserved2", 4), _f("sceneSpeedLv", "i32"),
        _reserved("reserved3", 4), _f("zsl", "i32"), _f("seamless", "i32"), _f("NightMode", "i32"),
        _f("torch", "i32"), _f("stagger", "i32"), _f("isHdr", "i32"), _f("va", "f32"), _f("isoManual", "i32"),
        _f("expoManual", "i32"), _f("temperature", "i32"), _f("avgLuma", "f32"), _f("mainCamHalf8Hi", "i32"),
        _f("mainCamHalf8Lo", "i32"), _f("mainCamValue7", "i32"), _f("subCamWord3", "i32"),
        _f("subCamValue5", "i32"), _f("subCamValue4", "i32"), _f("subCamValue6x10", "i32"),
        _f("mainPrevCameraID", "i32"), _f("mainPhyCameraID", "i32"), _f("subPrevCameraID", "i32"),
        _f("subPhyCameraID", "i32"), _f("useQaeAiraw", "i32"), _f("useQaeEllip", "i32"), _f("useQaeShdr", "i32"),
        _f("useQaeOzMoon", "i32"), _f("aeState", "i32"), _f("faceLuma", "f32"), _f("aeSyncRatio", "f32"),
        _f("finalRecomendRes", "i32"), _f("finalRecomendPrivRes", "i32"), _f("capInterval", "i32"),
        _f("initRunTime", "f32"), _f("frameRunTime", "f32"), _f("redOverMax", "i32", 4),
        _f("paramLoadMode", "i32"), _f("ellipState", "i32"), _f("isBokeh", "i32"), _f("isSportsCap", "i32"),
        _f("version", "i32"),
    ), packed=True),
}


def _check_scalar(record: str, field: str, kind: ScalarType, value: Any) -> Any:
    """The value as the field's ctypes type takes it, or ValueError/TypeError naming the field."""
    where = f"{record}.{field}"
    if kind.lo is not None:
        if isinstance(value, bool) or not isinstance(value, int) and not _is_numpy_integer(value):
            raise TypeError(f"{where} must be an integer ({kind.name}), got {value!r}")
        integer = int(value)
        if not kind.lo <= integer <= kind.hi:  # type: ignore[operator]
            raise ValueError(f"{where} = {integer} is out of range ({kind.name}, {kind.lo}..{kind.hi})")
        return integer
    if kind.name == "f32":
        if isinstance(value, bool) or not isinstance(value, (int, float)) and not _is_numpy_number(value):
            raise TypeError(f"{where} must be a number (f32), got {value!r}")
        number = float(value)
        if not math.isfinite(number) or abs(number) > _FLT_MAX:
            raise ValueError(f"{where} = {number} is outside the f32 range")
        return number
    return value


def _check_name(record: str, field: str, size: int, value: Any) -> bytes:
    where = f"{record}.{field}"
    if isinstance(value, str):
        value = value.encode("utf-8")
    if not isinstance(value, bytes):
        raise TypeError(f"{where} must be a str or bytes, got {value!r}")
    if len(value) >= size or b"\0" in value:
        raise ValueError(f"{where} must be at most {size - 1} bytes without NUL, got {len(value)} bytes")
    return value


def _is_numpy_integer(value: Any) -> bool:
    return type(value).__module__ == "numpy" and hasattr(value, "dtype") and value.dtype.kind in "iu"


def _is_numpy_number(value: Any) -> bool:
    return type(value).__module__ == "numpy" and hasattr(value, "dtype") and value.dtype.kind in "iuf"


class _Record(ctypes.Structure):
    """Base of the generated records: checked field writes (see the module's description)."""

    _checks_: Dict[str, Tuple[str, Any, int]] = {}
    _fieldnames_: FrozenSet[str] = frozenset()

    def __setattr__(self, name: str, value: Any) -> None:
        check = type(self)._checks_.get(name)
        if check is None:
            if not name.startswith("_") and name not in type(self)._fieldnames_:
                raise AttributeError(f"{type(self).__name__} has no field {name!r}")
            super().__setattr__(name, value)
            return
        kind, target, count = check
        if kind == "name":
            text = _check_name(type(self).__name__, name, count, value)
            # The whole array is cleared first, as a host's memset would: no byte of an older name stays.
            ctypes.memset(ctypes.addressof(self) + getattr(type(self), name).offset, 0, count)
            super().__setattr__(name, text)
        elif kind == "array":
            self._set_array(name, target, count, value)
        elif kind == "scalar":
            super().__setattr__(name, _check_scalar(type(self).__name__, name, target, value))
        else:
            if not isinstance(value, target):
                raise TypeError(f"{type(self).__name__}.{name} must be a {target.__name__}, got {type(value).__name__}")
            super().__setattr__(name, value)

    def _set_array(self, name: str, kind: ScalarType, count: int, values: Any) -> None:
        items = _as_sequence(values)
        if len(items) != count:
            raise ValueError(f"{type(self).__name__}.{name} takes {count} values, got {len(items)}")
        checked = [_check_scalar(type(self).__name__, f"{name}[{i}]", kind, v) for i, v in enumerate(items)]
        array = getattr(self, name)
        for i, v in enumerate(checked):
            array[i] = v

    def __repr__(self) -> str:
        return f"<{type(self).__name__} record, {ctypes.sizeof(self)} bytes>"


def _as_sequence(values: Any) -> Sequence[Any]:
    if hasattr(values, "ndim"):
        if values.ndim != 1:
            raise ValueError(f"expected a one-dimensional array, got shape {values.shape}")
        return list(values.tolist())
    if isinstance(values, (str, bytes)) or not isinstance(values, Iterable):
        raise TypeError(f"expected a sequence of numbers, got {values!r}")
    return list(values)


def _build(name: str, layout: RecordLayout, built: Mapping[str, Type[ctypes.Structure]]) -> Type[_Record]:
    fields: List[Tuple[str, Any]] = []
    checks: Dict[str, Tuple[str, Any, int]] = {}
    for member in layout.fields:
        if member.type in SCALAR_TYPES:
            kind = SCALAR_TYPES[member.type]
            ctype = kind.ctype * member.length if member.length else kind.ctype
            if member.type == "char":
                checks[member.name] = ("name", None, member.length)
            elif member.type.startswith("ptr_"):
                pass
            elif member.length:
                checks[member.name] = ("array", kind, member.length)
            else:
                checks[member.name] = ("scalar", kind, 0)
        else:
            nested = built[member.type]
            ctype = nested * member.length if member.length else nested
            checks[member.name] = ("record", ctype, 0)
        fields.append((member.name, ctype))
    namespace: Dict[str, Any] = {
        "_fields_": fields,
        "_checks_": checks,
        "_fieldnames_": frozenset(f for f, _ in fields),
        "__doc__": f"``{name}`` of QelvoAEV2.h ({'packed, ' if layout.packed else ''}fields in header order).",
    }
    if layout.packed:
        namespace["_pack_"] = 1
    return type(name, (_Record,), namespace)


def _build_all() -> Dict[str, Type[_Record]]:
    built: Dict[str, Type[_Record]] = {}
    for name, layout in RECORD_LAYOUTS.items():
        built[name] = _build(name, layout, built)
    return built


_RECORDS = _build_all()

AeMetaData = _RECORDS["AeMetaData"]
AeFaceInfo = _RECORDS["AeFaceInfo"]
CommonInParamT = _RECORDS["CommonInParamT"]
AeStatistics = _RECORDS["AeStatistics"]
AwbBlockT = _RECORDS["AwbBlockT"]
AWBStatistics = _RECORDS["AWBStatistics"]
CamInfoT = _RECORDS["CamInfoT"]
EVCompISOExpoTime = _RECORDS["EVCompISOExpoTime"]
BaseAeResultT = _RECORDS["BaseAeResultT"]
FrameInParamT = _RECORDS["FrameInParamT"]
AeExifAreaT = _RECORDS["AeExifAreaT"]
SuperNightFrameT = _RECORDS["SuperNightFrameT"]
AeOutputData = _RECORDS["AeOutputData"]
AeExpoParamT = _RECORDS["AeExpoParamT"]
ManualAEParamsIps2QaeT = _RECORDS["ManualAEParamsIps2QaeT"]
QelvoAEStatInfoT = _RECORDS["QelvoAEStatInfoT"]


def record_class(name: str) -> Type[_Record]:
    """The ctypes class of a record by its header name."""
    return _RECORDS[name]
