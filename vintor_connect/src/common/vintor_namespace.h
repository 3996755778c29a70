#pragma once

// The softphone lives in `vintor`; the framework it is written against lives in `morvane`.
// The framework's results, failures, stores and models are the softphone's vocabulary, so
// its names are visible throughout the softphone's namespace.
namespace morvane {
}

namespace vintor {
using namespace morvane;
} // namespace vintor
