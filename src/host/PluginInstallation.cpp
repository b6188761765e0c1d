/*
 * Runs plug-in installations as steps on a lane and turns their outcomes into one localised
 * message. The Photoshop chain installs the panel, asks for the command that copies the scripts,
 * and runs it as administrator if there is one to run; each step is started from the delivery of
 * the one before, and the panel's failure is carried along to the end. Lightroom takes a single
 * step. The installer's Russian detail lines are translated here part by part, and the launch
 * refresh is queued as a lane item of its own.
 */
#include "host/PluginInstallation.h"

#include <QRegularExpression>
#include <QStringList>

#include <stop_token>
#include <string>

#include "desktop/LocalizedText.h"
#include "platform/DescribeError.h"
#include "platform/UserDefaults.h"
#include "settings/AppVersion.h"

namespace zr::host {
namespace {

using Installer = std::shared_ptr<const plugins::PluginInstaller>;
using Done = std::function<void(std::optional<QString>)>;

// The installer's detail lines, for the catalogue.
[[maybe_unused]] constexpr const char* statusTexts[] = {
    QT_TRANSLATE_NOOP("zr::desktop", "Photoshop не найден в папке «Программы»"),
    QT_TRANSLATE_NOOP("zr::desktop", "Панель: «Плагины → Zorvika Davurod AI»"),
    QT_TRANSLATE_NOOP("zr::desktop", "Панель не установлена"),
    QT_TRANSLATE_NOOP("zr::desktop", "сценарии не установлены"),
    QT_TRANSLATE_NOOP("zr::desktop", "«Файл → Дополнения плагина → Zorvika Davurod AI» и шаг экспорта"),
    QT_TRANSLATE_NOOP("zr::desktop", "Плагин не установлен"),
    QT_TRANSLATE_NOOP("zr::desktop", "Lightroom Classic не найден"),
    QT_TRANSLATE_NOOP("zr::desktop",
                      "Плагин не нужен: «Изображение → Редактировать с помощью → Zorvika Davurod AI», затем "
                      "«Готово — в Capture One» вернёт фото"),
};

// One part of a detail line; the scripts' part carries its counts.
QString shownDetailPart(const QString& part) {
    // The counts vary, so this part cannot be looked up as it stands. For a part ending in (3 из
    // 5) the groups give 3 and 5, which fill the two placeholders of a fixed catalogue key. The
    // anchors require the whole part to match.
    static const QRegularExpression scripts(QStringLiteral("^сценарии: «Файл → Сценарии» \\((\\d+) из (\\d+)\\)$"));
    if (const auto match = scripts.match(part); match.hasMatch())
        return desktop::localizedText("сценарии: «Файл → Сценарии» (%lld из %lld)",
                                      {match.captured(1).toLongLong(), match.captured(2).toLongLong()});
    return desktop::localizedText(part.toUtf8().constData());
}

// The failure's description, or nothing when `step` succeeded.
template <class Step>
std::optional<std::string> failureOf(Step step) {
    try {
        step();
        return std::nullopt;
    } catch (const std::exception&) {
        // Called inside the handler, where the caught exception is still the current one; no
        // argument tells it which.
        return platform::userMessage();
    }
}

// The installer's messages, whole sentences in the interface language (the installer words
// them in Russian, the same way).
QString photoshopMessage(const std::optional<std::string>& panelFailure, bool scriptsAdded) {
    // The panel and the scripts succeed or fail independently, which gives four messages. Each is
    // a whole catalogue entry, so a translation can order its words freely.
    if (!panelFailure)
        return scriptsAdded ? desktop::localizedText(
                                  "Панель Photoshop установлена, сценарии добавлены в «Файл → "
                                  "Сценарии». Перезапустите Photoshop")
                            : desktop::localizedText("Панель Photoshop установлена. Перезапустите Photoshop");
    const QString failure = QString::fromStdString(*panelFailure);
    return scriptsAdded ? desktop::localizedText(
                              "Панель Photoshop установить не удалось: %@, сценарии добавлены в "
                              "«Файл → Сценарии». Перезапустите Photoshop",
                              {failure})
                        : desktop::localizedText("Панель Photoshop установить не удалось: %@. Перезапустите Photoshop",
                                                 {failure});
}

QString lightroomMessage(const std::optional<std::string>& failure) {
    if (failure)
        return desktop::localizedText("Не удалось установить плагин Lightroom: %@", {QString::fromStdString(*failure)});
    return desktop::localizedText("Плагин Lightroom установлен. Перезапустите Lightroom Classic");
}

// Photoshop's last step: the administrator copy when the scripts need one.
void finishScripts(desktop::Lane& lane, QObject* context, std::optional<std::string> panelFailure,
                   std::optional<std::string> command, Done done) {
    // Holds copies of the failure and the callback, since it may run after this function has
    // returned.
    auto finish = [panelFailure, done](bool scriptsAdded) { done(photoshopMessage(panelFailure, scriptsAdded)); };
    // No command and an empty command differ: without one the scripts count as not added, with an
    // empty one as added. Neither starts an administrator step.
    if (!command || command->empty()) {
        finish(command.has_value());
        return;
    }
    const std::string source =
        plugins::PluginInstaller::administratorScriptSource(*command, plugins::scriptsAdministratorPrompt);
    desktop::runThenDeliver(
        lane, {}, context, [source] { return plugins::PluginInstaller::runAdministratorScript(source); },
        [finish](std::future<bool> outcome) {
            // Stays false when the step was cancelled, because get() then throws before the
            // assignment; the user still gets a message, without the scripts.
            bool added = false;
            try {
                added = outcome.get();
            } catch (const platform::CancellationError&) {
            }
            finish(added);
        });
}

void installForPhotoshop(Installer installer, desktop::Lane& lane, QObject* context, Done done) {
    // The closures share ownership of the installer but hold the lane by reference, so the lane
    // must outlive the whole chain. A panel that fails yields a description instead of an
    // exception, and the chain goes on to the scripts either way.
    desktop::runThenDeliver(
        lane, {}, context, [installer] { return failureOf([&] { installer->installPhotoshopPanel(); }); },
        [installer, &lane, context, done](std::future<std::optional<std::string>> panel) {
            std::optional<std::string> panelFailure;
            try {
                panelFailure = panel.get();
            } catch (const platform::CancellationError&) {
                panelFailure = platform::userMessage();
            }
            desktop::runThenDeliver(
                lane, {}, context, [installer] { return installer->scriptsCopyCommand(); },
                [&lane, context, panelFailure, done](std::future<std::optional<std::string>> command) {
                    std::optional<std::string> text;
                    try {
                        text = command.get();
                    } catch (const platform::CancellationError&) {
                    }
                    finishScripts(lane, context, panelFailure, text, done);
                });
        });
}

void installForLightroom(Installer installer, desktop::Lane& lane, QObject* context, Done done) {
    // failureOf runs on the lane, so an installation error arrives as a value; the catch below
    // turns a cancelled step into the same kind of failure message.
    desktop::runThenDeliver(
        lane, {}, context, [installer] { return failureOf([&] { installer->installLightroomPlugin(); }); },
        [done](std::future<std::optional<std::string>> outcome) {
            std::optional<std::string> failure;
            try {
                failure = outcome.get();
            } catch (const platform::CancellationError&) {
                failure = platform::userMessage();
            }
            done(lightroomMessage(failure));
        });
}

}  // namespace

std::shared_ptr<const plugins::PluginInstaller> productPluginInstaller() {
    // One object serves all calls, and static storage keeps it alive after this function returns,
    // should an installer hold a reference to it.
    static plugins::NoPreferenceDomains noCaptureOnePreferences;
    return std::make_shared<const plugins::PluginInstaller>(plugins::PluginRoots::product(), settings::appVersion(),
                                                            noCaptureOnePreferences,
                                                            platform::UserDefaults::standard());
}

void installPlugin(plugins::PluginHost host, std::shared_ptr<const plugins::PluginInstaller> installer,
                   desktop::Lane& lane, QObject* context, std::function<void(std::optional<QString>)> done) {
    switch (host) {
        case plugins::PluginHost::photoshop:
            installForPhotoshop(std::move(installer), lane, context, std::move(done));
            return;
        case plugins::PluginHost::lightroom:
            installForLightroom(std::move(installer), lane, context, std::move(done));
            return;
        case plugins::PluginHost::captureOne:
            // Runs the callback before installPlugin returns, so the caller must be ready for
            // that; the lane and the context are not touched.
            done(std::nullopt);
            return;
    }
}

std::vector<plugins::PluginStatus> shownPluginStatuses(std::vector<plugins::PluginStatus> statuses) {
    static const QString separator = QStringLiteral(" · ");
    for (auto& status : statuses) {
        // Split and joined on the same separator, so the parts keep their order: A · B becomes the
        // translation of A, the separator, then the translation of B.
        QStringList parts = QString::fromStdString(status.detail).split(separator);
        for (QString& part : parts) part = shownDetailPart(part);
        status.detail = parts.join(separator).toStdString();
    }
    return statuses;
}

void refreshInstalledPlugins(std::shared_ptr<const plugins::PluginInstaller> installer, desktop::Lane& lane) {
    // The item owns a share of the installer, which keeps it alive for the queued run even if the
    // caller lets go at once.
    class RefreshItem final : public desktop::Lane::Item {
    public:
        explicit RefreshItem(std::shared_ptr<const plugins::PluginInstaller> installer)
            : installer_(std::move(installer)) {}
        // An exception leaving a noexcept function ends the program, so standard exceptions stop
        // here.
        void run() noexcept override {
            try {
                installer_->refreshInstalledPlugins();
            } catch (const std::exception&) {
                // The refresh drops its failures; only running out of memory gets here.
            }
        }
        void cancel() noexcept override {}

    private:
        std::shared_ptr<const plugins::PluginInstaller> installer_;
    };
    lane.enqueue({}, std::make_shared<RefreshItem>(std::move(installer)));
}

}  // namespace zr::host
