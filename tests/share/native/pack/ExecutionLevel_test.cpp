/*
 * Checks that withExecutionLevel rewrites the level inside a small manifest made of fixed text
 * around the level value, changing nothing else. It also checks that isExecutionLevel accepts
 * exactly the listed names, with case mattering. Manifests that do not hold asInvoker exactly
 * once, and unknown levels, must be refused with set messages.
 */
#include <gtest/gtest.h>

#include "ExecutionLevel.h"
#include "TestSupport.h"

using namespace pack;
using testing_support::baseMessageOf;

namespace {

// Copies each char into one byte, so expected and produced manifests compare as byte vectors.
Bytes bytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Joined as before + level + after, these form one requestedExecutionLevel element whose level
// value is the only part that varies.
const std::string before = "<x><requestedExecutionLevel level=\"";
const std::string after = "\" uiAccess=\"false\"/></x>";

} // namespace

TEST(ExecutionLevelTest, LevelReplacedAndNothingElse) {
    for (const char* level : executionLevels) {
        EXPECT_EQ(bytes(before + level + after), withExecutionLevel(bytes(before + "asInvoker" + after), level)) << level;
        EXPECT_TRUE(isExecutionLevel(level));
    }
    // Names must match exactly: lower-case "asinvoker" is refused, and so is the empty string.
    EXPECT_FALSE(isExecutionLevel("asinvoker"));
    EXPECT_FALSE(isExecutionLevel(""));
}

// A manifest that does not ask for asInvoker exactly once cannot be given another level safely.
TEST(ExecutionLevelTest, RefusedWhereTheLevelIsNotFoundOnce) {
    const std::string once = "the prebuilt setup program's manifest does not ask for asInvoker exactly once";
    const struct {
        std::string manifest;
        std::string level;
        std::string message;
    } cases[] = {
        {"<x/>", "asInvoker", once},
        {before + "requireAdministrator" + after, "asInvoker", once},
        {before + "asInvoker" + after + before + "asInvoker" + after, "highestAvailable", once},
        {before + "asInvoker" + after + before + "highestAvailable" + after, "asInvoker", once},
        {before + "asInvoker" + after, "root", "unknown execution level 'root'"},
    };
    // Every case must throw, and the thrown message must be exactly the listed text; the last case
    // shows an unknown level is refused even when the manifest itself is acceptable.
    for (const auto& c : cases) {
        EXPECT_EQ(c.message, baseMessageOf([&] { withExecutionLevel(bytes(c.manifest), c.level); })) << c.manifest;
    }
}
