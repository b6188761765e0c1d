// The request parser against a table of requests, each also fed in pieces of every size: the
// answer after the last piece must be the answer for the whole, and no piece may turn a
// request that is fine as a whole into an error.
#include "host/bridge/HTTPRequest.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace zr::host::bridge {
namespace {

using Kind = HTTPRequest::Parse::Kind;

// Callers end each header line with \r\n themselves; the \r\n added here is the blank line that
// closes the head.
std::string get(const std::string& headers) { return "GET /v1/status HTTP/1.1\r\n" + headers + "\r\n"; }
// The length is text and independent of the body, so a row can declare a number the body does not
// match, or something that is no number at all.
std::string post(const std::string& length, const std::string& body) {
    return "POST /v1/jobs HTTP/1.1\r\nHost: 127.0.0.1:47463\r\nContent-Length: " + length + "\r\n\r\n" + body;
}
// A head of exactly `size` bytes (request line and one padding header) and its terminator.
std::string headOfSize(std::size_t size) {
    // This opening is 23 bytes long, so size must be at least 23: below that the unsigned
    // subtraction wraps and append throws. For 16384 it adds 16361 letters.
    std::string head = "GET / HTTP/1.1\r\nX-Pad: ";
    head.append(size - head.size(), 'a');
    // The four terminator bytes are not counted in size: a head of 16384 makes a request of 16388
    // bytes.
    return head + "\r\n\r\n";
}

// A request and the answer expected for it; status stays 0 for rows that are not refused.
struct Row {
    const char* what;
    std::string bytes;
    Kind kind;
    int status = 0;
};

std::vector<Row> table() {
    // Limits are tested from both sides: a head of 16384 passes and 16385 gives 431, a body of
    // 1048576 passes and 1048577 gives 413. Nine digits give 400 although 12345678 is over the
    // body limit too, so the form of the length counts before its size. The NUL row states its 10
    // bytes, as a plain literal would end at the NUL.
    return {
        {"plain GET", get("Host: 127.0.0.1:47463\r\n"), Kind::complete},
        {"head of the full size", headOfSize(16384), Kind::complete},
        {"head one byte over, body there too", headOfSize(16385) + "body", Kind::invalid, 431},
        {"16384 bytes without an end", std::string(16384, 'a'), Kind::incomplete},
        {"16385 bytes without an end", std::string(16385, 'a'), Kind::invalid, 431},
        {"largest body", post("1048576", std::string(1048576, 'b')), Kind::complete},
        {"body one over", post("1048577", ""), Kind::invalid, 413},
        {"eight nines", post("99999999", ""), Kind::invalid, 413},
        {"nine digits", post("012345678", ""), Kind::invalid, 400},
        {"plus sign", post("+12", ""), Kind::invalid, 400},
        {"minus sign", post("-1", ""), Kind::invalid, 400},
        {"exponent", post("1e3", ""), Kind::invalid, 400},
        {"empty length", post("", ""), Kind::invalid, 400},
        {"leading zeros", post("00000012", "twelve bytes"), Kind::complete},
        {"short body", post("10", "four"), Kind::incomplete},
        {"transfer-encoding", get("Transfer-Encoding: identity\r\n"), Kind::invalid, 400},
        {"two hosts, equal", get("Host: a\r\nhost: a\r\n"), Kind::invalid, 400},
        {"two bridge headers", get("X-Zorvika-Bridge: 1\r\nx-zorvika-bridge: 1\r\n"), Kind::invalid, 400},
        {"two accepts", get("Accept: a\r\nAccept: b\r\n"), Kind::complete},
        {"no space after colon", get("Host:x\r\n"), Kind::complete},
        {"space before colon", get("Host : x\r\n"), Kind::invalid, 400},
        {"continuation line", get("Host: x\r\n y\r\n"), Kind::invalid, 400},
        {"tab-led line", get("Host: x\r\n\ty\r\n"), Kind::invalid, 400},
        {"no colon", get("Host\r\n"), Kind::invalid, 400},
        {"NUL in value", get(std::string("X-A: a\0b\r\n", 10)), Kind::invalid, 400},
        {"DEL in value", get("X-A: a\x7f\r\n"), Kind::invalid, 400},
        {"Cyrillic value", get("X-A: привет\r\n"), Kind::complete},
        {"invalid UTF-8", get("X-A: \xff\xfe\r\n"), Kind::invalid, 400},
        {"overlong UTF-8", get("X-A: \xc0\xaf\r\n"), Kind::invalid, 400},
        {"lower-case method", "get / HTTP/1.1\r\n\r\n", Kind::invalid, 400},
        {"HTTP/2", "GET / HTTP/2\r\n\r\n", Kind::invalid, 400},
        {"two spaces", "GET  / HTTP/1.1\r\n\r\n", Kind::invalid, 400},
        {"trailing space", "GET / HTTP/1.1 \r\n\r\n", Kind::invalid, 400},
        {"target without slash", "GET v1 HTTP/1.1\r\n\r\n", Kind::invalid, 400},
        {"non-ASCII target", "GET /\xd0\xb0 HTTP/1.1\r\n\r\n", Kind::invalid, 400},
        {"HTTP/1.0 with escape and query", "GET /a%20b?x=1 HTTP/1.0\r\n\r\n", Kind::complete},
        {"lone LF does not split", "GET / HTTP/1.1\nHost: x\r\n\r\n", Kind::invalid, 400},
    };
}

TEST(HTTPRequestParse, EachRowWholeAndInPiecesOfAnySize) {
    // The fixed seed repeats the same random piece sizes on every run, so a failure can be
    // reproduced.
    std::mt19937 random(7);
    for (const Row& row : table()) {
        const HTTPRequest::Parse whole = HTTPRequest::parse(row.bytes);
        EXPECT_EQ(whole.kind, row.kind) << row.what;
        EXPECT_EQ(whole.status, row.status) << row.what;
        // Fixed piece sizes (one byte at a time included) and random ones.
        std::vector<std::size_t> sizes = {1, 2, 3, 5, 4096, 65536};
        // Just the largest-body row is this long; feeding its megabyte byte by byte would cost a
        // million calls.
        if (row.bytes.size() > 100000) sizes = {4096, 65536, 1 << 20};
        // Size 0 stands for random pieces. The generator runs on between rounds, so the three
        // rounds cut the request differently.
        for (int round = 0; round < 3; ++round) sizes.push_back(0);
        for (std::size_t size : sizes) {
            // A parser keeps its answer once it has one, so each piece size needs a new one.
            HTTPRequestParser parser;
            HTTPRequest::Parse last;
            std::size_t at = 0;
            while (at < row.bytes.size()) {
                // Random pieces are 1 to 700 bytes, never 0, which would keep the loop from
                // advancing.
                const std::size_t piece = size ? size : 1 + random() % 700;
                // substr stops at the end of the request, so the last piece may be shorter than
                // asked; at then passes the size and ends the loop.
                last = parser.feed(std::string_view(row.bytes).substr(at, piece));
                at += piece;
                // Rows expected to be invalid may be refused before their last byte, so they are
                // left out here. The full-size head shows the point: after four pieces of 4096 the
                // parser holds 16384 bytes and no terminator, and must still wait rather than
                // answer 431.
                if (at < row.bytes.size() && row.kind != Kind::invalid) {
                    ASSERT_NE(last.kind, Kind::invalid) << row.what << " failed early in pieces of " << size;
                }
            }
            // This holds for refused rows too: a parser that refused early must still give the
            // same answer after the remaining pieces.
            EXPECT_EQ(last, whole) << row.what << " in pieces of " << size;
        }
    }
}

// Header names are looked up in lower case, blanks around a value are dropped while a tab inside
// it stays, the first Accept wins, the target keeps its escape undecoded, and the body ends after
// the 10 declared bytes.
TEST(HTTPRequestParse, CompleteRequestsCarryWhatWasSent) {
    const auto parsed = HTTPRequest::parse(
        "POST /v1/jobs?x=%41 HTTP/1.1\r\nHOST:  127.0.0.1:47463 \t\r\nX-Tab: a\tb\r\nAccept: first\r\n"
        "accept: second\r\nContent-Length: 10\r\n\r\n0123456789 and more that is dropped");
    // Fatal on failure, because the next line dereferences the request.
    ASSERT_EQ(parsed.kind, Kind::complete);
    const HTTPRequest& request = *parsed.request;
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/v1/jobs?x=%41");
    EXPECT_EQ(request.headers.at("host"), "127.0.0.1:47463");
    EXPECT_EQ(request.headers.at("x-tab"), "a\tb");
    EXPECT_EQ(request.headers.at("accept"), "first");
    EXPECT_EQ(request.body, "0123456789");
    // Without a Content-Length the request is complete at the blank line and its body is empty.
    EXPECT_EQ(HTTPRequest::parse("GET / HTTP/1.1\r\n\r\n").request->body, "");
}

// A parser fed after its answer keeps it and holds nothing more.
TEST(HTTPRequestParse, NothingIsTakenAfterAnAnswer) {
    HTTPRequestParser parser;
    // The second request arrives in the same piece, so the parser has to drop bytes it was handed
    // together with the answer.
    ASSERT_EQ(parser.feed("GET / HTTP/1.1\r\n\r\nGET /second HTTP/1.1\r\n\r\n").kind, Kind::complete);
    EXPECT_EQ(parser.feed(std::string(100000, 'x')).request->path, "/");
    EXPECT_EQ(parser.bufferedBytes(), 0u);
}

}  // namespace
}  // namespace zr::host::bridge
