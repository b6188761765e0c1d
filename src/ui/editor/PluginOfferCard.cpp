/*
 * Offers to install missing host plug-ins and runs the installs through the two callbacks given at
 * construction. place() reads the statuses; a press then goes through start(), one installNext()
 * step per host, and finish(), which reads the statuses again and keeps the collected messages.
 * refresh() derives the title, button, spinner and visibility from statuses_, working_ and
 * message_, so it has to follow a change to them. The state has no lock and belongs to the main
 * thread.
 */
#include "ui/editor/PluginOfferCard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <utility>

#include "ui/design/CardBody.h"
#include "ui/design/Metrics.h"
#include "ui/design/TextStyle.h"
#include "ui/design/ZRButton.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRSpinner.h"
#include "ui/design/ZRSymbolTile.h"
#include "ui/editor/detail/EditorPaint.h"
#include "ui/editor/detail/SymbolLabel.h"

namespace zr::ui::editor {

namespace {

using design::ZRFont;
using design::ZRPalette;
using host::plugins::PluginHost;

}  // namespace

PluginOfferCard::PluginOfferCard(Installer installer, QWidget* parent)
    : QWidget(parent), installer_(std::move(installer)) {
    setMaximumWidth(560);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(design::margins(design::Space::pt14));
    row->setSpacing(design::Space::pt14);
    // The gradient's rectangle matches an 18 pt symbol centred in a 38 pt tile: (38 - 18) / 2 =
    // 10.
    icon_ = new design::ZRSymbolTile(QStringLiteral("puzzlepiece.extension.fill"),
                                     {38, design::Radius::pt10, design::withOpacity(ZRPalette::accent(), 0.12), 18,
                                      ZRPalette::accentGradient(QRectF(10, 10, 18, 18))},
                                     this);
    row->addWidget(icon_, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(design::Space::pt3);
    title_ = new detail::SymbolLabel(QString(), QString(), design::TextStyle::heading(), this);
    title_->setWrapping(true);
    texts->addWidget(title_);
    auto* explanation = new detail::SymbolLabel(
        QString(), tr("Ретушь прямо из меню программы — результат вернётся новым слоем или копией в каталоге"),
        design::TextStyle::detail(), this);
    explanation->setWrapping(true);
    texts->addWidget(explanation);
    row->addLayout(texts, 1);
    row->addSpacing(design::Space::pt8);
    connect_ = new design::ZRButton(tr("Подключить"), {design::ZRButtonKind::primary, false, false}, this);
    connect(connect_, &QAbstractButton::clicked, this, &PluginOfferCard::start);
    row->addWidget(connect_, 0, Qt::AlignVCenter);
    // The button keeps its width while the spinner stands in for its label.
    connect_->setMinimumWidth(connect_->sizeHint().width());
    auto* inside = new QHBoxLayout(connect_);
    inside->setContentsMargins(0, 0, 0, 0);
    spinner_ = new design::ZRSpinner(design::ZRPalette::accentInk(), 14, connect_);
    spinner_->hide();
    inside->addWidget(spinner_, 0, Qt::AlignCenter);
    // No statuses have been read yet, so this hides the card until place() finds something to
    // offer.
    refresh();
}

QString PluginOfferCard::hostName(PluginHost host) {
    const std::string_view name = host::plugins::displayName(host);
    // A string view need not end in a null character, so its length is passed along.
    return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

void PluginOfferCard::place() {
    if (installer_.statuses) statuses_ = installer_.statuses();
    refresh();
}

std::vector<PluginHost> PluginOfferCard::missingHosts() const {
    std::vector<PluginHost> missing;
    // The order of statuses_ is kept, so the title names the hosts in the order they are
    // installed.
    for (const auto& status : statuses_)
        if (status.hostInstalled && !status.pluginInstalled && status.host != PluginHost::captureOne)
            missing.push_back(status.host);
    return missing;
}

QString PluginOfferCard::title() const {
    // Messages from a finished run take the place of the offer, even if some plug-ins are still
    // missing.
    if (message_) return *message_;
    const auto missing = missingHosts();
    if (missing.empty()) return {};
    QString names = hostName(missing.front());
    // Joins the names pairwise: A, B and C become "A и B", then "A и B и C". Both arguments are
    // filled in by one call, so a percent sign in a name is not taken for a placeholder.
    for (std::size_t i = 1; i < missing.size(); ++i) names = tr("%1 и %2").arg(names, hostName(missing[i]));
    return tr("Подключить к %1").arg(names);
}

void PluginOfferCard::start() {
    // Keeps a second chain from starting while one is under way.
    if (working_) return;
    working_ = true;
    refresh();
    installNext(missingHosts(), {});
}

void PluginOfferCard::installNext(std::vector<PluginHost> remaining, std::vector<QString> messages) {
    // Also ends the run at once when there is no install callback; the card then returns to its
    // offer without a message.
    if (remaining.empty() || !installer_.install) {
        finish(messages);
        return;
    }
    const PluginHost host = remaining.front();
    remaining.erase(remaining.begin());
    QPointer<PluginOfferCard> self(this);
    // For hosts A and B, the callback for A carries the list holding only B, and the callback for
    // B carries an empty list, which leads to finish(). A message does not stop the chain. The
    // installer must call back for each host, or working_ stays set and the button disabled.
    installer_.install(host, [self, remaining = std::move(remaining),
                              messages = std::move(messages)](std::optional<QString> message) mutable {
        // The card may be destroyed during an install; the guarded pointer is then null and the
        // remaining hosts are not started.
        if (!self) return;
        if (message && !message->isEmpty()) messages.push_back(*message);
        self->installNext(std::move(remaining), std::move(messages));
    });
}

void PluginOfferCard::finish(const std::vector<QString>& messages) {
    // Read again before refresh(), so hosts whose plug-in is now in place drop out of the offer.
    if (installer_.statuses) statuses_ = installer_.statuses();
    working_ = false;
    if (messages.empty()) {
        // With no message the card either hides, if nothing is missing, or offers the remaining
        // hosts again.
        message_.reset();
    } else {
        QString joined = messages.front();
        for (std::size_t i = 1; i < messages.size(); ++i) joined += QStringLiteral(" · ") + messages[i];
        message_ = joined;
    }
    refresh();
}

void PluginOfferCard::refresh() {
    title_->setText(title());
    connect_->setVisible(!message_.has_value());
    connect_->setEnabled(!working_);
    connect_->setText(working_ ? QString() : tr("Подключить"));
    connect_->setAccessibleName(tr("Подключить"));
    spinner_->setVisible(working_);
    // A message keeps the card up even after the last missing plug-in has been installed.
    detail::showIf(this, !missingHosts().empty() || message_.has_value());
    update();
}

void PluginOfferCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    design::CardBody body;
    body.radius = design::Radius::pt14;
    body.fill = ZRPalette::card();
    body.edge = ZRPalette::border();
    design::paintCardBody(painter, QRectF(rect()), body);
}

}  // namespace zr::ui::editor
