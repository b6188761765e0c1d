#pragma once
// The frame of an inspector card: the title button that switches the tool, the reset and
// highlight buttons, one strength slider, an optional footer and the disclosure of the fine
// controls. It knows nothing of retouch settings: it shows its inputs and signals the clicks on
// its buttons. The owner hands new inputs with setInputs when what they say changed.
#include <QWidget>

#include <functional>
#include <optional>

#include "ui/design/PaintCache.h"
#include "ui/design/ValueBinding.h"
#include "ui/toolcolumn/SettingsBinding.h"

class QAbstractButton;
class QGraphicsOpacityEffect;
class QVBoxLayout;

namespace zr::ui::design {
class ScrollReveal;
class ZRFade;
class ZRMotion;
class ZRIconButton;
class ZRSlider;
}  // namespace zr::ui::design

namespace zr::ui::toolcolumn {

namespace detail {
class CardTitleButton;
class DisclosureButton;
}  // namespace detail

class ToolCardChrome : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QString title;
        QString subtitle;
        QString symbol;
        design::ValueBinding strength;
        double defaultStrength = 0;
        QString strengthHelp;
        bool isOn = false;
        std::optional<QString> note;
        bool maskActive = false;
        bool offersMask = false;  // false: no highlight button
        bool modified = false;
        std::optional<FlagBinding> expanded;  // with details: the disclosure row
        QWidget* footer = nullptr;            // taken over by the card
        std::function<QWidget*()> details;    // made when first opened
    };

    explicit ToolCardChrome(Inputs inputs, QWidget* parent = nullptr);
    ~ToolCardChrome() override;

    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return inputs_; }

    // The strength slider shows the binding again (the owner calls this after its value moved).
    void refreshStrength();

    bool isHovering() const { return hovering_; }
    int revealToken() const { return reveal_; }
    QAbstractButton* titleButton() const;
    design::ZRIconButton* resetButton() const { return reset_; }
    design::ZRIconButton* maskButton() const { return mask_; }
    design::ZRSlider* strengthSlider() const { return slider_; }
    QAbstractButton* disclosureButton() const;
    // The fine controls once made; null before the card was first opened.
    QWidget* detailsView() const { return details_; }

    // 0 off … 1 on: the card's look while a switch fades (the on state's weight in its colours).
    double switchProgress() const;
    // The fade of a part that comes and goes with the state (the reset and highlight buttons,
    // the footer, the disclosure and the fine controls); null for a part not made yet.
    const design::ZRFade* fadeOf(const QWidget* part) const;

    // Room around the card's shape for its shadow.
    static QMargins shadowRoom() { return {3, 2, 3, 6}; }

signals:
    // The title was clicked: the owner switches the tool.
    void switchClicked();
    void resetClicked();
    // The highlight button was clicked.
    void maskClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // What the next change of the inputs comes from: it sets how long its parts take to fade.
    enum class Cause { none, switching, resetting, disclosing };

    void apply();
    void showPart(design::ZRFade* fade, bool shown);
    // Runs `action` (which may replace the inputs) with `cause` as the cause of their changes.
    void runAs(Cause cause, const std::function<void()>& action);
    void titleClicked();
    void disclosureClicked();

    Inputs inputs_;
    QVBoxLayout* layout_;
    detail::CardTitleButton* title_;
    design::ZRIconButton* reset_;
    design::ZRIconButton* mask_;
    design::ZRSlider* slider_;
    QGraphicsOpacityEffect* sliderDim_ = nullptr;
    QWidget* footer_ = nullptr;
    detail::DisclosureButton* disclosure_;
    QWidget* details_ = nullptr;
    design::ScrollReveal* revealer_;
    int reveal_ = 0;
    bool hovering_ = false;
    Cause cause_ = Cause::none;
    design::ZRMotion* switch_;
    design::ZRFade* resetFade_;
    design::ZRFade* maskFade_;
    design::ZRFade* disclosureFade_;
    design::ZRFade* footerFade_ = nullptr;
    design::ZRFade* detailsFade_ = nullptr;
    design::PaintCache look_;
};

}  // namespace zr::ui::toolcolumn
