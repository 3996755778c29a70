#include "stack_sip_input_guard.h"

#include "stack_jump_slots.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <random>
#include <unordered_map>
#include <vector>

#include <dlfcn.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vintor {

namespace lim = sip_input_limits;

namespace {

std::atomic<int> refusedCount{0};
std::atomic<int> answeredCount{0};

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool sameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == y; });
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

/// One header field as it arrived (its continuation lines included).
struct Field
{
    std::string_view name;
    std::string_view value;
    std::string_view whole;
    /// Its length with the folding taken out.
    std::size_t unfolded = 0;
};

/// Headers whose values are addresses (name-addr or addr-spec, comma-separated where allowed)
/// that the stack parses into addresses; lowercase, compact forms too.
constexpr std::string_view addressHeaders[] = {"from",
                                               "f",
                                               "to",
                                               "t",
                                               "contact",
                                               "m",
                                               "refer-to",
                                               "r",
                                               "referred-by",
                                               "b",
                                               "reply-to",
                                               "p-asserted-identity",
                                               "p-preferred-identity",
                                               "remote-party-id",
                                               "diversion",
                                               "route",
                                               "record-route",
                                               "path",
                                               "service-route",
                                               "p-called-party-id",
                                               "history-info",
                                               "p-associated-uri"};

bool isAddressHeader(std::string_view name)
{
    return std::any_of(std::begin(addressHeaders), std::end(addressHeaders),
                       [name](std::string_view h) { return sameName(name, h); });
}

/// The elements of a comma-separated value, commas inside quotes and angle brackets kept.
std::vector<std::string_view> elementsOf(std::string_view value)
{
    std::vector<std::string_view> elements;
    bool quoted = false;
    int angle = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (quoted) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == '<') {
            ++angle;
        } else if (c == '>') {
            angle = std::max(0, angle - 1);
        } else if (c == ',' && angle == 0) {
            elements.push_back(trimmed(value.substr(start, i - start)));
            start = i + 1;
        }
    }
    elements.push_back(trimmed(value.substr(start)));
    return elements;
}

/// Whether a URI's user part and host stay within their limits.
std::optional<SipInputRefusal> uriRefusal(std::string_view uri)
{
    const std::size_t colon = uri.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    std::string_view rest = uri.substr(colon + 1);
    // The user part ends at the last "@" before the parameters or headers.
    const std::size_t end = rest.find_first_of(";?>");
    std::string_view hierarchy = rest.substr(0, end);
    const std::size_t at = hierarchy.rfind('@');
    std::string_view host = hierarchy;
    if (at != std::string_view::npos) {
        std::string_view user = hierarchy.substr(0, at);
        if (user.substr(0, user.find(':')).size() > lim::uriUserChars)
            return SipInputRefusal{400, "Bad Request (URI user part too long)"};
        host = hierarchy.substr(at + 1);
    }
    if (host.substr(0, host.rfind(':')).size() > lim::uriHostChars)
        return SipInputRefusal{400, "Bad Request (URI host too long)"};
    return std::nullopt;
}

/// An address: its whole length, and its URI (in angle brackets, or up to its parameters).
std::optional<SipInputRefusal> addressRefusal(std::string_view address)
{
    if (address.size() > lim::addressChars)
        return SipInputRefusal{400, "Bad Request (address too long)"};
    std::string_view uri;
    const std::size_t open = address.find('<');
    if (open != std::string_view::npos) {
        const std::size_t close = address.find('>', open);
        uri = address.substr(open + 1, close == std::string_view::npos ? close : close - open - 1);
    } else {
        uri = address.substr(0, address.find(';'));
    }
    return uriRefusal(trimmed(uri));
}

