#include "ui/design/PaintThreads.h"

#include <QThreadPool>

namespace zr::ui::design {

void limitPaintingThreads() {
    // Qt's raster engine splits each fill of more than about a hundred spans (a tall panel's
    // background, a scroll bar, a stroked outline) into parts on the global thread pool and waits
    // for them. A widget's fills are small: waking eight threads for them cost more than the fill
    // (a brush switch 6 B against 4 B, a step of the drop zone's dashes up to 3 B against 1 B),
    // and threads idle for 30 s were started again by the next frame. Qt 6.4 has no switch for
    // the engine alone; the pool serves nothing else of ours (Qt's conversions and scaling of
    // the views' pictures), so it keeps one thread, for good.
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setMaxThreadCount(1);
    pool->setExpiryTimeout(-1);
}

}  // namespace zr::ui::design
