#pragma once
// The dismissible card about what the current version brought: new things first, then, under
// "changed", the behaviour that changed. Closing it stores the version and fades the card out,
// after which neither this card nor any other on the same state draws anything. For screen
// readers it is one element.
#include <QWidget>

#include <vector>

#include "ui/updates/WhatsNewSection.h"

namespace zr::ui::design {
class ZREyebrow;
class ZRFade;
class ZRIconButton;
}  // namespace zr::ui::design

namespace zr::ui::updates {

class WhatsNewState;

class WhatsNewCard : public QWidget {
    Q_OBJECT
public:
    explicit WhatsNewCard(WhatsNewState& state, QWidget* parent = nullptr);
    WhatsNewCard(WhatsNewState& state, std::vector<WhatsNewSection> sections, QWidget* parent = nullptr);

    // Whether the card draws: it has something to tell and was not closed for this version.
    bool isWanted() const;
    QString title() const;
    design::ZRIconButton* closeButton() const { return close_; }
    // The eyebrow above the changes; none without changes.
    design::ZREyebrow* changesHeading() const { return heading_; }
    QStringList itemTexts() const;
    QStringList changeTexts() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    WhatsNewState& state_;
    std::vector<WhatsNewSection> sections_;
    design::ZRIconButton* close_;
    design::ZREyebrow* heading_ = nullptr;
    design::ZRFade* closing_ = nullptr;
    QStringList items_;
    QStringList changes_;
};

}  // namespace zr::ui::updates
