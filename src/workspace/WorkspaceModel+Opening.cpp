// Opening the selected photograph: from the session cache at once, or by loading and analysing
// its file on the interactive lane; a photograph without settings gets its automatic settings
// and their corrections before it is shown. Every step after a lane body compares the open's
// generation: an open overtaken by a newer selection never shows anything, and what it made
// after its previews goes back to the cache.
#include <QPointer>

#include <algorithm>
#include <cstdio>
#include <future>
#include <mutex>

#include "desktop/LocalizedText.h"
#include "engine/DavurodEngine.h"
#include "engine/ImageIOError.h"
#include "platform/DescribeError.h"
#include "platform/PlatformError.h"
#include "platform/work/BatchMemoryGate.h"
#include "session/DavurodSession.h"
#include "workspace/SessionBackend.h"
#include "workspace/WorkspaceModel.h"

namespace zr::workspace {

namespace {

// The preset id installSession writes to both the list entry and the editor when measured settings
// are applied.
constexpr const char* openingAutomaticPresetID = "auto";
// QT_TRANSLATE_NOOP only marks the text for extraction and yields the plain key; the translation
// happens when lookedUp is called, in the language in force then.
constexpr const char* defaultOpenAdvice = QT_TRANSLATE_NOOP(
    "zr::desktop", "Попробуйте открыть фото ещё раз. Если не поможет — перезапустите Zorvika Davurod AI");
// Shown when the engine could not be made and its error is not known: the notice is never empty.
constexpr const char* unknownEngineFailure = QT_TRANSLATE_NOOP("zr::desktop", "Обработка изображений недоступна");

// An exception_ptr can't be asked for its type, so the error is thrown again and sorted by the
// catch clauses. A null pointer counts as no cancellation.
bool isCancellation(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const platform::CancellationError&) {
        return true;
    } catch (...) {
    }
    return false;
}

using FailureTexts = WorkspaceModel::FailureTexts;

// A key kept in a variable, marked where it is written.
std::string lookedUp(const char* key) { return zr::desktop::localizedText(key).toStdString(); }

// Begins with the general message and advice, so both fields are set for any error; a loading
// error replaces the pair when its kind has texts of its own. The error must not be null, since it
// is rethrown without a test.
FailureTexts failureTexts(const std::exception_ptr& error) {
    FailureTexts texts{platform::userMessage(error), lookedUp(defaultOpenAdvice)};
    try {
        std::rethrow_exception(error);
    } catch (const engine::ImageIOError& loading) {
        // A kind that loadingFailureTexts doesn't know gives nullopt, and the general texts stay.
        if (auto looked = WorkspaceModel::loadingFailureTexts(loading)) texts = std::move(*looked);
    } catch (...) {
    }
    return texts;
}

// Sizes are rounded to whole pixels: 6000 by 4000 with two faces gives "6000×4000 · лиц: 2" in the
// Russian text, and zero faces gives the "not found" wording instead of a count.
std::string summaryText(const SessionFacts& facts) {
    char size[64];
    std::snprintf(size, sizeof size, "%.0f×%.0f", facts.width, facts.height);
    if (facts.faces > 0)
        return std::string(size) +
               zr::desktop::localizedText(" · лиц: %lld", {static_cast<long long>(facts.faces)}).toStdString();
    return std::string(size) + zr::desktop::localizedText(" · лица не найдены").toStdString();
}

}  // namespace

