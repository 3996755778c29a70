/*
 * Copies bctoolbox lists by keeping hold of the last element, and puts that copy behind the
 * stack's own list calls. `copyWithData` and `copyKeepingData` give the two overloads the plain
 * signatures that the redirected calls expect.
 */
#include "stack_list_copy.h"

#include "stack_jump_slots.h"

#include <dlfcn.h>

#include <mutex>

namespace vintor {

namespace {

using ListNew = bctbx_list_t *(*)(void *);

/// bctoolbox's own element maker, so that the stack frees the copies as its own elements.
ListNew listNew()
{
    static const auto make = reinterpret_cast<ListNew>(::dlsym(RTLD_DEFAULT, "bctbx_list_new"));
    return make;
}

// Lets the plain copy share the loop of the other one: the new list points to the same data, which
// is not duplicated.
void *sameElement(void *data)
{
    return data;
}

bctbx_list_t *copyWithData(const bctbx_list_t *list, bctbx_list_copy_func copy)
{
    return copyListInOnePass(list, copy);
}

bctbx_list_t *copyKeepingData(const bctbx_list_t *list)
{
    return copyListInOnePass(list);
}

} // namespace

bctbx_list_t *copyListInOnePass(const bctbx_list_t *list, bctbx_list_copy_func copy)
{
    // For a list A, B, C, `first` stays on the copy of A while `last` moves on to that of C; an
    // empty list gives null.
    bctbx_list_t *first = nullptr;
    bctbx_list_t *last = nullptr;
    for (const bctbx_list_t *element = list; element; element = element->next) {
        bctbx_list_t *made = listNew()(copy(element->data));
        made->prev = last;
        if (last)
            last->next = made;
        else
            first = made;
        last = made;
    }
    return first;
}

bctbx_list_t *copyListInOnePass(const bctbx_list_t *list)
{
    return copyListInOnePass(list, &sameElement);
}

int copyStackListsInOnePass()
{
    static std::once_flag once;
    static int redirected = 0;
    std::call_once(once, [] {
        // The copy calls the maker without testing it, so nothing is redirected when it was not
        // found.
        if (!listNew())
            return;
        redirected = redirectStackCalls(
            {"libbellesip.so", "liblinphone.so", "libmediastreamer.so"},
            {{"bctbx_list_copy_with_data", reinterpret_cast<void *>(&copyWithData)},
             {"bctbx_list_copy", reinterpret_cast<void *>(&copyKeepingData)}});
    });
    return redirected;
}

} // namespace vintor
