/*
 * Gives the host a view of the processor's parameters in which index, id and pointer stay in step.
 * Building fills parallel arrays in the processor's order, plus id and index pairs sorted by id,
 * which the lookup searches by bisection. The pointers are borrowed, so the table must not be used
 * after the processor is gone.
 */
#include "ParamTable.h"

#include "Text.h"

#include <algorithm>
#include <cstring>

namespace gvclap {
bool ParamTable::build(juce::AudioProcessor& processor) {
    params.clear();
    ids.clear();
    sorted.clear();

    const auto& list = processor.getParameters();
    params.reserve(static_cast<std::size_t>(list.size()));
    for (auto* p : list) {
        const auto index = static_cast<std::uint32_t>(params.size());
        juce::String key;
        // Without an ID string the position is hashed instead, so such an id changes when
        // parameters are reordered.
        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*>(p))
            key = withId->getParameterID();
        else
            key = juce::String(static_cast<int>(index));

        params.push_back(p);
        ids.push_back(hashId(key));
        sorted.emplace_back(ids.back(), index);
    }

    std::sort(sorted.begin(), sorted.end());
    // Sorting has put equal ids side by side, so comparing neighbours finds every clash. On false
    // the table stays filled.
    for (std::size_t i = 1; i < sorted.size(); ++i)
        if (sorted[i].first == sorted[i - 1].first)
            return false;
    return true;
}

int ParamTable::indexOf(Id id) const noexcept {
    const auto it = std::lower_bound(sorted.begin(), sorted.end(), id,
                                     [](const std::pair<Id, std::uint32_t>& e, Id v) { return e.first < v; });
    if (it == sorted.end() || it->first != id)
        return -1;
    return static_cast<int>(it->second);
}

// The index is not checked here: callers must keep it below count().
void ParamTable::fillInfo(std::uint32_t index, ParamInfo& info) const {
    auto* p = params[index];
    std::memset(&info, 0, sizeof(info));
    info.id = ids[index];

    std::uint32_t flags = 0;
    if (p->isAutomatable())
        flags |= kParamIsAutomatable;
    if (p->isBoolean())
        flags |= kParamIsStepped;
    info.flags = flags;
    info.cookie = nullptr;

    copyUtf8(info.name, sizeof(info.name), p->getName(static_cast<int>(kNameSize) - 1).toRawUTF8());
    info.module[0] = '\0';
    info.minValue = 0.0;
    info.maxValue = 1.0;
    info.defaultValue = static_cast<double>(p->getDefaultValue());
}
}  // namespace gvclap
