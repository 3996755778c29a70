/*
 * Turns liblinphone and bctoolbox into a table of callable members, so that engine code can use C
 * functions found at run time as if they had been linked. Each function is one row of an X-macro
 * list (name, result, parameters), and LinphoneBindings expands the four lists into LinphoneEntry
 * members that start unbound and receive their address later. A call on a member goes first
 * through LinphoneThreadCheck, which counts it for the calling thread and may stop the program,
 * and then through the stored pointer. The core thread therefore has to be marked before its first
 * call while the check is on. Members from the lists other than the required one are tested as a
 * bool before use, since a given library may lack them. The string and list helpers read what
 * those C calls hand back.
 */
#pragma once

#include <QString>

// liblinphone's own types and enumerations, for the handles and constants only: the library
// is opened at run time and never linked, and nothing declared there is called directly (the
// table's entries are).
#include <bctoolbox/list.h>
#include <bctoolbox/logging.h>
#include <linphone/api/c-account-params.h>
#include <linphone/api/c-account.h>
#include <linphone/api/c-address.h>
#include <linphone/api/c-audio-device.h>
#include <linphone/api/c-auth-info.h>
#include <linphone/api/c-recorder-params.h>
#include <linphone/api/c-recorder.h>
#include <linphone/core.h>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace vintor {

/// One node of the SIP stack's list type: the next node at byte 0, the element at byte 16.
using BctbxList = bctbx_list_t;
// With 8-byte pointers the two links, next and previous, fill bytes 0 to 15, which puts the
// element at 16; with 4-byte pointers it would sit at 8 and the build would stop here. The
// comparison is made while compiling, against the headers, so it says nothing about the library
// that is opened later: that library has to use the same node layout for the walk below to read
// the right fields.
static_assert(offsetof(BctbxList, data) == 16);

/// Copies a zero-terminated C string: strict UTF-8, else Latin-1; null gives none.
[[nodiscard]] std::optional<QString> readCString(const char *text);

/// Calls `visit` with the element of every node, first to last, as a `T *`.
template <typename T = void, typename F> void forEachListElement(const BctbxList *list, F &&visit)
{
    // A null list is an empty one and gives no calls. The link to the next node is read after
    // `visit` returns, so `visit` must not free the node it is on. Nothing is released here: the
    // list and its elements still belong to whoever held them. The cast is unchecked, so `T` has
    // to be the type the list really holds, and an element that is null reaches `visit` as null.
    // What `visit` returns is ignored, so a walk cannot be cut short: three nodes mean three
    // calls.
    for (auto *node = list; node; node = node->next)
        visit(static_cast<T *>(node->data));
}

using BelleSipSourceFunc = int (*)(void *, unsigned int);

