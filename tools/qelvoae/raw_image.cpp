/*
 * Turns a camera raw file into the frame's statistics, with LibRaw doing its reading in a child
 * process. DecodeCameraRaw runs the whole path: ReadCameraRawIsolated has the child read the file
 * and encode pattern, levels, metadata and active area as one byte string, which DecodeRawResult
 * checks and unpacks in the parent. DeriveCameraRaw then sets the white-balance gains, if the file
 * has them, and sums the mosaic quad by quad. The gains must be in the frame before the summing,
 * because the histogram's luma is balanced with them.
 */
#include "raw_image.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>

#include <libraw/libraw.h>

#include "image.h"
#include "isolate.h"

namespace qelvoae {

namespace {

constexpr uint16_t kBrightnessValueTag = 0x9203; // EXIF BrightnessValue, APEX Bv
// This type is a pair of signed 32-bit integers, numerator then denominator, hence the 8 bytes
// OnExifTag reads.
constexpr int kTiffSignedRational = 10;

Status RawError(const std::string& label, const std::string& why)
{
    return Status::Error(ExitCode::kImage, "cannot decode " + label + ": " + why);
}

// What LibRaw reports while it reads: it would print data errors on stderr and go on decoding
// made-up values; the first one is kept instead and the file refused.
struct RawReport {
    std::string dataError;
    // Has to be set before the file is opened, as OnExifTag writes through it without a null
    // check.
    PhotoExif* exif = nullptr;
};

// Only the first error is kept, as later ones may just follow from it. A negative offset is how
// LibRaw signals the end of the file.
void OnDataError(void* data, const char* /*file*/, const int offset)
{
    RawReport& report = *static_cast<RawReport*>(data);
    if (report.dataError.empty()) {
        report.dataError = offset < 0 ? "LibRaw: unexpected end of file"
                                      : "LibRaw: data corrupted at offset " + std::to_string(offset);
    }
}

// Shares `dataError` with OnDataError, so whichever of the two is reported first becomes the
// reason given.
void OnMemoryError(void* data, const char* /*file*/, const char* where)
{
    RawReport& report = *static_cast<RawReport*>(data);
    if (report.dataError.empty()) {
        report.dataError = std::string("LibRaw: out of memory in ") + (where != nullptr ? where : "the decoder");
    }
}

// 0x4949 is "II", TIFF's mark for little-endian; any other order is read as big-endian. The bytes
// 05 00 00 00 give 5 in the first case. The copy through memcpy keeps the bit pattern, so negative
// values come out right.
int32_t SignedWord(const unsigned char* p, unsigned order)
{
    const uint32_t v = order == 0x4949 ? (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0]
                                       : (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
    int32_t s;
    std::memcpy(&s, &v, sizeof(s));
    return s;
}

// LibRaw keeps no brightness value of its own; its EXIF walk hands every tag to this callback,
// positioned at the tag's value.
void OnExifTag(void* data, int tag, int type, int count, unsigned order, void* stream, INT64 /*base*/)
{
    RawReport& report = *static_cast<RawReport*>(data);
    // Only the low 16 bits are compared with the tag number. A tag of another type is ignored,
    // since its value would not be two signed words.
    if ((tag & 0xffff) != kBrightnessValueTag || type != kTiffSignedRational || count < 1 || stream == nullptr) {
        return;
    }
    unsigned char bytes[8];
    if (static_cast<LibRaw_abstract_datastream*>(stream)->read(bytes, 1, sizeof(bytes)) != sizeof(bytes)) {
        return;
    }
    const int32_t num = SignedWord(bytes, order);
    const int32_t den = SignedWord(bytes + 4, order);
    // A zero denominator leaves the brightness unset; 7 / 2 is stored as 3.5.
    if (den != 0) {
        report.exif->brightness = static_cast<double>(num) / den;
    }
}

std::string LibRawError(int code)
{
    return std::string("LibRaw: ") + libraw_strerror(code);
}

// The Bayer layouts: LibRaw's filter word repeats every 8 rows and 2 columns; a 2 x 2 pattern
// repeats every 2 rows as well and holds one red, two greens and one blue.
Status ReadPattern(LibRaw& lr, const std::string& label, CfaView& view)
{
    const libraw_iparams_t& id = lr.imgdata.idata;
    if (id.filters == 0) {
        return RawError(label, id.colors == 1 ? "a monochrome raw (no colour filter array)"
                                              : "a linear raw (already demosaiced, no colour filter array)");
    }
    if (id.filters == 9) {
        return RawError(label, "an X-Trans colour filter array (6 x 6), not a 2 x 2 Bayer pattern");
    }
    // LibRaw uses small filter values as codes for special layouts rather than as a pattern word.
    // A non-zero fuji_width marks a sensor whose mosaic is rotated, where rows and columns do not
    // line up with a 2 x 2 quad.
    if (id.filters < 1000 || lr.get_internal_data_pointer()->internal_output_params.fuji_width != 0) {
        return RawError(label, "a colour filter array that is not a 2 x 2 Bayer pattern");
    }
    int counts[3] = {0, 0, 0};
    for (int row = 0; row < 8; ++row) {
        for (int col = 0; col < 2; ++col) {
            // Rows 2 to 7 must repeat rows 0 and 1, because the rest of the code looks only at the
            // first two.
            if (lr.COLOR(row, col) != lr.COLOR(row & 1, col)) {
                return RawError(label, "a colour filter array that is not a 2 x 2 Bayer pattern");
            }
        }
    }
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 2; ++col) {
            const int index = lr.COLOR(row, col);
            // An index outside the four descriptions becomes '?', which is not in "RGB" and is
            // refused below.
            const char name = index >= 0 && index < 4 ? id.cdesc[index] : '?';
            const char* at = std::strchr("RGB", name);
            // strchr also finds the terminating zero, so an empty description has to be tested
            // apart or it would pass as a fourth colour.
            if (name == '\0' || at == nullptr) {
                return RawError(label, std::string("a colour filter of '") + id.cdesc + "', not red, green and blue");
            }
            view.colour[row][col] = static_cast<uint8_t>(at - "RGB");
            ++counts[view.colour[row][col]];
        }
    }
    // DeriveCfaStatistics keeps one position for red, one for blue and two for green, so another
    // mix would leave some of them unset.
    if (counts[0] != 1 || counts[1] != 2 || counts[2] != 1) {
        return RawError(label, "a 2 x 2 pattern without one red, two greens and one blue");
    }
    return Status::Ok();
}

// Black level at each 2 x 2 position: the overall level, the colour's own and the repeating
// pattern's (a pattern larger than 2 x 2 is taken at its first cells).
Status ReadLevels(LibRaw& lr, const std::string& label, CfaView& view)
{
    const libraw_colordata_t& c = lr.imgdata.color;
    const unsigned rows = c.cblack[4];
    const unsigned cols = c.cblack[5];
    // In LibRaw's table entries 0 to 3 are per colour, 4 and 5 the pattern's rows and columns, and
    // the cells start at 6. The product is taken in 64 bits, so huge dimensions cannot wrap round
    // and pass; a pattern that does not fit the table is ignored.
    const bool pattern = rows > 0 && cols > 0 && uint64_t{rows} * cols <= LIBRAW_CBLACK_SIZE - 6;
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 2; ++col) {
            const int index = lr.COLOR(row, col);
            // The parts add up: an overall 64, 2 for the colour and 1 for the cell make 67.
            uint64_t black = uint64_t{c.black} + c.cblack[index & 3];
            if (pattern) {
                // The remainders let a pattern of a single row or column serve both positions.
                black += c.cblack[6 + (row % rows) * cols + (col % cols)];
            }
            // LevelTable divides by white minus black, so an equal or higher black level is
            // refused here.
            if (black >= c.maximum) {
                return RawError(label, "white level " + std::to_string(c.maximum) + " not above the black level " +
                                           std::to_string(black));
            }
            view.black[row][col] = static_cast<uint32_t>(black);
        }
    }
    view.white = c.maximum;
    return Status::Ok();
}

