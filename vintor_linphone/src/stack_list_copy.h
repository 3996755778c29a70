#pragma once

#include <bctoolbox/list.h>

namespace vintor {

/// A copy of `list` (each element passed through `copy`, in the same order) made in one pass:
/// each new element goes after the last one made. bctoolbox's own `bctbx_list_copy_with_data`
/// appends every element by walking the copy from its start, n²/2 steps for n elements.
[[nodiscard]] bctbx_list_t *copyListInOnePass(const bctbx_list_t *list, bctbx_list_copy_func copy);
/// `copyListInOnePass` keeping the same elements.
[[nodiscard]] bctbx_list_t *copyListInOnePass(const bctbx_list_t *list);

/// Has the SIP stack's libraries loaded in this process (belle-sip, liblinphone, mediastreamer2)
/// copy their lists with `copyListInOnePass`: their calls of bctoolbox's two list copies go to
/// it from now on. belle-sip copies its list of transaction listeners, one for every line that
/// registers, for every answer it takes in and every transaction that ends; with bctoolbox's
/// copy each of those costs the square of the number of lines, so that registering n lines
/// took time growing with n³ (1000 lines: about 2 ms a copy, several copies a line).
/// Done once per process, after liblinphone is loaded; returns how many of those libraries'
/// calls go to the one-pass copy.
int copyStackListsInOnePass();

} // namespace vintor
