/*
 * Fills a settings page with the version and an explanation of how updates arrive. Whether the
 * update manager has a feed decides both the wording and the presence of a button for checking by
 * hand.
 */
#include "app/UpdateSettings.h"

#include <QVBoxLayout>

#include "app/SettingsSection.h"
#include "app/detail/SettingsText.h"
#include "ui/design/TextStyle.h"
#include "ui/design/ZRButton.h"
#include "updates/UpdateManager.h"

namespace zr::app {

namespace {

QString orZero(const std::string& value) { return value.empty() ? QStringLiteral("0") : QString::fromStdString(value); }

}  // namespace

UpdateSettings::UpdateSettings(updates::UpdateManager& updates, const std::string& version, const std::string& build,
                               QWidget* parent)
    : QWidget(parent) {
    auto* column = detail::pageColumn(this, 18);
    auto* section = new SettingsSection(tr("Версия"), this);
    version_ = detail::settingsText(tr("Zorvika Davurod AI %1 (%2)").arg(orZero(version), orZero(build)),
                                    ui::design::TextStyle::heading(), section);
    section->addContent(version_);
    // A build without a feed gets its new versions from the system's packages: no check to offer.
    const bool ownUpdates = updates.hasFeed();
    explanation_ = detail::settingsText(
        ownUpdates ? tr("Программа сама проверяет обновления каждые полчаса и сообщает о новой версии в верхней панели")
                   : updates::UpdateManager::systemUpdatesMessage(),
        ui::design::TextStyle::note(), section);
    explanation_->setWordWrap(true);
    // A wrapping label can shrink to a narrow column, so this sets a lower limit to its width.
    explanation_->setMinimumWidth(460);
    section->addContent(explanation_);
    if (ownUpdates) {
        check_ = new ui::design::ZRButton(tr("Проверить обновления"), {ui::design::ZRButtonKind::primary}, section);
        // Captures the manager by reference, so it must live as long as the button can be clicked.
        connect(check_, &QAbstractButton::clicked, this, [&updates] { updates.checkForUpdates(); });
        section->addContent(check_);
    }
    column->addWidget(section);
    column->addStretch(1);
}

}  // namespace zr::app