void ReadMetadata(LibRaw& lr, CameraRaw& raw)
{
    const libraw_imgother_t& other = lr.imgdata.other;
    // Zero, negative, infinite and NaN values all count as absent, so what is stored can be
    // divided by or passed to a logarithm.
    const auto positive = [](float v) { return std::isfinite(v) && v > 0 ? std::optional<double>(v) : std::nullopt; };
    raw.exif.iso = positive(other.iso_speed);
    raw.exif.exposureSeconds = positive(other.shutter);
    raw.exif.fNumber = positive(other.aperture);
    // The brightness is already there if the file has one: OnExifTag stored it while the file was
    // being opened.
    raw.exif.found = raw.exif.iso || raw.exif.exposureSeconds || raw.exif.fNumber || raw.exif.brightness;
    const float* mul = lr.imgdata.color.cam_mul;
    // All three multipliers are required, since SetGains divides red and blue by green.
    raw.balance.found = positive(mul[0]) && positive(mul[1]) && positive(mul[2]);
    if (raw.balance.found) {
        raw.balance.red = mul[0];
        raw.balance.green = mul[1];
        raw.balance.blue = mul[2];
    }
    raw.camera = std::string(lr.imgdata.idata.make) + " " + lr.imgdata.idata.model;
}

// Reads the active area of the mosaic after the size is known to be acceptable.
Status Unpack(LibRaw& lr, const std::string& label, const RawReport& report, CfaView& view)
{
    const int code = lr.unpack();
    if (code != LIBRAW_SUCCESS) {
        // The error caught by the callback is more precise than LibRaw's return code, so it is
        // preferred.
        return RawError(label, report.dataError.empty() ? LibRawError(code) : report.dataError);
    }
    // LibRaw can report success after meeting corrupt data; the recorded error refuses the file
    // all the same.
    if (!report.dataError.empty()) {
        return RawError(label, report.dataError);
    }
    const libraw_rawdata_t& data = lr.imgdata.rawdata;
    // raw_image is set only for data with one value per pixel; without it there is no mosaic to
    // read.
    if (data.raw_image == nullptr) {
        return RawError(label, "a linear raw (already demosaiced, no colour filter array)");
    }
    const libraw_image_sizes_t& s = data.sizes;
    // The copy in ReadCameraRaw relies on these bounds. The pitch is in bytes, so half of it is
    // the number of 16-bit values in a line.
    if (uint64_t{s.left_margin} + s.width > s.raw_width || uint64_t{s.top_margin} + s.height > s.raw_height ||
        s.raw_pitch / 2 < s.raw_width) {
        return RawError(label, "an active area outside the sensor readout");
    }
    // Points into LibRaw's own buffer, so it is valid only as long as `lr` lives.
    view.values = data.raw_image;
    view.pitch = s.raw_pitch / 2;
    view.left = s.left_margin;
    view.top = s.top_margin;
    view.width = s.width;
    view.height = s.height;
    return Status::Ok();
}

