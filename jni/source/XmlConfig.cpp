// Reader of the XML tuning file (tinyxml2): lives for one load on the stack of the loader.
#include "XmlConfig.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <limits>
#include <new>

#include <locale.h>

#include "bounded.h"
#include "ohos_log.h"

using namespace bounded;

namespace {

// Opens the tuning file once; the checks run on that descriptor and the read goes through it, so
// nothing can be swapped in between. A FIFO, device or directory is refused: reading one could
// block the host for ever. O_NONBLOCK only keeps the open itself from waiting on a FIFO.
// Answers the descriptor (-1 when refused) and the size the file had when it was checked.
int OpenTuningFile(const char* filePath, off_t& size)
{
    const int fd = open(filePath, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        QAE_LOGE("cannot open the tuning file: %s", std::strerror(errno));
        return -1;
    }
    struct stat info = {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        QAE_LOGE("the tuning file is not a regular file");
    } else if (info.st_size > XmlConfig::MAX_FILE_BYTES) {
        QAE_LOGE("tuning file is %lld bytes, above the limit of %lld", static_cast<long long>(info.st_size),
                 static_cast<long long>(XmlConfig::MAX_FILE_BYTES));
    } else {
        size = info.st_size;
        return fd;
    }
    (void)close(fd);
    return -1;
}

// The file's bytes in a buffer of the reader's own. The size checked at the open only sizes the
// first buffer: the read itself stops at MAX_FILE_BYTES + 1 bytes, so a file that grows after the
// check (or a file whose size the system does not report) is refused once it passes the limit
// rather than followed. Every byte is read once.
//
// A file that fits `local` (room the caller lends for the read) is read there, off the heap: the
// parser copies the bytes onto the heap anyway, and a heap buffer of ours beside that copy, the
// parser's nodes and the context would pass the allocator's trim threshold, so that every
// Init + Deinit grew the heap and handed it back again (system calls, page faults). Anonymous
// pages mapped for every load keep the heap still too, but were measured some 15 us slower than
// this room. A larger file is read into the heap.
class TuningText {
public:
    TuningText(char* local, size_t localRoom) : local_(local), localRoom_(localRoom) {}

    bool Read(int fd, off_t checkedSize)
    {
        constexpr size_t kFirstRoom = 4096;
        // One byte more than the file had, so that reaching the end takes no second buffer.
        const size_t hint = static_cast<size_t>(checkedSize) + 1;
        if (hint <= localRoom_) {
            bytes_ = local_;
            room_ = localRoom_;
        } else if (!Grow(hint > kFirstRoom ? hint : kFirstRoom)) {
            return false;
        }
        for (;;) {
            if (length_ == room_ && !MakeRoom()) {
                return false;
            }
            const ssize_t got = read(fd, bytes_ + length_, room_ - length_);
            if (got == 0) {
                return true;
            }
            if (got < 0 && errno != EINTR) {
                QAE_LOGE("cannot read the tuning file: %s", std::strerror(errno));
                return false;
            }
            length_ += got > 0 ? static_cast<size_t>(got) : 0;
        }
    }
    const char* Bytes() const
    {
        return bytes_;
    }
    size_t Length() const
    {
        return length_;
    }

private:
    static constexpr size_t LIMIT = static_cast<size_t>(XmlConfig::MAX_FILE_BYTES);

    // The buffer is full: a bigger one, up to the limit and a byte; a file that fills that too is
    // above the limit.
    bool MakeRoom()
    {
        if (room_ > LIMIT) {
            QAE_LOGE("tuning file grew above the limit of %lld bytes while it was read",
                     static_cast<long long>(XmlConfig::MAX_FILE_BYTES));
            return false;
        }
        return Grow(room_ > LIMIT / 2 ? LIMIT + 1 : 2 * room_);
    }

    bool Grow(size_t room)
    {
        std::unique_ptr<char[]> bigger(new (std::nothrow) char[room]);
        if (bigger == nullptr) {
            QAE_LOGE("ptr is nullptr");
            return false;
        }
        if (length_ > 0) {
            std::memcpy(bigger.get(), bytes_, length_);
        }
        heap_ = std::move(bigger);
        bytes_ = heap_.get();
        room_ = room;
        return true;
    }

