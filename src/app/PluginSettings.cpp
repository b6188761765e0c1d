/*
 * Shows the plug-in state of each host as a card and runs installations from the cards' buttons.
 * The injected statuses function fills current_, and refresh turns current_ into cards and the
 * matching views_, so current_ has to be updated before refresh is called. install sets working_,
 * which blocks further installations until the callback stores the message, reads the statuses
 * again, clears working_ and rebuilds the cards.
 */
#include "app/PluginSettings.h"

#include <QColor>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <utility>

#include "app/detail/SettingsText.h"
#include "ui/design/CardBody.h"
#include "ui/design/Metrics.h"
#include "ui/design/TextStyle.h"
#include "ui/design/ZRButton.h"
#include "ui/design/ZRSymbol.h"
#include "ui/design/ZRPalette.h"

namespace zr::app {

namespace {

using host::plugins::PluginHost;
using ui::design::ZRButton;
using ui::design::ZRButtonKind;

class PluginCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // No edge: the card only lifts the rows off the page.
        ui::design::CardBody body;
        body.radius = ui::design::Radius::pt10;
        body.fill = ui::design::ZRPalette::card();
        body.edge = QColor(Qt::transparent);
        ui::design::paintCardBody(painter, QRectF(rect()), body);
    }
};

}  // namespace

// Both functions may be empty: without statuses the page has no cards, and without install a click
// does nothing. The statuses are read here as well as on showing, so rowViews is filled before the
// page first appears.
PluginSettings::PluginSettings(Statuses statuses, Install install, QWidget* parent)
    : QWidget(parent), statuses_(std::move(statuses)), install_(std::move(install)) {
    auto* column = detail::pageColumn(this, 16);
    rows_ = new QWidget(this);
    rowLayout_ = new QVBoxLayout(rows_);
    rowLayout_->setContentsMargins(0, 0, 0, 0);
    rowLayout_->setSpacing(ui::design::Space::pt16);
    column->addWidget(rows_);
    message_ = detail::settingsText({}, ui::design::TextStyle::detail(), this);
    message_->setWordWrap(true);
    message_->setVisible(false);
    column->addWidget(message_);
    column->addStretch(1);
    current_ = statuses_ ? statuses_() : std::vector<host::plugins::PluginStatus>{};
    refresh();
}

QString PluginSettings::hostName(PluginHost host) {
    const std::string_view name = host::plugins::displayName(host);
    // A string_view need not end in a null byte, so its length is passed along.
    return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

void PluginSettings::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A plug-in installed outside the program shows the next time the page is shown.
    if (statuses_) current_ = statuses_();
    refresh();
}

void PluginSettings::refresh() {
    while (auto* item = rowLayout_->takeAt(0)) {
        // A layout item does not own its widget, so both are deleted. The buttons in views_ die
        // with their cards, which is why views_ is emptied before the new rows are made.
        delete item->widget();
        delete item;
    }
    views_.clear();
    for (const auto& status : current_) {
        RowView view{status.host, {}, {}, hostName(status.host), QString::fromStdString(status.detail)};
        // The installed plug-in is looked at first, so it gets the check mark even when its host
        // is not found. Otherwise the dashed circle means the host is there without the plug-in,
        // and the minus that the host is missing.
        if (status.pluginInstalled) {
            view.symbol = QStringLiteral("checkmark.circle.fill");
            view.tint = ui::design::ZRPalette::success();
        } else {
            view.symbol = status.hostInstalled ? QStringLiteral("circle.dashed") : QStringLiteral("minus.circle");
            view.tint = ui::design::ZRPalette::textTertiary();
        }
        auto* card = new PluginCard(rows_);
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(ui::design::margins(ui::design::Space::pt12));
        row->setSpacing(ui::design::Space::pt12);
        auto* icon = new QLabel(card);
        icon->setPixmap(ui::design::ZRSymbol::pixmap(view.symbol, 18, view.tint, devicePixelRatioF()));
        row->addWidget(icon);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(ui::design::Space::pt2);
        texts->addWidget(detail::settingsText(view.name, ui::design::TextStyle::heading(), card));
        auto* detailLine = detail::settingsText(view.detail, ui::design::TextStyle::detail(), card);
        detailLine->setWordWrap(true);
        texts->addWidget(detailLine);
        row->addLayout(texts, 1);
        if (status.host != PluginHost::captureOne && status.hostInstalled) {
            view.button =
                new ZRButton(status.pluginInstalled ? tr("Переустановить") : tr("Установить"),
                             {status.pluginInstalled ? ZRButtonKind::secondary : ZRButtonKind::primary}, card);
            // Showing the page during an installation rebuilds the cards, so new buttons must
            // start out disabled while working_ is set.
            view.button->setEnabled(!working_.has_value());
            // The host is captured by value, because status refers to an element of current_,
            // which is replaced later.
            connect(view.button, &QAbstractButton::clicked, this, [this, host = status.host] { install(host); });
            row->addWidget(view.button);
        }
        rowLayout_->addWidget(card);
        views_.push_back(std::move(view));
    }
}

void PluginSettings::install(PluginHost host) {
    // One installation at a time: working_ stays set until the callback runs, so an Install
    // function that never calls back leaves the buttons disabled.
    if (working_ || !install_) return;
    working_ = host;
    for (auto& view : views_)
        if (view.button) view.button->setEnabled(false);
    // The page may be gone by the time the installation reports; the callback then finds a null
    // pointer and returns.
    QPointer<PluginSettings> page(this);
    install_(host, [page](QString message) {
        if (!page) return;
        page->message_->setText(message);
        page->message_->setVisible(true);
        if (page->statuses_) page->current_ = page->statuses_();
        // Must come before refresh, which would otherwise build the new buttons disabled.
        page->working_.reset();
        page->refresh();
    });
}

}  // namespace zr::app
