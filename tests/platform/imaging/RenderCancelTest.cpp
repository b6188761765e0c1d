/*
 * Checks that a render stops when its stop token asks for it, and that a token nobody uses leaves
 * the pixels unchanged. A pass-through kernel counts the rows it computes and can request the stop
 * itself from inside a running render. Each way of starting a render takes that pass's token and
 * must end in RenderCancelled, and the row counts then show how much work was still done. A pass
 * serves one render only, because a requested stop cannot be taken back.
 */
#include "TestImages.h"

#include "platform/imaging/Errors.h"
#include "platform/imaging/Kernel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <stop_token>
#include <vector>

namespace zr::imaging {
namespace {

// A pass-through colour kernel that notes the rows it computes and asks `stop` to stop once it
// has computed `rowsBeforeStop` rows (never with a negative count).
struct StoppingPass {
    std::stop_source stop;
    // Guards `rows`, which several render threads fill at once; `computed` is atomic and needs no
    // lock.
    std::mutex mutex;
    std::set<int> rows;
    std::atomic<int> computed{0};
    int rowsBeforeStop = -1;
    std::shared_ptr<const ColorKernel> kernel;

    // The kernel's function holds `this`, so the pass has to stay in place and outlive every
    // render of an image made from it.
    StoppingPass() {
        kernel = ColorKernel::make("zr_stopping", "i", [this](const ColorRow& row) {
            std::memcpy(row.out, row.in(0), std::size_t(row.width) * 16);
            {
                std::lock_guard lock(mutex);
                rows.insert(row.y);
            }
            // Each increment yields a different count, so exactly one row matches and requests the
            // stop, whichever thread computes it.
            if (++computed == rowsBeforeStop) stop.request_stop();
        });
    }
    Image apply(const Image& image) { return *kernel->apply(image.extent(), {image}); }
};

// The ways a render is asked for, each with the pass's token.
using RenderCall = std::function<void(const Context&, const Image&, const PixelRect&, std::stop_token)>;

struct Way {
    const char* name;
    RenderCall call;
};

// The calls keep a reference to `memory`, which must outlive the returned list. Materialisation
// alone leaves it untouched, as its result is a new image.
std::vector<Way> ways(std::vector<float>& memory) {
    return {
        {"render into a destination",
         [&memory](const Context& c, const Image& image, const PixelRect& r, std::stop_token stop) {
             // The buffer is sized before its address is taken, since assign may move the storage.
             // Four floats per pixel match the row stride of 16 bytes per pixel.
             memory.assign(std::size_t(r.area()) * 4, -1.0f);
             Destination d =
                 Destination::bitmap(memory.data(), std::size_t(r.width) * 16, r.width, r.height, PixelFormat::RGBAf);
             c.render(image, r, d, std::move(stop));
         }},
        {"render of a rectangle",
         [&memory](const Context& c, const Image& image, const PixelRect& r, std::stop_token stop) {
             memory.assign(std::size_t(r.area()) * 4, -1.0f);
             c.render(image, Rect(r.x, r.y, r.width, r.height), PixelFormat::RGBAf, std::size_t(r.width) * 16,
                      memory.data(), std::move(stop));
         }},
        {"started render",
         [&memory](const Context& c, const Image& image, const PixelRect& r, std::stop_token stop) {
             memory.assign(std::size_t(r.area()) * 4, -1.0f);
             Destination d =
                 Destination::bitmap(memory.data(), std::size_t(r.width) * 16, r.width, r.height, PixelFormat::RGBAf);
             const RenderTask task = c.startRender(image, r, d, std::move(stop));
             // Waiting here lets a cancellation surface inside this call, where the test expects
             // the exception, and keeps the next way from refilling `memory` while this render
             // still writes to it.
             task.wait();
         }},
        {"materialisation",
         [](const Context& c, const Image& image, const PixelRect&, std::stop_token stop) {
             (void)c.materialize(image, PixelFormat::RGBAf, std::move(stop));
         }},
    };
}

TEST(RenderCancelTest, AStopAskedForBeforehandComputesNothing) {
    std::vector<float> memory;
    for (const Way& way : ways(memory)) {
        SCOPED_TRACE(way.name);
        StoppingPass pass;
        // The stop is requested before the render is even asked for, so not one row may reach the
        // kernel.
        pass.stop.request_stop();
        const PixelRect region{0, 0, 64, 64};
        const Image image = pass.apply(test::ramp(64, 64));
        EXPECT_THROW(way.call(Context(ContextOptions{}), image, region, pass.stop.get_token()), RenderCancelled);
        EXPECT_EQ(pass.computed.load(), 0);
    }
}

TEST(RenderCancelTest, AStopAskedForMidwayEndsWithinABand) {
    // 1024-pixel rows make 32-row bands: 32 bands, more than threads run at once.
    const int w = 1024, h = 1024;
    const Image source = test::constant(0.2f, 0.4f, 0.6f, 1).cropped(Rect(0, 0, w, h));
    const PixelRect region{0, 0, w, h};
    struct Shape {
        const char* name;
        std::function<Image(StoppingPass&)> make;
    };
    const std::vector<Shape> shapes{
        // Computed row by row as the output is written.
        {"streamed into the output", [&](StoppingPass& pass) { return pass.apply(source); }},
        // Read by two consumers: stored whole first, in bands of its own.
        {"stored for two readers",
         [&](StoppingPass& pass) {
             const Image stored = pass.apply(source);
             return stored.compositedOver(stored);
         }},
    };
    std::vector<float> memory;
    for (const Shape& shape : shapes) {
        for (const Way& way : ways(memory)) {
            SCOPED_TRACE(std::string(shape.name) + ", " + way.name);
            StoppingPass pass;
            // The first finished row requests the stop, while other bands may already be running
            // on other threads.
            pass.rowsBeforeStop = 1;
            const Image image = shape.make(pass);
            EXPECT_THROW(way.call(Context(ContextOptions{}), image, region, pass.stop.get_token()), RenderCancelled);
            // Bands already running finish; no new one starts.
            EXPECT_LT(pass.rows.size(), std::size_t(h / 2));
        }
    }
}

TEST(RenderCancelTest, ATokenNeverStoppedRendersAsWithout) {
    const PixelRect region{0, 0, 96, 80};
    // A token from a live source can be stopped, unlike a default one, so the render has to take
    // it into account although no stop ever comes.
    std::stop_source live;
    // The shift by (3, -2) leaves the region's first three columns and its rows 78 and 79 outside
    // the image, so uncovered pixels are compared too.
    const Image image = test::ramp(96, 80).compositedOver(test::checker(96, 80, 8)).translated(3, -2);
    const test::Pixels plain = test::renderPixels(image, region);
    std::vector<float> memory(std::size_t(region.area()) * 4);
    Destination d = Destination::bitmap(memory.data(), std::size_t(region.width) * 16, region.width, region.height,
                                        PixelFormat::RGBAf);
    // The row order has to match that of renderPixels, otherwise the byte comparison below would
    // set different rows against each other.
    d.topRowFirst = false;
    Context(ContextOptions{}).render(image, region, d, live.get_token());
    EXPECT_EQ(std::memcmp(memory.data(), plain.values.data(), memory.size() * sizeof(float)), 0);
}

}  // namespace
}  // namespace zr::imaging
