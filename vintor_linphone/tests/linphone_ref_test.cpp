#include "linphone_loader.h"
#include "linphone_ref.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <thread>
#include <type_traits>
#include <vector>

#include <dlfcn.h>

using namespace vintor;

// Copying a handle would release its object twice; moving it must not throw, so that the
// engine's lists of lines move their handles as they grow; a temporary lends nothing, as its
// object is released at once.
#define VINTOR_CHECK_HANDLE(type, entry)                                                           \
    static_assert(!std::is_copy_constructible_v<LinphoneRef<type>>);                               \
    static_assert(!std::is_copy_assignable_v<LinphoneRef<type>>);                                  \
    static_assert(std::is_nothrow_move_constructible_v<LinphoneRef<type>>);                        \
    static_assert(std::is_nothrow_move_assignable_v<LinphoneRef<type>>);                           \
    static_assert(std::is_convertible_v<const LinphoneRef<type> &, type *>);                       \
    static_assert(!std::is_convertible_v<LinphoneRef<type> &&, type *>);                           \
    static_assert(std::is_same_v<decltype(adopt(std::declval<const LinphoneBindings &>(),          \
                                                std::declval<type *>())),                          \
                                 LinphoneRef<type>>);
VINTOR_LINPHONE_OWNED(VINTOR_CHECK_HANDLE)
#undef VINTOR_CHECK_HANDLE
static_assert(!std::is_copy_constructible_v<LinphoneListRef<LinphoneAudioDevice>>);
static_assert(!std::is_copy_assignable_v<LinphoneListRef<LinphoneAudioDevice>>);
static_assert(std::is_nothrow_move_constructible_v<LinphoneListRef<LinphoneAudioDevice>>);
static_assert(!std::is_convertible_v<LinphoneListRef<LinphoneAudioDevice> &&, BctbxList *>);

namespace {

// What the fake release entries were given, in order.
std::vector<void *> g_released;
std::vector<void *> g_listsFreed;

void fakeAddressUnref(LinphoneAddress *address)
{
    g_released.push_back(address);
}

void fakeElementUnref(void *element)
{
    g_released.push_back(element);
}

bctbx_list_t *fakeListFree(bctbx_list_t *list, bctbx_list_free_func release)
{
    g_listsFreed.push_back(list);
    forEachListElement(list, [&](void *element) { release(element); });
    return nullptr;
}

template <typename Signature> LinphoneEntry<Signature> fakeEntry(const char *name, void *function)
{
    LinphoneEntry<Signature> entry(name);
    entry.bind(function);
    return entry;
}

using AddressRef = LinphoneRef<LinphoneAddress>;

class LinphoneRefTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_released.clear();
        g_listsFreed.clear();
    }

    /// Runs `body` as liblinphone's core thread, which the release entries are checked for.
    template <typename F> static void onCoreThread(F &&body)
    {
        std::thread core([&] {
            LinphoneThreadCheck::markCoreThread();
            body();
        });
        core.join();
    }

    /// A handle of a fake address `n`, released through the fake entry.
    AddressRef handle(int n)
    {
        return AddressRef(
            address(n), fakeEntry<void(LinphoneAddress *)>(
                            "linphone_address_unref", reinterpret_cast<void *>(&fakeAddressUnref)));
    }
    LinphoneAddress *address(int n) { return reinterpret_cast<LinphoneAddress *>(&_objects[n]); }
    std::vector<void *> released(std::initializer_list<int> objects)
    {
        std::vector<void *> list;
        for (int n : objects)
            list.push_back(address(n));
        return list;
    }

private:
    int _objects[8] = {};
};

} // namespace

