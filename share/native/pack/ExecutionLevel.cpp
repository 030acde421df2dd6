/*
 * Rewrites the requested execution level in the prebuilt setup program's manifest, treating the
 * manifest bytes as text and editing one attribute in place.
 */
#include "ExecutionLevel.h"

#include <algorithm>

#include "ErrorHandling.h"

namespace pack {

namespace {

const std::string levelAttribute = "<requestedExecutionLevel level=\"";
// The full attribute as the prebuilt manifest must carry it, closing quote included, so that a
// prefix of another level does not match.
const std::string prebuiltLevel = levelAttribute + "asInvoker\"";

} // namespace

bool isExecutionLevel(const std::string& level) {
    return std::find(std::begin(executionLevels), std::end(executionLevels), level) != std::end(executionLevels);
}

Bytes withExecutionLevel(const Bytes& manifest, const std::string& level) {
    std::string text(manifest.begin(), manifest.end());
    std::size_t levels = 0;
    // Counts every occurrence of the attribute; searching again from at + 1 also finds occurrences
    // that overlap.
    for (std::size_t at = text.find(levelAttribute); at != std::string::npos; at = text.find(levelAttribute, at + 1)) {
        ++levels;
    }
    const std::size_t at = text.find(prebuiltLevel);
    // The manifest is checked before the level, so a bad manifest is reported even when the level
    // is unknown too.
    if (levels != 1 || at == std::string::npos) {
        KX_THROW("the prebuilt setup program's manifest does not ask for asInvoker exactly once");
    }
    if (!isExecutionLevel(level)) {
        KX_THROW("unknown execution level '" + level + "'");
    }
    // Only the level and its quote change, and the rest of the manifest keeps its bytes.
    text.replace(at, prebuiltLevel.size(), levelAttribute + level + "\"");
    return Bytes(text.begin(), text.end());
}

} // namespace pack
