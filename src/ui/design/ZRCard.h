#pragma once
// A raised card around content: a rounded fill with a soft shadow and a border lighter at the
// top. The widget keeps room around the card for its shadow (a widget cannot paint outside
// itself), so the card is cardRect(), and the content lies 14 pt inside it.
#include <QMargins>
#include <QWidget>

class QVBoxLayout;

namespace zr::ui::design {

class ZRCard : public QWidget {
    Q_OBJECT
public:
    explicit ZRCard(QWidget* content = nullptr, QWidget* parent = nullptr);

    // Adds `content` below what the card already holds.
    void addContent(QWidget* content);
    QVBoxLayout* contentLayout() const { return layout_; }

    // The card's shape inside the widget.
    QRect cardRect() const { return rect().marginsRemoved(shadowRoom()); }
    // What the shadow needs around the card: its blur to each side, more below (it falls 2 pt).
    static QMargins shadowRoom();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* layout_;
};

}  // namespace zr::ui::design
