/*
 * Turns the bytes received on one connection into one request, or into the status that refuses it.
 * Bytes gather in the head buffer until the empty line turns up; the head is then parsed once, and
 * whatever follows it goes to the body until Content-Length is met. The head has to come first
 * because it sets the length the body step works against. The latest answer is kept, and once it
 * is no longer incomplete it does not change.
 */
#include "host/bridge/HTTPRequest.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace zr::host::bridge {
namespace {

constexpr std::string_view headTerminator = "\r\n\r\n";
constexpr int badRequest = 400;
constexpr int payloadTooLarge = 413;
constexpr int headTooLarge = 431;

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUTF8(std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        // Only the second byte's range depends on the lead byte. E0 and F0 raise its lower bound
        // against overlong forms, ED and F4 lower its upper one. ED A0 80 would be the surrogate
        // U+D800 and fails because A0 is above 9F.
        unsigned char low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        if (n - i < static_cast<std::size_t>(length)) return false;
        for (int k = 1; k < length; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if (k == 1 ? (c < low || c > high) : (c < 0x80 || c > 0xBF)) return false;
        }
        i += static_cast<std::size_t>(length);
    }
    return true;
}

// Empty pieces are kept and the result has at least one piece, so a caller may take front()
// unchecked. The pieces are views into `text` and must not outlive it.
std::vector<std::string_view> splitAt(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t found = text.find(separator, start);
        if (found == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, found - start));
        start = found + separator.size();
    }
}

bool isCapitalLetters(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

bool isWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool isValidTarget(std::string_view target) {
    if (target.empty() || target.front() != '/') return false;
    return std::all_of(target.begin(), target.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80 && !isWhiteSpace(c); });
}

std::string_view trimSpacesAndTabs(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Also catches a lone CR or LF, which splitting at CRLF leaves inside a line. Bytes from 128 up
// pass, so UTF-8 values are accepted.
bool hasControlCharacter(std::string_view value) {
    return std::any_of(value.begin(), value.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 32 && byte != '\t') || byte == 127;
    });
}

std::string lowerASCII(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// The head (request line and header lines) into the request; 0, or the status that refuses it.
int parseHead(std::string_view block, HTTPRequest& request, std::size_t& contentLength) {
    if (!isValidUTF8(block)) return badRequest;
    const std::vector<std::string_view> lines = splitAt(block, "\r\n");
    const std::vector<std::string_view> pieces = splitAt(lines.front(), " ");
    // Two spaces in a row make an extra, empty piece, so exactly one space must stand between the
    // parts. An empty first line gives a single piece and is refused here too.
    if (pieces.size() != 3) return badRequest;
    if (pieces[2] != "HTTP/1.1" && pieces[2] != "HTTP/1.0") return badRequest;
    if (!isCapitalLetters(pieces[0])) return badRequest;
    if (!isValidTarget(pieces[1])) return badRequest;
    request.method = std::string(pieces[0]);
    request.path = std::string(pieces[1]);

    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) return badRequest;
        const std::string_view name = line.substr(0, colon);
        // A space is no token character, so `Host : x` is refused, as is a line that begins with a
        // space.
        if (name.empty() || !std::all_of(name.begin(), name.end(), HTTPRequest::isTokenCharacter)) return badRequest;
        const std::string_view value = trimSpacesAndTabs(line.substr(colon + 1));
        if (hasControlCharacter(value)) return badRequest;
        std::string lower = lowerASCII(name);
        if (request.headers.count(lower)) {
            if (HTTPRequest::isSingletonHeader(lower)) return badRequest;
            continue;
        }
        request.headers.emplace(std::move(lower), std::string(value));
    }

    // Content-Length is the only framing read here; a body framed another way would be cut at the
    // wrong place.
    if (request.headers.count("transfer-encoding")) return badRequest;
    contentLength = 0;
    if (auto found = request.headers.find("content-length"); found != request.headers.end()) {
        const std::string& digits = found->second;
        // These checks come before stoul, which would throw on an empty value and accept a sign.
        // Eight digits reach 99999999 at most: that gets 413 below, while a ninth digit gets 400
        // here.
        if (digits.empty() || digits.size() > HTTPRequest::maxContentLengthDigits ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return badRequest;
        contentLength = std::stoul(digits);
        if (contentLength > HTTPRequest::maxContentLength) return payloadTooLarge;
    }
    return 0;
}