/// The thread that owns liblinphone: every entry of the table checks, when the check is on,
/// that it is called there, and stops the program naming the entry otherwise.
class LinphoneThreadCheck
{
public:
    /// Marks the calling thread as the one liblinphone may be entered from.
    static void markCoreThread();
    /// True on a thread marked by `markCoreThread`.
    [[nodiscard]] static bool onCoreThread();
    /// Turns the check on or off; it starts on when VINTOR_LINPHONE_THREAD_CHECK is set to a
    /// value other than "0", or in builds with assertions.
    static void setEnabled(bool enabled);
    // Asked again at each entry instead of once when the table is filled, so switching the check
    // does not require building the table anew. It has to be callable from any thread, because a
    // call made on the wrong thread is the very case the check exists for, and that call passes
    // through here first.
    [[nodiscard]] static bool enabled();
    /// Called by every entry before it calls liblinphone.
    static void check(const char *entry)
    {
        // Counted before anything else, so the number grows whether the check is on or off, and a
        // callback that liblinphone runs inside the call already sees the new value. A caller
        // compares two readings instead of using the number itself: if `entries()` gave 41 before
        // some code ran and gives 43 after, that code made two calls on this thread, and an equal
        // reading means it made none.
        ++t_entries;
        // The switch is read first, so the thread is not looked up while the check is off. No core
        // is passed in, so this tells a marked thread from an unmarked one but not which core a
        // thread owns: with several engines, each on its own thread, using one engine's core from
        // another engine's marked thread passes this test.
        if (enabled() && !onCoreThread())
            fail(entry);
    }
    /// How many times this thread has entered liblinphone through the table: the core thread
    /// steps the core after code that did.
    [[nodiscard]] static unsigned long entries() { return t_entries; }

private:
    // One counter for each thread, so the increment needs no lock and one thread's calls do not
    // show in another's number. It starts at 0 in a new thread and is never set back, which is why
    // readers look for a difference. Calls that liblinphone makes itself through a pointer
    // obtained from `address()` bypass `check` and are not counted. Being inline, it needs no
    // separate definition in a source file.
    static inline thread_local unsigned long t_entries = 0;
    // `check` relies on this not coming back: if it did, the behaviour would be undefined, and the
    // entry's call would be next in line on the wrong thread. It has to end the program and not
    // merely report. The name it receives is the string stored in the entry, which for the table's
    // members is a literal and so is still valid at this point.
    [[noreturn]] static void fail(const char *entry);
};

/// One C entry point of the table: callable like the function, false while not bound.
template <typename Signature> class LinphoneEntry;
// Splits a plain function type into its parts: `int(LinphonePlayer *)` gives `Result` = int and
// one argument type. The general template above has no body, so a signature that is not a function
// type fails to compile, and so does one that ends in C's `...`. An entry holds just two pointers,
// so a whole table can be copied by value; each copy then has its own address, and a later `bind`
// or `reset` on one does not reach the other.
template <typename Result, typename... Args> class LinphoneEntry<Result(Args...)>
{
public:
    using Pointer = Result (*)(Args...);
    // Keeps the pointer and not a copy of the text, so the string must live as long as the entry
    // and its copies; the table passes literals, which last for the whole program. Explicit keeps
    // a bare string from turning into an entry by accident, while the `name{...}` initialisers of
    // the table, being direct initialisation, still work.
    explicit LinphoneEntry(const char *name) : _name(name) {}
    // The parameter types come from the C signature and are not deduced from the call, so
    // arguments convert as they would for the real function: a literal 0 becomes a `bool_t`, and
    // an owning handle that converts to its raw pointer can be passed as it is. Const, so that it
    // works through the `const LinphoneBindings &` the session uses. The result is handed on
    // untouched, so a reference the C function gives away is still the caller's to release.
    Result operator()(Args... args) const
    {
        // This has to come before the jump: once liblinphone has been entered from a second thread
        // its state may already be changing under the core thread, and a report made afterwards
        // would be too late. Since each call through the table's call operator passes here,
        // callers need no thread test of their own.
        LinphoneThreadCheck::check(_name);
        // The entry must be bound by now, as the pointer is not tested here. For a function that
        // may be absent, the caller asks first, in the form `if (b.bctbx_set_log_handler)`. The
        // same line serves functions with no result, because C++ allows returning a void
        // expression from a void function.
        return _address(args...);
    }
    // Looks at the stored pointer without entering liblinphone, so it is neither counted nor
    // thread-checked and may be asked before a core thread is marked. Explicit still allows `if`,
    // `!` and `&&`, but keeps an entry from slipping into arithmetic or being passed where a
    // number is expected, for example when the parentheses of a call are forgotten.
    explicit operator bool() const { return _address != nullptr; }
    /// The bare function, to hand to liblinphone itself (which calls it on its own thread).
    [[nodiscard]] Pointer address() const { return _address; }
    // Symbol lookup yields an untyped address, and this cast is the point where it gains a
    // signature. Nothing can verify it at run time: a list row whose parameters differ from the
    // library's own declaration would compile, bind and then pass its arguments wrongly. Rows must
    // therefore match the C headers exactly. A null address is accepted and leaves the entry
    // unbound, and binding a second time replaces the first address.
    void bind(void *address) { _address = reinterpret_cast<Pointer>(address); }
    // Puts the entry back in its initial state, so it tests false again, while the name stays and
    // the entry can be bound later. It affects this entry alone: copies keep their address, and
    // the library stays open.
    void reset() { _address = nullptr; }
    // The table builds this string from the member's own identifier, so it is also the exact C
    // symbol: one text can serve the lookup, the error about a missing symbol and the thread
    // check's message. The caller gets the stored pointer and must not free it.
    [[nodiscard]] const char *name() const { return _name; }
    // Lets an entry be compared with nullptr the way a raw function pointer can be; the explicit
    // bool conversion alone would not allow it. Under C++20 rules the compiler derives `!=` and
    // the swapped order from this one operator. Like the bool test, it does not enter liblinphone.
    friend bool operator==(const LinphoneEntry &entry, std::nullptr_t) { return !entry._address; }

private:
    // The text is constant but the pointer is not, which keeps entries assignable, and with them a
    // whole table.
    const char *_name;
    // The null start value is what makes "not found" readable: an entry that no lookup has filled
    // tests false without further work. Without it the pointer would hold an indeterminate value,
    // and even asking whether the entry is bound would be undefined.
    Pointer _address = nullptr;
};

