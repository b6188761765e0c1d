/*
 * Makes random UUID texts with libuuid.
 */
#include "platform/Uuid.h"

#include <uuid/uuid.h>

namespace zr::platform {

std::string makeUUIDText() {
    uuid_t value;
    uuid_generate_random(value);
    // 36 characters and the terminating zero.
    char text[37];
    uuid_unparse_upper(value, text);
    return text;
}

}  // namespace zr::platform