TEST_F(LinphoneRefTest, Handle_ReleasesItsObjectOnce_WhereverItGoes)
{
    onCoreThread([&] {
        // GIVEN a handle WHEN it goes THEN its object is released once, through the entry
        {
            const AddressRef a = handle(0);
            EXPECT_EQ(a.get(), address(0));
            EXPECT_TRUE(g_released.empty());
        }
        EXPECT_EQ(g_released, released({0}));

        // WHEN it is moved, into a new handle and over one that holds another object
        g_released.clear();
        {
            AddressRef a = handle(1);
            AddressRef b = std::move(a);
            EXPECT_EQ(a.get(), nullptr);
            EXPECT_EQ(b.get(), address(1));
            AddressRef c = handle(2);
            c = std::move(b);
            // THEN the object given up is released at the assignment, the moved one not yet
            EXPECT_EQ(g_released, released({2}));
            EXPECT_EQ(c.get(), address(1));
            // AND moving a handle onto itself keeps its object
            AddressRef &same = c;
            c = std::move(same);
            EXPECT_EQ(c.get(), address(1));
            EXPECT_EQ(g_released, released({2}));
        }
        // AND the moved object is released once, by the last handle only
        EXPECT_EQ(g_released, released({2, 1}));

        // WHEN a handle is reset, twice THEN its object is released at the first reset
        g_released.clear();
        {
            AddressRef a = handle(3);
            a.reset();
            EXPECT_EQ(g_released, released({3}));
            a.reset();
        }
        EXPECT_EQ(g_released, released({3}));

        // AND an empty handle and one that forgot its object release nothing
        g_released.clear();
        {
            const AddressRef empty;
            const AddressRef null(nullptr, fakeEntry<void(LinphoneAddress *)>(
                                               "linphone_address_unref",
                                               reinterpret_cast<void *>(&fakeAddressUnref)));
            AddressRef forgotten = handle(4);
            forgotten.forget();
            EXPECT_EQ(forgotten.get(), nullptr);
        }
        EXPECT_TRUE(g_released.empty());
    });
}

TEST_F(LinphoneRefTest, HandlesInAGrowingList_EachReleasedOnceAsItLeaves)
{
    onCoreThread([&] {
        // GIVEN handles kept in a list that grows past its room (the handles move)
        std::vector<AddressRef> lines;
        for (int n = 0; n < 6; ++n)
            lines.push_back(handle(n));
        EXPECT_TRUE(g_released.empty());
        // WHEN one in the middle leaves THEN only its object is released
        lines.erase(lines.begin() + 2);
        EXPECT_EQ(g_released, released({2}));
        EXPECT_EQ(lines.at(2).get(), address(3));
        // WHEN the list is cleared THEN each of the others is released once
        lines.clear();
        std::vector<void *> sorted = g_released;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, released({0, 1, 2, 3, 4, 5}));
    });
}

TEST_F(LinphoneRefTest, List_FreedOnceWithEachElement)
{
    onCoreThread([&] {
        // GIVEN a list of two elements the stack handed over
        BctbxList second{nullptr, nullptr, address(6)};
        BctbxList first{&second, nullptr, address(5)};
        using ListRef = LinphoneListRef<LinphoneAudioDevice>;
        auto release = [] {
            return LinphoneListRelease<LinphoneAudioDevice>(
                fakeEntry<bctbx_list_t *(bctbx_list_t *, bctbx_list_free_func)>(
                    "bctbx_list_free_with_data", reinterpret_cast<void *>(&fakeListFree)),
                fakeEntry<void(LinphoneAudioDevice *)>(
                    "linphone_audio_device_unref", reinterpret_cast<void *>(&fakeElementUnref)));
        };
        // WHEN its handle is moved and goes
        {
            ListRef list(&first, release());
            const ListRef moved = std::move(list);
            forEachListElement(moved, [](void *) {});
        }
        // THEN the list is freed once, and each element released once, in order
        EXPECT_EQ(g_listsFreed, std::vector<void *>{&first});
        EXPECT_EQ(g_released, released({5, 6}));
        // AND no list, nothing freed
        g_listsFreed.clear();
        {
            const ListRef none(nullptr, release());
        }
        EXPECT_TRUE(g_listsFreed.empty());
    });
}

TEST_F(LinphoneRefTest, Adopt_ReleasesThroughTheTablesEntryForTheType)
{
    // GIVEN the table of the installed liblinphone, its releases of addresses and lists
    // pointed at fakes
    void *library = loadLinphone(std::nullopt, [](const QByteArray &p, QString &error) {
        void *h = ::dlopen(p.constData(), RTLD_NOW | RTLD_GLOBAL);
        if (!h)
            error = QString::fromLocal8Bit(::dlerror());
        return h;
    });
    LinphoneBindings b(library);
    b.linphone_address_unref.bind(reinterpret_cast<void *>(&fakeAddressUnref));
    b.linphone_payload_type_unref.bind(reinterpret_cast<void *>(&fakeElementUnref));
    b.bctbx_list_free_with_data.bind(reinterpret_cast<void *>(&fakeListFree));
    onCoreThread([&] {
        // WHEN an address and a list of payload types are adopted and go
        BctbxList only{nullptr, nullptr, address(7)};
        {
            const auto a = adopt(b, address(0));
            const auto list = adoptList<LinphonePayloadType>(b, &only);
        }
        // THEN each went through its own entry, once
        EXPECT_EQ(g_listsFreed, std::vector<void *>{&only});
        std::vector<void *> sorted = g_released;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, released({0, 7}));
    });
}
