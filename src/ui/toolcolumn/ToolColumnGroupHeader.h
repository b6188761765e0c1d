#pragma once
// The header of one tool group: a chevron that points down while open, the group's caption
// and a chip with how many of its tools are on. A plain button over the whole row; screen
// readers hear the group's title and "раскрыто"/"свёрнуто" with the count.
#include <QAbstractButton>

#include "ui/toolcolumn/ToolColumnSection.h"
#include "ui/design/PaintCache.h"
#include "ui/toolcolumn/ToolColumnRules.h"

namespace zr::ui::toolcolumn {

class ToolColumnGroupHeader : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int headerHeight = 24;

    explicit ToolColumnGroupHeader(ToolColumnSection section, QWidget* parent = nullptr);

    ToolColumnSection section() const { return section_; }
    bool isOpen() const { return open_; }
    SectionCounts counts() const { return counts_; }
    void setState(bool open, SectionCounts counts);
    QString chipText() const { return ToolColumnRules::chipText(counts_); }
    QRectF chipRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void describe();

    ToolColumnSection section_;
    bool open_ = false;
    SectionCounts counts_;
    design::PaintCache look_;
};

}  // namespace zr::ui::toolcolumn