// The same texts as the core's, looked up: the Russian ones come out as the core writes them.
std::optional<FailureTexts> WorkspaceModel::loadingFailureTexts(const engine::ImageIOError& loading) {
    using Kind = engine::ImageIOError::Kind;
    // The texts are chosen by kind; the result is empty for a kind without its own wording, which
    // tells failureTexts to keep the general message.
    switch (loading.kind()) {
        case Kind::unreadable:
            return FailureTexts{
                zr::desktop::localizedText("Файл повреждён или это не фото").toStdString(),
                zr::desktop::localizedText("Проверьте, открывается ли файл в «просмотрщике изображений». Если да — "
                                           "экспортируйте его в JPEG или TIFF и добавьте копию")
                    .toStdString()};
        case Kind::missing:
            return FailureTexts{
                zr::desktop::localizedText(
                    "Файла больше нет там, где он был: его переместили, переименовали или удалили")
                    .toStdString(),
                zr::desktop::localizedText("Добавьте фото снова из новой папки или уберите его из списка")
                    .toStdString()};
        case Kind::tooSmall: {
            // The limit in the message is read from the engine's constant, so the text follows it
            // if it changes.
            const long long side = engine::ImageIOError::minimumSide;
            return FailureTexts{
                zr::desktop::localizedText("Фото всего %lld×%lld пикс., а нужно не меньше %lld×%lld пикс.",
                                           {loading.width(), loading.height(), side, side})
                    .toStdString(),
                zr::desktop::localizedText("Добавьте исходник в полном размере").toStdString()};
        }
        case Kind::unsupported:
            return FailureTexts{
                zr::desktop::localizedText("Такой формат файла не поддерживается").toStdString(),
                zr::desktop::localizedText("Сохраните фото в JPEG, TIFF, PNG или HEIC и добавьте копию").toStdString()};
        case Kind::tooLarge:
            // One kind covers two situations: running out of memory for a save, where a lower
            // depth or closing programs helps, and a photograph over the pixel limit, where only a
            // smaller copy does.
            if (loading.forMemory())
                return FailureTexts{
                    zr::desktop::localizedText(
                        "Для сохранения фото в этом размере и глубине цвета не хватает памяти этого компьютера")
                        .toStdString(),
                    zr::desktop::localizedText(
                        "Сохраните фото в 8 бит или закройте другие программы и повторите сохранение")
                        .toStdString()};
            return FailureTexts{
                zr::desktop::localizedText(
                    "В фото больше 400 мегапикселей — столько не помещается в память для обработки")
                    .toStdString(),
                zr::desktop::localizedText("Уменьшите фото в другой программе и добавьте копию").toStdString()};
        default:
            return std::nullopt;
    }
}

// The open's cancellation flag, shared with its load body, which reads it once before the file
// is touched.
struct WorkspaceModel::OpenTicket {
    // Called from cancelOpen while a lane body may be reading the flag on another thread, hence
    // the lock on both sides. Nothing sets the flag back: each open that gets this far makes a new
    // ticket.
    void cancel() {
        std::lock_guard guard(lock);
        cancelled = true;
    }
    bool isCancelled() const {
        std::lock_guard guard(lock);
        return cancelled;
    }

private:
    // Mutable so that the const isCancelled can lock it.
    mutable std::mutex lock;
    bool cancelled = false;
};

// What one open carries from step to step.
struct WorkspaceModel::OpenRun {
    // The generation this open was started for; once the model's openGeneration_ differs, the
    // result no longer belongs on screen.
    std::int64_t generation = 0;
    QUuid photo;
    std::filesystem::path url;
    // Decided once in openPhoto from whether the photograph had settings. Later edits are caught
    // by editedWhileOpening_, not by changing this.
    bool needsAutomatic = false;
    // Keeps the open from going round in a circle: loadForOpen calls makeFirstLookForOpen, which
    // ends by calling loadForOpen again.
    bool firstLookTried = false;
    // A cached session that could not be adopted at once because its automatic settings are
    // missing. It still spares the load and the previews.
    std::shared_ptr<session::SessionSnapshot> snapshot;
    std::optional<std::shared_future<void>> prefetchBuild;
    std::shared_ptr<OpenTicket> ticket;
    desktop::TaskHandle task;
    // Held by the run, so an open keeps the backend it began with even if useSessionBackend puts
    // in another meanwhile.
    std::shared_ptr<SessionBackend> backend;

    std::shared_ptr<session::DavurodSession> session;
    // Stays empty when the file could not be identified, and keepInCache then refuses the session.
    std::optional<session::FileIdentity> identity;
    std::vector<session::SessionPreview> previews;
    // Measured settings with the taste and adoption already applied. Empty when the photograph has
    // its own settings, was edited while opening, or could not be measured.
    std::optional<settings::DavurodSettings> tuned;
    std::optional<corrections::WorkCorrections> corrections;
    // The automatic settings the first look measured, on the grid the full size measures on.
    std::optional<settings::DavurodSettings> measuredAutomatic;

