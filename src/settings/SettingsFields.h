#pragma once
// The plain fields of the settings records, declared once: JSON key, member and range. Writing,
// strict reading and clamping all walk these tables, so a field added here is handled by all.
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "settings/DavurodSettings.h"

namespace zr::settings::detail {

template <class R, class T>
struct Field {
    std::string_view key;
    T R::*member;
    double low = 0;  // clamping range of a double
    double high = 1;
};

template <class R>
struct Fields;

template <class R>
using D = Field<R, double>;
template <class R>
using B = Field<R, bool>;

template <>
struct Fields<TasteMix> {
    using R = TasteMix;
    static constexpr std::tuple list{D<R>{"skin", &R::skin, 0, 1.5}, D<R>{"face", &R::face, 0, 1.5},
                                     D<R>{"shape", &R::shape, 0, 1.5}};
};

// The heal record's spots follow its plain fields and are handled on their own.
template <>
struct Fields<HealSettings> {
    using R = HealSettings;
    static constexpr std::tuple list{
        B<R>{"enabled", &R::enabled},   D<R>{"amount", &R::amount},       D<R>{"sensitivity", &R::sensitivity},
        D<R>{"smallest", &R::smallest}, D<R>{"largest", &R::largest},     D<R>{"redness", &R::redness},
        D<R>{"texture", &R::texture},   B<R>{"keepMoles", &R::keepMoles}, B<R>{"keepFreckles", &R::keepFreckles},
        B<R>{"bodyToo", &R::bodyToo},   D<R>{"bumps", &R::bumps}};
};

template <>
struct Fields<DodgeBurnSettings> {
    using R = DodgeBurnSettings;
    static constexpr std::tuple list{B<R>{"enabled", &R::enabled}, D<R>{"amount", &R::amount},
                                     D<R>{"micro", &R::micro},     D<R>{"mid", &R::mid},
                                     D<R>{"large", &R::large},     D<R>{"underEyes", &R::underEyes},
                                     B<R>{"bodyToo", &R::bodyToo}};
};

template <>
struct Fields<SkinToneSettings> {
    using R = SkinToneSettings;
    static constexpr std::tuple list{B<R>{"enabled", &R::enabled},      D<R>{"amount", &R::amount},
                                     D<R>{"evenness", &R::evenness},    D<R>{"redness", &R::redness},
                                     D<R>{"warmth", &R::warmth, -1, 1}, D<R>{"saturation", &R::saturation, -1, 1},
                                     B<R>{"bodyToo", &R::bodyToo}};
};

template <>
struct Fields<MattifySettings> {
    using R = MattifySettings;
    static constexpr std::tuple list{B<R>{"enabled", &R::enabled}, D<R>{"amount", &R::amount},
                                     D<R>{"sensitivity", &R::sensitivity}, D<R>{"keepGlow", &R::keepGlow},
                                     D<R>{"colorRestore", &R::colorRestore}};
};

template <>
struct Fields<EyeWhitesSettings> {
    using R = EyeWhitesSettings;
    static constexpr std::tuple list{B<R>{"enabled", &R::enabled}, D<R>{"amount", &R::amount},
                                     D<R>{"vessels", &R::vessels}, D<R>{"brightness", &R::brightness},
                                     D<R>{"keepShading", &R::keepShading}};
};

template <>
struct Fields<EyeBrillianceSettings> {
    using R = EyeBrillianceSettings;
    static constexpr std::tuple list{B<R>{"enabled", &R::enabled}, D<R>{"amount", &R::amount},
                                     D<R>{"brightness", &R::brightness}, D<R>{"saturation", &R::saturation}};
};

template <>
struct Fields<TeethSettings> {
    using R = TeethSettings;
    static constexpr std::tuple list{B<R>{"enabled", &R::enabled}, D<R>{"amount", &R::amount},
                                     D<R>{"brightness", &R::brightness}, D<R>{"precision", &R::precision}};
};

template <>
struct Fields<VolumeSettings> {
    using R = VolumeSettings;
    static constexpr std::tuple list{B<R>{"enabled", &R::enabled},       D<R>{"amount", &R::amount},
                                     D<R>{"highlights", &R::highlights}, D<R>{"shadows", &R::shadows},
                                     D<R>{"scale", &R::scale},           B<R>{"bodyToo", &R::bodyToo}};
};

template <>
struct Fields<BackdropSettings> {
    using R = BackdropSettings;
    static constexpr std::tuple list{B<R>{"enabled", &R::enabled}, D<R>{"amount", &R::amount},
                                     D<R>{"scale", &R::scale},     D<R>{"edgeProtection", &R::edgeProtection},
                                     D<R>{"grain", &R::grain},     D<R>{"dust", &R::dust}};
};

template <>
struct Fields<FabricSettings> {
    using R = FabricSettings;
    static constexpr std::tuple list{B<R>{"enabled", &R::enabled}, D<R>{"amount", &R::amount}, D<R>{"scale", &R::scale},
                                     D<R>{"protectPatterns", &R::protectPatterns}};
};

template <>
struct Fields<PowderSettings> {
    using R = PowderSettings;
    static constexpr std::tuple list{B<R>{"enabled", &R::enabled}, D<R>{"amount", &R::amount}};
};

// Calls f(field) for each field of R in declaration order.
template <class R, class F>
void forEachField(F&& f) {
    std::apply([&](const auto&... field) { (f(field), ...); }, Fields<R>::list);
}

}  // namespace zr::settings::detail

namespace zr::settings {

// The closed range a number of the settings is clamped to.
struct FieldRange {
    double low = 0;
    double high = 1;
};

// The overall strength, which lives outside the records.
inline constexpr FieldRange masterRange{0, 1.5};

// The range of a number field of record R, as the table above declares it; a member the table
// does not list is a programming error.
template <class R>
constexpr FieldRange fieldRange(double R::*member) {
    bool found = false;
    FieldRange range;
    std::apply(
        [&](const auto&... field) {
            (
                [&] {
                    if constexpr (std::is_same_v<decltype(field.member), double R::*>) {
                        if (field.member == member) {
                            range = {field.low, field.high};
                            found = true;
                        }
                    }
                }(),
                ...);
        },
        detail::Fields<R>::list);
    if (!found) throw std::logic_error("settings field without a declared range");
    return range;
}

}  // namespace zr::settings
