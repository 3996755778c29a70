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
#include <poll.h>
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

/// A header block too large to keep, read line by line while it is skipped: its Content-Length,
/// and its start line and the headers an answer copies.
struct SkippedHeaderScan
{
    /// The current line: its start, or all of it when an answer copies it.
    std::string line;
    std::size_t lineLength = 0;
    bool firstLine = true;
    /// The start line and the copied headers, for the answer (bounded: an answer goes in one
    /// write).
    std::string kept;
    std::size_t contentLength = 0;
    bool lengthValid = true;
};

/// The Content-Length of a header block: nothing when it has none (no body on a stream), or
/// `npos` when it is not one unsigned number (or given twice with two values).
std::optional<std::size_t> contentLengthOf(const HeaderBlock &block)
{
    std::optional<std::size_t> length;
    for (const Field &field : block.fields) {
        if (!sameName(field.name, "content-length") && !sameName(field.name, "l"))
            continue;
        const std::string_view value = trimmed(field.value);
        std::size_t parsed = 0;
        const bool digits =
            !value.empty() && value.size() <= 15 &&
            std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (!digits)
            return std::string_view::npos;
        for (char c : value)
            parsed = parsed * 10 + std::size_t(c - '0');
        if (length && *length != parsed)
            return std::string_view::npos;
        length = parsed;
    }
    return length;
}

/// One stream as the guard follows it, message by message. The stack is given a message's
/// bytes only once its whole header block has come and passed; a refused message, body
/// included, is taken out of the stream, so that what the stack reads is the stream without
/// it and its framing stays that of the sender.
struct StreamFraming
{
    /// The header block being gathered, not given to the stack yet.
    std::string held;
    /// Body bytes of a passed message still to give on.
    std::size_t passLeft = 0;
    /// Body bytes of a refused message still to skip.
    std::size_t skipLeft = 0;
    /// In the header block of a refused message too large to keep, skipping to its end.
    bool skippingHeader = false;
    SkippedHeaderScan scan;
};

/// The lines of a skipped header block; true once its blank line came, with `skipLeft` set
/// from its Content-Length.
bool scanSkippedHeader(StreamFraming &framing, std::string_view data, std::size_t &used)
{
    constexpr std::size_t nameChars = 64;
    constexpr std::size_t keptChars = 65000;
    SkippedHeaderScan &scan = framing.scan;
    auto copied = [&scan] {
        const std::size_t colon = scan.line.find(':');
        return scan.firstLine ||
               (colon != std::string::npos &&
                isCopiedHeader(trimmed(std::string_view(scan.line).substr(0, colon))));
    };
    for (used = 0; used < data.size();) {
        const char c = data[used++];
        if (c != '\n') {
            if (c != '\r')
                ++scan.lineLength;
            if (scan.line.size() < nameChars ||
                (scan.line.size() < keptChars - scan.kept.size() && copied()))
                scan.line += c;
            continue;
        }
        if (scan.lineLength == 0 && scan.line == "\r") {
            framing.skipLeft = scan.lengthValid ? scan.contentLength : 0;
            framing.skippingHeader = false;
            return true;
        }
        const bool whole =
            scan.line.size() == scan.lineLength + (scan.line.ends_with('\r') ? 1 : 0);
        if (whole && copied())
            scan.kept += scan.line + '\n';
        const std::size_t colon = scan.line.find(':');
        if (!scan.firstLine && colon != std::string::npos) {
            HeaderBlock one;
            Field field;
            field.name = trimmed(std::string_view(scan.line).substr(0, colon));
            field.value = std::string_view(scan.line).substr(colon + 1);
            one.fields.push_back(field);
            if (const auto length = contentLengthOf(one)) {
                // A value cut at the kept start of its line is not one to trust either.
                if (*length == std::string_view::npos || !whole)
                    scan.lengthValid = false;
                else
                    scan.contentLength = *length;
            }
        }
        scan.firstLine = false;
        scan.line.clear();
        scan.lineLength = 0;
    }
    return false;
}

/// A message refused on a stream: its header block as far as the guard kept it, and why.
struct StreamRefusal
{
    std::string headerBlock;
    SipInputRefusal refusal;
};