    char* const local_;
    const size_t localRoom_;
    std::unique_ptr<char[]> heap_;
    char* bytes_ = nullptr; // local_ or heap_
    size_t room_ = 0;
    size_t length_ = 0;
};

bool ReadTuningFile(const char* filePath, TuningText& text)
{
    off_t size = 0;
    const int fd = OpenTuningFile(filePath, size);
    if (fd < 0) {
        return false;
    }
    const bool ok = text.Read(fd, size);
    (void)close(fd);
    return ok;
}

// Element names hash with FNV-1a, mixed with the parent's address.
uint32_t NameHash(const tinyxml2::XMLNode* parent, const char* name, size_t length)
{
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < length; ++i) {
        h = (h ^ static_cast<unsigned char>(name[i])) * 16777619u;
    }
    const auto p = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(parent));
    return h ^ static_cast<uint32_t>((p >> 4) * 0x9E3779B97F4A7C15ull >> 32);
}

// Names are short: a plain loop beats a call into the C library's vectorised compare.
bool SameName(const char* elementName, const char* name, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        if (elementName[i] != name[i]) {
            return false; // also where elementName ends first: its '\0' differs from name[i]
        }
    }
    return elementName[length] == '\0';
}

// ---- list values, read exactly as `std::istringstream >> value` reads them in the "C" locale

bool IsStreamSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A decimal integer with an optional sign at `p`: the end of its digits (`p` itself when there are
// none) and its value, magnitudes beyond 2^32 taken as 2^32: all of them saturate an int32 alike.
const char* ScanDecimal(const char* p, int64_t& value)
{
    const bool negative = *p == '-';
    const char* const digits = p + (negative || *p == '+' ? 1 : 0);
    constexpr uint64_t kBeyond = uint64_t{1} << 32;
    uint64_t magnitude = 0;
    const char* q = digits;
    for (; IsDigit(*q); ++q) {
        magnitude = magnitude >= kBeyond ? kBeyond : magnitude * 10 + static_cast<uint64_t>(*q - '0');
    }
    value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    return q == digits ? p : q;
}

// The end of the decimal integer at `text` (`text` itself when there is none) and its value, as
// strtoll reads it. Text that begins with a sign or a digit needs no white space of the locale
// skipped: it is read here as the C library reads it.
const char* ScanInteger(const char* text, int64_t& value)
{
    if (IsDigit(*text) || *text == '-' || *text == '+') {
        return ScanDecimal(text, value);
    }
    char* stop = nullptr;
    value = std::strtoll(text, &stop, 10);
    return stop;
}

int32_t SaturatedInt32(int64_t v)
{
    constexpr int64_t lo = std::numeric_limits<int32_t>::min();
    constexpr int64_t hi = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v < lo ? lo : (v > hi ? hi : v));
}

// The float of a token [begin, end) of a sign, digits and at most one point, without exponent,
// when its digits make an integer N of at most 2^24 with at most 10 of them after the point: N and
// 10^k are then exact floats and their one rounded quotient is the correctly rounded value the C
// library answers. False (nothing written) for any other token.
bool ShortDecimal(const char* begin, const char* end, float& value)
{
    static constexpr float kPowers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
    constexpr uint32_t kExact = uint32_t{1} << 24;
    const bool negative = *begin == '-';
    uint32_t n = 0;
    int32_t fraction = -1; // digits after the point; -1 before it
    for (const char* p = begin + (negative || *begin == '+' ? 1 : 0); p < end; ++p) {
        if (*p == '.') {
            fraction = 0;
            continue;
        }
        if (!IsDigit(*p) || n >= kExact / 10 + 1 || fraction >= 10) {
            return false;
        }
        n = n * 10 + static_cast<uint32_t>(*p - '0');
        fraction += fraction >= 0 ? 1 : 0;
    }
    if (n > kExact) {
        return false;
    }
    const float q = static_cast<float>(n) / kPowers[fraction < 0 ? 0 : fraction];
    value = negative ? -q : q;
    return true;
}

// Stream extraction never sees the process locale: numbers are read in the "C" locale.
locale_t ClassicLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

// Values of a white-space separated text, one per Next call, with the stream's rules: at the end
// of the text nothing is stored; a token that does not convert stores 0 (an integer out of range
// the nearest bound, a float out of range the largest float) and ends the reading, so every later
// call stores nothing.
class ListScanner {
public:
    explicit ListScanner(const char* text) : p_(text) {}

    bool Next(int32_t& value)
    {
        if (!AtValue()) {
            return false;
        }
        int64_t wide = 0;
        const char* end = ScanDecimal(p_, wide);
        value = SaturatedInt32(wide);
        failed_ = end == p_ || wide != value;
        p_ = end;
        return !failed_;
    }