/// A Via element's sent-by host: "SIP/2.0/UDP host:port;params".
std::optional<SipInputRefusal> viaRefusal(std::string_view via)
{
    std::string_view sentBy = trimmed(via.substr(0, via.find(';')));
    const std::size_t space = sentBy.find_first_of(" \t");
    if (space == std::string_view::npos)
        return std::nullopt;
    sentBy = trimmed(sentBy.substr(space));
    std::string_view host = sentBy;
    if (!host.empty() && host.front() != '[')
        host = host.substr(0, host.rfind(':'));
    if (host.size() > lim::uriHostChars)
        return SipInputRefusal{400, "Bad Request (Via host too long)"};
    return std::nullopt;
}

/// The start line and the fields of a header block.
struct HeaderBlock
{
    std::string_view startLine;
    std::vector<Field> fields;
    bool complete = false;
};

HeaderBlock headerBlockOf(std::string_view block)
{
    HeaderBlock parsed;
    std::size_t pos = 0;
    auto nextLine = [&block, &pos]() -> std::string_view {
        const std::size_t end = block.find('\n', pos);
        std::string_view line =
            block.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        pos = end == std::string_view::npos ? block.size() : end + 1;
        return line;
    };
    parsed.startLine = trimmed(nextLine());
    while (pos < block.size()) {
        const std::size_t lineStart = pos;
        std::string_view line = nextLine();
        if (trimmed(line).empty()) {
            parsed.complete = true;
            break;
        }
        if ((line.front() == ' ' || line.front() == '\t') && !parsed.fields.empty()) {
            Field &field = parsed.fields.back();
            field.whole = block.substr(field.whole.data() - block.data(),
                                       pos - (field.whole.data() - block.data()));
            field.value =
                block.substr(field.value.data() - block.data(),
                             lineStart + line.size() - (field.value.data() - block.data()));
            field.unfolded += trimmed(line).size() + 1;
            continue;
        }
        Field field;
        const std::size_t colon = line.find(':');
        field.name = trimmed(line.substr(0, colon));
        field.value = colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
        field.whole = block.substr(lineStart, pos - lineStart);
        field.unfolded = trimmed(line).size();
        parsed.fields.push_back(field);
    }
    return parsed;
}

std::string_view methodOf(std::string_view startLine)
{
    return startLine.substr(0, startLine.find(' '));
}

bool isRequest(std::string_view startLine)
{
    return !startLine.starts_with("SIP/");
}

/// The headers a response copies from its request, by their names (full and compact).
bool isCopiedHeader(std::string_view name)
{
    for (std::string_view copied : {"via", "v", "from", "f", "to", "t", "call-id", "i", "cseq"}) {
        if (sameName(name, copied))
            return true;
    }
    return false;
}

std::string randomTag()
{
    static std::mt19937_64 generator{std::random_device{}()};
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    return std::to_string(generator() & 0xffffffffffffULL);
}

/// A message framed on a stream: the header block gathered, then its body counted off.
struct StreamFraming
{
    std::string header;
    std::size_t bodyLeft = 0;
};

enum class StreamVerdict { pass, refuse };