// A 12-bit level for every sensor value at one position of the pattern: black subtracted, the
// white level at full scale, clipped there.
std::vector<uint16_t> LevelTable(uint32_t black, uint32_t white)
{
    std::vector<uint16_t> table(UINT16_MAX + 1);
    // Must not be zero: ReadLevels and Consistent both demand a black level below white.
    const uint64_t range = white - black;
    for (uint32_t v = 0; v <= UINT16_MAX; ++v) {
        const uint64_t above = v > black ? v - black : 0;
        // Half the range is added to round to nearest. With black 64 and white 1023, a value of 64
        // or less gives 0, 1023 gives kLevelMax, and anything above is clipped to that.
        const uint64_t level = (above * kLevelMax + range / 2) / range;
        table[v] = static_cast<uint16_t>(level > kLevelMax ? kLevelMax : level);
    }
    return table;
}

// A 12-bit level times gain / divisor, clipped at full scale: the library's own balance (a zero
// divisor counts as 1).
std::vector<uint16_t> BalanceTable(uint32_t gain, uint32_t divisor)
{
    // One entry for every level LevelTable can produce, so its results index this table directly.
    std::vector<uint16_t> table(kLevelMax + 1);
    const uint64_t d = divisor == 0 ? 1 : divisor;
    for (uint32_t v = 0; v <= kLevelMax; ++v) {
        // With gain 512 and divisor 256, level 100 becomes (51200 + 128) / 256 = 200.
        const uint64_t balanced = (uint64_t{v} * gain + d / 2) / d;
        table[v] = static_cast<uint16_t>(balanced > kLevelMax ? kLevelMax : balanced);
    }
    return table;
}

// The decoder process's result: a magic word, whether LibRaw took the file, then either the
// refusal's message or the pattern, levels, metadata and the packed active area. Both ends are
// this program, so the layout is the machine's own; the tool still checks every length and the
// pattern before it trusts a byte, since a child that died mid-write leaves a torn result.
constexpr char kResultMagic[8] = {'Q', 'A', 'E', 'R', 'A', 'W', '1', '\0'};
// Room for the largest active area accepted plus 1 MiB for the fields and texts ahead of it;
// RunIsolated kills a child that sends more.
constexpr size_t kMaxResultBytes = (size_t{1} << 20) + kMaxImagePixels * sizeof(uint16_t);