// X-macro lists of the C entry points, as (name, result, parameters). The table's members carry
// the C names so that engine code reads like liblinphone's documentation.
#define VINTOR_LINPHONE_REQUIRED(X)                                                                \
    X(linphone_logging_service_get, LinphoneLoggingService *, ())                                  \
    X(linphone_logging_service_set_log_level_mask, void, (LinphoneLoggingService *, unsigned int)) \
    X(linphone_logging_service_set_log_file, void,                                                 \
      (const LinphoneLoggingService *, const char *, const char *, size_t))                        \
    X(linphone_factory_get, LinphoneFactory *, ())                                                 \
    X(linphone_factory_set_data_dir, void, (LinphoneFactory *, const char *))                      \
    X(linphone_factory_set_config_dir, void, (LinphoneFactory *, const char *))                    \
    X(linphone_factory_set_msplugins_dir, void, (LinphoneFactory *, const char *))                 \
    X(linphone_factory_get_sound_resources_dir, const char *, (LinphoneFactory *))                 \
    X(linphone_factory_set_sound_resources_dir, void, (LinphoneFactory *, const char *))           \
    X(linphone_factory_set_ring_resources_dir, void, (LinphoneFactory *, const char *))            \
    X(linphone_factory_create_video_activation_policy, LinphoneVideoActivationPolicy *,            \
      (LinphoneFactory *))                                                                         \
    X(linphone_video_activation_policy_set_automatically_initiate, void,                           \
      (LinphoneVideoActivationPolicy *, bool_t))                                                   \
    X(linphone_video_activation_policy_set_automatically_accept, void,                             \
      (LinphoneVideoActivationPolicy *, bool_t))                                                   \
    X(linphone_video_activation_policy_unref, void, (LinphoneVideoActivationPolicy *))             \
    X(linphone_factory_create_core_3, LinphoneCore *,                                              \
      (const LinphoneFactory *, const char *, const char *, void *))                               \
    X(linphone_factory_create_core_cbs, LinphoneCoreCbs *, (const LinphoneFactory *))              \
    X(linphone_factory_create_transports, LinphoneTransports *, (LinphoneFactory *))               \
    X(linphone_factory_create_address, LinphoneAddress *, (const LinphoneFactory *, const char *)) \
    X(linphone_factory_create_auth_info_2, LinphoneAuthInfo *,                                     \
      (const LinphoneFactory *, const char *, const char *, const char *, const char *,            \
       const char *, const char *, const char *))                                                  \
    X(linphone_core_cbs_set_call_state_changed, void,                                              \
      (LinphoneCoreCbs *, LinphoneCoreCbsCallStateChangedCb))                                      \
    X(linphone_core_cbs_set_account_registration_state_changed, void,                              \
      (LinphoneCoreCbs *, LinphoneCoreCbsAccountRegistrationStateChangedCb))                       \
    X(linphone_core_cbs_set_call_created, void, (LinphoneCoreCbs *, LinphoneCoreCbsCallCreatedCb)) \
    X(linphone_core_cbs_set_call_log_updated, void,                                                \
      (LinphoneCoreCbs *, LinphoneCoreCbsCallLogUpdatedCb))                                        \
    X(linphone_call_log_get_dir, LinphoneCallDir, (const LinphoneCallLog *))                       \
    X(linphone_call_log_get_status, LinphoneCallStatus, (const LinphoneCallLog *))                 \
    X(linphone_call_log_get_from_address, const LinphoneAddress *, (const LinphoneCallLog *))      \
    X(linphone_call_log_get_to_address, const LinphoneAddress *, (const LinphoneCallLog *))        \
    X(linphone_core_cbs_unref, void, (LinphoneCoreCbs *))                                          \
    X(linphone_core_get_version, const char *, ())                                                 \
    X(linphone_core_start, LinphoneStatus, (LinphoneCore *))                                       \
    X(linphone_core_stop, void, (LinphoneCore *))                                                  \
    X(linphone_core_unref, void, (LinphoneCore *))                                                 \
    X(linphone_core_iterate, void, (LinphoneCore *))                                               \
    X(linphone_core_reload_sound_devices, void, (LinphoneCore *))                                  \
    X(linphone_core_stop_ringing, void, (LinphoneCore *))                                          \
    X(linphone_core_enable_native_ringing, void, (LinphoneCore *, bool_t))                         \
    X(linphone_core_add_callbacks, void, (LinphoneCore *, LinphoneCoreCbs *))                      \
    X(linphone_core_remove_callbacks, void, (LinphoneCore *, const LinphoneCoreCbs *))             \
    X(linphone_core_set_default_account, void, (LinphoneCore *, LinphoneAccount *))                \
    X(linphone_core_add_auth_info, void, (LinphoneCore *, const LinphoneAuthInfo *))               \
    X(linphone_core_remove_account, void, (LinphoneCore *, LinphoneAccount *))                     \
    X(linphone_core_remove_auth_info, void, (LinphoneCore *, const LinphoneAuthInfo *))            \
    X(linphone_core_enable_auto_iterate, void, (LinphoneCore *, bool_t))                           \
    X(linphone_core_enable_video_capture, void, (LinphoneCore *, bool_t))                          \
    X(linphone_core_enable_video_display, void, (LinphoneCore *, bool_t))                          \
    X(linphone_core_set_video_activation_policy, void,                                             \
      (LinphoneCore *, const LinphoneVideoActivationPolicy *))                                     \
    X(linphone_core_enable_echo_cancellation, void, (LinphoneCore *, bool_t))                      \
    X(linphone_core_enable_audio_adaptive_jittcomp, void, (LinphoneCore *, bool_t))                \
    X(linphone_core_enable_ipv6, void, (LinphoneCore *, bool_t))                                   \
    X(linphone_core_set_use_rfc2833_for_dtmf, void, (LinphoneCore *, bool_t))                      \
    X(linphone_core_set_audio_jittcomp, void, (LinphoneCore *, int))                               \
    X(linphone_core_set_media_resource_mode, void, (LinphoneCore *, LinphoneMediaResourceMode))    \
    X(linphone_core_set_inc_timeout, void, (LinphoneCore *, int))                                  \
    X(linphone_core_clear_call_logs, void, (LinphoneCore *))                                       \
    X(linphone_core_set_audio_port_range, void, (LinphoneCore *, int, int))                        \
    X(linphone_core_set_user_agent, void, (LinphoneCore *, const char *, const char *))            \
    X(linphone_core_set_transports, LinphoneStatus, (LinphoneCore *, const LinphoneTransports *))  \
    X(linphone_core_add_account, LinphoneStatus, (LinphoneCore *, LinphoneAccount *))              \
    X(linphone_core_get_config, LinphoneConfig *, (const LinphoneCore *))                          \
    X(linphone_core_create_account_params, LinphoneAccountParams *, (LinphoneCore *))              \
    X(linphone_core_create_recorder_params, LinphoneRecorderParams *, (const LinphoneCore *))      \
    X(linphone_core_create_account, LinphoneAccount *, (LinphoneCore *, LinphoneAccountParams *))  \
    X(linphone_core_create_call_params, LinphoneCallParams *, (LinphoneCore *, LinphoneCall *))    \
    X(linphone_core_create_recorder, LinphoneRecorder *,                                           \
      (LinphoneCore *, LinphoneRecorderParams *))                                                  \
    X(linphone_core_invite_address_with_params, LinphoneCall *,                                    \
      (LinphoneCore *, const LinphoneAddress *, const LinphoneCallParams *))                       \
    X(linphone_core_find_auth_info, const LinphoneAuthInfo *,                                      \
      (LinphoneCore *, const char *, const char *, const char *))                                  \
    X(linphone_core_create_local_player, LinphonePlayer *,                                         \
      (LinphoneCore *, const char *, const char *, void *))                                        \
    X(linphone_core_get_audio_payload_types, bctbx_list_t *, (LinphoneCore *))                     \
    X(linphone_core_get_extended_audio_devices, bctbx_list_t *, (const LinphoneCore *))            \
    X(linphone_core_set_tone, void, (LinphoneCore *, LinphoneToneID, const char *))                \
    X(linphone_core_set_ringer_device, LinphoneStatus, (LinphoneCore *, const char *))             \
    X(linphone_core_get_ringer_device, const char *, (LinphoneCore *))                             \
    X(linphone_core_get_ring, const char *, (const LinphoneCore *))                                \
    X(linphone_core_set_ring, void, (LinphoneCore *, const char *))                                \
    X(linphone_core_play_dtmf, void, (LinphoneCore *, char, int))                                  \
    X(linphone_config_set_int, void, (LinphoneConfig *, const char *, const char *, int))          \
    X(linphone_config_set_string, void,                                                            \
      (LinphoneConfig *, const char *, const char *, const char *))                                \
    X(linphone_call_ref, LinphoneCall *, (LinphoneCall *))                                         \
    X(linphone_call_get_params, const LinphoneCallParams *, (LinphoneCall *))                      \
    X(linphone_call_get_to_address, const LinphoneAddress *, (const LinphoneCall *))               \
    X(linphone_call_get_remote_address, const LinphoneAddress *, (const LinphoneCall *))           \
    X(linphone_call_get_error_info, const LinphoneErrorInfo *, (const LinphoneCall *))             \
    X(linphone_call_get_player, LinphonePlayer *, (LinphoneCall *))                                \
    X(linphone_call_unref, void, (LinphoneCall *))                                                 \
    X(linphone_call_start_recording, void, (LinphoneCall *))                                       \
    X(linphone_call_stop_recording, void, (LinphoneCall *))                                        \
    X(linphone_call_get_dir, LinphoneCallDir, (const LinphoneCall *))                              \
    X(linphone_call_terminate, LinphoneStatus, (LinphoneCall *))                                   \
    X(linphone_call_pause, LinphoneStatus, (LinphoneCall *))                                       \
    X(linphone_call_resume, LinphoneStatus, (LinphoneCall *))                                      \
    X(linphone_call_decline, LinphoneStatus, (LinphoneCall *, LinphoneReason))                     \
    X(linphone_call_send_dtmfs, LinphoneStatus, (LinphoneCall *, const char *))                    \
    X(linphone_call_accept_with_params, LinphoneStatus,                                            \
      (LinphoneCall *, const LinphoneCallParams *))                                                \
    X(linphone_call_transfer_to, LinphoneStatus, (LinphoneCall *, const LinphoneAddress *))        \
    X(linphone_call_set_microphone_muted, void, (LinphoneCall *, bool_t))                          \
    X(linphone_call_set_speaker_muted, void, (LinphoneCall *, bool_t))                             \
    X(linphone_call_set_input_audio_device, void, (LinphoneCall *, LinphoneAudioDevice *))         \
    X(linphone_call_set_output_audio_device, void, (LinphoneCall *, LinphoneAudioDevice *))        \
    X(linphone_call_params_enable_video, void, (LinphoneCallParams *, bool_t))                     \
    X(linphone_call_params_set_record_file, void, (LinphoneCallParams *, const char *))            \
    X(linphone_call_params_unref, void, (LinphoneCallParams *))                                    \
    X(linphone_account_get_params, const LinphoneAccountParams *, (LinphoneAccount *))             \
    X(linphone_account_get_error_info, LinphoneErrorInfo *, (LinphoneAccount *))                   \
    X(linphone_account_set_params, int, (LinphoneAccount *, LinphoneAccountParams *))              \
    X(linphone_account_unref, void, (LinphoneAccount *))                                           \
    X(linphone_account_params_set_identity_address, LinphoneStatus,                                \
      (LinphoneAccountParams *, const LinphoneAddress *))                                          \
    X(linphone_account_params_set_server_addr, LinphoneStatus,                                     \
      (LinphoneAccountParams *, const char *))                                                     \
    X(linphone_account_params_enable_register, void, (LinphoneAccountParams *, bool_t))            \
    X(linphone_account_params_set_expires, void, (LinphoneAccountParams *, int))                   \
    X(linphone_account_params_set_contact_uri_parameters, void,                                    \
      (LinphoneAccountParams *, const char *))                                                     \
    X(linphone_account_params_clone, LinphoneAccountParams *, (const LinphoneAccountParams *))     \
    X(linphone_account_params_unref, void, (LinphoneAccountParams *))                              \
    X(linphone_address_get_username, const char *, (const LinphoneAddress *))                      \
    X(linphone_address_get_domain, const char *, (const LinphoneAddress *))                        \
    X(linphone_address_get_display_name, const char *, (const LinphoneAddress *))                  \
    X(linphone_address_as_string_uri_only, char *, (const LinphoneAddress *))                      \
    X(linphone_address_get_uri_param, const char *, (const LinphoneAddress *, const char *))       \
    X(linphone_address_set_display_name, LinphoneStatus, (LinphoneAddress *, const char *))        \
    X(linphone_address_unref, void, (LinphoneAddress *))                                           \
    X(linphone_auth_info_unref, void, (LinphoneAuthInfo *))                                        \
    X(linphone_transports_set_udp_port, void, (LinphoneTransports *, int))                         \
    X(linphone_transports_set_tcp_port, void, (LinphoneTransports *, int))                         \
    X(linphone_transports_set_tls_port, void, (LinphoneTransports *, int))                         \
    X(linphone_transports_set_dtls_port, void, (LinphoneTransports *, int))                        \
    X(linphone_transports_unref, void, (LinphoneTransports *))                                     \
    X(linphone_player_open, LinphoneStatus, (LinphonePlayer *, const char *))                      \
    X(linphone_player_start, LinphoneStatus, (LinphonePlayer *))                                   \
    X(linphone_player_get_state, LinphonePlayerState, (LinphonePlayer *))                          \
    X(linphone_player_get_duration, int, (LinphonePlayer *))                                       \
    X(linphone_player_get_current_position, int, (LinphonePlayer *))                               \
    X(linphone_player_close, void, (LinphonePlayer *))                                             \
    X(linphone_player_unref, void, (LinphonePlayer *))                                             \
    X(linphone_recorder_params_set_file_format, void,                                              \
      (LinphoneRecorderParams *, LinphoneRecorderFileFormat))                                      \
    X(linphone_recorder_params_set_audio_device, void,                                             \
      (LinphoneRecorderParams *, const LinphoneAudioDevice *))                                     \
    X(linphone_recorder_params_unref, void, (LinphoneRecorderParams *))                            \
    X(linphone_recorder_open, LinphoneStatus, (LinphoneRecorder *, const char *))                  \
    X(linphone_recorder_start, LinphoneStatus, (LinphoneRecorder *))                               \
    X(linphone_recorder_pause, LinphoneStatus, (LinphoneRecorder *))                               \
    X(linphone_recorder_get_duration, int, (const LinphoneRecorder *))                             \
    X(linphone_recorder_get_capture_volume, float, (const LinphoneRecorder *))                     \
    X(linphone_recorder_close, void, (LinphoneRecorder *))                                         \
    X(linphone_recorder_unref, void, (LinphoneRecorder *))                                         \
    X(linphone_audio_device_get_id, const char *, (const LinphoneAudioDevice *))                   \
    X(linphone_audio_device_get_device_name, const char *, (const LinphoneAudioDevice *))          \
    X(linphone_audio_device_has_capability, bool_t,                                                \
      (const LinphoneAudioDevice *, const LinphoneAudioDeviceCapabilities))                        \
    X(linphone_audio_device_unref, void, (LinphoneAudioDevice *))                                  \
    X(linphone_payload_type_get_mime_type, const char *, (const LinphonePayloadType *))            \
    X(linphone_payload_type_enable, int, (LinphonePayloadType *, bool_t))                          \
    X(linphone_payload_type_unref, void, (LinphonePayloadType *))                                  \
    X(linphone_error_info_get_protocol_code, int, (const LinphoneErrorInfo *))                     \
    X(linphone_error_info_get_phrase, const char *, (const LinphoneErrorInfo *))                   \
    X(linphone_error_info_get_reason, LinphoneReason, (const LinphoneErrorInfo *))                 \
    X(linphone_core_get_nortp_timeout, int, (const LinphoneCore *))                                \
    X(bctbx_list_free_with_data, bctbx_list_t *, (bctbx_list_t *, bctbx_list_free_func))           \
    X(bctbx_free, void, (void *))

