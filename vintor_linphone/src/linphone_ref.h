#pragma once

#include "linphone_bindings.h"

#include <optional>
#include <utility>

namespace vintor {

/// One reference to a liblinphone object that the engine holds, released once: when the handle
/// goes, is reset or is given another object, through the table's release entry for the
/// object's type (so that it is thread-checked like every other entry). Moved, never copied: a
/// copy would release the object twice. Where the table takes a `T *`, a named handle lends its
/// object; a temporary one does not, as its object would be released before it is used.
template <typename T, typename Release = LinphoneEntry<void(T *)>> class LinphoneRef
{
public:
    LinphoneRef() = default;
    /// Takes over `object` (null gives an empty handle), to be released with `release`.
    LinphoneRef(T *object, Release release) : _object(object), _release(std::move(release)) {}
    LinphoneRef(LinphoneRef &&other) noexcept
        : _object(std::exchange(other._object, nullptr)), _release(std::move(other._release))
    {
    }
    LinphoneRef &operator=(LinphoneRef &&other) noexcept
    {
        if (this != &other) {
            reset();
            _object = std::exchange(other._object, nullptr);
            _release = std::move(other._release);
        }
        return *this;
    }
    LinphoneRef(const LinphoneRef &) = delete;
    LinphoneRef &operator=(const LinphoneRef &) = delete;
    ~LinphoneRef() { reset(); }

    [[nodiscard]] T *get() const { return _object; }
    operator T *() const & { return _object; }
    operator T *() const && = delete;

    /// Releases the object now; nothing when there is none.
    void reset()
    {
        if (T *object = std::exchange(_object, nullptr))
            (*_release)(object);
    }
    /// Lets go of the object without releasing it, for when releasing it is no longer safe
    /// (the core it belongs to has been released).
    void forget() { _object = nullptr; }

private:
    T *_object = nullptr;
    std::optional<Release> _release;
};

/// Frees a list the stack handed over with a reference to each element: the elements are
/// released through their type's release entry, the way liblinphone frees its own lists.
template <typename Element> class LinphoneListRelease
{
public:
    using Free = LinphoneEntry<bctbx_list_t *(bctbx_list_t *, bctbx_list_free_func)>;
    LinphoneListRelease(Free free, const LinphoneEntry<void(Element *)> &element)
        : _free(std::move(free)),
          // The element is the function's one pointer argument, as the list's release expects.
          _element(reinterpret_cast<bctbx_list_free_func>(element.address()))
    {
    }
    void operator()(BctbxList *list) const { _free(list, _element); }

private:
    Free _free;
    bctbx_list_free_func _element;
};

/// A list of the stack's, and each of its elements, held by the engine.
template <typename Element>
using LinphoneListRef = LinphoneRef<BctbxList, LinphoneListRelease<Element>>;

/// Which of the table's entries releases an object of a type the engine holds.
template <typename T> struct LinphoneUnref;

#define VINTOR_LINPHONE_OWNED(X)                                                                   \
    X(LinphoneAccount, linphone_account_unref)                                                     \
    X(LinphoneAccountParams, linphone_account_params_unref)                                        \
    X(LinphoneAddress, linphone_address_unref)                                                     \
    X(LinphoneAudioDevice, linphone_audio_device_unref)                                            \
    X(LinphoneAuthInfo, linphone_auth_info_unref)                                                  \
    X(LinphoneCall, linphone_call_unref)                                                           \
    X(LinphoneCallParams, linphone_call_params_unref)                                              \
    X(LinphoneCore, linphone_core_unref)                                                           \
    X(LinphoneCoreCbs, linphone_core_cbs_unref)                                                    \
    X(LinphonePayloadType, linphone_payload_type_unref)                                            \
    X(LinphonePlayer, linphone_player_unref)                                                       \
    X(LinphoneRecorder, linphone_recorder_unref)                                                   \
    X(LinphoneRecorderParams, linphone_recorder_params_unref)                                      \
    X(LinphoneTransports, linphone_transports_unref)                                               \
    X(LinphoneVideoActivationPolicy, linphone_video_activation_policy_unref)

#define VINTOR_LINPHONE_UNREF_OF(type, entry)                                                      \
    template <> struct LinphoneUnref<type>                                                         \
    {                                                                                              \
        static constexpr auto member = &LinphoneBindings::entry;                                   \
    };
VINTOR_LINPHONE_OWNED(VINTOR_LINPHONE_UNREF_OF)
#undef VINTOR_LINPHONE_UNREF_OF

/// Takes over a reference that liblinphone handed over (a created object, or one the engine
/// took with a `_ref` entry); null gives an empty handle.
template <typename T> [[nodiscard]] LinphoneRef<T> adopt(const LinphoneBindings &b, T *object)
{
    return LinphoneRef<T>(object, b.*LinphoneUnref<T>::member);
}

/// Takes over a list that liblinphone handed over together with its elements' references.
template <typename Element>
[[nodiscard]] LinphoneListRef<Element> adoptList(const LinphoneBindings &b, BctbxList *list)
{
    return LinphoneListRef<Element>(
        list, LinphoneListRelease<Element>(b.bctbx_list_free_with_data,
                                           b.*LinphoneUnref<Element>::member));
}

} // namespace vintor
