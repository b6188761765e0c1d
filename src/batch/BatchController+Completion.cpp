// The end of a run: what it took is given back, its phase settled, and the person told.
#include <QCoreApplication>
#include <QUuid>

#include "batch/BatchController.h"
#include "batch/DurationText.h"
#include "desktop/LocalizedText.h"

namespace zr::batch {

// Reached from endWorker when the last active worker has gone, for finished and cancelled runs
// alike. No job may still need run_ here, since it is dropped first. Caches and batch memory are
// given back before the early return, so a cancelled run frees them too; it only goes without the
// notification and the notice.
void BatchController::finish() {
    run_.reset();
    finishedAt_ = QDateTime::currentDateTime();
    estimatedRemaining_.reset();
    emit timesChanged();
    setPhase(cancelled_ ? Phase::cancelled : Phase::finished);
    setLauncherProgress(std::nullopt);
    activity_.reset();
    // Without the callback the application counts as active. One reading serves both the request
    // for attention and the notification, so the two cannot disagree.
    const bool active = !services_.isApplicationActive || services_.isApplicationActive();
    if (!active && services_.window) services_.window->requestAttention();
    services_.engine->clearCaches();
    giveBackBatchMemory();
    if (cancelled_) return;

    if (!active) {
        std::optional<double> elapsed;
        // Measured on the services' clock, the same one the start was taken from, not on the
        // calendar time in finishedAt_. Without a start the notification leaves the duration out.
        if (startedOnClock_) elapsed = std::chrono::duration<double>(services_.clock->now() - *startedOnClock_).count();
        notifyFinished(completed_, total_, failed_, elapsed);
    }
    const auto [text, tone] =
        summary(completed_, total_, failed_, static_cast<long long>(sideCopies_.size()), withoutMetadata_);
    if (workspace_) workspace_->postNotice(text, tone);
}

// Failures change only the tone, not the text: 8 of 10 with 2 failed reads as 8 of 10, shown as a
// warning. Side copies and missing metadata also turn the tone to warning, although those
// photographs were written and count as completed.
std::pair<std::string, workspace::Notice::Tone> BatchController::summary(long long completed, long long total,
                                                                         long long failed, long long sideCopies,
                                                                         long long withoutMetadata) {
    QString text = sideCopies > 0 ? desktop::localizedText(
                                        "Готово: %lld из %lld. RAW, PSD и WebP сохранены рядом копией TIFF: %lld",
                                        {completed, total, sideCopies})
                                  : desktop::localizedText("Готово: %lld из %lld", {completed, total});
    if (withoutMetadata > 0) text += ". " + desktop::localizedText("Без метаданных: %lld", {withoutMetadata});
    const bool warn = failed > 0 || sideCopies > 0 || withoutMetadata > 0;
    return {text.toStdString(), warn ? workspace::Notice::Tone::warning : workspace::Notice::Tone::success};
}

// Builds the body from optional parts: the count is always there, the duration from one minute up,
// and the failures when there are some.
std::pair<QString, QString> BatchController::notificationText(long long completed, long long total, long long failed,
                                                              std::optional<double> elapsedSeconds) {
    const QString title =
        failed != 0 ? desktop::localizedText("Пакет готов, есть ошибки") : desktop::localizedText("Пакет готов");
    // The plural follows the total.
    QString body = QCoreApplication::translate("zr::desktop", "Обработано %1 из %n фото", nullptr, int(total))
                       .arg(completed);
    if (elapsedSeconds && *elapsedSeconds >= 60) {
        // 3599 seconds are still given in minutes, 3600 in hours and minutes. If no text can be
        // formed for the duration, the part is dropped with its separator.
        const auto units = *elapsedSeconds >= 3600 ? DurationUnits::hoursMinutes : DurationUnits::minutes;
        if (const auto duration = durationText(*elapsedSeconds, units))
            body += QStringLiteral(" · ") + desktop::localizedText("за %@", {*duration});
    }
    if (failed > 0) body += QStringLiteral(" · ") + desktop::localizedText("не удалось: %lld", {failed});
    return {title, body};
}

void BatchController::notifyFinished(long long completed, long long total, long long failed,
                                     std::optional<double> elapsedSeconds) {
    // The notification service is optional; without it the run ends with the workspace notice
    // alone.
    if (!services_.notifications) return;
    const auto [title, body] = notificationText(completed, total, failed, elapsedSeconds);
    // A fresh identifier each time keeps the notifications of separate runs distinct.
    services_.notifications->post(
        {QStringLiteral("batch-") + QUuid::createUuid().toString(QUuid::WithoutBraces), title, body});
}

// ---- Texts the views show.

QString BatchController::paceTitle() const {
    return desktop::localizedText("Обработка · потоков %lld", {static_cast<long long>(parallelism())});
}

QString BatchController::phaseTitle() const {
    switch (phase_) {
        case Phase::idle:
            return desktop::localizedText("Готов к запуску");
        case Phase::running:
            return paceTitle();
        case Phase::paused:
            return desktop::localizedText("Пауза");
        case Phase::finished:
            return desktop::localizedText("Завершено");
        case Phase::cancelled:
            return desktop::localizedText("Остановлено");
    }
    return {};
}

QString BatchController::countText() const {
    // Counts every settled photograph, unlike the closing summary, which counts completed ones: 5
    // written, 1 failed and 2 skipped of 10 show as 8 of 10.
    return desktop::localizedText("%lld из %lld", {completed_ + failed_ + skipped_, total_});
}

QString BatchController::remainingText() const {
    // An estimate can outlast the work it was made for, so it shows only while the run is busy.
    if (!estimatedRemaining_ || !isBusy()) return {};
    const double seconds = *estimatedRemaining_;
    const auto units = seconds >= 3600 ? DurationUnits::hoursMinutes : DurationUnits::minutesSeconds;
    // The dash stands in when the duration has no text, so the line never ends after the sign.
    return desktop::localizedText("осталось ≈ %@", {durationText(seconds, units).value_or(QStringLiteral("—"))});
}

QString BatchController::statusText(const workspace::PhotoItem& photo) const {
    using Kind = workspace::PhotoItem::Status::Kind;
    switch (photo.status.kind()) {
        case Kind::idle:
            // Before a run the row tells whether the photograph carries settings of its own.
            return photo.settings ? desktop::localizedText("Свои настройки") : desktop::localizedText("Ожидает");
        case Kind::queued:
            return desktop::localizedText("В очереди");
        case Kind::processing:
            return {};
        case Kind::done:
            // jobEnded records the photographs whose result went to a side copy; the text then
            // names the written file, since the original was not replaced.
            if (sideCopies_.contains(photo.id))
                return desktop::localizedText("Готово — копия «%@»",
                                              {QString::fromStdString(photo.status.output().filename().string())});
            return desktop::localizedText("Готово");
        case Kind::failed:
            return QString::fromStdString(photo.status.message());
        case Kind::skipped:
            return desktop::localizedText("Пропущено — уже есть");
    }
    return {};
}

}  // namespace zr::batch