// Entry points that liblinphone 5.1 lacks; each is bound when present, else its 5.1 form below
// stands in (see LinphoneBindings::LinphoneBindings).
#define VINTOR_LINPHONE_NEWER(X)                                                                   \
    X(linphone_call_get_request_address, const LinphoneAddress *, (const LinphoneCall *))          \
    X(linphone_call_params_get_account, LinphoneAccount *, (const LinphoneCallParams *))           \
    X(linphone_call_params_set_account, void, (LinphoneCallParams *, LinphoneAccount *))           \
    X(linphone_call_params_set_input_audio_device, void,                                           \
      (LinphoneCallParams *, LinphoneAudioDevice *))                                               \
    X(linphone_call_params_set_output_audio_device, void,                                          \
      (LinphoneCallParams *, LinphoneAudioDevice *))                                               \
    X(linphone_core_enable_call_tone_indications, void, (LinphoneCore *, bool_t))

// The 5.1 forms: the call's account through the proxy config found by the line id as idkey.
#define VINTOR_LINPHONE_PROXY_CONFIG(X)                                                            \
    X(linphone_account_params_set_idkey, void, (LinphoneAccountParams *, const char *))            \
    X(linphone_core_get_proxy_config_by_idkey, LinphoneProxyConfig *,                              \
      (LinphoneCore *, const char *))                                                              \
    X(linphone_call_params_set_proxy_config, void, (LinphoneCallParams *, LinphoneProxyConfig *))  \
    X(linphone_call_params_get_proxy_config, LinphoneProxyConfig *, (const LinphoneCallParams *))  \
    X(linphone_call_get_dest_proxy, LinphoneProxyConfig *, (const LinphoneCall *))                 \
    X(linphone_proxy_config_get_idkey, const char *, (LinphoneProxyConfig *))