// Copies the value's bytes as they lie in memory, so it suits plain numbers and arrays of them,
// not types that hold pointers.
template <typename T> void Put(std::string& out, const T& value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof(value));
}

// The length goes first, so that TakeText knows where the text ends.
void PutText(std::string& out, const std::string& text)
{
    Put(out, static_cast<uint32_t>(text.size()));
    out += text;
}

// Walks the child's result from front to back. `at` never passes the end, because a read that asks
// for more than is left fails without moving it; that is also why Left cannot wrap. `bytes` is a
// reference and must outlive the reader.
struct ByteReader {
    const std::string& bytes;
    size_t at = 0;

    size_t Left() const
    {
        return bytes.size() - at;
    }
    bool AtEnd() const
    {
        return at == bytes.size();
    }
    bool TakeBytes(void* to, size_t n)
    {
        if (Left() < n) {
            return false;
        }
        // An empty vector may hand over a null pointer, which memcpy does not allow even for zero
        // bytes.
        if (n != 0) {
            std::memcpy(to, bytes.data() + at, n);
        }
        at += n;
        return true;
    }
    template <typename T> bool Take(T& value)
    {
        return TakeBytes(&value, sizeof(value));
    }
    bool TakeText(std::string& text)
    {
        uint32_t n = 0;
        // The length is checked against what is left before any text is copied, so a torn length
        // cannot cause a huge allocation.
        if (!Take(n) || Left() < n) {
            return false;
        }
        text.assign(bytes, at, n);
        at += n;
        return true;
    }
};

Status Incomplete(const std::string& label)
{
    return RawError(label, "the raw decoder (LibRaw) returned an incomplete result");
}

// What the statistics rely on: one red, two greens and one blue, every black level below white.
bool Consistent(const CfaView& view)
{
    int counts[3] = {0, 0, 0};
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 2; ++col) {
            // A colour above 2 must be turned away before it indexes `counts`.
            if (view.colour[row][col] > 2 || view.black[row][col] >= view.white) {
                return false;
            }
            ++counts[view.colour[row][col]];
        }
    }
    return counts[0] == 1 && counts[1] == 2 && counts[2] == 1;
}

// The metadata as the decoder's reading leaves it: times, sensitivities, apertures and white
// balance multipliers positive, the brightness finite.
bool Plausible(const CameraRaw& raw)
{
    // An absent value passes; only one that is present has to be finite and above zero.
    const auto positive = [](const std::optional<double>& v) { return !v || (std::isfinite(*v) && *v > 0); };
    const AsShotBalance& b = raw.balance;
    const bool balance = !b.found || (positive(b.red) && positive(b.green) && positive(b.blue));
    return balance && positive(raw.exif.exposureSeconds) && positive(raw.exif.iso) && positive(raw.exif.fNumber) &&
           (!raw.exif.brightness || std::isfinite(*raw.exif.brightness));
}

// Makes the view describe the mosaic's own packed copy, with no margins and lines exactly `width`
// long. Resizing `values` afterwards would leave the view's pointer dangling, so this comes after
// the last resize.
void PointAtValues(RawMosaic& mosaic)
{
    CfaView& view = mosaic.view;
    view.values = mosaic.values.data();
    view.pitch = view.width;
    view.left = 0;
    view.top = 0;
}

} // namespace

// Gains are in 1/256 steps with green fixed at 256: red 2.1 over green 1.0 gives 537.6, stored as
// 538. They are held between 1 and UINT16_MAX. The green multiplier must not be zero, which
// ReadMetadata and Plausible ensure for a balance marked as found.
void SetGains(const AsShotBalance& balance, FrameInParamT& frame)
{
    const auto word = [&](double multiplier) {
        const double g = std::round(256.0 * multiplier / balance.green);
        return g < 1 ? 1u : (g > UINT16_MAX ? static_cast<uint32_t>(UINT16_MAX) : static_cast<uint32_t>(g));
    };
    frame.awbStatistics.gainR = word(balance.red);
    frame.awbStatistics.gainG = 256;
    frame.awbStatistics.gainB = word(balance.blue);
}

