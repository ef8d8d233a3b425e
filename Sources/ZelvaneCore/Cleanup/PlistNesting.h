// Whether a property list from outside is safe to hand to the property-list library. That
// library builds and frees containers by recursion, and expands every reference of a binary
// list into a copy of its own, so a planted Info.plist of a few hundred thousand nested arrays
// overflows the stack, and forty arrays each naming the next one twice expand without end.
#pragma once

#include <cstddef>
#include <string_view>

namespace zelvane::PlistNesting {

// Far beyond any real property list, and far within what a thread's stack holds.
inline constexpr std::size_t maximumDepth = 10'000;

// An XML list may open at most `maximumDepth` arrays and dictionaries in all, which bounds its
// nesting however its text is dressed. A binary list may nest at most that deep and expand to
// no more items than it has bytes (real writers share only plain values); one whose objects
// cannot be followed, or that refers to itself, is refused as the library would refuse it.
bool isAcceptable(std::string_view bytes);

} // namespace zelvane::PlistNesting
