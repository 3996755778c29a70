#include "storage/json_text.h"

#include <gtest/gtest.h>

#include <string>

using namespace morvane;

namespace {

/// `depth` lists inside each other around 1.
std::string nestedLists(int depth)
{
    return std::string(depth, '[') + "1" + std::string(depth, ']');
}

/// `depth` objects inside each other, each holding the next under "a".
std::string nestedObjects(int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += R"({"a":)";
    return text + "1" + std::string(depth, '}');
}

} // namespace

TEST(JsonText, Parse_DepthLimitAndInvalidText)
{
    // GIVEN texts up to, at and past the depth limit, and texts that are not JSON
    struct Case
    {
        const char *what;
        std::string text;
        bool readable;
    };
    const Case cases[] = {
        {"a plain object", R"({"a":[1,{"b":null}],"c":"x"})", true},
        {"lists at the limit", nestedLists(jsonTextDepthLimit), true},
        {"lists one past the limit", nestedLists(jsonTextDepthLimit + 1), false},
        {"objects at the limit", nestedObjects(jsonTextDepthLimit), true},
        {"objects one past the limit", nestedObjects(jsonTextDepthLimit + 1), false},
        {"lists 100 000 deep", nestedLists(100000), false},
        {"objects 100 000 deep", nestedObjects(100000), false},
        {"a deep list after a shallow member", R"({"ok":1,"deep":)" + nestedLists(1000) + "}",
         false},
        {"brackets inside a text count for nothing", "\"" + std::string(100000, '[') + "\"", true},
        {"not JSON", "{not json", false},
        {"a bare word", "hello", false},
        {"nothing", "", false},
        {"unclosed deep lists", std::string(100000, '['), false},
    };
    for (const Case &c : cases) {
        // WHEN parsed
        const MorvaneJson value = parseJsonText(c.text);
        // THEN only the readable ones give their value, the others a discarded one
        EXPECT_EQ(!value.is_discarded(), c.readable) << c.what;
        if (c.readable) {
            EXPECT_EQ(value, MorvaneJson::parse(c.text)) << c.what;
        }
    }
}