// Treats each 2 x 2 quad as one pixel with a red, a green and a blue level. An odd last row or
// column is left out: a width of 4001 gives 2000 quads. The colour sums take the levels before
// white balance, and only the luma uses the balanced red and blue, so the frame's gains must
// already be those meant for this photo.
Status DeriveCfaStatistics(const CfaView& view, FrameInParamT& frame)
{
    const uint64_t columns = view.width / 2;
    const uint64_t rows = view.height / 2;
    if (columns == 0 || rows == 0) {
        return Status::Error(ExitCode::kImage, "an active area of " + std::to_string(view.width) + " x " +
                                                   std::to_string(view.height) + " holds no 2 x 2 quad");
    }
    // Asked before the tables are built and the pixels walked, so a refused size costs no work and
    // leaves the frame's statistics untouched.
    Status s = CheckStatisticsSize(columns, rows);
    if (!s.ok()) {
        return s;
    }
    std::vector<uint16_t> level[2][2];
    int red = 0, blue = 0, green[2] = {0, 0}, greens = 0; // positions 0..3 as row * 2 + column
    for (int pos = 0; pos < 4; ++pos) {
        const int row = pos / 2, col = pos % 2;
        // One table per position, since each has its own black level; the loop below then needs a
        // lookup instead of a division per value.
        level[row][col] = LevelTable(view.black[row][col], view.white);
        switch (view.colour[row][col]) {
        case 0:
            red = pos;
            break;
        case 2:
            blue = pos;
            break;
        default:
            // The first green goes to slot 0 and the second to slot 1; the mask keeps the index
            // inside the array.
            green[greens++ & 1] = pos;
        }
    }
    const AWBStatistics& awb = frame.awbStatistics;
    // Green is the reference and stays as it is, so only red and blue need a table.
    const std::vector<uint16_t> balanceR = BalanceTable(awb.gainR, awb.gainG);
    const std::vector<uint16_t> balanceB = BalanceTable(awb.gainB, awb.gainG);
    SampleSums sums;
    const std::vector<uint32_t> columnOf = GridColumns(columns);
    for (uint64_t qy = 0; qy < rows; ++qy) {
        const uint64_t rowBase = GridRowBase(qy, rows);
        // The quad's two sensor lines. The margins are added here, so quad 0 starts at the active
        // area's corner, the same origin the pattern and the black levels are read from.
        const uint16_t* line[2] = {view.values + (view.top + 2 * qy) * view.pitch + view.left,
                                   view.values + (view.top + 2 * qy + 1) * view.pitch + view.left};
        for (uint64_t qx = 0; qx < columns; ++qx) {
            uint32_t quad[4];
            for (int pos = 0; pos < 4; ++pos) {
                quad[pos] = level[pos / 2][pos % 2][line[pos / 2][2 * qx + pos % 2]];
            }
            const uint32_t r = quad[red];
            // The mean of the two greens, with halves rounded up: 100 and 101 give 101.
            const uint32_t g = (quad[green[0]] + quad[green[1]] + 1) / 2;
            const uint32_t b = quad[blue];
            // The histogram's luma is taken after the white balance, as the ISP's luma statistics are.
            sums.Add(rowBase + columnOf[qx], r, g, b, Luma12(balanceR[r], g, balanceB[b]));
        }
    }
    StoreStatistics(sums, false, frame);
    return Status::Ok();
}