/// Follows the bytes of one stream, message by message; `refused` is the refused message's
/// header block as far as it came, for the answer.
StreamVerdict followStream(StreamFraming &framing, const char *data, std::size_t size,
                           std::string &refusedBlock, SipInputRefusal &refusal)
{
    std::size_t i = 0;
    while (i < size) {
        if (framing.bodyLeft > 0) {
            const std::size_t taken = std::min(framing.bodyLeft, size - i);
            framing.bodyLeft -= taken;
            i += taken;
            continue;
        }
        // Keep-alives between messages (CRLF pings and pongs).
        if (framing.header.empty() && (data[i] == '\r' || data[i] == '\n')) {
            ++i;
            continue;
        }
        const std::size_t before = framing.header.size();
        const std::size_t room = lim::headerBlockBytes + 4 - before;
        framing.header.append(data + i, std::min(room, size - i));
        const std::size_t searchFrom = before >= 3 ? before - 3 : 0;
        const std::size_t end = framing.header.find("\r\n\r\n", searchFrom);
        if (end == std::string::npos) {
            if (framing.header.size() > lim::headerBlockBytes) {
                refusedBlock = framing.header;
                refusal = {513, "Message Too Large"};
                return StreamVerdict::refuse;
            }
            i = size;
            continue;
        }
        const std::size_t blockSize = end + 4;
        i += blockSize - before;
        const std::string block = framing.header.substr(0, blockSize);
        framing.header.clear();
        if (auto why = sipInputRefusal(block)) {
            refusedBlock = block;
            refusal = *why;
            return StreamVerdict::refuse;
        }
        // A stream's message without Content-Length has no body.
        std::size_t contentLength = 0;
        for (const Field &field : headerBlockOf(block).fields) {
            if (sameName(field.name, "content-length") || sameName(field.name, "l")) {
                const std::string value(trimmed(field.value));
                contentLength = std::size_t(std::strtoull(value.c_str(), nullptr, 10));
            }
        }
        if (contentLength > lim::bodyBytes) {
            refusedBlock = block;
            refusal = {413, "Request Entity Too Large"};
            return StreamVerdict::refuse;
        }
        framing.bodyLeft = contentLength;
    }
    return StreamVerdict::pass;
}

// ---- The stack's reads ----

using SslRead = int32_t (*)(void *, unsigned char *, std::size_t);
using SslFree = void (*)(void *);

struct Originals
{
    SslRead sslRead = nullptr;
    SslFree sslFree = nullptr;
};

const Originals &originals()
{
    static const Originals found = [] {
        Originals o;
        void *library = ::dlopen("libbctoolbox.so.1", RTLD_NOW | RTLD_NOLOAD);
        if (!library)
            return o;
        o.sslRead = reinterpret_cast<SslRead>(::dlsym(library, "bctbx_ssl_read"));
        o.sslFree = reinterpret_cast<SslFree>(::dlsym(library, "bctbx_ssl_context_free"));
        return o;
    }();
    return found;
}

/// The streams being followed, by socket (TCP) or TLS context; the stack reads them on its
/// core thread, the lock is for safety only.
std::mutex streamsMutex;
std::unordered_map<const void *, StreamFraming> streams;

void forgetStream(const void *key)
{
    std::lock_guard lock(streamsMutex);
    streams.erase(key);
}

const void *socketKey(int socket)
{
    return reinterpret_cast<const void *>(std::intptr_t(socket) + 1);
}

