/*
 * Builds the whole about window once, in the constructor: icon, name, version line, tagline and a
 * Close button stacked in one column. The text labels come from one helper that also gives them
 * object names, and the version text is later read back from its label by that name rather than
 * from a stored copy.
 */
#include "app/AboutDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/design/ApplicationIcon.h"
#include "ui/design/Metrics.h"
#include "ui/design/TextStyle.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"

namespace zr::app {
namespace {

constexpr int iconSize = 96;

QLabel* makeLabel(const QString& text, const ui::design::TextStyle& style, const char* name, QWidget* parent) {
    auto* label = ui::design::styledLabel(text, style.wrapped().aligned(Qt::AlignHCenter), parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

}  // namespace

AboutDialog::AboutDialog(const QString& version, const QString& build, QWidget* parent) : QDialog(parent) {
    using ui::design::ZRFont;
    using ui::design::ZRPalette;
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(tr("О программе Zorvika Davurod AI"));
    // Closing deletes the dialog, so it must be created with new and not used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(ui::design::Space::pt32, ui::design::Space::pt24, ui::design::Space::pt32,
                               ui::design::Space::pt20);
    layout->setSpacing(ui::design::Space::pt8);
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("aboutIcon"));
    icon->setAlignment(Qt::AlignHCenter);
    icon->setPixmap(ui::design::applicationIcon().pixmap(iconSize, iconSize));
    layout->addWidget(icon);
    layout->addWidget(makeLabel(tr("Zorvika Davurod AI"), ui::design::TextStyle::heading(), "aboutName", this));
    // The two-argument arg fills both places in one pass, so a percent sequence inside the version
    // is not substituted again.
    layout->addWidget(
        makeLabel(tr("Версия %1 (%2)").arg(version, build), ui::design::TextStyle::detail(), "aboutVersion", this));
    layout->addSpacing(ui::design::Space::pt6);
    layout->addWidget(
        makeLabel(tr("ИИ-ретушь портретов на процессоре"), ui::design::TextStyle::fieldLabel(), "aboutCredits", this));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Close has the reject role, so the box emits rejected for it, not accepted.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addSpacing(ui::design::Space::pt8);
    layout->addWidget(buttons);
    // Must come last, since the size hint depends on everything in the layout. A hint of 280 × 300
    // becomes 320 × 300.
    setFixedSize(sizeHint().expandedTo(QSize(320, 0)));
}

// The name must match the one set in the constructor, as the found label is dereferenced directly.
QString AboutDialog::versionText() const { return findChild<QLabel*>(QStringLiteral("aboutVersion"))->text(); }

}  // namespace zr::app

// Its meta-object code compiles with this file, not in a unit of its own that parses Qt again.
#include "moc_AboutDialog.cpp"
#include "ui/design/Metrics.h"