// Runs in the child when called through ReadCameraRawIsolated. `opened` tells the caller whether
// LibRaw recognised the file at all, so a raw that is refused later can be told from a file that
// is no raw.
Status ReadCameraRaw(const std::string& bytes, const std::string& label, RawMosaic& mosaic, bool& opened)
{
    mosaic = RawMosaic();
    opened = false;
    // LibRaw's state runs to hundreds of kilobytes: not for the stack.
    auto lr = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
    RawReport report;
    report.exif = &mosaic.raw.exif;
    // The handlers go in before the file is opened, because the EXIF tags are walked and the first
    // errors can turn up during opening.
    lr->set_dataerror_handler(OnDataError, &report);
    lr->set_memerror_handler(OnMemoryError, &report);
    lr->set_exifparser_handler(OnExifTag, &report);
    // LibRaw reads from the caller's buffer instead of copying it, so `bytes` has to stay alive as
    // long as `lr`.
    const int code = lr->open_buffer(const_cast<char*>(bytes.data()), bytes.size());
    if (code != LIBRAW_SUCCESS) {
        return RawError(label, "not a PNG, JPEG or camera raw file (" + LibRawError(code) + ")");
    }
    opened = true;
    // A header may claim any size: refused before LibRaw allocates the readout.
    const libraw_image_sizes_t& sizes = lr->imgdata.sizes;
    const uint64_t readout = uint64_t{sizes.raw_width} * sizes.raw_height;
    if (readout == 0 || readout > kMaxImagePixels) {
        return RawError(
            label,
            "raw image of " + std::to_string(sizes.raw_width) + " x " + std::to_string(sizes.raw_height) + " pixels " +
                (readout == 0 ? "has no pixels"
                              : "is larger than the tool accepts (" + std::to_string(kMaxImagePixels) + " pixels)"));
    }
    CfaView& view = mosaic.view;
    // Each step runs only if the one before succeeded. The levels come after Unpack because LibRaw
    // may still adjust black and white while unpacking.
    Status s = ReadPattern(*lr, label, view);
    s = s.ok() ? Unpack(*lr, label, report, view) : s;
    s = s.ok() ? ReadLevels(*lr, label, view) : s;
    if (!s.ok()) {
        return s;
    }
    ReadMetadata(*lr, mosaic.raw);
    // The active area alone leaves LibRaw's buffer: it is what crosses to the tool's process.
    mosaic.values.resize(uint64_t{view.width} * view.height);
    for (uint32_t row = 0; row < view.height; ++row) {
        // `view` still describes LibRaw's buffer here, margins and pitch included.
        const uint16_t* from = view.values + (view.top + uint64_t{row}) * view.pitch + view.left;
        std::copy(from, from + view.width, mosaic.values.begin() + uint64_t{row} * view.width);
    }
    // Has to follow the copy, which needs the old pointer and margins, and precede the return,
    // when `lr` is destroyed with its buffer.
    PointAtValues(mosaic);
    return Status::Ok();
}

// DecodeRawResult takes the fields in exactly this order and with these types, so a change on one
// side needs the same change on the other.
std::string EncodeRawResult(const Status& status, bool opened, const RawMosaic& mosaic)
{
    std::string out(kResultMagic, sizeof(kResultMagic));
    Put(out, uint8_t{opened});
    Put(out, uint8_t{status.ok()});
    if (!status.ok()) {
        PutText(out, status.message);
        return out;
    }
    const CfaView& view = mosaic.view;
    Put(out, view.width);
    Put(out, view.height);
    Put(out, view.white);
    Put(out, view.colour);
    Put(out, view.black);
    const PhotoExif& exif = mosaic.raw.exif;
    Put(out, uint8_t{exif.found});
    // An absent value is written as a flag of 0 and a zero in its place, so these fields take the
    // same room in every result.
    for (const std::optional<double>* field : {&exif.exposureSeconds, &exif.iso, &exif.fNumber, &exif.brightness}) {
        Put(out, uint8_t{field->has_value()});
        Put(out, field->value_or(0));
    }
    const AsShotBalance& balance = mosaic.raw.balance;
    Put(out, uint8_t{balance.found});
    Put(out, balance.red);
    Put(out, balance.green);
    Put(out, balance.blue);
    PutText(out, mosaic.raw.camera);
    // The pixels come last and without a count: the reader works it out from width times height.
    const size_t at = out.size();
    out.resize(at + mosaic.values.size() * sizeof(uint16_t));
    std::memcpy(&out[at], mosaic.values.data(), mosaic.values.size() * sizeof(uint16_t));
    return out;
}

