/*
 * Maps a heal decision to what is shown for it: a style, the look and radius of its marker, an
 * opaque swatch and a sentence. decisionStyle reduces outcome and kind to one style, which the
 * look, radius and swatch functions take; decisionSentence reads the decision itself, as it tells
 * more kinds apart. Both judge the outcome first, so a new kind or outcome has to be handled in
 * both.
 */
#include "ui/canvas/DecisionStyle.h"

#include <QCoreApplication>

#include <algorithm>

#include "ui/design/ZRPalette.h"

namespace zr::ui::canvas {

using design::ZRPalette;

namespace {

QString translated(const char* text) { return QCoreApplication::translate("zr::ui::canvas::CanvasView", text); }

}  // namespace

// The kind matters only within an outcome: a protected mark has one style whatever its kind, and a
// manual one gets its own style only when healed.
DecisionStyle decisionStyle(const workspace::HealDecision& decision) {
    using Kind = workspace::HealDecision::Kind;
    using Outcome = workspace::HealDecision::Outcome;
    switch (decision.outcome) {
        case Outcome::kept:
            return decision.kind == Kind::freckle ? DecisionStyle::freckle : DecisionStyle::kept;
        case Outcome::protected_:
            return DecisionStyle::protected_;
        case Outcome::healed:
            break;
    }
    return decision.kind == Kind::manual ? DecisionStyle::manual : DecisionStyle::healed;
}

const DecisionLook& decisionLook(DecisionStyle style) {
    // Indexed by the enum's value, so rows must follow the order of DecisionStyle. Each row holds
    // colour, line width, least radius, shadow opacity and fill. The table is built on the first
    // call and keeps the palette colours of that moment; references to it stay valid.
    static const DecisionLook looks[] = {
        {design::withOpacity(ZRPalette::decisionHealed(), 0.95), 1.1, 4, 0.85, false},
        {ZRPalette::decisionKept(), 1.6, 5, 0.85, false},
        {design::withOpacity(ZRPalette::decisionKept(), 0.75), 0, 2.4, 0.55, true},
        {ZRPalette::decisionManual(), 1.6, 5, 0.85, false},
        {ZRPalette::decisionProtected(), 1.6, 5, 0.85, false},
    };
    return looks[int(style)];
}

double decisionRadius(DecisionStyle style, double radius, double z) {
    const DecisionLook& look = decisionLook(style);
    if (look.filled) return look.minRadius;
    // A healed mark of 20 image pixels at zoom 0.5 is drawn at 10; one of 3 would come to 1.5 and
    // is raised to 4, so it stays visible when zoomed out.
    return std::max(radius * z, look.minRadius);
}

// Grows with the ring between two limits: a radius of 5 gives 1.6, 12 gives 2.16 and 20 gives 2.6.
double moleDotRadius(double radius) { return std::min(2.6, std::max(1.6, radius * 0.18)); }

QColor decisionSwatch(DecisionStyle style) {
    switch (style) {
        case DecisionStyle::healed:
            return ZRPalette::decisionHealed();
        case DecisionStyle::manual:
            return ZRPalette::decisionManual();
        case DecisionStyle::protected_:
            return ZRPalette::decisionProtected();
        // Freckles and moles share a colour, as they share one item in the legend; the opacity
        // that decisionLook puts on freckles is left out here.
        case DecisionStyle::kept:
        case DecisionStyle::freckle:
            break;
    }
    return ZRPalette::decisionKept();
}

QString decisionSentence(const workspace::HealDecision& decision) {
    using Kind = workspace::HealDecision::Kind;
    using Outcome = workspace::HealDecision::Outcome;
    switch (decision.outcome) {
        case Outcome::protected_:
            return translated(
                QT_TRANSLATE_NOOP("zr::ui::canvas::CanvasView", "Защищено от ретуши · щёлкните, чтобы снять защиту"));
        case Outcome::kept:
            // Any kept kind other than a freckle gets the mole's sentence, in line with
            // decisionStyle.
            return decision.kind == Kind::freckle
                       ? translated(QT_TRANSLATE_NOOP("zr::ui::canvas::CanvasView",
                                                      "Веснушка — оставлена · щёлкните, чтобы убрать"))
                       : translated(QT_TRANSLATE_NOOP("zr::ui::canvas::CanvasView",
                                                      "Родинка — оставлена · щёлкните, чтобы убрать"));
        // Only healed marks go on to the second switch, where the kind picks the sentence.
        case Outcome::healed:
            break;
    }
    switch (decision.kind) {
        case Kind::blemish:
            return translated(
                QT_TRANSLATE_NOOP("zr::ui::canvas::CanvasView", "Прыщ — убран · щёлкните, чтобы вернуть"));
        case Kind::redness:
            return translated(
                QT_TRANSLATE_NOOP("zr::ui::canvas::CanvasView", "Покраснение — убрано · щёлкните, чтобы вернуть"));
        case Kind::pigment:
            return translated(
                QT_TRANSLATE_NOOP("zr::ui::canvas::CanvasView", "Пигментное пятно — убрано · щёлкните, чтобы вернуть"));
        case Kind::mole:
            return translated(
                QT_TRANSLATE_NOOP("zr::ui::canvas::CanvasView", "Родинка — убрана · щёлкните, чтобы вернуть"));
        case Kind::freckle:
            return translated(
                QT_TRANSLATE_NOOP("zr::ui::canvas::CanvasView", "Веснушка — убрана · щёлкните, чтобы вернуть"));
        // Leaves the switch for the brush sentence at the end, which also serves as the return for
        // a value outside the enum.
        case Kind::manual:
            break;
    }
    return translated(QT_TRANSLATE_NOOP("zr::ui::canvas::CanvasView", "Убрано кистью · щёлкните, чтобы отменить"));
}

}  // namespace zr::ui::canvas
