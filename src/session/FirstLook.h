#pragma once
// A photograph retouched at a size the canvas shows whole, before its full-size work: the file
// decoded small (the decoder's own reduction where it has one), analysed, measured and built at
// that size, and rendered with its look. What the editor shows while the full-size result is
// still being made; the full-size road never reads it, so the full-size result is the same with
// or without it. The photograph's automatic settings are measured on this grid at every size
// (SessionOptions::measureLongSide), so they are the same here and there.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "engine/DavurodEngine.h"
#include "engine/loading/LoadedImage.h"
#include "looks/LookLibrary.h"
#include "platform/imaging/Image.h"
#include "session/DavurodSession.h"
#include "settings/DavurodSettings.h"

namespace zr::session {

struct FirstLook {
    // Stored pixels in the working space, origin at (0, 0), at most `longSide` on its long side.
    imaging::Image image;
    // What it was retouched with.
    settings::DavurodSettings settings;
    // The small photograph's own session, analysed and built once: later edits may be retouched
    // there first, before their full-size builds.
    std::shared_ptr<DavurodSession> session;
    // Its automatic settings as measured, before the request's `tune`; none when the request
    // gave the settings. Measured on the grid the full size measures on, they are the full
    // size's too.
    std::optional<settings::DavurodSettings> automatic;
};

struct FirstLookRequest {
    int longSide = kFirstLookLongSide;
    // The photograph's own settings; none: its automatic settings at the reduced size, passed
    // through `tune` (the editor's taste and adoption) when given.
    std::optional<settings::DavurodSettings> settings;
    std::function<settings::DavurodSettings(settings::DavurodSettings)> tune;
};

// An image file's pixel size from its header alone, turned as its orientation says; none when
// the header cannot be read. Any thread.
std::optional<engine::LoadedImage::Size> orientedPixelSize(const std::filesystem::path& url);
// Whether a photograph of `size` gets a first look of `longSide`: below twice that size the
// first look would cost most of what the full size costs.
bool warrantsFirstLook(engine::LoadedImage::Size size, int longSide);

// Throws the loading, analysis, build and render errors.
FirstLook makeFirstLook(const std::filesystem::path& url, const FirstLookRequest& request,
                        std::shared_ptr<const engine::DavurodEngine> engine, looks::LookResolving& looks,
                        SessionOptions options = {});

// The long side a first look of `longSide` is decoded at, where the decoder can reduce: no
// further than half as large again, the resampling does the rest.
int firstLookDecodeSide(int longSide);

// The source brought to at most `longSide` on its long side (never enlarged) and stored: the
// photograph a first look is made of.
engine::LoadedImage reducedSource(engine::LoadedImage loaded, int longSide, const engine::DavurodEngine& engine);

}  // namespace zr::session
