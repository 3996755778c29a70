#include "linphone_bindings.h"

#include <QStringDecoder>

#include <dlfcn.h>

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <string>

namespace vintor {

std::optional<QString> readCString(const char *text)
{
    if (!text)
        return std::nullopt;
    const QByteArrayView bytes(text, qsizetype(std::strlen(text)));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = utf8.decode(bytes);
    if (utf8.hasError())
        return QString::fromLatin1(bytes);
    return decoded;
}

namespace {

void *find(void *library, const char *name)
{
    ::dlerror();
    return ::dlsym(library, name);
}

[[noreturn]] void missing(const char *name)
{
    const char *error = ::dlerror();
    throw std::invalid_argument(std::string("liblinphone no tiene el símbolo ") + name +
                                (error ? std::string(": ") + error : std::string()));
}

template <typename Entry> void bindRequired(void *library, const char *name, Entry &slot)
{
    void *address = find(library, name);
    if (!address)
        missing(name);
    slot.bind(address);
}

template <typename Entry> void bindOptional(void *library, const char *name, Entry &slot)
{
    slot.bind(find(library, name));
}

thread_local bool t_coreThread = false;

bool checkFromEnvironment()
{
    const QByteArray value = qgetenv("VINTOR_LINPHONE_THREAD_CHECK");
    if (!value.isEmpty())
        return value != "0";
#ifdef NDEBUG
    return false;
#else
    return true;
#endif
}

std::atomic<bool> &checkEnabled()
{
    static std::atomic<bool> enabled{checkFromEnvironment()};
    return enabled;
}

} // namespace

void LinphoneThreadCheck::markCoreThread()
{
    t_coreThread = true;
}

bool LinphoneThreadCheck::onCoreThread()
{
    return t_coreThread;
}

void LinphoneThreadCheck::setEnabled(bool enabled)
{
    checkEnabled().store(enabled);
}

bool LinphoneThreadCheck::enabled()
{
    return checkEnabled().load(std::memory_order_relaxed);
}

void LinphoneThreadCheck::fail(const char *entry)
{
    qFatal("liblinphone entered outside its core thread: %s", entry);
}

LinphoneBindings::LinphoneBindings(void *library)
{
#define VINTOR_LINPHONE_BIND_REQUIRED(name, result, params) bindRequired(library, #name, name);
#define VINTOR_LINPHONE_BIND_OPTIONAL(name, result, params) bindOptional(library, #name, name);
    VINTOR_LINPHONE_REQUIRED(VINTOR_LINPHONE_BIND_REQUIRED)

    // Substitutes for liblinphone 5.1 (Debian 12 ships 5.1.65):
    // - linphone_call_params_set_account / _get_account: the proxy config found by the line id,
    //   set as the account's idkey at registration (linphone_core_get_proxy_config_by_idkey,
    //   linphone_call_params_set_proxy_config / _get_proxy_config, linphone_call_get_dest_proxy,
    //   linphone_proxy_config_get_idkey).
    // - linphone_call_params_set_input_audio_device / _output_audio_device: the call-level
    //   setters, which the engine also calls right after invite and before accept.
    // - linphone_core_enable_call_tone_indications: linphone_config_set_int(config, "sound",
    //   "tone_indications", 0|1).
    // - linphone_call_get_request_address: none; the line of an incoming call is then found by
    //   the To user and domain and by the destination account.
    VINTOR_LINPHONE_NEWER(VINTOR_LINPHONE_BIND_OPTIONAL)
    VINTOR_LINPHONE_OPTIONAL(VINTOR_LINPHONE_BIND_OPTIONAL)
    bindOptional(library, "linphone_account_params_set_idkey", linphone_account_params_set_idkey);
    if (!hasCallParamsAccount()) {
        linphone_call_params_set_account.reset();
        linphone_call_params_get_account.reset();
        VINTOR_LINPHONE_PROXY_CONFIG(VINTOR_LINPHONE_BIND_REQUIRED)
    }
#undef VINTOR_LINPHONE_BIND_REQUIRED
#undef VINTOR_LINPHONE_BIND_OPTIONAL
}

} // namespace vintor