/// Follows `data`, the next bytes of a stream: appends to `out` what the stack may read (the
/// bytes of passed messages, keep-alives between messages) and to `refused` each message taken
/// out. What is held back is only ever a header block still coming.
void followStream(StreamFraming &framing, std::string_view data, std::string &out,
                  std::vector<StreamRefusal> &refused)
{
    while (!data.empty()) {
        if (framing.passLeft > 0) {
            const std::size_t taken = std::min(framing.passLeft, data.size());
            out.append(data.substr(0, taken));
            framing.passLeft -= taken;
            data.remove_prefix(taken);
            continue;
        }
        if (framing.skipLeft > 0) {
            const std::size_t taken = std::min(framing.skipLeft, data.size());
            framing.skipLeft -= taken;
            data.remove_prefix(taken);
            continue;
        }
        if (framing.skippingHeader) {
            std::size_t used = 0;
            if (scanSkippedHeader(framing, data, used)) {
                std::string kept = std::move(framing.scan.kept) + "\r\n";
                framing.scan = {};
                // The part past its limit where one is named, as on a datagram.
                SipInputRefusal why =
                    sipInputRefusal(kept).value_or(SipInputRefusal{513, "Message Too Large"});
                if (why.status == 400 && why.reason == "Bad Request (no start line)")
                    why = {513, "Message Too Large"};
                refused.push_back({std::move(kept), why});
            }
            data.remove_prefix(used);
            continue;
        }
        // Keep-alives between messages (CRLF pings and pongs) go on as they came.
        if (framing.held.empty() && (data.front() == '\r' || data.front() == '\n')) {
            out += data.front();
            data.remove_prefix(1);
            continue;
        }
        const std::size_t before = framing.held.size();
        const std::size_t room = lim::headerBlockBytes + 4 - before;
        const std::size_t taken = std::min(room, data.size());
        framing.held.append(data.substr(0, taken));
        const std::size_t end = framing.held.find("\r\n\r\n", before >= 3 ? before - 3 : 0);
        if (end == std::string::npos) {
            data.remove_prefix(taken);
            if (framing.held.size() <= lim::headerBlockBytes)
                continue;
            // Too large to keep: skipped to its end, then answered from what was kept of it.
            std::string start = std::move(framing.held);
            framing.held.clear();
            framing.skippingHeader = true;
            framing.scan = {};
            std::size_t used = 0;
            scanSkippedHeader(framing, start, used); // Its blank line would have been found.
            continue;
        }
        const std::size_t blockSize = end + 4;
        data.remove_prefix(blockSize - before);
        std::string block = std::move(framing.held);
        framing.held.clear();
        block.resize(blockSize);
        const HeaderBlock parsed = headerBlockOf(block);
        const std::optional<std::size_t> contentLength = contentLengthOf(parsed);
        std::optional<SipInputRefusal> why = sipInputRefusal(block);
        if (!why && contentLength == std::string_view::npos)
            why = SipInputRefusal{400, "Bad Request (Content-Length)"};
        if (!why && contentLength.value_or(0) > lim::bodyBytes)
            why = SipInputRefusal{413, "Request Entity Too Large"};
        const std::size_t bodyLength =
            contentLength == std::string_view::npos ? 0 : contentLength.value_or(0);
        if (why) {
            framing.skipLeft = bodyLength;
            refused.push_back({std::move(block), *why});
            continue;
        }
        out += block;
        framing.passLeft = bodyLength;
    }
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

/// An answer on a stream is written whole (what the other side reads is framed by it), waiting
/// a little for room where the socket has none.
void sendAll(int socket, const std::string &answer)
{
    std::size_t sent = 0;
    while (sent < answer.size()) {
        const ssize_t n = ::send(socket, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += std::size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        struct pollfd writable = {socket, POLLOUT, 0};
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK) || ::poll(&writable, 1, 1000) <= 0)
            return;
    }
}

/// What a stream's read gave, followed: in `out` what the stack reads of it, in `answers` the
/// answers to the messages taken out of it.
void followStreamRead(const void *key, std::string_view data, std::string &out,
                      std::vector<std::string> &answers)
{
    std::vector<StreamRefusal> refused;
    {
        std::lock_guard lock(streamsMutex);
        followStream(streams[key], data, out, refused);
    }
    for (const StreamRefusal &r : refused) {
        refusedCount.fetch_add(1, std::memory_order_relaxed);
        std::string answer = sipRefusalAnswer(r.headerBlock, r.refusal);
        if (!answer.empty())
            answers.push_back(std::move(answer));
    }
}

/// How much of the stack's buffer of `length` bytes a read may fill from the stream: what the
/// guard holds of a header block goes in front of it once that block has passed. Zero when the
/// buffer has no room past it: the stack is then still in a message the guard has passed whole
/// (its framing and the guard's differ), and the stream cannot be followed.
std::size_t readRoom(const void *key, std::size_t length)
{
    std::lock_guard lock(streamsMutex);
    const auto it = streams.find(key);
    const std::size_t held = it == streams.end() ? 0 : it->second.held.size();
    return length > held ? length - held : 0;
}

