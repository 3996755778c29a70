#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace vintor {

/// One node of the SIP stack's list type: the next node at byte 0, the element at byte 16.
struct BctbxList
{
    BctbxList *next;
    void *prev;
    void *data;
};
static_assert(offsetof(BctbxList, data) == 16);

/// Copies a zero-terminated C string: strict UTF-8, else Latin-1; null gives none.
[[nodiscard]] std::optional<QString> readCString(const char *text);

/// Calls `visit` with the element of every node, first to last.
template <typename F> void forEachListElement(const BctbxList *list, F &&visit)
{
    for (auto *node = list; node; node = node->next)
        visit(node->data);
}

using VintorCallStateCb = void (*)(void *core, void *call, int32_t state, const char *message);
using VintorCallCreatedCb = void (*)(void *core, void *call);
using VintorRegistrationCb = void (*)(void *core, void *account, int32_t state,
                                      const char *message);
using BctbxReleaseFn = void (*)(void *);
using BctbxLogHandler = void (*)(const char *domain, int level, const char *format, va_list args);
using BelleSipCallback = void (*)(void *);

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
    [[nodiscard]] static bool enabled();
    /// Called by every entry before it calls liblinphone.
    static void check(const char *entry)
    {
        ++t_entries;
        if (enabled() && !onCoreThread())
            fail(entry);
    }
    /// How many times this thread has entered liblinphone through the table: the core thread
    /// steps the core after code that did.
    [[nodiscard]] static unsigned long entries() { return t_entries; }

private:
    static inline thread_local unsigned long t_entries = 0;
    [[noreturn]] static void fail(const char *entry);
};

/// One C entry point of the table: callable like the function, false while not bound.
template <typename Signature> class LinphoneEntry;
template <typename Result, typename... Args> class LinphoneEntry<Result(Args...)>
{
public:
    using Pointer = Result (*)(Args...);
    explicit LinphoneEntry(const char *name) : _name(name) {}
    Result operator()(Args... args) const
    {
        LinphoneThreadCheck::check(_name);
        return _address(args...);
    }
    explicit operator bool() const { return _address != nullptr; }
    /// The bare function, to hand to liblinphone itself (which calls it on its own thread).
    [[nodiscard]] Pointer address() const { return _address; }
    void bind(void *address) { _address = reinterpret_cast<Pointer>(address); }
    void reset() { _address = nullptr; }
    [[nodiscard]] const char *name() const { return _name; }
    friend bool operator==(const LinphoneEntry &entry, std::nullptr_t) { return !entry._address; }

private:
    const char *_name;
    Pointer _address = nullptr;
};