    // Covers both ways an open loses its place: its own task was cancelled, or a newer generation
    // began. Read on delivery, before anything is shown.
    bool overtaken(const WorkspaceModel& model) const {
        return task.isCancelled() || model.openGeneration() != generation;
    }
    void end() { task.finish(); }
};

// Connects the model's selection and build steps to this backend. The seams capture the model
// itself and read backend_ when they run, so they need no renewal for the sake of the pointer.
void WorkspaceModel::useSessionBackend(std::shared_ptr<SessionBackend> backend) {
    backend_ = std::move(backend);
    WorkspaceSeams seams;
    seams.openPhoto = [this](const PhotoItem& photo, std::int64_t generation,
                             std::shared_ptr<session::SessionSnapshot> cached) {
        openPhoto(photo, generation, std::move(cached));
    };
    seams.startBuild = [this] { startBuild(); };
    seams.stashSession = [this] { stashOpenSession(); };
    seams.runAutoSettings = [this] { runAutoSettings(); };
    setSeams(std::move(seams));
}

void WorkspaceModel::openSelectedPhoto(bool forceReload) {
    if (!selectedID_) return;
    // Without a forced reload this does nothing while a session is open or on its way, so repeated
    // calls don't restart an open in progress.
    if (!forceReload && (session_ || isOpening_)) return;
    selectPhoto(*selectedID_, true);
}

// ---- Opening.

void WorkspaceModel::openPhoto(const PhotoItem& photo, std::int64_t generation,
                               std::shared_ptr<session::SessionSnapshot> cached) {
    // Comes before the backend test, so the previous open is cancelled even when this one can't
    // start.
    cancelOpen();
    if (!backend_) {
        const std::string why = engine::DavurodEngine::unavailableMessage();
        postNotice(why.empty() ? lookedUp(unknownEngineFailure) : why, Notice::Tone::warning);
        return;
    }
    // Must be cleared for each open: if left set from the last photograph, checkOpen and
    // installSession would drop the automatic settings of this one.
    editedWhileOpening_ = false;

    auto run = std::make_shared<OpenRun>();
    run->generation = generation;
    run->photo = photo.id;
    run->url = photo.url;
    run->needsAutomatic = !photo.settings;
    run->backend = backend_;
    if (cached) {
        bool hasTuned = false;
        {
            // The lock is held just for the read and released before adoptCachedSession, which
            // takes the same lock itself.
            std::lock_guard guard(cached->lock);
            hasTuned = cached->tuned.has_value();
        }
        // A cached session can be shown at once if the photograph has its own settings or the
        // cache holds measured ones. Otherwise the run keeps the snapshot and only the measuring
        // and the corrections remain to be done.
        if (!run->needsAutomatic || hasTuned) {
            adoptCachedSession(cached, run->photo, run->url);
            return;
        }
        run->snapshot = std::move(cached);
    }

    showPlaceholder(run->url, generation);
    showPreparedFirstLook(*run);
    setIsOpening(true);
    if (const auto prefetching = prefetcher()) {
        // Only a build of this same photograph is worth waiting for; one for a neighbour is left
        // alone and this open loads by itself.
        if (auto building = prefetching->inFlight(); building && building->first == photoKey(run->photo))
            run->prefetchBuild = building->second;
    }
    run->ticket = std::make_shared<OpenTicket>();
    openTicket_ = run->ticket;
    openTask_ = run->task;
    // The task starts on a later turn of the main loop, as a task of its own.
    QMetaObject::invokeMethod(
        this, [this, run] { runOpen(run); }, Qt::QueuedConnection);
}

// Cancels through both channels: the task handle, whose stop token the lane calls receive, and the
// ticket, which the load and first-look bodies test before touching the file. A body already past
// that test is not interrupted by the ticket.
void WorkspaceModel::cancelOpen() {
    if (openTask_) openTask_->cancel();
    if (openTicket_) openTicket_->cancel();
}

