#include "app/SettingsSection.h"

#include <QVBoxLayout>

#include "ui/design/ZREyebrow.h"

namespace zr::app {

SettingsSection::SettingsSection(const QString& title, QWidget* parent) : QWidget(parent) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(spacing);
    heading_ = new ui::design::ZREyebrow(title, this);
    heading_->setAccessibleName(title);
    column_->addWidget(heading_, 0, Qt::AlignLeft);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
}

void SettingsSection::addContent(QWidget* content) {
    // Wrapped text takes the whole width: aligned, a layout gives it one line's height at most.
    if (content->hasHeightForWidth())
        column_->addWidget(content);
    else
        column_->addWidget(content, 0, Qt::AlignLeft);
}

void SettingsSection::addContent(QLayout* content) { column_->addLayout(content); }

}  // namespace zr::app