// X-macro lists of the C entry points, as (name, result, parameters). The table's members carry
// the C names so that engine code reads like liblinphone's documentation.
#define VINTOR_LINPHONE_REQUIRED(X)                                                                \
    X(linphone_logging_service_get, void *, ())                                                    \
    X(linphone_logging_service_set_log_level_mask, void, (void *, uint32_t))                       \
    X(linphone_logging_service_set_log_file, void, (void *, const char *, const char *, size_t))   \
    X(linphone_factory_get, void *, ())                                                            \
    X(linphone_factory_set_data_dir, void, (void *, const char *))                                 \
    X(linphone_factory_set_config_dir, void, (void *, const char *))                               \
    X(linphone_factory_set_msplugins_dir, void, (void *, const char *))                            \
    X(linphone_factory_create_core_3, void *, (void *, const char *, const char *, void *))        \
    X(linphone_factory_create_core_cbs, void *, (void *))                                          \
    X(linphone_factory_create_transports, void *, (void *))                                        \
    X(linphone_factory_create_address, void *, (void *, const char *))                             \
    X(linphone_factory_create_auth_info_2, void *,                                                 \
      (void *, const char *, const char *, const char *, const char *, const char *, const char *, \
       const char *))                                                                              \
    X(linphone_core_cbs_set_call_state_changed, void, (void *, VintorCallStateCb))                 \
    X(linphone_core_cbs_set_account_registration_state_changed, void,                              \
      (void *, VintorRegistrationCb))                                                              \
    X(linphone_core_cbs_set_call_created, void, (void *, VintorCallCreatedCb))                     \
    X(linphone_core_cbs_unref, void, (void *))                                                     \
    X(linphone_core_get_version, const char *, ())                                                 \
    X(linphone_core_start, int32_t, (void *))                                                      \
    X(linphone_core_stop, void, (void *))                                                          \
    X(linphone_core_unref, void, (void *))                                                         \
    X(linphone_core_iterate, void, (void *))                                                       \
    X(linphone_core_reload_sound_devices, void, (void *))                                          \
    X(linphone_core_stop_ringing, void, (void *))                                                  \
    X(linphone_core_add_callbacks, void, (void *, void *))                                         \
    X(linphone_core_remove_callbacks, void, (void *, void *))                                      \
    X(linphone_core_set_default_account, void, (void *, void *))                                   \
    X(linphone_core_add_auth_info, void, (void *, void *))                                         \
    X(linphone_core_remove_account, void, (void *, void *))                                        \
    X(linphone_core_remove_auth_info, void, (void *, void *))                                      \
    X(linphone_core_enable_auto_iterate, void, (void *, uint8_t))                                  \
    X(linphone_core_enable_video_capture, void, (void *, uint8_t))                                 \
    X(linphone_core_enable_video_display, void, (void *, uint8_t))                                 \
    X(linphone_core_enable_echo_cancellation, void, (void *, uint8_t))                             \
    X(linphone_core_enable_audio_adaptive_jittcomp, void, (void *, uint8_t))                       \
    X(linphone_core_enable_ipv6, void, (void *, uint8_t))                                          \
    X(linphone_core_set_use_rfc2833_for_dtmf, void, (void *, uint8_t))                             \
    X(linphone_core_set_audio_jittcomp, void, (void *, int32_t))                                   \
    X(linphone_core_set_media_resource_mode, void, (void *, int32_t))                              \
    X(linphone_core_set_inc_timeout, void, (void *, int32_t))                                      \
    X(linphone_core_set_audio_port_range, void, (void *, int32_t, int32_t))                        \
    X(linphone_core_set_user_agent, void, (void *, const char *, const char *))                    \
    X(linphone_core_set_transports, int32_t, (void *, void *))                                     \
    X(linphone_core_add_account, int32_t, (void *, void *))                                        \
    X(linphone_core_get_config, void *, (void *))                                                  \
    X(linphone_core_create_account_params, void *, (void *))                                       \
    X(linphone_core_create_recorder_params, void *, (void *))                                      \
    X(linphone_core_create_account, void *, (void *, void *))                                      \
    X(linphone_core_create_call_params, void *, (void *, void *))                                  \
    X(linphone_core_create_recorder, void *, (void *, void *))                                     \
    X(linphone_core_invite_address_with_params, void *, (void *, void *, void *))                  \
    X(linphone_core_find_auth_info, void *, (void *, const char *, const char *, const char *))    \
    X(linphone_core_create_local_player, void *, (void *, const char *, const char *, void *))     \
    X(linphone_core_get_audio_payload_types, BctbxList *, (void *))                                \
    X(linphone_core_get_extended_audio_devices, BctbxList *, (void *))                             \
    X(linphone_core_set_tone, void, (void *, int32_t, const char *))                               \
    X(linphone_core_set_ringer_device, int32_t, (void *, const char *))                            \
    X(linphone_core_get_ringer_device, const char *, (void *))                                     \
    X(linphone_core_get_ring, const char *, (void *))                                              \
    X(linphone_core_set_ring, void, (void *, const char *))                                        \
    X(linphone_core_play_dtmf, void, (void *, int8_t, int32_t))                                    \
    X(linphone_config_set_int, void, (void *, const char *, const char *, int32_t))                \
    X(linphone_call_ref, void *, (void *))                                                         \
    X(linphone_call_get_params, void *, (void *))                                                  \
    X(linphone_call_get_to_address, void *, (void *))                                              \
    X(linphone_call_get_remote_address, void *, (void *))                                          \
    X(linphone_call_get_error_info, void *, (void *))                                              \
    X(linphone_call_get_player, void *, (void *))                                                  \
    X(linphone_call_unref, void, (void *))                                                         \
    X(linphone_call_start_recording, void, (void *))                                               \
    X(linphone_call_stop_recording, void, (void *))                                                \
    X(linphone_call_get_dir, int32_t, (void *))                                                    \
    X(linphone_call_terminate, int32_t, (void *))                                                  \
    X(linphone_call_pause, int32_t, (void *))                                                      \
    X(linphone_call_resume, int32_t, (void *))                                                     \
    X(linphone_call_decline, int32_t, (void *, int32_t))                                           \
    X(linphone_call_send_dtmfs, int32_t, (void *, const char *))                                   \
    X(linphone_call_accept_with_params, int32_t, (void *, void *))                                 \
    X(linphone_call_transfer_to, int32_t, (void *, void *))                                        \
    X(linphone_call_set_microphone_muted, void, (void *, uint8_t))                                 \
    X(linphone_call_set_speaker_muted, void, (void *, uint8_t))                                    \
    X(linphone_call_set_input_audio_device, void, (void *, void *))                                \
    X(linphone_call_set_output_audio_device, void, (void *, void *))                               \
    X(linphone_call_params_enable_video, void, (void *, uint8_t))                                  \
    X(linphone_call_params_set_record_file, void, (void *, const char *))                          \
    X(linphone_call_params_unref, void, (void *))                                                  \
    X(linphone_account_get_params, void *, (void *))                                               \
    X(linphone_account_get_error_info, void *, (void *))                                           \
    X(linphone_account_set_params, void, (void *, void *))                                         \
    X(linphone_account_unref, void, (void *))                                                      \
    X(linphone_account_params_set_identity_address, int32_t, (void *, void *))                     \
    X(linphone_account_params_set_server_addr, int32_t, (void *, const char *))                    \
    X(linphone_account_params_enable_register, void, (void *, uint8_t))                            \
    X(linphone_account_params_set_expires, void, (void *, int32_t))                                \
    X(linphone_account_params_set_contact_uri_parameters, void, (void *, const char *))            \
    X(linphone_account_params_clone, void *, (void *))                                             \
    X(linphone_account_params_unref, void, (void *))                                               \
    X(linphone_address_get_username, const char *, (void *))                                       \
    X(linphone_address_get_domain, const char *, (void *))                                         \
    X(linphone_address_get_display_name, const char *, (void *))                                   \
    X(linphone_address_as_string_uri_only, char *, (void *))                                       \
    X(linphone_address_get_uri_param, const char *, (void *, const char *))                        \
    X(linphone_address_set_display_name, int32_t, (void *, const char *))                          \
    X(linphone_address_unref, void, (void *))                                                      \
    X(linphone_auth_info_unref, void, (void *))                                                    \
    X(linphone_transports_set_udp_port, void, (void *, int32_t))                                   \
    X(linphone_transports_set_tcp_port, void, (void *, int32_t))                                   \
    X(linphone_transports_set_tls_port, void, (void *, int32_t))                                   \
    X(linphone_transports_set_dtls_port, void, (void *, int32_t))                                  \
    X(linphone_transports_unref, void, (void *))                                                   \
    X(linphone_player_open, int32_t, (void *, const char *))                                       \
    X(linphone_player_start, int32_t, (void *))                                                    \
    X(linphone_player_get_state, int32_t, (void *))                                                \
    X(linphone_player_get_duration, int32_t, (void *))                                             \
    X(linphone_player_get_current_position, int32_t, (void *))                                     \
    X(linphone_player_close, void, (void *))                                                       \
    X(linphone_player_unref, void, (void *))                                                       \
    X(linphone_recorder_params_set_file_format, void, (void *, int32_t))                           \
    X(linphone_recorder_params_set_audio_device, void, (void *, void *))                           \
    X(linphone_recorder_params_unref, void, (void *))                                              \
    X(linphone_recorder_open, int32_t, (void *, const char *))                                     \
    X(linphone_recorder_start, int32_t, (void *))                                                  \
    X(linphone_recorder_pause, int32_t, (void *))                                                  \
    X(linphone_recorder_get_duration, int32_t, (void *))                                           \
    X(linphone_recorder_get_capture_volume, float, (void *))                                       \
    X(linphone_recorder_close, void, (void *))                                                     \
    X(linphone_recorder_unref, void, (void *))                                                     \
    X(linphone_audio_device_get_id, const char *, (void *))                                        \
    X(linphone_audio_device_get_device_name, const char *, (void *))                               \
    X(linphone_audio_device_has_capability, uint8_t, (void *, int32_t))                            \
    X(linphone_audio_device_unref, void, (void *))                                                 \
    X(linphone_payload_type_get_mime_type, const char *, (void *))                                 \
    X(linphone_payload_type_enable, int32_t, (void *, uint8_t))                                    \
    X(linphone_payload_type_unref, void, (void *))                                                 \
    X(linphone_error_info_get_protocol_code, int32_t, (void *))                                    \
    X(linphone_error_info_get_phrase, const char *, (void *))                                      \
    X(bctbx_list_free_with_data, BctbxList *, (BctbxList *, BctbxReleaseFn))                       \
    X(bctbx_free, void, (void *))

