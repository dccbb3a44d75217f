#!/usr/bin/env python3
"""Writes the small seed corpora under fuzz/corpus/ (input layouts: fuzz_support.h, README.md) and the
tiny camera raw files under fuzz/raw_files/ that gen_seeds.cpp turns into fuzz_raw_result seeds."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    d = os.path.join(HERE, 'raw_files') if target == 'raw_files' else os.path.join(HERE, 'corpus', target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), 'wb') as f:
        f.write(data)


TUNINGS = {
    'empty': b'<AEConfig/>',
    'global': b'<AEConfig><Global><ProductName>230103</ProductName><CameraID>1</CameraID>'
              b'<isOpenAwb>1</isOpenAwb></Global></AEConfig>',
    'lists': b'<AEConfig><BaseAE><LvList>100 90 80 70 60</LvList></BaseAE>'
             b'<RHDRControl><RHDRISOTable50HZ3>200</RHDRISOTable50HZ3><DrList>500 600 700</DrList>'
             b'</RHDRControl></AEConfig>',
    'sections': b'<?xml version="1.0"?>\n<AEConfig>\n <Global/>\n <RHDRControl/>\n <AIRAWControl/>\n'
                b' <UltraISO_RHDR/>\n <BaseAE/>\n <SuperNight/>\n</AEConfig>\n',
    'unclosed': b'<AEConfig><Global><ProductName>2301',
}
for name, xml in TUNINGS.items():
    write('tuning', name + '.xml', xml)


def capture(mode, record=b''):
    body = bytes([mode]) + record
    return struct.pack('<H', len(body)) + body


# One capture per snapshot mode, the tuning variants in turn; then a few sequences.
for mode in range(16):
    write('capture', 'mode%02d' % mode, bytes([mode % 4]) + capture(mode))
common = struct.pack('<B3x', 1) + struct.pack('<4i', 0, 0, 100, 100) + struct.pack('<2i', 0, 0)
write('capture', 'sequence_airaw_ellip', bytes([2]) + capture(1) + capture(2) + capture(1))
write('capture', 'sequence_with_record', bytes([1]) + capture(240, common) + capture(12))

for mode in (1, 2, 10, 12):
    xml = TUNINGS['global']
    write('tuning_capture', 'mode%02d' % mode, struct.pack('<H', len(xml)) + xml + capture(mode))

# ReCalcEvArray: flags 0, the record, then the arrays.
def ev_record(main, sub, iso_zsl=100, expo_zsl=10000, iso_pre=100, expo_pre=20000):
    rec = struct.pack('<Q6iQi', 0, len(main), iso_zsl, expo_zsl, iso_pre, expo_pre, 0, 0, len(sub))
    rec += bytes(20) + struct.pack('<2i', 100, 2500) + bytes(8)
    return rec.ljust(80, b'\0')

# The fuzzer maps a count c to c % 24 - 2, so store c + 2.
def ev_seed(main, sub):
    rec = bytearray(ev_record(main, sub))
    struct.pack_into('<i', rec, 8, len(main) + 2)
    struct.pack_into('<i', rec, 40, len(sub) + 2)
    arrays = b''.join(struct.pack('<i', v) for v in main + sub)
    return bytes([0]) + bytes(rec) + arrays

write('outside_capture', 'ev_shift', ev_seed([0, -2000, 0, 2000], [0, -2000, 2000]))
write('outside_capture', 'ev_no_sub', bytes([0x40]) + ev_seed([0, 1000], [])[1:])

def manual_seed(types, flags=1):
    n = len(types)
    rec = bytearray(384)
    struct.pack_into('<4i', rec, 0, 200, 20000, 100, 20000)
    struct.pack_into('<2I', rec, 40, n, 0)
    struct.pack_into('<i', rec, 48, 100)
    struct.pack_into('<I', rec, 352, n)
    arrays = b''.join(struct.pack('<H', 100) for _ in types)
    arrays += b''.join(struct.pack('<I', 20000) for _ in types)
    arrays += b''.join(struct.pack('<i', t) for t in types)
    return bytes([flags]) + bytes(rec) + arrays

write('outside_capture', 'manual_three', manual_seed([1, 3, 4]))
write('outside_capture', 'manual_host_context', manual_seed([2, 3], flags=1 | 0x08))


# Camera raw files: tiny little-endian DNGs (a 24 x 24 mosaic at 8 bits, so a seed stays small),
# one per colour filter, one with masked borders, one monochrome, one that claims a huge readout.
def dng(width, height, photometric=32803, pattern=(0, 1, 1, 2), active=None, samples=1):
    pixels = bytes((x * 7 + y * 13) & 0xff for y in range(height) for x in range(width) for _ in range(samples))
    entries = []  # (tag, type, count, payload bytes)

    def add(tag, typ, values):
        fmt = {1: 'B', 2: 'B', 3: 'H', 4: 'I', 5: 'II', 10: 'ii'}[typ]
        flat = [v for value in values for v in (value if isinstance(value, tuple) else (value,))]
        entries.append((tag, typ, len(values), struct.pack('<%d%s' % (len(flat), fmt[-1]), *flat)))

    add(254, 4, [0])
    add(256, 4, [width])
    add(257, 4, [height])
    add(258, 3, [8] * samples)
    add(259, 3, [1])
    add(262, 3, [photometric])
    add(271, 2, list(b'Qelvo\0'))
    add(273, 4, [0])  # the data offset, set below
    add(277, 3, [samples])
    add(278, 4, [height])
    add(279, 4, [len(pixels)])
    if photometric == 32803:
        add(33421, 3, [2, 2])
        add(33422, 1, list(pattern))
    add(50706, 1, [1, 4, 0, 0])
    add(50714, 4, [16])
    add(50717, 4, [250])
    add(50728, 5, [(1, 2), (1, 1), (2, 3)])
    if active:
        add(50829, 4, list(active))
    entries.sort()
    ifd_size = 2 + 12 * len(entries) + 4
    extra_at = 8 + ifd_size
    extra = b''
    ifd = struct.pack('<H', len(entries))
    data_at = extra_at + sum(len(e[3]) for e in entries if len(e[3]) > 4)
    for tag, typ, count, payload in entries:
        if tag == 273:
            payload = struct.pack('<I', data_at)
        if len(payload) > 4:
            ifd += struct.pack('<HHII', tag, typ, count, extra_at + len(extra))
            extra += payload
        else:
            ifd += struct.pack('<HHI', tag, typ, count) + payload.ljust(4, b'\0')
    return b'II*\0' + struct.pack('<I', 8) + ifd + struct.pack('<I', 0) + extra + pixels


for name, pattern in (('rggb', (0, 1, 1, 2)), ('bggr', (2, 1, 1, 0)), ('grbg', (1, 0, 2, 1))):
    write('raw_files', name + '.dng', dng(24, 24, pattern=pattern))
write('raw_files', 'masked.dng', dng(28, 26, active=(2, 4, 26, 28)))
write('raw_files', 'monochrome.dng', dng(24, 24, photometric=34892))
write('raw_files', 'linear.dng', dng(24, 24, photometric=34892, samples=3))
huge = bytearray(dng(24, 24))
struct.pack_into('<I', huge, 8 + 2 + 12 * 1 + 8, 40000)  # ImageWidth, the second entry
struct.pack_into('<I', huge, 8 + 2 + 12 * 2 + 8, 40000)  # ImageLength
write('raw_files', 'huge.dng', bytes(huge))
