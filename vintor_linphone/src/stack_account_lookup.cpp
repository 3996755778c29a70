/*
 * Steers the account that liblinphone picks for an incoming call, by standing in for three of the
 * library's own calls. `newIncomingCall` notes the call's To address in a thread-local while the
 * library's function runs; `lookUpProxy` and `lookUpAccount`, when called on that thread
 * meanwhile, compare the address they get with it and search the configured identities through
 * `byIdentity`. A lookup that is not for that address, or that finds no identity, goes on to the
 * library's function. The functions are found by name at run time, and all must be there before
 * any call is redirected.
 */
#include "stack_account_lookup.h"

#include "stack_jump_slots.h"

#include <bctoolbox/list.h>
#include <linphone/api/c-account-params.h>
#include <linphone/api/c-account.h>
#include <linphone/api/c-address.h>
#include <linphone/core.h>

#include <dlfcn.h>
#include <strings.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace vintor {

namespace {

// Neither the lookups nor the creation of an incoming call are in liblinphone's headers; their
// signatures are those of its 5.1 to 5.4 sources.
using ProxyLookup = LinphoneProxyConfig *(*)(LinphoneCore *, const LinphoneAddress *);
using AccountLookup = LinphoneAccount *(*)(LinphoneCore *, const LinphoneAddress *);
using NewIncomingCall = LinphoneCall *(*)(LinphoneCore *, const LinphoneAddress *,
                                          const LinphoneAddress *, void *);

// A name that is not loaded gives null here instead of failing when the program is linked or
// started; `complete` checks for that.
template <typename F> F find(const char *name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_DEFAULT, name));
}

/// The library's own functions, as its calls reached them before they were redirected.
struct Library
{
    // dlsym reads the symbol tables, not the jump slots that are redirected, so these pointers
    // lead to the library's functions and a replacement that calls one does not come back to
    // itself.
    ProxyLookup lookUpProxy = find<ProxyLookup>("linphone_core_lookup_known_proxy");
    AccountLookup lookUpAccount = find<AccountLookup>("linphone_core_lookup_known_account");
    NewIncomingCall newIncomingCall = find<NewIncomingCall>("linphone_call_new_incoming");
    // decltype only takes the signature from the header, without using the function, so the
    // program needs no link to the symbol.
    decltype(&linphone_address_get_username) username =
        find<decltype(username)>("linphone_address_get_username");
    decltype(&linphone_address_get_domain) domain =
        find<decltype(domain)>("linphone_address_get_domain");
    decltype(&linphone_core_get_proxy_config_list) proxies =
        find<decltype(proxies)>("linphone_core_get_proxy_config_list");
    decltype(&linphone_core_get_default_proxy_config) defaultProxy =
        find<decltype(defaultProxy)>("linphone_core_get_default_proxy_config");
    decltype(&linphone_proxy_config_get_identity_address) proxyIdentity =
        find<decltype(proxyIdentity)>("linphone_proxy_config_get_identity_address");
    decltype(&linphone_proxy_config_get_state) proxyState =
        find<decltype(proxyState)>("linphone_proxy_config_get_state");
    decltype(&linphone_proxy_config_register_enabled) proxyRegisters =
        find<decltype(proxyRegisters)>("linphone_proxy_config_register_enabled");
    decltype(&linphone_core_get_account_list) accounts =
        find<decltype(accounts)>("linphone_core_get_account_list");
    decltype(&linphone_core_get_default_account) defaultAccount =
        find<decltype(defaultAccount)>("linphone_core_get_default_account");
    decltype(&linphone_account_get_params) accountParams =
        find<decltype(accountParams)>("linphone_account_get_params");
    decltype(&linphone_account_params_get_identity_address) accountIdentity =
        find<decltype(accountIdentity)>("linphone_account_params_get_identity_address");
    decltype(&linphone_account_get_state) accountState =
        find<decltype(accountState)>("linphone_account_get_state");
    decltype(&linphone_account_params_get_register_enabled) accountRegisters =
        find<decltype(accountRegisters)>("linphone_account_params_get_register_enabled");

    // All or nothing: the replacements call these pointers without testing them, so a single
    // missing name has to keep the redirection from happening.
    [[nodiscard]] bool complete() const
    {
        return lookUpProxy && lookUpAccount && newIncomingCall && username && domain && proxies &&
               defaultProxy && proxyIdentity && proxyState && proxyRegisters && accounts &&
               defaultAccount && accountParams && accountIdentity && accountState &&
               accountRegisters;
    }
};

// Filled at the first call and kept for the process, nulls included, so that first call has to
// come after liblinphone is loaded.
const Library &library()
{
    static const Library functions;
    return functions;
}

/// The To address of the incoming call this thread is creating, if it is creating one.
thread_local const LinphoneAddress *incomingTo = nullptr;

// Atomic because the counts can be read on one thread while a lookup adds to them on another.
std::atomic<int> redirectedCalls{0};
std::atomic<int> identityAnswers{0};

/// Whether two addresses have the same user (as written) and domain (in any case).
bool sameUserAndDomain(const LinphoneAddress *a, const LinphoneAddress *b)
{
    const Library &l = library();
    const char *userA = l.username(a);
    const char *userB = l.username(b);
    const char *domainA = l.domain(a);
    const char *domainB = l.domain(b);
    return userA && userB && domainA && domainB && std::strcmp(userA, userB) == 0 &&
           ::strcasecmp(domainA, domainB) == 0;
}