void sendAll(int socket, const std::string &answer)
{
    std::size_t sent = 0;
    while (sent < answer.size()) {
        const ssize_t n = ::send(socket, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += std::size_t(n);
    }
}

/// Checks what a stream's read gave; false when the stream carried a refused message.
bool streamReadPasses(const void *key, const char *data, std::size_t size, std::string &answer)
{
    std::string refusedBlock;
    SipInputRefusal refusal;
    StreamVerdict verdict;
    {
        std::lock_guard lock(streamsMutex);
        verdict = followStream(streams[key], data, size, refusedBlock, refusal);
        if (verdict == StreamVerdict::refuse)
            streams.erase(key);
    }
    if (verdict == StreamVerdict::pass)
        return true;
    refusedCount.fetch_add(1, std::memory_order_relaxed);
    answer = sipRefusalAnswer(refusedBlock, refusal);
    if (!answer.empty())
        answeredCount.fetch_add(1, std::memory_order_relaxed);
    return false;
}

ssize_t guardedRecv(int socket, void *buffer, std::size_t length, int flags)
{
    const ssize_t n = ::recv(socket, buffer, length, flags);
    if (n <= 0) {
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            forgetStream(socketKey(socket));
        return n;
    }
    if ((flags & MSG_PEEK) != 0)
        return n;
    std::string answer;
    if (streamReadPasses(socketKey(socket), static_cast<const char *>(buffer), std::size_t(n),
                         answer))
        return n;
    if (!answer.empty())
        sendAll(socket, answer);
    // The stack closes the connection on a read error; what it already holds of the refused
    // message goes with it, unparsed.
    errno = ECONNRESET;
    return -1;
}

/// bctoolbox's BCTBX_ERROR_NET_CONN_RESET: the stack closes the channel on it.
constexpr int32_t connectionReset = -0x70030000;

int32_t guardedSslRead(void *context, unsigned char *buffer, std::size_t length)
{
    const int32_t n = originals().sslRead(context, buffer, length);
    if (n <= 0)
        return n;
    std::string answer;
    if (streamReadPasses(context, reinterpret_cast<const char *>(buffer), std::size_t(n), answer))
        return n;
    // The answer is not sent in the clear on a TLS connection.
    return connectionReset;
}

void guardedSslFree(void *context)
{
    forgetStream(context);
    originals().sslFree(context);
}

int guardedClose(int socket)
{
    forgetStream(socketKey(socket));
    return ::close(socket);
}

/// What the stack is given in place of a refused datagram: an empty keep-alive, which it
/// drops. An error or an end of file instead would put the sender's channel (the central's,
/// shared by every call and registration it relays) in error, and the next datagram belongs to
/// whichever sender the stack has just looked up for this one.
constexpr std::string_view refusedDatagramStandIn = "\r\n\r\n";

ssize_t guardedRecvFrom(int socket, void *buffer, std::size_t length, int flags,
                        struct sockaddr *from, socklen_t *fromLength)
{
    struct sockaddr_storage sender
    {
    };
    socklen_t senderLength = sizeof(sender);
    const ssize_t n = ::recvfrom(socket, buffer, length, flags,
                                 reinterpret_cast<sockaddr *>(&sender), &senderLength);
    if (from && fromLength && n >= 0) {
        std::memcpy(from, &sender, std::min<std::size_t>(*fromLength, senderLength));
        *fromLength = senderLength;
    }
    if (n <= 0 || (flags & MSG_PEEK) != 0 || length < refusedDatagramStandIn.size())
        return n;
    const std::string_view datagram(static_cast<const char *>(buffer), std::size_t(n));
    std::string_view message = datagram;
    while (!message.empty() && (message.front() == '\r' || message.front() == '\n'))
        message.remove_prefix(1);
    if (message.empty())
        return n;
    const std::size_t end = message.find("\r\n\r\n");
    std::optional<SipInputRefusal> refusal;
    std::string_view block = message;
    if (end == std::string_view::npos) {
        // A datagram is a whole message: one without the end of its headers would wait in
        // the stack's buffer for the next datagram to finish it.
        refusal = SipInputRefusal{400, "Bad Request (incomplete message)"};
    } else {
        block = message.substr(0, end + 4);
        refusal = sipInputRefusal(block);
        if (!refusal && message.size() - block.size() > lim::bodyBytes)
            refusal = SipInputRefusal{413, "Request Entity Too Large"};
    }
    if (!refusal)
        return n;
    refusedCount.fetch_add(1, std::memory_order_relaxed);
    const std::string answer = sipRefusalAnswer(block, *refusal);
    if (!answer.empty()) {
        ::sendto(socket, answer.data(), answer.size(), MSG_NOSIGNAL,
                 reinterpret_cast<sockaddr *>(&sender), senderLength);
        answeredCount.fetch_add(1, std::memory_order_relaxed);
    }
    std::memcpy(buffer, refusedDatagramStandIn.data(), refusedDatagramStandIn.size());
    return ssize_t(refusedDatagramStandIn.size());
}

} // namespace

