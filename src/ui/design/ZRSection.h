#pragma once
// A titled group: the caption in small capitals, then the content, 10 pt below.
#include <QWidget>

class QVBoxLayout;

namespace zr::ui::design {

class ZRSection : public QWidget {
    Q_OBJECT
public:
    explicit ZRSection(const QString& title, QWidget* content = nullptr, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    const QString& title() const { return title_; }
    // Takes `content` under the caption; the one shown before is deleted.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }

    // The caption as drawn: the title in upper case.
    QString caption() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateCaptionSpace();

    QString title_;
    QWidget* content_ = nullptr;
    QVBoxLayout* layout_;
};

}  // namespace zr::ui::design
