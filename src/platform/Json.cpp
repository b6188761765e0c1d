/*
 * Turns JSON text into an ordered tree and trees back into text. For reading, parseJson lets the
 * library's parser drive a builder through callbacks: a key selects a slot, the value after it
 * fills that slot, and a stack of frames tells which container is open. For writing, the tree is
 * copied, its integral doubles become integers, the copy is dumped, and slashes are escaped in the
 * finished text on request.
 */
#include "platform/Json.h"

#include <cmath>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace zr::platform {
namespace {

template <class Json>
void normalise(Json& value) {
    if (value.is_number_float()) {
        double number = value.template get<double>();
        if (!std::isfinite(number)) throw JsonWriteError("JSON cannot hold a non-finite number");
        constexpr double exactLimit = 9007199254740992.0;  // 2^53
        // 3.0 becomes 3, while 2.5 and 1e300 stay doubles. Negative zero stays one too, since an
        // integer would lose its sign.
        if (number == std::trunc(number) && std::fabs(number) <= exactLimit && !(number == 0 && std::signbit(number))) {
            value = static_cast<std::int64_t>(number);
        }
        return;
    }
    if (value.is_structured()) {
        // Changes the tree in place, and a non-finite number throws with earlier elements already
        // converted, so callers hand in a copy.
        for (auto& element : value) normalise(element);
    }
}

// Expects finished JSON text. A quote after a backslash does not end the string: in "a\"/b" the
// backslash sets escaped, the quote clears it, and the slash still counts as inside and gets its
// backslash.
std::string escapeSlashes(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            } else if (c == '/') {
                out += '\\';
            }
        } else if (c == '"') {
            inString = true;
        }
        out += c;
    }
    return out;
}

template <class Json>
std::string write(const Json& value, JsonWriteOptions options) {
    Json copy = value;
    normalise(copy);
    // dump throws the library's type_error when a string is not valid UTF-8.
    std::string text = options.layout == JsonLayout::pretty ? copy.dump(2) : copy.dump();
    return options.escapeSlashes ? escapeSlashes(text) : text;
}

// Builds the tree the way nlohmann's own DOM parser does (a repeated key keeps its first place
// and takes the last value), but finds repeated keys through an index per object: the ordered
// map's own insertion searches every member, which makes an object of n keys cost n².
class LinearTreeBuilder {
public:
    explicit LinearTreeBuilder(ordered_json& root) : root_(root) {}

    bool null() { return place(nullptr) != nullptr; }
    bool boolean(bool value) { return place(value) != nullptr; }
    bool number_integer(ordered_json::number_integer_t value) { return place(value) != nullptr; }
    bool number_unsigned(ordered_json::number_unsigned_t value) { return place(value) != nullptr; }
    bool number_float(ordered_json::number_float_t value, const std::string&) { return place(value) != nullptr; }
    bool string(std::string& value) { return place(std::move(value)) != nullptr; }
    bool binary(ordered_json::binary_t& value) { return place(ordered_json(std::move(value))) != nullptr; }

    bool start_object(std::size_t) { return open(ordered_json::object()); }
    bool start_array(std::size_t) { return open(ordered_json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    // Appends the key first, then looks for an equal one before it. On a match the new entry is
    // dropped and member_ points at the earlier value, which the next place overwrites: for a, b,
    // a the third key is added at position 2, found at 0 and popped.
    bool key(std::string& name) {
        Frame& frame = frames_.back();
        // The vector under the ordered map: its emplace would search every member.
        Members& members = frame.node->get_ref<ordered_json::object_t&>();
        members.emplace_back(std::move(name), nullptr);
        const std::size_t added = members.size() - 1;
        std::optional<std::size_t> earlier;
        if (added < kSearchedKeys) {
            for (std::size_t i = 0; i < added; ++i)
                if (members[i].first == members[added].first) {
                    earlier = i;
                    break;
                }
        } else {
            if (!frame.index) {
                // First reached when 16 distinct keys are already present; they are indexed once,
                // and later keys cost one tree lookup each.
                frame.index = std::make_unique<KeyIndex>(KeyOrder{&members});
                for (std::size_t i = 0; i < added; ++i) frame.index->insert(i);
            }
            const auto [at, inserted] = frame.index->insert(added);
            if (!inserted) earlier = *at;
        }
        if (earlier) members.pop_back();
        member_ = &members[earlier.value_or(added)].second;
        return true;
    }

    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& error) {
        // Thrown as the library's own exception type, which ends the parse; so parseJson has no
        // result to check.
        throw error;
    }

private:
    using Members = ordered_json::object_t::Container;
    // Below this many keys a plain search is cheaper than an index.
    static constexpr std::size_t kSearchedKeys = 16;

    // Orders member positions by their keys; a tree, so no crafted set of keys can make it slow.
    struct KeyOrder {
        const Members* members;
        bool operator()(std::size_t a, std::size_t b) const { return (*members)[a].first < (*members)[b].first; }
    };
    using KeyIndex = std::set<std::size_t, KeyOrder>;

    struct Frame {
        // Points into the parent's storage, and stays valid because the parent gains no element or
        // member until this container is closed.
        ordered_json* node;
        std::unique_ptr<KeyIndex> index;  // objects past kSearchedKeys keys
    };

    ordered_json* place(ordered_json&& value) {
        if (frames_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        ordered_json& parent = *frames_.back().node;
        if (parent.is_array()) {
            auto& elements = parent.get_ref<ordered_json::array_t&>();
            elements.push_back(std::move(value));
            return &elements.back();
        }
        *member_ = std::move(value);
        return member_;
    }

    bool open(ordered_json&& container) {
        // The number of containers already open around the one that starts.
        if (frames_.size() >= std::size_t(maxJsonDepth)) {
            throw nlohmann::json::parse_error::create(
                101, 0, "nested deeper than " + std::to_string(maxJsonDepth) + " levels", nullptr);
        }
        // place runs before the push, so the container lands in its parent, and the new frame
        // points at where it was stored.
        frames_.push_back({place(std::move(container)), nullptr});
        return true;
    }

    bool close() {
        frames_.pop_back();
        return true;
    }

    ordered_json& root_;
    std::vector<Frame> frames_;
    // Where the next value of the open object goes. Set by key before each value; stale after a
    // nested object closes, until the next key.
    ordered_json* member_ = nullptr;
};

}  // namespace

ordered_json parseJson(std::string_view text) {
    ordered_json root;
    LinearTreeBuilder builder(root);
    ordered_json::sax_parse(text.begin(), text.end(), &builder);
    return root;
}

std::string writeJson(const nlohmann::json& value, JsonWriteOptions options) { return write(value, options); }
std::string writeJson(const ordered_json& value, JsonWriteOptions options) { return write(value, options); }

nlohmann::json withIntegralNumbers(const nlohmann::json& value) {
    nlohmann::json copy = value;
    normalise(copy);
    return copy;
}

ordered_json withIntegralNumbers(const ordered_json& value) {
    ordered_json copy = value;
    normalise(copy);
    return copy;
}

}  // namespace zr::platform