// Picks the shortest way to a session: wait for a prefetch under way, reuse the snapshot, or load
// the file. It is entered a second time after the wait, when prefetchBuild has been cleared and
// one of the other two ways is taken.
void WorkspaceModel::runOpen(const std::shared_ptr<OpenRun>& run) {
    if (!run->prefetchBuild) {
        // The snapshot brings session, identity and previews together, so the run joins at
        // checkOpen, skipping the load and the preview step.
        if (run->snapshot) {
            run->session = run->snapshot->session;
            run->identity = run->snapshot->identity;
            run->previews = run->snapshot->previews;
            checkOpen(run);
        } else {
            loadForOpen(run);
        }
        return;
    }
    // The prefetcher is building this photograph: it is not loaded twice.
    desktop::runThenDeliver(
        *services_.interactiveLane, run->task.stopToken(), this, [build = *run->prefetchBuild] { build.wait(); },
        [this, run](std::future<void>) {
            // Cleared before runOpen is called again, or the second pass would wait for the same
            // build once more.
            run->prefetchBuild.reset();
            if (openGeneration_ != run->generation) return run->end();
            if (!run->snapshot) {
                const std::string key = photoKey(run->photo);
                // The prefetcher's result is looked for in the cache and taken out of it, as this
                // open now owns it. If the build left nothing there, the snapshot stays empty and
                // runOpen loads the file.
                run->snapshot = services_.sessionCache->lookup(key, run->url);
                if (run->snapshot) services_.sessionCache->remove({key});
            }
            if (run->snapshot) {
                bool hasTuned = false;
                {
                    std::lock_guard guard(run->snapshot->lock);
                    hasTuned = run->snapshot->tuned.has_value();
                }
                // The same test as in openPhoto, repeated because the snapshot may have arrived
                // only with the finished prefetch.
                if (!run->needsAutomatic || hasTuned) {
                    adoptCachedSession(run->snapshot, run->photo, run->url);
                    return run->end();
                }
            }
            runOpen(run);
        });
}

// May run twice in one open: the first pass can turn aside to make a first look, and the second,
// with firstLookTried set, goes on to the full-size load.
void WorkspaceModel::loadForOpen(const std::shared_ptr<OpenRun>& run) {
    // A photograph never opened is shown retouched at the canvas's size first; one with
    // settings of its own (brush marks in its pixels among them) waits for its full size.
    showPreparedFirstLook(*run);
    if (run->needsAutomatic && !run->firstLookTried && run->backend->makesFirstLooks())
        return makeFirstLookForOpen(run);
    // Taken before the load: a file that changes while it loads is not kept later.
    run->identity = session::FileIdentity::of(run->url);
    desktop::runThenDeliver(
        *services_.interactiveLane, run->task.stopToken(), this,
        [backend = run->backend, ticket = run->ticket, url = run->url] {
            // An open cancelled while queued gives up before the costly read. The exception
            // surfaces at outcome.get() and reaches recordOpenFailure, which drops it if a newer
            // generation has begun.
            if (ticket->isCancelled()) throw platform::CancellationError{};
            return backend->load(url);
        },
        [this, run](std::future<std::shared_ptr<session::DavurodSession>> outcome) {
            try {
                // Whether the open was overtaken is not tested here but in checkOpen, after the
                // previews, when there is a complete session for the cache to keep.
                run->session = outcome.get();
            } catch (...) {
                recordOpenFailure(std::current_exception(), run->photo, run->url, run->generation);
                return run->end();
            }
            makePreviewsForOpen(run);
        });
}

// The first look is made on the grid the full size's automatic settings are measured on.
static_assert(WorkspaceModel::firstLookLongSide == session::kFirstLookLongSide);

