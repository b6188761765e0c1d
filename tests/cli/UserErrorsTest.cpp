// Every error a person can see, caught as the one platform face: its domain, code and message,
// and the same message through the one describing entry.
#include <gtest/gtest.h>

#include <exception>
#include <filesystem>
#include <new>
#include <system_error>

#include "cli/ApplicationLauncher.h"
#include "cli/CommandLineRequest.h"
#include "engine/EngineError.h"
#include "engine/ImageIOError.h"
#include "engine/export/ImageEncoder.h"
#include "host/files/SessionFileError.h"
#include "kernels/KernelRegistry.h"
#include "looks/CubeError.h"
#include "looks/LookCubeError.h"
#include "looks/LookError.h"
#include "platform/DescribeError.h"
#include "platform/ErrorIdentity.h"
#include "platform/Json.h"
#include "platform/PlatformError.h"
#include "platform/vision/VisionError.h"
#include "settings/PresetStore.h"
#include "settings/SettingsDecodeError.h"

namespace zr {
namespace {

// One expected error. The exception_ptr lets unrelated exception types share a table and be thrown
// again as often as a check needs; `name` serves only the trace of a failing row.
struct Row {
    const char* name;
    std::exception_ptr error;
    std::string domain;
    long long code;
    std::string message;
};

// Builds the table of errors with their expected identity. Codes are written as plain numbers, so
// reordering an enumeration behind them shows up as a failure. Some types have several rows to pin
// different codes, and MetadataRefused shares the domain of EncodeError but has code 2.
std::vector<Row> everyUserError() {
    using engine::EngineError;
    using engine::ImageIOError;
    using looks::CubeError;
    using looks::LookCubeError;
    using looks::LookError;
    using settings::PresetStoreError;
    using settings::SettingsDecodeError;
    // The expected message joins the caller's "cannot write", this path and the text of the error
    // code. The word "write" given here as the exception's own text does not appear in it.
    const std::filesystem::filesystem_error full("write", "/s/request.json",
                                                 std::make_error_code(std::errc::no_space_on_device));
    // Messages may leave out part of what the error was given: missingRows(9, 8, 5) shows only 5
    // of 8, and the missing kernel's name is not shown. A decode error puts its path before the
    // text, as in "heal.spots[2]: not a number", but with an empty path the text stands alone,
    // without a colon.
    return {
        {"LookError", std::make_exception_ptr(LookError::missing("Film")), "ZorvikaDavurod.LookError", 0,
         "Не сохранено: не найден LUT «Film»"},
        {"LookError", std::make_exception_ptr(LookError::unavailable()), "ZorvikaDavurod.LookError", 1,
         "Процессор этого компьютера не выполняет лук — сохранить фото с ним не получится"},
        {"CubeError", std::make_exception_ptr(CubeError::missingRows(9, 8, 5)), "ZorvikaDavurod.CubeError", 4,
         "строк в таблице: 5 из 8"},
        {"CubeError", std::make_exception_ptr(CubeError::cancelled()), "ZorvikaDavurod.CubeError", 7, "импорт отменён"},
        {"LookCubeError", std::make_exception_ptr(LookCubeError::badLine(3)), "ZorvikaDavurod.LookCubeError", 1,
         "ошибка в строке 3"},
        {"LookCubeError", std::make_exception_ptr(LookCubeError::noTable()), "ZorvikaDavurod.LookCubeError", 6,
         "в файле нет таблицы LUT"},
        {"SessionFileError", std::make_exception_ptr(host::SessionFileError::fromFilesystem("cannot write", full)),
         "ZorvikaDavurod.SessionFileError", 1, "cannot write /s/request.json: No space left on device"},
        {"VisionError", std::make_exception_ptr(vision::VisionError("no face model")), "ZorvikaDavurod.VisionError", 1,
         "no face model"},
        {"SettingsDecodeError",
         std::make_exception_ptr(
             SettingsDecodeError(SettingsDecodeError::Reason::wrongType, "heal.spots[2]", "not a number")),
         "ZorvikaDavurod.SettingsDecodeError", 3, "heal.spots[2]: not a number"},
        {"SettingsDecodeError",
         std::make_exception_ptr(SettingsDecodeError(SettingsDecodeError::Reason::notJSON, "", "bad")),
         "ZorvikaDavurod.SettingsDecodeError", 0, "bad"},
        {"PresetStoreError", std::make_exception_ptr(PresetStoreError(PresetStoreError::Code::emptyName)),
         "ZorvikaDavurod.PresetStoreError", 0, "emptyName"},
        {"PresetStoreError", std::make_exception_ptr(PresetStoreError(PresetStoreError::Code::notFound)),
         "ZorvikaDavurod.PresetStoreError", 1, "notFound"},
        {"JsonWriteError", std::make_exception_ptr(platform::JsonWriteError("not finite")),
         "ZorvikaDavurod.JsonWriteError", 1, "not finite"},
        {"EncodeError", std::make_exception_ptr(engine::EncodeError("png write")), "ZorvikaDavurod.EncodeError", 1,
         "png write"},
        {"MetadataRefused", std::make_exception_ptr(engine::MetadataRefused("exif")), "ZorvikaDavurod.EncodeError", 2,
         "exif"},
        {"EngineError", std::make_exception_ptr(EngineError::textureAllocation()), "ZorvikaDavurod.EngineError", 4,
         "Недостаточно памяти для этого фото"},
        {"EngineError", std::make_exception_ptr(EngineError::kernelMissing("zr_tone")), "ZorvikaDavurod.EngineError", 0,
         "Повреждены файлы программы. Переустановите Zorvika Davurod AI"},
        {"ImageIOError", std::make_exception_ptr(ImageIOError::unreadable("a.jpg")), "ZorvikaDavurod.ImageIOError", 0,
         "Не удалось открыть «a.jpg»"},
        {"KernelBuildError", std::make_exception_ptr(kernels::KernelBuildError("no kernel function named zr_look")),
         "zr::kernels::KernelBuildError", 1, "no kernel function named zr_look"},
        {"CommandLineError", std::make_exception_ptr(cli::CommandLineRequest::Failure::unknownPreset("Soft")),
         "ZorvikaDavurod.CommandLineError", 0, "unknown preset Soft"},
        {"CommandLineError", std::make_exception_ptr(cli::CommandLineRequest::Failure::invalidSettings()),
         "ZorvikaDavurod.CommandLineError", 1, "--settings must be a JSON object with retouch settings"},
        {"LaunchError", std::make_exception_ptr(cli::LaunchError("cannot start /opt/zorvika-davurod: No such file")),
         "ZorvikaDavurod.LaunchError", 1, "cannot start /opt/zorvika-davurod: No such file"},
        {"PlatformError",
         std::make_exception_ptr(
             platform::PlatformError("D", 7, {{platform::PlatformError::localizedDescriptionKey, "x"}})),
         "D", 7, "x"},
    };
}

// Each error is thrown twice, because one try block enters only one handler: first to be caught as
// ErrorIdentity, then as std::exception. A type has to be reachable through both bases to pass.
// Catching by reference keeps the derived object, so its overrides answer.
TEST(UserErrors, EachShowsItsDomainCodeAndMessageThroughTheOneBase) {
    for (const Row& row : everyUserError()) {
        SCOPED_TRACE(row.name + std::string(" ") + row.message);
        try {
            std::rethrow_exception(row.error);
        } catch (const platform::ErrorIdentity& error) {
            EXPECT_EQ(error.errorDomain(), row.domain);
            EXPECT_EQ(error.errorCode(), row.code);
            EXPECT_EQ(error.userMessage(), row.message);
        } catch (...) {
            // Records the failure without leaving the loop, so the remaining checks and rows still
            // run.
            ADD_FAILURE() << "not caught as the platform's error face";
        }
        // Here no exception is being handled, so the message must come from the pointer alone.
        EXPECT_EQ(platform::userMessage(row.error), row.message);
        try {
            std::rethrow_exception(row.error);
        } catch (const std::exception& error) {
            // The right side is a std::string, so this compares text and not addresses.
            EXPECT_EQ(error.what(), row.message) << "what() keeps the message";
            // The form without an argument has only the exception now being handled to go by, so
            // it must be called inside the handler.
            EXPECT_EQ(platform::userMessage(), row.message) << "the entry inside a catch block";
            // The static type here is plain std::exception, so domain and code have to be
            // recovered from the object behind the reference.
            const platform::ErrorFacts facts = platform::bridgeError(error);
            EXPECT_EQ(facts.domain, row.domain);
            EXPECT_EQ(facts.code, row.code);
        }
    }
}

// These types have no domain or code of their own, so only the message is checked.
TEST(UserErrors, ForeignErrorsGetTheirMessagesThroughTheSameEntry) {
    struct Foreign {
        std::exception_ptr error;
        std::string message;
    };
    // A full disk is recognised by its error code, and the "write" text is dropped. A
    // runtime_error keeps its own text, while a thrown int has none and gets the fallback "unknown
    // error". The bad_alloc text equals that of EngineError::textureAllocation in the table above.
    const std::vector<Foreign> rows = {
        // The engine's word for memory exhaustion.
        {std::make_exception_ptr(std::bad_alloc()), "Недостаточно памяти для этого фото"},
        {std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::no_space_on_device), "write")),
         "На диске нет места"},
        {std::make_exception_ptr(std::runtime_error("boom")), "boom"},
        {std::make_exception_ptr(42), "unknown error"},
    };
    for (const Foreign& row : rows) EXPECT_EQ(platform::userMessage(row.error), row.message);
}

}  // namespace
}  // namespace zr
