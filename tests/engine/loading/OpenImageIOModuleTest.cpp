// OpenImageIO's module: found beside the executable, and every way it can fail to load is our
// error naming the file and the reason.
#include <dlfcn.h>

#include <gtest/gtest.h>
#include <tiffio.h>

#include "engine/loading/OpenImageIO.h"
#include "support/FileText.h"
#include "support/TempHome.h"

namespace zr::engine {
namespace {

// Checks the path first, then the table reached through it, and last calls the table's header
// reader on real files, so a failure shows which stage broke.
TEST(OpenImageIOModule, LoadsFromBesideTheExecutable) {
    EXPECT_TRUE(std::filesystem::is_regular_file(openImageIOModulePath())) << openImageIOModulePath();
    const openimageio::ModuleTable& module = openImageIO();
    EXPECT_EQ(module.interfaceVersion, openimageio::moduleInterfaceVersion);
    // Compares addresses, not contents: loading the same path again must hand back the one table
    // already in use.
    EXPECT_EQ(&loadOpenImageIOModule(openImageIOModulePath()), &module);

    openimageio::FileHeaderFacts gray;
    ASSERT_TRUE(module.readFileHeader(test::fixturePath("loading/jpeg_gray.jpg").c_str(), "jpeg", &gray));
    EXPECT_EQ(gray.channels, 1);
    openimageio::FileHeaderFacts deep;
    ASSERT_TRUE(module.readFileHeader(test::fixturePath("loading/tiff16.tif").c_str(), "tiff", &deep));
    // A zero bitsPerSample falls back to the sample's size in bytes, so a 2-byte sample counts as
    // 2 * 8 = 16.
    EXPECT_EQ(deep.bitsPerSample > 0 ? deep.bitsPerSample : deep.sampleBytes * 8, 16);
    // Only the return value matters here; deep was already filled by the TIFF read.
    EXPECT_FALSE(module.readFileHeader(test::fixturePath("loading/text.jpg").c_str(), "jpeg", &deep));
}

TEST(OpenImageIOModule, FailuresNameTheFileAndTheReason) {
    test::TempDir temp;
    test::writeFileText(temp.path() / "text.so", "not a library");
    // A real shared library that is not the module.
    Dl_info tiff{};
    // dladdr returns 0 on failure, otherwise dli_fname is the path of the binary that holds
    // TIFFOpen.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&TIFFOpen), &tiff), 0);
    struct Case {
        std::filesystem::path file;
        std::string reason;
    };
    const Case cases[] = {
        {temp.path() / "missing.so", "No such file"},
        {temp.path() / "text.so", "text.so"},
        {tiff.dli_fname, std::string("it has no ") + openimageio::moduleEntryName},
    };
    for (const Case& c : cases) {
        try {
            loadOpenImageIOModule(c.file);
            // Reached only when no exception was thrown; without it, a load that succeeds would
            // pass unnoticed.
            ADD_FAILURE() << c.file << " loaded";
        } catch (const DecoderUnavailable& unavailable) {
            const std::string text = unavailable.what();
            EXPECT_NE(text.find("the OpenImageIO module " + c.file.string() + " cannot be loaded: "), std::string::npos)
                << text;
            EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        }
    }
}

}  // namespace
}  // namespace zr::engine
