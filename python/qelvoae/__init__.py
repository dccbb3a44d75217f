"""Python access to libQelvoAEV2, the camera auto-exposure decision library.

A pure-Python package: ``ctypes`` over the installed ``libQelvoAEV2.so.3`` (found as the dynamic
loader finds it, or at the path in ``QELVOAE_LIBRARY``). The library keeps one global context, so
one :class:`Library` can be open per process; :func:`map_captures` spreads a corpus over worker
processes.

>>> import qelvoae
>>> with qelvoae.Library("/usr/share/qelvoae/tuning/typical.xml") as lib:    # doctest: +SKIP
...     plan = lib.capture(qelvoae.Scene.load("/usr/share/qelvoae/scenes/default.json"))
...     print(plan.frame(qelvoae.LONG_FRAME).ev)
"""

from ._native import LIBRARY_ENV, LogLevel, LogRecord, library_path
from .library import (CHECK_BAD_FRAME, CHECK_NO_FRAMES, CHECK_OK, CallError, CaptureError, EvArrays, InitError,
                      Library, LibraryBusyError, ManualFrame, ManualRefresh, QelvoaeError, calc_ev, check_records,
                      map_captures, recalc_ev_array, refresh_manual_ae)
from .plan import (ELLIP_EXIF_INFO_NAMES, EXIF_INFO_NAMES, MEASUREMENTS, OUTPUT_SCHEMA_VERSION, SLOT_NAMES, Exif,
                   Frame, NightFrame, Plan, Source)
from .records import LIBRARY_VERSION
from .scene import Scene, SceneError, fill_isp_bracket

# The library's version as the package's: QAE_LIBRARY_VERSION's digit pairs, 30047 = 3.0.47.
__version__ = f"{LIBRARY_VERSION // 10000}.{LIBRARY_VERSION // 100 % 100}.{LIBRARY_VERSION % 100}"

# Frame types; in every frame array the slot index equals the frame type.
PREVIEW_FRAME = 0
SUPER_SHORT_FRAME = 1
SHORT_FRAME = 2
NORMAL_FRAME = 3
LONG_FRAME = 4

__all__ = [
    "__version__", "LIBRARY_ENV", "LIBRARY_VERSION", "library_path", "LogLevel", "LogRecord",
    "Library", "QelvoaeError", "InitError", "CaptureError", "CallError", "LibraryBusyError",
    "Plan", "Frame", "NightFrame", "Exif", "Source", "SLOT_NAMES", "EXIF_INFO_NAMES", "ELLIP_EXIF_INFO_NAMES",
    "MEASUREMENTS", "OUTPUT_SCHEMA_VERSION", "Scene", "SceneError", "fill_isp_bracket",
    "EvArrays", "ManualFrame", "ManualRefresh", "recalc_ev_array", "refresh_manual_ae", "calc_ev", "check_records",
    "CHECK_OK", "CHECK_NO_FRAMES", "CHECK_BAD_FRAME", "map_captures",
    "PREVIEW_FRAME", "SUPER_SHORT_FRAME", "SHORT_FRAME", "NORMAL_FRAME", "LONG_FRAME",
]
