/*
 * Pins down the bytes of the bridge's HTTP replies: the exact head with its header order, the
 * reason phrases, and the empty object sent when the JSON cannot be written.
 */
#include "host/bridge/BridgeResponse.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zr::host::bridge {
namespace {

TEST(BridgeResponse, HeadAndBodyAsSent) {
    const std::string reply = makeResponse(403, errorObject("запрещено"));
    const std::string body = "{\"error\":\"запрещено\"}";
    EXPECT_EQ(reply, "HTTP/1.1 403 Forbidden\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
                         std::to_string(body.size()) + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" +
                         body);
    // The ASCII part is 10 bytes before the text and 2 after it, so the length is 12 + 18 = 30;
    // counting letters would announce 21 and cut the body short.
    EXPECT_EQ(body.size(), 12u + 2 * 9) << "Cyrillic letters count two bytes each";
}

TEST(BridgeResponse, ReasonPhrases) {
    // 418 stands for a status without a phrase of its own, which gets the general "Error".
    const std::pair<int, const char*> rows[] = {{200, "OK"},
                                                {400, "Bad Request"},
                                                {404, "Not Found"},
                                                {413, "Payload Too Large"},
                                                {429, "Too Many Requests"},
                                                {431, "Request Header Fields Too Large"},
                                                {503, "Service Unavailable"},
                                                {418, "Error"}};
    for (const auto& [status, phrase] : rows) EXPECT_EQ(reasonPhrase(status), phrase) << status;
}

TEST(BridgeResponse, AnObjectThatCannotBeWrittenBecomesAnEmptyOne) {
    nlohmann::ordered_json object;
    // nlohmann's dump writes NaN as null, yet the reply expected here is {}.
    object["progress"] = std::nan("");
    EXPECT_TRUE(makeResponse(200, object)
                    .ends_with("Content-Length: 2\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n{}"));
    // A lone 0xff byte is not valid UTF-8, and nlohmann's dump throws on it by default.
    object["progress"] = std::string("\xff");
    EXPECT_TRUE(makeResponse(200, object).ends_with("\r\n\r\n{}"));
}

}  // namespace
}  // namespace zr::host::bridge
