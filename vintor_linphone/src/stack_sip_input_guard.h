#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vintor {

/// What the SIP stack's parser (belle-sip 5.1 and liblinphone 5.1 over it) is given at most.
/// Past these a message is refused before the stack reads it.
namespace sip_input_limits {
/// liblinphone writes every address it takes from a message (From, To, Contact, the identity
/// headers) into a buffer of 1024 bytes and reads the text back: a longer one comes back cut,
/// and the cut text ends the program (a From display name of 1015 characters does). The stack
/// writes an address a few characters longer than it arrived (quotes, a tag), hence the margin.
inline constexpr std::size_t addressChars = 800;
/// The parser's time grows with the square of a URI's user part (256 characters 8 ms, 1000 90
/// ms, 4000 1.4 s, 16000 20 s of the core thread): the length the program itself dials.
inline constexpr std::size_t uriUserChars = 256;
/// Likewise for a URI's host (256 characters 40 ms, 1000 0.7 s, 4000 12 s): the longest name
/// DNS allows.
inline constexpr std::size_t uriHostChars = 253;
/// Any other header line, unfolded: the parser's time grows with it (16 000 characters of a
/// Call-ID 60 ms, 60 000 several hundred); real ones are a few hundred.
inline constexpr std::size_t headerLineChars = 8192;
/// The parser's time grows with the square of the number of header lines (4000 250 ms, 16 000
/// 3 s); real messages carry a few dozen.
inline constexpr std::size_t headerLines = 256;
/// The start line and headers together, so that a stream's header block always fits in the
/// stack's input buffer (65 535 bytes) with room for its body to begin.
inline constexpr std::size_t headerBlockBytes = 32768;
/// A body (session descriptions are a few kB): read into the same input buffer on a stream.
inline constexpr std::size_t bodyBytes = 32768;
} // namespace sip_input_limits

/// Why a message is not given to the stack, and the status its sender is answered with.
struct SipInputRefusal
{
    int status = 400;
    std::string reason;
};

/// Whether a message's start line and headers (`headerBlock`, up to and with the blank line, or
/// all of it that came when there is no blank line) stay within the limits above; nothing when
/// they do.
[[nodiscard]] std::optional<SipInputRefusal> sipInputRefusal(std::string_view headerBlock);

/// The answer to a refused message: the status with the request's Via, From, To (given a tag),
/// Call-ID and CSeq; empty when it is not answered (a response, an ACK, or a request whose
/// headers cannot be copied).
[[nodiscard]] std::string sipRefusalAnswer(std::string_view headerBlock,
                                           const SipInputRefusal &refusal);

/// Counts of what the guard did in this process.
struct SipInputGuardCounts
{
    int refused = 0;
    int answered = 0;
};

/// Has the SIP stack (libbellesip) read its UDP datagrams, TCP streams and TLS records through
/// the guard: a message past the limits is refused before the stack sees it, answered where SIP
/// expects an answer (not on TLS, where the guard cannot write). On a stream the stack is given
/// a message only once its header block has come whole and passed; a refused one is taken out
/// of the stream with its body, and the connection goes on. Done once per process, after
/// liblinphone is loaded; returns how many of the stack's calls were redirected.
int guardStackSipInput();

[[nodiscard]] SipInputGuardCounts sipInputGuardCounts();

} // namespace vintor