void WorkspaceModel::makeFirstLookForOpen(const std::shared_ptr<OpenRun>& run) {
    // Set before the work starts, so a first look that fails or isn't warranted is not tried again
    // and the full-size load follows.
    run->firstLookTried = true;
    struct Shown {
        imaging::Image image;
        engine::LoadedImage::Size size;
        std::shared_ptr<session::DavurodSession> session;
        std::optional<settings::DavurodSettings> automatic;
    };
    session::FirstLookRequest request;
    request.longSide = firstLookLongSide;
    // The same taste and adoption the full-size settings get.
    request.tune = [taste = tasteSource_, adoption = pendingAdoption(run->photo)](settings::DavurodSettings automatic) {
        return withTasteAndAdoption(std::move(automatic), taste, adoption);
    };
    desktop::runThenDeliver(
        *services_.interactiveLane, run->task.stopToken(), this,
        [backend = run->backend, ticket = run->ticket, url = run->url, request]() -> std::optional<Shown> {
            if (ticket->isCancelled()) throw platform::CancellationError{};
            const auto size = imagePixelSize(url);
            // An unreadable size or a photograph too small to gain from a first look gives
            // nullopt, which is no error: the full-size load simply comes next.
            if (!size || !session::warrantsFirstLook(*size, request.longSide)) return std::nullopt;
            auto look = backend->firstLook(url, request);
            if (!look) return std::nullopt;
            return Shown{std::move(look->image), *size, std::move(look->session), std::move(look->automatic)};
        },
        [this, run](std::future<std::optional<Shown>> outcome) {
            if (run->overtaken(*this)) return run->end();
            try {
                if (auto shown = outcome.get()) {
                    // Kept even if the image itself is not shown, because checkOpen uses these
                    // settings to skip measuring on the full size.
                    run->measuredAutomatic = std::move(shown->automatic);
                    if (!session_) {
                        setFirstLook(shown->image, shown->size);
                        const double width = shown->image.extent().width;
                        // The small session is kept for retouching only if there is one, the width
                        // can serve as a ratio and the machine has enough memory. The ratio is
                        // small width over full width: 1500 of 6000 gives 0.25.
                        if (shown->session && width > 0 && physicalMemoryBytes() >= smallRetouchMemoryBytes)
                            small_ = SmallRetouch{std::move(shown->session), width / shown->size.width, {}, {}};
                    }
                }
            } catch (...) {
                // The full-size open that follows meets the same fault and reports it.
            }
            // Reached whether the first look was shown, skipped or failed; only an overtaken run
            // ends earlier.
            loadForOpen(run);
        });
}

// Tried in openPhoto and again in loadForOpen, because a look may have been prepared in between,
// for instance during the wait for a prefetch. A success sets firstLookTried and makes the later
// call return at once.
void WorkspaceModel::showPreparedFirstLook(OpenRun& run) {
    if (!run.needsAutomatic || run.firstLookTried || !run.backend->makesFirstLooks() || !services_.sessionCache)
        return;
    auto prepared = services_.sessionCache->takeFirstLook(photoKey(run.photo), run.url);
    // A look tuned with another taste or adoption would differ from the full-size result that
    // replaces it. It is dropped with firstLookTried still false, so loadForOpen can have a new
    // one made.
    if (!prepared || !prepared->tunedAlike(tasteSource_, pendingAdoption(run.photo))) return;
    run.firstLookTried = true;
    run.measuredAutomatic = std::move(prepared->automatic);
    setFirstLook(prepared->image, prepared->size);
}

void WorkspaceModel::makePreviewsForOpen(const std::shared_ptr<OpenRun>& run) {
    desktop::runThenDeliver(
        *services_.interactiveLane, run->task.stopToken(), this,
        [backend = run->backend, session = run->session] { return backend->makePreviews(session); },
        [this, run](std::future<std::vector<session::SessionPreview>> outcome) {
            try {
                run->previews = outcome.get();
            } catch (...) {
                // A session without previews is neither installed nor cached, so it is let go
                // before the failure is shown.
                run->session.reset();
                recordOpenFailure(std::current_exception(), run->photo, run->url, run->generation);
                return run->end();
            }
            checkOpen(run);
        });
}

