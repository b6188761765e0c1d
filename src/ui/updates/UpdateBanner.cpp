/*
 * Shows the update manager's current phase as a banner with text, an optional bar or spinner and
 * up to two buttons. Each change of phase or offer leads to refresh(), which first works out the
 * whole appearance in local variables and only then applies it to the widgets. The buttons carry
 * no fixed meaning: refresh() stores a member function of the manager for each, and the click
 * handlers call whatever is stored. A call that changes the phase comes back as a signal and a new
 * refresh().
 */
#include "ui/updates/UpdateBanner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

#include "ui/design/Metrics.h"
#include "ui/design/ZRButton.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRProgressBar.h"
#include "ui/design/ZRSpinner.h"
#include "ui/design/ZRSymbol.h"
#include "updates/UpdateManager.h"

namespace zr::ui::updates {

namespace {

namespace phase = zr::updates::phase;
using design::ZRButton;
using design::ZRButtonKind;
using design::ZRPalette;

constexpr int iconSide = 22;

// Decimal units with one digit after the separator, written the way the user's locale does:
// 1500000 becomes 1.5 MB in English.
QString bytes(std::int64_t count) { return QLocale().formattedDataSize(count, 1, QLocale::DataSizeSIFormat); }

}  // namespace

// The manager is held by reference and called on clicks, so it has to outlive the banner.
UpdateBanner::UpdateBanner(zr::updates::UpdateManager& updates, QWidget* parent)
    : ZRBanner(bannerHeight, {0.16, 0.10}, parent), updates_(updates) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(design::Space::pt14, 0, design::Space::pt14, 0);
    row->setSpacing(design::Space::pt12);
    icon_ = new QLabel(this);
    icon_->setFixedSize(iconSide, iconSide);
    row->addWidget(icon_);

    auto* stack = new QVBoxLayout;
    stack->setSpacing(design::Space::pt4);
    stack->addStretch(1);
    title_ = new QLabel(this);
    title_->setFont(design::ZRFont::title());
    QPalette palette = title_->palette();
    palette.setColor(QPalette::WindowText, design::ZRPalette::textPrimary());
    title_->setPalette(palette);
    // Aligned items, so the bar's 360-point limit does not narrow the column.
    stack->addWidget(title_, 0, Qt::AlignLeft);
    progress_ = new design::ZRProgressBar(std::nullopt, 4, this);
    progress_->setMaximumWidth(360);
    progress_->setFixedWidth(360);
    stack->addWidget(progress_, 0, Qt::AlignLeft);
    stack->addStretch(1);
    row->addLayout(stack, 1);
    row->addSpacing(design::Space::pt12);

    spinner_ = new design::ZRSpinner(design::ZRPalette::textPrimary(), 16, this);
    spinner_->setAccessibleName(QStringLiteral("…"));
    row->addWidget(spinner_);
    ghost_ = new ZRButton({}, {ZRButtonKind::ghost}, this);
    primary_ = new ZRButton({}, {ZRButtonKind::primary}, this);
    row->addWidget(ghost_);
    row->addWidget(primary_);
    connect(ghost_, &QAbstractButton::clicked, this, [this] {
        // The action is looked up at click time, so one connection serves all phases. A null
        // pointer means the current phase has no use for the button.
        if (ghostAction_ != nullptr) (updates_.*ghostAction_)();
    });
    connect(primary_, &QAbstractButton::clicked, this, [this] {
        if (primaryAction_ != nullptr) (updates_.*primaryAction_)();
    });

    connect(&updates_, &zr::updates::UpdateManager::phaseChanged, this, &UpdateBanner::refresh);
    // The offer needs its own connection because the version in the texts comes from it and may
    // change while the phase stays the same.
    connect(&updates_, &zr::updates::UpdateManager::offerChanged, this, &UpdateBanner::refresh);
    // Hidden before the first refresh(), which decides between showing and hiding by isHidden().
    // If the manager is already busy, the banner is revealed right here.
    setVisible(false);
    refresh();
}

QString UpdateBanner::title() const { return title_->text(); }

// isHidden() tells whether the button itself was hidden. isVisible() would also be false while the
// banner or its window is not shown, and the list would come out empty. The order is ghost, then
// primary.
QList<ZRButton*> UpdateBanner::buttons() const {
    QList<ZRButton*> shown;
    for (auto* button : {ghost_, primary_})
        if (!button->isHidden()) shown << button;
    return shown;
}

// Called on each refresh, so an unchanged symbol skips the drawing. The tint is not compared:
// refresh() pairs each symbol with one tint, and a second tint for the same symbol would not show.
void UpdateBanner::setIcon(const QString& symbol, const QBrush& tint) {
    if (symbol == symbol_ && !icon_->pixmap().isNull()) return;
    symbol_ = symbol;
    icon_->setPixmap(design::ZRSymbol::pixmap(symbol, iconSide, tint, devicePixelRatioF()));
}