    bool Next(float& value)
    {
        if (!AtValue()) {
            return false;
        }
        const char* start = p_;
        const bool hasDigits = ScanFloatToken();
        value = 0.0f;
        failed_ = true;
        if (!hasDigits) {
            return false; // a sign, a point or nothing: no number
        }
        if (*p_ != 'x' && *p_ != 'X' && ShortDecimal(start, p_, value)) {
            failed_ = false;
            return true;
        }
        char* end = nullptr;
        const float v = strtof_l(start, &end, ClassicLocale());
        if (end > p_) {
            // Only "0x..." reads past the token: the stream stops at the x, so the token is a zero.
            value = *start == '-' ? -0.0f : 0.0f;
            failed_ = false;
        } else if (end == p_) {
            constexpr float kMax = std::numeric_limits<float>::max();
            const bool overflow =
                v == std::numeric_limits<float>::infinity() || v == -std::numeric_limits<float>::infinity();
            value = overflow ? (v > 0.0f ? kMax : -kMax) : v;
            failed_ = overflow;
        }
        return !failed_;
    }

    // Entries Next has written, a value that failed to convert among them.
    int32_t Stored() const
    {
        return stored_;
    }

private:
    // Skips white space; false once the reading has ended or the text is used up. A value follows
    // when it answers true, and Next then writes its entry.
    bool AtValue()
    {
        if (failed_) {
            return false;
        }
        while (IsStreamSpace(*p_)) {
            ++p_;
        }
        failed_ = *p_ == '\0';
        stored_ += failed_ ? 0 : 1;
        return !failed_;
    }

    // Moves past the characters the stream takes for a float: a sign, digits with at most one
    // point, then an exponent mark (only after a digit) with an optional sign and digits.
    // Answers whether the token holds a digit.
    bool ScanFloatToken()
    {
        if (*p_ == '-' || *p_ == '+') {
            ++p_;
        }
        bool digit = false;
        bool point = false;
        bool exponent = false;
        for (;;) {
            const char c = *p_;
            if (IsDigit(c)) {
                digit = true;
            } else if (c == '.' && !point && !exponent) {
                point = true;
            } else if ((c == 'e' || c == 'E') && !exponent && digit) {
                exponent = true;
                if (p_[1] == '+' || p_[1] == '-') {
                    ++p_;
                }
            } else {
                return digit;
            }
            ++p_;
        }
    }

    const char* p_;
    bool failed_ = false;
    int32_t stored_ = 0;
};

} // namespace

XmlConfig::XmlConfig()
{
    (void)memset_s(m_filePath, sizeof(m_filePath), 0, sizeof(m_filePath));
}

bool XmlConfig::LoadConfig(const char* filePath)
{
    if (filePath == nullptr || std::strlen(filePath) >= static_cast<size_t>(PATH_SIZE)) {
        return false;
    }
    m_cMainNode = nullptr;
    m_index = nullptr;
    m_heapIndex.reset();
    m_indexMask = 0;
    m_indexBuilt = false;
    m_prefixLength = 0;
    if (!LoadDocument(filePath)) {
        QAE_LOGE("m_xmlDoc.LoadFile failed");
        // The parser's reason follows the record it explains; the system's came before it.
        if (m_xmlDoc.Error()) {
            QAE_LOGE("tuning file not parsed: %s", m_xmlDoc.ErrorStr());
        }
        return false;
    }
    m_cMainNode = m_xmlDoc.RootElement();
    if (m_cMainNode == nullptr) {
        (void)memset_s(m_filePath, sizeof(m_filePath), 0, sizeof(m_filePath));
        QAE_LOGE("m_cMainNode == nullptr");
        return false;
    }
    if (strcpy_s(m_filePath, sizeof(m_filePath), filePath) != EOK) {
        // A failed load must answer every lookup as not found.
        m_cMainNode = nullptr;
        QAE_LOGE("strcpy_s err");
        return false;
    }
    return true;
}

// The document parsed from the file's bytes, read once. A file that could not be read leaves an
// empty document without a parse error; its reason is logged. The room of the index is free until
// the parsed document is searched, and the bytes are done with once it is parsed: the read borrows it.
bool XmlConfig::LoadDocument(const char* filePath)
{
    TuningText text(reinterpret_cast<char*>(m_inlineIndex), sizeof(m_inlineIndex));
    if (!ReadTuningFile(filePath, text)) {
        m_xmlDoc.Clear();
        return false;
    }
    return m_xmlDoc.Parse(text.Bytes(), text.Length()) == tinyxml2::XML_SUCCESS;
}

