#include "ui/canvas/DecisionStyle.h"

#include <QCoreApplication>

#include <algorithm>

namespace zr::ui::canvas {

namespace {

QColor rgba(double r, double g, double b, double a = 1) {
    return QColor::fromRgbF(float(r), float(g), float(b), float(a));
}

QString translated(const char* text) { return QCoreApplication::translate("zr::ui::canvas::CanvasView", text); }

}  // namespace

DecisionStyle decisionStyle(const corrections::HealDecision& decision) {
    using Kind = corrections::HealDecision::Kind;
    using Outcome = corrections::HealDecision::Outcome;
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
    static const DecisionLook looks[] = {
        {rgba(1.0, 0.47, 0.42, 0.95), 1.1, 4, 0.85, false}, {rgba(0.36, 0.90, 0.52), 1.6, 5, 0.85, false},
        {rgba(0.36, 0.90, 0.52, 0.75), 0, 2.4, 0.55, true}, {rgba(1.0, 0.63, 0.20), 1.6, 5, 0.85, false},
        {rgba(0.30, 0.60, 1.0), 1.6, 5, 0.85, false},
    };
    return looks[int(style)];
}

double decisionRadius(DecisionStyle style, double radius, double z) {
    const DecisionLook& look = decisionLook(style);
    if (look.filled) return look.minRadius;
    return std::max(radius * z, look.minRadius);
}

double moleDotRadius(double radius) { return std::min(2.6, std::max(1.6, radius * 0.18)); }

QColor decisionSwatch(DecisionStyle style) {
    switch (style) {
        case DecisionStyle::healed:
            return rgba(1.0, 0.47, 0.42);
        case DecisionStyle::manual:
            return rgba(1.0, 0.63, 0.20);
        case DecisionStyle::protected_:
            return rgba(0.30, 0.60, 1.0);
        case DecisionStyle::kept:
        case DecisionStyle::freckle:
            break;
    }
    return rgba(0.36, 0.90, 0.52);
}

QString decisionSentence(const corrections::HealDecision& decision) {
    using Kind = corrections::HealDecision::Kind;
    using Outcome = corrections::HealDecision::Outcome;
    switch (decision.outcome) {
        case Outcome::protected_:
            return translated(
                QT_TRANSLATE_NOOP("zr::ui::canvas::CanvasView", "Защищено от ретуши · щёлкните, чтобы снять защиту"));
        case Outcome::kept:
            return decision.kind == Kind::freckle
                       ? translated(QT_TRANSLATE_NOOP("zr::ui::canvas::CanvasView",
                                                      "Веснушка — оставлена · щёлкните, чтобы убрать"))
                       : translated(QT_TRANSLATE_NOOP("zr::ui::canvas::CanvasView",
                                                      "Родинка — оставлена · щёлкните, чтобы убрать"));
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
        case Kind::manual:
            break;
    }
    return translated(QT_TRANSLATE_NOOP("zr::ui::canvas::CanvasView", "Убрано кистью · щёлкните, чтобы отменить"));
}

}  // namespace zr::ui::canvas
