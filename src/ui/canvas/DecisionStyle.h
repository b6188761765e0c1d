#pragma once
// How the decision map draws one heal decision: its style, colours, stroke, size on screen and
// the sentence its tag shows.
#include <QColor>
#include <QString>

#include "workspace/DecisionMap.h"

namespace zr::ui::canvas {

enum class DecisionStyle { healed, kept, freckle, manual, protected_ };

inline constexpr DecisionStyle decisionStyles[] = {DecisionStyle::healed, DecisionStyle::kept, DecisionStyle::freckle,
                                                   DecisionStyle::manual, DecisionStyle::protected_};

DecisionStyle decisionStyle(const workspace::HealDecision& decision);

struct DecisionLook {
    QColor color;          // ring, or the fill of a freckle's dot
    double lineWidth = 0;  // none for a filled dot
    double minRadius = 0;  // points; a freckle is always this size
    double shadowOpacity = 0.85;
    bool filled = false;
};
const DecisionLook& decisionLook(DecisionStyle style);

// The radius on screen of a marker of `radius` image pixels at zoom `z`.
double decisionRadius(DecisionStyle style, double radius, double z);
// The centre dot of a kept mole drawn at `radius` points.
double moleDotRadius(double radius);

// The colour of a style in the legend and the tag, always opaque.
QColor decisionSwatch(DecisionStyle style);

// What was decided and what a click does, in the interface language.
QString decisionSentence(const workspace::HealDecision& decision);

}  // namespace zr::ui::canvas
