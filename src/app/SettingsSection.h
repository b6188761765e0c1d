#pragma once
// A titled block of the settings pages: the eyebrow caption, then 10 points below it the
// content, at the leading edge, taking the page's full width.
#include <QWidget>

class QVBoxLayout;

namespace zr::ui::design {
class ZREyebrow;
}

namespace zr::app {

class SettingsSection : public QWidget {
    Q_OBJECT
public:
    static constexpr int spacing = 10;

    explicit SettingsSection(const QString& title, QWidget* parent = nullptr);
    // Adds a block of content under what is there, at the leading edge.
    void addContent(QWidget* content);
    void addContent(QLayout* content);
    ui::design::ZREyebrow* heading() const { return heading_; }

private:
    QVBoxLayout* column_;
    ui::design::ZREyebrow* heading_;
};

}  // namespace zr::app