// Every element once, in document order, so that the first child of a name takes its slot.
void XmlConfig::BuildIndex()
{
    m_indexBuilt = true;
    size_t elements = 0;
    const auto visit = [this, &elements](bool counting) {
        tinyxml2::XMLNode* parent = &m_xmlDoc;
        tinyxml2::XMLElement* e = m_xmlDoc.FirstChildElement(nullptr);
        while (e != nullptr) {
            if (counting) {
                ++elements;
            } else {
                AddToIndex(parent, e);
            }
            tinyxml2::XMLElement* next = e->FirstChildElement(nullptr);
            if (next != nullptr) {
                parent = e;
                e = next;
                continue;
            }
            next = e->NextSiblingElement(nullptr);
            while (next == nullptr && parent != &m_xmlDoc) {
                tinyxml2::XMLElement* up = parent->ToElement();
                parent = up->Parent();
                next = up->NextSiblingElement(nullptr);
            }
            e = next;
        }
    };
    visit(true);
    size_t slots = 16;
    while (slots < 2 * elements) {
        slots *= 2;
    }
    if (slots <= INLINE_SLOTS) {
        m_index = m_inlineIndex;
    } else {
        m_heapIndex.reset(new (std::nothrow) ChildEntry[slots]);
        m_index = m_heapIndex.get();
    }
    if (m_index == nullptr) {
        return;
    }
    std::fill_n(m_index, slots, ChildEntry{nullptr, nullptr});
    m_indexMask = slots - 1;
    visit(false);
}

void XmlConfig::AddToIndex(const tinyxml2::XMLNode* parent, tinyxml2::XMLElement* element)
{
    const char* name = element->Name();
    const size_t length = std::strlen(name);
    for (size_t i = NameHash(parent, name, length) & m_indexMask;; i = (i + 1) & m_indexMask) {
        ChildEntry& slot = m_index[i];
        if (slot.parent == nullptr) {
            slot = {parent, element};
            return;
        }
        if (slot.parent == parent && SameName(slot.element->Name(), name, length)) {
            return; // a later namesake is never found
        }
    }
}

tinyxml2::XMLElement* XmlConfig::FindChild(const tinyxml2::XMLNode* parent, const char* name, size_t length) const
{
    if (m_index == nullptr) {
        for (tinyxml2::XMLElement* e = const_cast<tinyxml2::XMLNode*>(parent)->FirstChildElement(nullptr); e != nullptr;
             e = e->NextSiblingElement(nullptr)) {
            if (SameName(e->Name(), name, length)) {
                return e;
            }
        }
        return nullptr;
    }
    for (size_t i = NameHash(parent, name, length) & m_indexMask;; i = (i + 1) & m_indexMask) {
        const ChildEntry& slot = m_index[i];
        if (slot.parent == nullptr) {
            return nullptr;
        }
        if (slot.parent == parent && SameName(slot.element->Name(), name, length)) {
            return slot.element;
        }
    }
}

// The first segment names the root or one of its top-level siblings (the document's element
// children); each later segment the first child of that name of the element before. The first element of a name wins at
// every level and the walk never backtracks.
tinyxml2::XMLElement* XmlConfig::SearchNode(const char* path)
{
    if (path == nullptr || path[0] != '/' || m_cMainNode == nullptr) {
        return nullptr;
    }
    // Paths are at most PATH_SIZE - 1 characters long, like the keys the loaders build.
    if (std::strlen(path) >= static_cast<size_t>(PATH_SIZE)) {
        return nullptr;
    }
    if (!m_indexBuilt) {
        BuildIndex();
    }
    const char* last = std::strrchr(path, '/');
    const tinyxml2::XMLNode* parent = WalkPrefix(path, last);
    return parent == nullptr ? nullptr : FindChild(parent, last + 1, std::strlen(last + 1));
}

// Key after key of one section: the element the path leads to before its last segment is kept,
// and a path with the same beginning starts there.
const tinyxml2::XMLNode* XmlConfig::WalkPrefix(const char* path, const char* last)
{
    const size_t prefixLength = static_cast<size_t>(last - path) + 1;
    if (prefixLength != m_prefixLength || std::memcmp(path, m_prefix, prefixLength) != 0) {
        std::memcpy(m_prefix, path, prefixLength);
        m_prefixLength = prefixLength;
        m_prefixNode = &m_xmlDoc;
        for (const char* segment = path + 1; segment <= last && m_prefixNode != nullptr;) {
            const char* slash = std::strchr(segment, '/');
            m_prefixNode = FindChild(m_prefixNode, segment, static_cast<size_t>(slash - segment));
            segment = slash + 1;
        }
    }
    return m_prefixNode;
}