// Entry points that liblinphone 5.1 lacks; each is bound when present, else its 5.1 form below
// stands in (see LinphoneBindings::LinphoneBindings).
#define VINTOR_LINPHONE_NEWER(X)                                                                   \
    X(linphone_call_get_request_address, void *, (void *))                                         \
    X(linphone_call_params_get_account, void *, (void *))                                          \
    X(linphone_call_params_set_account, void, (void *, void *))                                    \
    X(linphone_call_params_set_input_audio_device, void, (void *, void *))                         \
    X(linphone_call_params_set_output_audio_device, void, (void *, void *))                        \
    X(linphone_core_enable_call_tone_indications, void, (void *, uint8_t))

// The 5.1 forms: the call's account through the proxy config found by the line id as idkey.
#define VINTOR_LINPHONE_PROXY_CONFIG(X)                                                            \
    X(linphone_account_params_set_idkey, void, (void *, const char *))                             \
    X(linphone_core_get_proxy_config_by_idkey, void *, (void *, const char *))                     \
    X(linphone_call_params_set_proxy_config, void, (void *, void *))                               \
    X(linphone_call_params_get_proxy_config, void *, (void *))                                     \
    X(linphone_call_get_dest_proxy, void *, (void *))                                              \
    X(linphone_proxy_config_get_idkey, const char *, (void *))

