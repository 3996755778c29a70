/*
 * Checks how requiredText and optionalText read one key from a parsed record. A table sets each
 * record against the outcome of the required read and of optionalText under three NonText rules.
 * Every read goes through readWith, which turns a throw into a Read value, so text, nothing and a
 * fault compare alike.
 */
#include "config/config_json.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

using namespace morvane;
using morvane_json::NonText;

namespace {

std::string fault(const char *key)
{
    return std::string("record: ") + key;
}

/// What a reader gives: the text, nothing, or the fault it throws.
struct Read
{
    std::optional<QString> text;
    bool fails = false;
};

// Catches std::invalid_argument alone, so another exception type leaves the helper and fails the
// test. The message check is non-fatal: a wrong message is reported and the read still counts as
// failed.
template <typename F> Read readWith(F &&read)
{
    try {
        return Read{read(), false};
    } catch (const std::invalid_argument &error) {
        EXPECT_STREQ(error.what(), "record: field");
        return Read{std::nullopt, true};
    }
}

} // namespace

TEST(RecordText, EachValueUnderEachRule_TextNothingOrTheRecordsFault)
{
    struct Case
    {
        const char *record;
        bool requiredFails;
        Read nullAbsent;
        Read refused;
        Read absent;
    };
    const Read text{QStringLiteral("ñu"), false};
    const Read nothing{std::nullopt, false};
    const Read fails{std::nullopt, true};
    // The rules part on null and on wrong types. Null faults only under refused; 3 or a list
    // faults under nullAbsent and refused but gives nothing under absent. A record that is itself
    // a list reads as one without the key, whatever the rule.
    const Case cases[] = {
        {R"({"field": "ñu"})", false, text, text, text},
        {R"({"other": "ñu"})", true, nothing, nothing, nothing},
        {R"({"field": null})", true, nothing, fails, nothing},
        {R"({"field": 3})", true, fails, fails, nothing},
        {R"({"field": ["ñu"]})", true, fails, fails, nothing},
        {R"(["field"])", true, nothing, nothing, nothing},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.record);
        const MorvaneJson record = MorvaneJson::parse(c.record);
        const Read required =
            readWith([&] { return morvane_json::requiredText(record, "field", fault); });
        EXPECT_EQ(required.fails, c.requiredFails);
        if (!c.requiredFails) {
            EXPECT_EQ(required.text, text.text);
        }
        const std::pair<NonText, Read> rules[] = {
            {NonText::nullAbsent, c.nullAbsent},
            {NonText::refused, c.refused},
            {NonText::absent, c.absent},
        };
        for (const auto &[rule, expected] : rules) {
            SCOPED_TRACE(int(rule));
            const Read read =
                readWith([&] { return morvane_json::optionalText(record, "field", fault, rule); });
            EXPECT_EQ(read.fails, expected.fails);
            EXPECT_EQ(read.text, expected.text);
        }
    }
}