// The point where the ways into an open meet, by load or by snapshot. It sends the run to the
// cache if overtaken, straight to finishOpen if no automatic settings are wanted, and otherwise to
// measuring and corrections.
void WorkspaceModel::checkOpen(const std::shared_ptr<OpenRun>& run) {
    if (run->overtaken(*this)) {
        // Nothing has been measured or built yet, so session and previews are kept without
        // settings, corrections or key.
        keepInCache(run->session, run->identity, run->previews, std::nullopt, std::nullopt, std::nullopt, run->photo,
                    run->url);
        return run->end();
    }
    if (!run->needsAutomatic || editedWhileOpening_) return finishOpen(run);

    // Read now, before the wait: later edits of the taste belong to later photographs.
    const settings::DavurodSettings taste = tasteSource_;
    // The adoption is read at the same moment as the taste, so both belong to the same state of
    // the model.
    const std::optional<settings::SettingsAdoption> adoption = pendingAdoption(run->photo);
    // The first look measured them already: the full size would measure the same grid again.
    if (run->measuredAutomatic) {
        // Taste and adoption are applied again as they stand now, since either may have changed
        // after the first look was made.
        run->tuned = withTasteAndAdoption(*run->measuredAutomatic, taste, adoption);
        return buildTunedCorrections(run);
    }
    desktop::runThenDeliver(
        *services_.interactiveLane, run->task.stopToken(), this,
        [backend = run->backend, session = run->session] { return backend->autoSettings(session); },
        [this, run, taste, adoption](std::future<settings::DavurodSettings> outcome) {
            try {
                run->tuned = withTasteAndAdoption(outcome.get(), taste, adoption);
            } catch (...) {
                const auto error = std::current_exception();
                if (!isCancellation(error)) reportDavurodFailure(error, run->photo);
                // A failed measurement doesn't fail the open: tuned stays empty and the photograph
                // is installed without automatic settings.
                return finishOpen(run);
            }
            buildTunedCorrections(run);
        });
}

// Requires run->tuned, which is dereferenced here without a test; both calls in checkOpen set it
// first.
void WorkspaceModel::buildTunedCorrections(const std::shared_ptr<OpenRun>& run) {
    desktop::runThenDeliver(
        *services_.interactiveLane, run->task.stopToken(), this,
        [backend = run->backend, session = run->session, tuned = *run->tuned, stop = run->task.stopToken()] {
            return backend->buildCorrections(session, tuned, stop);
        },
        [this, run](std::future<corrections::WorkCorrections> outcome) {
            try {
                run->corrections = outcome.get();
            } catch (...) {
                const auto error = std::current_exception();
                if (!isCancellation(error)) reportDavurodFailure(error, run->photo);
            }
            // Also reached when the build failed or was cancelled. The corrections are then empty,
            // and installSession asks for a build of its own.
            finishOpen(run);
        });
}

void WorkspaceModel::finishOpen(const std::shared_ptr<OpenRun>& run) {
    if (run->overtaken(*this)) {
        // The tuned settings are passed twice: first as what the corrections were built from, then
        // as the measured settings themselves. If the corrections are missing, the second still
        // lets a later open adopt the session without measuring.
        keepInCache(run->session, run->identity, run->previews, run->corrections, run->tuned, run->tuned, run->photo,
                    run->url);
        return run->end();
    }
    // After an edit the corrections no longer match the editor. Without a key installSession won't
    // take them and requests a build instead.
    std::optional<settings::DavurodSettings> key = editedWhileOpening_ ? std::nullopt : run->tuned;
    installSession(run->session, std::move(run->previews), run->identity, run->photo, run->url, run->tuned,
                   std::move(run->corrections), std::move(key));
    run->end();
}

settings::DavurodSettings WorkspaceModel::withTasteAndAdoption(
    settings::DavurodSettings automatic, const settings::DavurodSettings& taste,
    const std::optional<settings::SettingsAdoption>& adoption) {
    // Only master and mix come from the taste; the rest stays as measured. An adoption is applied
    // last, on top of the taste, so it has the final word.
    automatic.master = taste.master;
    automatic.mix = taste.mix;
    if (adoption) return adoption->apply(automatic);
    return automatic;
}

