#pragma once
// The bridge's requests: a strict subset of HTTP/1.1 with one request per connection and
// bodies only by Content-Length. The parser reads what a connection has received so far and
// says whether a request is complete, broken (with the status to answer) or still arriving.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zr::host::bridge {

struct HTTPRequest {
    // A bare Parse result: what the bytes so far make.
    struct Parse;

    std::string method;  // ASCII capital letters, as received
    std::string path;    // the target as received, query included, nothing decoded
    // Names lower-cased, values trimmed of spaces and tabs; the first of repeated names wins.
    std::map<std::string, std::string> headers;
    std::string body;  // exactly Content-Length bytes

    friend bool operator==(const HTTPRequest&, const HTTPRequest&) = default;

    // The request line and header lines together, without the empty line ending them.
    static constexpr std::size_t maxHeadBytes = 16384;
    static constexpr std::size_t maxContentLength = 1048576;
    static constexpr std::size_t maxContentLengthDigits = 8;

    // Every byte received on one connection, from its first. Pure: the same bytes give the
    // same answer however they were split.
    static Parse parse(std::string_view buffer);

    // Header names that may occur only once.
    static bool isSingletonHeader(std::string_view lowerName);
    // The token characters a header name is made of.
    static bool isTokenCharacter(char c);
};

struct HTTPRequest::Parse {
    enum class Kind { invalid, complete, incomplete };

    Kind kind = Kind::incomplete;
    int status = 0;                      // invalid: 400, 413 or 431
    std::optional<HTTPRequest> request;  // complete

    static Parse invalid(int code) { return {Kind::invalid, code, std::nullopt}; }
    static Parse complete(HTTPRequest request) { return {Kind::complete, 0, std::move(request)}; }
    static Parse incomplete() { return {}; }

    friend bool operator==(const Parse&, const Parse&) = default;
};

// The parser as a connection uses it: bytes are fed as they arrive and nothing is looked at
// twice. The search for the end of the head goes on where it stopped, the head is parsed
// once, and later bytes only fill the body; bytes after a complete request are not kept.
// Whatever the pieces, the answer after each feed is HTTPRequest::parse of all bytes so far.
class HTTPRequestParser {
public:
    HTTPRequest::Parse feed(std::string_view bytes);
    // The answer so far (incomplete before the first feed).
    const HTTPRequest::Parse& result() const { return result_; }
    // Bytes this parser holds for the request.
    std::size_t bufferedBytes() const { return head_.size() + body_.size(); }

private:
    HTTPRequest::Parse feedHead(std::string_view bytes);
    HTTPRequest::Parse feedBody(std::string_view bytes);

    std::string head_;         // bytes up to the end of the head
    std::size_t scanned_ = 0;  // head_ holds no terminator starting before this
    bool headParsed_ = false;
    HTTPRequest request_;  // method, path and headers once the head is parsed
    std::size_t contentLength_ = 0;
    std::string body_;
    HTTPRequest::Parse result_;
};

}  // namespace zr::host::bridge