// Unpacks what EncodeRawResult wrote. On an error `mosaic` may be partly filled, so the status has
// to be looked at first.
Status DecodeRawResult(const std::string& message, const std::string& label, RawMosaic& mosaic, bool& opened)
{
    mosaic = RawMosaic();
    opened = false;
    ByteReader in{message};
    char magic[sizeof(kResultMagic)] = {};
    uint8_t wasOpened = 0, succeeded = 0;
    if (!in.Take(magic) || std::memcmp(magic, kResultMagic, sizeof(magic)) != 0 || !in.Take(wasOpened) ||
        !in.Take(succeeded)) {
        return Incomplete(label);
    }
    opened = wasOpened != 0;
    // A result that claims success without an opened file contradicts itself and counts as torn.
    if (succeeded != 0 && !opened) {
        return Incomplete(label);
    }
    if (succeeded == 0) {
        std::string why;
        // A refusal must be one non-empty line with nothing behind it, else the message itself is
        // taken for damaged.
        if (!in.TakeText(why) || !in.AtEnd() || why.empty() || why.find('\n') != std::string::npos) {
            return Incomplete(label);
        }
        // The message was built with the label in the child, so it is not wrapped in RawError a
        // second time.
        return Status::Error(ExitCode::kImage, why);
    }
    CfaView& view = mosaic.view;
    PhotoExif& exif = mosaic.raw.exif;
    AsShotBalance& balance = mosaic.raw.balance;
    uint8_t exifFound = 0, balanceFound = 0;
    bool ok = in.Take(view.width) && in.Take(view.height) && in.Take(view.white) && in.Take(view.colour) &&
              in.Take(view.black) && in.Take(exifFound);
    for (std::optional<double>* field : {&exif.exposureSeconds, &exif.iso, &exif.fNumber, &exif.brightness}) {
        uint8_t present = 0;
        double value = 0;
        // Once a read has failed, `ok` stops the later ones and `present` stays 0, so the field
        // remains empty.
        ok = ok && in.Take(present) && in.Take(value);
        if (present != 0) {
            *field = value;
        }
    }
    ok = ok && in.Take(balanceFound) && in.Take(balance.red) && in.Take(balance.green) && in.Take(balance.blue) &&
         in.TakeText(mosaic.raw.camera);
    exif.found = exifFound != 0;
    balance.found = balanceFound != 0;
    const uint64_t count = uint64_t{view.width} * view.height;
    // Everything is checked before the pixels are allocated. The bytes left must match exactly:
    // 4000 x 3000 needs 24,000,000, and one more or less is refused.
    if (!ok || count > kMaxImagePixels || in.Left() != count * sizeof(uint16_t) || !Consistent(view) ||
        !Plausible(mosaic.raw)) {
        return Incomplete(label);
    }
    mosaic.values.resize(count);
    in.TakeBytes(mosaic.values.data(), count * sizeof(uint16_t));
    PointAtValues(mosaic);
    return Status::Ok();
}

// What the child stores in its memory is lost when it exits, so the result has to come back as
// encoded bytes. The references captured by the lambda still work there, as the child has a copy
// of the parent's memory.
Status ReadCameraRawIsolated(const std::string& bytes, const std::string& label, RawMosaic& mosaic, bool& opened,
                             RawReader reader, int timeoutMs)
{
    const IsolatedRun run = RunIsolated(
        [&] {
            RawMosaic read;
            bool wasOpened = false;
            const Status s = reader(bytes, label, read, wasOpened);
            return EncodeRawResult(s, wasOpened, read);
        },
        timeoutMs, kMaxResultBytes);
    // A crash, a timeout or too much output becomes an ordinary refusal, with the outputs reset so
    // that nothing from an earlier file remains.
    if (run.end != IsolatedRun::End::kFinished) {
        mosaic = RawMosaic();
        opened = false;
        return RawError(label, "the raw decoder (LibRaw) " + DescribeEnd(run, timeoutMs));
    }
    return DecodeRawResult(run.output, label, mosaic, opened);
}

Status DeriveCameraRaw(const RawMosaic& mosaic, const std::string& label, FrameInParamT& frame,
                       std::vector<std::string>& assumed)
{
    // Set before the statistics are derived, which read these gains. Without a recorded balance
    // the frame keeps its own, and the values used are listed as assumed.
    if (mosaic.raw.balance.found) {
        SetGains(mosaic.raw.balance, frame);
    } else {
        const AWBStatistics& awb = frame.awbStatistics;
        assumed.push_back("white balance " + std::to_string(awb.gainR) + "/" + std::to_string(awb.gainG) + "/" +
                          std::to_string(awb.gainB) + " (scene; the file records none)");
    }
    const Status s = DeriveCfaStatistics(mosaic.view, frame);
    // DeriveCfaStatistics does not know the file, so its message gets the label here.
    return s.ok() ? s : RawError(label, s.message);
}

Status DecodeCameraRaw(const std::string& bytes, const std::string& label, FrameInParamT& frame, CameraRaw& raw,
                       bool& opened, std::vector<std::string>& assumed)
{
    RawMosaic mosaic;
    Status s = ReadCameraRawIsolated(bytes, label, mosaic, opened);
    // Handed over even on failure, when it may be empty or incomplete; the frame is touched only
    // after a successful read.
    raw = mosaic.raw;
    return s.ok() ? DeriveCameraRaw(mosaic, label, frame, assumed) : s;
}

} // namespace qelvoae