// Where the head's terminator could begin at the earliest, given that the buffer holds none:
// the start of the longest end of the buffer that begins the terminator.
std::size_t earliestTerminatorStart(std::string_view buffer) {
    // Longest first, since the longest match gives the earliest start. A 100-byte buffer ending in
    // a single CRLF fails at 3, matches at 2 and returns 98.
    for (std::size_t keep = std::min<std::size_t>(headTerminator.size() - 1, buffer.size()); keep > 0; --keep) {
        if (buffer.substr(buffer.size() - keep) == headTerminator.substr(0, keep)) return buffer.size() - keep;
    }
    return buffer.size();
}

}  // namespace

bool HTTPRequest::isSingletonHeader(std::string_view lowerName) {
    static constexpr std::array<std::string_view, 4> names{"host", "content-length", "transfer-encoding",
                                                           "x-zorvika-bridge"};
    return std::find(names.begin(), names.end(), lowerName) != names.end();
}

bool HTTPRequest::isTokenCharacter(char c) {
    static constexpr std::string_view tokens =
        "!#$%&'*+-.^_`|~0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    return c != '\0' && tokens.find(c) != std::string_view::npos;
}

HTTPRequest::Parse HTTPRequest::parse(std::string_view buffer) {
    HTTPRequestParser parser;
    return parser.feed(buffer);
}

HTTPRequest::Parse HTTPRequestParser::feed(std::string_view bytes) {
    // A completed request has been moved out of request_, and a refused head must not be parsed
    // again with more bytes, so a final answer is simply repeated.
    if (result_.kind != HTTPRequest::Parse::Kind::incomplete) return result_;
    result_ = headParsed_ ? feedBody(bytes) : feedHead(bytes);
    return result_;
}

HTTPRequest::Parse HTTPRequestParser::feedHead(std::string_view bytes) {
    head_.append(bytes);
    const std::size_t found = head_.find(headTerminator, scanned_);
    if (found == std::string::npos) {
        // The head can no longer end in time: every terminator still to come begins too late.
        // (A plain length test would refuse a head of the full size whose terminator arrives
        // in pieces, and accept it when it arrives at once.)
        if (earliestTerminatorStart(head_) > HTTPRequest::maxHeadBytes)
            return HTTPRequest::Parse::invalid(headTooLarge);
        // The last three bytes are searched again because a terminator may straddle two feeds:
        // with 10 bytes held, the next search starts at 7.
        scanned_ = head_.size() >= headTerminator.size() ? head_.size() - (headTerminator.size() - 1) : 0;
        return HTTPRequest::Parse::incomplete();
    }
    if (found > HTTPRequest::maxHeadBytes) return HTTPRequest::Parse::invalid(headTooLarge);
    const std::string rest = head_.substr(found + headTerminator.size());
    head_.resize(found);
    if (const int status = parseHead(head_, request_, contentLength_); status != 0)
        return HTTPRequest::Parse::invalid(status);
    headParsed_ = true;
    head_.clear();
    head_.shrink_to_fit();
    body_.reserve(contentLength_);
    // Called even when nothing follows the head: a request without a body becomes complete here,
    // with no further feed.
    return feedBody(rest);
}

HTTPRequest::Parse HTTPRequestParser::feedBody(std::string_view bytes) {
    // body_ never grows past contentLength_, so the subtraction cannot wrap. With 10 bytes
    // announced and 7 held, a feed of 5 adds 3 and drops 2.
    body_.append(bytes.substr(0, contentLength_ - body_.size()));
    if (body_.size() < contentLength_) return HTTPRequest::Parse::incomplete();
    request_.body = std::move(body_);
    body_.clear();
    return HTTPRequest::Parse::complete(std::move(request_));
}

}  // namespace zr::host::bridge
