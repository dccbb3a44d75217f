/*
 * Reads the library's section table: hands it on, totals its keys and cuts element names out of
 * its paths.
 */
#include "tuning_keys.h"

#include "tuning_check.h"

namespace qelvoae {

const ParamSection* TuningSections(size_t& count)
{
    return GetParamSections(count);
}

size_t TuningKeyCount(size_t& sections)
{
    const ParamSection* all = GetParamSections(sections);
    size_t keys = 0;
    for (size_t s = 0; s < sections; ++s) {
        keys += all[s].keyCount;
    }
    return keys;
}

std::string SectionElement(const ParamSection& section)
{
    const std::string path(section.path);
    // For "/AEConfig/Global/" the second slash is at 9, so begin is 10 and the length 17 - 1 - 10
    // = 6.
    const size_t begin = path.find('/', 1) + 1;
    return path.substr(begin, path.size() - 1 - begin);
}

} // namespace qelvoae
