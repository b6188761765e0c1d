#include "ui/design/ZRAnnouncer.h"

namespace zr::ui::design {

ZRAnnouncer& ZRAnnouncer::shared() {
    static ZRAnnouncer* announcer = new ZRAnnouncer;  // lives as long as the process
    return *announcer;
}

}  // namespace zr::ui::design
