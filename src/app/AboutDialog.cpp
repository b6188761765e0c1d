#include "app/AboutDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/design/ApplicationIcon.h"
#include "ui/design/TextStyle.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"

namespace zr::app {
namespace {

constexpr int iconSize = 96;

QLabel* makeLabel(const QString& text, const QFont& font, const QColor& colour, const char* name, QWidget* parent) {
    auto* label = ui::design::styledLabel(text, {font, colour}, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    return label;
}

}  // namespace

AboutDialog::AboutDialog(const QString& version, const QString& build, QWidget* parent) : QDialog(parent) {
    using ui::design::ZRFont;
    using ui::design::ZRPalette;
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(tr("О программе Zorvika Davurod AI"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 24, 32, 20);
    layout->setSpacing(8);
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("aboutIcon"));
    icon->setAlignment(Qt::AlignHCenter);
    icon->setPixmap(ui::design::applicationIcon().pixmap(iconSize, iconSize));
    layout->addWidget(icon);
    layout->addWidget(
        makeLabel(tr("Zorvika Davurod AI"), ZRFont::title(), ZRPalette::textPrimary(), "aboutName", this));
    layout->addWidget(makeLabel(tr("Версия %1 (%2)").arg(version, build), ZRFont::caption(), ZRPalette::textSecondary(),
                                "aboutVersion", this));
    layout->addSpacing(6);
    layout->addWidget(makeLabel(tr("ИИ-ретушь портретов на процессоре"), ZRFont::label(), ZRPalette::textSecondary(),
                                "aboutCredits", this));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addSpacing(8);
    layout->addWidget(buttons);
    setFixedSize(sizeHint().expandedTo(QSize(320, 0)));
}

QString AboutDialog::versionText() const { return findChild<QLabel*>(QStringLiteral("aboutVersion"))->text(); }

}  // namespace zr::app

// Its meta-object code compiles with this file, not in a unit of its own that parses Qt again.
#include "moc_AboutDialog.cpp"