// Looked up and used only when present. The stack's main loop (through liblinphone's SAL) lets
// the core thread wait on the SIP sockets and timers; without it the core is stepped on a
// short timer.
#define VINTOR_LINPHONE_OPTIONAL(X)                                                                \
    X(bctbx_set_log_handler, void, (BctbxLogHandler))                                              \
    X(bctbx_set_log_level_mask, void, (const char *, int))                                         \
    X(linphone_core_get_sal, void *, (void *))                                                     \
    X(sal_get_stack_impl, void *, (void *))                                                        \
    X(belle_sip_stack_get_main_loop, void *, (void *))                                             \
    X(belle_sip_main_loop_sleep, void, (void *, int))                                              \
    X(belle_sip_main_loop_quit, int, (void *))                                                     \
    X(belle_sip_main_loop_do_later, void, (void *, BelleSipCallback, void *))

/// The table of liblinphone and bctoolbox C functions the engine calls, looked up once.
/// Entries of VINTOR_LINPHONE_NEWER may be null (liblinphone 5.1); the engine then uses the
/// proxy-config forms, the call-level device setters and the "sound"/"tone_indications" key.
class LinphoneBindings
{
public:
    /// Looks up every symbol in `library`; throws std::invalid_argument naming a symbol that
    /// is missing in every form.
    explicit LinphoneBindings(void *library);

#define VINTOR_LINPHONE_DECLARE(name, result, params) LinphoneEntry<result params> name{#name};
    VINTOR_LINPHONE_REQUIRED(VINTOR_LINPHONE_DECLARE)
    VINTOR_LINPHONE_NEWER(VINTOR_LINPHONE_DECLARE)
    VINTOR_LINPHONE_PROXY_CONFIG(VINTOR_LINPHONE_DECLARE)
    VINTOR_LINPHONE_OPTIONAL(VINTOR_LINPHONE_DECLARE)
#undef VINTOR_LINPHONE_DECLARE

    /// True when the call parameters take an account directly (liblinphone 5.2 and later).
    [[nodiscard]] bool hasCallParamsAccount() const
    {
        return linphone_call_params_set_account && linphone_call_params_get_account;
    }
};

} // namespace vintor
