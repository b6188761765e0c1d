/*
 * Rewrites errors in the interface language by one of two routes. An ImageIOError is rebuilt from
 * its kind, file, folder, sizes and cause, because a message with a file name already in it could
 * not match a catalogue entry. Any other error gives its finished text, which lookedUpWhole tries
 * as a single key. Both localizedErrorMessage overloads test for ImageIOError first, and a write
 * failure also passes its cause through localizedSystemCause.
 */
#include "workspace/ErrorTexts.h"

#include <QString>

#include "desktop/LocalizedText.h"
#include "engine/ImageIOError.h"
#include "platform/DescribeError.h"
#include "platform/ErrorIdentity.h"

namespace zr::workspace {
namespace {

// The causes systemCauseText and the refused writes give, marked for the catalogue.
constexpr const char* systemCauses[] = {
    QT_TRANSLATE_NOOP("zr::desktop", "на диске нет места"),
    QT_TRANSLATE_NOOP("zr::desktop", "нет прав на запись"),
    QT_TRANSLATE_NOOP("zr::desktop", "диск доступен только для чтения"),
    QT_TRANSLATE_NOOP("zr::desktop", "это не папка"),
    QT_TRANSLATE_NOOP("zr::desktop", "на этом месте папка"),
    QT_TRANSLATE_NOOP("zr::desktop", "файл больше, чем разрешено записывать"),
    QT_TRANSLATE_NOOP("zr::desktop", "слишком длинное имя"),
    QT_TRANSLATE_NOOP("zr::desktop", "такой папки или файла нет"),
    QT_TRANSLATE_NOOP("zr::desktop", "файл с этим именем уже есть"),
    QT_TRANSLATE_NOOP("zr::desktop", "не хватает памяти"),
    QT_TRANSLATE_NOOP("zr::desktop", "открыто слишком много файлов"),
    QT_TRANSLATE_NOOP("zr::desktop", "слишком много символических ссылок"),
    QT_TRANSLATE_NOOP("zr::desktop", "ошибка ввода-вывода на диске"),
    // engine::ImageIOError::linkCause
    QT_TRANSLATE_NOOP("zr::desktop", "на этом месте символическая ссылка, через неё файл не записывается"),
};

std::string text(const QString& looked) { return looked.toStdString(); }
QString q(const std::string& value) { return QString::fromStdString(value); }

// A fixed message the catalogue may know; one with "%" in it would be read as placeholders.
std::string lookedUpWhole(const std::string& message) {
    // An empty or "%" message is returned unchanged: in "Занято 50% диска" the sign would be taken
    // for the start of a placeholder.
    if (message.empty() || message.find('%') != std::string::npos) return message;
    return text(zr::desktop::localizedText(message.c_str()));
}

}  // namespace

std::string localizedSystemCause(const std::string& cause) {
    // Only an exact match of the whole cause counts. A wording missing from the table falls
    // through and in the end is returned as it came, so a new cause needs an entry here to be
    // translated.
    for (const char* known : systemCauses)
        if (cause == known) return text(zr::desktop::localizedText(known));
    const std::string numbered = "системная ошибка ";
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    if (cause.rfind(numbered, 0) == 0) {
        try {
            // The number is cut out and put back through the placeholder, so one catalogue entry
            // serves every code: "системная ошибка 28" is looked up with %lld and 28 as its
            // argument. When no number follows the prefix, or it overflows, stoll throws and the
            // cause is returned unchanged.
            return text(
                zr::desktop::localizedText("системная ошибка %lld", {std::stoll(cause.substr(numbered.size()))}));
        } catch (const std::exception&) {
        }
    }
    return cause;
}

std::string localizedImageIOMessage(const engine::ImageIOError& error) {
    using Kind = engine::ImageIOError::Kind;
    const QString file = q(error.file());
    switch (error.kind()) {
        case Kind::unreadable:
            return text(zr::desktop::localizedText("Не удалось открыть «%@»", {file}));
        case Kind::missing:
            return text(zr::desktop::localizedText("Файл «%@» не найден", {file}));
        case Kind::tooSmall: {
            // Passed twice below, as the least width and the least height; the error's own width
            // and height come before them.
            const long long side = engine::ImageIOError::minimumSide;
            return text(zr::desktop::localizedText(
                "Фото «%@» слишком маленькое: %lld×%lld пикс. Нужно не меньше %lld×%lld пикс.",
                {file, error.width(), error.height(), side, side}));
        }
        case Kind::unsupported:
            return text(zr::desktop::localizedText("Формат файла «%@» не поддерживается", {file}));
        case Kind::writeFailed: {
            // Without a cause the short sentence is used even if a folder is known, since the
            // longer ones end in the cause.
            if (error.cause().empty()) return text(zr::desktop::localizedText("Не удалось сохранить «%@»", {file}));
            // Translated on its own first, so that no Russian cause ends up inside a sentence in
            // another language.
            const QString cause = q(localizedSystemCause(error.cause()));
            if (error.folder().empty())
                return text(zr::desktop::localizedText("Не удалось сохранить «%@»: %@", {file, cause}));
            return text(zr::desktop::localizedText("Не удалось сохранить «%@» в папке «%@»: %@",
                                                   {file, q(error.folder()), cause}));
        }
        case Kind::tooLarge:
            if (error.forMemory())
                return text(zr::desktop::localizedText(
                    "Фото «%@» слишком большое, чтобы сохранить его на этом компьютере", {file}));
            return text(zr::desktop::localizedText("Фото «%@» слишком большое для обработки", {file}));
        case Kind::formatMismatch:
            return text(zr::desktop::localizedText("Нельзя сохранить «%@» в другом формате — файл не изменён", {file}));
        case Kind::notReplaceable:
            return text(zr::desktop::localizedText(
                "«%@» нельзя перезаписать: на место сохраняются только JPEG, TIFF, PNG и HEIC", {file}));
        case Kind::corruptRender:
            return text(zr::desktop::localizedText(
                "«%@» не сохранён: процессор вернул искажённое изображение. Повторите сохранение", {file}));
    }
    // Reached only by a kind that no case handles; it gets the message the error itself carries.
    return error.userMessage();
}

std::string localizedErrorMessage(const std::exception& error) {
    // This must precede the identity test, or an image error that also has an identity would lose
    // its rebuilding from parts.
    if (const auto* io = dynamic_cast<const engine::ImageIOError*>(&error)) return localizedImageIOMessage(*io);
    // An exception with an identity gives its userMessage; for the rest what() is the only text
    // there is.
    const auto* identified = dynamic_cast<const platform::ErrorIdentity*>(&error);
    return lookedUpWhole(identified ? identified->userMessage() : std::string(error.what()));
}

std::string localizedErrorMessage(const std::exception_ptr& error) {
    try {
        // Rethrowing is how the type behind an exception_ptr can be examined. A null pointer skips
        // it, since rethrowing null is undefined, and goes on to platform::userMessage like any
        // other type.
        if (error) std::rethrow_exception(error);
    } catch (const engine::ImageIOError& io) {
        return localizedImageIOMessage(io);
    } catch (...) {
    }
    return lookedUpWhole(platform::userMessage(error));
}

}  // namespace zr::workspace