thread_local std::string streamReadBuffer;

/// The largest answer written on a stream.
constexpr std::size_t streamAnswerBytes = 4096;

/// Gives the stack what passed of a read (never more than its buffer: what was held and what
/// was read fit it).
ssize_t handOn(const std::string &out, void *buffer)
{
    std::memcpy(buffer, out.data(), out.size());
    return ssize_t(out.size());
}

ssize_t guardedRecv(int socket, void *buffer, std::size_t length, int flags)
{
    if ((flags & MSG_PEEK) != 0)
        return ::recv(socket, buffer, length, flags);
    const std::size_t room = readRoom(socketKey(socket), length);
    if (room == 0) {
        forgetStream(socketKey(socket));
        errno = ECONNRESET;
        return -1;
    }
    streamReadBuffer.resize(room);
    const ssize_t n = ::recv(socket, streamReadBuffer.data(), room, flags);
    if (n <= 0) {
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            forgetStream(socketKey(socket));
        return n;
    }
    std::string out;
    std::vector<std::string> answers;
    followStreamRead(socketKey(socket), std::string_view(streamReadBuffer.data(), std::size_t(n)),
                     out, answers);
    for (const std::string &answer : answers) {
        // A central reads a stream into a buffer of its own: a larger answer there would end
        // its connection, and every call on it; the sender's transaction times out instead.
        if (answer.size() > streamAnswerBytes)
            continue;
        sendAll(socket, answer);
        answeredCount.fetch_add(1, std::memory_order_relaxed);
    }
    // Nothing passed yet (a header block still coming, or a refused message): the stack reads
    // again when the socket has more.
    if (out.empty()) {
        errno = EWOULDBLOCK;
        return -1;
    }
    return handOn(out, buffer);
}

/// bctoolbox's BCTBX_ERROR_NET_CONN_RESET and BCTBX_ERROR_NET_WANT_READ: the stack closes the
/// channel on the first and reads again when the socket has more on the second.
constexpr int32_t connectionReset = -0x70030000;
constexpr int32_t wantRead = -0x70032000;

int32_t guardedSslRead(void *context, unsigned char *buffer, std::size_t length)
{
    const std::size_t room = readRoom(context, length);
    if (room == 0) {
        forgetStream(context);
        return connectionReset;
    }
    streamReadBuffer.resize(room);
    const int32_t n = originals().sslRead(
        context, reinterpret_cast<unsigned char *>(streamReadBuffer.data()), room);
    if (n <= 0)
        return n;
    std::string out;
    std::vector<std::string> answers;
    // The answers are not sent in the clear on a TLS connection: a refused request there is
    // left unanswered (its sender's transaction times out).
    followStreamRead(context, std::string_view(streamReadBuffer.data(), std::size_t(n)), out,
                     answers);
    if (out.empty())
        return wantRead;
    return int32_t(handOn(out, buffer));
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
    // The stack skips what comes before a start line and would read a request line further on
    // as the start of the message, unchecked.
    if (!parsed.startLine.starts_with("SIP/2.0 ") && !parsed.startLine.ends_with(" SIP/2.0"))
        return SipInputRefusal{400, "Bad Request (no start line)"};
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

namespace {

/// A name-addr without its display name: "<uri>;params".
std::string_view withoutDisplayName(std::string_view address)
{
    const std::size_t open = address.find('<');
    if (open == std::string_view::npos)
        return address;
    // The "<" of the URI is the first one outside the quoted display name.
    bool quoted = false;
    for (std::size_t i = 0; i < address.size(); ++i) {
        if (quoted) {
            if (address[i] == '\\')
                ++i;
            else if (address[i] == '"')
                quoted = false;
        } else if (address[i] == '"') {
            quoted = true;
        } else if (address[i] == '<') {
            return address.substr(i);
        }
    }
    return address;
}

} // namespace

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
        const std::string_view name = field.name;
        const bool party = sameName(name, "from") || sameName(name, "f") || sameName(name, "to") ||
                           sameName(name, "t");
        if (party && whole.size() > lim::addressChars) {
            // Without its display name (a From or To is compared by its URI and tag): what made
            // the request too long does not come back in the answer.
            answer.append(field.name);
            answer += ": ";
            answer.append(withoutDisplayName(trimmed(field.value)));
        } else {
            answer.append(whole);
        }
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