void WorkspaceModel::adoptCachedSession(const std::shared_ptr<session::SessionSnapshot>& snapshot, const QUuid& photo,
                                        const std::filesystem::path& url) {
    std::optional<corrections::WorkCorrections> cachedCorrections;
    std::optional<settings::DavurodSettings> cachedKey;
    std::optional<settings::DavurodSettings> tuned;
    {
        // Everything guarded is copied in one go, so that corrections, key and tuned settings
        // belong together, and the lock is free again before the install begins.
        std::lock_guard guard(snapshot->lock);
        cachedCorrections = snapshot->corrections;
        cachedKey = snapshot->correctionsKey;
        tuned = snapshot->tuned;
    }
    std::optional<settings::DavurodSettings> settings;
    const auto index = indexOf(photo);
    // Looked up afresh in the list: settings the photograph has now take precedence over the
    // measured ones in the cache.
    const bool ownSettings = index && photos_[*index].settings;
    if (!ownSettings && tuned) settings = withTasteAndAdoption(*tuned, tasteSource_, pendingAdoption(photo));

    installSession(snapshot->session, snapshot->previews, snapshot->identity, photo, url, std::move(settings),
                   cachedCorrections, cachedKey);
    // Until the build started by the install ends, the photograph shows what the cache held.
    if (!corrections_ && cachedCorrections) {
        // The key stored is the one these corrections were built for, not that of the editor's
        // present settings, so the pair stays truthful until the new build replaces it.
        setCorrections(std::move(cachedCorrections));
        correctionsKey_ = cachedKey;
        requestRedraw();
    }
}

// ---- Installing.

void WorkspaceModel::installSession(const std::shared_ptr<session::DavurodSession>& session,
                                    std::vector<session::SessionPreview> previews,
                                    std::optional<session::FileIdentity> identity, const QUuid& photo,
                                    const std::filesystem::path& url, std::optional<settings::DavurodSettings> tuned,
                                    std::optional<corrections::WorkCorrections> cachedCorrections,
                                    std::optional<settings::DavurodSettings> cachedKey) {
    // An edit made during the open wins: the measured settings are dropped before they can reach
    // the list entry or the editor.
    if (editedWhileOpening_) tuned.reset();
    const SessionFacts facts = backend_->facts(session);
    sessionIdentity_ = std::move(identity);
    previews_ = std::move(previews);
    installOpenSession({session, facts.width, facts.height, facts.faces, facts.hasPerson, facts.skinFrame});
    clearPlaceholder();
    notePixelSize(url, {facts.width, facts.height});
    setAnalysisSummary(summaryText(facts));

    // The photograph may have left the list while it was opening; the session is then installed
    // without touching an entry.
    if (const auto index = indexOf(photo)) {
        PhotoItem& item = photos_[*index];
        item.faceCount = facts.faces;
        if (tuned) {
            item.settings = *tuned;
            item.presetID = std::string(openingAutomaticPresetID);
            // The adoption is now part of the stored settings and is used up; left pending, it
            // would be applied again on a later open.
            pendingAdoptions_.erase(photo);
        }
        emit photosChanged();
        photosDidChange();
    }
    // Must precede the key comparison below, which reads the editor's settings.
    if (tuned) editor_.switchPhoto(*tuned, std::string(openingAutomaticPresetID), photo, std::nullopt);
    events_.photoOpened.send({photo, session});

    // Compares the keys rather than whole settings, so corrections are reused when the difference
    // lies outside what the key covers. cachedKey goes through makeCorrectionsKey too, because
    // finishOpen passes full settings where the cache passes a finished key.
    if (cachedCorrections && cachedKey && editor_.settings().makeCorrectionsKey() == cachedKey->makeCorrectionsKey()) {
        setCorrections(std::move(cachedCorrections));
        correctionsKey_ = cachedKey->makeCorrectionsKey();
        rememberCorrections();
        events_.correctionsBuilt.send(photo);
        requestRedraw();
        announceDegradation();
        prefetchNeighbours();
        return;
    }
    setBuildPending(true);
    // If a build is already running, no second one is started beside it; the pending mark set
    // above records that another is wanted.
    if (!buildRunning_) startBuild();
}

// ---- Giving sessions back to the cache.

void WorkspaceModel::stashOpenSession() {
    // Must run while the selection still points at the photograph whose session is open, since the
    // id and path for the cache come from selectedPhoto. No tuned settings are passed: the live
    // corrections may come from the person's own edits.
    if (!session_ || !session_->session) return;
    const auto photo = selectedPhoto();
    if (!photo) return;
    keepInCache(session_->session, sessionIdentity_, previews_, corrections_, correctionsKey_, std::nullopt, photo->id,
                photo->url);
}