void UpdateBanner::refresh() {
    const auto& current = updates_.phase();
    // Without an offer the version is empty and the texts below are put together without a number.
    const QString version = updates_.offer() ? QString::fromStdString(updates_.offer()->version) : QString();
    QString text;
    std::optional<std::optional<double>> bar;  // outer none: no bar; inner none: indeterminate
    bool spinning = false;
    using Manager = zr::updates::UpdateManager;
    struct Button {
        QString text;
        Operation action;
    };
    std::optional<Button> ghost;
    std::optional<Button> primary;

    if (const auto* downloading = std::get_if<phase::Downloading>(&current)) {
        // A missing size, or one below 1, cannot give a share, so the bar runs without an end and
        // the text names no amounts. This also keeps the division from meeting zero.
        if (downloading->expected && *downloading->expected >= 1) {
            text = tr("Загружаем версию %1 — %2 из %3")
                       .arg(version, bytes(downloading->received), bytes(*downloading->expected));
            // 30 of 120 bytes gives 0.25. The clamp holds the bar at full if more arrives than was
            // expected.
            bar = std::clamp(double(downloading->received) / double(*downloading->expected), 0.0, 1.0);
        } else {
            text = tr("Загружаем версию %1…").arg(version);
            // An empty inner value inside a filled outer one: the bar is shown, but indeterminate.
            // Assigning std::nullopt would clear the outer value and hide the bar.
            bar = std::optional<double>();
        }
        if (updates_.canCancel()) ghost = Button{tr("Отменить"), &Manager::cancel};
    } else if (const auto* preparing = std::get_if<phase::Preparing>(&current)) {
        text = tr("Готовим установку…");
        // Until the manager reports progress, the outer value stays empty and no bar appears.
        if (preparing->progress) bar = std::optional<double>(*preparing->progress);
    } else if (const auto* installing = std::get_if<phase::Installing>(&current)) {
        if (installing->isStalled) {
            text = tr("Завершите работу программы, чтобы установить обновление");
            // The same install call serves a stalled installation, an available version and a
            // finished download; only the label differs here.
            primary = Button{tr("Повторить"), &Manager::install};
        } else {
            text = tr("Устанавливаем обновление…");
            spinning = true;
        }
    } else if (const auto* upToDate = std::get_if<phase::UpToDate>(&current)) {
        text = upToDate->message;
        ghost = Button{tr("Закрыть"), &Manager::dismissMessage};
    } else if (const auto* failed = std::get_if<phase::Failed>(&current)) {
        text = failed->message;
        ghost = Button{tr("Закрыть"), &Manager::dismissMessage};
        // Retrying after a failure starts again with the check, not with the step that failed.
        primary = Button{tr("Повторить"), &Manager::checkForUpdates};
    } else if (std::holds_alternative<phase::Checking>(current)) {
        text = tr("Проверяем обновления…");
        spinning = true;
    } else if (std::holds_alternative<phase::Available>(current)) {
        text = tr("Доступна новая версия Zorvika Davurod AI %1").arg(version);
        ghost = Button{tr("Позже"), &Manager::later};
        primary = Button{tr("Обновить"), &Manager::install};
    } else if (std::holds_alternative<phase::Ready>(current)) {
        text = tr("Версия %1 готова — перезапустите программу").arg(version);
        ghost = Button{tr("Позже"), &Manager::later};
        primary = Button{tr("Перезапустить"), &Manager::install};
    }

    if (std::holds_alternative<phase::UpToDate>(current))
        setIcon(QStringLiteral("checkmark.seal.fill"), ZRPalette::success());
    else if (std::holds_alternative<phase::Failed>(current))
        setIcon(QStringLiteral("exclamationmark.triangle.fill"), ZRPalette::warning());
    else
        setIcon(QStringLiteral("arrow.down.circle.fill"), ZRPalette::accentGradient(QRectF(0, 0, iconSide, iconSide)));

    // Progress can refresh the banner many times with the same text, so the label is only touched
    // when the words differ.
    if (title_->text() != text) {
        title_->setText(text);
        setAccessibleName(text);
        progress_->setAccessibleName(text);
    }
    setAccessibleName(text);
    progress_->setVisible(bar.has_value());
    // The inner optionals are compared, so a switch between a known share and an indeterminate bar
    // counts as a change too.
    if (bar && progress_->value() != *bar) progress_->setValue(*bar);
    spinner_->setVisible(spinning);
    ghost_->setVisible(ghost.has_value());
    primary_->setVisible(primary.has_value());
    if (ghost && ghost_->text() != ghost->text) ghost_->setText(ghost->text);
    if (primary && primary_->text() != primary->text) primary_->setText(primary->text);
    // Set on each refresh together with the visibility, so a hidden button keeps no action from an
    // earlier phase.
    ghostAction_ = ghost ? ghost->action : nullptr;
    primaryAction_ = primary ? primary->action : nullptr;

    // Idle is the one phase without a banner. reveal() is called only while hidden and conceal()
    // only while not, so further progress updates do not reveal a banner that is already showing.
    const bool wanted = !std::holds_alternative<phase::Idle>(current);
    if (wanted && isHidden()) reveal();
    if (!wanted && !isHidden()) conceal();
}

}  // namespace zr::ui::updates