const tinyxml2::XMLElement* XmlConfig::SearchSection(const char* prefix)
{
    if (prefix == nullptr || prefix[0] != '/' || m_cMainNode == nullptr) {
        return nullptr;
    }
    const size_t length = std::strlen(prefix);
    if (length >= static_cast<size_t>(PATH_SIZE) || length < 2 || prefix[length - 1] != '/') {
        return nullptr;
    }
    const tinyxml2::XMLNode* node = WalkPrefix(prefix, prefix + length - 1);
    return node == nullptr ? nullptr : node->ToElement();
}

const char* XmlConfig::FindText(const char* path, ReadInfo* info)
{
    const tinyxml2::XMLElement* element = SearchNode(path);
    if (info != nullptr) {
        *info = ReadInfo{element, 0};
    }
    return element == nullptr ? nullptr : element->GetText();
}

int32_t XmlConfig::GetInteger(const char* path, int32_t defaultValue, ReadInfo* info)
{
    return IntegerOf(SearchNode(path), defaultValue, info);
}

int32_t XmlConfig::IntegerOf(const tinyxml2::XMLElement* element, int32_t defaultValue, ReadInfo* info) const
{
    if (info != nullptr) {
        *info = ReadInfo{element, 0};
    }
    const char* text = element == nullptr ? nullptr : element->GetText();
    if (text == nullptr) {
        return defaultValue;
    }
    // A decimal integer as "%d" reads it; out-of-range text saturates instead of being undefined.
    int64_t wide = 0;
    if (ScanInteger(text, wide) == text) {
        return defaultValue;
    }
    if (info != nullptr) {
        info->stored = 1;
    }
    return SaturatedInt32(wide);
}

float XmlConfig::GetFloat(const char* path, float defaultValue)
{
    const char* text = FindText(path, nullptr);
    if (text == nullptr) {
        return defaultValue;
    }
    float value = defaultValue;
    if (sscanf_s(text, "%f", &value) < 0) {
        return defaultValue;
    }
    return value;
}

const char* XmlConfig::GetString(const char* path, const char* defaultValue)
{
    const tinyxml2::XMLElement* element = SearchNode(path);
    return element == nullptr ? defaultValue : element->GetText();
}

template <typename T>
bool XmlConfig::ValuesOf(const tinyxml2::XMLElement* element, T* values, int32_t count, ReadInfo* info) const
{
    if (info != nullptr) {
        *info = ReadInfo{element, 0};
    }
    const char* text = element == nullptr ? nullptr : element->GetText();
    if (text == nullptr) {
        return false;
    }
    ListScanner scanner(text);
    const int32_t n = count >= MAX_LIST_VALUES ? MAX_LIST_VALUES : count;
    // Once a value fails to convert the reading ends, so later entries keep their contents.
    for (int32_t i = 0; i < n && scanner.Next(values[i]); ++i) {
    }
    if (info != nullptr) {
        info->stored = scanner.Stored() < n ? scanner.Stored() : n;
    }
    return true;
}

bool XmlConfig::GetVectorInt(const char* path, int32_t* values, int32_t count, ReadInfo* info)
{
    return ValuesOf(SearchNode(path), values, count, info);
}

bool XmlConfig::GetVectorFloat(const char* path, float* values, int32_t count, ReadInfo* info)
{
    return ValuesOf(SearchNode(path), values, count, info);
}

bool XmlConfig::IntsOf(const tinyxml2::XMLElement* element, int32_t* values, int32_t count, ReadInfo* info) const
{
    return ValuesOf(element, values, count, info);
}

bool XmlConfig::FloatsOf(const tinyxml2::XMLElement* element, float* values, int32_t count, ReadInfo* info) const
{
    return ValuesOf(element, values, count, info);
}

bool XmlConfig::GetVectorLength(const char* path, int32_t& length)
{
    length = 0;
    const char* text = FindText(path, nullptr);
    if (text == nullptr) {
        return false;
    }
    for (const char* p = text; *p != '\0' && length < std::numeric_limits<int32_t>::max();) {
        while (IsStreamSpace(*p)) {
            ++p;
        }
        if (*p == '\0') {
            break;
        }
        ++length;
        while (*p != '\0' && !IsStreamSpace(*p)) {
            ++p;
        }
    }
    return true;
}