void WorkspaceModel::keepInCache(const std::shared_ptr<session::DavurodSession>& session,
                                 const std::optional<session::FileIdentity>& identity,
                                 const std::vector<session::SessionPreview>& previews,
                                 const std::optional<corrections::WorkCorrections>& corrections,
                                 const std::optional<settings::DavurodSettings>& settings,
                                 const std::optional<settings::DavurodSettings>& tuned, const QUuid& photo,
                                 const std::filesystem::path& url) {
    // Without an identity there is no telling later whether the file has changed, so the session
    // is not kept.
    if (!identity || !session || !backend_) return;
    bool listed = false;
    // Both id and path must match, so a photograph that was removed, or whose entry was replaced
    // under a new id, is not cached.
    for (const PhotoItem& item : photos_) listed = listed || (item.id == photo && item.url == url);
    // The file is compared with its identity once more at this moment; one changed on disk since
    // the load is not stored.
    if (!listed || !identity->matches(url)) return;
    auto snapshot = std::make_shared<session::SessionSnapshot>(photoKey(photo), *identity, session, previews,
                                                               backend_->estimateCost(session, previews));
    {
        std::lock_guard guard(snapshot->lock);
        snapshot->tuned = tuned;
        // Corrections are stored only with the settings they were built from. Without a key a
        // later open could not tell whether they still fit.
        if (corrections && settings) {
            snapshot->corrections = corrections;
            snapshot->correctionsKey = settings->makeCorrectionsKey();
        }
    }
    services_.sessionCache->store(std::move(snapshot));
    // Off screen, its builder's images for the next edit would only sit beside the next
    // photograph's work: its corrections show it again at once, and an edit builds anew.
    backend_->putAside(session);
}

// ---- Failures.

void WorkspaceModel::recordOpenFailure(const std::exception_ptr& error, const QUuid& photo,
                                       const std::filesystem::path& url, std::int64_t generation) {
    // An overtaken open's error is dropped: the newer open owns what is shown.
    if (openGeneration_ != generation) return;
    setIsOpening(false);
    const FailureTexts texts = failureTexts(error);
    OpenFailure failure;
    failure.photo = photo;
    failure.title = desktop::localizedText("Не удалось открыть «%@»", {QString::fromStdString(url.filename().string())})
                        .toStdString();
    failure.reason = texts.reason;
    failure.advice = texts.advice;
    std::error_code ignored;
    // The error_code form doesn't throw; if the check itself fails, the file is reported as not
    // existing.
    failure.fileExists = std::filesystem::exists(url, ignored);
    failure.duringBatch = services_.sessionCache->gate().isHeld();
    setOpenFailure(std::move(failure));
    requestRedraw();
}

void WorkspaceModel::reportDavurodFailure(const std::exception_ptr& error, const std::optional<QUuid>& photo) {
    if (!photo || isCancellation(error)) return;
    // insert reports false for an id already in the set, so a photograph gets one notice until its
    // id is erased, as openWithPreset does for an entry it replaces.
    if (!reportedFailures_.insert(*photo).second) return;
    postNotice(
        desktop::localizedText("Ретушь не применилась: %@", {QString::fromStdString(platform::userMessage(error))})
            .toStdString(),
        Notice::Tone::warning);
}

std::optional<OpenFailure> WorkspaceModel::currentOpenFailure() const {
    // The stored failure is tested against the present selection, session and opening state on
    // every call, so one that no longer applies is hidden without having to be cleared.
    if (openFailure_ && openFailure_->appliesTo(selectedID_, session_.has_value(), isOpening_)) return openFailure_;
    return std::nullopt;
}

void WorkspaceModel::retryOpen() {
    // Goes through currentOpenFailure, so a retry does nothing once the failure has stopped
    // applying. The reload is forced.
    const auto failure = currentOpenFailure();
    if (!failure) return;
    selectPhoto(failure->photo, true);
}

}  // namespace zr::workspace
