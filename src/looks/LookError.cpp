/*
 * Builds one Russian user message from the kind and, for a missing look, its name; what(),
 * errorDescription() and userMessage() all return it.
 */
#include "looks/LookError.h"

namespace zr::looks {
namespace {

std::string describe(LookError::Kind kind, const std::string& name) {
    switch (kind) {
        case LookError::Kind::missing:
            return "Не сохранено: не найден LUT «" + name + "»";
        case LookError::Kind::unavailable:
            break;
    }
    return "Процессор этого компьютера не выполняет лук — сохранить фото с ним не получится";
}

}  // namespace

// The base is initialised first, so describe reads name before it is moved into name_.
LookError::LookError(Kind kind, std::string name)
    : std::runtime_error(describe(kind, name)), kind_(kind), name_(std::move(name)) {}

}  // namespace zr::looks