std::optional<SipInputRefusal> sipInputRefusal(std::string_view headerBlock)
{
    const HeaderBlock parsed = headerBlockOf(headerBlock);
    if (parsed.fields.size() > lim::headerLines)
        return SipInputRefusal{400, "Bad Request (too many headers)"};
    if (isRequest(parsed.startLine)) {
        std::string_view target = parsed.startLine.substr(parsed.startLine.find(' ') + 1);
        target = target.substr(0, target.rfind(' '));
        if (target.size() > lim::addressChars)
            return SipInputRefusal{414, "Request-URI Too Long"};
        if (auto why = uriRefusal(target))
            return SipInputRefusal{414, "Request-URI Too Long"};
    }
    for (const Field &field : parsed.fields) {
        if (isAddressHeader(field.name)) {
            for (std::string_view address : elementsOf(field.value)) {
                if (auto why = addressRefusal(address))
                    return why;
            }
            continue;
        }
        if (field.unfolded > lim::headerLineChars)
            return SipInputRefusal{400, "Bad Request (header too long)"};
        if (sameName(field.name, "via") || sameName(field.name, "v")) {
            for (std::string_view via : elementsOf(field.value)) {
                if (auto why = viaRefusal(via))
                    return why;
            }
        }
    }
    // Last, so that the answer names the part that is too long where one is.
    if (headerBlock.size() > lim::headerBlockBytes + 4)
        return SipInputRefusal{513, "Message Too Large"};
    return std::nullopt;
}

std::string sipRefusalAnswer(std::string_view headerBlock, const SipInputRefusal &refusal)
{
    const HeaderBlock parsed = headerBlockOf(headerBlock);
    if (!isRequest(parsed.startLine) || methodOf(parsed.startLine) == "ACK" ||
        !parsed.startLine.ends_with("SIP/2.0"))
        return {};
    std::string answer =
        "SIP/2.0 " + std::to_string(refusal.status) + " " + refusal.reason + "\r\n";
    bool via = false, from = false, to = false, callId = false, cseq = false;
    for (const Field &field : parsed.fields) {
        if (!isCopiedHeader(field.name))
            continue;
        std::string_view whole = field.whole;
        while (!whole.empty() && (whole.back() == '\r' || whole.back() == '\n'))
            whole.remove_suffix(1);
        answer.append(whole);
        const std::string_view name = field.name;
        if (sameName(name, "via") || sameName(name, "v")) {
            via = true;
        } else if (sameName(name, "from") || sameName(name, "f")) {
            from = true;
        } else if (sameName(name, "to") || sameName(name, "t")) {
            to = true;
            if (field.value.find(";tag=") == std::string_view::npos &&
                field.value.find(";TAG=") == std::string_view::npos)
                answer += ";tag=" + randomTag();
        } else if (sameName(name, "call-id") || sameName(name, "i")) {
            callId = true;
        } else {
            cseq = true;
        }
        answer += "\r\n";
    }
    // Without them the answer would match nothing at the sender.
    if (!via || !from || !to || !callId || !cseq)
        return {};
    answer += "Content-Length: 0\r\n\r\n";
    // The answer goes back in one datagram.
    if (answer.size() > 65000)
        return {};
    return answer;
}

int guardStackSipInput()
{
    static std::once_flag once;
    static int redirected = 0;
    std::call_once(once, [] {
        redirected = redirectStackCalls(
            {"libbellesip.so"}, {{"bctbx_recvfrom", reinterpret_cast<void *>(&guardedRecvFrom)},
                                 {"bctbx_recv", reinterpret_cast<void *>(&guardedRecv)},
                                 {"close", reinterpret_cast<void *>(&guardedClose)}});
        // TLS records are read through bctoolbox; followed only where its functions are found.
        if (originals().sslRead && originals().sslFree)
            redirected += redirectStackCalls(
                {"libbellesip.so"},
                {{"bctbx_ssl_read", reinterpret_cast<void *>(&guardedSslRead)},
                 {"bctbx_ssl_context_free", reinterpret_cast<void *>(&guardedSslFree)}});
    });
    return redirected;
}

SipInputGuardCounts sipInputGuardCounts()
{
    return {refusedCount.load(), answeredCount.load()};
}

} // namespace vintor