// Looked up and used only when present. The stack's main loop (through liblinphone's SAL) lets
// the core thread wait on the SIP sockets and timers; without it the core is stepped on a
// short timer. The UDP port in use finds the SIP socket whose receive buffer is widened.
#define VINTOR_LINPHONE_OPTIONAL(X)                                                                \
    X(bctbx_set_log_handler, void, (BctbxLogFunc))                                                 \
    X(bctbx_set_log_level_mask, void, (const char *, int))                                         \
    X(linphone_core_get_sal, void *, (LinphoneCore *))                                             \
    X(sal_get_stack_impl, void *, (void *))                                                        \
    X(belle_sip_stack_get_main_loop, void *, (void *))                                             \
    X(belle_sip_main_loop_sleep, void, (void *, int))                                              \
    X(belle_sip_main_loop_quit, int, (void *))                                                     \
    X(belle_sip_fd_source_new, void *, (BelleSipSourceFunc, void *, int, unsigned, unsigned))      \
    X(belle_sip_main_loop_add_source, void, (void *, void *))                                      \
    X(belle_sip_main_loop_remove_source, void, (void *, void *))                                   \
    X(belle_sip_object_unref, void, (void *))                                                      \
    X(linphone_core_get_transports_used, LinphoneTransports *, (LinphoneCore *))                   \
    X(linphone_transports_get_udp_port, int, (const LinphoneTransports *))

