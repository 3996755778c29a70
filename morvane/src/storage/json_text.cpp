#include "storage/json_text.h"

namespace morvane {

MorvaneJson parseJsonText(std::string_view text)
{
    // Parsing is iterative, but copying, comparing and printing a value recurse once per
    // level: a value nested a hundred thousand levels deep overflows the stack the first time
    // it is copied. What the program stores nests five or six levels; values past the limit are
    // refused while parsing, before anything is built from them.
    bool tooDeep = false;
    const MorvaneJson::parser_callback_t limit =
        [&tooDeep](int depth, MorvaneJson::parse_event_t event, MorvaneJson &) {
            // `depth` counts the containers already open around this one.
            if ((event == MorvaneJson::parse_event_t::object_start ||
                 event == MorvaneJson::parse_event_t::array_start) &&
                depth >= jsonTextDepthLimit)
                tooDeep = true;
            return !tooDeep;
        };
    MorvaneJson value = MorvaneJson::parse(text.begin(), text.end(), limit, false);
    if (tooDeep)
        return MorvaneJson(MorvaneJson::value_t::discarded);
    return value;
}

} // namespace morvane
