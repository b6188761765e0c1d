/*
 * Builds a whole reply as one string: the body is written first, so that its length is known when
 * the head is put together.
 */
#include "host/bridge/BridgeResponse.h"

#include "platform/Json.h"

namespace zr::host::bridge {

std::string_view reasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 413:
            return "Payload Too Large";
        case 429:
            return "Too Many Requests";
        case 431:
            return "Request Header Fields Too Large";
        case 503:
            return "Service Unavailable";
        default:
            return "Error";
    }
}

std::string makeResponse(int status, const nlohmann::ordered_json& object) {
    std::string body;
    try {
        body = platform::writeJson(object);
    } catch (const platform::JsonWriteError&) {
        // The caller's status is kept, so a 200 may arrive with an empty object.
        body = "{}";
    } catch (const nlohmann::json::exception&) {
        // Text that is not UTF-8.
        body = "{}";
    }
    std::string reply = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reasonPhrase(status)) + "\r\n";
    reply += "Content-Type: application/json; charset=utf-8\r\n";
    // size() counts bytes, not characters, as Content-Length requires: {"error":"not found"} is
    // 21.
    reply += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    reply += "Cache-Control: no-store\r\n";
    // The second line break ends the head; without it the client would read the body as another
    // header.
    reply += "Connection: close\r\n\r\n";
    reply += body;
    return reply;
}

nlohmann::ordered_json errorObject(std::string_view message) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["error"] = std::string(message);
    return object;
}

}  // namespace zr::host::bridge