/// The table of liblinphone and bctoolbox C functions the engine calls, looked up once.
/// Entries of VINTOR_LINPHONE_NEWER may be null (liblinphone 5.1); the engine then uses the
/// proxy-config forms, the call-level device setters and the "sound"/"tone_indications" key.
class LinphoneBindings
{
public:
    /// Looks up every symbol in `library`; throws std::invalid_argument naming a symbol that
    /// is missing in every form.
    explicit LinphoneBindings(void *library);

// The row `X(linphone_core_start, LinphoneStatus, (LinphoneCore *))` becomes
// `LinphoneEntry<LinphoneStatus (LinphoneCore *)> linphone_core_start{"linphone_core_start"};`.
// The parentheses around the parameters belong to the row's format: they hold the commas together,
// so the three parameters of linphone_core_play_dtmf still count as one macro argument, and they
// then serve as the parameter list of the function type. A function without parameters is written
// with an empty pair.
#define VINTOR_LINPHONE_DECLARE(name, result, params) LinphoneEntry<result params> name{#name};
    // The list a row stands in decides how its member may be used: a required one can be called
    // outright, while one from the three lists after it has to be tested first. A name may appear
    // in just one list, since a second row would declare the same member twice and fail to
    // compile. Moving a row from this list to another therefore means adding a test wherever that
    // member is called.
    VINTOR_LINPHONE_REQUIRED(VINTOR_LINPHONE_DECLARE)
    VINTOR_LINPHONE_NEWER(VINTOR_LINPHONE_DECLARE)
    VINTOR_LINPHONE_PROXY_CONFIG(VINTOR_LINPHONE_DECLARE)
    VINTOR_LINPHONE_OPTIONAL(VINTOR_LINPHONE_DECLARE)
#undef VINTOR_LINPHONE_DECLARE

    /// True when the call parameters take an account directly (liblinphone 5.2 and later).
    [[nodiscard]] bool hasCallParamsAccount() const
    {
        // Both halves are needed, because an account set on call parameters in one form has to be
        // read back in the same form. If the setter were bound and the getter null, the answer
        // would be false, and code that asks here would use the proxy-config pair for both
        // directions instead of mixing the two. It reads two stored pointers and calls neither
        // function, so it costs next to nothing and can be asked for each call.
        return linphone_call_params_set_account && linphone_call_params_get_account;
    }
};

} // namespace vintor