/// The element of `list` whose identity has the user and domain of `uri`: a registered one
/// (the default one when it is), else the first one that registers, else the first one.
template <typename T, typename Identity, typename Registered, typename Registers>
T *byIdentity(const bctbx_list_t *list, T *defaultOne, const LinphoneAddress *uri,
              Identity identity, Registered registered, Registers registers)
{
    // Each rank keeps its first match, so list order decides within a rank. With matching elements
    // A (does not register), B (registers, not yet registered) and C (registered, not the
    // default), the answer is C; without C it is B, and without both it is A.
    T *firstRegistered = nullptr;
    T *firstRegistering = nullptr;
    T *first = nullptr;
    for (const bctbx_list_t *element = list; element; element = element->next) {
        auto *candidate = static_cast<T *>(element->data);
        const LinphoneAddress *address = candidate ? identity(candidate) : nullptr;
        // This comes before any ranking, so a default element with another identity is never
        // chosen for being the default.
        if (!address || !sameUserAndDomain(address, uri))
            continue;
        if (registered(candidate)) {
            // The only early return, as nothing later can rank higher. A matching default that is
            // not registered gets no preference and is ranked by its place in the list.
            if (candidate == defaultOne)
                return candidate;
            if (!firstRegistered)
                firstRegistered = candidate;
        } else if (registers(candidate)) {
            if (!firstRegistering)
                firstRegistering = candidate;
        } else if (!first) {
            first = candidate;
        }
    }
    if (firstRegistered)
        return firstRegistered;
    // Null when no identity matched, which the callers take as the sign to ask the library.
    return firstRegistering ? firstRegistering : first;
}

/// Whether a lookup of `uri` is the choice of the account of the incoming call being created.
bool choosesIncomingAccount(const LinphoneAddress *uri)
{
    // Compares user and domain rather than pointers, so a copy of the To address is recognised
    // too. Outside the creation of a call `incomingTo` is null and the answer is false.
    return incomingTo && uri && sameUserAndDomain(uri, incomingTo);
}

LinphoneProxyConfig *lookUpProxy(LinphoneCore *core, const LinphoneAddress *uri)
{
    const Library &l = library();
    // With a null core the lists are not read and the library's function deals with it.
    if (core && choosesIncomingAccount(uri)) {
        if (auto *found = byIdentity(
                l.proxies(core), l.defaultProxy(core), uri,
                [&l](const LinphoneProxyConfig *p) { return l.proxyIdentity(p); },
                [&l](LinphoneProxyConfig *p) { return l.proxyState(p) == LinphoneRegistrationOk; },
                [&l](const LinphoneProxyConfig *p) { return l.proxyRegisters(p) != 0; })) {
            // Relaxed is enough: the number is only a statistic, and no other data is published
            // through it.
            identityAnswers.fetch_add(1, std::memory_order_relaxed);
            return found;
        }
    }
    return l.lookUpProxy(core, uri);
}

// The same choice as in `lookUpProxy`, made over accounts, whose identity and registration setting
// are read through their params.
LinphoneAccount *lookUpAccount(LinphoneCore *core, const LinphoneAddress *uri)
{
    const Library &l = library();
    if (core && choosesIncomingAccount(uri)) {
        auto params = [&l](LinphoneAccount *a) { return l.accountParams(a); };
        if (auto *found = byIdentity(
                l.accounts(core), l.defaultAccount(core), uri,
                [&](LinphoneAccount *a) {
                    const LinphoneAccountParams *p = params(a);
                    // Without params there is no identity, and `byIdentity` passes over the
                    // account.
                    return p ? l.accountIdentity(p) : nullptr;
                },
                [&l](LinphoneAccount *a) { return l.accountState(a) == LinphoneRegistrationOk; },
                [&](LinphoneAccount *a) {
                    const LinphoneAccountParams *p = params(a);
                    return p && l.accountRegisters(p) != 0;
                })) {
            identityAnswers.fetch_add(1, std::memory_order_relaxed);
            return found;
        }
    }
    return l.lookUpAccount(core, uri);
}

/// The library's creation of an incoming call, during which its lookups of the call's To are
/// the choice of the call's account.
LinphoneCall *newIncomingCall(LinphoneCore *core, const LinphoneAddress *from,
                              const LinphoneAddress *to, void *op)
{
    // Puts the previous address back on leaving the scope, by exception too, so that a creation
    // nested in another on this thread does not end the outer one's mark. The address is borrowed
    // from the caller and is not kept after the call.
    struct Creating
    {
        explicit Creating(const LinphoneAddress *to) : outer(incomingTo) { incomingTo = to; }
        ~Creating() { incomingTo = outer; }
        Creating(const Creating &) = delete;
        Creating &operator=(const Creating &) = delete;
        const LinphoneAddress *outer;
    } creating(to);
    // `creating` is destroyed only after this call has returned, so lookups made inside it still
    // find the mark.
    return library().newIncomingCall(core, from, to, op);
}

} // namespace

IncomingAccountLookups lookUpIncomingCallAccountsByIdentity()
{
    static std::once_flag once;
    // Runs once even with several callers, the others waiting for it to end. A run that finds
    // functions missing is not repeated later: the count then stays 0.
    std::call_once(once, [] {
        if (!library().complete())
            return;
        redirectedCalls.store(redirectStackCalls(
            {"liblinphone.so"},
            {{"linphone_call_new_incoming", reinterpret_cast<void *>(&newIncomingCall)},
             {"linphone_core_lookup_known_proxy", reinterpret_cast<void *>(&lookUpProxy)},
             {"linphone_core_lookup_known_account", reinterpret_cast<void *>(&lookUpAccount)}}));
    });
    return incomingAccountLookups();
}

IncomingAccountLookups incomingAccountLookups()
{
    // Two separate loads: a lookup answered between them can show in the second number only.
    return {redirectedCalls.load(), identityAnswers.load()};
}

} // namespace vintor
