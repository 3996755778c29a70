#pragma once

namespace vintor {

/// What the redirection of the stack's account choice came to in this process.
struct IncomingAccountLookups
{
    /// liblinphone's calls redirected: its creation of incoming calls and its two account
    /// lookups (0 when the library is not the one expected and nothing changed).
    int redirected = 0;
    /// Lookups made while an incoming call was created, for its To address, and answered with
    /// the account whose identity is that address.
    int byIdentity = 0;
};

/// Has liblinphone give an incoming call the account of the line it rang on. liblinphone 5.1
/// chooses that account as it creates the call (linphone_call_new_incoming), through its
/// lookup of a known proxy or account by the To address, which compares domains only: the
/// core's default account when its domain matches, else the first registered one of that
/// domain. With two lines of one central, or centrals at one address, the first line then
/// answers every call; the call keeps the account for good, and the Contact of its answers and
/// the user of its session description come from it, so that the caller's ACK and BYE went to
/// the other line.
///
/// The library's calls of its own lookups (linphone_core_lookup_known_proxy and
/// linphone_core_lookup_known_account) go to ours; while an incoming call is being created (the
/// library's call of linphone_call_new_incoming goes to ours too, which says so), a lookup of
/// that call's To address answers the account whose identity has the To's user and domain
/// (registered accounts first, the default one first among them). Every other lookup (messages,
/// presence, subscriptions and publications, registrations and outgoing requests, hold and
/// resume, conferences) and one whose To matches no identity keep the library's own answer.
/// Nothing changes unless the library has all these functions. Done once per process, after
/// liblinphone is loaded.
IncomingAccountLookups lookUpIncomingCallAccountsByIdentity();

/// What the redirection came to so far.
[[nodiscard]] IncomingAccountLookups incomingAccountLookups();

} // namespace vintor
