// Reader of the XML tuning file: single values and value lists by slash-separated element path.
#ifndef QELVO_XML_CONFIG_H
#define QELVO_XML_CONFIG_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include <tinyxml2.h>

#include "QelvoAeTypes.h"

// Lives for one parameter load; every element and text it hands out points into its document.
class XmlConfig {
public:
    static constexpr int32_t PATH_SIZE = 256;       // file and lookup paths are shorter than this
    static constexpr int32_t MAX_LIST_VALUES = 255; // a list getter reads at most this many values
    // A tuning file is some hundred kilobytes; a larger one is refused before it is parsed.
    static constexpr int64_t MAX_FILE_BYTES = 16 * 1024 * 1024;

    // What a getter found, for a caller that reports on the file as well as reading it.
    struct ReadInfo {
        const tinyxml2::XMLElement* element = nullptr; // the element at the path; null when there is none
        int32_t stored = 0; // values taken from its text: scalars 1 when the text held a number
    };

    XmlConfig();
    XmlConfig(const XmlConfig&) = delete;
    XmlConfig& operator=(const XmlConfig&) = delete;

    bool LoadConfig(const char* filePath);
    tinyxml2::XMLElement* SearchNode(const char* path);
    int32_t GetInteger(const char* path, int32_t defaultValue, ReadInfo* info = nullptr);
    float GetFloat(const char* path, float defaultValue);
    const char* GetString(const char* path, const char* defaultValue);
    bool GetVectorInt(const char* path, int32_t* values, int32_t count, ReadInfo* info = nullptr);
    bool GetVectorFloat(const char* path, float* values, int32_t count, ReadInfo* info = nullptr);
    bool GetVectorLength(const char* path, int32_t& length);
    // The parsed document; empty until a load succeeds.
    const tinyxml2::XMLDocument& Document() const
    {
        return m_xmlDoc;
    }

    // The loader finds its keys by walking a section's children once, not by a path each:
    // the element a path ending in '/' leads to ("/AEConfig/Global/"), found as SearchNode finds
    // it, or null; and the getters above on an element found that way (null: not found).
    const tinyxml2::XMLElement* SearchSection(const char* prefix);
    int32_t IntegerOf(const tinyxml2::XMLElement* element, int32_t defaultValue, ReadInfo* info = nullptr) const;
    bool IntsOf(const tinyxml2::XMLElement* element, int32_t* values, int32_t count, ReadInfo* info = nullptr) const;
    bool FloatsOf(const tinyxml2::XMLElement* element, float* values, int32_t count, ReadInfo* info = nullptr) const;

private:
    // The first child element of a parent with a given name: every path segment is one look-up.
    struct ChildEntry {
        const tinyxml2::XMLNode* parent; // null: free slot
        tinyxml2::XMLElement* element;
    };
    // Room in the reader itself for the index of a document of up to INLINE_SLOTS / 2 elements
    // (a full tuning file has about 400), and before that for the file's bytes while they are read
    // and parsed (32 KiB; the example tunings are 22 to 24 KiB): a heap block freed at the end of
    // every load would make the allocator hand memory back to the system and fetch it again for
    // the next load.
    static constexpr size_t INLINE_SLOTS = 2048;

    // Reads the file once and parses it; false (with the reason logged) when either fails.
    bool LoadDocument(const char* filePath);
    // Text of the element at `path`; null when the element is missing or has no text.
    const char* FindText(const char* path, ReadInfo* info);
    template <typename T>
    bool ValuesOf(const tinyxml2::XMLElement* element, T* values, int32_t count, ReadInfo* info) const;
    // The element of the path up to and including `last`, its last '/'; kept for the next path.
    const tinyxml2::XMLNode* WalkPrefix(const char* path, const char* last);
    void BuildIndex();
    void AddToIndex(const tinyxml2::XMLNode* parent, tinyxml2::XMLElement* element);
    tinyxml2::XMLElement* FindChild(const tinyxml2::XMLNode* parent, const char* name, size_t length) const;

    tinyxml2::XMLDocument m_xmlDoc;
    tinyxml2::XMLElement* m_cMainNode = nullptr;
    char m_filePath[PATH_SIZE];
    // Open addressing over (parent, name), in m_inlineIndex or for a larger document on the heap;
    // without it (no memory) the children are walked instead.
    ChildEntry m_inlineIndex[INLINE_SLOTS];
    std::unique_ptr<ChildEntry[]> m_heapIndex;
    ChildEntry* m_index = nullptr;
    size_t m_indexMask = 0;
    // Built on the first SearchNode: a load that only walks sections never needs it.
    bool m_indexBuilt = false;
    // The last path up to its last '/' (nothing while m_prefixLength is 0) and its element.
    char m_prefix[PATH_SIZE];
    size_t m_prefixLength = 0;
    const tinyxml2::XMLNode* m_prefixNode = nullptr;
};

#endif
