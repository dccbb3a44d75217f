// Reader of the XML tuning file (tinyxml2): lives for one load on the stack of the loader.
#include "XmlConfig.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>

#include "InfoProcess.h"
#include "bounded.h"
#include "ohos_log.h"

using namespace bounded;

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
    if (m_xmlDoc.LoadFile(filePath) != tinyxml2::XML_SUCCESS) {
        QAE_LOGE("m_xmlDoc.LoadFile failed");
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

tinyxml2::XMLElement* XmlConfig::SearchNode(const char* path)
{
    if (path == nullptr || std::strlen(path) > static_cast<size_t>(PATH_SIZE) || path[0] != '/') {
        return nullptr;
    }
    char buffer[PATH_SIZE];
    if (strncpy_s(buffer, sizeof(buffer), path, sizeof(buffer)) != EOK) {
        return nullptr;
    }
    char* segment = buffer + 1;
    tinyxml2::XMLElement* element = m_cMainNode;
    while (element != nullptr) {
        char* slash = std::strchr(segment, '/');
        if (slash != nullptr) {
            *slash = '\0';
        }
        // First match at this level; later namesakes are never visited.
        while (element != nullptr && std::strcmp(segment, element->Name()) != 0) {
            element = element->NextSiblingElement(nullptr);
        }
        if (slash == nullptr || element == nullptr) {
            break;
        }
        segment = slash + 1;
        element = element->FirstChildElement(nullptr);
    }
    return element;
}

const char* XmlConfig::FindText(const char* path)
{
    const tinyxml2::XMLElement* element = SearchNode(path);
    return element == nullptr ? nullptr : element->GetText();
}

int32_t XmlConfig::GetInteger(const char* path, int32_t defaultValue)
{
    const char* text = FindText(path);
    if (text == nullptr) {
        return defaultValue;
    }
    // A decimal integer as "%d" reads it; out-of-range text saturates instead of being undefined.
    char* end = nullptr;
    const long long wide = std::strtoll(text, &end, 10);
    if (end == text) {
        return defaultValue;
    }
    return SaturateToInt32(static_cast<int64_t>(wide));
}

float XmlConfig::GetFloat(const char* path, float defaultValue)
{
    const char* text = FindText(path);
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

template <typename T> bool XmlConfig::GetVector(const char* path, T* values, int32_t count)
{
    const char* text = FindText(path);
    if (text == nullptr) {
        return false;
    }
    std::istringstream stream{std::string(text)};
    const int32_t n = count >= MAX_LIST_VALUES ? MAX_LIST_VALUES : count;
    // Once an extraction fails the stream stays failed, so later entries keep their contents.
    for (int32_t i = 0; i < n; ++i) {
        stream >> values[i];
    }
    return true;
}

bool XmlConfig::GetVectorInt(const char* path, int32_t* values, int32_t count)
{
    return GetVector(path, values, count);
}

bool XmlConfig::GetVectorFloat(const char* path, float* values, int32_t count)
{
    return GetVector(path, values, count);
}

bool XmlConfig::GetVectorLength(const char* path, int32_t& length)
{
    length = 0;
    const char* text = FindText(path);
    if (text == nullptr) {
        return false;
    }
    std::istringstream stream{std::string(text)};
    std::string token;
    while (length < std::numeric_limits<int32_t>::max() && stream >> token) {
        ++length;
    }
    return true;
}
